#include "screen_update_lock.h"

#include <vexa/ui/windows.h>

namespace vxkrslts {

void RestoreDefaultPointer() {
  if (vexa::ui::screenPointer() != vexa::ui::Pointer::SizeWestEast)
    vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
}

void ScreenUpdateLock::lock() {
  ++depth_;
  // Locked on every opening, not only the first: another window may have taken the one lock meanwhile.
  vexa::ui::lockWindowUpdate(mainWindow_);
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Hourglass);
}

void ScreenUpdateLock::unlock() {
  --depth_;
  if (depth_ > 0) return;
  vexa::ui::lockWindowUpdate(nullptr);
  RestoreDefaultPointer();
  depth_ = 0;
}

void ScreenUpdateLock::reset() {
  depth_ = 0;
  vexa::ui::lockWindowUpdate(nullptr);
}

}  // namespace vxkrslts
