#include "bus_names.h"

#include "vexa/automation/errors.h"
#include "vexa/win/environment.h"

namespace vexa::automation {

QString encodedElement(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  QString element;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
      element += QChar(byte);
    } else {
      element += QChar('_');
      element += QChar(hex[byte >> 4]);
      element += QChar(hex[byte & 15]);
    }
  }
  return element;
}

QString classBusName(std::string_view progId) {
  std::string key(progId);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  // Elements must not start with a digit, hence the letters N and C.
  const QString name = "org.vexa.automation.N" + encodedElement(win::namespaceName()) + ".C" + encodedElement(key);
  if (progId.empty() || name.size() > 255) throw AutomationError(codes::InvalidArgument, "Invalid ProgID.");
  return name;
}

QString singleUseBusName(std::string_view progId, std::string_view instance) {
  return classBusName(progId) + ".I" + encodedElement(instance);
}

QString messagesPath() { return "/org/vexa/messages/N" + encodedElement(win::namespaceName()); }

}  // namespace vexa::automation
