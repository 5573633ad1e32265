// A desktop of its own for the window tests (library vexa_ui_desktop): an X server (Xvfb) on a free display with
// a window manager (openbox), where the programs a test starts run on Qt's xcb platform, take the mouse and the
// keys through the X server as a user's come, and are judged by what the X server holds: the stacking order and
// the frames of the top-level windows, the work area, the active window and a grab of the screen.
#pragma once

#include <QImage>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct _XDisplay;

namespace vexa::ui::testing {

// A top-level window that the window manager manages.
struct DesktopWindow {
  unsigned long id = 0;  // the program's own window (the client), not the manager's frame around it
  std::string title;
  long pid = 0;        // the process that shows it, as it says
  QRect client;        // the program's area, in screen coordinates
  QRect frame;         // the client with the manager's border and title bar
  bool shown = false;  // mapped and viewable: not minimised, not withdrawn
};

class Desktop {
 public:
  // Starts the X server and the window manager and waits until the manager has taken the screen; failure()
  // says why not. The size is the screen's, at 24 bits a pixel.
  explicit Desktop(QSize size = {1280, 800});
  // Ends the window manager and the X server (and with it every window still on it).
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Empty while the desktop runs; else what failed.
  const std::string& failure() const { return failure_; }
  // The display's name, ":N".
  std::string display() const;
  // `base` with DISPLAY naming this desktop and QT_QPA_PLATFORM set to xcb, for the programs the test starts.
  QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

  QSize screenSize() const;
  // The part of the screen that windows are meant to use (the manager's _NET_WORKAREA).
  QRect workArea() const;
  // The managed top-level windows in their stacking order, the bottom one first.
  std::vector<DesktopWindow> windows() const;
  // The top-most shown window whose title begins with `title`; none when no such window is shown.
  std::optional<DesktopWindow> window(const std::string& title) const;
  // Waits up to `limitMs` for such a window to be shown.
  std::optional<DesktopWindow> waitForWindow(const std::string& title, int limitMs) const;
  // The client of the active window; 0 when none.
  unsigned long activeWindow() const;
  // The shown windows' titles and frames, the top one first, separated by " | ": for a failing test's message.
  std::string describe() const;

  // Input through the X server's test extension, at screen coordinates, as a user's mouse and keyboard give it.
  void moveMouse(QPoint at) const;
  void click(QPoint at, int button = 1) const;
  // Presses the left button at `from`, moves to `to` in steps with the button held, and releases it there.
  void drag(QPoint from, QPoint to) const;
  // Waits up to `limitMs` until no program holds the pointer or the keyboard grabbed (as the window manager does
  // while it moves a window): a key sent before would go to the grabbing program, not to the window in front.
  bool waitUntilInputFree(int limitMs) const;
  // Presses and releases keys named as X names them, joined by "+" for a chord: "Return", "Escape", "ctrl+n",
  // "alt+F4" ("ctrl", "shift" and "alt" are the left modifier keys).
  void key(const std::string& chord) const;

  // The whole screen as the X server holds it.
  QImage grab() const;
  // Grabs the screen to <screenshot folder>/<name>.png and returns the path; empty when it failed.
  std::filesystem::path grabToPng(const std::string& name) const;

 private:
  void fail(const std::string& why);

  std::string failure_;
  pid_t server_ = -1;
  pid_t manager_ = -1;
  int number_ = -1;
  _XDisplay* x_ = nullptr;
};

}  // namespace vexa::ui::testing
