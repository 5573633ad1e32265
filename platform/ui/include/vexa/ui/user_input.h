// A user's input, sent as the window system delivers it: every mouse and key event goes to the top-level window
// under it (a shown pop-up menu grabs them, a right press brings the context-menu event, a click activates the
// window it lands in), never straight to a widget's handler. The UI test kit and the process probe both drive the
// windows through these. Points are in the target widget's coordinates; a point that another window or control
// covers is refused (false), as the user would bring the target forward first.
#pragma once

#include <QKeySequence>
#include <QPoint>

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QMdiSubWindow;
class QMenu;
class QString;
class QWidget;

namespace vexa::ui {
class Grid;
class TabStrip;
class Toolbar;
class TreeView;
}  // namespace vexa::ui

namespace vexa::ui::testing {

bool clickAt(QWidget& target, QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool doubleClickAt(QWidget& target, QPoint at);
// Presses the left button at `from`, moves to `to` in steps with the button held, and releases it there.
bool dragMouse(QWidget& target, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Moves the pointer there with no button held.
bool hoverAt(QWidget& target, QPoint at);

// The pop-up menu on show, else null.
QMenu* shownPopupMenu();
// A right press and release there; the pop-up menu that is still open 300 ms later, else null. The menu must be
// shown without a loop of its own (QMenu::popup), as a blocking one would not return to the caller.
QMenu* rightClickMenu(QWidget& target, QPoint at);
// Clicks the shown menu's entry by its caption as the user reads it (without "&" and the key shown after it); an
// entry with a sub-menu is hovered until the sub-menu shows, which is returned. False/null when the entry is
// missing, hidden or disabled.
bool chooseMenuEntry(QMenu& menu, const std::string& caption);
QMenu* hoverSubMenu(QMenu& menu, const std::string& caption);
// "View › Toolbars › Reset": clicks the title in the window's menu bar, hovers each sub-menu's entry until it shows
// and clicks the last entry; false when an entry is missing, hidden or disabled or a menu closed under the pointer.
bool chooseMenu(QWidget& window, const std::string& path);

// A key pressed and released in the active window: it goes to the focused widget, through the shortcuts.
bool pressKey(const QKeySequence& key);
bool typeText(const std::string& text);

// Makes the window (or the window holding the control) the active one as the user does: a click on a part of the
// title bar that shows of a window inside a window, the window system's activation of a top-level window. True once
// it is active.
bool activate(QWidget& window);
// Clicks the close box of the title bar of a window inside a window, as the user closes it; false when its title
// bar shows none.
bool clickCloseBox(QMdiSubWindow& child);

// Clicks a tool: its button when a shown toolbar holds it, else its action, as its menu entry does. False when the
// tool is unknown, disabled or hidden.
bool clickTool(Toolbar& toolbar, const std::string& tool);
// The button that shows the tool on a shown toolbar; null when none does.
QWidget* shownToolWidget(Toolbar& toolbar, const std::string& tool);

// Picks an entry of a combo tool from its list, opened by a click. False when the tool is not a shown combo or the entry is missing.
bool chooseComboEntry(Toolbar& toolbar, const std::string& tool, int index);
// Types into an edit or combo tool of a shown toolbar and presses Enter.
bool typeIntoTool(Toolbar& toolbar, const std::string& tool, const std::string& text);

// Opens the combo box's list by a click and clicks its entry.
bool chooseComboEntry(QComboBox& combo, int index);
// Clicks into the line edit, selects its text and types over it (no Enter).
bool typeIntoEdit(QLineEdit& edit, const std::string& text);

// Double-clicks a cell, types the text and presses Enter. False when the cell is not shown.
bool typeIntoCell(Grid& grid, int col, int row, const std::string& text);
// Clicks a cell or heading (column or row 0) with a mouse button (Shift held: the block from the active cell).
bool clickCell(Grid& grid, int col, int row, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Right-clicks a cell or heading: the pop-up menu still open 300 ms later, else null.
QMenu* rightClickCell(Grid& grid, int col, int row);
// Drags from one cell or heading to another with the left button held: a block selection.
bool dragCells(Grid& grid, int col1, int row1, int col2, int row2);

// Clicks the node, scrolled into view first, with the button and modifiers given (Ctrl adds it to the selection,
// the right button brings its pop-up menu).
bool selectTreeNode(TreeView& tree, const std::string& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    Qt::MouseButton button = Qt::LeftButton);
bool clickTab(TabStrip& tabs, int index, Qt::MouseButton button = Qt::LeftButton);
// Presses the left button on tab `from`, moves over tab `to` with the button held, and releases it there.
bool dragTab(TabStrip& tabs, int from, int to);

// A menu entry's text as the user reads it: "&Edit\tCtrl+E" reads "Edit", "&&" is a shown ampersand.
QString readCaption(const QString& text);

// Runs the event loop until `done` answers true, asking after each pass of the loop and at least every 20 ms;
// false when `limitMs` passed first.
bool waitUntil(const std::function<bool()>& done, int limitMs);
// Runs the event loop for `ms` milliseconds.
void pumpEventsFor(int ms);

}  // namespace vexa::ui::testing
