// The engine's progress window drawn as a Qt window: the title, the four counters with their labels, the
// percent bar and a Cancel button. A program with windows installs it through the engine's
// ZAZ4_SetViewFactory(&vxk::MakeProgressWindowView, nullptr); without it the engine draws on the terminal.
#pragma once

#include <cstdint>

namespace vxk {

class ProgressView;

// The view of a new progress window over the owner window (a window registry handle of this process, 0 for
// none); `context` is unused. Null in a process without a Qt application: the engine's terminal view.
ProgressView* MakeProgressWindowView(int32_t ownerWindow, void* context);

}  // namespace vxk
