// Layouts of the summary list and the convergence grid: which columns show, headings, widths, entries.
#include <gtest/gtest.h>

#include "vxkrslts/stats/grid_layouts.h"

namespace vxkrslts {
namespace {

// Checks the grid layouts as plain data, without a window: columns shown, headings, widths and
// which cells can be edited. Expected widths are written out as their formulas, so they show how a
// text's length becomes a width. The summary list is also checked against SummaryListNeedsLayout,
// which must agree with the layout just made. This helper gathers the headings of shown columns
// from column 1, leaving out column 0.
std::vector<std::string> ShownHeadings(const std::vector<GridColumn>& columns) {
  std::vector<std::string> headings;
  for (std::size_t c = 1; c < columns.size(); ++c)
    if (columns[c].shown) headings.push_back(columns[c].heading);
  return headings;
}

TEST(GridLayoutsTest, TheSummaryListShowsTheColumnsTheResultsNeed) {
  const std::vector<std::string> always = {"Name", "Cell", "Minimum", "Mean",  "Maximum", "x1",
                                           "p1",   "x2",   "p2",      "x2-x1", "p2-p1"};
  EXPECT_EQ(ShownHeadings(SummaryListLayout({})), always);
  // Several workbooks bring in the sheet column 3 as well as column 2, and a second simulation
  // brings in column 5.
  const auto columns = SummaryListLayout({.severalWorkbooks = true, .simulationCount = 2});
  EXPECT_TRUE(columns[2].shown && columns[3].shown && columns[5].shown);
  EXPECT_TRUE(SummaryListLayout({.severalSheets = true})[3].shown);
  EXPECT_FALSE(SummaryListLayout({.severalSheets = true})[2].shown);
  const auto kit = SummaryListLayout({.developerKit = true});
  EXPECT_FALSE(kit[4].shown);
  EXPECT_EQ(kit[4].heading, "");
  // Columns 9 to 12 are x1, p1, x2 and p2, which can be typed in; 13 and 14 are their differences.
  // The x columns are odd and wider.
  for (std::size_t c = 9; c < 15; ++c) {
    EXPECT_EQ(columns[c].editable, c < 13) << c;
    EXPECT_EQ(columns[c].width, c % 2 == 1 ? 8 : 5) << c;
  }
}

// The check before a pass and the layout agree: a list just laid out never needs laying out again.
TEST(GridLayoutsTest, ALaidOutListNeedsNoNewLayout) {
  for (const bool workbooks : {false, true})
    for (const bool sheets : {false, true})
      for (const int simulations : {1, 3}) {
        const SummaryListShape shape{workbooks, sheets, simulations};
        std::vector<bool> shown;
        for (const auto& column : SummaryListLayout(shape)) shown.push_back(column.shown);
        EXPECT_FALSE(SummaryListNeedsLayout(shown, shape)) << workbooks << sheets << simulations;
        // One column that differs from the shape is enough to ask for a new layout.
        shown[5] = !shown[5];
        EXPECT_TRUE(SummaryListNeedsLayout(shown, shape));
      }
}

TEST(GridLayoutsTest, TheConvergenceGridHasARowPerOutput) {
  const auto grid = LayoutConvergenceGrid({"B5", "C7"}, {"Profit", "A rather long output name"}, false);
  ASSERT_EQ(grid.rows.size(), 3U);
  EXPECT_EQ(grid.rows[0][0], "Cell");
  EXPECT_EQ(grid.rows[0][8], "Mean    ");
  EXPECT_EQ(grid.rows[2][0], "C7");
  EXPECT_EQ(grid.rows[2][1], "Frown");
  // The longest name has 25 characters, and one more is added.
  EXPECT_EQ(grid.columns[2].width, 26);
  EXPECT_DOUBLE_EQ(grid.columns[3].width, 0.9 * 15 * 0.6);
  EXPECT_EQ(grid.columns[5].width, grid.columns[3].width);
  EXPECT_EQ(LayoutConvergenceGrid({}, {}, true).rows[0][0], "");
}

TEST(GridLayoutsTest, TheOutputListTakesItsWidthsFromItsTexts) {
  const std::vector<std::vector<std::string>> columns = {{"", "B5"}, {"Name", "Profit year 1"}, {"Range", "Years"}};
  const OutputListLayout layout = LayoutOutputList(columns, false);
  ASSERT_EQ(layout.widths.size(), 3U);
  // The longest text counts plus one: "B5" gives 3, "Profit year 1" gives 14 and "Range" gives 6,
  // each then scaled by its column's factor.
  EXPECT_DOUBLE_EQ(layout.widths[0], 0.8 * 3);
  EXPECT_DOUBLE_EQ(layout.widths[1], 0.5 * 14);
  EXPECT_DOUBLE_EQ(layout.widths[2], 0.8 * 6 * 0.9);
  EXPECT_EQ(layout.corner, "Cell");
  const OutputListLayout kit = LayoutOutputList(columns, true);
  // In this mode the name column is 25 wide whatever its texts, and the range column loses the
  // factor 0.9.
  EXPECT_DOUBLE_EQ(kit.widths[1], 25);
  EXPECT_DOUBLE_EQ(kit.widths[2], 0.8 * 6);
  EXPECT_EQ(kit.corner, "   ");
}

}  // namespace
}  // namespace vxkrslts
