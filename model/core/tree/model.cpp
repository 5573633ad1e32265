/*
 * Holds the model of a project as a tree of workbooks, sheets, cells, inputs and outputs, and
 * keeps it in step with the spreadsheet's formulas. A full listing clears the tree and reads it
 * again from the engine; a change to one cell goes through UpdateFormula, which rebuilds that
 * cell's inputs and output, or ReplaceFormulaText, which swaps one function and moves the stored
 * positions. Each level owns the next, while output ranges and correlation instances refer to its
 * objects without owning them, so these links must be undone before an object goes. Changes to
 * names or structure end in RefreshExplorer.
 */
#include "model.h"

#include <algorithm>
#include <cctype>

#include "application.h"
#include "correlation_matrices.h"
#include "correlation_window.h"
#include "explorer.h"
#include "io_table.h"
#include "messages.h"
#include "model_program.h"
#include "project.h"
#include "vb_util.h"
#include "vxk_lib.h"

namespace vxkmodel {
namespace {

// Model description set 0, read.
constexpr int16_t kDescriptionSet = 0;
constexpr int16_t kRead = 1;
constexpr std::size_t kTextBuffer = VXK_MODEL_INFO_TEXT_BUFFER;

// Reads up to the first null character, so the buffer must hold one; the readers below use
// zero-filled buffers.
std::string Text(const std::vector<char>& buffer) { return std::string(buffer.data()); }

// "=" and one pair of enclosing quotes removed; an empty text and a lone "=" give an empty text.
std::string DefinedNameText(const std::string& text) { return Unquote(StripLeadingEquals(Trim(text))); }

// Compares by identity, not by name, and counts from 1; an item not in the list gives -1.
template <typename Items, typename Item>
int IndexOf(const Items& items, const Item* item) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == item) return static_cast<int>(i) + 1;
  return -1;
}

// Row and column of an A1 address; false for anything else.
bool RowAndColumn(const std::string& address, int64_t& row, int64_t& column) {
  // The letters are read as a number in base 26 with A as 1: in "AB12" the column is 1 * 26 + 2 =
  // 28 and the row 12. Signs such as "$" are not accepted, so the address must be plain.
  std::size_t i = 0;
  column = 0;
  while (i < address.size() && std::isalpha(static_cast<unsigned char>(address[i])))
    column = column * 26 + (std::toupper(static_cast<unsigned char>(address[i++])) - 'A' + 1);
  // No letters, more than three letters, or no digits after them.
  if (i == 0 || i > 3 || i == address.size()) return false;
  row = 0;
  for (; i < address.size(); ++i) {
    // The limit is tested before each further digit, which keeps a long run of digits from
    // overflowing the row.
    if (!std::isdigit(static_cast<unsigned char>(address[i])) || row > 10000000) return false;
    row = row * 10 + (address[i] - '0');
  }
  return row > 0;
}

// The sign is the reverse of the usual comparison: 1 means a comes first. Order(3, 5) is 1 and
// Order(5, 3) is -1, and the Compare methods built on it follow the same sense.
int Order(int64_t a, int64_t b) { return a < b ? 1 : a > b ? -1 : 0; }

}  // namespace

// ---- inputs -------------------------------------------------------------------------------------------------

std::string ModelInput::Name() const { return StoredName == VxkLib::kNoValue ? Parent->DefaultName : StoredName; }

// StartPos and EndPos count from 1 and both belong to the function. "=VexaNormal(0,1)" has 2 and
// 16, which as a zero-based range with an open end is 1 to 16.
std::string ModelInput::FunctionString() const { return VxkLib::TokenText(Parent->formula, StartPos - 1, EndPos); }

// Parsed afresh from the cell's formula at each call, so it reflects the text stored now, and
// changing the result changes nothing in the model. The project goes in before the parse because a
// fit link is resolved during it. A parse error is not passed on; the definition is then only
// partly filled.
InputDefinition ModelInput::GetDefinition() const {
  InputDefinition definition;
  definition.SetExcelEvaluationContext(Parent->Context());
  definition.SetProject(&Parent->model().project());
  (void)definition.ParseVexaFormula(Parent->formula, StartPos, true);
  return definition;
}

// Expects the cell's formula to be stored already, since the definition is read from it at these
// positions.
ErrorCode ModelInput::InitFromFormula(int start, int end, int functionIndex) {
  StartPos = start;
  EndPos = end;
  const InputDefinition definition = GetDefinition();
  // The no-value marker is kept unevaluated, because Name() recognises it and then gives the
  // cell's default name.
  StoredName = definition.Name == VxkLib::kNoValue ? definition.Name : definition.ResolvedName();
  index = functionIndex;
  Correlated = !definition.CorrelationString.empty();
  CorrelationPosition = 0;
  CorrelationInstance = nullptr;
  ModelCorrelation* matrix = nullptr;
  ModelCorrelationInstance* instance = nullptr;
  int position = 0;
  // A correlation that names no matrix, instance or free position of the model leaves the input uncorrelated.
  if (Correlated &&
      Parent->model().Correlations().ResolveCorrelationString(definition.CorrelationString, Parent->workbook().Name,
                                                              matrix, instance, position) == 0)
    (void)instance->AddInput(*this, position);
  return 0;
}

// Writes first and changes the model after: when composing or writing the text fails, the stored
// name and the formula stay as they were.
ErrorCode ModelInput::SetProperties(bool lock, bool collect, const std::optional<std::string>& name) {
  InputDefinition definition = GetDefinition();
  // A name equal to the default is stored as no name, so no VexaName is written and the input goes
  // on following the cell's default name.
  if (name) definition.Name = *name == Parent->DefaultName ? std::string(VxkLib::kNoValue) : *name;
  definition.Locked = lock;
  definition.Collect = collect;
  std::string text;
  if (const ErrorCode code = definition.GetAtVexaFunctionString(text, true)) return code;
  if (const ErrorCode code = Parent->ReplaceFormulaText(text, StartPos, EndPos)) return code;
  StoredName = definition.Name == VxkLib::kNoValue ? definition.Name : definition.ResolvedName();
  Parent->model().RefreshExplorer();
  return 0;
}

ErrorCode ModelInput::OKToShowPropertiesDlg() const {
  return Parent->BeingEditedInDistributionWindow || BeingEditedInCorrelationWindow ? errors::CellBeingEdited : 0;
}

// The function's number is part of the key, because several inputs can share a cell: the second
// one in B4 gets "input:2:'[Book1.xlsx]Sheet1'!B4".
std::string ModelInput::NodeKey() const {
  return "input:" + std::to_string(index) + ":" + Parent->QualifiedAddress(false);
}

// The number appears only when the cell has several inputs, as in "Sheet1!B4 (2) - Price"; an
// empty name leaves the dash out.
std::string ModelInput::displayString() const {
  std::string text = Parent->DisplayAddress();
  if (Parent->Inputs.size() > 1) text += " (" + std::to_string(index) + ")";
  if (const std::string name = Name(); !name.empty()) text += " - " + name;
  return text;
}

// ---- outputs ------------------------------------------------------------------------------------------------

std::string ModelOutput::Name() const { return StoredName == VxkLib::kNoValue ? Parent->DefaultName : StoredName; }

OutputDefinition ModelOutput::GetDefinition() const {
  OutputDefinition definition;
  definition.SetExcelEvaluationContext(Parent->Context());
  (void)definition.ParseVexaFormula(Parent->formula, StartPos);
  return definition;
}

// Joins the range under its resolved name. An output initialised twice would be listed twice
// there, so a cell drops its old output before a new one is made.
ErrorCode ModelOutput::InitFromFormula(int start, int end) {
  StartPos = start;
  EndPos = end;
  const OutputDefinition definition = GetDefinition();
  StoredName = definition.Name == VxkLib::kNoValue ? definition.Name : definition.ResolvedName();
  RangeName = definition.ResolvedRangeName();
  RangeIndex = definition.RangePosition;
  if (!RangeName.empty()) Parent->model().AddOutputToRange(*this, RangeName);
  return 0;
}

// Orders outputs within one range, with 1 for this one first. Outputs of different ranges,
// compared without case, give 0. Inside a named range the lower position leads, so 2 against 5
// gives 1; equal positions, and outputs without a range, fall back on the order of the cells.
int ModelOutput::Compare(const ModelOutput& other) const {
  if (&other == this || UpperCase(RangeName) != UpperCase(other.RangeName)) return 0;
  if (!RangeName.empty() && RangeIndex != other.RangeIndex) return other.RangeIndex < RangeIndex ? -1 : 1;
  return Parent->Compare(*other.Parent);
}

// An argument without a value leaves that property as the formula has it. As with inputs, the
// model changes only after the spreadsheet has taken the text.
ErrorCode ModelOutput::SetProperties(const std::optional<std::string>& name, const std::optional<std::string>& rangeName,
                                     const std::optional<int32_t>& rangeIndex) {
  OutputDefinition definition = GetDefinition();
  if (name) definition.Name = *name == Parent->DefaultName ? std::string(VxkLib::kNoValue) : *name;
  if (rangeName) definition.RangeName = *rangeName;
  if (rangeIndex) definition.RangePosition = *rangeIndex;
  std::string text;
  if (const ErrorCode code = definition.GetAtVexaFunctionString(text, true)) return code;
  if (const ErrorCode code = Parent->ReplaceFormulaText(text, StartPos, EndPos)) return code;
  StoredName = definition.Name == VxkLib::kNoValue ? definition.Name : definition.ResolvedName();
  // The old name is needed to find the range the output leaves, and RangeName is about to be
  // overwritten.
  const std::string oldRange = RangeName;
  RangeName = definition.ResolvedRangeName();
  RangeIndex = definition.RangePosition;
  Model& model = Parent->model();
  // This comparison heeds case but the range lookup does not. From "sales" to "Sales" the output
  // leaves and rejoins: alone, it gets a new range with the new spelling; with other members, it
  // goes to the end of the same range, which keeps its old spelling.
  if (oldRange != RangeName) {
    if (!oldRange.empty()) (void)model.RemoveOutputFromRange(*this, oldRange);
    if (!RangeName.empty()) model.AddOutputToRange(*this, RangeName);
  }
  model.RefreshExplorer();
  return 0;
}

ErrorCode ModelOutput::OKToShowPropertiesDlg() const {
  return Parent->BeingEditedInDistributionWindow ? errors::CellBeingEdited : 0;
}

// Needs no number, unlike an input's key, since a cell holds at most one output.
std::string ModelOutput::NodeKey() const { return "output:" + Parent->QualifiedAddress(false); }

std::string ModelOutput::displayString() const {
  // Within a range that spans workbooks the plain address would not tell the members apart, so the
  // workbook is shown as well.
  const ModelOutputRange* range = RangeName.empty() ? nullptr : Parent->model().OutputRange(RangeName);
  std::string text = range && range->SpansMultipleWorkbooks() ? Parent->QualifiedAddress(false)
                                                              : Parent->DisplayAddress();
  if (const std::string name = Name(); !name.empty()) text += " - " + name;
  return text;
}

// Null stands for both an empty range and one whose outputs lie in different workbooks.
ModelWorkbook* ModelOutputRange::CommonWorkbook() const {
  if (Outputs.empty()) return nullptr;
  ModelWorkbook* first = &Outputs.front()->Parent->workbook();
  for (const ModelOutput* output : Outputs)
    if (&output->Parent->workbook() != first) return nullptr;
  return first;
}

// ---- cells --------------------------------------------------------------------------------------------------

Model& ModelCell::model() const { return *Parent->Parent->Parent; }

ModelWorkbook& ModelCell::workbook() const { return *Parent->Parent; }

// Gives "Sheet1!B4" for messages, or "'[Book1.xlsx]Sheet1'!B4" for the spreadsheet, the node keys
// and GetCellObject, which takes exactly this form apart again.
std::string ModelCell::QualifiedAddress(bool sheetOnly) const {
  if (sheetOnly) return Parent->Name + "!" + address;
  return "'[" + workbook().Name + "]" + Parent->Name + "'!" + address;
}

std::string ModelCell::DisplayAddress() const {
  return workbook().Worksheets.size() > 1 ? Parent->Name + "!" + address : address;
}

// The spreadsheet pointer may be null here; callers that write through it test for that
// themselves.
SheetContext ModelCell::Context() const {
  return {model().project().Parent().program().excel.get(), workbook().Name, Parent->Name};
}

// Empties the cell but leaves its formula and the cell itself in place. The links from outside go
// first: correlation instances and output ranges refer to these objects, and destroying them
// earlier would leave dangling pointers. The sheet's counts are lowered here so that they go on
// matching its cells.
void ModelCell::Clear() {
  for (const auto& input : Inputs)
    if (ModelCorrelationInstance* instance = input->CorrelationInstance)
      (void)instance->RemoveInput(input->CorrelationPosition);
  Parent->NumInputs -= static_cast<int32_t>(Inputs.size());
  Inputs.clear();
  if (Output) {
    Parent->NumOutputs -= 1;
    if (!Output->RangeName.empty()) (void)model().RemoveOutputFromRange(*Output, Output->RangeName);
    Output.reset();
  }
}

// Rebuilds the cell from a whole formula, so pointers to its former inputs and output are invalid
// after success. With formulaAlreadyInExcel the spreadsheet is not touched and the text is taken
// as it stands.
ErrorCode ModelCell::UpdateFormula(const std::string& newFormula, bool formulaAlreadyInExcel) {
  std::string written = newFormula;
  if (!formulaAlreadyInExcel) {
    ExcelApplication* excel = model().project().Parent().program().excel.get();
    if (!excel || excel->SetCellFormula(QualifiedAddress(false), written, true) != 0)
      return errors::FormulaNotWritten;
  }
  // The functions are located on the text the cell holds now: the spreadsheet may have written the formula
  // in its own way, and every position must be valid in the stored formula.
  FormulaFunctionPositions positions;
  // Comes before Clear, so that a formula that cannot be taken apart leaves the stored inputs,
  // output and formula alone.
  if (const ErrorCode code = VxkLib::LocateFunctionsInFormula(written, positions, true)) return code;
  Clear();
  // Stored before any InitFromFormula, which reads its function out of this text.
  formula = written;
  // All inputs are made before the first is initialised, so the cell already has its final number
  // of them when one joins a correlation.
  for (int i = 0; i < positions.DistributionCount(); ++i) {
    auto input = std::make_unique<ModelInput>(*this);
    Inputs.push_back(std::move(input));
  }
  for (int i = 0; i < positions.DistributionCount(); ++i)
    (void)Inputs[static_cast<std::size_t>(i)]->InitFromFormula(positions.DistributionStart[static_cast<std::size_t>(i)],
                                                               positions.DistributionEnd[static_cast<std::size_t>(i)], i + 1);
  if (positions.HasOutput) {
    Output = std::make_unique<ModelOutput>(*this);
    (void)Output->InitFromFormula(positions.OutputStart, positions.OutputEnd);
  }
  // Clear has taken the former counts off, so going from 2 inputs to 3 changes the sheet's total
  // by one.
  Parent->NumInputs += positions.DistributionCount();
  Parent->NumOutputs += positions.HasOutput ? 1 : 0;
  model().RefreshExplorer();
  return 0;
}

// Swaps one function and keeps the input and output objects, so pointers to them stay valid,
// unlike after UpdateFormula. The start and end are copies, so moving the caller's own positions
// below does not affect the comparison.
ErrorCode ModelCell::ReplaceFormulaText(const std::string& text, int start, int end) {
  std::string written = ReplaceRange(formula, start, end, text);
  ExcelApplication* excel = model().project().Parent().program().excel.get();
  if (!excel || excel->SetCellFormula(QualifiedAddress(false), written, true) != 0) return errors::FormulaNotWritten;
  const int shift = static_cast<int>(written.size()) - static_cast<int>(formula.size());
  formula = written;
  if (shift == 0) return 0;
  // Only positions at or after the old end move. If the function at 2 to 16 grows by 3, its start
  // stays at 2 and its end becomes 19, and a function that started at 18 now starts at 21. A
  // function around the replaced one keeps its start and moves its end.
  const auto move = [&](int& position) {
    if (position >= end) position += shift;
  };
  for (auto& input : Inputs) move(input->StartPos), move(input->EndPos);
  if (Output) move(Output->StartPos), move(Output->EndPos);
  return 0;
}

ErrorCode ModelCell::RemoveOutput() {
  if (!Output) return 0;
  // In "=VexaOutput()+A1" cutting the call leaves "=+A1"; the sign and the joining "+" are then
  // stripped and "=A1" is written. When nothing but "=" is left, the cell is emptied.
  std::string rest = Trim(ReplaceRange(formula, Output->StartPos, Output->EndPos, ""));
  if (rest == "=") {
    rest.clear();
  } else {
    rest = Trim(StripPrefixChar(Trim(StripLeadingEquals(rest)), '+'));
    rest = "=" + rest;
  }
  // Goes through the full rebuild, since the remaining functions have moved and the output object
  // has to go.
  return UpdateFormula(rest, false);
}

// Returns 0 to go on, 2 to stop, and 3 to stop after the user has agreed to a new listing. After
// anything but 0 the caller must not rely on its cell pointer.
ErrorCode ModelCell::CheckConsistencyWithExcel(int InitOrApplyMode, int cellOrMatrix) {
  // A re-listing that comes in while the spreadsheet is asked or a question below is up (List Outputs and
  // Inputs pressed meanwhile) replaces this cell: past this point only copies and the model are used, and the
  // caller, who holds the cell, is told to stop.
  Model& owner = model();
  // Construct raises this count before it clears the tree, so a changed value tells that this cell
  // may be gone without touching it.
  const int64_t rebuilds = owner.Rebuilds();
  const std::string where = QualifiedAddress(true), stored = formula;
  ExcelApplication* excel = owner.project().Parent().program().excel.get();
  const ErrorCode check = excel ? excel->CheckCell(QualifiedAddress(false), stored) : errors::NoSpreadsheet;
  const auto goOn = [&] { return owner.Rebuilds() == rebuilds ? 0 : 2; };
  ErrorCode result = 0;
  switch (check) {
    case 0: return goOn();
    case errors::InvalidReference:
      // In mode 1 a cell that no longer exists is no obstacle and nobody is asked.
      if (InitOrApplyMode == 1) return goOn();
      result = AskQuestion("The cell " + where +
                               " no longer exists.  Do you want to update the list of outputs and inputs?",
                           false)
                   ? 3
                   : 2;
      break;
    case errors::CellLocked:
      ShowMessage("The cell " + where + " is locked and can not be edited.");
      return 2;
    case errors::FormulaChanged:
      if (InitOrApplyMode == 0) {
        result = AskQuestion("The formula in cell " + where +
                                 " has changed since the input and outputs list was generated.  To perform this "
                                 "action, you need to update this list and try again.\n\nUpdate Now?",
                             true)
                     ? 3
                     : 2;
      } else if (cellOrMatrix != 0) {
        ShowMessage("The formula in cell " + where + " has changed since you started editing this correlation.");
        return 2;
      } else {
        // Even a yes passes through goOn, because the list may have been rebuilt while the
        // question was up.
        return AskQuestion("The formula in cell " + where +
                               " has changed since the input and outputs list was generated.  Are you sure you want "
                               "to apply the new formula?",
                           true)
                   ? goOn()
                   : 2;
      }
      break;
    default:
      ReportCode(check);
      return 2;
  }
  // Left to the end, as the new listing may destroy this cell; only locals are used from here on.
  // The outcome of the rescan does not change the 3.
  if (result == 3) (void)owner.Rescan(true);
  return result;
}

bool ModelCell::BeingEditedInOpenWindow() const {
  if (BeingEditedInDistributionWindow) return true;
  return std::any_of(Inputs.begin(), Inputs.end(),
                     [](const auto& input) { return input->BeingEditedInCorrelationWindow; });
}

// Goes by workbook, sheet, row and column, with 1 for this cell first. The row counts before the
// column, so B1 comes before A2. An address that cannot be read gives 0.
int ModelCell::Compare(const ModelCell& other) const {
  if (const int order = Order(workbook().index(), other.workbook().index())) return order;
  if (const int order = Order(Parent->index(), other.Parent->index())) return order;
  int64_t row = 0, column = 0, otherRow = 0, otherColumn = 0;
  if (!RowAndColumn(address, row, column) || !RowAndColumn(other.address, otherRow, otherColumn)) return 0;
  if (const int order = Order(row, otherRow)) return order;
  return Order(column, otherColumn);
}

// ---- sheets and workbooks -----------------------------------------------------------------------------------

ModelCell* ModelWorksheet::Cell(const std::string& address) const {
  for (const auto& cell : Cells)
    if (EqualsNoCase(cell->address, address)) return cell.get();
  return nullptr;
}

// The pointer is set only on success. Cells are held through unique_ptr, so it stays valid when
// the list grows. Addresses are stored in capitals, and lookups ignore case anyway.
ErrorCode ModelWorksheet::AddNewCell(const std::string& address, ModelCell*& cell) {
  if (Cell(address)) return errors::CellExists;
  auto added = std::make_unique<ModelCell>(*this);
  added->address = UpperCase(address);
  cell = added.get();
  Cells.push_back(std::move(added));
  return 0;
}

// A position from 1 worked out at each call, not a lasting identity.
int ModelWorksheet::index() const { return IndexOf(Parent->Worksheets, this); }

ModelWorksheet* ModelWorkbook::Worksheet(const std::string& name) const {
  for (const auto& sheet : Worksheets)
    if (EqualsNoCase(sheet->Name, name)) return sheet.get();
  return nullptr;
}

// The same name in another case counts as existing, since the lookup ignores case.
ErrorCode ModelWorkbook::AddNewWorksheet(const std::string& name, ModelWorksheet*& sheet) {
  if (Worksheet(name)) return errors::WorksheetExists;
  auto added = std::make_unique<ModelWorksheet>(*this);
  added->Name = name;
  sheet = added.get();
  Worksheets.push_back(std::move(added));
  // A second sheet puts the sheet names into the first sheet's addresses.
  if (Worksheets.size() == 2) Parent->RefreshExplorer();
  return 0;
}

// Changes when AddNewWorkbook inserts a workbook ahead of this one, so it should not be kept
// across such a call.
int ModelWorkbook::index() const { return IndexOf(Parent->Workbooks, this); }

// The prefix keeps the two branches of one workbook apart in the tree.
std::string ModelWorkbook::KeyName(bool inputs) const { return (inputs ? "inputroot:" : "outputroot:") + Name; }

std::string ModelWorkbook::displayString(bool inputs) const {
  const std::string side = inputs ? "Inputs" : "Outputs";
  return Parent->Workbooks.size() > 1 ? side + " " + Name : side;
}

// ---- the model ----------------------------------------------------------------------------------------------

Model::Model(Project& project)
    : project_(project), explorer_(std::make_unique<Explorer>(*this)),
      correlations_(std::make_unique<ModelCorrelations>(*this)) {}

// Defaulted here, where the headers above give the complete types of the explorer and the
// correlations that have to be destroyed.
Model::~Model() = default;

void Model::Status(bool right, const std::string& text) { project_.Parent().SetStatusBar(right, text); }

// Takes the tree down from the outside in: first the correlation windows, then the correlations
// and ranges that point to inputs and outputs, and only then the workbooks that own them. The
// explorer's objects are plain pointers into that tree, so its nodes are emptied as well.
void Model::Clear() {
  if (PTab* tab = project_.IOTab()) CloseCorrelationWindows(tab->windows());
  correlations_->Clear();
  OutputRanges.clear();
  Workbooks.clear();
  SelectionMode = 0;
  explorer_->Clear();
}

// A call that arrives while a listing is being built must not clear the tree under it. It only
// sets constructAgain_ and returns 0, which then means noted, not done; the outer call repeats
// until no further request came in and returns the result of its last pass.
ErrorCode Model::ConstructModelFromVxkLibScan() {
  if (constructing_) {
    constructAgain_ = true;
    return 0;
  }
  constructing_ = true;
  ErrorCode result = 0;
  do {
    constructAgain_ = false;
    result = Construct();
  } while (constructAgain_);
  constructing_ = false;
  return result;
}

ErrorCode Model::Construct() {
  // Raised before Clear, so code that waits on a question sees the change as soon as its cell may
  // be gone.
  ++rebuilds_;
  Clear();
  Status(false, "Generating Inputs And Outputs List...");
  Status(true, "0%");
  int32_t inputs = 0, outputs = 0;
  // Stands when the engine offers no counting entry or the count itself fails.
  ErrorCode result = errors::EngineError;
  Status(false, "Generating Correlation List...");
  // The matrices first: the inputs join them as they are read.
  (void)correlations_->Rescan();
  if (Engine().GetNumInputsAndOutputs &&
      Engine().GetNumInputsAndOutputs(EngineInstance(), kDescriptionSet, &inputs, &outputs) == 0)
    result = ReadDescription(inputs + outputs);
  // Done on failure too, so the tree shows whatever was read and holds no nodes of the former
  // model.
  RefreshExplorer();
  if (result == 0) {
    // Only a complete listing is announced, and a table window is opened only if the tab has none
    // yet.
    project_.BroadcastWinMsg(kModelRebuilt, int32_t(0), int32_t(0));
    if (PTab* tab = project_.IOTab(); tab && !WinIOTable::Of(*tab)) (void)WinIOTable::NewIOTableWindow(*tab);
  }
  Status(false, "Ready");
  Status(true, "");
  return result;
}

// Walks the engine's description from workbooks down to functions, adding each object as it is
// read. An error ends the walk at once with the engine's code, and what was read until then stays
// in the model.
ErrorCode Model::ReadDescription(int32_t total) {
  const EngineEntries& engine = Engine();
  const int32_t h = EngineInstance();
  int32_t workbookCount = 0, done = 0;
  if (const int16_t code = engine.SetGetNumWorkbooksWithInputOrOutput(h, kDescriptionSet, kRead, &workbookCount))
    return code;
  std::vector<char> name(kTextBuffer), formula(kTextBuffer), defaultName(kTextBuffer);
  std::vector<char> matrix(kTextBuffer), instance(kTextBuffer), position(kTextBuffer), other(kTextBuffer);
  for (int32_t w = 0; w < workbookCount; ++w) {
    int32_t sheetCount = 0;
    // One buffer serves the names at every level, so it is zeroed before each read to keep the
    // previous name from showing through.
    name.assign(kTextBuffer, '\0');
    if (const int16_t code = engine.SetGetWorkbookWithInputOrOutput(h, kDescriptionSet, kRead, w, &sheetCount, name.data()))
      return code;
    auto& workbook = Workbooks.emplace_back(std::make_unique<ModelWorkbook>(*this));
    workbook->Name = Text(name);
    for (int32_t s = 0; s < sheetCount; ++s) {
      int32_t cellCount = 0;
      name.assign(kTextBuffer, '\0');
      if (const int16_t code =
              engine.SetGetSheetWithInputOrOutput(h, kDescriptionSet, kRead, w, s, &cellCount, name.data()))
        return code;
      auto& sheet = workbook->Worksheets.emplace_back(std::make_unique<ModelWorksheet>(*workbook));
      sheet->Name = Text(name);
      for (int32_t c = 0; c < cellCount; ++c) {
        int32_t inputCount = 0, outputCount = 0;
        name.assign(kTextBuffer, '\0'), formula.assign(kTextBuffer, '\0'), defaultName.assign(kTextBuffer, '\0');
        if (const int16_t code = engine.SetGetCellWithInputOrOutput(h, kDescriptionSet, kRead, w, s, c, name.data(),
                                                                    formula.data(), defaultName.data(), &inputCount,
                                                                    &outputCount))
          return code;
        auto& cell = sheet->Cells.emplace_back(std::make_unique<ModelCell>(*sheet));
        cell->address = Text(name);
        // "$B$4" becomes "B4", the form that Cell looks up and Compare can read.
        std::erase(cell->address, '$');
        cell->formula = Text(formula);
        cell->DefaultName = Text(defaultName);
        for (int32_t i = 0; i < inputCount; ++i) {
          int32_t order = 0, start = 0, end = 0;
          int16_t noName = 0, collect = 0;
          name.assign(kTextBuffer, '\0');
          if (const int16_t code = engine.SetGetInputInfo(h, kDescriptionSet, kRead, w, s, c, i, &order, &start, &end,
                                                          name.data(), &noName, &collect, matrix.data(),
                                                          instance.data(), position.data(), other.data()))
            return code;
          auto& input = cell->Inputs.emplace_back(std::make_unique<ModelInput>(*cell));
          input->StoredName = noName ? std::string(VxkLib::kNoValue) : Text(name);
          // The engine counts from 0 with an open end, the model from 1 with the end included. So
          // start 1 and end 16 become 2 and 16, and only the start needs the added one.
          input->StartPos = start + 1;
          input->EndPos = end;
          input->index = i + 1;
          // Rests on the matrix text alone: the input counts as correlated even when AttachInput
          // then finds nothing to join, as its result is not examined.
          input->Correlated = !DefinedNameText(Text(matrix)).empty();
          // The position arrives as text, and one that is not numeric leaves the field as it was
          // constructed.
          if (IsNumeric(Text(position))) input->CorrelationPosition = std::stoi(Trim(Text(position)));
          ModelCorrelationInstance* joined = nullptr;
          if (input->Correlated)
            (void)correlations_->AttachInput(*input, Trim(Text(matrix)), Unquote(Trim(Text(instance))),
                                             input->CorrelationPosition, joined);
        }
        // The model has room for one output per cell, so a second one ends the whole reading, not
        // just this cell.
        if (outputCount > 1) return errors::IllegalNumberOfOutputs;
        if (outputCount == 1) {
          int32_t order = 0, start = 0, end = 0, inRange = 0;
          int16_t flag1 = 0, flag2 = 0, noName = 0;
          std::vector<char> rangeName(kTextBuffer);
          name.assign(kTextBuffer, '\0');
          if (const int16_t code = engine.SetGetOutputInfo(h, kDescriptionSet, kRead, w, s, c, 0, &order, &start, &end,
                                                           &flag1, &flag2, name.data(), rangeName.data(), &inRange,
                                                           &noName))
            return code;
          cell->Output = std::make_unique<ModelOutput>(*cell);
          ModelOutput& output = *cell->Output;
          output.StoredName = noName ? std::string(VxkLib::kNoValue) : Text(name);
          output.RangeName = Text(rangeName);
          output.RangeIndex = inRange;
          output.StartPos = start + 1;
          output.EndPos = end;
          // The range keeps a plain pointer, which holds because the cell owns the output on the
          // heap and does not move it.
          if (!output.RangeName.empty()) AddOutputToRange(output, output.RangeName);
        }
        sheet->NumInputs += inputCount;
        sheet->NumOutputs += outputCount;
        done += inputCount + outputCount;
        // Whole percent, rounded down: 3 of 8 functions show 37%. A total of zero shows 100 and
        // avoids the division.
        Status(true, std::to_string(total > 0 ? done * 100 / total : 100) + "%");
      }
    }
  }
  return 0;
}

// Only has the spreadsheet run its listing command; 0 means that the macro ran. Callers should
// expect pointers into the model to be invalid afterwards.
ErrorCode Model::Rescan(bool showErrors) {
  ExcelApplication* excel = project_.Parent().program().excel.get();
  if (!excel) return errors::ScanFailed;
  excel->BringToForeground(false);
  return excel->RunMacro("VexaCommand_ListOutputsAndInputs", showErrors) ? 0 : errors::ScanFailed;
}

// Takes over a formula that the spreadsheet already holds, creating the cell if the model has
// none, and so writes nothing back.
ErrorCode Model::NewCellFormula(const std::string& qualifiedAddress, const std::string& formula) {
  ModelCell* cell = GetCellObject(qualifiedAddress);
  if (!cell)
    if (const ErrorCode code = CreateNewCell(qualifiedAddress, cell)) return code;
  return cell->UpdateFormula(formula, true);
}

// Needs workbook, sheet and cell in the reference. A missing workbook or sheet is added on the
// way, while a cell that exists already is an error.
ErrorCode Model::CreateNewCell(const std::string& qualifiedAddress, ModelCell*& cell) {
  ExcelRefParts parts;
  if (!VxkLib::SplitExcelRef(qualifiedAddress, parts) || parts.Workbook.empty() || parts.Sheet.empty() ||
      parts.Cell.empty())
    return errors::InvalidReference;
  ModelWorkbook* workbook = Workbook(parts.Workbook);
  if (!workbook)
    if (const ErrorCode code = AddNewWorkbook(parts.Workbook, workbook)) return code;
  ModelWorksheet* sheet = workbook->Worksheet(parts.Sheet);
  if (!sheet)
    if (const ErrorCode code = workbook->AddNewWorksheet(parts.Sheet, sheet)) return code;
  return sheet->AddNewCell(parts.Cell, cell);
}

// Takes "'[Book1.xlsx]Sheet1'!B4" apart: up to the bracket, without quote and "[", stands
// Book1.xlsx; up to the "!", without the closing quote, Sheet1; then B4. A text without a bracket
// or "!", or with an empty part, gives null, as does a cell that is not in the model.
ModelCell* Model::GetCellObject(const std::string& qualifiedAddress) const {
  const auto bracket = qualifiedAddress.find(']');
  if (bracket == std::string::npos) return nullptr;
  std::string workbook = StripPrefixChar(StripPrefixChar(qualifiedAddress.substr(0, bracket), '\''), '[');
  std::string rest = StripPrefixChar(qualifiedAddress.substr(bracket + 1), '\'');
  const auto mark = rest.find('!');
  if (mark == std::string::npos) return nullptr;
  std::string sheet = rest.substr(0, mark);
  if (!sheet.empty() && sheet.back() == '\'') sheet.pop_back();
  const std::string cell = rest.substr(mark + 1);
  if (workbook.empty() || sheet.empty() || cell.empty()) return nullptr;
  const ModelWorkbook* book = Workbook(workbook);
  const ModelWorksheet* worksheet = book ? book->Worksheet(sheet) : nullptr;
  return worksheet ? worksheet->Cell(cell) : nullptr;
}

// The kinds are the explorer's node types, 3 for outputs and 5 for inputs; others give 0. It adds
// up the sheets' running counts, so each change to a cell has to keep those right.
int32_t Model::ObjectCount(int kind) const {
  if (kind != 3 && kind != 5) return 0;
  int32_t count = 0;
  for (const auto& workbook : Workbooks)
    for (const auto& sheet : workbook->Worksheets) count += kind == 5 ? sheet->NumInputs : sheet->NumOutputs;
  return count;
}

ModelWorkbook* Model::Workbook(const std::string& name) const {
  for (const auto& workbook : Workbooks)
    if (EqualsNoCase(workbook->Name, name)) return workbook.get();
  return nullptr;
}

ErrorCode Model::AddNewWorkbook(const std::string& name, ModelWorkbook*& workbook) {
  if (Workbook(name)) return errors::WorkbookExists;
  auto added = std::make_unique<ModelWorkbook>(*this);
  added->Name = name;
  workbook = added.get();
  // Goes in before the first workbook with a greater name, so Book2 lands between Book1 and Book3.
  // This comparison heeds case, unlike the lookup above.
  const auto after = std::find_if(Workbooks.begin(), Workbooks.end(), [&](const auto& book) { return book->Name > name; });
  Workbooks.insert(after, std::move(added));
  // The roots' texts carry the workbook names once there is more than one workbook.
  RefreshExplorer();
  return 0;
}

ModelOutputRange* Model::OutputRange(const std::string& name) const {
  for (const auto& range : OutputRanges)
    if (EqualsNoCase(range->Name, name)) return range.get();
  return nullptr;
}

// Appends without looking for duplicates, so an output has to leave its former range first. The
// range takes the spelling of the output that creates it.
void Model::AddOutputToRange(ModelOutput& output, const std::string& rangeName) {
  ModelOutputRange* range = OutputRange(rangeName);
  if (!range) {
    range = OutputRanges.emplace_back(std::make_unique<ModelOutputRange>()).get();
    range->Name = rangeName;
  }
  range->Outputs.push_back(&output);
}

ErrorCode Model::RemoveOutputFromRange(ModelOutput& output, const std::string& rangeName) {
  ModelOutputRange* range = OutputRange(rangeName);
  if (!range) return errors::InvalidSelection;
  const auto member = std::find(range->Outputs.begin(), range->Outputs.end(), &output);
  if (member == range->Outputs.end()) return errors::OutputNotInRange;
  range->Outputs.erase(member);
  // A range lives only as long as it has outputs: the last one to leave destroys it, and pointers
  // to it are invalid from then on.
  if (range->Outputs.empty())
    std::erase_if(OutputRanges, [range](const auto& item) { return item.get() == range; });
  return 0;
}

// Rebuilds the whole tree rather than one node, because a single change can alter other texts,
// such as the addresses once a second sheet appears.
void Model::RefreshExplorer() { explorer_->Rebuild(); }

}  // namespace vxkmodel
