/*
 * Carries out the commands of the Window menu: bringing a window to the front by its menu text or
 * from a list, moving or copying the active window to another sheet tab, and cascading or tiling.
 * The two dialogs it builds hand their result back in tag, where an empty string means that
 * nothing is to be done; the commands clear it before exec and read it afterwards. Positions and
 * sizes are given in twips and converted in Place. Bringing a window forward goes through Focus,
 * which makes it the active child before giving it the keyboard focus.
 */
#include "window_menu.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>

#include <vexa/ui/controls.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/windows.h>

#include "graph_window_copy.h"
#include "live_graph_refresh.h"
#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "sheet_tabs.h"
#include "tool_states.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

using vexa::ui::twipsToPixels;

void Place(QWidget& widget, QWidget* parent, double left, double top, double width, double height) {
  // The parent comes first: setParent moves a widget to the corner of its new parent, so a
  // geometry set earlier would lose its position. It also hands the widget to the parent, which
  // deletes it.
  widget.setParent(parent);
  widget.setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QPushButton* AddButton(QDialog& dialog, const char* name, const char* text, double left, double top, double width) {
  auto* button = new QPushButton(text, &dialog);
  button->setObjectName(name);
  Place(*button, &dialog, left, top, width, 315);
  return button;
}

// A quarter of the screen height down, a third of its width in.
void PlaceOnScreen(QDialog& dialog) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->size() : QSize(1024, 768);
  dialog.move(size.width() / 3, size.height() / 4);
}

void Focus(ResultsProgram& program, QMdiSubWindow& window) {
  program.window().childArea().setActiveSubWindow(&window);
  window.setFocus();
}

// The shown child windows with a caption, in load order.
std::vector<ResultWindow*> ShownWindows(ResultsProgram& program) {
  // The cast drops child windows that are not result windows.
  std::vector<ResultWindow*> shown;
  for (QMdiSubWindow* child : program.window().childArea().subWindowList(QMdiArea::CreationOrder))
    if (auto* window = dynamic_cast<ResultWindow*>(child); window && window->shown() && !window->caption().empty())
      shown.push_back(window);
  return shown;
}

// Each shown graph gets the focus in turn, so the last one in the list ends as the active window.
void RedrawShownGraphs(ResultsProgram& program, bool forgetWidths) {
  for (GraphRecord& graph : program.windows.graphs) {
    if (graph.deleted || !graph.window || !graph.window->shown()) continue;
    if (forgetWidths) graph.rememberedWidth = 0;
    graph.rememberedWidth = graph.window->width();
    Focus(program, *graph.window);
  }
}

}  // namespace

bool activateWindowFromMenu(ResultsProgram& program, const std::string& menuText) {
  ResultWindowState& state = program.windows;
  std::string text = menuText;
  if (const auto blank = text.find(' '); blank != std::string::npos) {
    const auto start = text.find_first_not_of(' ', blank);
    text = start == std::string::npos ? std::string() : text.substr(start);
  }
  bool found = false;
  // The reports and the convergence window are compared with the whole text, before a tab name in
  // brackets is cut off for the graphs. Null entries are passed over in the loop.
  std::vector<ResultWindow*> reports(state.reports.begin(), state.reports.end());
  reports.push_back(state.convergence);
  for (ResultWindow* window : reports) {
    if (window && window->shown() && window->caption() == text) {
      Focus(program, *window);
      found = true;
    }
  }
  std::string tabCaption;
  bool tabGiven = false;
  if (!text.empty() && text.back() == ']') {
    // "Graph A1 [Sheet2]" splits into the caption "Graph A1" and the tab "Sheet2"; the blank
    // before the bracket goes too. The last opening bracket counts, so brackets earlier in the
    // caption stay part of it.
    const auto open = text.rfind('[');
    if (open != std::string::npos) {
      tabCaption = text.substr(open + 1, text.size() - open - 2);
      tabGiven = true;
      text = text.substr(0, open > 0 && text[open - 1] == ' ' ? open - 1 : open);
    }
  }
  for (GraphRecord& graph : state.graphs) {
    if (graph.deleted || !graph.window || graph.window->caption() != text) continue;
    const std::string& graphTab = GraphDefinition(program, graph.window->graphIndex()).sheetTabName;
    // A hidden graph named together with its tab is brought back by switching to that tab and
    // showing it, but only while useTreeVariable is set. A hidden graph whose tab differs from the
    // given one is left alone. The loop goes on after a match, so the last match ends with the
    // focus.
    if (!graph.window->shown() && tabGiven && tabCaption == graphTab && state.useTreeVariable) {
      vexa::ui::TabStrip& tabs = program.window().sheetTabStrip();
      for (int tab = 0; tab < tabs.count(); ++tab)
        if (tabs.caption(tab) == tabCaption) {
          program.window().sheets().activateTab(tab);
        }
      graph.window->show();
      Focus(program, *graph.window);
      found = true;
    } else if (graph.window->shown() || !tabGiven) {
      Focus(program, *graph.window);
      found = true;
    }
  }
  // For a graph the text no longer holds the tab name here. Without a match the remembered caption
  // stays unchanged.
  if (found) state.activeWindowCaption = text;
  return found;
}

void activateWindowFromDlgMoreWindows(ResultsProgram& program) {
  MoreWindowsDialog dialog(&program.window());
  const std::vector<ResultWindow*> shown = ShownWindows(program);
  for (ResultWindow* window : shown) dialog.windowList().addItem(window->caption());
  PlaceOnScreen(dialog);
  // Cleared before the dialog runs, so that closing it without a choice reads as cancelled.
  dialog.tag.clear();
  dialog.exec();
  if (dialog.tag.empty()) return;
  // The choice comes back as a caption only, so of windows with equal captions the first in
  // creation order is taken.
  for (ResultWindow* window : shown)
    if (window->caption() == dialog.tag) {
      Focus(program, *window);
      return;
    }
}

void moveOrCopyWindowToNewSheet(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  MainWindow& main = program.window();
  vexa::ui::TabStrip& tabs = main.sheetTabStrip();
  MoveOrCopyDialog dialog(&main);
  for (int tab = 0; tab < tabs.count(); ++tab) dialog.sheetList().addItem(tabs.caption(tab));
  PlaceOnScreen(dialog);
  dialog.tag.clear();
  dialog.exec();
  if (dialog.tag.empty()) return;
  // Asked for only after the dialog has closed; without an active result window nothing is moved.
  ResultWindow* window = ActiveResultWindow(program);
  if (!window) return;
  if (!dialog.makeCopy()) {
    window->hide();
    RemoveWindowActivation(program, window);
  } else if (window->isGraph()) {
    // The copy takes the window's place on this tab; the window itself goes to the chosen one.
    CopyGraphDataAndDisplayNewGraph(program, window);
    RemoveWindowActivation(program, window);
  }
  // A typed name that matches an existing tab leads to that tab, and a new one is inserted only
  // when none matches. The inserted tab is then the active one, and activeTab counts from 1 while
  // the strip counts from 0, so a new third tab gives target 2.
  int target = -1;
  for (int tab = 0; tab < tabs.count(); ++tab)
    if (tabs.caption(tab) == dialog.tag) target = tab;
  SheetTabs& sheets = main.sheets();
  if (target < 0 && sheets.insertTab(dialog.tag)) target = sheets.activeTab() - 1;
  if (target < 0) return;
  sheets.activateTab(target);
  state.suppressToolUpdateOnActivate = false;
  window->show();
  // The window's entry was taken out above when it was moved or a graph was copied; this puts it
  // back at the end, as the latest activated.
  PushWindowActivation(program, window, true);
  Focus(program, *window);
  if (window->isGraph()) {
    // The bracket ends with this block, so the menu below is rebuilt outside it.
    ScreenUpdateBracket bracket(program.screenLock);
    state.currentGraph = window->graphIndex();
    ShowActiveGraphTools(program, window->graphIndex());
  }
  // The menu lists shown windows only, and hiding, showing or copying has just changed which those
  // are.
  RebuildWindowMenu(program);
}

void Arrange_All(ResultsProgram& program) {
  // Held to the end of the function, so that the cascading and the pass over the graphs fall under
  // one bracket.
  ScreenUpdateBracket bracket(program.screenLock);
  vexa::ui::cascadeWindows(program.window().childArea());
  RedrawShownGraphs(program, false);
}

void Arrange_Graphs(ResultsProgram& program) {
  ScreenUpdateBracket bracket(program.screenLock);
  // Takes the whole child area, reports included; only the pass after it is limited to graphs.
  vexa::ui::tileWindowsHorizontally(program.window().childArea());
  RedrawShownGraphs(program, true);
}

MoreWindowsDialog::MoreWindowsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("dlgMoreWindows");
  setWindowTitle("Activate");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::Tool);
  setFixedSize(twipsToPixels(5040), twipsToPixels(2610));
  auto* label = new QLabel("&Activate:");
  label->setObjectName("ListLabel");
  Place(*label, this, 75, 30, 1410, 315);
  windowList_ = new vexa::ui::ListBox;
  windowList_->setObjectName("windowList");
  Place(*windowList_, this, 30, 390, 3765, 2010);
  // The buddy makes the label's access key move the focus to the list.
  label->setBuddy(windowList_);
  connect(AddButton(*this, "OK_Button", "OK", 4050, 120, 915), &QPushButton::clicked, this, [this] {
    // The tag has to be set before accept, which ends exec and lets the caller read it.
    tag = windowList_->currentText();
    hide();
    accept();
  });
  connect(AddButton(*this, "Cancel_Button", "Cancel", 4035, 540, 915), &QPushButton::clicked, this, [this] {
    tag.clear();
    reject();
  });
}

void MoreWindowsDialog::keyPressEvent(QKeyEvent* event) {
  // Keys that the shared handler does not take go on to the normal dialog handling.
  if (!HandleDialogEnterEscape(*this, event->key())) QDialog::keyPressEvent(event);
}

MoveOrCopyDialog::MoveOrCopyDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("dlgMoveOrCopyWindow");
  setWindowTitle("Move or Copy");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(twipsToPixels(4410), twipsToPixels(3105));
  auto* heading = new QLabel("Move Active Window");
  Place(*heading, this, 135, 30, 3015, 315);
  auto* toNew = new QLabel("&To New Tab:");
  toNew->setObjectName("ListLabel");
  Place(*toNew, this, 120, 360, 3285, 315);
  newSheetName_ = new QLineEdit;
  newSheetName_->setObjectName("newSheetName");
  Place(*newSheetName_, this, 105, 720, 2985, 300);
  toNew->setBuddy(newSheetName_);
  auto* toExisting = new QLabel("To &Existing Tab:");
  toExisting->setObjectName("SSPanel1");
  Place(*toExisting, this, 105, 1095, 3030, 315);
  sheetList_ = new vexa::ui::ListBox;
  sheetList_->setObjectName("sheetList");
  Place(*sheetList_, this, 90, 1485, 2955, 1230);
  toExisting->setBuddy(sheetList_);
  makeCopyOfWindow_ = new QCheckBox("&Create a Copy");
  makeCopyOfWindow_->setObjectName("makeCopyOfWindow");
  Place(*makeCopyOfWindow_, this, 135, 2820, 2895, 180);
  QPushButton* ok = AddButton(*this, "OK_Button", "OK", 3315, 90, 960);
  // As the default button, OK is pressed by Enter through QDialog itself, which is why
  // keyPressEvent below handles Escape alone.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    const std::string typed = newSheetName_->text().toStdString();
    // A typed name goes before the list; the list's choice counts only while the field is empty.
    tag = typed.empty() ? sheetList_->currentText() : typed;
    hide();
    accept();
  });
  connect(AddButton(*this, "Cancel_Button", "Cancel", 3315, 495, 975), &QPushButton::clicked, this, [this] {
    tag.clear();
    reject();
  });
  if (auto* list = sheetList_->findChild<QListWidget*>())
    connect(list, &QListWidget::itemClicked, this, [this] { newSheetName_->clear(); });
  // Connected to every change of the text, so emptying the field makes the list usable again.
  connect(newSheetName_, &QLineEdit::textChanged, this, [this] { newSheetNameChanged(); });
}

bool MoveOrCopyDialog::makeCopy() const { return makeCopyOfWindow_->isChecked(); }

void MoveOrCopyDialog::newSheetNameChanged() {
  // Keeps the two ways of naming a tab exclusive: any typed text clears and disables the list.
  // Emptying the field enables the list again but does not bring the former choice back.
  const bool typed = !newSheetName_->text().isEmpty();
  if (typed) {
    // The current entry and the selection marks are cleared separately, so that no entry still
    // looks chosen beside the typed name.
    sheetList_->setCurrentIndex(-1);
    for (int index = 0; index < sheetList_->count(); ++index) sheetList_->setSelected(index, false);
  }
  sheetList_->setEnabled(!typed);
}

void MoveOrCopyDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    HandleDialogEnterEscape(*this, event->key());
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vxkrslts
