/*
 * Works out headings, widths and visibility for the summary list, the detailed statistics, the
 * output list and the convergence grid. Each function builds its result from its arguments alone
 * and touches no widget, so the caller has to carry the layout over to its grid. Positions matter
 * throughout: columns that do not apply are marked hidden and not left out, which keeps the column
 * numbers the same for every shape.
 */
#include "vxkrslts/stats/grid_layouts.h"

#include <algorithm>

namespace vxkrslts {
namespace {

bool WorkbookShown(const SummaryListShape& s) { return s.severalWorkbooks; }
// The sheet is shown with the workbook too: a name of another workbook needs its sheet to be found.
bool WorksheetShown(const SummaryListShape& s) { return s.severalWorkbooks || s.severalSheets; }
bool SimulationShown(const SummaryListShape& s) { return s.simulationCount > 1; }

}  // namespace

// Gives 15 columns for every shape: 0 to 8 are listed here, and 9 to 14 are the target columns
// added below.
std::vector<GridColumn> SummaryListLayout(const SummaryListShape& shape) {
  std::vector<GridColumn> columns = {
      {"", 6},
      {"Name", 18},
      {"Workbook", 8, WorkbookShown(shape)},
      {"Worksheet", 8, WorksheetShown(shape)},
      {shape.developerKit ? "" : "Cell", 5, !shape.developerKit},
      {"Sim#", 4, SimulationShown(shape)},
      {"Minimum", 8},
      {"Mean", 8},
      {"Maximum", 8},
  };
  const char* targets[] = {"x1", "p1", "x2", "p2", "x2-x1", "p2-p1"};
  for (int k = 0; k < 6; ++k) {
    // The column's own number picks the width: odd ones (9, 11, 13) hold x values and get 8, even
    // ones hold p values and get 5.
    const int column = 9 + k;
    // "x1" to "p2" take entries; the differences are computed.
    columns.push_back({targets[k], column % 2 == 1 ? 8.0 : 5.0, true, column < 13});
  }
  return columns;
}

// Compares the visibility now on the grid with what the shape asks for. The numbers 2, 3 and 5 are
// the places of Workbook, Worksheet and Sim# in SummaryListLayout and must follow any change of
// order there. Fewer than six flags cannot be compared, so they call for a new layout.
bool SummaryListNeedsLayout(const std::vector<bool>& shown, const SummaryListShape& shape) {
  if (shown.size() < 6) return true;
  return shown[2] != WorkbookShown(shape) || shown[3] != WorksheetShown(shape) || shown[5] != SimulationShown(shape);
}

// The position in the result is the grid row, so a heading inserted in the middle moves all the
// rows after it.
std::vector<std::string> DetailedRowHeadings(bool developerKit) {
  std::vector<std::string> rows = {"",        "Name  ",   "Description  ",  developerKit ? " " : "Cell  ",
                                   "Minimum", "Maximum",  "Mean",           "Std Deviation",
                                   "Variance", "Skewness", "Kurtosis",      "Errors Calculated",
                                   "Mode"};
  // The 13 headings above fill rows 0 to 12. Row 13 then gives 5 * 13 - 60 = 5% and row 31 gives
  // 95%, in steps of five.
  for (int row = 13; row <= 31; ++row) rows.push_back(std::to_string(5 * row - 60) + "% Perc");
  for (const char* heading : {"Filter Minimum", "Filter Maximum", "Type (1 or 2)", "# Values Filtered", "Scenario #1",
                              "Scenario #2", "Scenario #3"})
    rows.emplace_back(heading);
  // Target n has its value in row 37 + 2n and its percentage in the row after: 39 and 40 for the
  // first, 57 and 58 for the tenth.
  for (int n = 1; n <= 10; ++n) {
    rows.push_back("Target #" + std::to_string(n) + " (Value)");
    rows.push_back(n < 10 ? "Target #" + std::to_string(n) + " (Perc%)" : "Target#10 (Perc%)");
  }
  return rows;
}

OutputListLayout LayoutOutputList(const std::vector<std::vector<std::string>>& columnTexts, bool developerKit) {
  OutputListLayout layout;
  std::vector<double> longest;
  for (const auto& texts : columnTexts) {
    std::size_t length = 0;
    for (const auto& text : texts) length = std::max(length, text.size());
    // One more than the longest text, as a margin: a longest text of 9 bytes gives 10, and so a
    // width of 8.
    longest.push_back(static_cast<double>(length + 1));
    layout.widths.push_back(0.8 * longest.back());
  }
  if (!developerKit && layout.widths.size() > 2) layout.widths[2] *= 0.9;
  // Replaces the general width of column 1 with one taken from its longest text, or with a fixed
  // 25. The size checks let a list of one or two columns pass through.
  if (layout.widths.size() > 1) layout.widths[1] = developerKit ? 25 : 0.5 * longest[1];
  layout.corner = developerKit ? "   " : "Cell";
  return layout;
}

// Builds one heading row and one row for each output name; a name without a matching cell gets an
// empty one. Columns 3 to 9 of the output rows stay empty, so their widths come from the headings
// alone.
ConvergenceGridLayout LayoutConvergenceGrid(const std::vector<std::string>& outputCells,
                                            const std::vector<std::string>& outputNames, bool developerKit) {
  ConvergenceGridLayout grid;
  grid.rows.push_back({developerKit ? "" : "Cell", "Tall_Frown", "Name", "% Chg in Perc%", "% Chg in Mean",
                       "% Chg in Std Dev", "Minimum ", "Maximum ", "Mean    ", "Std Dev "});
  for (std::size_t o = 0; o < outputNames.size(); ++o) {
    std::vector<std::string> row(10);
    row[0] = o < outputCells.size() ? outputCells[o] : std::string();
    row[1] = "Frown";
    row[2] = outputNames[o];
    grid.rows.push_back(std::move(row));
  }
  for (std::size_t c = 0; c < 10; ++c) {
    std::size_t longest = 0;
    // Pictures take no text width.
    if (c != 1)
      for (const auto& row : grid.rows) longest = std::max(longest, row[c].size());
    grid.columns.push_back({grid.rows[0][c], 0.9 * static_cast<double>(longest + 1)});
  }
  grid.columns[1].width = 2;
  grid.columns[2].width = 26;
  // The heading "% Chg in Perc%" has 14 characters, which gives 0.9 * 15 = 13.5 and here 8.1.
  // Columns 4 and 5 copy the result, so this line has to run before the next.
  grid.columns[3].width *= 0.6;
  grid.columns[4].width = grid.columns[5].width = grid.columns[3].width;
  return grid;
}

}  // namespace vxkrslts
