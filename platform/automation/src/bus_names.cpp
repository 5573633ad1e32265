/*
 * Builds the bus names and paths as QStrings on top of encodedElementText, so that a ProgID,
 * namespace or instance adds only letters, digits and underscores to a name.
 */
#include "bus_names.h"

#include "vexa/automation/errors.h"
#include "vexa/win/environment.h"

namespace vexa::automation {

QString encodedElement(std::string_view text) { return QString::fromStdString(encodedElementText(text)); }

QString classBusName(std::string_view progId) {
  std::string key(progId);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  // Elements must not start with a digit, hence the letters N and C.
  const QString name = "org.vexa.automation.N" + encodedElement(win::namespaceName()) + ".C" + encodedElement(key);
  // D-Bus allows a bus name 255 characters. The encoded length counts, in which a dot takes three:
  // "A.B" ends the name as ".Ca_2Eb".
  if (progId.empty() || name.size() > 255) throw AutomationError(codes::InvalidArgument, "Invalid ProgID.");
  return name;
}

QString singleUseBusName(std::string_view progId, std::string_view instance) {
  return classBusName(progId) + ".I" + encodedElement(instance);
}

QString messagesPath() { return QString::fromStdString(messagesPathText()); }

}  // namespace vexa::automation
