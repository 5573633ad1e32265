// The formatting and protection of a sheet's cells, rows and columns, and the book's table of cell styles.
#include <algorithm>

#include "vexa/host/workbook.h"

namespace vexa::host {

// Equal styles share one index. A new style gets the table's current size as its index, which is
// the place push_back then puts it: with 3 styles stored, the next is 3. Both containers must grow
// together for this to hold.
uint32_t Workbook::styleIndex(const files::CellStyle& style) {
  auto [at, added] = styleIndex_.try_emplace(style, uint32_t(styles_.size()));
  if (added) styles_.push_back(style);
  return at->second;
}

const files::CellStyle& Sheet::style(uint32_t row, uint16_t column) const {
  return workbook_.styles()[styleIndexAt(row, column)];
}

// A cell's own entry wins over its row's style, even when that entry is 0; with neither, the
// default style 0 applies.
uint32_t Sheet::styleIndexAt(uint32_t row, uint16_t column) const {
  if (auto cell = cellStyles_.find({row, column}); cell != cellStyles_.end()) return cell->second;
  if (auto line = rowFormats_.find(row); line != rowFormats_.end()) return line->second.style;
  return 0;
}

// Applies the change to each style already in force, so attributes it does not touch survive.
// Whole rows are recorded once per row; other areas get entries per cell, and an area that spans
// all rows and all columns is also handled by cells.
void Sheet::format(const RangeRef& area, const std::function<void(files::CellStyle&)>& change) {
  const auto restyle = [&](uint32_t current) {
    // Worked on as a copy, since the table's entry may be shared by other cells and rows.
    files::CellStyle style = workbook_.styles()[current];
    change(style);
    return workbook_.styleIndex(style);
  };
  const bool entireRows = area.column1 == 0 && area.column2 == kColumnCount - 1;
  const bool entireColumns = area.row1 == 0 && area.row2 == kRowCount - 1;
  if (entireRows && !entireColumns) {
    for (uint32_t row = area.row1; row <= area.row2; ++row) {
      RowFormat& line = rowFormats_[row];
      line.style = restyle(line.style);
    }
  }
  // Cells with a style of their own change with the rest.
  for (auto cell = cellStyles_.lower_bound({area.row1, 0}); cell != cellStyles_.end() && cell->first.first <= area.row2;
       ++cell)
    if (cell->first.second >= area.column1 && cell->first.second <= area.column2) cell->second = restyle(cell->second);
  // The rows' new styles already reach their cells without an entry, so none are made.
  if (entireRows && !entireColumns) return;
  uint32_t lastRow = area.row2;
  if (entireColumns) {
    // As far as the sheet reaches: its used cells, styled cells and rows of their own.
    const auto used = usedRange();
    // With used cells down to row 9 and a formatted row 20, the loop runs through row 20; on an
    // empty sheet it covers row 0 alone.
    lastRow = std::max(used ? used->row2 : 0, lastFormattedRow().value_or(0));
  }
  for (uint32_t row = area.row1; row <= lastRow; ++row)
    for (uint32_t column = area.column1; column <= area.column2; ++column) {
      const auto key = std::pair(row, uint16_t(column));
      if (cellStyles_.contains(key)) continue;  // changed above
      const auto line = rowFormats_.find(row);
      const uint32_t inherited = line == rowFormats_.end() ? 0 : line->second.style;
      // A cell that the change leaves as its row draws it needs no style of its own.
      if (const uint32_t style = restyle(inherited); style != inherited) cellStyles_.emplace(key, style);
    }
}

// Drops the cells' own styles first, then deals with the rows' styles beneath them, which would
// otherwise show through.
void Sheet::clearFormats(const RangeRef& area) {
  std::erase_if(cellStyles_,
                [&](const auto& cell) { return area.contains(area.sheet, cell.first.first, cell.first.second); });
  // Clearing columns 2 to 3 of a row with style 5 writes 0 into those two cells, so styleIndexAt
  // stops there and the rest of the row keeps 5.
  if (area.column1 != 0 || area.column2 != kColumnCount - 1) {
    // Cells of a formatted row keep the default style against the row's.
    for (uint32_t row = area.row1; row <= area.row2; ++row)
      if (auto line = rowFormats_.find(row); line != rowFormats_.end() && line->second.style != 0)
        for (uint32_t column = area.column1; column <= area.column2; ++column) cellStyles_[{row, uint16_t(column)}] = 0;
    return;
  }
  for (auto line = rowFormats_.lower_bound(area.row1); line != rowFormats_.end() && line->first <= area.row2;) {
    line->second.style = 0;
    // A row with a height keeps its entry; otherwise it is erased, and erase returns the next
    // position, so the loop advances either way.
    line = line->second.height ? std::next(line) : rowFormats_.erase(line);
  }
}

// Does nothing on a protected sheet, so a second call cannot replace the password in force.
void Sheet::protect(std::string_view password) {
  if (!protected_) setProtection(true, files::sheetPasswordHash(password));
}

// A sheet that is not protected accepts any password and reports success.
bool Sheet::unprotect(std::string_view password) {
  if (protected_ && passwordHash_ != files::sheetPasswordHash(password)) return false;
  setProtection(false, 0);
  return true;
}

// The keys are ordered by row first, so the last entry of each map holds its greatest row. Rows
// with just a height count too, and no value means no entries, as distinct from row 0.
std::optional<uint32_t> Sheet::lastFormattedRow() const {
  std::optional<uint32_t> last;
  if (!cellStyles_.empty()) last = std::prev(cellStyles_.end())->first.first;
  if (!rowFormats_.empty()) last = std::max(last.value_or(0), std::prev(rowFormats_.end())->first);
  return last;
}

// No value both for a row without an entry and for one that has a style alone.
std::optional<double> Sheet::rowHeight(uint32_t row) const {
  const auto line = rowFormats_.find(row);
  return line == rowFormats_.end() ? std::nullopt : line->second.height;
}

void Sheet::setRowHeight(uint32_t row, std::optional<double> points) {
  if (points) {
    rowFormats_[row].height = points;
  } else if (auto line = rowFormats_.find(row); line != rowFormats_.end()) {
    line->second.height.reset();
    // An entry with neither height nor style would still count in lastFormattedRow and rowRecords,
    // so it goes.
    if (line->second.style == 0) rowFormats_.erase(line);
  }
}

std::optional<double> Sheet::columnWidth(uint16_t column) const {
  const auto width = columnWidths_.find(column);
  return width == columnWidths_.end() ? std::nullopt : std::optional(width->second);
}

void Sheet::setColumnWidth(uint16_t column, std::optional<double> characters) {
  if (characters)
    columnWidths_[column] = *characters;
  else
    columnWidths_.erase(column);
}

void Sheet::forEachStyledCell(const std::function<void(uint32_t, uint16_t, uint32_t)>& visit) const {
  for (const auto& [cell, style] : cellStyles_) visit(cell.first, cell.second, style);
}

std::vector<files::RowRecord> Sheet::rowRecords() const {
  std::vector<files::RowRecord> records;
  for (const auto& [row, line] : rowFormats_) records.push_back({row, line.height, line.style});
  return records;
}

// Joins neighbouring columns of equal width into one record: columns 2, 3 and 4 at width 10 and
// column 6 at 10 give 2 to 4 and 6 to 6, as the gap at 5 ends the run.
std::vector<files::ColumnRecord> Sheet::columnRecords() const {
  std::vector<files::ColumnRecord> records;
  for (const auto& [column, width] : columnWidths_) {
    if (!records.empty() && records.back().last + 1 == column && records.back().width == width)
      records.back().last = column;
    else
      records.push_back({column, column, width});
  }
  return records;
}

// An index outside the style table is ignored, so lookups by stored index stay in range; the
// styles must therefore be in the table before the cells are set.
void Sheet::setStyleIndex(uint32_t row, uint16_t column, uint32_t style) {
  if (style < workbook_.styles().size()) cellStyles_[{row, column}] = style;
}

// Overwrites both height and style of the row. A style index outside the table becomes the default
// 0, while the height is still taken.
void Sheet::setRowRecord(const files::RowRecord& record) {
  RowFormat& line = rowFormats_[record.row];
  line.height = record.height;
  line.style = record.style < workbook_.styles().size() ? record.style : 0;
}

}  // namespace vexa::host
