#include "vexa/ui/testing.h"

#include <QAction>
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
namespace {

// The toolbar that shows the tool, when one is on screen.
QWidget* shownToolWidget(Toolbar& toolbar, const std::string& tool) {
  QAction* action = toolbar.action(tool);
  if (!action) return nullptr;
  // The bars that show the action: its band's, or a bar that goes on with the tools of a band too wide for
  // the window.
  for (QObject* holder : action->associatedObjects()) {
    auto* bar = qobject_cast<QToolBar*>(holder);
    if (bar && bar->isVisible()) {
      if (QWidget* widget = bar->widgetForAction(action); widget && widget->isVisible()) return widget;
    }
  }
  return nullptr;
}

}  // namespace

QApplication& application() {
  // Never destroyed: at exit, static destruction would tear it down after the test library's own devices.
  static QApplication* app = [] {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "vexa-ui-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void pumpEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool waitUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  // A look after each pass of the event loop, not after a stretch of time: a state that lasts from one event to
  // another (a run between its start and its end) is seen however fast the events come. The timer wakes an
  // idle loop to look again.
  QTimer wake;
  wake.start(20);
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

bool ended(QProcess& process, int limitMs) {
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

KeyPressDuringWork::~KeyPressDuringWork() {
  while (!taken_) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  thread_.join();
}

bool clickTool(Toolbar& toolbar, const std::string& tool) {
  const Tool* state = toolbar.model().tool(tool);
  QAction* action = toolbar.action(tool);
  if (!state || !action || !state->enabled || !state->visible) return false;
  if (auto* button = qobject_cast<QToolButton*>(shownToolWidget(toolbar, tool))) {
    QTest::mouseClick(button, Qt::LeftButton);
  } else {
    action->trigger();
  }
  settle();
  return true;
}

bool chooseComboEntry(Toolbar& toolbar, const std::string& tool, int index) {
  auto* combo = qobject_cast<QComboBox*>(shownToolWidget(toolbar, tool));
  if (!combo || !combo->isEnabled() || index < 0 || index >= combo->count()) return false;
  combo->showPopup();
  settle();
  combo->setCurrentIndex(index);
  emit combo->activated(index);
  combo->hidePopup();
  settle();
  return true;
}

bool typeIntoTool(Toolbar& toolbar, const std::string& tool, const std::string& text) {
  QWidget* widget = shownToolWidget(toolbar, tool);
  QLineEdit* edit = qobject_cast<QLineEdit*>(widget);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) edit = combo->lineEdit();
  if (!edit || !edit->isEnabled()) return false;
  edit->window()->activateWindow();
  edit->setFocus(Qt::MouseFocusReason);
  settle();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(text));
  QTest::keyClick(edit, Qt::Key_Return);
  settle();
  return true;
}

std::vector<std::string> menuTexts(const QMenu& menu) {
  std::vector<std::string> texts;
  for (const QAction* action : menu.actions()) {
    if (action->isVisible()) texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  }
  return texts;
}

namespace {

// An entry's caption as the user reads it: "&&" is a shown ampersand, a lone one marks the access key, a menu
// shows the entry's key after a tab, and spaces at the ends do not show.
QString readCaption(const QAction& action) {
  QString text = action.text().section('\t', 0, 0);
  text.replace("&&", QString(QChar(0))).remove('&').replace(QChar(0), '&');
  return text.trimmed();
}

constexpr char kMenuPathSeparator[] = " \u203A ";

}  // namespace

bool showsMenuPath(QWidget& window, const std::string& path) {
  auto* bar = window.findChild<QMenuBar*>();
  QList<QAction*> entries = bar ? bar->actions() : QList<QAction*>();
  const QStringList steps = QString::fromStdString(path).split(kMenuPathSeparator);
  for (qsizetype step = 0; step < steps.size(); ++step) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const QAction* action) {
      return !action->isSeparator() && readCaption(*action) == steps[step];
    });
    if (found == entries.end()) return false;
    if (step + 1 == steps.size()) return true;
    if (!(*found)->menu()) return false;
    entries = (*found)->menu()->actions();
  }
  return false;
}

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

bool typeIntoCell(Grid& grid, int col, int row, const std::string& text) {
  auto* table = grid.findChild<QTableWidget*>("cells");
  if (!table || row < 1 || col < 1 || row > grid.maxRows() || col > grid.maxCols()) return false;
  grid.scrollToCell(col, row);
  settle();
  const QRect cell = grid.cellRect(col, row);
  if (cell.isEmpty()) return false;
  const QPoint centre = table->viewport()->mapFrom(&grid, cell.center());
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  settle();
  QWidget* editor = QApplication::focusWidget();
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (!line) return false;
  line->selectAll();
  QTest::keyClicks(line, QString::fromStdString(text));
  QTest::keyClick(line, Qt::Key_Return);
  settle();
  return true;
}

bool clickCell(Grid& grid, int col, int row, Qt::MouseButton button) {
  auto* table = grid.findChild<QTableWidget*>("cells");
  if (!table) return false;
  QWidget* target = table->viewport();
  QPoint point;
  if (row == 0 && col >= 1) {
    target = table->horizontalHeader()->viewport();
    point = QPoint(table->horizontalHeader()->sectionViewportPosition(col - 1) + 4, 4);
  } else if (col == 0 && row >= 1) {
    target = table->verticalHeader()->viewport();
    point = QPoint(4, table->verticalHeader()->sectionViewportPosition(row - 1) + 4);
  } else {
    const QRect cell = grid.cellRect(col, row);
    if (cell.isEmpty()) return false;
    point = table->viewport()->mapFrom(&grid, cell.center());
  }
  QTest::mouseClick(target, button, Qt::NoModifier, point);
  settle();
  return true;
}

bool selectTreeNode(TreeView& tree, const std::string& key, Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
  auto* widget = tree.findChild<QTreeWidget*>("tree");
  if (!widget || !tree.contains(key)) return false;
  const QRect rect = tree.nodeRect(key);
  if (rect.isEmpty()) return false;
  QTest::mouseClick(widget->viewport(), button, modifiers, widget->viewport()->mapFrom(&tree, rect.center()));
  settle();
  return true;
}

bool clickTab(TabStrip& tabs, int index, Qt::MouseButton button) {
  auto* bar = tabs.findChild<QTabBar*>("tabs");
  if (!bar || index < 0 || index >= bar->count()) return false;
  QTest::mouseClick(bar, button, Qt::NoModifier, bar->tabRect(index).center());
  settle();
  return true;
}

bool dragTab(TabStrip& tabs, int from, int to) {
  auto* bar = tabs.findChild<QTabBar*>("tabs");
  if (!bar || from < 0 || to < 0 || from >= bar->count() || to >= bar->count()) return false;
  const QPoint start = bar->tabRect(from).center(), end = bar->tabRect(to).center();
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
  QMouseEvent move(QEvent::MouseMove, end, bar->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, end);
  settle();
  return true;
}

std::filesystem::path screenshotDirectory() {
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

DesktopBrowser::~DesktopBrowser() { QDesktopServices::unsetUrlHandler("file"); }

std::vector<std::filesystem::path> DesktopBrowser::opened() const {
  return static_cast<const BrowserReceiver&>(*receiver_).opened;
}

}  // namespace vexa::ui::testing

#include "testing.moc"
