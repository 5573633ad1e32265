/*
 * Runs the window in which one correlation matrix is edited. The edits go into a copy: Init fills
 * it from an existing matrix or from a list of inputs, the control handlers and menu commands
 * change it, and RefreshAll paints it back onto the grid. Apply validates the copy, and
 * WriteWindowInfoToModel then deletes the old matrix and builds a new one from it in the model and
 * the workbook. edited_ points to the matrix being replaced and is null for a new one. While the
 * code fills controls itself it turns on SuppressControlEvents, which the edit handlers test so as
 * not to take the change for the user's.
 */
#include "correlation_window.h"

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/errors.h>
#include <vexa/ui/clipboard.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "application.h"
#include "commands.h"
#include "correlation_drag.h"
#include "correlation_form.h"
#include "engine_link.h"
#include "excel_application.h"
#include "explorer.h"
#include "frame_window.h"
#include "messages.h"
#include "model.h"
#include "model_program.h"
#include "program_title.h"
#include "project.h"
#include "scatter_figures.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

// The engine fills this many values in each of two buffers sized with the same constant, so
// buffers and call must change together.
constexpr int kScatterPoints = 200;

// Lists the open workbooks in collection order, leaving out add-ins. An automation error ends the
// listing without a message, so the result may be empty or hold just the names read before the
// error.
std::vector<std::string> OpenWorkbooks(ExcelApplication& excel) {
  std::vector<std::string> names;
  try {
    auto books = vexa::automation::get(*excel.OLEReference(), "Workbooks").toObject();
    const int32_t count = vexa::automation::get(*books, "Count").toInt32();
    for (int32_t i = 1; i <= count; ++i) {
      auto book = vexa::automation::get(*books, "Item", {i}).toObject();
      if (!vexa::automation::get(*book, "IsAddin").toBool())
        names.push_back(vexa::automation::get(*book, "Name").toString());
    }
  } catch (const vexa::automation::AutomationError&) {
  }
  return names;
}

// Columns as wide as the widest line of their labels, within 10 and 18 characters.
double LabelWidth(const std::vector<std::string>& labels) {
  std::size_t widest = 0;
  for (const std::string& label : labels) {
    std::size_t start = 0;
    // The bound is inclusive so that the last line, which has no break after it, is measured too.
    // For "A1\nPrice" (8 characters) the first pass measures 2 and moves start to 3, the second
    // finds no break, takes 8 as the end and measures 5, and start = 9 ends the loop.
    while (start <= label.size()) {
      const std::size_t end = std::min(label.find('\n', start), label.size());
      widest = std::max(widest, end - start);
      start = end + 1;
    }
  }
  // The extra 1 is added after clamping, so the results run from 11 to 19: a widest line of 5
  // gives 11, one of 25 gives 19.
  return std::clamp(static_cast<double>(widest), 10.0, 18.0) + 1;
}

}  // namespace

WinCorrelation::WinCorrelation(Windows& parent) : parent_(parent) {}

WinCorrelation::~WinCorrelation() = default;

Model& WinCorrelation::model() const { return parent_.Parent().Parent().Parent().model(); }

// The upper limit handed to the copy when rows or inputs are added; the fixed number serves when
// there is no spreadsheet object to ask.
int WinCorrelation::MaxSize() const {
  const ExcelApplication* excel = parent_.Parent().Parent().Parent().Parent().program().excel.get();
  return excel ? excel->MaxNumberOfInputsInCorrelationMatrix() : 250;
}

// The frame once there is one, otherwise the bare form; null after CloseWindow has cleared both.
// The cast gives the two branches of the conditional a common type.
QWidget* WinCorrelation::Form() { return frame_ ? static_cast<QWidget*>(frame_) : form_; }

void WinCorrelation::DrawWindowCaption() {
  // The first window has no number: id 1 gives "Correlation", id 2 gives "Correlation:2".
  const std::string caption =
      UniqueCaptionID() > 1 ? "Correlation:" + std::to_string(UniqueCaptionID()) : std::string("Correlation");
  if (form_) form_->setWindowTitle(QString::fromStdString(caption));
}

void WinCorrelation::Report(ErrorCode code) const { ReportCode(code); }

// When newMatrix is false, correlation must not be null, and inputs and n are not used. The error
// returns all come before the form is created and the copy is filled, so a failed Init leaves
// nothing to undo.
ErrorCode WinCorrelation::Init(bool newMatrix, ModelCorrelation* correlation, const std::vector<ModelInput*>& inputs,
                               int n) {
  if (parent_.Parent().tabType() != kModelTab) return errors::NotModelTab;
  Application& application = parent_.Parent().Parent().Parent().Parent();
  ExcelApplication* excel = application.program().excel.get();
  if (!excel || !excel->OLEReference()) return errors::NoSpreadsheet;
  const std::vector<std::string> workbooks = OpenWorkbooks(*excel);

  if (newMatrix) {
    // A new matrix goes by default to the workbook of the first input given. Null entries are free
    // positions and are skipped; with no input at all the first open workbook is taken, or an
    // empty name if none is open.
    std::string workbook = workbooks.empty() ? std::string() : workbooks.front();
    for (const ModelInput* input : inputs)
      if (input) {
        workbook = input->Parent->workbook().Name;
        break;
      }
    copy_.InitNew(inputs, n, workbook);
  } else {
    copy_.InitFrom(*correlation);
    edited_ = correlation;
  }

  form_ = new FormCorrelation;
  frame_ = application.frame().clientArea().addSubWindow(form_);
  // Closing the frame must not delete it, because frame_ and form_ would be left dangling;
  // CloseWindow schedules the deletion itself.
  frame_->setAttribute(Qt::WA_DeleteOnClose, false);
  SuppressControlEvents(true);
  form_->TextName->setText(QString::fromStdString(copy_.name));
  form_->TextDescription->setPlainText(QString::fromStdString(copy_.description));
  for (const std::string& workbook : workbooks) form_->ComboWorkbook->addItem(QString::fromStdString(workbook));
  form_->ComboWorkbook->setCurrentText(QString::fromStdString(copy_.workbook));
  SuppressControlEvents(false);
  RefreshInstanceList();
  RefreshAll();
  form_->SpreadMatrix->selectBlock(1, 1, 1, 1);
  form_->SpreadMatrix->setActiveCell(1, 1);
  // Row 1, column 2 is the first cell off the diagonal. In a matrix of size 1 it is out of range,
  // and DrawScatter then shows an empty graph.
  DrawScatter(1, 2);

  vexa::ui::Grid* grid = form_->SpreadMatrix;
  // The grid names the column first, while the copy and EditCoefficient take the row first; the
  // arguments are swapped here.
  QObject::connect(grid, &vexa::ui::Grid::cellEdited, form_, [this](int col, int row) {
    if (!SuppressControlEvents()) EditCoefficient(row, col, form_->SpreadMatrix->text(col, row));
  });
  // The pair -1, -1 makes DrawScatter use the active cell. The menu states are recomputed as well,
  // since the row and column commands depend on what is selected.
  const auto moved = [this] {
    DrawScatter(-1, -1);
    Commands::ConfigureAllInterfaceElements(parent_.Parent().Parent().Parent().Parent(), false);
  };
  // After the grid's own handling of the release, which may change the selection (a click into a selected block).
  QObject::connect(grid, &vexa::ui::Grid::mouseReleased, form_, moved, Qt::QueuedConnection);
  QObject::connect(grid, &vexa::ui::Grid::keyPressed, form_, moved);
  QObject::connect(grid, &vexa::ui::Grid::blockSelected, form_, moved);
  QObject::connect(grid, &vexa::ui::Grid::mouseReleased, form_, [this](Qt::MouseButton button, QPoint at) {
    if (button == Qt::RightButton)
      (void)parent_.Parent().Parent().Parent().Parent().frame().toolbar().popUp(
          "mnuCorrelation", form_->SpreadMatrix->mapToGlobal(at));
  });
  // These three are plain callbacks holding this, not Qt connections tied to the form, so
  // CloseWindow has to reset them by hand.
  form_->inputsDropped = [this](int position) { (void)AddInputs(position); };
  form_->editKeyPressed = [this](int op) {
    bool handled = false;
    Report(DoEditOperation(op, form_->SpreadMatrix, handled));
  };
  form_->closeRequested = [this] { CloseWindow(); };
  QObject::connect(form_->TextName, &QLineEdit::textChanged, form_, [this](const QString& text) {
    if (SuppressControlEvents()) return;
    copy_.name = text.toStdString();
    form_->SpreadMatrix->setText(0, 0, copy_.CornerText());
  });
  QObject::connect(form_->TextDescription, &QPlainTextEdit::textChanged, form_, [this] {
    if (!SuppressControlEvents()) copy_.description = form_->TextDescription->toPlainText().toStdString();
  });
  QObject::connect(form_->ComboWorkbook, &QComboBox::currentTextChanged, form_, [this](const QString& text) {
    if (SuppressControlEvents()) return;
    // Every label is rebuilt, since a label names the input's workbook only when it differs from
    // the matrix's.
    copy_.workbook = text.toStdString();
    RefreshAll();
  });
  QObject::connect(form_->ComboActiveInstance, &QComboBox::activated, form_, [this](int index) {
    // The combo box counts from 0 and activeInstance from 1. Qt sends activated for a user's
    // choice and not for setCurrentIndex, so this handler needs no suppression test.
    copy_.activeInstance = index + 1;
    RefreshAll();
  });
  QObject::connect(form_->CommandApply, &QPushButton::clicked, form_, [this] {
    if (!SuppressControlEvents()) (void)Apply();
  });
  QObject::connect(form_->CommandCancel, &QPushButton::clicked, form_, [this] { CloseWindow(); });

  // Set last, when the window is complete; CloseWindow takes the mark away again.
  if (edited_) edited_->BeingEditedInCorrelationWindow = true;
  return 0;
}

// The entries must stay in the order of copy_.instances, because the handler turns the chosen
// index straight into activeInstance. With a single instance there is nothing to choose, and both
// the list and its label are hidden.
void WinCorrelation::RefreshInstanceList() {
  SuppressControlEvents(true);
  form_->ComboActiveInstance->clear();
  for (const InstanceRecord& record : copy_.instances)
    form_->ComboActiveInstance->addItem(QString::fromStdString(record.name));
  form_->ComboActiveInstance->setCurrentIndex(copy_.activeInstance - 1);
  const bool several = copy_.instances.size() > 1;
  form_->ComboActiveInstance->setVisible(several);
  form_->LabelActiveInstance->setVisible(several);
  SuppressControlEvents(false);
}

void WinCorrelation::RefreshAll() {
  vexa::ui::Grid& grid = *form_->SpreadMatrix;
  const int n = copy_.size();
  SuppressControlEvents(true);
  // Redrawing is held back while the n * n cells are filled and must be turned on again at the
  // end.
  grid.setRedraw(false);
  grid.setMaxRows(n);
  grid.setMaxCols(n);
  grid.setEditable(true);
  std::vector<std::string> labels;
  for (int i = 1; i <= n; ++i) {
    labels.push_back(copy_.Label(i));
    // Grid calls take column, then row: (i, 0) is the heading above column i and (0, i) the one
    // beside row i. Both carry the same label because position i is the same input in either
    // direction.
    grid.setText(i, 0, labels.back());
    grid.setText(0, i, labels.back());
    for (int j = 1; j <= n; ++j) {
      grid.setText(j, i, copy_.CellText(i, j));
      // The diagonal is bold and locked, as an input's correlation with itself is not the user's
      // to choose.
      grid.setCellEditable(j, i, i != j);
      grid.setCellBold(j, i, i == j);
    }
  }
  grid.setText(0, 0, copy_.CornerText());
  const double width = LabelWidth(labels);
  for (int i = 1; i <= n; ++i) grid.setColWidth(i, width);
  // The heading column also holds the corner text, so it may need to be wider than the others.
  grid.setColWidth(0, std::max(width, LabelWidth({copy_.CornerText()})));
  grid.setRedraw(true);
  SuppressControlEvents(false);
}

// Takes a typed coefficient into the copy. The cell and its mirror image across the diagonal are
// then repainted from the copy rather than from the typed text, so the grid shows what is really
// kept. Positions outside the matrix and on the diagonal are ignored.
void WinCorrelation::EditCoefficient(int row, int col, const std::string& text) {
  if (row < 1 || col < 1 || row > copy_.size() || col > copy_.size() || row == col) return;
  copy_.SetCoefficient(row, col, text);
  SuppressControlEvents(true);
  form_->SpreadMatrix->setText(col, row, copy_.CellText(row, col));
  form_->SpreadMatrix->setText(row, col, copy_.CellText(col, row));
  SuppressControlEvents(false);
  DrawScatter(row, col);
}

// Plots sample pairs drawn with the coefficient of one cell; -1 for row or column stands for the
// active one.
void WinCorrelation::DrawScatter(int row, int col) {
  if (row == -1) row = form_->SpreadMatrix->activeRow();
  if (col == -1) col = form_->SpreadMatrix->activeCol();
  std::vector<std::pair<double, double>> points;
  std::string caption;
  if (row >= 1 && col >= 1 && row <= copy_.size() && col <= copy_.size()) {
    const double coefficient = copy_.coefficient(row, col);
    // A coefficient that is missing or out of range, or an engine without this function, gives no
    // message here, just an empty graph.
    if (coefficient != NotAvailableValue && coefficient >= -1 && coefficient <= 1 && Engine().GetCorrelatedRandomNumbers) {
      std::vector<double> x(kScatterPoints), y(kScatterPoints);
      if (const int16_t code = Engine().GetCorrelatedRandomNumbers(coefficient, kScatterPoints, x.data(), y.data())) {
        ShowMessage("Error Calling VXK_GetCorrelatedRandomNumbers rc = " + std::to_string(code));
      } else {
        for (int i = 0; i < kScatterPoints; ++i)
          points.emplace_back(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);
        caption = ScatterCaption(coefficient, points);
      }
    }
  }
  // Reached on every path, so a cell that cannot be plotted clears the points of the cell shown
  // before.
  form_->GraphScatter->setPoints(std::move(points), QString::fromStdString(caption));
}

// Returns true when the copy ends up consistent, whether it was so already or has just been
// corrected; matrixWasModified tells the two apart. A bad coefficient, an engine error, a refused
// question or an inconsistency that may not be corrected gives false and leaves the copy as it
// was.
bool WinCorrelation::CheckMatrixConsistency(bool correctEigenvalueInconsistency, bool askBeforeCorrecting,
                                            bool updateSpreadsheetWithCorrectedValues, bool displayMessageIfOK,
                                            bool& matrixWasModified) {
  matrixWasModified = false;
  const int n = copy_.size();
  // The engine gets numbers from -1 to 1 only. The first cell that breaks this is selected, so the
  // user sees which one the message means.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double value = copy_.coefficient(i, j);
      if (value == NotAvailableValue || value < -1 || value > 1) {
        form_->SpreadMatrix->selectBlock(j, i, j, i);
        form_->SpreadMatrix->setActiveCell(j, i);
        ShowMessage("Correlation coefficient must be a number between -1 and +1.");
        return false;
      }
    }
  // The engine writes its proposal into a separate buffer, so the copy stays unchanged until the
  // user has agreed.
  std::vector<double> corrected(copy_.coefficients().size());
  int16_t inconsistent = 0;
  // A missing engine function is turned into an error code and so takes the same path as a failed
  // call.
  const int16_t code = Engine().CheckCorrelationMatrix
                           ? Engine().CheckCorrelationMatrix(n, copy_.coefficients().data(), corrected.data(), &inconsistent)
                           : errors::EngineNotLoaded;
  if (code != 0) {
    ShowMessage("VXK_CheckCorrelationMatrix failed with rc = " + std::to_string(code));
    return false;
  }
  if (!inconsistent) {
    if (displayMessageIfOK) ShowMessage("The matrix is consistent.");
    return true;
  }
  if (!correctEigenvalueInconsistency) return false;
  if (askBeforeCorrecting &&
      !AskQuestion("This matrix is not self-consistent.  Vexa can generate the closest self-consistent matrix.  "
                   "Proceed?",
                   true))
    return false;
  copy_.SetCoefficients(corrected);
  matrixWasModified = true;
  if (updateSpreadsheetWithCorrectedValues) RefreshAll();
  return true;
}

// Checks run from the matrix itself to its name and workbook, then to the formulas in the
// spreadsheet. The first failure stops them, before anything has been deleted or written.
bool WinCorrelation::ValidateForApply() {
  bool modified = false;
  if (!CheckMatrixConsistency(true, true, false, false, modified)) return false;
  ExcelApplication* excel = parent_.Parent().Parent().Parent().Parent().program().excel.get();
  // Without a spreadsheet object the answer is taken as 5, the unknown error.
  switch (excel ? excel->CheckWorkbookDefinedName(copy_.workbook, copy_.name) : 5) {
    case 2:
      // A name in use is acceptable when it is the edited matrix's own, since Delete frees it
      // before the new one is added. Editing RATES in Book1 without renaming passes; moving it to
      // a Book2 that already has a RATES is refused.
      if (edited_ && EqualsNoCase(edited_->WorkbookName, copy_.workbook) && EqualsNoCase(edited_->Name, copy_.name))
        break;
      form_->TextName->setFocus();
      ShowMessage("This name is already in use by Excel.  Please choose another name.");
      return false;
    case 3:
      form_->TextName->setFocus();
      ShowMessage("The name of the correlation must be a legal Excel defined name.");
      return false;
    case 4:
      form_->ComboWorkbook->setFocus();
      ShowMessage("The workbook could not be found.");
      return false;
    case 5: ShowMessage("An unknown error has occured."); return false;
    default: break;
  }
  // The two checks report success differently: the matrix answers 1 when all is well, the cell of
  // a single input 0.
  if (edited_ && edited_->CheckConsistencyWithExcel(1) != 1) return false;
  for (const InstanceRecord& record : copy_.instances)
    for (ModelInput* input : record.inputs)
      if (input && input->Parent->CheckConsistencyWithExcel(0, 1) != 0) return false;
  return true;
}

// Replaces the old matrix with the copy. Each step runs only while code is still 0, so the first
// error skips the later steps and is what gets returned.
ErrorCode WinCorrelation::WriteWindowInfoToModel() {
  ModelCorrelations& correlations = model().Correlations();
  // One batch of spreadsheet changes: no recalculation or redraw until it ends.
  ExcelApplication* excel = model().project().Parent().program().excel.get();
  // Paired with Process(true) near the end. A return added in between would leave the spreadsheet
  // in its batch and the pointer an hourglass.
  if (excel) excel->Process(false);
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Hourglass);
  ErrorCode code = 0;
  if (edited_) {
    // The old matrix moves out first; once it is gone the window no longer refers to it, so a second Apply
    // after a later failure writes the copy as new.
    ModelCorrelation* old = edited_;
    // An emptied correlation sheet is removed only when the matrix moves to another workbook;
    // otherwise the new block is written to that same sheet a few steps later.
    code = old->Delete(!EqualsNoCase(copy_.workbook, old->WorkbookName));
    if (code == 0) edited_ = nullptr;
  }
  ModelCorrelation* matrix = nullptr;
  if (code == 0) code = correlations.Add(copy_.workbook, copy_.name, copy_.description, copy_.size(), matrix);
  if (code == 0) {
    matrix->SetValues(copy_.coefficients(), copy_.size());
    for (const InstanceRecord& record : copy_.instances)
      for (int i = 1; i <= copy_.size() && code == 0; ++i)
        if (ModelInput* input = record.inputs[static_cast<std::size_t>(i - 1)]) {
          // Positions count from 1 and slots from 0, so position 3 is read from slot 2. The
          // instance is created with the first input placed in it, and later inputs find it by
          // name.
          ModelCorrelationInstance* instance = nullptr;
          code = matrix->AttachInput(*input, record.name, i, true, instance);
        }
  }
  // The block goes onto the sheet before any input's formula is made to refer to it.
  if (code == 0) code = matrix->WriteToWorkbook();
  // A matrix that never reached its workbook leaves the model again, so that a second Apply can add it.
  if (code != 0 && matrix && matrix->WorksheetIndex == 0) (void)correlations.Remove(*matrix);
  if (code == 0) code = matrix->ApplyToInputs();
  // From here on the steps run after a failure too: the old matrix may already be gone, so the
  // explorer and the other windows have to be brought up to date either way.
  model().RefreshExplorer();
  if (excel) excel->Process(true);
  model().project().BroadcastWinMsg(kModelChanged, int32_t(0), int32_t(0));
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
  return code;
}

ErrorCode WinCorrelation::Apply() {
  if (!ValidateForApply()) return errors::Cancelled;
  // Applied unchanged, the matrix stays as its workbook holds it: nothing is written again.
  const ErrorCode code = edited_ && copy_.Matches(*edited_) ? 0 : WriteWindowInfoToModel();
  // CloseWindow may destroy this object, so after it only the local code is used.
  if (code == 0)
    CloseWindow();
  else
    Report(code);
  return code;
}

// Ends the editing without writing anything. It serves Cancel, the form's close request and a
// successful Apply alike.
void WinCorrelation::CloseWindow() {
  copy_.ReleaseAll();
  // After a written Apply edited_ is already null, because Delete destroyed that matrix; the mark
  // is cleared only on one that still exists.
  if (edited_) edited_->BeingEditedInCorrelationWindow = false;
  edited_ = nullptr;
  if (frame_) {
    // The form outlives this window until its deletion: nothing of it calls back here any more.
    form_->inputsDropped = nullptr;
    form_->editKeyPressed = nullptr;
    form_->closeRequested = nullptr;
    SuppressControlEvents(true);
    frame_->hide();
    // Deletion waits for the event loop because this may be running inside a click handler of one
    // of the form's own buttons.
    frame_->deleteLater();
    SuppressControlEvents(false);
    frame_ = nullptr;
    form_ = nullptr;
  }
  // Fetched before the window is removed, since parent_ is a member and may be gone afterwards.
  Application& application = parent_.Parent().Parent().Parent().Parent();
  // The list may hold the last reference to this window: nothing of it is used after this.
  parent_.RemoveWindow(*this);
  Commands::ConfigureAllInterfaceElements(application, false);
}

// Turns a selection of whole rows or whole columns into a range of positions; -1 in the block
// means the full extent in that direction. Columns 2 to 3 and rows 2 to 3 both give 2..3, the
// whole grid gives 1..n. For a block of cells it returns false and leaves first and last
// untouched.
bool WinCorrelation::GetSelectedRowColumnRange(int& first, int& last) const {
  const vexa::ui::GridBlock block = form_->SpreadMatrix->selectedBlock();
  if (block.col == -1 && block.row == -1) {
    first = 1, last = copy_.size();
  } else if (block.row == -1) {
    first = block.col, last = block.col2;
  } else if (block.col == -1) {
    first = block.row, last = block.row2;
  } else {
    return false;
  }
  return true;
}

// The caller's value wins over the selection, but value_or evaluates its argument even then, so
// the test of form_ is needed in both cases. Deleting an instance is offered only while another
// would remain, the same rule that DeleteInstance enforces.
ToolStates WinCorrelation::ConfigureInterfaceElements(std::optional<bool> enableRCItems) const {
  int first = 0, last = 0;
  const bool rowsOrColumns = enableRCItems.value_or(form_ && GetSelectedRowColumnRange(first, last));
  return {{"mnuCorrelation_InsertRowColumn", {true, ""}},
          {"mnuCorrelation_CreateNewInstance", {true, ""}},
          {"mnuCorrelation_RenameCurrentInstance", {true, ""}},
          {"mnuCorrelation_CheckConsistency", {true, ""}},
          {"mnuCorrelation_DeleteSelectedRowColumn", {rowsOrColumns, ""}},
          {"mnuCorrelation_DetachInputs", {rowsOrColumns, ""}},
          {"mnuCorrelation_DeleteCurrentInstance", {copy_.instances.size() > 1, ""}}};
}

// The result says whether the command belongs to this window, not whether it succeeded; errors are
// reported to the user on the spot.
bool WinCorrelation::ExecuteCommand(const std::string& tool) {
  if (tool == "mnuCorrelation_InsertRowColumn") Report(InsertRowColumnEvent());
  else if (tool == "mnuCorrelation_DeleteSelectedRowColumn") Report(DeleteSelectedRowColumnEvent());
  else if (tool == "mnuCorrelation_DetachInputs") Report(DetachInputsEvent());
  else if (tool == "mnuCorrelation_CreateNewInstance") Report(CreateNewInstance());
  else if (tool == "mnuCorrelation_DeleteCurrentInstance") Report(DeleteInstance());
  else if (tool == "mnuCorrelation_RenameCurrentInstance") Report(RenameInstance());
  else if (tool == "mnuCorrelation_CheckConsistency") {
    bool modified = false;
    (void)CheckMatrixConsistency(true, true, true, true, modified);
  } else {
    return false;
  }
  return true;
}

ErrorCode WinCorrelation::InsertRowColumnEvent() {
  const vexa::ui::GridBlock block = form_->SpreadMatrix->selectedBlock();
  // With the whole grid selected the new position goes to the end, otherwise before the first
  // selected row or column. In a matrix of 4 the whole grid gives 5, and a block of cells starting
  // in column 3 gives 3.
  const int at = block.col == -1 && block.row == -1 ? copy_.size() + 1 : block.col == -1 ? block.row : block.col;
  if (const ErrorCode code = copy_.InsertRowsColumns(at, 1, MaxSize())) return code;
  RefreshAll();
  // The size is read again after the insertion, which keeps the selected cell inside the enlarged
  // grid.
  const int placed = std::min(at, copy_.size());
  form_->SpreadMatrix->selectBlock(placed, placed, placed, placed);
  form_->SpreadMatrix->setActiveCell(placed, placed);
  return 0;
}

ErrorCode WinCorrelation::DeleteSelectedRowColumnEvent() {
  int first = 0, last = 0;
  if (!GetSelectedRowColumnRange(first, last)) return errors::UnknownError;
  if (const ErrorCode code = copy_.DeleteRowsColumns(first, last)) return code;
  RefreshAll();
  return 0;
}

ErrorCode WinCorrelation::DetachInputsEvent() {
  int first = 0, last = 0;
  if (!GetSelectedRowColumnRange(first, last)) return errors::UnknownError;
  copy_.DetachInputs(first, last);
  RefreshAll();
  return 0;
}

// Without a name the user is asked until the answer is unused or empty, empty meaning cancel. A
// name from the caller skips the dialog and goes straight to the copy, whose error code is
// returned.
ErrorCode WinCorrelation::CreateNewInstance(std::optional<std::string> instanceName) {
  // Tested before the dialog, so nobody types a name that could not be used.
  if (static_cast<int>(copy_.instances.size()) >= kMaxInstances) {
    ShowMessage("There is a maximum of " + std::to_string(kMaxInstances) + " instances per correlation matrix.");
    return errors::TooManyInstances;
  }
  if (!instanceName) {
    while (true) {
      const std::string answer = vexa::win::inputBox("Enter a name for the new matrix instance", AppTitle(false), "");
      if (answer.empty()) return errors::Cancelled;
      if (copy_.InstanceIndex(answer) == 0) {
        instanceName = answer;
        break;
      }
      ShowMessage("An instance with this name already exists.");
    }
  }
  if (const ErrorCode code = copy_.CreateInstance(*instanceName)) return code;
  RefreshInstanceList();
  RefreshAll();
  return 0;
}

ErrorCode WinCorrelation::DeleteInstance(std::optional<int> index, bool confirm) {
  const int which = index.value_or(copy_.activeInstance);
  if (which < 1 || which > static_cast<int>(copy_.instances.size())) return errors::IndexOutOfRange;
  // A matrix keeps at least one instance; this is settled before the user is asked to confirm.
  if (copy_.instances.size() == 1) return errors::LastInstance;
  if (confirm && !AskQuestion("Are you sure you want to delete this instance of the correlation matrix?", true))
    return errors::Cancelled;
  if (const ErrorCode code = copy_.DeleteInstance(which)) return code;
  RefreshInstanceList();
  RefreshAll();
  return 0;
}

ErrorCode WinCorrelation::RenameInstance(std::optional<int> index, std::optional<std::string> newName) {
  const int which = index.value_or(copy_.activeInstance);
  if (which < 1 || which > static_cast<int>(copy_.instances.size())) return errors::IndexOutOfRange;
  if (!newName) {
    while (true) {
      const std::string answer = vexa::win::inputBox("Enter a new name for this matrix instance", AppTitle(false),
                                                     copy_.instances[static_cast<std::size_t>(which - 1)].name);
      if (answer.empty()) return errors::Cancelled;
      // An answer that finds the renamed instance itself is no clash. When renaming instance 2, an
      // index of 0 or 2 is accepted, while 1 or 3 brings the question back.
      if (const int other = copy_.InstanceIndex(answer); other == 0 || other == which) {
        newName = answer;
        break;
      }
      ShowMessage("An instance with this name already exists.");
    }
  }
  if (const ErrorCode code = copy_.RenameInstance(which, *newName)) return code;
  RefreshInstanceList();
  RefreshAll();
  return 0;
}

// Puts the inputs selected in the explorer at position p, and returns true on failure. askMode
// runs only after the checks have passed and may change p, which is then also the cell selected.
bool WinCorrelation::AddInputs(int p, const std::function<AddMode(int& p)>& askMode) {
  const std::vector<ModelInput*> inputs = model().explorer().GetSelectedInputs();
  ErrorCode code = 0;
  if (p < 1 || p > copy_.size() || inputs.empty()) code = errors::UnknownError;
  for (const ModelInput* input : inputs) {
    if (code != 0) break;
    // An input already correlated may be added only if it belongs to the very matrix being edited.
    // For a new matrix edited_ is null, so any correlated input is refused.
    const bool otherMatrix = input->Correlated &&
                             (!input->CorrelationInstance || !edited_ || input->CorrelationInstance->Parent != edited_);
    if (otherMatrix || input->BeingEditedInCorrelationWindow) code = errors::InputAlreadyCorrelated;
  }
  if (code == 0) {
    const AddMode mode = askMode(p);
    code = copy_.AddInputs(inputs, mode, p, MaxSize());
    if (code == 0) {
      RefreshAll();
      form_->SpreadMatrix->selectBlock(p, p, p, p);
      form_->SpreadMatrix->setActiveCell(p, p);
    }
  }
  Report(code);
  return code != 0;
}

// The interactive form: marks the drop position in the grid, lets the user choose how to add and
// clears the mark afterwards.
bool WinCorrelation::AddInputs(int p) {
  const int size = copy_.size();
  form_->SetHighlightPosition(p);
  const bool failed = AddInputs(p, [&](int& position) {
    Application& application = parent_.Parent().Parent().Parent().Parent();
    if (application.BusyDoingSomething(true)) return AddMode::Cancel;
    const AddMode mode =
        AskAddMode(form_, position, size, [this](int moved) { form_->SetHighlightPosition(moved); });
    // The mark may have been moved during the dialog, so the position is read back from the form;
    // 0 means no mark and is raised to 1.
    position = std::max(form_->GetHighlightPos(), 1);
    return mode;
  });
  if (form_) form_->SetHighlightPosition(0);
  Commands::ConfigureAllInterfaceElements(parent_.Parent().Parent().Parent().Parent(), false);
  return failed;
}

// Carries out cut (0), copy (1), paste (2) or clear (3) when the control is the grid or lies
// inside it. Another control leaves wasHandled false; an unknown op in the grid does nothing, yet
// counts as handled.
int16_t WinCorrelation::DoEditOperation(int op, QWidget* control, bool& wasHandled) {
  vexa::ui::Grid* grid = form_ ? form_->SpreadMatrix : nullptr;
  wasHandled = grid && control && (control == grid || grid->isAncestorOf(control));
  if (!wasHandled || op < 0 || op > 3) return 0;
  const int n = copy_.size();
  const vexa::ui::GridBlock block = grid->selectedBlock();
  // A start below 1 means whole rows or columns and widens to the full range. With n = 4 and
  // columns 2 to 3 selected, rows run 1..4 and columns 2..3.
  const int firstRow = block.row < 1 ? 1 : block.row, lastRow = block.row < 1 ? n : std::min(block.row2, n);
  const int firstCol = block.col < 1 ? 1 : block.col, lastCol = block.col < 1 ? n : std::min(block.col2, n);
  // Reads cells back as typed; the diagonal is no coefficient of its own.
  const auto readBack = [&](int rows, int cols) {
    for (int row = firstRow; row < firstRow + rows && row <= n; ++row)
      for (int col = firstCol; col < firstCol + cols && col <= n; ++col)
        if (row != col) copy_.SetCoefficient(row, col, grid->text(col, row));
  };
  // Without this, a cell text set below could go through EditCoefficient one by one and redraw the
  // scatter graph each time.
  SuppressControlEvents(true);
  switch (op) {
    // The cells are copied before they are blanked. Blanking touches the diagonal as well, but
    // readBack skips it and RefreshAll restores its text.
    case 0:
      grid->copy();
      for (int row = firstRow; row <= lastRow; ++row)
        for (int col = firstCol; col <= lastCol; ++col) grid->setText(col, row, "");
      readBack(lastRow - firstRow + 1, lastCol - firstCol + 1);
      break;
    case 1: grid->copy(); break;
    case 2: {
      // The clipboard's block lands from the selection's first cell on, however large the selection is: the
      // whole of what landed is read back, not only the selected part of it.
      const auto pasted = vexa::ui::parseGridText(vexa::ui::clipboardText());
      // Pasted rows may differ in length, so the longest sets the width; readBack cuts whatever
      // lies beyond the matrix.
      std::size_t cols = 0;
      for (const auto& cells : pasted) cols = std::max(cols, cells.size());
      grid->paste();
      readBack(static_cast<int>(pasted.size()), static_cast<int>(cols));
      break;
    }
    // Unlike cut, which leaves blanks, clearing sets the coefficients to 0. It changes just the
    // copy, and the refresh below shows the result.
    case 3:
      for (int row = firstRow; row <= lastRow; ++row)
        for (int col = firstCol; col <= lastCol; ++col)
          if (row != col) copy_.SetCoefficient(row, col, "0");
      break;
  }
  SuppressControlEvents(false);
  if (op != 1) {
    RefreshAll();
    DrawScatter(-1, -1);
  }
  return 0;
}

void CloseCorrelationWindows(Windows& windows) {
  // Runs backwards because closing a window takes it out of the list and moves the later ones
  // down: going forwards, closing 2 of 3 would bring the third to index 2 and skip it.
  for (int i = windows.Count(); i >= 1; --i)
    if (ModelWindow* window = windows.Item(i); window && window->Kind() == WindowKind::Correlation) window->CloseWindow();
}

// Opens a window on an existing matrix, or on a new one when correlation is null. The window joins
// the tab's list only after Init has succeeded; on an error the shared pointer destroys it on
// return.
ErrorCode NewCorrelationWindow(Model& model, ModelCorrelation* correlation, const std::vector<ModelInput*>& inputs,
                               WinCorrelation** window) {
  PTab* tab = model.project().IOTab();
  if (!tab) return errors::NotModelTab;
  auto opened = std::make_shared<WinCorrelation>(tab->windows());
  std::vector<ModelInput*> positions = inputs;
  // A new matrix has at least two positions: one input gives that input and a free slot, none
  // gives two free slots.
  if (!correlation && positions.size() < 2) positions.resize(2, nullptr);
  if (const ErrorCode code =
          opened->Init(correlation == nullptr, correlation, positions, static_cast<int>(positions.size())))
    return code;
  // The caller gets a plain pointer without ownership; it is good only as long as the window has
  // not been closed.
  if (window) *window = opened.get();
  tab->windows().AddWindow(opened, true);
  InstallExplorerDragSource(model);
  Commands::ConfigureAllInterfaceElements(model.project().Parent(), false);
  // The correlation menu and toolbar that come with the window take room from the client area: the window,
  // laid out larger than what is left, is made smaller down to its least size.
  QCoreApplication::processEvents();
  if (QWidget* form = opened->Form(); form && form->isVisible() && !form->isMaximized())
    model.project().frame().KeepChildWindowInClientArea(*form);
  return 0;
}

}  // namespace vxkmodel
