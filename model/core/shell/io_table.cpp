/*
 * Shows the model's inputs and outputs in two editable grids of one child window, one grid visible
 * at a time. ModelUpdatedEvent walks the model and keeps plain pointers to its items, with grid
 * row n standing for item n - 1; the model owns them, so the lists must be rebuilt whenever it is.
 * Edits return through ChangeEvent, which checks the cell against Excel, writes to the model and
 * refills the row. The flag filling_ marks the program's own writes so that they are not handled
 * as edits. Either the table or its Qt window may go first, and each way of closing cuts the link
 * to the other.
 */
#include "io_table.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include <vexa/ui/grid.h>
#include <vexa/ui/toolbar.h>

#include "application.h"
#include "binary_record.h"
#include "commands.h"
#include "explorer.h"
#include "frame_window.h"
#include "model.h"
#include "project.h"
#include "spread_util.h"

namespace vxkmodel {
namespace {

constexpr ErrorCode kNotInModelTab = -4309;
constexpr ErrorCode kSecondTable = -4310;
// The smallest form (twips).
constexpr int kMinWidth = 3000, kMinHeight = 3210;

// A static inside the function is built on first use, so the source can be set at any point of the
// program's start.
std::function<int32_t()>& CollectSource() {
  static std::function<int32_t()> source;
  return source;
}

// Without a source the answer is 2, and since ShowCollectColumn shows the column for 1 alone, it
// is then hidden.
int32_t CollectDistributionSamples() { return CollectSource() ? CollectSource()() : 2; }

// The cast cuts toward zero, so a fraction of a pixel is dropped.
int Pixels(float twips) { return static_cast<int>(twips / kTwipsPerPixel); }

// Columns count from 1 and row 0 holds the headings, so the order of the list must agree with the
// kIn and kOut column constants. A width of 0 leaves the column as the grid made it.
void SetHeadings(vexa::ui::Grid& grid, std::initializer_list<std::pair<const char*, double>> columns) {
  grid.setMaxCols(static_cast<int32_t>(columns.size()));
  int32_t col = 0;
  for (const auto& [heading, width] : columns) {
    grid.setText(++col, 0, heading);
    if (width > 0) grid.setColWidth(col, width);
  }
}

// Whole rows of the grid's selection (all rows when everything is selected); none for any other selection.
std::vector<int32_t> SelectedRows(const vexa::ui::Grid& grid, int32_t rowCount) {
  const vexa::ui::GridBlock block = grid.selectedBlock();
  std::vector<int32_t> rows;
  // A column of -1 marks a selection of whole rows; a block of single cells gives an empty result.
  if (block.col != -1 || rowCount == 0) return rows;
  // A row of -1 means everything is selected. The loop then clips to the filled rows: a block from
  // 3 to 9 in a table of 5 rows gives 3, 4 and 5.
  const int32_t first = block.row == -1 ? 1 : block.row, last = block.row == -1 ? rowCount : block.row2;
  for (int32_t row = std::max(first, 1); row <= std::min(last, rowCount); ++row) rows.push_back(row);
  return rows;
}

}  // namespace

// An empty function brings back the default of 2.
void SetCollectDistributionSamplesSource(std::function<int32_t()> source) { CollectSource() = std::move(source); }

WinIOTable* WinIOTable::Of(PTab& tab) {
  if (!tab.windowList()) return nullptr;
  // The window list counts from 1. The cast below relies on Kind, so no other class may report
  // IOTable.
  for (int i = 1; i <= tab.windows().Count(); ++i)
    if (ModelWindow* window = tab.windows().Item(i); window->Kind() == WindowKind::IOTable)
      return static_cast<WinIOTable*>(window);
  return nullptr;
}

// A table belongs to the model tab, and a tab holds one at most. It joins the list only after Init
// succeeds; on failure the local pointer is its last owner, and the destructor removes the window
// Init had already made.
ErrorCode WinIOTable::NewIOTableWindow(PTab& tab, const std::filesystem::path& inputFile) {
  if (tab.tabType() != kModelTab) return kNotInModelTab;
  if (Of(tab)) return kSecondTable;
  auto table = std::make_shared<WinIOTable>(tab.windows());
  if (const ErrorCode code = table->Init(inputFile)) return code;
  tab.windows().AddWindow(table, true);
  return 0;
}

WinIOTable::WinIOTable(Windows& parent) : parent_(parent) {}

WinIOTable::~WinIOTable() {
  if (window_) {
    // Otherwise the delete would emit destroyed and run the handler from Init, which may call
    // shared_from_this on an object whose last reference is already gone.
    QObject::disconnect(window_, nullptr, nullptr, nullptr);
    delete window_;
  }
}

// Climbs from the window list to the owner of the model; one more Parent() leads to the
// application.
Model& WinIOTable::model() const { return parent_.Parent().Parent().Parent().model(); }

// Null once the window has been closed or destroyed.
QWidget* WinIOTable::Form() { return window_; }

// Builds the form, places it, connects the controls and then fills the grids. Both error returns
// come before the connections are made. An empty path means a new table, which the frame places.
ErrorCode WinIOTable::Init(const std::filesystem::path& inputFile) {
  auto* form = new QWidget;
  form->setObjectName("FormIOTable");
  auto* layout = new QVBoxLayout(form);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Show"));
  show_ = new QComboBox;
  show_->addItems({"Inputs", "Outputs"});
  top->addWidget(show_);
  top->addStretch();
  layout->addLayout(top);
  inputs_ = new vexa::ui::Grid;
  inputs_->setObjectName("SpreadInputs");
  outputs_ = new vexa::ui::Grid;
  outputs_->setObjectName("SpreadOutputs");
  for (vexa::ui::Grid* grid : {inputs_, outputs_}) {
    grid->setEditable(true);
    layout->addWidget(grid);
  }
  SetHeadings(*inputs_, {{"Name", 18}, {"Lock", 5}, {"Collect", 5}, {" ", 2}, {"Workbook", 0}, {"Worksheet", 0},
                         {"Cell", 5}, {"Function", 30}});
  SetHeadings(*outputs_, {{"Name", 25}, {"Workbook", 0}, {"Worksheet", 0}, {"Cell", 5}});
  for (vexa::ui::Grid* grid : {inputs_, outputs_}) SpreadUtil::ResetColors(*grid, true);

  Application& application = parent_.Parent().Parent().Parent().Parent();
  QMdiArea& area = application.frame().clientArea();
  window_ = area.addSubWindow(form);
  // The close box thus deletes the window instead of hiding it, and the destroyed handler below
  // takes the table out of its list.
  window_->setAttribute(Qt::WA_DeleteOnClose);
  window_->setMinimumSize(Pixels(kMinWidth), Pixels(kMinHeight));
  if (!inputFile.empty()) {
    RecordReader file = RecordReader::Open(inputFile);
    if (!file.opened()) return errors::CouldNotOpenFile;
    float place[4];
    // Left, top, width and height in twips, in the order SaveToDisk writes them. The limit of 15
    // million on each value keeps the conversion to int within range.
    for (float& value : place) {
      value = file.FiniteF32();
      file.Require(std::abs(value) <= 15e6f);
    }
    // A longer file is read from its first 16 bytes.
    if (file.failed()) return errors::ReadError;
    window_->setGeometry(Pixels(place[0]), Pixels(place[1]), Pixels(place[2]), Pixels(place[3]));
  } else {
    application.frame().CenterChildWindowInClientArea(*window_, false);
  }

  // Every connection ends with this object: a closed table's form is deleted later, and its controls' signals
  // until then (a resize as the next project is laid out) must not reach it.
  QObject* self = &connections_;
  QObject::connect(show_, &QComboBox::activated, self, [this](int index) { ChangeView(index); });
  // The grid's signals give the column first, while ChangeEvent and EditModeEvent take the row
  // first, so the lambdas swap the two.
  QObject::connect(inputs_, &vexa::ui::Grid::cellEdited, self, [this](int col, int row) { ChangeEvent(0, row, col); });
  QObject::connect(outputs_, &vexa::ui::Grid::cellEdited, self, [this](int col, int row) { ChangeEvent(1, row, col); });
  QObject::connect(inputs_, &vexa::ui::Grid::editModeChanged, self,
                   [this](bool enter, int col, int row) { EditModeEvent(0, enter, row, col); });
  QObject::connect(outputs_, &vexa::ui::Grid::editModeChanged, self,
                   [this](bool enter, int col, int row) { EditModeEvent(1, enter, row, col); });
  // The last column of the inputs fills the grid whatever its width or its other columns' widths.
  const auto fillLastColumn = [this] { SpreadUtil::AdjustColumnsAfterResize(*inputs_, kInFunction); };
  QObject::connect(inputs_, &vexa::ui::Grid::cellsResized, self, fillLastColumn);
  QObject::connect(inputs_, &vexa::ui::Grid::colWidthChanged, self, fillLastColumn);
  for (vexa::ui::Grid* grid : {inputs_, outputs_})
    QObject::connect(grid, &vexa::ui::Grid::mouseReleased, self, [this, grid](Qt::MouseButton button, QPoint at) {
      if (button == Qt::RightButton) RightClickEvent(*grid, at);
    });
  // The form's own close box: the window leaves its list (which may hold its last reference).
  QObject::connect(window_, &QObject::destroyed, self, [this] {
    // Cleared first, because the window is already being deleted and the destructor would
    // otherwise delete it a second time.
    window_ = nullptr;
    // Positions count from 1, so this holds only while the table is still listed.
    if (parent_.IndexOf(*this) > 0) {
      // Keeps the table alive past its removal, since parent_ is still needed for the line after
      // it.
      auto keep = shared_from_this();
      parent_.RemoveWindow(*this);
      Commands::ConfigureAllInterfaceElements(parent_.Parent().Parent().Parent().Parent(), false);
    }
  });
  (void)ModelUpdatedEvent();
  ChangeView(0);
  return 0;
}

ErrorCode WinIOTable::SaveToDisk(const std::filesystem::path& outputFile) const {
  RecordWriter file;
  // Without a window the null rectangle gives four zeros, so the record still has its full 16
  // bytes.
  const QRect place = window_ ? window_->geometry() : QRect();
  for (int value : {place.left(), place.top(), place.width(), place.height()})
    file.F32(static_cast<float>(value * kTwipsPerPixel));
  return file.Save(outputFile) ? 0 : errors::CouldNotOpenFile;
}

void WinIOTable::DrawWindowCaption() {
  if (window_) window_->setWindowTitle(kIOTableCaption);
}

// A rebuilt or changed model refills both grids. Closed settings can only have changed whether
// samples are collected, so that column alone is looked at again.
void WinIOTable::WinMsg(int32_t message, const vexa::automation::Variant&, const vexa::automation::Variant&) {
  if (message == kModelRebuilt || message == kModelChanged) (void)ModelUpdatedEvent();
  if (message == kSettingsClosed) ShowCollectColumn();
}

void WinIOTable::CloseWindow() {
  // The list may hold the last reference, and members are still used after the removal.
  auto keep = shared_from_this();
  parent_.RemoveWindow(*this);
  if (window_) {
    // The window leaves the list here, so the destroyed handler has nothing left to do. The
    // deletion itself waits for the event loop, which lets this be called from within one of the
    // window's own events.
    QObject::disconnect(window_, nullptr, nullptr, nullptr);
    window_->deleteLater();
    window_ = nullptr;
  }
}

ErrorCode WinIOTable::ModelUpdatedEvent() {
  // The old pointers may refer to items a rebuild has removed, so they are dropped before anything
  // else and not read.
  inputItems_.clear();
  outputItems_.clear();
  bool anyCorrelated = false;
  int worksheets = 0;
  const Model& model = this->model();
  for (const auto& workbook : model.Workbooks)
    for (const auto& sheet : workbook->Worksheets) {
      ++worksheets;
      for (const auto& cell : sheet->Cells) {
        // A cell can bring several input rows but at most one output row.
        for (const auto& input : cell->Inputs) {
          inputItems_.push_back(input.get());
          anyCorrelated = anyCorrelated || input->Correlated;
        }
        if (cell->Output) outputItems_.push_back(cell->Output.get());
      }
    }
  // Workbook and worksheet names are shown only where they tell rows apart. One workbook with
  // three sheets shows the worksheet column alone; two workbooks with one sheet each count two
  // sheets and show both.
  const bool manyWorkbooks = model.Workbooks.size() >= 2, manySheets = worksheets >= 2;
  filling_ = true;
  inputs_->setRedraw(false);
  outputs_->setRedraw(false);
  // The row counts are set before the filling loops, which run up to maxRows and index the item
  // lists by row - 1.
  inputs_->setMaxRows(static_cast<int32_t>(inputItems_.size()));
  outputs_->setMaxRows(static_cast<int32_t>(outputItems_.size()));
  for (int32_t row = 1; row <= inputs_->maxRows(); ++row) FillInputRow(row);
  for (int32_t row = 1; row <= outputs_->maxRows(); ++row) FillOutputRow(row);
  inputs_->setColHidden(kInCorrelated, !anyCorrelated);
  inputs_->setColHidden(kInWorkbook, !manyWorkbooks);
  inputs_->setColHidden(kInWorksheet, !manySheets);
  outputs_->setColHidden(kOutWorkbook, !manyWorkbooks);
  outputs_->setColHidden(kOutWorksheet, !manySheets);
  ShowCollectColumn();
  inputs_->setRedraw(true);
  outputs_->setRedraw(true);
  filling_ = false;
  return 0;
}

void WinIOTable::ShowCollectColumn() {
  inputs_->setColHidden(kInCollect, CollectDistributionSamples() != 1);
  // Called last when columns are shown or hidden: the last column takes the width they leave.
  SpreadUtil::AdjustColumnsAfterResize(*inputs_, kInFunction);
}

void WinIOTable::FillInputRow(int32_t row) {
  const ModelInput& input = *inputItems_[static_cast<std::size_t>(row - 1)];
  const InputDefinition definition = input.GetDefinition();
  const ModelCell& cell = *input.Parent;
  // The former value is put back instead of false, so that a call from within ModelUpdatedEvent or
  // ChangeEvent does not end their own guard early.
  const bool was = std::exchange(filling_, true);
  inputs_->setCellCheckBox(kInLock, row, definition.Locked);
  inputs_->setCellCheckBox(kInCollect, row, definition.Collect);
  inputs_->setText(kInName, row, input.Name());
  inputs_->setText(kInCorrelated, row, input.Correlated ? "C" : "");
  inputs_->setText(kInWorkbook, row, cell.Parent->Parent->Name);
  inputs_->setText(kInWorksheet, row, cell.Parent->Name);
  inputs_->setText(kInCell, row, cell.address);
  inputs_->setText(kInFunction, row, input.FunctionString());
  // Name, Lock and Collect stay editable, the three values ChangeEvent passes back to the model.
  for (int col : {kInCorrelated, kInWorkbook, kInWorksheet, kInCell, kInFunction})
    inputs_->setCellEditable(col, row, false);
  inputs_->setCellAlignment(kInCell, row, Qt::AlignCenter);
  filling_ = was;
}

void WinIOTable::FillOutputRow(int32_t row) {
  const ModelOutput& output = *outputItems_[static_cast<std::size_t>(row - 1)];
  const ModelCell& cell = *output.Parent;
  const bool was = std::exchange(filling_, true);
  outputs_->setText(kOutName, row, output.Name());
  outputs_->setText(kOutWorkbook, row, cell.Parent->Parent->Name);
  outputs_->setText(kOutWorksheet, row, cell.Parent->Name);
  outputs_->setText(kOutCell, row, cell.address);
  // Only the name of an output can be edited; the rest tells where its cell is.
  for (int col : {kOutWorkbook, kOutWorksheet, kOutCell}) outputs_->setCellEditable(col, row, false);
  outputs_->setCellAlignment(kOutCell, row, Qt::AlignCenter);
  filling_ = was;
}

void WinIOTable::ChangeView(int showInputsOrOutputs) {
  // Any index other than 1 means inputs. GetSelectedItems reads view_ too, so it has to agree with
  // the visible grid.
  view_ = showInputsOrOutputs == 1 ? 1 : 0;
  {
    const QSignalBlocker quiet(show_);
    show_->setCurrentIndex(view_);
  }
  inputs_->setVisible(view_ == 0);
  outputs_->setVisible(view_ == 1);
  (view_ == 0 ? inputs_ : outputs_)->setFocus();
}

void WinIOTable::ChangeEvent(int inputOrOutputTable, int32_t row, int32_t col) {
  // Texts and check boxes set by the program end here; only the user's edits go on.
  if (filling_) return;
  filling_ = true;
  if (inputOrOutputTable == 0 && row >= 1 && row <= static_cast<int32_t>(inputItems_.size())) {
    ModelInput& input = *inputItems_[static_cast<std::size_t>(row - 1)];
    // The edit is written only when the result is 0. With other results except 3 the row is
    // refilled from the model, which undoes what was typed. After 3 the model has been rebuilt,
    // and the reference to the input must not be used again.
    const ErrorCode consistent = input.Parent->CheckConsistencyWithExcel(0, 0);
    if (consistent == 0) {
      // The name is passed only when its own cell was edited. For a name given as a formula the
      // cell shows another text at rest, and sending that along with a changed check box would put
      // it in the formula's place.
      std::optional<std::string> name;
      if (col == kInName) name = inputs_->text(kInName, row);
      (void)input.SetProperties(inputs_->text(kInLock, row) == "1", inputs_->text(kInCollect, row) == "1", name);
    }
    // A rebuild on the user's request refills the table by itself.
    if (consistent != 3) FillInputRow(row);
  } else if (inputOrOutputTable == 1 && col == kOutName && row >= 1 &&
             row <= static_cast<int32_t>(outputItems_.size())) {
    ModelOutput& output = *outputItems_[static_cast<std::size_t>(row - 1)];
    const ErrorCode consistent = output.Parent->CheckConsistencyWithExcel(0, 0);
    if (consistent == 0) (void)output.SetProperties(outputs_->text(kOutName, row), std::nullopt, std::nullopt);
    if (consistent != 3) FillOutputRow(row);
  }
  filling_ = false;
}

// Lets a name that is a formula be edited as one. At rest the cell shows what Name() returns; on
// entering, the definition's text, for instance "=B2", is put in its place, and on leaving the row
// is refilled from the model. Plain names and other columns need no exchange.
void WinIOTable::EditModeEvent(int inputsOrOutputs, bool enter, int32_t row, int32_t col) {
  const bool inputs = inputsOrOutputs == 0;
  const int32_t nameColumn = inputs ? static_cast<int32_t>(kInName) : static_cast<int32_t>(kOutName);
  if (col != nameColumn || row < 1) return;
  if (inputs ? row > static_cast<int32_t>(inputItems_.size()) : row > static_cast<int32_t>(outputItems_.size())) return;
  const auto at = static_cast<std::size_t>(row - 1);
  const std::string name = inputs ? inputItems_[at]->GetDefinition().Name : outputItems_[at]->GetDefinition().Name;
  if (!name.starts_with('=')) return;
  if (enter) {
    // The exchange of text is not an edit and must not reach the model through ChangeEvent.
    const bool was = std::exchange(filling_, true);
    (inputs ? inputs_ : outputs_)->setText(col, row, name);
    filling_ = was;
  } else if (inputs) {
    FillInputRow(row);
  } else {
    FillOutputRow(row);
  }
}

// Collects the items of the visible grid only, and only for whole selected rows. Objects and types
// run in parallel, one pair for each row in grid order. As a grid holds one kind of item, the mask
// has a single bit, or stays as reset when nothing is selected.
int32_t WinIOTable::GetSelectedItems(ExplorerSelection& selection) const {
  selection = {};
  const bool inputs = view_ == 0;
  const std::vector<int32_t> rows = inputs ? SelectedRows(*inputs_, static_cast<int32_t>(inputItems_.size()))
                                           : SelectedRows(*outputs_, static_cast<int32_t>(outputItems_.size()));
  for (int32_t row : rows) {
    const auto at = static_cast<std::size_t>(row - 1);
    if (inputs)
      selection.objects.emplace_back(inputItems_[at]);
    else
      selection.objects.emplace_back(outputItems_[at]);
    selection.types.push_back(inputs ? kInputNode : kOutputNode);
  }
  if (!rows.empty()) selection.mask = 1u << (inputs ? kInputNode : kOutputNode);
  return selection.count();
}

// The order matters: the click first selects what it hit, the selection then sets the model's
// selection mode, and the commands are configured from that before the menu opens. Whole rows get
// the model menu, anything else the edit menu.
void WinIOTable::RightClickEvent(vexa::ui::Grid& grid, QPoint at) {
  grid.setFocus();
  (void)SpreadUtil::SelectAtPoint(grid, at);
  ExplorerSelection selection;
  Application& application = parent_.Parent().Parent().Parent().Parent();
  Model& model = this->model();
  const bool rows = GetSelectedItems(selection) > 0;
  model.SelectionMode = rows ? 1 : 0;
  Commands::ConfigureAllInterfaceElements(application, false);
  (void)application.frame().toolbar().popUp(rows ? "mnuModel" : "mnuEditPopup", grid.mapToGlobal(at));
}

}  // namespace vxkmodel
