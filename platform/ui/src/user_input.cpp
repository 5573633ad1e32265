// A user's input through the window system's path (QTest's window events: the platform's own delivery).
#include "vexa/ui/user_input.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>

#include "vexa/ui/grid.h"
#include "vexa/ui/tab_strip.h"
#include "vexa/ui/toolbar.h"
#include "vexa/ui/tree_view.h"
#include "vexa/ui/windows.h"

namespace vexa::ui::testing {
namespace {

// How long a window may take to answer the input (a pop-up to show, a window to become active): long enough for a
// busy machine, and no wait at all when the answer comes at once.
constexpr int kAnswerLimitMs = 15000;

// Every pass of the event loop that a press or release starts (a pop-up shown, a deferred delete).
void settleInput() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window that takes the events at a point of `target`, and the point in it.
struct WindowPoint {
  QWindow* window = nullptr;
  QPoint at;
};

WindowPoint windowPoint(QWidget& target, QPoint at) {
  // The user points at the window as the screen shows it: laid out, with what was asked of it done.
  settleInput();
  if (!target.isVisible()) return {};
  QWidget* top = target.window();
  QWindow* window = top->windowHandle();
  if (!window) return {};
  const QPoint inWindow = target.mapTo(top, at);
  // The test library reads the point (0, 0) as "the window's centre".
  if (inWindow.isNull() || !top->rect().contains(inWindow)) return {};
  // A point that another window or control covers is not the target's: the user brings the target forward first.
  QWidget* under = top->childAt(inWindow);
  if (under ? under != &target && !target.isAncestorOf(under) : &target != top) return {};
  return {window, inWindow};
}

// A press on a window that is not the active one makes it active first, as the window manager does: the keys typed
// next go to it. A pop-up takes the press as it is. The window pressed comes in front of the other programs'
// windows too, also when its own program counts it active already.
bool raiseUnder(QWidget& target) {
  QWidget* top = target.window();
  if (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip) return true;
  if (const win::WindowHandle handle = handleOf(*top)) win::bringWindowToTop(handle);
  if (top->isActiveWindow()) return true;
  // The platform may still hold the window as its focus window after the widgets lost their active one (a dialog of
  // the window closed): asking again changes nothing there, so the widgets are told, as a new activation tells them.
  if (QGuiApplication::focusWindow() == top->windowHandle())
    QApplication::setActiveWindow(top);
  else
    top->windowHandle()->requestActivate();
  return waitUntil([top] { return top->isActiveWindow(); }, kAnswerLimitMs);
}

// The window that takes keys: the shown pop-up, else the active window. The offscreen platform may have no focus
// window left after a pop-up closed, where a desktop gives the focus back to the window the pop-up came from.
QWindow* keyWindow() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup->windowHandle();
  if (QWidget* active = QApplication::activeWindow()) return active->windowHandle();
  return QGuiApplication::focusWindow();
}

QAction* entryOf(const QMenu& menu, const std::string& caption) {
  const QString wanted = QString::fromStdString(caption);
  for (QAction* action : menu.actions())
    if (!action->isSeparator() && action->isVisible() && readCaption(action->text()) == wanted) return action;
  return nullptr;
}

// A cell or heading of the grid (column or row 0: the headings) as the widget under the pointer and its point there.
struct GridPoint {
  QWidget* widget = nullptr;
  QPoint at;
};

GridPoint gridPoint(Grid& grid, int col, int row) {
  auto* table = grid.findChild<QTableWidget*>("cells");
  if (!table || row < 0 || col < 0 || (row == 0 && col == 0) || row > grid.maxRows() || col > grid.maxCols())
    return {};
  const auto pointOf = [&]() -> GridPoint {
    if (row == 0) {
      QHeaderView* header = table->horizontalHeader();
      return {header->viewport(), QPoint(header->sectionViewportPosition(col - 1) + 4, 4)};
    }
    if (col == 0) {
      QHeaderView* header = table->verticalHeader();
      return {header->viewport(), QPoint(4, header->sectionViewportPosition(row - 1) + 4)};
    }
    const QRect cell = grid.cellRect(col, row);  // empty for a hidden row or column
    if (cell.isEmpty()) return {};
    return {table->viewport(), table->viewport()->mapFrom(&grid, cell.center())};
  };
  const auto inSight = [](const GridPoint& point) { return point.widget && point.widget->rect().contains(point.at); };
  settleInput();
  GridPoint point = pointOf();
  // A cell or heading out of sight is scrolled into view first, as the user does; one in sight stays where it is,
  // so that both ends of a drag are where the user sees them.
  if (!inSight(point)) {
    grid.scrollToCell(std::max(col, 1), std::max(row, 1));
    settleInput();
    point = pointOf();
  }
  return inSight(point) ? point : GridPoint{};
}

}  // namespace

QString readCaption(const QString& text) {
  QString caption = text.section('\t', 0, 0);
  caption.replace("&&", QString(QChar(0))).remove('&').replace(QChar(0), '&');
  return caption.trimmed();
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

bool clickAt(QWidget& target, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  const WindowPoint point = windowPoint(target, at);
  if (!point.window || !raiseUnder(target)) return false;
  QTest::mouseMove(point.window, point.at);
  QTest::mouseClick(point.window, button, modifiers, point.at);
  settleInput();
  return true;
}

bool doubleClickAt(QWidget& target, QPoint at) {
  const WindowPoint point = windowPoint(target, at);
  if (!point.window || !raiseUnder(target)) return false;
  QTest::mouseMove(point.window, point.at);
  QTest::mouseDClick(point.window, Qt::LeftButton, Qt::NoModifier, point.at);
  settleInput();
  return true;
}

bool dragMouse(QWidget& target, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers) {
  const WindowPoint start = windowPoint(target, from), end = windowPoint(target, to);
  if (!start.window || end.window != start.window || !raiseUnder(target)) return false;
  QTest::mouseMove(start.window, start.at);
  QTest::mousePress(start.window, Qt::LeftButton, modifiers, start.at);
  settleInput();
  // In steps, as a hand moves: a control that follows the pointer sees the way, not only the end.
  constexpr int kSteps = 8;
  // A key held through the drag is held in every move, as the window system reports it.
  for (int step = 1; step <= kSteps; ++step) {
    QTest::mouseEvent(QTest::MouseMove, start.window, Qt::NoButton, modifiers,
                      start.at + (end.at - start.at) * step / kSteps);
    settleInput();
  }
  QTest::mouseRelease(start.window, Qt::LeftButton, modifiers, end.at);
  settleInput();
  return true;
}

bool hoverAt(QWidget& target, QPoint at) {
  const WindowPoint point = windowPoint(target, at);
  if (!point.window) return false;
  QTest::mouseMove(point.window, point.at);
  settleInput();
  return true;
}

QMenu* shownPopupMenu() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  return menu && menu->isVisible() ? menu : nullptr;
}

QMenu* rightClickMenu(QWidget& target, QPoint at) {
  if (!clickAt(target, at, Qt::RightButton)) return nullptr;
  if (!waitUntil([] { return shownPopupMenu() != nullptr; }, kAnswerLimitMs)) return nullptr;
  QPointer<QMenu> menu = shownPopupMenu();
  // A menu that closes as it opens is gone by then.
  pumpEventsFor(300);
  return menu && menu->isVisible() && shownPopupMenu() == menu ? menu.data() : nullptr;
}

QMenu* hoverSubMenu(QMenu& menu, const std::string& caption) {
  QAction* entry = entryOf(menu, caption);
  if (!entry || !entry->isEnabled() || !entry->menu() || !menu.isVisible()) return nullptr;
  QPointer<QMenu> sub = entry->menu();
  if (!hoverAt(menu, menu.actionGeometry(entry).center())) return nullptr;
  // The sub-menu shows after the style's delay, as it does under a resting pointer.
  if (!waitUntil([&] { return !sub || sub->isVisible(); }, kAnswerLimitMs) || !sub) return nullptr;
  return sub.data();
}

bool chooseMenuEntry(QMenu& menu, const std::string& caption) {
  QAction* entry = entryOf(menu, caption);
  if (!entry || !entry->isEnabled() || !menu.isVisible()) return false;
  if (entry->menu()) return hoverSubMenu(menu, caption) != nullptr;
  const QPoint centre = menu.actionGeometry(entry).center();
  return hoverAt(menu, centre) && clickAt(menu, centre);
}

bool chooseMenu(QWidget& window, const std::string& path) {
  auto* bar = window.findChild<QMenuBar*>();
  const QStringList steps = QString::fromStdString(path).split(QString::fromUtf8(" \u203A "));
  if (!bar || !bar->isVisible() || steps.size() < 2) return false;
  QAction* title = nullptr;
  for (QAction* action : bar->actions())
    if (action->isVisible() && readCaption(action->text()) == steps.front()) title = action;
  if (!title || !title->isEnabled() || !title->menu()) return false;
  QPointer<QMenu> menu = title->menu();
  if (!clickAt(*bar, bar->actionGeometry(title).center())) return false;
  if (!waitUntil([&] { return !menu || menu->isVisible(); }, kAnswerLimitMs) || !menu) return false;
  for (qsizetype step = 1; step + 1 < steps.size(); ++step) {
    menu = hoverSubMenu(*menu, steps[step].toStdString());
    if (!menu) return false;
  }
  return chooseMenuEntry(*menu, steps.back().toStdString());
}

bool pressKey(const QKeySequence& key) {
  QWindow* window = keyWindow();
  if (key.isEmpty() || !window) return false;
  const QKeyCombination combination = key[0];
  QTest::keyClick(window, combination.key(), combination.keyboardModifiers());
  settleInput();
  return true;
}

bool typeText(const std::string& text) {
  for (const char c : text) {
    QWindow* window = keyWindow();
    if (!window) return false;
    QTest::keyClick(window, c);
  }
  settleInput();
  return true;
}

bool activate(QWidget& window) {
  QMdiSubWindow* child = qobject_cast<QMdiSubWindow*>(&window);
  for (QWidget* at = &window; !child && at && !at->isWindow(); at = at->parentWidget())
    child = qobject_cast<QMdiSubWindow*>(at);
  if (child) {
    QMdiArea* area = child->mdiArea();
    if (!area || !child->isVisible()) return false;
    if (area->activeSubWindow() == child) return true;
    // The title bar's first point that shows, past the window's menu button: windows in front may cover the rest.
    // A maximised window has no title bar of its own, and one that windows in front cover whole shows none: the user
    // picks such a window from the Window menu.
    QStyleOptionTitleBar option;
    option.initFrom(child);
    const int height = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, child);
    bool clicked = false;
    for (int x = height + 4; !child->isMaximized() && !clicked && x < child->width() - 3 * height; x += 8)
      clicked = clickAt(*child, QPoint(x, height / 2));
    if (!clicked) area->setActiveSubWindow(child);
    return waitUntil([&] { return area->activeSubWindow() == child; }, kAnswerLimitMs);
  }
  QWidget* top = window.window();
  return top->isVisible() && top->windowHandle() && raiseUnder(*top);
}

bool clickCloseBox(QMdiSubWindow& child) {
  QStyleOptionTitleBar option;
  option.initFrom(&child);
  option.titleBarFlags = child.windowFlags();
  option.titleBarState = child.windowState();
  option.subControls = QStyle::SC_All;
  option.text = child.windowTitle();
  QStyle& style = *child.style();
  const int border = style.pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &child);
  option.rect =
      QRect(border, border, child.width() - 2 * border, style.pixelMetric(QStyle::PM_TitleBarHeight, &option, &child));
  const QRect box = style.subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, &child);
  if (!box.isValid()) return false;
  // The pointer comes over the box before the click, as a hand moves it: a window whose title bar was clicked
  // last sees which button is under the pointer only from the second move on.
  return hoverAt(child, box.center() - QPoint(box.width() / 4, 0)) && clickAt(child, box.center());
}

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

bool clickTool(Toolbar& toolbar, const std::string& tool) {
  const Tool* state = toolbar.model().tool(tool);
  QAction* action = toolbar.action(tool);
  if (!state || !action || !state->enabled || !state->visible) return false;
  if (auto* button = qobject_cast<QToolButton*>(shownToolWidget(toolbar, tool))) {
    if (!clickAt(*button, button->rect().center())) return false;
  } else {
    action->trigger();
  }
  settleInput();
  return true;
}

bool chooseComboEntry(QComboBox& combo, int index) {
  if (!combo.isVisible() || !combo.isEnabled() || index < 0 || index >= combo.count()) return false;
  // The list opens under a click on the box's arrow (its right end), and the entry is clicked in it.
  if (!clickAt(combo, QPoint(combo.width() - 4, combo.height() / 2))) return false;
  QAbstractItemView* list = combo.view();
  if (!waitUntil([&] { return list->isVisible(); }, kAnswerLimitMs)) return false;

  const QModelIndex entry = combo.model()->index(index, combo.modelColumn(), combo.rootModelIndex());
  list->scrollTo(entry);
  settleInput();
  if (!clickAt(*list->viewport(), list->visualRect(entry).center())) return false;
  settleInput();
  return true;
}

bool chooseComboEntry(Toolbar& toolbar, const std::string& tool, int index) {
  auto* combo = qobject_cast<QComboBox*>(shownToolWidget(toolbar, tool));
  return combo && chooseComboEntry(*combo, index);
}

bool typeIntoEdit(QLineEdit& edit, const std::string& text) {
  if (!edit.isVisible() || !edit.isEnabled() || !clickAt(edit, edit.rect().center())) return false;
  edit.selectAll();
  return typeText(text);
}

bool typeIntoTool(Toolbar& toolbar, const std::string& tool, const std::string& text) {
  QWidget* widget = shownToolWidget(toolbar, tool);
  QLineEdit* edit = qobject_cast<QLineEdit*>(widget);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) edit = combo->lineEdit();
  if (!edit || !typeIntoEdit(*edit, text) || !pressKey(QKeySequence(Qt::Key_Return))) return false;
  settleInput();
  return true;
}

QMenu* rightClickCell(Grid& grid, int col, int row) {
  const GridPoint cell = gridPoint(grid, col, row);
  return cell.widget ? rightClickMenu(*cell.widget, cell.at) : nullptr;
}

bool typeIntoCell(Grid& grid, int col, int row, const std::string& text) {
  if (row < 1 || col < 1) return false;
  auto* table = grid.findChild<QTableWidget*>("cells");
  // The user clicks the cell, and clicks again where it stands now if a refill of the grid moved it away under the
  // pointer, then double-clicks it.
  GridPoint cell;
  const QModelIndex wanted = table ? table->model()->index(row - 1, col - 1) : QModelIndex();
  if (!waitUntil(
          [&] {
            cell = gridPoint(grid, col, row);
            if (!cell.widget || !clickAt(*cell.widget, cell.at)) return false;
            settleInput();
            return table->currentIndex() == wanted && gridPoint(grid, col, row).at == cell.at;
          },
          kAnswerLimitMs) ||
      !doubleClickAt(*cell.widget, cell.at))
    return false;
  settleInput();
  // The user types once the cell's own editor shows with the caret in it. The double-click opens it at once (a
  // read-only cell opens none); the keyboard reaches it when the window's activation has gone through, which on a
  // busy machine may take more passes of the event loop.
  QPointer<QLineEdit> line = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(row - 1, col - 1)));
  if (!line || !waitUntil([&] { return !line || !line->isVisible() || line->hasFocus(); }, kAnswerLimitMs) || !line ||
      !line->isVisible())
    return false;
  line->selectAll();
  if (!typeText(text) || !pressKey(QKeySequence(Qt::Key_Return))) return false;
  settleInput();
  return true;
}

bool clickCell(Grid& grid, int col, int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  const GridPoint cell = gridPoint(grid, col, row);
  if (!cell.widget || !clickAt(*cell.widget, cell.at, button, modifiers)) return false;
  settleInput();
  return true;
}

bool dragCells(Grid& grid, int col1, int row1, int col2, int row2) {
  const GridPoint from = gridPoint(grid, col1, row1), to = gridPoint(grid, col2, row2);
  if (!from.widget || from.widget != to.widget || !dragMouse(*from.widget, from.at, to.at)) return false;
  settleInput();
  return true;
}

bool selectTreeNode(TreeView& tree, const std::string& key, Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
  auto* widget = tree.findChild<QTreeWidget*>("tree");
  if (!widget || !tree.contains(key)) return false;
  QWidget* viewport = widget->viewport();
  const QRect shown = QRect(viewport->mapTo(&tree, QPoint(0, 0)), viewport->size());
  if (!shown.contains(tree.nodeRect(key)) && !shown.intersects(tree.nodeRect(key))) tree.setFirstVisible(key);
  settleInput();
  // The user points at the part of the node that shows: a long text runs past the panel's edge.
  const QRect visible = tree.nodeRect(key).intersected(shown);
  if (visible.isEmpty() || !clickAt(*viewport, viewport->mapFrom(&tree, visible.center()), button, modifiers))
    return false;
  settleInput();
  return true;
}

bool clickTab(TabStrip& tabs, int index, Qt::MouseButton button) {
  auto* bar = tabs.findChild<QTabBar*>("tabs");
  if (!bar || index < 0 || index >= bar->count() || !clickAt(*bar, bar->tabRect(index).center(), button)) return false;
  settleInput();
  return true;
}

bool dragTab(TabStrip& tabs, int from, int to) {
  auto* bar = tabs.findChild<QTabBar*>("tabs");
  if (!bar || from < 0 || to < 0 || from >= bar->count() || to >= bar->count()) return false;
  if (!dragMouse(*bar, bar->tabRect(from).center(), bar->tabRect(to).center())) return false;
  settleInput();
  return true;
}

}  // namespace vexa::ui::testing
