/*
 * Turns the selection in the model explorer into tool states and into actions on the workbooks'
 * formulas. The selection is reduced to a count and a bit mask of node kinds; one function maps
 * these facts to enabled flags and captions without touching the model, while the events read the
 * selection again for themselves. Each event checks the affected cells against the spreadsheet
 * before it opens a window, shows a dialog or removes anything, because that check can rebuild the
 * model and leave the held pointers dangling. Property changes and removals end by broadcasting
 * the model change to the project's windows.
 */
#include "model_commands.h"

#include <algorithm>

#include <vexa/ui/tree_view.h>

#include "application.h"
#include "excel_application.h"
#include "explorer.h"
#include "messages.h"
#include "model.h"
#include "model_program.h"
#include "new_windows.h"
#include "project.h"
#include "properties_dialogs.h"

namespace vxkmodel {
namespace {

constexpr uint32_t Bit(NodeType type) { return 1u << type; }
// Compared with >= against the number of selected items, not of distinct cells: 25 inputs pass, 26
// are refused even if they share one cell.
constexpr int kMaxDistributionCells = 26;

// True when at least one kind is selected and none lies outside the allowed set. An empty mask
// gives false, so callers need no separate test for an empty selection.
bool Only(uint32_t mask, uint32_t allowed) { return mask != 0 && (mask & ~allowed) == 0; }

// Null for nodes that don't belong to a single cell, such as an output range; callers must test
// for it unless the mask has already ruled those out.
ModelCell* CellOf(const NodeObject& object) {
  if (auto* const* input = std::get_if<ModelInput*>(&object)) return (*input)->Parent;
  if (auto* const* output = std::get_if<ModelOutput*>(&object)) return (*output)->Parent;
  return nullptr;
}

Application& AppOf(Model& model) { return model.project().Parent(); }

}  // namespace

ToolStates ModelToolStates(const SelectionFacts& f) {
  ToolStates states;
  if (!f.explorerShown) {
    states["mnuModel_ListOutputsAndInputs"] = {true, ""};
    for (const char* tool : {"mnuModel_DefineDistribution", "mnuModel_FunctionProperties", "mnuModel_RemoveFunctions",
                             "mnuModel_DeleteCorrelation"})
      states[tool] = {false, ""};
    states["mnuModel_RemoveFunctions"].caption = "Remove Functions";
    states["mnuModel_DefineCorrelation"] = {false, "Correlate Distributions"};
    return states;
  }
  const uint32_t inputs = Bit(kInputNode), outputs = Bit(kOutputNode), ranges = Bit(kOutputRangeNode);
  const uint32_t matrices = Bit(kCorrelationNode);
  states["mnuModel_ListOutputsAndInputs"] = {true, ""};
  states["mnuModel_DefineDistribution"] = {f.count > 0 && Only(f.mask, inputs), ""};
  // The mask must equal one kind exactly, and the single item must have passed its own check in
  // Facts.
  states["mnuModel_FunctionProperties"] = {
      f.count == 1 && (f.mask == inputs || f.mask == outputs) && f.propertiesAllowed, ""};
  const bool removable = f.count > 0 && Only(f.mask, outputs | ranges);
  states["mnuModel_RemoveFunctions"] = {removable, removable ? "Delete Outputs" : "Remove Functions"};
  // An empty mask takes this branch too, so with nothing selected the tool keeps the matrix
  // caption but is disabled, as the count is 0.
  if (f.mask == 0 || f.mask == matrices)
    states["mnuModel_DefineCorrelation"] = {f.count == 1, "Edit Correlation Matrix"};
  else
    states["mnuModel_DefineCorrelation"] = {
        f.count > 0 && f.mask == inputs && f.count <= f.maxCorrelatedInputs, "Correlate Distributions"};
  states["mnuModel_DeleteCorrelation"] = {f.count > 0 && f.mask == matrices, ""};
  return states;
}

namespace ModelCommands {

SelectionFacts Facts(Model& model) {
  SelectionFacts facts;
  Project& project = model.project();
  // The explorer counts as hidden only when the tab exists, is in tree mode (0) and has its left
  // panel off; without a tab it counts as shown.
  facts.explorerShown = !(project.IOTab() && model.SelectionMode == 0 && !project.IOTab()->DisplayLeftPanel());
  const ExplorerSelection selection = model.explorer().GetSelectedItems();
  facts.count = selection.count();
  facts.mask = selection.mask;
  if (facts.count == 1) {
    if (auto* const* input = std::get_if<ModelInput*>(&selection.objects.front()))
      facts.propertiesAllowed = (*input)->OKToShowPropertiesDlg() == 0;
    else if (auto* const* output = std::get_if<ModelOutput*>(&selection.objects.front()))
      facts.propertiesAllowed = (*output)->OKToShowPropertiesDlg() == 0;
  }
  if (const ExcelApplication* excel = AppOf(model).program().excel.get())
    facts.maxCorrelatedInputs = excel->MaxNumberOfInputsInCorrelationMatrix();
  return facts;
}

ErrorCode DefineDistributionEvent(Model& model) {
  const ExplorerSelection selection = model.explorer().GetSelectedItems();
  if (selection.count() >= kMaxDistributionCells) {
    ShowMessage("Too many inputs selected.");
    return errors::Cancelled;
  }
  if (!Only(selection.mask, Bit(kInputNode))) return 0;
  std::vector<ModelCell*> cells;
  for (const NodeObject& object : selection.objects) {
    ModelCell* cell = CellOf(object);
    // The mask test above leaves only inputs, so the cell is not null here.
    if (cell->BeingEditedInOpenWindow()) {
      ShowMessage("Cell already being edited in an open window.");
      return errors::Cancelled;
    }
    if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
  }
  // All cells are checked before the first window opens. A nonzero code may mean the tree was
  // rebuilt, so it returns at once without using the cells or the selection again.
  for (ModelCell* cell : cells)
    if (const ErrorCode code = cell->CheckConsistencyWithExcel(0, 0)) return code;
  // One window per cell, its caret on the first input selected in that cell.
  for (ModelCell* cell : cells) {
    // Each cell was collected from a selected input, so the loop below replaces this start value
    // with that of the first such input in selection order.
    int start = -2;
    for (const NodeObject& object : selection.objects)
      if (auto* const* input = std::get_if<ModelInput*>(&object); input && (*input)->Parent == cell) {
        start = (*input)->StartPos;
        break;
      }
    if (PTab* tab = model.project().IOTab()) NewDistributionWindow(*tab, 1, cell->formula, start, cell);
  }
  return 0;
}

ErrorCode PropertiesEvent(Model& model) {
  const ExplorerSelection selection = model.explorer().GetSelectedItems();
  if (selection.count() != 1) return 0;
  ModelCell* cell = CellOf(selection.objects.front());
  if (!cell) return 0;
  if (const ErrorCode code = cell->CheckConsistencyWithExcel(0, 0)) return code;
  Application& application = AppOf(model);
  ErrorCode result = 0;
  if (auto* const* output = std::get_if<ModelOutput*>(&selection.objects.front())) {
    const OutputDefinition definition = (*output)->GetDefinition();
    std::string name = definition.Name, rangeName = definition.RangeName;
    int32_t rangeIndex = definition.RangePosition;
    result = FormOutputProperties::ShowDialog(application, name, rangeName, rangeIndex, cell);
    if (result == 0) result = (*output)->SetProperties(name, rangeName, rangeIndex);
  } else if (auto* const* input = std::get_if<ModelInput*>(&selection.objects.front())) {
    InputDefinition definition = (*input)->GetDefinition();
    result = FormInputProperties::ShowDialog(application, definition.Name, definition.Collect, definition.Locked, cell);
    if (result == 0) result = (*input)->SetProperties(definition.Locked, definition.Collect, definition.Name);
  }
  // Any nonzero result, whether from the dialog or from writing the cell, is reported and nothing
  // is broadcast.
  if (result == 0)
    model.project().BroadcastWinMsg(kModelChanged, int32_t(0), int32_t(0));
  else
    ReportCode(result);
  return result;
}

ErrorCode RemoveFunctionsEvent(Model& model) {
  const ExplorerSelection selection = model.explorer().GetSelectedItems();
  if (!Only(selection.mask, Bit(kOutputNode) | Bit(kOutputRangeNode))) return 0;
  std::vector<ModelCell*> cells;
  // Keeps each cell once: an output can be selected both directly and through its range, and must
  // not be removed twice.
  const auto collect = [&cells](ModelCell* cell) {
    if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
  };
  for (const NodeObject& object : selection.objects)
    if (ModelCell* cell = CellOf(object)) collect(cell);
  // Range members follow the directly selected outputs, last joined first. With a range of A1, B1,
  // C1 and B1 also selected itself, the order is B1, C1, A1.
  for (const NodeObject& object : selection.objects)
    if (auto* const* range = std::get_if<ModelOutputRange*>(&object))
      for (auto member = (*range)->Outputs.rbegin(); member != (*range)->Outputs.rend(); ++member)
        collect((*member)->Parent);
  // Done for every cell before the question, so a cell that fails the check cancels the command
  // with nothing removed.
  for (ModelCell* cell : cells)
    if (cell->CheckConsistencyWithExcel(0, 0) != 0) return errors::Cancelled;
  // A selection mixing outputs and ranges gets the wording for outputs.
  const bool onlyRanges = selection.mask == Bit(kOutputRangeNode);
  const std::string question =
      selection.count() == 1
          ? (onlyRanges ? "Are you sure you want to remove this output range?"
                        : "Are you sure you want to remove this output?")
          : (onlyRanges ? "Are you sure you want to remove these output ranges?"
                        : "Are you sure you want to remove these outputs?");
  if (!AskQuestion(question, true)) return errors::Cancelled;
  ErrorCode result = 0;
  {
    const ProcessBracket batch(model.project().Parent().program().excel.get());
    // Stops at the first failure; cells handled before it stay changed.
    for (ModelCell* cell : cells)
      if ((result = cell->RemoveOutput()) != 0) break;
    // Moves the selection to the first node, since the selected outputs may be gone; front() needs
    // the list not to be empty.
    if (vexa::ui::TreeView* tree = model.explorer().tree(); tree && !model.explorer().Nodes().empty()) {
      for (const std::string& key : tree->selectedKeys()) tree->setSelected(key, false);
      tree->setSelected(model.explorer().Nodes().front().key, true);
    }
  }
  // Sent even after a failure, because earlier cells in the loop may already have lost their
  // outputs.
  model.project().BroadcastWinMsg(kModelChanged, int32_t(0), int32_t(0));
  ReportCode(result);
  return result;
}

}  // namespace ModelCommands
}  // namespace vxkmodel
