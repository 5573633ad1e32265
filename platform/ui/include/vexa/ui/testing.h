// The test kit of window programs (library vexa_ui_testing): one application on the offscreen platform, finding
// controls by name, driving the adapters as a user would (real mouse and key events where the control takes
// them), and grabbing any window to a PNG under the build's screenshots folder.
#pragma once

#include <QProcess>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vexa/ui/user_input.h"

class QApplication;
class QWindow;
class QMenu;

namespace vexa::ui::testing {

// The test program's application, made at the first call; on the offscreen platform unless QT_QPA_PLATFORM
// names another.
QApplication& application();
// Handles the events that are waiting (posted events, deferred deletes, layout).
void settle();
// Runs `act` on the modal dialog once it shows: the click that opens it comes through the window system, and the
// dialog's own loop then runs the test's answer.
void whenDialogShows(const std::function<void(QWidget&)>& act);
// Whether `process` ends within `limitMs`, also when its end came in already while the event loop ran (a call
// that waited for an answer): QProcess::waitForFinished answers false for such a process.
bool ended(QProcess& process, int limitMs);

// A key pressed and released while long work keeps the user-interface thread from reading its input: from the
// moment this is made the window system holds the key for `window` (another thread hands it over, as the window
// system's own does), and the program sees it only when it reads its input. The end lets the events run until
// the key was taken.
class KeyPressDuringWork {
 public:
  KeyPressDuringWork(QWindow& window, Qt::Key key);
  ~KeyPressDuringWork();
  KeyPressDuringWork(const KeyPressDuringWork&) = delete;
  KeyPressDuringWork& operator=(const KeyPressDuringWork&) = delete;

 private:
  std::atomic<bool> taken_{false};
  std::thread thread_;
};

// The control named `name` (its object name) in `root`'s tree, `root` itself included; null when none.
template <typename Control = QWidget>
Control* findControl(QObject& root, const std::string& name) {
  const QString wanted = QString::fromStdString(name);
  if (root.objectName() == wanted) {
    if (auto* self = qobject_cast<Control*>(&root)) return self;
  }
  return root.findChild<Control*>(wanted);
}

// The captions of a menu's entries in order, separators as "-".
std::vector<std::string> menuTexts(const QMenu& menu);
// Whether the window's menu bar shows the path of captions "Insert › Graph › Histogram" as a user reads them:
// each caption without its ampersands and without the key shown after it. Entries the window hides in its
// present state count: which are shown depends on the active window or tab.
bool showsMenuPath(QWidget& window, const std::string& path);
// The menu paths a page of the guide names: its bold texts written "Menu › Item" or "Menu › Item › Item".
std::vector<std::string> guideMenuPaths(const std::filesystem::path& page);

// build/screenshots (beside the folder of the test programs), made when missing.
std::filesystem::path screenshotDirectory();
// Draws the window into <screenshotDirectory>/<name>.png and returns the path; empty when it failed.
std::filesystem::path grabToPng(QWidget& window, const std::string& name);

// The desktop's browser while it lives: the local files a program asks the desktop to open are recorded, not
// opened. Without one, the offscreen platform has no browser, and every such request fails.
class DesktopBrowser {
 public:
  DesktopBrowser();
  ~DesktopBrowser();
  DesktopBrowser(const DesktopBrowser&) = delete;
  DesktopBrowser& operator=(const DesktopBrowser&) = delete;

  std::vector<std::filesystem::path> opened() const;

 private:
  std::unique_ptr<QObject> receiver_;
};

}  // namespace vexa::ui::testing
