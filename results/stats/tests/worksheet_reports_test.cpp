// The reports written to a worksheet: the summary list's shown columns with the engine's numbers unrounded,
// the detailed grid's rows with the statistics as numbers, and the sheet names that do not clash.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vxkrslts/stats/worksheet_reports.h"

namespace vxkrslts {
namespace {

// Slot 0 of each record list is an unused placeholder, because variables are numbered from 1. The
// resize to 2 therefore gives one output and one input.
ResultLists TwoVariables() {
  ResultLists lists;
  lists.outputs.resize(2);
  lists.outputs[1].Name = "Profit", lists.outputs[1].WorkbookName = "Book.xlsx", lists.outputs[1].SheetName = "Model";
  lists.outputs[1].Cell = "B14";
  // Pairs are indexed by simulation, also from 1: simulation 1 has 5 % and 95 %, simulation 2 has
  // 10 % and 80 %. The differing pairs let a test tell which simulation's pair a row took.
  lists.outputs[1].SimPairs = {ListTargetPair(), ListTargetPair{5, 95}, ListTargetPair{10, 80}};
  lists.OutputCount = 1;
  lists.inputs.resize(2);
  lists.inputs[1].Name = "=Price", lists.inputs[1].WorkbookName = "Book.xlsx", lists.inputs[1].SheetName = "Model";
  lists.inputs[1].Cell = "B3   ";
  lists.InputCount = 1;
  return lists;
}

// The variable is always 1, so an entry finds its record in the lists of TwoVariables. The figures
// lie thirds and sevenths away from the mean; a report that took them from rounded window text
// would miss the expected values.
VariableStatistics Entry(bool input, int32_t simulation, double mean) {
  VariableStatistics entry;
  entry.isInput = input, entry.variable = 1, entry.simulation = simulation;
  entry.statistics.min = mean - 1.0 / 3, entry.statistics.mean = mean, entry.statistics.max = mean + 1.0 / 7;
  entry.statistics.stdDev = 0.123456789;
  entry.x1 = mean - 0.25, entry.x2 = mean + 0.2;
  entry.mode = mean;
  // Each percentile gets its own value, so one written to a neighbouring row shows up as a
  // mismatch.
  for (int k = 0; k < kPercentileCount; ++k) entry.percentiles[static_cast<std::size_t>(k)] = mean + k / 3.0;
  return entry;
}

// The explicit std::string makes each cell hold text, so that it compares equal to a text cell of
// a report.
std::vector<ReportCell> Texts(std::initializer_list<const char*> texts) {
  std::vector<ReportCell> cells;
  for (const char* t : texts) cells.emplace_back(std::string(t));
  return cells;
}

TEST(WorksheetReportsTest, TheSummaryReportHasTheListsColumnsAndTheEnginesNumbers) {
  const ResultLists lists = TwoVariables();
  // Only the mean is replaced; the input's other figures stay ordinary numbers.
  VariableStatistics failed = Entry(true, 1, 0);
  failed.statistics.mean = std::numeric_limits<double>::quiet_NaN();
  const WorksheetReport report = SimulationSummaryReport(lists, {Entry(false, 1, 1234.5678901), failed}, {});
  EXPECT_EQ(report.sheetName, "Simulation Summary");
  ASSERT_EQ(report.rows.size(), 3u);
  EXPECT_EQ(report.rows[0], Texts({"Name", "Cell", "Minimum", "Mean", "Maximum", "x1", "p1", "x2", "p2", "x2-x1",
                                   "p2-p1"}));
  // Targets are expected as fractions, so the stored 5 and 95 become 0.05 and 0.95, with 0.9
  // between them. The value spread is 0.2 + 0.25 = 0.45.
  const std::vector<ReportCell> output = {std::string("Profit"), std::string("B14"), 1234.5678901 - 1.0 / 3,
                                          1234.5678901, 1234.5678901 + 1.0 / 7, 1234.5678901 - 0.25, 0.05,
                                          1234.5678901 + 0.2, 0.95, 0.45, 0.9};
  ASSERT_EQ(report.rows[1].size(), output.size());
  // Numbers are compared within a tolerance because subtracting two values near 1234 leaves a
  // rounding error of about 1e-13. Texts must match exactly.
  for (std::size_t c = 0; c < output.size(); ++c) {
    if (const double* expected = std::get_if<double>(&output[c]))
      EXPECT_NEAR(std::get<double>(report.rows[1][c]), *expected, 1e-12) << c;
    else
      EXPECT_EQ(report.rows[1][c], output[c]) << c;
  }
  // The input's trailing blanks go; a mean the engine could not give reads as the window shows it.
  EXPECT_EQ(report.rows[2][1], ReportCell(std::string("B3")));
  EXPECT_EQ(report.rows[2][3], ReportCell(std::string("Error!")));
}

TEST(WorksheetReportsTest, TheSummaryReportShowsWhatTheListShows) {
  const ResultLists lists = TwoVariables();
  const struct {
    SummaryListShape shape;
    std::vector<ReportCell> headings;
  } cases[] = {
      {{.severalWorkbooks = true},
       Texts({"Name", "Workbook", "Worksheet", "Cell", "Minimum", "Mean", "Maximum", "x1", "p1", "x2", "p2", "x2-x1",
              "p2-p1"})},
      {{.severalSheets = true, .simulationCount = 2},
       Texts({"Name", "Worksheet", "Cell", "Sim#", "Minimum", "Mean", "Maximum", "x1", "p1", "x2", "p2", "x2-x1",
              "p2-p1"})},
  };
  // The entry belongs to simulation 2 in both cases, although only the second shape shows a Sim#
  // column. Several workbooks alone bring in the Worksheet column too.
  for (const auto& c : cases) {
    const WorksheetReport report = SimulationSummaryReport(lists, {Entry(false, 2, 7)}, c.shape);
    EXPECT_EQ(report.rows[0], c.headings);
    ASSERT_EQ(report.rows[1].size(), c.headings.size());
    // Each cell sits under its heading: the second simulation's own targets, 10 % and 80 %.
    for (std::size_t k = 0; k < c.headings.size(); ++k) {
      const std::string& heading = std::get<std::string>(c.headings[k]);
      if (heading == "Sim#") {
        EXPECT_EQ(report.rows[1][k], ReportCell(2.0));
      } else if (heading == "Worksheet") {
        EXPECT_EQ(report.rows[1][k], ReportCell(std::string("Model")));
      } else if (heading == "p1") {
        EXPECT_NEAR(std::get<double>(report.rows[1][k]), 0.10, 1e-12);
      } else if (heading == "p2-p1") {
        // 80 % less 10 % gives 0.70; the first simulation's pair would give 0.90.
        EXPECT_NEAR(std::get<double>(report.rows[1][k]), 0.70, 1e-12);
      }
    }
  }
}

TEST(WorksheetReportsTest, TheDetailedReportHasTheGridsRowsWithNumbersForTheStatistics) {
  // One optional text per grid row. A row left unset, such as row 33, must come out as an empty
  // cell.
  std::array<std::optional<std::string>, kDetailedRows> column;
  column[0] = "Profit";
  column[1] = "Profit";
  column[3] = "B14";
  column[4] = "1,233.9";  // the window's text; the report takes the engine's value
  column[32] = "100";
  const VariableStatistics entry = Entry(false, 1, 1234.5678901);
  // Entries and columns are matched by position, and column 0 of the report holds the row
  // headings, so this variable lands in column 1.
  const WorksheetReport report = DetailedStatisticsReport({entry}, {column});
  EXPECT_EQ(report.sheetName, "Detailed Statistics");
  ASSERT_EQ(report.rows.size(), static_cast<std::size_t>(kDetailedRows));
  EXPECT_EQ(report.rows[0][1], ReportCell(std::string("Profit")));
  EXPECT_EQ(report.rows[4][0], ReportCell(std::string("Minimum")));
  EXPECT_EQ(report.rows[4][1], ReportCell(entry.statistics.min));
  EXPECT_EQ(report.rows[6][1], ReportCell(entry.statistics.mean));
  EXPECT_EQ(report.rows[7][1], ReportCell(entry.statistics.stdDev));
  EXPECT_EQ(report.rows[12][1], ReportCell(entry.mode));
  EXPECT_EQ(report.rows[13][0], ReportCell(std::string("5% Perc")));
  // The percentiles start at row 13, so index k sits in row 13 + k and the last one, 18, in row
  // 31.
  EXPECT_EQ(report.rows[31][1], ReportCell(entry.percentiles[18]));
  // The row after the percentiles is no statistic, so the grid's text is taken over as text, even
  // though it reads as a number.
  EXPECT_EQ(report.rows[32][1], ReportCell(std::string("100")));
  EXPECT_EQ(report.rows[33][1], ReportCell());
}

TEST(WorksheetReportsTest, SheetNamesDoNotClashWithoutCase) {
  EXPECT_EQ(UnusedSheetName("Simulation Summary", {"Sheet1"}), "Simulation Summary");
  // The first name is taken in another case and the (2) form is taken as well, so the numbering
  // moves on to (3).
  EXPECT_EQ(UnusedSheetName("Simulation Summary", {"simulation summary", "Simulation Summary (2)"}),
            "Simulation Summary (3)");
}

TEST(WorksheetReportsTest, DataReportsHoldTheValuesUnderTheDataWindowsHeadings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The two special values stand for different things: not-a-number is reported as Error!,
  // negative infinity as Filtered.
  const double filtered = -std::numeric_limits<double>::infinity();
  // A column cut short by the engine leaves its lower cells empty.
  const WorksheetReport report =
      DataReport("Output Data", {"", "Name", "Description", "Iteration#  /  Cell  ", "1", "2", "3"},
                 {{{"Book.xlsx", "Profit", "", "B14"}, {1.0 / 3, nan, filtered}}, {{"", "Cost", "", "B15"}, {2.5}}});
  // Four heading rows come before the values, so iteration n is in row 3 + n, and three iterations
  // make seven rows.
  ASSERT_EQ(report.rows.size(), 7u);
  ASSERT_EQ(report.rows[0].size(), 3u);
  EXPECT_EQ(report.rows[1][0], ReportCell(std::string("Name")));
  EXPECT_EQ(report.rows[1][1], ReportCell(std::string("Profit")));
  EXPECT_EQ(report.rows[3][2], ReportCell(std::string("B15")));
  EXPECT_EQ(report.rows[4][0], ReportCell(std::string("1")));
  EXPECT_EQ(report.rows[4][1], ReportCell(1.0 / 3));
  EXPECT_EQ(report.rows[5][1], ReportCell(std::string("Error!")));
  EXPECT_EQ(report.rows[6][1], ReportCell(std::string("Filtered")));
  EXPECT_EQ(report.rows[4][2], ReportCell(2.5));
  EXPECT_EQ(report.rows[5][2], ReportCell());
}

TEST(WorksheetReportsTest, GridReportsLeaveHiddenColumnsOutAndReadNumbersAndPercentages) {
  TextGrid grid;
  // The maxima are the highest indexes, not counts: row 0 and column 0 hold headings, so the grid
  // has 3 by 4 cells.
  grid.setMaxCols(3);
  grid.setMaxRows(2);
  // The array is indexed by row and then column, whereas setText takes the column first.
  const char* cells[3][4] = {{"Rank", "Name", "B14\nRegression", "index"},
                             {"1", "Price", "0,731", "2"},
                             {"2", "Can't Calc!", "45,5%", "1"}};
  for (int row = 0; row <= 2; ++row)
    for (int col = 0; col <= 3; ++col) grid.setText(col, row, cells[row][col]);
  grid.setColHidden(3, true);
  // The decimal comma given here is what lets 0,731 be read as a number.
  const WorksheetReport report = GridReport("Sensitivities", grid, NumberTexts(","));
  ASSERT_EQ(report.rows.size(), 3u);
  ASSERT_EQ(report.rows[0].size(), 3u) << "the hidden column is left out";
  EXPECT_EQ(report.rows[0][2], ReportCell(std::string("B14\nRegression")));
  EXPECT_EQ(report.rows[1][0], ReportCell(std::string("1"))) << "headings stay texts";
  EXPECT_EQ(report.rows[1][2], ReportCell(0.731));
  EXPECT_EQ(report.rows[2][1], ReportCell(std::string("Can't Calc!")));
  // A percentage becomes its fraction: 45,5% is 0.455.
  EXPECT_EQ(report.rows[2][2], ReportCell(0.455));
}

}  // namespace
}  // namespace vxkrslts
