// The registry of top-level windows, shared by the processes of the namespace: what Windows answers to
// FindWindow, IsWindow, GetWindowText, GetWindowThreadProcessId, GetWindowRect, IsWindowVisible, EnumWindows
// and the Z order. Programs register their main windows and keep their places up to date; entries of
// processes that have ended are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/win/export.h"

namespace vexa::win {

// Window handles are registry numbers, never addresses; 0 means none.
using WindowHandle = uint32_t;

inline constexpr std::size_t MaxWindowClassLength = 255;
inline constexpr std::size_t MaxWindowTitleLength = 511;

// A rectangle on the screen in pixels, right and bottom excluded.
struct WindowRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WindowRect&) const = default;
  bool intersects(const WindowRect& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

struct WindowInfo {
  WindowHandle handle = 0;
  std::string className;
  std::string title;
  uint32_t processId = 0;
  bool topmost = false;  // kept above the other windows (HWND_TOPMOST)
  WindowRect rect;       // empty until its program gives it
  bool visible = false;
};

// Registers a window of this process (class and title cut to their maximum lengths). 0 when the registry
// is full.
VEXA_WIN_API WindowHandle registerWindow(std::string_view className, std::string_view title);
// Changes the title. False when the window is not registered.
VEXA_WIN_API bool setWindowTitle(WindowHandle window, std::string_view title);
// Moves the window in the Z order, without moving, sizing or activating it: above every other window, or to
// the bottom. False when the window is not registered.
VEXA_WIN_API bool setWindowTopmost(WindowHandle window, bool topmost);
// Where the window stands on the screen and whether it shows. False when the window is not registered.
VEXA_WIN_API bool setWindowPlacement(WindowHandle window, const WindowRect& rect, bool visible);
// Puts the window above the others of its band (topmost or not), as activating it does. A new window starts
// there. False when the window is not registered.
VEXA_WIN_API bool bringWindowToTop(WindowHandle window);
// Removes the window. False when it is not registered.
VEXA_WIN_API bool unregisterWindow(WindowHandle window);

// Posts WM_CLOSE to a window of any process: asks its program to close it. False when it is not registered.
VEXA_WIN_API bool postCloseMessage(WindowHandle window);
// Whether WM_CLOSE has been posted to this process's window since the last call; the program polls it.
VEXA_WIN_API bool takeCloseMessage(WindowHandle window);

// The newest window whose class and title match, both compared without regard to case; nullopt matches any.
// 0 when none does.
VEXA_WIN_API WindowHandle findWindow(std::optional<std::string_view> className, std::optional<std::string_view> title);
// The window, when it is registered and its process lives.
VEXA_WIN_API std::optional<WindowInfo> windowInfo(WindowHandle window);
VEXA_WIN_API bool windowExists(WindowHandle window);
// All windows, newest first.
VEXA_WIN_API std::vector<WindowInfo> topLevelWindows();
// The windows above this one in the Z order, nearest first; none when it is not registered.
VEXA_WIN_API std::vector<WindowInfo> windowsAbove(WindowHandle window);

}  // namespace vexa::win
