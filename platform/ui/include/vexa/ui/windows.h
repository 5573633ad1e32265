// Window services of the programs: top-level and child windows entered in the window registry of the
// namespace (so lookups by title and class find them), the one global window-update lock, the foreground,
// cascading and tiling child windows, the screen's mouse pointer, and twips.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <string_view>

#include <vexa/win/window_registry.h>

class QMdiArea;

namespace vexa::ui {

// Enters the window in the registry under `className` and its title; the entry follows title changes and
// goes when the window is destroyed. 0 when the registry is full.
win::WindowHandle registerWindow(QWidget& window, std::string_view className);
// This process's window of a handle, or null.
QWidget* windowOf(win::WindowHandle handle);
// The registry handle of a window of this process, 0 when it is not registered.
win::WindowHandle handleOf(const QWidget& window);

// Freezes drawing of one window; locking another releases the first, and null releases the lock.
void lockWindowUpdate(QWidget* window);
QWidget* lockedWindow();

// Brings the window to the front and gives it the keyboard focus.
void setForegroundWindow(QWidget& window);

// The window in front with the keyboard focus, whichever program shows it: the window system's active window, and
// this program's own widget when it is one of ours.
struct ForegroundWindow {
  unsigned long native = 0;  // 0 when the window system names none, or tells no other program's windows
  QPointer<QWidget> own;
  bool operator==(const QWidget& window) const;
};
ForegroundWindow foregroundWindow();
// Makes the recorded window the foreground window again; another program's through the window manager, as a
// task bar does. Nothing when it has gone.
void setForegroundWindow(const ForegroundWindow& window);

// The widget's point `local` on the screen as the window system has it now: the window manager may have placed
// or moved the window since the program last heard of it.
QPoint screenPointOf(const QWidget& widget, QPoint local);

// Places a top-level window so that its whole frame (border, title bar and its boxes) fills `frame`, in screen
// coordinates. The window system's frame is known once the window first shows: the window is fitted again then,
// unless it has been sized in the meantime.
void placeFrame(QWidget& window, const QRect& frame);

// The child windows of a multiple-document area: cascaded, or tiled one above the other over the full width
// (each at least its least height; the area scrolls to those that do not fit).
void cascadeWindows(QMdiArea& area);
void tileWindowsHorizontally(QMdiArea& area);

enum class Pointer { Default, Hourglass, SizeWestEast, Drag };
// The pointer shown over all windows of the program.
void setScreenPointer(Pointer pointer);
Pointer screenPointer();

// Twips as the window designs give sizes: 15 to a pixel at 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;
constexpr int twipsToPixels(double twips) { return static_cast<int>(twips / kTwipsPerPixel); }
constexpr double pixelsToTwips(int pixels) { return static_cast<double>(pixels) * kTwipsPerPixel; }

}  // namespace vexa::ui
