// GxDoesWindowNeedUpdating: whether the windows that cover a window changed since the last call of this
// process, so that the parts they uncovered need painting again.
#include <gxlib/gxlib32.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <vexa/win/window_registry.h>

namespace {

constexpr std::size_t kCoverLimit = 128;

struct Cover {
  vexa::win::WindowHandle handle;
  vexa::win::WindowRect rect;
  bool visible;
  bool operator==(const Cover&) const = default;
};

// The windows over the window that overlap it, nearest first, as the last call found them.
std::vector<Cover>& previousCovers() {
  static std::vector<Cover> covers;
  return covers;
}

}  // namespace

GX_API int32_t GxDoesWindowNeedUpdating(uintptr_t window) {
  const auto handle = static_cast<vexa::win::WindowHandle>(window);
  std::vector<Cover> covers;
  if (const auto self = vexa::win::windowInfo(handle)) {
    for (const vexa::win::WindowInfo& above : vexa::win::windowsAbove(handle)) {
      if (covers.size() == kCoverLimit) break;
      if (above.rect.intersects(self->rect)) covers.push_back({above.handle, above.rect, above.visible});
    }
  }
  // A cover that closed, moved or changed its visibility uncovered something; a new cover did not.
  std::vector<Cover>& previous = previousCovers();
  const bool changed = std::any_of(previous.begin(), previous.end(), [&](const Cover& cover) {
    return !vexa::win::windowExists(cover.handle) || std::find(covers.begin(), covers.end(), cover) == covers.end();
  });
  previous = std::move(covers);
  return changed ? 1 : 0;
}
