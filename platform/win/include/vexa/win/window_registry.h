// The registry of top-level windows, shared by the processes of the namespace: what Windows answers to
// FindWindow, IsWindow, GetWindowText, GetWindowThreadProcessId and EnumWindows. Programs register their
// main windows; entries of processes that have ended are dropped.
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

struct WindowInfo {
  WindowHandle handle = 0;
  std::string className;
  std::string title;
  uint32_t processId = 0;
  bool topmost = false;  // kept above the other windows (HWND_TOPMOST)
};

// Registers a window of this process (class and title cut to their maximum lengths). 0 when the registry
// is full.
VEXA_WIN_API WindowHandle registerWindow(std::string_view className, std::string_view title);
// Changes the title. False when the window is not registered.
VEXA_WIN_API bool setWindowTitle(WindowHandle window, std::string_view title);
// Moves the window in the Z order, without moving, sizing or activating it: above every other window, or to
// the bottom. False when the window is not registered.
VEXA_WIN_API bool setWindowTopmost(WindowHandle window, bool topmost);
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

}  // namespace vexa::win
