/*
 * Turns the attribute and text strings of worksheet elements into the row, column and cell records
 * of one SheetRecord. Malformed cells, references and row numbers throw BadFile, while column and
 * row formatting that cannot be used is dropped. A caller passes each row before its cells, and
 * gives cell the address it got from cellAddress, because the position runs on in row_, nextRow_
 * and nextColumn_. Shared formulas are noted as indexes into sheet_.cells and resolved in finish,
 * so cells must not be reordered or removed before it, and it must run once, after the last cell.
 */
#include "xlsx_sheet_builder.h"

#include <algorithm>
#include <charconv>

#include "formula_text.h"
#include "number_text.h"
#include "readers.h"
#include "xlsx_text.h"

namespace vexa::files {

// The whole text has to be digits: "12" gives 12, while "", "-1", "12a" and a number too large for
// 32 bits give nullopt.
std::optional<uint32_t> parseIndex(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isTrue(std::string_view text) { return text == "1" || text == "true"; }

void SheetBuilder::fail(const std::string& what) const { throw BadFile("sheet '" + sheet_.name + "': " + what); }

// An absent, malformed or out-of-range index falls back to 0, which row and cell take to mean no
// style worth keeping.
uint32_t SheetBuilder::styleOf(std::string_view s) const {
  const auto index = parseIndex(s);
  return index && *index < styles_.size() ? styles_[*index] : 0;
}

void SheetBuilder::dimension(std::string_view ref) {
  if (!ref.empty() && !parseArea(ref)) fail("dimension " + std::string(ref) + " lies outside the grid");
}

// The widths of columns set apart from the standard width, in order and without overlaps.
void SheetBuilder::column(const ColumnXml& col) {
  if (!isTrue(col.customWidth)) return;
  const auto min = parseIndex(col.min);
  const auto max = parseIndex(col.max);
  const auto width = parseNumber(col.width);
  // The range test is written negated so that a NaN width would fail it too.
  if (!min || !max || !width || *min < 1 || *max < *min || !(*width >= 0 && *width <= 255)) return;
  // From 1-based to 0-based, both ends included, and cut at the grid: min 3, max 16384 on a grid
  // of 100 columns gives 2 to 99. A range that starts past the grid ends up with first > last and
  // is dropped, as is one that starts at or before the end of the last range kept.
  const uint32_t first = *min - 1, last = std::min(*max, std::min(kMaxColumns, grid_.columns)) - 1;
  if (first > last || (!sheet_.columns.empty() && first <= sheet_.columns.back().last)) return;
  sheet_.columns.push_back({uint16_t(first), uint16_t(last), *width});
}

void SheetBuilder::protection(std::string_view sheet, std::string_view password) {
  sheet_.protectedContents = isTrue(sheet);
  uint16_t value = 0;
  // The hash is hexadecimal; text that is empty, has other characters or exceeds 16 bits leaves
  // passwordHash untouched.
  if (auto [end, ec] = std::from_chars(password.data(), password.data() + password.size(), value, 16);
      ec == std::errc() && end == password.data() + password.size())
    sheet_.passwordHash = value;
}

void SheetBuilder::reserve(uint64_t cells) {
  sheet_.cells.reserve(sheet_.cells.size() + size_t(std::min<uint64_t>(cells, kMaxCells)));
}

// A row's own height and style; formatting past the grid or past Excel's limits is left out.
void SheetBuilder::row(const RowXml& row) {
  // Without an "r" the row follows the previous one: after r="5" (index 4) it gets index 5.
  uint32_t rowIndex = nextRow_;
  if (row.r) {
    auto number = parseIndex(*row.r);
    if (!number || *number < 1 || *number > kMaxRows) fail("row number " + std::string(*row.r) + " is invalid");
    rowIndex = *number - 1;
  }
  // Only a row placed by order can get here, since an explicit number was checked above.
  if (rowIndex >= kMaxRows) fail("more rows than a sheet holds");
  nextRow_ = rowIndex + 1;
  row_ = rowIndex;
  nextColumn_ = 0;
  RowRecord record;
  record.row = rowIndex;
  if (isTrue(row.customFormat)) record.style = styleOf(row.s);
  if (isTrue(row.customHeight))
    if (auto height = parseNumber(row.ht); height && *height >= 0 && *height <= 409) record.height = height;
  // The position has already moved on, so a row whose record is dropped still counts for the rows
  // and cells after it.
  if ((record.style != 0 || record.height) && rowIndex < grid_.rows) sheet_.rows.push_back(record);
}

CellAddress SheetBuilder::cellAddress(std::optional<std::string_view> r) {
  CellAddress address{row_, nextColumn_};
  if (r) {
    auto parsed = parseCell(*r);
    if (!parsed) fail("cell reference " + std::string(*r) + " is invalid");
    address = *parsed;
  }
  if (address.column >= kMaxColumns) fail("more columns than a sheet holds");
  // A given reference resets the count: after "C7" a cell without "r" lands in column index 3.
  nextColumn_ = address.column + 1;
  return address;
}

void SheetBuilder::cell(CellXml& xml, CellAddress address) {
  CellRecord cell;
  cell.row = address.row;
  cell.column = uint16_t(address.column);
  // The cell's name only for a message: made for every cell, it was an allocation each.
  const auto where = [&] { return cellName(address.row, address.column); };
  const std::string_view type = xml.t;
  const std::string_view text = xml.value;
  // Tested before hasValue because inline text comes from its own element, not from the value.
  if (type == "inlineStr") {
    if (xml.inlineText) cell.value = std::move(*xml.inlineText);
  } else if (!xml.hasValue) {
    // no value
  } else if (type == "s") {
    auto index = parseIndex(text);
    if (!index || *index >= strings_.size())
      fail("cell " + where() + " refers to shared string " + std::string(text) + ", which does not exist");
    cell.value = strings_[*index];
  } else if (type == "str") {
    cell.value = decodeXlsxText(text);
  } else if (type == "b") {
    cell.value = isTrue(text);
  } else if (type == "e") {
    // Errors newer than the classic seven (#SPILL!, #CALC!, ...) read as #VALUE!.
    cell.value = parseErrorText(text).value_or(ErrorValue::Value);
  } else if (type == "d") {
    auto serial = isoDateToSerial(text);
    if (!serial) fail("cell " + where() + " holds a bad date '" + std::string(text) + "'");
    cell.value = *serial;
  } else if (type.empty() || type == "n") {
    if (!text.empty()) {
      auto number = parseNumber(text);
      if (!number) fail("cell " + where() + " holds a bad number '" + std::string(text) + "'");
      cell.value = *number;
    }
  } else {
    fail("cell " + where() + " has an unknown type '" + std::string(type) + "'");
  }

  // Kept apart from cell.formula, which is still empty for a shared formula's follower; without
  // the flag such a cell would be dropped below as empty.
  bool hasFormula = false;
  if (xml.hasFormula) {
    hasFormula = true;
    const std::string_view formulaType = xml.formulaType;
    cell.formula.reserve(xml.formula.size() + 1);  // room for the "=" put in front at the end
    cell.formula = xml.formula;
    if (formulaType == "shared") {
      // The cell will be stored at index sheet_.cells.size(), as a cell with a formula is either
      // appended below or throws. Indexes stay valid when the vector grows, and a follower may
      // come before its master. If several cells carry text for one id, the first is kept.
      auto id = parseIndex(xml.formulaIndex);
      if (!id) fail("cell " + where() + " has a shared formula without a valid index");
      if (cell.formula.empty())
        sharedFollowers_.emplace_back(sheet_.cells.size(), *id);
      else
        sharedMasters_.try_emplace(*id, sheet_.cells.size());
    } else if (formulaType == "array") {
      // Without a range the array covers this cell alone; a given range must start at this cell.
      const std::string_view ref = xml.formulaRef;
      auto area = parseArea(ref.empty() ? std::string_view(where()) : ref);
      if (!area || !(area->first == address))
        fail("cell " + where() + " has a bad array range '" + std::string(ref) + "'");
      // The budget takes the range less this cell, which is counted when stored: A1:B3 adds 3 * 2
      // - 1 = 5 here and 1 later.
      cell.arrayRange = areaName(*area);
      // The formula fills every cell of its range when calculated: they count as cells with content.
      budget_.addCells(
          uint64_t(area->last.row - area->first.row + 1) * (area->last.column - area->first.column + 1) - 1, 0);
    } else if (formulaType == "dataTable") {
      cell.formula.clear();  // what-if tables keep their values only
      hasFormula = false;
    }
  }
  cell.style = styleOf(xml.s);
  if (!hasFormula && std::holds_alternative<Empty>(cell.value)) {
    // A cell with nothing but its style is kept where it lies on the grid.
    if (cell.style == 0 || address.row >= grid_.rows || address.column >= grid_.columns) return;
    budget_.addCells(1, 0);
    sheet_.cells.push_back(std::move(cell));
    return;
  }
  // Content past the grid is an error, whereas a cell with only a style was quietly left out
  // above.
  if (address.row >= grid_.rows || address.column >= grid_.columns)
    throw BadFile(outsideGridText(sheet_.name, address.row, address.column, grid_));
  const bool shared = type == "s";  // its text counted once with the shared strings
  budget_.addCells(1, shared ? cell.formula.size() : cellTextBytes(cell));
  sheet_.cells.push_back(std::move(cell));
}

void SheetBuilder::finish() {
  // Followers copy their master's text while it is still bare, so this loop must come before the
  // one that completes the formulas.
  for (const auto& [cellIndex, id] : sharedFollowers_) {
    auto master = sharedMasters_.find(id);
    CellRecord& cell = sheet_.cells[cellIndex];
    if (master == sharedMasters_.end())
      fail("shared formula " + std::to_string(id) + " in " + cellName(cell.row, cell.column) + " has no first cell");
    const CellRecord& first = sheet_.cells[master->second];
    // Each expanded copy is charged before it is made, as cell counted the follower with an empty
    // formula.
    budget_.addText(first.formula.size());
    // The shift is signed, since a follower may lie above or left of its master: from B2 to D5 it
    // is 3 rows and 2 columns.
    cell.formula = shiftFormula(first.formula, int64_t(cell.row) - first.row, int64_t(cell.column) - first.column);
  }
  for (auto& cell : sheet_.cells)
    if (!cell.formula.empty()) makeCellFormula(cell.formula);
  auto& rows = sheet_.rows;
  const auto before = [](const RowRecord& a, const RowRecord& b) { return a.row < b.row; };
  // Rows may arrive out of order or repeated; the stable sort keeps equal rows in file order, so
  // the first record of a repeated row survives.
  std::stable_sort(rows.begin(), rows.end(), before);
  rows.erase(
      std::unique(rows.begin(), rows.end(), [](const RowRecord& a, const RowRecord& b) { return a.row == b.row; }),
      rows.end());
}

}  // namespace vexa::files
