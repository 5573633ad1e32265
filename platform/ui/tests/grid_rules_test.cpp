/*
 * Checks the grid's rules on plain values, without a widget: how a selected block is described,
 * and how rows of cells become tabbed text and come back.
 */
#include <gtest/gtest.h>

#include "vexa/ui/grid_rules.h"

namespace vexa::ui {
namespace {

TEST(GridRules, BlockUsesMinusOneForWholeRowsColumnsAndAll) {
  struct Case {
    int32_t firstCol, firstRow, lastCol, lastRow;
    GridBlock expected;
  };
  // A grid of 6 columns and 10 rows.
  const Case cases[] = {
      {2, 3, 4, 5, {2, 3, 4, 5}},       // an inner block
      {1, 2, 6, 3, {-1, 2, -1, 3}},     // whole rows 2 and 3
      {3, 1, 3, 10, {3, -1, 3, -1}},    // whole column 3
      {1, 1, 6, 10, {-1, -1, -1, -1}},  // everything
      {1, 1, 5, 10, {1, -1, 5, -1}},    // columns 1 to 5
      {4, 4, 4, 4, {4, 4, 4, 4}},       // one cell
  };
  for (const Case& c : cases) {
    // Columns and rows count from 1 and each direction is judged alone: columns 1 to 5 of 6 stay,
    // while rows 1 to 10 of 10 become -1.
    EXPECT_EQ(describeBlock(c.firstCol, c.firstRow, c.lastCol, c.lastRow, 6, 10), c.expected)
        << c.firstCol << "," << c.firstRow << " " << c.lastCol << "," << c.lastRow;
  }
}

TEST(GridRules, TextHasTabsBetweenCellsAndCrLfAfterRows) {
  const std::vector<std::vector<std::string>> rows = {{"Name", "Mean", ""}, {"Profit", "12.5", "x"}};
  EXPECT_EQ(gridText(rows), "Name\tMean\t\r\nProfit\t12.5\tx\r\n");
  EXPECT_EQ(parseGridText(gridText(rows)), rows);
}

TEST(GridRules, ParseAcceptsEveryLineEnding) {
  // An empty line is a row of one empty cell, and a tab at the end opens another empty cell.
  const std::vector<std::vector<std::string>> expected = {{"a", "b"}, {"c"}, {""}, {"d", ""}};
  EXPECT_EQ(parseGridText("a\tb\r\nc\r\n\r\nd\t"), expected);
  EXPECT_EQ(parseGridText("a\tb\nc\n\nd\t\n"), expected);
  EXPECT_EQ(parseGridText("a\tb\rc\r\rd\t\r"), expected);
  EXPECT_TRUE(parseGridText("").empty());
}

}  // namespace
}  // namespace vexa::ui
