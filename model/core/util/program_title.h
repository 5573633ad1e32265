// The program's title: the short form is the caption of message boxes and dialogs, the long form the frame's
// caption and the prefix of the busy message.
#pragma once

namespace vxkmodel {

// The program's version, shown by the About box.
inline constexpr int kVersionMajor = 4, kVersionMinor = 0, kVersionRevision = 0;

constexpr const char* AppTitle(bool shortForm) { return shortForm ? "VEXA" : "VEXA - Model"; }

}  // namespace vxkmodel
