// The texts a grid draws shortened: a cell's text wider than its column (the view ends it with "…"), or a
// column that runs past the grid's visible cells.
#pragma once

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <string>
#include <vector>

#include <vexa/ui/grid.h>

namespace vxkmodel::testing {

// Each cut text of the shown cells as "row title: text (its width in pixels / the room it has)". Where the
// grid's columns scroll into view (its scroll bar shows), a column past the visible cells is no cut.
enum class Columns { AllInView, Scroll };
inline std::vector<std::string> CutTexts(const vexa::ui::Grid& grid, Columns columns = Columns::AllInView) {
  std::vector<std::string> cut;
  const auto* table = grid.findChild<const QTableView*>();
  if (!table) return {"the grid has no table"};
  // The item view leaves this much of a cell's width on either side of its text.
  const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
  const int gridLine = table->showGrid() ? 1 : 0;
  const bool scrolls = table->horizontalScrollBar()->isVisibleTo(&grid);
  for (int col = 1; col <= grid.maxCols(); ++col) {
    if (grid.colHidden(col)) continue;
    const int width = table->columnWidth(col - 1);
    const int end = table->columnViewportPosition(col - 1) + width;
    for (int row = 1; row <= grid.maxRows(); ++row) {
      const std::string text = grid.text(col, row);
      if (grid.rowHidden(row) || text.empty()) continue;
      const QVariant font = table->model()->index(row - 1, col - 1).data(Qt::FontRole);
      const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : table->font());
      const int needed = metrics.horizontalAdvance(QString::fromStdString(text)) + margins;
      const int inView = table->viewport()->width() - (end - width) - gridLine;
      const int room = columns == Columns::Scroll && scrolls ? width - gridLine : std::min(width - gridLine, inView);
      if (needed > room)
        cut.push_back(grid.text(0, row) + ": " + text + " (" + std::to_string(needed) + " / " + std::to_string(room) +
                      ")");
    }
  }
  return cut;
}

}  // namespace vxkmodel::testing
