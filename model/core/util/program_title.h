// The program's title: the short form is the caption of message boxes and dialogs, the long form the frame's
// caption and the prefix of the busy message.
#pragma once

namespace vxkmodel {

constexpr const char* AppTitle(bool shortForm) { return shortForm ? "VEXA" : "VEXA - Model"; }

}  // namespace vxkmodel
