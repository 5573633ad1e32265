/*
 * Makes arbitrary text fit for bus names and object paths without using Qt.
 */
#include "message_names.h"

#include "vexa/win/environment.h"

namespace vexa::automation {

std::string encodedElementText(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string element;
  for (const char c : text) {
    // Unsigned, because a negative char would index outside hex below. A dot, 0x2E, becomes "_2E";
    // the underscore itself becomes "_5F", so different texts never share an element.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
      element += c;
    } else {
      element += '_';
      element += hex[byte >> 4];
      element += hex[byte & 15];
    }
  }
  return element;
}

std::string messagesPathText() { return "/org/vexa/messages/N" + encodedElementText(win::namespaceName()); }

}  // namespace vexa::automation
