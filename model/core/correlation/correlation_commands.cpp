/*
 * Carries out the correlation commands of the toolbar and menus. Configure derives the tool states
 * from the active window, and Execute routes a tool name either to that window or to the define
 * and delete events. Those events act on the explorer's selection, whose mask has one bit per kind
 * of node, and they check the objects against Excel before opening a window or deleting anything.
 * Failures come back as error codes.
 */
#include "correlation_commands.h"

#include <algorithm>

#include <vexa/ui/toolbar_model.h>

#include "application.h"
#include "correlation_form.h"
#include "correlation_matrices.h"
#include "correlation_window.h"
#include "excel_application.h"
#include "explorer.h"
#include "frame_window.h"
#include "message_box_form.h"
#include "messages.h"
#include "model.h"
#include "model_program.h"
#include "project.h"

namespace vxkmodel::CorrelationCommands {
namespace {

// Configure sets the state of just these tools, while Execute accepts any name with the same
// prefix. A tool added to the menu needs an entry here too, or its enabled state is not updated.
const char* const kWindowTools[] = {"mnuCorrelation_InsertRowColumn",      "mnuCorrelation_DeleteSelectedRowColumn",
                                    "mnuCorrelation_DetachInputs",         "mnuCorrelation_CreateNewInstance",
                                    "mnuCorrelation_DeleteCurrentInstance", "mnuCorrelation_RenameCurrentInstance",
                                    "mnuCorrelation_CheckConsistency"};

PTab* ActiveTab(Application& application) {
  Project* project = application.project();
  return project ? project->ActiveTab() : nullptr;
}

// Null at any step (no project, another kind of tab, no window, another kind of window) means
// there is no active correlation window. The check of Kind() is what makes the downcast valid.
WinCorrelation* ActiveCorrelationWindow(Application& application) {
  PTab* tab = ActiveTab(application);
  ModelWindow* window = tab && tab->tabType() == kModelTab ? tab->ActiveWindow() : nullptr;
  return window && window->Kind() == WindowKind::Correlation ? static_cast<WinCorrelation*>(window) : nullptr;
}

// The limit comes from Excel when it is connected; otherwise 250 applies.
int MaxInputs(Model& model) {
  const ExcelApplication* excel = model.project().Parent().program().excel.get();
  return excel ? excel->MaxNumberOfInputsInCorrelationMatrix() : 250;
}

// 0 when the input may join a new matrix: not correlated and not held by a correlation window.
ErrorCode OKToCorrelate(const ModelInput& input) {
  // An input is held either directly by a correlation window or through its parent by a
  // distribution window. This is tested first, so an input that is both held and correlated is
  // reported as being edited.
  if (input.BeingEditedInCorrelationWindow || input.Parent->BeingEditedInDistributionWindow)
    return errors::CellBeingEdited;
  return input.Correlated ? errors::InputAlreadyCorrelated : 0;
}

}  // namespace

void Configure(Application& application, vexa::ui::ToolbarModel& tools) {
  WinCorrelation* window = ActiveCorrelationWindow(application);
  PTab* tab = ActiveTab(application);
  tools.setVisible("BuiltInMenu_Correlation", window != nullptr);
  tools.setEnabled("mnuInsert_CorrelationWindow", tab && tab->tabType() == kModelTab);
  // Without a correlation window the states are empty, so the loop below turns off each listed
  // tool. A tool the window leaves out of its states is turned off in the same way.
  const ToolStates states = window ? window->ConfigureInterfaceElements() : ToolStates();
  for (const char* tool : kWindowTools) {
    const auto state = states.find(tool);
    tools.setEnabled(tool, state != states.end() && state->second.enabled);
  }
}

// The result tells whether the name was recognised, not whether anything was done: a correlation
// tool used without a matching window or tab still returns true.
bool Execute(Application& application, const std::string& tool) {
  Project* project = application.project();
  PTab* tab = ActiveTab(application);
  const bool modelTab = tab && tab->tabType() == kModelTab;
  if (tool.starts_with("mnuCorrelation_")) {
    if (WinCorrelation* window = ActiveCorrelationWindow(application)) (void)window->ExecuteCommand(tool);
  } else if (tool == "mnuInsert_CorrelationWindow") {
    // modelTab implies a project, since ActiveTab returns null without one, so project may be
    // dereferenced here and in the branches below.
    if (modelTab) ReportCode(NewCorrelationWindow(project->model(), nullptr, {}));
  } else if (tool == "mnuModel_DefineCorrelation") {
    // The code is dropped because the event itself calls ReportCode after trying to open a window;
    // deletion below works alike.
    if (modelTab) (void)DefineCorrelationEvent(project->model());
  } else if (tool == "mnuModel_DeleteCorrelation") {
    if (modelTab) (void)DeleteCorrelationEvent(project->model());
  } else {
    return false;
  }
  return true;
}

// Edits the matrix when exactly one is selected, and otherwise correlates the selected inputs, in
// a new matrix or in the active window's one.
ErrorCode DefineCorrelationEvent(Model& model) {
  const ExplorerSelection selection = model.explorer().GetSelectedItems();
  // Equality, not a bit test: a matrix selected together with other nodes does not count as a
  // matrix selection and ends at the message below.
  if (selection.mask == (1u << kCorrelationNode)) {
    if (selection.count() != 1) return 0;
    ModelCorrelation* matrix = std::get<ModelCorrelation*>(selection.objects.front());
    if (matrix->BeingEditedInCorrelationWindow) {
      ShowMessage("Matrix already being edited.");
      return errors::Cancelled;
    }
    if (!matrix->OKToEditInInterface()) {
      ShowMessage("Correlation cannot be edited because one or more inputs in the matrix are being edited in other "
                  "windows.");
      return errors::Cancelled;
    }
    // Mind the opposite conventions: this check passes with 1, while the one on an input's parent
    // further down passes with 0.
    if (matrix->CheckConsistencyWithExcel(0) != 1) return errors::Cancelled;
    const ErrorCode code = NewCorrelationWindow(model, matrix, {});
    ReportCode(code);
    return code;
  }
  const std::vector<ModelInput*> inputs = model.explorer().GetSelectedInputs();
  // The mask is tested besides the list, so inputs selected together with other kinds of nodes are
  // turned down as well.
  if (selection.mask != (1u << kInputNode) || inputs.empty()) {
    ShowMessage("Select at least one inputs to correlate.");
    return errors::Cancelled;
  }
  if (static_cast<int>(inputs.size()) > MaxInputs(model)) {
    ShowMessage("There is a maximum number of " + std::to_string(MaxInputs(model)) +
                " inputs allowed in a single correlation matrix.");
    return errors::Cancelled;
  }
  // The whole selection is checked before any window opens, and the first input that fails ends
  // the command. With three inputs of which the second is already correlated, no matrix is
  // started.
  for (ModelInput* input : inputs) {
    if (input->Parent->CheckConsistencyWithExcel(0, 0) != 0) return errors::Cancelled;
    if (const ErrorCode code = OKToCorrelate(*input)) {
      ShowMessage(MessageForCode(code));
      return code;
    }
  }
  Application& application = model.project().Parent();
  WinCorrelation* active = ActiveCorrelationWindow(application);
  bool unused = false;
  // The question is put only while a correlation window is active. A result of 0 adds to that
  // window; any other result goes on to a new matrix.
  if (active && FormMsgBox::ShowDialog(application,
                                       "Do you want to create a new correlation matrix or add these inputs to the "
                                       "active correlation matrix?",
                                       false, unused, "New", "Active") == 0) {
    return active->AddInputs(1) ? errors::UnknownError : 0;
  }
  // A null matrix with inputs starts a new one, whereas the edit path above passes the matrix and
  // an empty list.
  const ErrorCode code = NewCorrelationWindow(model, nullptr, inputs);
  ReportCode(code);
  return code;
}

ErrorCode DeleteCorrelationEvent(Model& model) {
  const ExplorerSelection selection = model.explorer().GetSelectedItems();
  if (selection.count() == 0 || selection.mask != (1u << kCorrelationNode)) return 0;
  std::vector<ModelCorrelation*> matrices;
  // The mask test above ensures that each object holds a matrix; std::get would throw on another
  // type.
  for (const NodeObject& object : selection.objects) matrices.push_back(std::get<ModelCorrelation*>(object));
  // A separate pass, so that one matrix at odds with its workbook cancels the command before any
  // has been deleted.
  for (ModelCorrelation* matrix : matrices)
    if (matrix->CheckConsistencyWithExcel(0) != 1) return errors::Cancelled;
  // Deletion stops at the first failure and does not undo earlier ones: if the second of three
  // fails, the first is gone and the third remains.
  ErrorCode code = 0;
  // A workbook's last matrix takes its correlation sheet with it: the workbook is left as it was before its
  // first matrix.
  for (ModelCorrelation* matrix : matrices)
    if ((code = matrix->Delete(true)) != 0) break;
  // Runs after a failure too, because some matrices may already be gone and the explorer and open
  // windows have to follow.
  model.RefreshExplorer();
  model.project().BroadcastWinMsg(kModelChanged, int32_t(0), int32_t(0));
  ReportCode(code);
  return code;
}

}  // namespace vxkmodel::CorrelationCommands
