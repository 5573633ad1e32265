/*
 * Turns mouse, key and toolbar events around the variable tree into a pop-up menu and into opened
 * or activated result windows. A right click stores the node's variable in the program's
 * selection, rebuilds the pop-up band for it and shows the band; the tool then picked comes back
 * through the toolbar's signal. Between the two, useTreeVariable marks that the selection came
 * from the tree, and report tools are acted on here while it is set. resetTreePopupStatus ends
 * that state, so a path that finishes a tree command has to call it.
 */
#include "tree_commands.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <vexa/ui/tab_strip.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>

#include "fit_request.h"
#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "run_display.h"
#include "selection_dialog.h"
#include "sheet_tabs.h"
#include "tool_states.h"
#include "variable_tree.h"

namespace vxkrslts {
namespace {

// Names the band and also starts the names of its numbered entries, which toolClicked and
// MainWindow::onToolClicked recognise by this prefix.
constexpr char kPopupBand[] = "ID_TreePopupMenu";
constexpr int32_t kFirstPopupGraphId = 30000;

}  // namespace

// Type 0 is decided by displayUsing alone and types 1 and 2 by style alone: type 1 with style 2
// gives "ID_CumulAscendLine" whatever the display. The empty result is a normal answer that the
// caller has to test before looking up a tool.
std::string GraphPictureTool(int16_t graphType, int16_t displayUsing, int16_t style) {
  switch (graphType) {
    case 0:
      if (displayUsing == 1) return "ID_GraphHisto";
      if (displayUsing == 2) return "ID_GraphArea";
      if (displayUsing == 3) return "ID_GraphHistoFitted";
      return {};
    case 1:
      if (style == 1 || style == 4) return "ID_GraphCumulAscendArea";
      return style == 2 ? "ID_CumulAscendLine" : "";
    case 2:
      if (style == 1 || style == 4) return "ID_GraphCumulDescendArea";
      return style == 2 ? "ID_CumulDescendLine" : "";
    case 3: return "ID_SummaryGraph";
    case 4: return "ID_GraphTornado";
    default: return {};
  }
}

TreeCommands::TreeCommands(ResultsProgram& program, MainWindow& window) : program_(program), window_(window) {
  vexa::ui::TreeView& tree = window_.tree();
  connect(&tree, &vexa::ui::TreeView::mouseReleased, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint position) { treeMouseUp(button, position); });
  // Pairs with treeMouseUp, which resumes the timers when a button other than the right one is
  // released.
  connect(&tree, &vexa::ui::TreeView::clicked, this, [this] { SuspendLiveTimers(program_); });
  connect(&tree, &vexa::ui::TreeView::mouseMoved, this,
          [](Qt::MouseButtons, QPoint) { vexa::ui::setScreenPointer(vexa::ui::Pointer::Default); });
  // The tree's keys go to the result windows' key handling.
  connect(&tree, &vexa::ui::TreeView::keyPressed, this,
          [this](int key, Qt::KeyboardModifiers modifiers) { HandleResultWindowKeyDown(program_, key, modifiers); });
  connect(&tree, &vexa::ui::TreeView::keyReleased, this,
          [this](int key, Qt::KeyboardModifiers modifiers) { ForwardKeyUp(program_, key, modifiers); });
  connect(&window_.toolbar(), &vexa::ui::Toolbar::toolClicked, this,
          [this](const QString& tool) { toolClicked(tool.toStdString()); });
}

int32_t TreeCommands::IDSelectedOutputInputFromTreeView(const std::string& key) const {
  return VariableOfTreeKey(key, program_.lists);
}

void TreeCommands::treeMouseUp(Qt::MouseButton button, QPoint position) {
  if (button != Qt::RightButton) {
    ResumeLiveTimers(program_);
    return;
  }
  vexa::ui::TreeView& tree = window_.tree();
  const std::string key = tree.nodeAt(position);
  // Empty space and group headings return before anything is stored, so the selection and
  // popupKey_ of the previous right click stay as they were.
  if (key.empty() || IsGroupNode(key, tree.text(key))) return;
  VariableSelection& selection = program_.selection;
  selection.selectedTreeVariable = IDSelectedOutputInputFromTreeView(key);
  popupKey_ = key;

  const int32_t v = selection.selectedTreeVariable;
  // Beside the node's text, no further right than the tree panel, on the row under the pointer: measured on
  // the tree as it stands, whatever the bars above it take.
  const QRect node = tree.nodeRect(key);
  const QPoint pointer = tree.mapToGlobal(position);
  const QWidget& panel = window_.treePanel();
  const int x = std::min(tree.mapToGlobal(QPoint(node.left() + tree.textWidth(tree.text(key)), 0)).x(),
                         panel.mapToGlobal(QPoint(panel.width(), 0)).x());
  // Set before the menu goes up, because toolClicked ignores the report tools while this is false.
  selection.useTreeVariable = true;
  addAndEnableTreeViewPopUpCommands(v);
  popupPosition_ = QPoint(x, pointer.y());
  window_.toolbar().popUp(kPopupBand, popupPosition_);
  if (program_.lists.OutputCount > 0) {
    window_.tools().setEnabled("ID_NewSensitivityWindow", true);
    window_.tools().setEnabled("ID_NewScenariosWindow", true);
  }
}

// Rebuilds the band from nothing for one variable number. With 3 outputs, 2 is an output, 5 is the
// second input and -2 is the range that starts at output 2; a range therefore fails the tests for
// v > 0 and gets neither the distribution graphs nor the tornado.
void TreeCommands::addAndEnableTreeViewPopUpCommands(int32_t v) {
  auto& model = window_.tools();
  const ResultLists& lists = program_.lists;
  const bool isInput = v > lists.OutputCount;
  model.setEnabled("ID_AddOverlay", true);
  model.removeAllTools(kPopupBand);
  if (v > 0) {
    // Takes the first two tools of the distribution band, or fewer when the band is shorter or
    // absent.
    const vexa::ui::Band* graphTypes = model.band("ID_GraphTypeStandardDist");
    for (std::size_t i = 0; graphTypes && i < 2 && i < graphTypes->tools.size(); ++i)
      model.insertTool(kPopupBand, graphTypes->tools[i]);
    model.insertTool(kPopupBand, "ID_GraphTornado");
  }
  for (const char* tool : {"ID_SummaryGraph", "ID_AddOverlay", "ID_FitInVxkModel"}) model.insertTool(kPopupBand, tool);
  model.setEnabled("ID_FitInVxkModel", v > 0);

  // An overlay goes on an active graph of an output drawn as histogram or cumulative, for an output.
  model.setBeginGroup("ID_AddOverlay", true);
  const QMdiSubWindow* active = window_.childArea().activeSubWindow();
  bool overlay = false;
  // The kinds from kFirstGraphWindow upward are graphs. An active window that is hidden does not
  // count as a target for the overlay.
  if (active && active->isVisible() && ResultWindowKindOf(*active) >= kFirstGraphWindow) {
    const int32_t graphed = active->property(kGraphVariableProperty).toInt();
    const int graphType = active->property(kGraphTypeProperty).toInt();
    overlay = graphed >= 1 && graphed <= lists.OutputCount && graphType >= 0 && graphType <= 2 && v >= 1 && !isInput;
  }
  model.setEnabled("ID_AddOverlay", overlay);

  // The summary graph needs a range: it stays enabled for a range node and is turned off for an
  // output whose RangeNumber is 0. The states belong to tools that are also used outside this
  // menu, which is why resetTreePopupStatus enables both graph tools again.
  if (!isInput) {
    model.setEnabled("ID_SummaryGraph", true);
    if (v > 0) {
      model.setEnabled("ID_GraphTornado", true);
      if (lists.outputs[v].RangeNumber == 0) model.setEnabled("ID_SummaryGraph", false);
    }
  } else {
    model.setEnabled("ID_GraphTornado", false);
    model.setEnabled("ID_SummaryGraph", false);
  }
  // Comes after the choice by variable so that it overrides it: without inputs a tornado has
  // nothing to show, even for an output.
  if (lists.InputCount == 0) model.setEnabled("ID_GraphTornado", false);

  // The open graph windows of this variable, with the tab each belongs to.
  int entry = 0;
  for (QMdiSubWindow* graph : window_.childArea().subWindowList()) {
    if (ResultWindowKindOf(*graph) < kFirstGraphWindow || v <= 0) continue;
    if (graph->property(kGraphVariableProperty).toInt() != v || graph->property(kGraphOffPopupProperty).toBool())
      continue;
    const int tab = window_.sheets().tabOfWindow(*graph);
    if (tab < 0) continue;
    // Counted after the filters above, so the entries are numbered without gaps however many
    // windows were skipped.
    ++entry;
    const std::string name = kPopupBand + std::to_string(entry);
    // The first entry is "ID_TreePopupMenu1" with id 30000, the second "ID_TreePopupMenu2" with id
    // 30001. A tool left from an earlier menu is used again, with its caption, picture and group
    // mark set anew below.
    if (!model.tool(name)) model.addTool({.name = name, .id = kFirstPopupGraphId + entry - 1});
    // toolClicked cuts this text at its last " [" to get the window's caption back, so the two
    // must change together: "Loss [1] [Sheet2]" gives "Loss [1]". A tab caption containing " ["
    // itself would move the cut.
    model.setCaption(name, graph->windowTitle().toStdString() + " [" + window_.sheetTabStrip().caption(tab) + "]");
    const std::string pictureTool =
        GraphPictureTool(static_cast<int16_t>(graph->property(kGraphTypeProperty).toInt()),
                         static_cast<int16_t>(graph->property(kGraphDisplayProperty).toInt()),
                         static_cast<int16_t>(graph->property(kGraphStyleProperty).toInt()));
    const vexa::ui::Tool* picture = pictureTool.empty() ? nullptr : model.tool(pictureTool);
    model.setPicture(name, picture ? picture->picture : "");
    model.setBeginGroup(name, entry == 1);
    model.insertTool(kPopupBand, name);
  }
}

// A hidden window is taken to be on another tab: its tab is brought up first and the window is
// then looked up again by caption. Returns false when there is no such window or it is still
// hidden, which lets activateDataFromTreeControl open the report instead.
bool TreeCommands::activateWindowByCaption(const std::string& caption) {
  QMdiArea& area = window_.childArea();
  QMdiSubWindow* window = FindChildWindow(area, caption);
  if (window && !window->isVisible()) {
    window_.sheets().moveToSheetAndActivateGraph(caption);
    window = FindChildWindow(area, caption);
  }
  if (!window || !window->isVisible()) return false;
  area.setActiveSubWindow(window);
  return true;
}

void TreeCommands::activateDataFromTreeControl(const std::string& key, int16_t kind, bool isGraph) {
  {
    // The inner block ends the bracket before the lock's depth is read below; a depth still above
    // zero at that point is reset, so updates do not stay held back after the command.
    ScreenUpdateBracket bracket(program_.screenLock);
    const int32_t v = IDSelectedOutputInputFromTreeView(key);
    // The kind counts from 1 and the report windows from 0: kind 1 is report 0, the summary.
    const int16_t report = static_cast<int16_t>(kind - 1);
    const std::string caption = isGraph ? key : ReportCaption(report);
    // A report that is not open is opened by running its tool through the main window, as if it
    // had been clicked. A graph has no such fallback.
    if (!activateWindowByCaption(caption) && !isGraph) window_.onToolClicked(ReportTool(report));
    // The summary window, if open, is tagged with the variable whichever report was asked for.
    if (QMdiSubWindow* summary = FindChildWindow(window_.childArea(), ReportCaption(kSummaryWindow)))
      summary->setProperty(kTagProperty, v);
    vexa::ui::TreeView& tree = window_.tree();
    // Leaves the node as the tree's single selection.
    for (const std::string& selected : tree.selectedKeys()) tree.setSelected(selected, false);
    tree.setSelected(key, true);
  }
  if (program_.screenLock.depth() > 0) program_.screenLock.reset();
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
  resetTreePopupStatus();
}

// Must follow a finished tree command: while useTreeVariable stays true, toolClicked would take a
// later report tool as meant for the tree's node.
void TreeCommands::resetTreePopupStatus() {
  program_.selection.useTreeVariable = false;
  program_.selection.selectedTreeVariable = 0;
  window_.tools().setEnabled("ID_SummaryGraph", true);
  window_.tools().setEnabled("ID_GraphTornado", true);
}

void TreeCommands::fitSelectedNodes() {
  ResultsProgram& p = program_;
  // The callback runs the dialog when FitSelectedVariables needs a choice. No value means the
  // dialog was left with tag "0", which differs from an empty list, where nothing was ticked.
  FitSelectedVariables(p, SelectedNodeVariables(p), [&p](int32_t first) -> std::optional<std::vector<FitChoice>> {
    if (ShowSelectVariablesDialog(p, kSelectFit, first).tag == "0") return std::nullopt;
    std::vector<FitChoice> chosen;
    // Slots of unticked entries hold variable 0 and are passed over: (2, 1), (0, 0), (2, 3) yield
    // two choices.
    for (const SelectListPair& pair : p.selection.SelectListResult)
      if (pair.variable != 0) chosen.push_back({pair.variable, pair.simulation});
    return chosen;
  });
  resetTreePopupStatus();
}

void TreeCommands::toolClicked(const std::string& tool) {
  // The length test keeps the bare band name from being taken for an entry. Window entries and the
  // fit come before the useTreeVariable test below, so they work without it.
  if (tool.starts_with(kPopupBand) && tool.size() > std::string_view(kPopupBand).size()) {
    const vexa::ui::Tool* entry = window_.tools().tool(tool);
    if (!entry) return;
    // The entry's caption is the window's caption and its tab in brackets.
    const std::string caption = entry->caption.substr(0, entry->caption.rfind(" ["));
    activateWindowByCaption(caption);
    return;
  }
  if (tool == "ID_FitInVxkModel") {
    fitSelectedNodes();
    return;
  }
  if (!program_.selection.useTreeVariable) return;
  // The first selected node: the pop-up's, or the one the Insert menu was opened on.
  const std::vector<std::string> selected = window_.tree().selectedKeys();
  // popupKey_ is the fallback when the tree has no selected node, since a right click stores its
  // node there without selecting it here.
  const std::string key = selected.empty() ? popupKey_ : selected.front();
  for (int16_t report = kSummaryWindow; report <= kScenariosWindow; ++report)
    if (tool == ReportTool(report)) activateDataFromTreeControl(key, static_cast<int16_t>(report + 1), false);
}

}  // namespace vxkrslts
