/*
 * Collects the functions met by a workbook scan into a tree of workbooks, sheets and cells, then
 * orders and numbers them. AddInput and AddOutput both go through FindOrAddCell, which compares
 * only with the last workbook, sheet and cell, so functions have to arrive grouped by place. The
 * tree owns the records, while the flat lists inputs_ and outputs_ point into it and are the only
 * part that gets sorted. MarkSharedRangeNames has to run before SortAndNumber, because
 * CompareOutputs reads the flag it sets. ClearInventory invalidates all references and pointers
 * handed out before.
 */
#include "model_inventory.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <new>

#include "call_excel.h"
#include "reference_text.h"
#include "value_conversion.h"

namespace kestra {
namespace {

int CompareNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()); }

// Compares instead of subtracting: a difference of unsigned rows would wrap, and one of distant
// signed positions could overflow.
template <typename T>
int Ascending(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// The base-10 number at the start of the text (blanks and a sign allowed), or kNoPositionInRange.
int32_t PositionFromText(const std::string& text) {
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // A digit has to follow the optional sign, since strtoll answers 0 for a text without a number
  // and that would look like a real position 0. " 12abc" gives 12; "abc", "-" and an empty text
  // give kNoPositionInRange.
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return kNoPositionInRange;
  // A number of 2147483647 or more ends up equal to kNoPositionInRange and so sorts together with
  // the texts that hold no number.
  const long long value = std::strtoll(p, nullptr, 10);
  // Beyond 32 bits the number saturates instead of wrapping into another position.
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// Only the first area of a multiple reference counts. An xltypeSRef carries no sheet id, so
// sheetId stays 0 for it, and any other type leaves row and column at 0 too.
CellPlace PlaceOfReference(const XLOPER& reference) {
  CellPlace place;
  const XLREF* area = nullptr;
  if (TypeOf(reference) == xltypeRef && reference.val.mref.lpmref != nullptr && reference.val.mref.lpmref->count > 0) {
    area = &reference.val.mref.lpmref->reftbl[0];
    place.sheetId = reference.val.mref.idSheet;
  } else if (TypeOf(reference) == xltypeSRef) {
    area = &reference.val.sref.ref;
  }
  if (area != nullptr) {
    place.row = static_cast<uint32_t>(area->rwFirst);
    place.column = static_cast<uint32_t>(area->colFirst);
  }
  // The name is copied into the local buffer before the spreadsheet's result is freed; the place
  // keeps its own string.
  XLOPER sheet{};
  CallExcel(xlSheetNm, &sheet, 1, const_cast<XLOPER*>(&reference));
  char name[256] = "";
  XloperToCString(&sheet, name, sizeof name);
  FreeXloper(&sheet);
  place.sheetName = name;
  return place;
}

// Returns the last cell when the place is the same, so several functions in one formula share one
// cell record. The formulas passed with a later function of that cell are then ignored, and the
// first ones stay.
InventoryCell& ModelInventory::FindOrAddCell(const CellPlace& place, const std::string& userFormula,
                                             const std::string& parsedFormula) {
  // "[Book]Sheet" or "'[Book]Sheet'"; a name without brackets is all sheet, in a nameless workbook.
  const std::string& answer = place.sheetName;
  // "'[Book1.xls]Sheet1'" is taken apart into the book "Book1.xls" and the rest "Sheet1'"; the
  // opening apostrophe stands before the bracket and drops out with it. Without brackets, "'My
  // Sheet'" loses its opening apostrophe through the substr below.
  const bool quoted = !answer.empty() && answer.front() == '\'';
  std::string book, sheetName;
  const std::size_t open = answer.find('[');
  const std::size_t close = answer.find(']', open == std::string::npos ? 0 : open);
  if (open != std::string::npos && close != std::string::npos) {
    book = answer.substr(open + 1, close - open - 1);
    sheetName = answer.substr(close + 1);
  } else {
    sheetName = answer.substr(quoted ? 1 : 0);
  }
  // The closing apostrophe is still at the end of the sheet name in both branches, so it is
  // removed here once.
  if (quoted && !sheetName.empty()) sheetName.pop_back();

  // Looks only at the last workbook: one that comes up again after another gets a second node with
  // the same name. The sheet and cell tests below work the same way.
  if (workbooks_.empty() || workbooks_.back()->name != book) {
    workbooks_.push_back(std::make_unique<InventoryWorkbook>());
    workbooks_.back()->name = book;
  }
  InventoryWorkbook& workbook = *workbooks_.back();
  if (workbook.sheets.empty() || workbook.sheets.back()->name != sheetName) {
    auto sheet = std::make_unique<InventorySheet>();
    sheet->name = sheetName;
    sheet->sheetId = place.sheetId;
    // The sheet's 0-based rank within its workbook, in scan order; CompareCellPosition sorts by
    // it, not by the sheet's name.
    sheet->index = workbook.sheets.empty() ? 0 : workbook.sheets.back()->index + 1;
    sheet->workbook = &workbook;
    workbook.sheets.push_back(std::move(sheet));
  }
  InventorySheet& sheet = *workbook.sheets.back();
  if (!sheet.cells.empty() && sheet.cells.back()->column == place.column && sheet.cells.back()->row == place.row)
    return *sheet.cells.back();
  auto cell = std::make_unique<InventoryCell>();
  cell->column = place.column;
  cell->row = place.row;
  cell->userFormula = userFormula;
  cell->parsedFormula = parsedFormula;
  cell->sheet = &sheet;
  // Nodes live on the heap behind unique_ptr, so the back pointers and the returned reference stay
  // valid when the vectors grow.
  sheet.cells.push_back(std::move(cell));
  ++cellCount;
  return *sheet.cells.back();
}

InventoryInput& ModelInventory::AddInput(const CellPlace& place, FunctionSpan span, const InputProperties& properties,
                                         const std::string& userFormula, const std::string& parsedFormula) {
  InventoryCell& cell = FindOrAddCell(place, userFormula, parsedFormula);
  auto input = std::make_unique<InventoryInput>();
  input->cell = &cell;
  // Both numbers start as the order of adding. SortAndNumber later rewrites index, while
  // creationIndex stays and breaks ties between functions of the same cell.
  input->creationIndex = input->index = static_cast<int32_t>(inputs_.size());
  input->functionStart = span.start;
  input->functionEnd = span.end;
  input->hasNoName = properties.name == nullptr;
  if (properties.name != nullptr) input->name = *properties.name;
  input->collect = properties.collect;
  input->corrmatText1 = properties.corrmatText1;
  input->corrmatText3 = properties.corrmatText3;
  input->corrmatText2 = properties.corrmatText2;
  input->dependencyText = properties.dependencyText;
  // Tested before the input is attached, so a cell with three inputs is counted once, at its
  // first.
  if (cell.inputs.empty()) ++cellsWithInputs;
  // The plain pointer has to be listed before the move below empties `input`; the record itself
  // does not change its address.
  inputs_.push_back(input.get());
  cell.inputs.push_back(std::move(input));
  return *inputs_.back();
}

InventoryOutput& ModelInventory::AddOutput(FunctionSpan span, const CellPlace& place, const std::string* name,
                                           const std::string* rangeName, const std::string& positionText,
                                           const std::string& userFormula, const std::string& parsedFormula) {
  InventoryCell& cell = FindOrAddCell(place, userFormula, parsedFormula);
  auto output = std::make_unique<InventoryOutput>();
  output->cell = &cell;
  output->creationIndex = output->index = static_cast<int32_t>(outputs_.size());
  output->functionStart = span.start;
  output->functionEnd = span.end;
  output->hasNoName = name == nullptr;
  if (name != nullptr) output->name = *name;
  output->inRange = rangeName != nullptr;
  if (rangeName != nullptr) output->rangeName = *rangeName;
  // Outside a range the position text is ignored and the position is 0.
  output->positionInRange = output->inRange ? PositionFromText(positionText) : 0;
  if (cell.outputs.empty()) ++cellsWithOutputs;
  outputs_.push_back(output.get());
  cell.outputs.push_back(std::move(output));
  return *outputs_.back();
}

// Workbook and sheet nodes are created on the way to a first cell, so after an add the last of
// each has a last child. On an empty inventory the back() calls are undefined.
InventoryCell& ModelInventory::LastCell() { return *workbooks_.back()->sheets.back()->cells.back(); }

void ModelInventory::SetLastCellLabel(const std::string& text) { LastCell().label = text; }

void ModelInventory::AppendLastCellWorkingFormula(const std::string& text) { LastCell().workingFormula += text; }

// Finds range names used in more than one workbook by sorting the range outputs by name and
// examining each run of equal names. Only `entries` is sorted; outputs_ keeps its order.
int16_t ModelInventory::MarkSharedRangeNames() {
  struct Entry {
    const std::string* rangeName;
    const InventoryWorkbook* workbook;
    InventoryOutput* output;
  };
  std::vector<Entry> entries;
  // Only the collecting can run out of memory, and no flag has been written by then; stable_sort
  // falls back to a slower way when it gets no buffer.
  try {
    for (InventoryOutput* output : outputs_)
      if (output->inRange) entries.push_back({&output->rangeName, output->cell->sheet->workbook, output});
  } catch (const std::bad_alloc&) {
    return 12;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return CompareNoCase(*a.rangeName, *b.rangeName) < 0; });
  // Each pass takes one run of names that are equal without regard to case, from first to end - 1.
  // "Sales" in one workbook and "SALES" in another form a run of two, and both are marked.
  for (std::size_t first = 0; first < entries.size();) {
    std::size_t end = first + 1;
    while (end < entries.size() && CompareNoCase(*entries[end].rangeName, *entries[first].rangeName) == 0) ++end;
    bool shared = false;
    for (std::size_t k = first; k < end; ++k) shared = shared || entries[k].workbook != entries[first].workbook;
    // Writes false as well as true, so a repeated call replaces earlier marks.
    for (std::size_t k = first; k < end; ++k) entries[k].output->rangeNameInSeveralWorkbooks = shared;
    first = end;
  }
  return 0;
}

// Both comparisons end in creationIndex, which differs for each record of a list, so no two
// records tie and the unstable std::sort still gives one definite order.
void ModelInventory::SortAndNumber(bool collectFirst) {
  std::sort(outputs_.begin(), outputs_.end(),
            [](const InventoryOutput* a, const InventoryOutput* b) { return CompareOutputs(*a, *b) < 0; });
  std::sort(inputs_.begin(), inputs_.end(), [collectFirst](const InventoryInput* a, const InventoryInput* b) {
    return CompareInputs(*a, *b, collectFirst) < 0;
  });
  for (std::size_t i = 0; i < inputs_.size(); ++i) inputs_[i]->index = static_cast<int32_t>(i);
  for (std::size_t i = 0; i < outputs_.size(); ++i) outputs_[i]->index = static_cast<int32_t>(i);
}

// Appends to textList without clearing it; the result counts the outputs, not the entries of the
// list.
int32_t ModelInventory::ListOutputAddresses(std::vector<std::string>& textList) const {
  for (const InventoryOutput* output : outputs_) textList.push_back(CellFullAddress(*output->cell));
  return static_cast<int32_t>(outputs_.size());
}

// The callback may change the cell it gets but must not add or clear cells, as that would
// invalidate the iterators of these loops.
int16_t ModelInventory::ForEachCell(const std::function<int16_t(ModelInventory&, InventoryCell&)>& callback) {
  for (auto& workbook : workbooks_)
    for (auto& sheet : workbook->sheets)
      for (auto& cell : sheet->cells)
        if (const int16_t result = callback(*this, *cell); result != 0) return result;
  return 0;
}

void ModelInventory::ClearInventory() {
  // The flat lists go first because they point into the tree that is destroyed after them.
  inputs_.clear();
  outputs_.clear();
  workbooks_.clear();
  cellCount = cellsWritten = cellsWithInputs = cellsWithOutputs = 0;
}

ModelInventory& Inventory(int16_t set) {
  static ModelInventory inventories[2];
  return inventories[set != 0 ? 1 : 0];
}

// Rows are stored from 0 and written from 1: column 1, row 6 gives "$B$7".
std::string CellAddressText(const InventoryCell& cell) {
  return "$" + ColumnLetters(static_cast<int16_t>(cell.column)) + "$" + std::to_string(cell.row + 1);
}

std::string CellFullAddress(const InventoryCell& cell) {
  return SheetQualifier(cell.sheet->workbook->name, cell.sheet->name) + CellAddressText(cell);
}

std::string TextSlice(std::string_view text, int32_t from, int32_t to) {
  const auto size = static_cast<int32_t>(text.size());
  // `from` is clamped first and then serves as the lower bound for `to`, so a reversed range gives
  // an empty text instead of a negative length. For "abcdef", -3 to 2 gives "ab" and 4 to 2 gives
  // nothing.
  from = std::clamp(from, 0, size);
  to = std::clamp(to, from, size);
  return std::string(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

// Sorts by workbook name, sheet rank, row and then column, so B1 comes before A2.
int CompareCellPosition(const InventoryCell& a, const InventoryCell& b) {
  if (int c = CompareNoCase(a.sheet->workbook->name, b.sheet->workbook->name)) return c;
  if (int c = Ascending(a.sheet->index, b.sheet->index)) return c;
  if (int c = Ascending(a.row, b.row)) return c;
  return Ascending(a.column, b.column);
}

int CompareInputs(const InventoryInput& a, const InventoryInput& b, bool collectFirst) {
  if (collectFirst && a.collect != b.collect) return a.collect ? -1 : 1;
  if (int c = CompareCellPosition(*a.cell, *b.cell)) return c;
  return Ascending(a.creationIndex, b.creationIndex);
}

// Outputs with a range name shared between workbooks come first, ordered by name across those
// workbooks. The rest go workbook by workbook: range outputs by name and position, then single
// cells by place.
int CompareOutputs(const InventoryOutput& a, const InventoryOutput& b) {
  auto byRange = [](const InventoryOutput& x, const InventoryOutput& y) {
    if (int c = CompareNoCase(x.rangeName, y.rangeName)) return c;
    if (int c = Ascending(x.positionInRange, y.positionInRange)) return c;
    return Ascending(x.creationIndex, y.creationIndex);
  };
  if (a.rangeNameInSeveralWorkbooks != b.rangeNameInSeveralWorkbooks) return a.rangeNameInSeveralWorkbooks ? -1 : 1;
  // The flags are equal from here on, so testing a's alone is enough; the same holds for inRange
  // further down.
  if (a.rangeNameInSeveralWorkbooks) return byRange(a, b);
  if (int c = CompareNoCase(a.cell->sheet->workbook->name, b.cell->sheet->workbook->name)) return c;
  if (a.inRange != b.inRange) return a.inRange ? -1 : 1;
  if (a.inRange) return byRange(a, b);
  if (int c = CompareCellPosition(*a.cell, *b.cell)) return c;
  return Ascending(a.creationIndex, b.creationIndex);
}

}  // namespace kestra
