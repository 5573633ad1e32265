/*
 * Gives widget tests one shared QApplication and the helpers around it: running pending events,
 * acting on modal dialogs, pressing keys during work, reading menus, saving pictures and catching
 * opened files. Work that must happen while the test itself is blocked is arranged beforehand, by
 * a timer or a second thread.
 */
#include "vexa/ui/testing.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QInputDevice>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include "vexa/ui/grid.h"
#include "vexa/ui/tab_strip.h"
#include "vexa/ui/toolbar.h"
#include "vexa/ui/tree_view.h"

namespace vexa::ui::testing {

QApplication& application() {
  // Never destroyed: at exit, static destruction would tear it down after the test library's own devices.
  static QApplication* app = [] {
    // Qt reads the platform when the application is made, so it is set first; a value the caller
    // has chosen stays.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to these, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "vexa-ui-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// processEvents leaves deleteLater requests alone when no event loop runs, so those are sent
// explicitly first.
void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Must be called before the dialog opens, since showing it modally blocks the caller; the timer
// then fires inside the dialog's own event loop.
void whenDialogShows(const std::function<void(QWidget&)>& act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before `act`, which may run events itself and would otherwise be entered again by
    // the next tick.
    poll->stop();
    poll->deleteLater();
    act(*dialog);
  });
  poll->start();
}

bool ended(QProcess& process, int limitMs) {
  // The state is asked first because waitForFinished returns false for a process that has already
  // ended.
  return process.state() == QProcess::NotRunning || process.waitForFinished(limitMs);
}

KeyPressDuringWork::KeyPressDuringWork(QWindow& window, Qt::Key key) {
  // The keyboard device is made where the window system makes it, on the user-interface thread.
  (void)QInputDevice::primaryKeyboard();
  thread_ = std::thread([this, &window, key] {
    // From a thread other than the window's, each call queues the key and waits until the program has read it.
    qt_handleKeyEvent(&window, QEvent::KeyPress, key, Qt::NoModifier);
    qt_handleKeyEvent(&window, QEvent::KeyRelease, key, Qt::NoModifier);
    taken_ = true;
  });
}

// Joining at once would deadlock: the thread waits for this one to read the key. Events are
// therefore run until both halves of the press are taken.
KeyPressDuringWork::~KeyPressDuringWork() {
  while (!taken_) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  thread_.join();
}

std::vector<std::string> menuTexts(const QMenu& menu) {
  std::vector<std::string> texts;
  for (const QAction* action : menu.actions()) {
    if (action->isVisible()) texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  }
  return texts;
}

namespace {

constexpr char kMenuPathSeparator[] = " \u203A ";

}  // namespace

// For "View › Toolbars" the first step must be found in the menu bar and have a menu, and the last
// must be found in that menu; it needs no menu of its own. A window without a menu bar gives
// false.
bool showsMenuPath(QWidget& window, const std::string& path) {
  auto* bar = window.findChild<QMenuBar*>();
  QList<QAction*> entries = bar ? bar->actions() : QList<QAction*>();
  const QStringList steps = QString::fromStdString(path).split(kMenuPathSeparator);
  for (qsizetype step = 0; step < steps.size(); ++step) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const QAction* action) {
      return !action->isSeparator() && readCaption(action->text()) == steps[step];
    });
    if (found == entries.end()) return false;
    if (step + 1 == steps.size()) return true;
    if (!(*found)->menu()) return false;
    entries = (*found)->menu()->actions();
  }
  return false;
}

// Collects bold Markdown text that holds the separator, in the form showsMenuPath takes: **View ›
// Toolbars** is kept, **Note** is not. A page that cannot be read gives an empty list.
std::vector<std::string> guideMenuPaths(const std::filesystem::path& page) {
  std::ifstream file(page);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  static const std::regex bold(R"(\*\*([^*\n]+)\*\*)");
  std::vector<std::string> paths;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), bold); match != std::sregex_iterator(); ++match) {
    if ((*match)[1].str().find(kMenuPathSeparator) != std::string::npos) paths.push_back((*match)[1]);
  }
  return paths;
}

std::filesystem::path screenshotDirectory() {
  // Found from the executable, not the working directory: a test in build/tests saves to
  // build/screenshots.
  const std::filesystem::path tests = std::filesystem::canonical("/proc/self/exe").parent_path();
  const std::filesystem::path directory = tests.parent_path() / "screenshots";
  std::filesystem::create_directories(directory);
  return directory;
}

std::filesystem::path grabToPng(QWidget& window, const std::string& name) {
  settle();
  const std::filesystem::path file = screenshotDirectory() / (name + ".png");
  return window.grab().save(QString::fromStdString(file.string()), "PNG") ? file : std::filesystem::path();
}

namespace {

// QDesktopServices calls the handler by its name, so `open` must be known to Qt's meta-object
// system.
class BrowserReceiver : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void open(const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); }
  std::vector<std::filesystem::path> opened;
};

}  // namespace

DesktopBrowser::DesktopBrowser() : receiver_(std::make_unique<BrowserReceiver>()) {
  QDesktopServices::setUrlHandler("file", receiver_.get(), "open");
}

// Qt does not own the receiver, so it is unregistered here, before the member holding it is
// destroyed.
DesktopBrowser::~DesktopBrowser() { QDesktopServices::unsetUrlHandler("file"); }

std::vector<std::filesystem::path> DesktopBrowser::opened() const {
  return static_cast<const BrowserReceiver&>(*receiver_).opened;
}

}  // namespace vexa::ui::testing

#include "testing.moc"
