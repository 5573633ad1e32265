/*
 * Carries out operations on a grid: colours, locks, borders, column widths, clipboard edits,
 * selection, and loading spreadsheet values. Row 0 and column 0 are the headings and cells count
 * from 1, while -1 in a block stands for whole rows or columns. Column widths are kept in the
 * grid's own units, so pixel sizes are divided by colWidthUnit() before they are compared or
 * shared out. FitColumnsToPaneKeepingTexts builds on FitColumnsToPane, which in turn calls
 * FitColumnsToWidth. RangeValues reads from the spreadsheet, whereas the two Load functions take
 * texts already fetched.
 */
#include "spread_util.h"

#include <QApplication>
#include <QMimeData>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include <vexa/automation/objects.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/windows.h>

namespace vxkmodel::SpreadUtil {
namespace {

// A negative end reaches the last row or column and a start below 1 is raised to 1, so headings
// keep their text. In a grid of 10 columns and 50 rows, a block of four -1 values clears columns
// 1..10 of rows 1..50.
void Clear(vexa::ui::Grid& grid, const vexa::ui::GridBlock& block) {
  const int32_t lastRow = block.row2 < 0 ? grid.maxRows() : block.row2;
  const int32_t lastCol = block.col2 < 0 ? grid.maxCols() : block.col2;
  grid.setRedraw(false);
  for (int32_t row = std::max(block.row, 1); row <= lastRow; ++row)
    for (int32_t col = std::max(block.col, 1); col <= lastCol; ++col) grid.setText(col, row, "");
  grid.setRedraw(true);
}

// The grid's redraw held off while it lives, also when what it guards throws.
class RedrawOff {
 public:
  explicit RedrawOff(vexa::ui::Grid& grid) : grid_(grid) { grid_.setRedraw(false); }
  ~RedrawOff() { grid_.setRedraw(true); }
  // A copy would switch redraw back on when it died, while the first object was still holding it
  // off.
  RedrawOff(const RedrawOff&) = delete;
  RedrawOff& operator=(const RedrawOff&) = delete;

 private:
  vexa::ui::Grid& grid_;
};

// The sum of the widths of columns 1..last other than those given.
double WidthsExcept(const vexa::ui::Grid& grid, int32_t skip1, int32_t skip2) {
  // Columns count from 1, so passing 0 as a skip leaves nothing out.
  double sum = 0;
  for (int32_t col = 1; col <= grid.maxCols(); ++col)
    if (col != skip1 && col != skip2) sum += grid.colWidthInUnits(col);
  return sum;
}

}  // namespace

void ResetColors(vexa::ui::Grid& grid, bool lockedGrey) {
  const QPalette palette = QApplication::palette();
  const QColor text = palette.color(QPalette::Active, QPalette::Text);
  // Without lockedGrey the locked cells get the ordinary text colour and look like the rest.
  grid.setColors(palette.color(QPalette::Active, QPalette::Base), text,
                 lockedGrey ? palette.color(QPalette::Disabled, QPalette::Text) : text);
}

void SetAllLocked(vexa::ui::Grid& grid, bool flag) { grid.setAllCellsEditable(!flag); }

void ClearAllText(vexa::ui::Grid& grid) { Clear(grid, {1, 1, grid.maxCols(), grid.maxRows()}); }

void SetColumnProperty(vexa::ui::Grid& grid, int32_t column, int32_t value) {
  static constexpr Qt::AlignmentFlag kHorizontal[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  // The value indexes the table above, so anything outside 0..2 is ignored.
  if (value < 0 || value > 2) return;
  RedrawOff off(grid);
  for (int32_t row = 0; row <= grid.maxRows(); ++row)
    grid.setCellAlignment(column, row, kHorizontal[value] | Qt::AlignVCenter);
}

void DrawRowRangeBorders(vexa::ui::Grid& grid, int32_t first, int32_t last) {
  if (grid.maxCols() == 0) return;
  const QColor line = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
  for (int32_t col = 1; col <= grid.maxCols(); ++col) {
    // Setting borders replaces both edges, so the opposite edge is read back and passed on. With
    // first and last both 3, the second call finds the upper line just drawn and adds the lower
    // one.
    if (first != 1) grid.setCellBorders(col, first, {true, grid.cellBorders(col, first).bottom, line});
    grid.setCellBorders(col, last, {grid.cellBorders(col, last).top, true, line});
  }
}

void FitColumnsToWidth(vexa::ui::Grid& grid, double width, bool resetFirst, double margin) {
  RedrawOff off(grid);
  if (resetFirst)
    for (int32_t col = 1; col <= grid.maxCols(); ++col)
      if (!grid.colHidden(col)) grid.setColWidthInUnits(col, 1);
  // A hidden column has no width here and keeps the one it shows again with.
  const double total = WidthsExcept(grid, 0, 0);
  const int pixels = vexa::ui::twipsToPixels(width);
  grid.resize(pixels, grid.height());
  // What is left for the columns, in width units. For 400 pixels at 8 pixels a unit, a heading of
  // 5 and a margin of 3, that is 50 - 5 - 3 = 42; columns of 10 and 20 (total 30) then become 14
  // and 28.
  const double available = pixels / grid.colWidthUnit() - grid.colWidthInUnits(0) - margin;
  // Guards the division by total and keeps widths from turning zero or negative; when it fails the
  // columns stay as they are.
  if (total > 0 && available > 0)
    for (int32_t col = 1; col <= grid.maxCols(); ++col)
      if (!grid.colHidden(col)) grid.setColWidthInUnits(col, grid.colWidthInUnits(col) * available / total);
  for (QScrollBar* bar : grid.findChildren<QScrollBar*>())
    if (bar->orientation() == Qt::Horizontal) bar->setValue(bar->minimum());
}

void FitColumnsToPane(vexa::ui::Grid& grid, bool resetFirst) {
  const QStyle& style = *grid.style();
  // In pixels: scroll bar, frame on both sides and 2 more. An 18 pixel bar and a 2 pixel frame
  // give 18 + 4 + 2 = 24, or 3 units at 8 pixels a unit. The room is kept even while no scroll bar
  // shows.
  const int margin =
      style.pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
  FitColumnsToWidth(grid, vexa::ui::pixelsToTwips(grid.width()), resetFirst, margin / grid.colWidthUnit());
}

void FitColumnsToPaneKeepingTexts(vexa::ui::Grid& grid, bool resetFirst, int widest) {
  FitColumnsToPane(grid, resetFirst);
  for (int32_t col = 1; col <= grid.maxCols(); ++col) {
    if (grid.colHidden(col)) continue;
    // Saved first, because measuring the text below overwrites the width. With 10 fitted, a text
    // needing 14 and a cap of 96 pixels at 8 a unit (12), the column ends at 12.
    const double fitted = grid.colWidthInUnits(col);
    grid.setColWidth(col, 0);  // as wide as its widest text
    const double least = std::min(grid.colWidthInUnits(col), widest / grid.colWidthUnit());
    grid.setColWidthInUnits(col, std::max(fitted, least));
  }
}

void AdjustColumnsAfterResize(vexa::ui::Grid& grid, int32_t column) {
  if (column < 1 || column > grid.maxCols()) return;
  int32_t shown = 0;
  for (int32_t col = 1; col <= grid.maxCols(); ++col) shown += grid.colHidden(col) ? 0 : 1;
  const double available = grid.width() / grid.colWidthUnit() - grid.colWidthInUnits(0) - 0.1 * shown -
                           (VerticalScrollBarVisible(grid) ? 2.3 : 0.4);
  if (column == grid.maxCols()) {
    grid.setColWidthInUnits(column, available - WidthsExcept(grid, column, 0));
    return;
  }
  const double rest = WidthsExcept(grid, column, column + 1);
  const double least = 0.05 * available;
  // The next column gives or takes the difference but keeps its minimum. With 100 available and 40
  // in the rest, dragging the column to 30 leaves 30 for the next; dragging it to 70 would leave
  // -10, so the next gets 5 and the column is cut back to 55.
  const double next = std::max(least, available - rest - std::max(least, grid.colWidthInUnits(column)));
  grid.setColWidthInUnits(column + 1, next);
  grid.setColWidthInUnits(column, available - rest - next);
}

bool VerticalScrollBarVisible(const vexa::ui::Grid& grid) {
  const QList<QScrollBar*> bars = grid.findChildren<QScrollBar*>();
  return std::any_of(bars.begin(), bars.end(), [&grid](const QScrollBar* bar) {
    // Asks whether the bar is shown relative to the grid, so the answer holds even while the grid
    // or its window is not on screen.
    return bar->orientation() == Qt::Vertical && bar->isVisibleTo(&grid);
  });
}

bool HasDragDropFormat(const QMimeData* data, const QString& format) { return data && data->hasFormat(format); }

bool EditSelection(int op, vexa::ui::Grid& grid) {
  const vexa::ui::GridBlock block = grid.selectedBlock();
  switch (op) {
    case 0:
      // Copying has to come before clearing, or the clipboard would receive emptied cells.
      grid.copy();
      Clear(grid, block);
      break;
    case 1: grid.copy(); break;
    case 2: grid.paste(); break;
    case 3: Clear(grid, block); break;
    default: break;
  }
  return true;
}

bool SelectAtPoint(vexa::ui::Grid& grid, QPoint point) {
  const vexa::ui::GridCell cell = grid.cellAt(point);
  if (cell.col == -1 && cell.row == -1) return false;
  const vexa::ui::GridBlock block = grid.selectedBlock();
  // A first of -1 means the block spans that whole direction, so every position lies within it.
  const auto within = [](int32_t at, int32_t first, int32_t last) { return first == -1 || (at >= first && at <= last); };
  if (cell.col == 0 && cell.row == 0) {
    grid.selectBlock(-1, -1, -1, -1);
  } else if (cell.col == 0) {
    // With whole rows 3..6 selected, a click on heading 4 keeps all four, while a click on heading
    // 8 selects row 8 alone.
    if (block.col != -1 || !within(cell.row, block.row, block.row2)) grid.selectBlock(-1, cell.row, -1, cell.row);
  } else if (cell.row == 0) {
    if (block.row != -1 || !within(cell.col, block.col, block.col2)) grid.selectBlock(cell.col, -1, cell.col, -1);
  } else if (!grid.isCellSelected(cell.col, cell.row)) {
    grid.selectBlock(cell.col, cell.row, cell.col, cell.row);
  }
  return true;
}

void ShowRows(vexa::ui::Grid& grid, int32_t first, int32_t last, bool show) {
  for (int32_t row = first; row <= last; ++row) grid.setRowHidden(row, !show);
}

ErrorCode LoadTwoColumnRange(const std::vector<std::string>& texts, int32_t columns, vexa::ui::Grid& grid) {
  if (columns < 2) return errors::InvalidReference;
  const std::size_t width = static_cast<std::size_t>(columns);
  // An incomplete last row is dropped: 7 texts at 3 columns make 2 rows, filled from texts 0, 1
  // and 3, 4. A negative maxRows is raised to 0 so that the cast cannot turn it into a huge count.
  const std::size_t rows = std::min(texts.size() / width, static_cast<std::size_t>(std::max(grid.maxRows(), 0)));
  for (std::size_t row = 0; row < rows; ++row)
    for (std::size_t column = 0; column < 2; ++column)
      grid.setText(static_cast<int32_t>(column + 1), static_cast<int32_t>(row + 1), texts[row * width + column]);
  return 0;
}

ErrorCode LoadRangeAsList(const std::vector<std::string>& texts, int32_t columns, vexa::ui::Grid& grid) {
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  int32_t row = 0;
  // Steps down one range column at a time; row advances only for a non-empty text, so the list has
  // no gaps. Texts a, b, empty, c in 2 columns come out as a, b, c.
  for (std::size_t column = 0; column < width; ++column)
    for (std::size_t at = column; at < texts.size() && row < grid.maxRows(); at += width)
      if (!texts[at].empty()) grid.setText(1, ++row, texts[at]);
  return 0;
}

std::vector<vexa::automation::Variant> RangeValues(vexa::automation::Dispatch& range, int32_t rows, int32_t columns) {
  using vexa::automation::get;
  using vexa::automation::Variant;
  std::vector<Variant> values;
  if (rows <= 0 || columns <= 0) return values;
  values.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  const auto sheet = get(range, "Worksheet").toObject();
  // For 2500 rows the chunks are 1..1001, 1002..2002 and 2003..2500.
  for (int32_t first = 1; first <= rows; first += kRangeChunkRows) {
    const int32_t last = std::min(rows, first + kRangeChunkRows - 1);
    const Variant chunk =
        get(*get(*sheet, "Range", {get(range, "Cells", {first, int32_t(1)}), get(range, "Cells", {last, columns})})
                 .toObject(),
            "Value");
    // A single cell yields a plain value, not an array, as in the last chunk of 1002 rows by 1
    // column.
    if (chunk.type() != vexa::automation::VariantType::Array) {  // a chunk of one cell
      values.push_back(chunk);
      continue;
    }
    const vexa::automation::VariantArray& cells = chunk.array();
    for (int32_t r = 0; r <= last - first; ++r)
      for (int32_t c = 0; c < columns; ++c)
        values.push_back(cells.at({cells.lowerBound(0) + r, cells.lowerBound(1) + c}));
  }
  return values;
}

}  // namespace vxkmodel::SpreadUtil
