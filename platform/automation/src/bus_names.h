// Names on the session bus. Every name and path carries the object namespace (VEXA_NAMESPACE), so two
// namespaces never find each other's servers or hear each other's broadcasts.
#pragma once

#include <QString>
#include <string_view>

#include "message_names.h"

namespace vexa::automation {

inline constexpr char ObjectInterface[] = "org.vexa.Automation.Object";
inline constexpr char FactoryInterface[] = "org.vexa.Automation.Factory";
inline constexpr char ErrorName[] = "org.vexa.Automation.Error";
inline constexpr char RootPath[] = "/org/vexa";
inline constexpr char FactoryPath[] = "/org/vexa/factory";
inline constexpr char ObjectsPath[] = "/org/vexa/objects/";

// encodedElementText's element as a QString.
QString encodedElement(std::string_view text);

// The name under which the namespace's server of a class waits for CreateObject; the ProgID is taken
// without regard to case. AutomationError InvalidArgument for an empty or overlong ProgID.
QString classBusName(std::string_view progId);

// The name under which a server started for one client (instance "<client pid>.<serial>") serves the class.
QString singleUseBusName(std::string_view progId, std::string_view instance);

// messagesPathText's path as a QString.
QString messagesPath();

}  // namespace vexa::automation
