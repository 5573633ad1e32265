// Entry names: what a compound file can hold and when two names are the same entry.
#include <glib.h>

#include "file_state.h"

namespace vexa::compound {

std::optional<std::string> invalidNameReason(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return "the name is not valid UTF-8";
  std::size_t units = 0;
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (c == 0 || c == '/' || c == '\\' || c == ':' || c == '!')
      return "the name holds a character that compound files forbid (NUL, '/', '\\', ':' or '!')";
    units += c > 0xFFFF ? 2 : 1;
  }
  if (units > 31) return "the name is longer than 31 characters";
  return std::nullopt;
}

namespace detail {

std::string foldName(std::string_view name) {
  gchar* folded = g_utf8_casefold(name.data(), static_cast<gssize>(name.size()));
  std::string result = folded ? folded : std::string(name);
  g_free(folded);
  return result;
}

}  // namespace detail
}  // namespace vexa::compound
