// The names under which registered window messages travel on the session bus, as plain text: the broadcast
// sender links no Qt.
#pragma once

#include <string>
#include <string_view>

namespace vexa::automation {

inline constexpr char MessagesInterface[] = "org.vexa.Automation.Messages";
inline constexpr char BroadcastMember[] = "Broadcast";
inline constexpr char BroadcastSignature[] = "utx";

// The text as one element of a bus name or object path: letters and digits stay, every other byte becomes
// _XX (hexadecimal).
std::string encodedElementText(std::string_view text);

// The path on which the namespace's registered window messages are broadcast.
std::string messagesPathText();

}  // namespace vexa::automation
