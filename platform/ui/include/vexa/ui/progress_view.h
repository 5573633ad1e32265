// The engine's progress window drawn as a Qt window: the title, the four counters with their labels, the
// percent bar and a Cancel button. A program with windows installs it through the engine's
// ZAZ4_SetViewFactory(&vexa::ui::makeProgressView, nullptr).
#pragma once

#include <cstdint>

namespace vxk {
class ProgressView;
}

namespace vexa::ui {

// The view of a new progress window over the owner window (a window registry handle of this process, 0 for
// none); `context` is unused.
vxk::ProgressView* makeProgressView(int32_t ownerWindow, void* context);

}  // namespace vexa::ui
