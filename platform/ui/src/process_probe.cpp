#include "vexa/ui/process_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include <vexa/win/message_box.h>

#include "message_box_dialog.h"
#include "vexa/ui/dialogs.h"
#include "vexa/ui/grid.h"
#include "vexa/ui/status_bar.h"
#include "vexa/ui/tab_strip.h"
#include "vexa/ui/toolbar.h"
#include "vexa/ui/toolbar_model.h"
#include "vexa/ui/tree_view.h"
#include "vexa/ui/user_input.h"
#include "vexa/ui/windows.h"

namespace vexa::ui {
namespace {

constexpr int kPollMs = 50;

QString oneLine(QString text) { return text.replace('\r', "\\n").replace('\n', "\\n").replace('\t', ' '); }

// The title of the window a control lies in: its MDI child's, else its top-level window's.
QString windowTitleOf(const QWidget& control) {
  for (const QWidget* at = control.parentWidget(); at; at = at->parentWidget())
    if (qobject_cast<const QMdiSubWindow*>(at) || at->isWindow()) return at->windowTitle();
  return {};
}

QByteArray describe(const QWidget& window) {
  QString text = "window\t" + oneLine(window.windowTitle()) + "\n";
  if (const auto* box = qobject_cast<const QMessageBox*>(&window)) text += "box\t" + oneLine(box->text()) + "\n";
  for (const Grid* grid : window.findChildren<Grid*>()) {
    if (!grid->isVisible()) continue;
    text += "grid\t" + oneLine(windowTitleOf(*grid)) + "\t" + grid->objectName() + "\t" +
            QString::number(grid->maxRows()) + "\t" + QString::number(grid->maxCols()) + "\n";
    for (int32_t row = 0; row <= grid->maxRows(); ++row) {
      QStringList cells;
      for (int32_t col = 0; col <= grid->maxCols(); ++col)
        cells << oneLine(QString::fromStdString(grid->text(col, row)));
      text += cells.join('\t') + "\n";
    }
  }
  for (const StatusBar* bar : window.findChildren<StatusBar*>()) {
    if (!bar->isVisible()) continue;
    QStringList panels;
    for (const QLabel* label : bar->findChildren<QLabel*>()) panels << oneLine(label->text());
    text += "status\t" + panels.join('\t') + "\n";
  }
  for (const TreeView* tree : window.findChildren<TreeView*>()) {
    if (!tree->isVisible()) continue;
    for (const std::string& key : tree->keys())
      text += "node\t" + oneLine(windowTitleOf(*tree)) + "\t" + QString::fromStdString(key) + "\t" +
              oneLine(QString::fromStdString(tree->text(key))) + "\n";
  }
  // The window's menu and toolbar commands, as the tools now stand.
  for (const Toolbar* toolbar : window.findChildren<Toolbar*>(Qt::FindDirectChildrenOnly))
    for (const Tool& tool : toolbar->model().tools())
      text += "tool\t" + QString::fromStdString(tool.name) + "\t" + (tool.enabled ? "enabled" : "disabled") + "\t" +
              (tool.visible ? "visible" : "hidden") + "\t" + (tool.checked ? "checked" : "unchecked") + "\t" +
              oneLine(QString::fromStdString(tool.caption)) +
              // The text an edit or combo tool shows.
              (tool.kind == ToolKind::Edit || tool.kind == ToolKind::Combo
                   ? "\t" + oneLine(QString::fromStdString(tool.text))
                   : QString()) +
              "\n";
  // The tools of each band in their order: what a menu lists when it opens.
  for (const Toolbar* toolbar : window.findChildren<Toolbar*>(Qt::FindDirectChildrenOnly))
    for (const Band& band : toolbar->model().bands()) {
      text += "band\t" + QString::fromStdString(band.name);
      for (const std::string& tool : band.tools) text += "\t" + QString::fromStdString(tool);
      text += "\n";
    }
  return text.toUtf8();
}

// A dialog's control that has the keyboard's focus: "focus", its name (or that of the named control it is part of)
// and the text of its edit; nothing when no dialog has the focus.
QByteArray focusInDialog() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !qobject_cast<const QDialog*>(focus->window())) return {};
  // An editable combo box keeps the focus itself and gives the keys to its edit.
  if (const auto* combo = qobject_cast<const QComboBox*>(focus); combo && combo->lineEdit()) focus = combo->lineEdit();
  QWidget* named = focus;
  while (named && (named->objectName().isEmpty() || named->objectName().startsWith("qt_")))
    named = named->parentWidget();
  if (!named) return {};
  const auto* edit = qobject_cast<const QLineEdit*>(focus);
  return ("focus\t" + named->objectName() + "\t" + (edit ? oneLine(edit->text()) : QString()) + "\n").toUtf8();
}

QByteArray fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A request whose text is a process id is for that process alone.
bool forThisProcess(const QDir& folder, const QString& request) {
  const QByteArray text = fileText(folder.filePath(request)).trimmed();
  return text.isEmpty() || text.toLongLong() == QCoreApplication::applicationPid();
}

template <class Control>
Control* findShown(const std::function<bool(Control&)>& wanted) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    for (Control* control : window->findChildren<Control*>())
      if (wanted(*control)) return control;
  }
  return nullptr;
}

// Where a user's click presses the button: a check box or an option button takes only a click on its box or its
// label, and one laid over several columns of a form is wider than both.
QPoint pressPoint(const QAbstractButton& button) {
  const bool check = qobject_cast<const QCheckBox*>(&button) != nullptr;
  if (!check && !qobject_cast<const QRadioButton*>(&button)) return button.rect().center();
  QStyleOptionButton option;
  option.initFrom(&button);
  return button.style()
      ->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, &button)
      .center();
}

// "<name>.act" holds steps, one a line, each done by the user's own input through the window system: "select", a
// tab and the key of a tree node (clicked: the only node selected then); "also", a tab and a node Ctrl+clicked;
// "popup", a tab and a node right-clicked (its pop-up menu shown); "open", a tab and a menu band (as it is about to
// show); "close", a tab and a shown window's title (as its close box closes it); "tab", a tab and the caption of a tab
// strip's tab or of a dialog's page (clicked); "activate", a tab and the title of a shown window inside a window (its
// title bar clicked); "click", a tab and a tool; "rightclick", a tab, a grid's name, column and row, or a tab and
// the caption of a tab strip's tab (the step fails when no pop-up menu is open 300 ms later); "menu", a tab and a path
// of captions "Edit › Copy" (the open pop-up menu's entries when one is shown, else the active window's menu bar);
// "drag", a tab, a grid's name and two cells' columns and rows, or another control's name and two points' x and y in
// percent of its width and height; "key", a tab and a key sequence ("Ctrl+PgUp") for the focused control; "type",
// "enter", "choose", "cell" or "press" into a control named by its object name (see below); "process", a tab and a
// process id, where programs of the suite show tools of the same name. The process whose shown windows have every node,
// tool and control (and whose id a "process" step names) takes the file and does the steps in order; "<name>.done" then
// holds "ok", or the step that could not be done.
void performActions(const QDir& folder) {
  for (const QString& request : folder.entryList({"*.act"}, QDir::Files)) {
    std::vector<std::pair<QString, std::string>> steps;
    for (const QByteArray& line : fileText(folder.filePath(request)).split('\n')) {
      const qsizetype tab = line.indexOf('\t');
      if (tab > 0) steps.emplace_back(QString::fromUtf8(line.left(tab)), line.mid(tab + 1).trimmed().toStdString());
    }
    const auto treeWith = [](const std::string& key) {
      return findShown<TreeView>([&](TreeView& tree) { return tree.contains(key); });
    };
    const auto stripWith = [](const std::string& caption, int* index = nullptr) {
      return findShown<TabStrip>([&](TabStrip& strip) {
        for (int i = 0; i < strip.count(); ++i)
          if (strip.caption(i) == caption && strip.tabEnabled(i)) {
            if (index) *index = i;
            return true;
          }
        return false;
      });
    };
    // A dialog's page by its caption, without the mnemonic's "&".
    const auto pageWith = [](const std::string& caption, int* index = nullptr) {
      return findShown<QTabWidget>([&](QTabWidget& pages) {
        for (int i = 0; i < pages.count(); ++i)
          if (pages.isVisible() && pages.tabText(i).remove('&').toStdString() == caption && pages.isTabEnabled(i)) {
            if (index) *index = i;
            return true;
          }
        return false;
      });
    };
    const auto toolbarWith = [](const std::string& tool) {
      return findShown<Toolbar>([&](Toolbar& toolbar) { return toolbar.model().tool(tool) != nullptr; });
    };
    // "type", a tab, a line edit's object name, a tab and the text; "enter", a tab and a line edit's object name
    // (the Enter key that ends the typing); "choose", likewise for a combo box's entry or a list box's (clicked,
    // which a list of several choices takes as one more choice or one less); "cell", a tab, a grid's name, column,
    // row and text separated by tabs; "press", a tab and a button's object name.
    const auto named = [](const std::string& target) {
      return QString::fromStdString(target.substr(0, target.find('\t')));
    };
    const auto argument = [](const std::string& target) {
      const auto tab = target.find('\t');
      return QString::fromStdString(tab == std::string::npos ? std::string() : target.substr(tab + 1));
    };
    const auto shownNamed = [&]<class Control>(const std::string& target, Control*) {
      return findShown<Control>([&](Control& c) { return c.isVisible() && c.objectName() == named(target); });
    };
    const auto shownWindow = [](const std::string& title) -> QWidget* {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle().toStdString() == title) return window;
      return nullptr;
    };
    const auto shownChild = [](const std::string& title) {
      return findShown<QMdiSubWindow>(
          [&](QMdiSubWindow& child) { return child.isVisible() && child.windowTitle().toStdString() == title; });
    };
    const auto toolbarWithMenu = [](const std::string& band) {
      return findShown<Toolbar>([&](Toolbar& toolbar) { return toolbar.menu(band) != nullptr; });
    };
    const auto available = [&](const std::pair<QString, std::string>& step) {
      if (step.first == "process") return step.second == std::to_string(QCoreApplication::applicationPid());
      if (step.first == "select" || step.first == "also" || step.first == "popup")
        return treeWith(step.second) != nullptr;
      if (step.first == "open") return toolbarWithMenu(step.second) != nullptr;
      if (step.first == "close") return shownWindow(step.second) != nullptr;
      if (step.first == "activate") return shownChild(step.second) != nullptr;
      if (step.first == "tab") return stripWith(step.second) != nullptr || pageWith(step.second) != nullptr;
      if (step.first == "type" || step.first == "enter")
        return shownNamed(step.second, static_cast<QLineEdit*>(nullptr)) != nullptr;
      if (step.first == "choose")
        return shownNamed(step.second, static_cast<QComboBox*>(nullptr)) != nullptr ||
               shownNamed(step.second, static_cast<QListWidget*>(nullptr)) != nullptr;
      if (step.first == "rightclick" && step.second.find('\t') == std::string::npos)
        return stripWith(step.second) != nullptr;
      if (step.first == "cell" || step.first == "rightclick")
        return shownNamed(step.second, static_cast<Grid*>(nullptr)) != nullptr;
      if (step.first == "drag") return shownNamed(step.second, static_cast<QWidget*>(nullptr)) != nullptr;
      if (step.first == "menu" || step.first == "key") return true;
      if (step.first == "press") return shownNamed(step.second, static_cast<QAbstractButton*>(nullptr)) != nullptr;
      return toolbarWith(step.second) != nullptr;
    };
    const bool mine = !steps.empty() && std::all_of(steps.begin(), steps.end(), available);
    // Renaming claims the file: only one process does the steps.
    const QString claimed = request + "." + QString::number(QCoreApplication::applicationPid());
    if (!mine || !QFile::rename(folder.filePath(request), folder.filePath(claimed))) continue;
    QByteArray outcome = "ok";
    const auto fail = [&](const std::string& target, const char* why) {
      outcome = "failed: " + QByteArray::fromStdString(target) + " " + why;
    };
    for (const auto& [kind, target] : steps) {
      if (kind == "process") continue;
      // The earlier steps may have hidden or closed what a step names.
      if (!available({kind, target})) {
        fail(target, "is not shown");
        break;
      }
      const QStringList fields = QString::fromStdString(target).split('\t');
      if (kind == "select" || kind == "also" || kind == "popup") {
        TreeView* tree = treeWith(target);
        const bool done = kind == "popup" ? testing::selectTreeNode(*tree, target, Qt::NoModifier, Qt::RightButton)
                                          : testing::selectTreeNode(*tree, target, kind == "also" ? Qt::ControlModifier
                                                                                              : Qt::NoModifier);
        if (!done) {
          fail(target, "cannot be clicked");
          break;
        }
      } else if (kind == "close") {
        // As the window's close box does: the window system's close, which a program tells from one it asks for
        // itself (a dialog is cancelled, a main window asks to end its program).
        QCloseEvent closeBox;
        QSpontaneKeyEvent::setSpontaneous(&closeBox);
        QCoreApplication::sendEvent(shownWindow(target)->windowHandle(), &closeBox);
      } else if (kind == "activate") {
        if (!testing::activate(*shownChild(target))) {
          fail(target, "cannot be activated");
          break;
        }
      } else if (kind == "open") {
        // As the menu is about to show: the program sets its tools up.
        emit toolbarWithMenu(target)->menu(target)->aboutToShow();
      } else if (kind == "tab") {
        int index = -1;
        bool done;
        if (TabStrip* strip = stripWith(target, &index)) {
          done = testing::clickTab(*strip, index);
        } else {
          QTabWidget* pages = pageWith(target, &index);
          QTabBar* bar = pages->tabBar();
          done = testing::clickAt(*bar, bar->tabRect(index).center()) && pages->currentIndex() == index;
        }
        if (!done) {
          fail(target, "cannot be clicked");
          break;
        }
      } else if (kind == "rightclick" && fields.size() == 1) {
        int index = -1;
        TabStrip* strip = stripWith(target, &index);
        if (!testing::rightClickMenu(*strip, strip->tabRect(index).center())) {
          fail(target, "shows no pop-up menu");
          break;
        }
      } else if (kind == "rightclick" || kind == "drag") {
        Grid* grid = shownNamed(target, static_cast<Grid*>(nullptr));
        const auto number = [&](int i) { return fields.value(i).toInt(); };
        if (kind == "rightclick") {
          if (!grid || fields.size() != 3 || !testing::rightClickCell(*grid, number(1), number(2))) {
            fail(target, "shows no pop-up menu");
            break;
          }
        } else {
          // Over a grid from cell to cell; over another control between points in percent of its size.
          const auto dragged = [&] {
            if (grid) return testing::dragCells(*grid, number(1), number(2), number(3), number(4));
            QWidget& control = *shownNamed(target, static_cast<QWidget*>(nullptr));
            const auto at = [&](int x, int y) {
              return QPoint(control.width() * number(x) / 100, control.height() * number(y) / 100);
            };
            return testing::dragMouse(control, at(1, 2), at(3, 4));
          };
          if (fields.size() != 5 || !dragged()) {
            fail(target, "cannot be dragged over");
            break;
          }
        }
      } else if (kind == "menu") {
        const bool done = [&] {
          const QStringList path = QString::fromStdString(target).split(QString::fromUtf8(" \u203A "));
          if (QMenu* menu = testing::shownPopupMenu()) {
            for (qsizetype i = 0; menu && i + 1 < path.size(); ++i)
              menu = testing::hoverSubMenu(*menu, path[i].toStdString());
            return menu && testing::chooseMenuEntry(*menu, path.back().toStdString());
          }
          QWidget* window = QApplication::activeWindow();
          return window && testing::chooseMenu(*window, target);
        }();
        if (!done) {
          fail(target, "cannot be chosen");
          break;
        }
      } else if (kind == "key") {
        if (!testing::pressKey(QKeySequence::fromString(QString::fromStdString(target)))) {
          fail(target, "has no window to go to");
          break;
        }
      } else if (kind == "type" || kind == "enter" || kind == "choose" || kind == "cell" || kind == "press") {
        if (kind == "type") {
          if (!testing::typeIntoEdit(*shownNamed(target, static_cast<QLineEdit*>(nullptr)), argument(target).toStdString())) {
            fail(target, "cannot be typed into");
            break;
          }
        } else if (kind == "enter") {
          // The Enter key that ends the typing, in the line edit.
          QLineEdit* edit = shownNamed(target, static_cast<QLineEdit*>(nullptr));
          if (!testing::clickAt(*edit, edit->rect().center()) || !testing::pressKey(QKeySequence(Qt::Key_Return))) {
            fail(target, "takes no key");
            break;
          }
        } else if (kind == "choose") {
          QComboBox* combo = shownNamed(target, static_cast<QComboBox*>(nullptr));
          QListWidget* list = combo ? nullptr : shownNamed(target, static_cast<QListWidget*>(nullptr));
          const QList<QListWidgetItem*> entries =
              list ? list->findItems(argument(target), Qt::MatchExactly) : QList<QListWidgetItem*>();
          const bool chosen = combo ? testing::chooseComboEntry(*combo, combo->findText(argument(target)))
                                    : !entries.isEmpty() && testing::clickAt(*list->viewport(),
                                                                             list->visualItemRect(entries[0]).center());
          if (!chosen) {
            fail(target, "has no such entry to choose");
            break;
          }
        } else if (kind == "cell") {
          Grid* grid = shownNamed(target, static_cast<Grid*>(nullptr));
          const int col = fields.value(1).toInt(), row = fields.value(2).toInt();
          if (fields.size() != 4 || !grid->cellEditable(col, row) ||
              !testing::typeIntoCell(*grid, col, row, fields[3].toStdString())) {
            fail(target, "cannot be typed into");
            break;
          }
        } else {
          QAbstractButton* button = shownNamed(target, static_cast<QAbstractButton*>(nullptr));
          if (!button->isEnabled() || !testing::clickAt(*button, pressPoint(*button))) {
            fail(target, "is not enabled");
            break;
          }
        }
      } else {
        Toolbar* toolbar = toolbarWith(target);
        const Tool* tool = toolbar->model().tool(target);
        QAction* action = toolbar->action(target);
        if (!tool->enabled || !action || !action->isEnabled()) {
          fail(target, "is not enabled");
          break;
        }
        // An entry of the pop-up menu on show is clicked there; else the tool's button, or its menu entry.
        QMenu* popup = testing::shownPopupMenu();
        const bool done = popup && popup->actions().contains(action)
                              ? testing::chooseMenuEntry(*popup, testing::readCaption(action->text()).toStdString())
                              : testing::clickTool(*toolbar, target);
        if (!done) {
          fail(target, "cannot be clicked");
          break;
        }
      }
      QApplication::processEvents();
    }
    QSaveFile done(folder.filePath(request.chopped(4) + ".done"));
    if (done.open(QIODevice::WriteOnly)) {
      done.write(outcome);
      done.commit();
    }
    QFile::remove(folder.filePath(claimed));
  }
}

// A shown thing's rectangle on the screen, and that of its window's client area, both as the program has them: a
// window the window manager has not framed or moved yet stands elsewhere on the screen. A pop-up (a menu, a tip)
// is placed by the program alone: its window's area is left empty.
struct Place {
  QRect thing, window;
};

// Where a shown thing lies on the screen, by the first line of "<name>.where": "tool", a tab and a tool (its
// button), "tab", a tab and a tab strip's caption or a dialog page's tab, or "control", a tab and an object name;
// none when not shown.
std::optional<Place> placeOf(const QByteArray& line) {
  const qsizetype tab = line.indexOf('\t');
  const QByteArray kind = line.left(tab);
  const std::string target = line.mid(tab + 1).toStdString();
  const auto onScreen = [](const QWidget& widget, const QRect& area) {
    const QWidget& window = *widget.window();
    const bool popup = window.windowType() == Qt::Popup || window.windowType() == Qt::ToolTip;
    return std::optional<Place>(
        Place{QRect(widget.mapToGlobal(area.topLeft()), area.size()), popup ? QRect() : window.geometry()});
  };
  if (tab < 0) return std::nullopt;
  if (kind == "tool") {
    QWidget* button = nullptr;
    findShown<Toolbar>([&](Toolbar& bar) { return (button = testing::shownToolWidget(bar, target)) != nullptr; });
    if (button) return onScreen(*button, button->rect());
  } else if (kind == "tab") {
    int index = -1;
    TabStrip* strip = findShown<TabStrip>([&](TabStrip& s) {
      for (int i = 0; i < s.count(); ++i)
        if (s.isVisible() && s.caption(i) == target) {
          index = i;
          return true;
        }
      return false;
    });
    if (strip) return onScreen(*strip, strip->tabRect(index));
    // A dialog's pages: the tab of their tab bar.
    QTabBar* bar = findShown<QTabBar>([&](QTabBar& b) {
      for (int i = 0; i < b.count(); ++i)
        if (b.isVisible() && b.tabText(i).remove('&').toStdString() == target) {
          index = i;
          return true;
        }
      return false;
    });
    if (bar) return onScreen(*bar, bar->tabRect(index));
  } else if (kind == "node") {
    TreeView* tree = findShown<TreeView>([&](TreeView& t) { return t.isVisible() && t.contains(target); });
    if (tree) return onScreen(*tree, tree->nodeRect(target));
  } else if (kind == "control") {
    QWidget* control = findShown<QWidget>(
        [&](QWidget& c) { return c.isVisible() && c.objectName() == QString::fromStdString(target); });
    if (control) return onScreen(*control, control->rect());
  }
  return std::nullopt;
}

// "<name>.where" is answered by the process that shows the thing it names: "<name>.place" holds its rectangle on
// the screen, "x y width height", then its window's client area the same way.
void answerPlaces(const QDir& folder) {
  for (const QString& request : folder.entryList({"*.where"}, QDir::Files)) {
    const std::optional<Place> place = placeOf(fileText(folder.filePath(request)).split('\n').front());
    if (!place) continue;
    QSaveFile answer(folder.filePath(request.chopped(6) + ".place"));
    if (!answer.open(QIODevice::WriteOnly)) continue;
    for (const QRect& rect : {place->thing, place->window})
      answer.write(QByteArray::number(rect.x()) + " " + QByteArray::number(rect.y()) + " " +
                   QByteArray::number(rect.width()) + " " + QByteArray::number(rect.height()) + " ");
    answer.commit();
    QFile::remove(folder.filePath(request));
  }
}

// The window's picture as the screen shows it: a window whose drawing is held (the screen-update lock) shows what
// it drew last, which its own drawing would leave out.
QPixmap pictureOf(QWidget& window) {
  if (window.updatesEnabled() || !window.screen()) return window.grab();
  const QPixmap shown = window.screen()->grabWindow(window.winId());
  return shown.isNull() ? window.grab() : shown;
}

// Requests are answered by the program with windows: the other processes of the suite share the folder.
void answerRequests(const QDir& folder) {
  const QWidgetList windows = QApplication::topLevelWidgets();
  if (std::none_of(windows.begin(), windows.end(), [](const QWidget* window) { return window->isVisible(); })) return;
  performActions(folder);
  answerPlaces(folder);
  for (const QString& request : folder.entryList({"*.request"}, QDir::Files)) {
    if (!forThisProcess(folder, request)) continue;
    const QString name = request.chopped(static_cast<int>(QString(".request").size()));
    QByteArray text;
    int k = 0;
    for (QWidget* window : windows) {
      if (!window->isVisible()) continue;
      text += describe(*window);
      pictureOf(*window).save(folder.filePath(name + "-" + QString::number(++k) + ".png"), "PNG");
    }
    if (QToolTip::isVisible()) text += "tip\t" + oneLine(QToolTip::text()).toUtf8() + "\n";
    text += focusInDialog();
    // Written whole before the test can read it.
    QSaveFile file(folder.filePath(name + ".txt"));
    if (file.open(QIODevice::WriteOnly)) {
      file.write(text);
      file.commit();
    }
    QFile::remove(folder.filePath(request));
  }
}

// The number the next box gets: one more than the lines of "boxes.txt".
long nextBoxNumber(const QDir& folder) {
  std::ifstream earlier(folder.filePath("boxes.txt").toStdString());
  return std::count(std::istreambuf_iterator<char>(earlier), std::istreambuf_iterator<char>(), '\n') + 1;
}

// The first line of the file ("answers.txt" unless named), taken from it; none without the file.
std::optional<std::string> takeAnswer(const QDir& folder, const QString& file = "answers.txt") {
  QFile answers(folder.filePath(file));
  if (!answers.open(QIODevice::ReadOnly)) return std::nullopt;
  QList<QByteArray> lines = answers.readAll().split('\n');
  answers.close();
  const std::string answer = lines.front().trimmed().toStdString();
  lines.removeFirst();
  if (lines.isEmpty() || (lines.size() == 1 && lines.front().isEmpty()))
    answers.remove();
  else if (answers.open(QIODevice::WriteOnly | QIODevice::Truncate))
    answers.write(lines.join('\n'));
  return answer;
}

// Whether the first line of "buttons.txt" is "hold": a box stays up until another answer takes its place.
bool boxesHeld(const QDir& folder) {
  return fileText(folder.filePath("buttons.txt")).split('\n').front().trimmed() == "hold";
}

// A box shown as a dialog, pictured and noted, then answered by the button the first line of "buttons.txt" names
// (taken from the file), else by its default button. While that line is "hold" the box stays up, modal, and the
// program's events run as under a box the user has not answered yet. Boxes are numbered by the lines of
// "boxes.txt", which every process of the suite adds to.
int showAndAnswer(const QDir& folder, const win::MessageBoxRequest& request) {
  const long number = nextBoxNumber(folder);
  const std::unique_ptr<QMessageBox> box = makeMessageBox(nullptr, request);
  const bool held = boxesHeld(folder);
  if (held) box->setWindowModality(Qt::ApplicationModal);
  box->show();
  QApplication::processEvents();
  box->grab().save(folder.filePath("box-" + QString::number(number) + ".png"), "PNG");
  std::ofstream(folder.filePath("boxes.txt").toStdString(), std::ios::app)
      << oneLine(QString::fromStdString(request.caption)).toStdString() << '\t'
      << oneLine(QString::fromStdString(request.text)).toStdString() << '\n';
  std::ofstream above(folder.filePath("boxes-above.txt").toStdString(), std::ios::app);
  above << number;
  if (const win::WindowHandle handle = handleOf(*box); handle == 0)
    above << "\tnot a window";
  else
    for (const win::WindowInfo& window : win::windowsAbove(handle))
      above << '\t' << oneLine(QString::fromStdString(window.title)).toStdString();
  above << '\n';
  above.close();
  if (held) {
    QEventLoop waiting;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &waiting, [&] {
      if (!boxesHeld(folder)) waiting.quit();
    });
    look.start(kPollMs);
    waiting.exec();
  }
  QAbstractButton* answer = box->defaultButton();
  if (const std::optional<std::string> named = takeAnswer(folder, "buttons.txt")) {
    for (QAbstractButton* button : box->buttons())
      if (button->text().remove('&').toStdString() == *named) answer = button;
  }
  if (answer) answer->click();
  return messageBoxAnswer(*box, request);
}

// An input box shown as a dialog, pictured and noted like a message box, then answered by the first line of
// "answers.txt" (taken from it; an empty line is Cancel), else by its default text, as a user would press Enter.
std::string showAndAnswer(const QDir& folder, const win::InputBoxRequest& request) {
  const long number = nextBoxNumber(folder);
  QInputDialog box;
  box.setWindowTitle(QString::fromStdString(request.title));
  box.setLabelText(QString::fromStdString(request.prompt));
  box.setTextValue(QString::fromStdString(request.defaultText));
  box.show();
  QApplication::processEvents();
  box.grab().save(folder.filePath("box-" + QString::number(number) + ".png"), "PNG");
  std::ofstream(folder.filePath("boxes.txt").toStdString(), std::ios::app)
      << oneLine(QString::fromStdString(request.title)).toStdString() << '\t'
      << oneLine(QString::fromStdString(request.prompt)).toStdString() << '\n';
  return takeAnswer(folder).value_or(request.defaultText);
}

// A file dialog is noted like a box (its title and file name) and answered by the first line of "answers.txt"
// (an empty line is Cancel); without one it is cancelled.
std::optional<std::string> answerFileDialog(const QDir& folder, const FileDialogRequest& request) {
  std::ofstream(folder.filePath("boxes.txt").toStdString(), std::ios::app)
      << oneLine(QString::fromStdString(request.title)).toStdString() << '\t'
      << oneLine(QString::fromStdString(request.fileName)).toStdString() << '\n';
  const std::optional<std::string> answer = takeAnswer(folder);
  if (!answer || answer->empty()) return std::nullopt;
  return answer;
}

// Looks at the folder every kPollMs. Each look is a timer of its own, set before the look: a step that opens a
// modal dialog keeps its look in the dialog's loop, where the next looks still answer (a repeating timer would
// wait for its slot to return).
void watchFolder(const QDir& folder) {
  QTimer::singleShot(kPollMs, QApplication::instance(), [folder] {
    watchFolder(folder);
    answerRequests(folder);
  });
}

}  // namespace

bool startProcessProbe() {
  const char* variable = std::getenv("VEXA_UI_PROBE");
  if (!variable || !*variable || !QApplication::instance()) return false;
  const QDir folder(QString::fromLocal8Bit(variable));
  QDir().mkpath(folder.path());
  watchFolder(folder);
  // On a desktop a test may leave the boxes to the user: shown as the program shows them, answered by its input;
  // "all" leaves the file dialogs to the user too.
  const QByteArray boxes = qgetenv("VEXA_UI_PROBE_BOXES");
  if (boxes == "all") return true;
  if (boxes == "user") {
    setFileDialogAnswerer([folder](const FileDialogRequest& request) { return answerFileDialog(folder, request); });
    return true;
  }
  win::setMessageBoxAnswerer([folder](const win::MessageBoxRequest& request) {
    logMessageBox(request);
    int answer = win::defaultButton(request.flags);
    // Boxes of other threads are shown by the user-interface thread.
    QMetaObject::invokeMethod(
        QApplication::instance(), [&] { answer = showAndAnswer(folder, request); },
        QThread::currentThread() == QApplication::instance()->thread() ? Qt::DirectConnection
                                                                       : Qt::BlockingQueuedConnection);
    return answer;
  });
  setFileDialogAnswerer([folder](const FileDialogRequest& request) { return answerFileDialog(folder, request); });
  win::setInputBoxAnswerer([folder](const win::InputBoxRequest& request) {
    std::string answer = request.defaultText;
    QMetaObject::invokeMethod(
        QApplication::instance(), [&] { answer = showAndAnswer(folder, request); },
        QThread::currentThread() == QApplication::instance()->thread() ? Qt::DirectConnection
                                                                       : Qt::BlockingQueuedConnection);
    return answer;
  });
  return true;
}

}  // namespace vexa::ui
