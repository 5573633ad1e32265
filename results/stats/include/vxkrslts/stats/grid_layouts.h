// Headings, widths (in characters) and cell kinds of the summary list and the convergence grid. The values
// are written by the statistics pass and the convergence monitor.
#pragma once

#include <string>
#include <vector>

namespace vxkrslts {

struct GridColumn {
  std::string heading;
  double width = 0;  // characters
  bool shown = true;
  bool editable = false;
};

// What decides which of the summary list's columns show.
struct SummaryListShape {
  bool severalWorkbooks = false;
  bool severalSheets = false;
  int simulationCount = 1;
  bool developerKit = false;
};

// Columns 0 to 14 of the summary list.
std::vector<GridColumn> SummaryListLayout(const SummaryListShape& shape);

// Whether a list whose columns show as `shown` (columns 0 to 14) must be laid out again for `shape`: the
// workbook, worksheet and simulation columns follow the same rule as the layout.
bool SummaryListNeedsLayout(const std::vector<bool>& shown, const SummaryListShape& shape);

// Column 0 of the detailed statistics grid, rows 0 to 58: identification, statistics, percentiles, filter,
// scenarios and the ten targets' value and percentage rows.
std::vector<std::string> DetailedRowHeadings(bool developerKit);

// The summary window's output list: each column's width (characters) from its texts (columns from 0, each
// with its heading and cells), and the corner's text.
struct OutputListLayout {
  std::vector<double> widths;
  std::string corner;
};
OutputListLayout LayoutOutputList(const std::vector<std::vector<std::string>>& columnTexts, bool developerKit);

// The convergence grid: columns 0 to 9 and, per output, its cell and name.
struct ConvergenceGridLayout {
  std::vector<GridColumn> columns;
  std::vector<std::vector<std::string>> rows;  // row 0 the headings, then one row per output
};
ConvergenceGridLayout LayoutConvergenceGrid(const std::vector<std::string>& outputCells,
                                            const std::vector<std::string>& outputNames, bool developerKit);

}  // namespace vxkrslts
