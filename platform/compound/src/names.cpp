// Entry names: what a compound file can hold and when two names are the same entry.
#include "file_state.h"
#include "gsf_library.h"

namespace vexa::compound {

// Decides which entry names a compound file can hold and turns a name into a case-folded key for
// comparison, doing both with the GLib functions bound in gsf().
std::optional<std::string> invalidNameReason(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (!detail::gsf().g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return "the name is not valid UTF-8";
  std::size_t units = 0;
  const char* end = name.data() + name.size();
  // Walking by code point is only allowed once g_utf8_validate has passed.
  for (const char* p = name.data(); p && p < end; p = detail::gsf().g_utf8_find_next_char(p, end)) {
    gunichar c = detail::gsf().g_utf8_get_char(p);
    if (c == 0 || c == '/' || c == '\\' || c == ':' || c == '!')
      return "the name holds a character that compound files forbid (NUL, '/', '\\', ':' or '!')";
    // A code point above 0xFFFF takes two UTF-16 units: fifteen count 30 and pass, sixteen count
    // 32 and fail.
    units += c > 0xFFFF ? 2 : 1;
  }
  if (units > 31) return "the name is longer than 31 characters";
  return std::nullopt;
}

namespace detail {

std::string foldName(std::string_view name) {
  gchar* folded = gsf().g_utf8_casefold(name.data(), static_cast<gssize>(name.size()));
  std::string result = folded ? folded : std::string(name);
  gsf().g_free(folded);
  return result;
}

}  // namespace detail
}  // namespace vexa::compound
