// The detailed grid's column and the summary list's row of one computed entry: identification, values, dates,
// filter rows, scenarios and targets; the variable of a list row and whether it can be graphed.
#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>
#include <vector>

#include "vxkrslts/stats/filters.h"
#include "vxkrslts/stats/summary_statistics.h"

namespace vxkrslts {
namespace {

// Checks how computed statistics become display texts, and how list rows map to variables and
// simulations. The fixture fills an entry by hand and passes it to DetailedColumn and SummaryRow,
// whose cells are compared by index. Stub engines take the place of the calculation where a test
// needs to see what was asked or to control the answer. Records and simulations count from 1 on
// the results side and from 0 in engine calls. The iteration count here is shared by the tests
// that use the fixture.
constexpr int32_t kColumnIterations = 50;

class DetailedColumnTest : public ::testing::Test {
 protected:
  DetailedColumnTest() {
    // The expected date texts, such as 3/15/23, follow the default locale, so it is fixed here and
    // set to the C locale again in the destructor.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    lists.outputs.resize(2);
    lists.inputs.resize(2);
    OutputResultRecord& o = lists.outputs[1];
    o.Name = "Profit";
    o.Cell = "B5";
    o.SheetName = "Plan";
    o.WorkbookName = "Model.xlsx";
    // Scenarios are indexed from 1: texts 1 to 3 belong to rows 36 to 38, so row 37 shows "<25%".
    o.ScenarioText = {"", ">75%", "<25%", ">90%"};
    o.TargetValue[3] = 1.25;
    o.TargetPercent[3] = 0.5F;
    // Agrees with the statistics below: 50 iterations less 46 values and no errors leave 4, the
    // count expected in row 35.
    o.ValueCount = 4;
    InputResultRecord& in = lists.inputs[1];
    in.Name = "Cost";
    in.Cell = "C2  ";
    in.SheetName = "Data";
    in.FunctionText = "VexaNormal(10,2)";
    entry.variable = 1;
    entry.simulation = 2;
    // clang-format off
    entry.statistics = {.count = 46, .errorCount = 0, .min = 1, .max = 9, .mean = 5, .stdDev = 2, .variance = 4,
                        .skewness = 0.5, .kurtosis = 3};
    // clang-format on
    entry.mode = 4;
    entry.targets[3] = {1.25, 0.5F};  // as the pass computed target 3 for this simulation
    // Percentile k holds k + 1, so a shifted row would show. The first one is in row 13 and index
    // 18 in row 31, which therefore reads 19.
    for (int k = 0; k < kPercentileCount; ++k) entry.percentiles[static_cast<std::size_t>(k)] = k + 1;
  }
  ~DetailedColumnTest() override { QLocale::setDefault(QLocale::c()); }

  ResultLists lists;
  VariableStatistics entry;
  NumberTexts texts{"."};
};

TEST_F(DetailedColumnTest, AnOutputColumnHoldsItsPlaceStatisticsScenariosAndTargets) {
  const auto rows = DetailedColumn(
      lists, entry, texts,
      {.severalWorkbooks = true, .severalSheets = true, .bySimulation = true, .iterationCount = kColumnIterations});
  EXPECT_EQ(rows[0], "Model.xlsx");
  EXPECT_EQ(rows[1], "Profit");
  EXPECT_EQ(rows[2], "Output (Sim#2) ");
  EXPECT_EQ(rows[3], "Plan!B5");
  // Rows 4 to 13 in order: minimum, maximum, mean, standard deviation, variance, skewness,
  // kurtosis, error count, mode and the first percentile.
  const char* values[] = {"1", "9", "5", "2", "4", "0.5", "3", "0", "4", "1"};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(rows[static_cast<std::size_t>(4 + k)], values[k]) << 4 + k;
  EXPECT_EQ(rows[31], "19");
  // A row is an optional text: one without a value leaves the grid cell alone, while an empty
  // string is written and blanks it.
  EXPECT_FALSE(rows[32] || rows[33] || rows[34]) << "no filter: the rows stay as they were";
  EXPECT_EQ(rows[35], "4");
  EXPECT_EQ(rows[37], "<25%");
  // Targets take two rows each, value then percent. Target 3 is in rows 43 and 44, and the unused
  // target 1 would be in rows 39 and 40.
  EXPECT_EQ(rows[43], "1.25");
  EXPECT_EQ(rows[44], "50%");
  EXPECT_FALSE(rows[39] || rows[40]) << "a target of 0 and 0 is not written";
}

TEST_F(DetailedColumnTest, FilterRowsOfOutputsAndInputs) {
  OutputResultRecord& o = lists.outputs[1];
  o.FilterType = 1;
  o.FilterMinimum = -kNoFilterBound;
  o.FilterMaximum = 7;
  // Default options mean one sheet and no layout by simulation, so the cell has no sheet prefix
  // and the kind row no simulation number.
  auto rows = DetailedColumn(lists, entry, texts, {});
  // An output's bound of none is written as an empty text, which clears whatever bound the row
  // showed before.
  EXPECT_EQ(rows[32], "");
  EXPECT_EQ(rows[33], "7");
  EXPECT_EQ(rows[34], "1");
  EXPECT_EQ(rows[3], "B5");
  EXPECT_EQ(rows[2], "Output ");

  // A date output shows its bounds as dates and everything else as numbers.
  o.isDate = -1;
  o.FilterType = -1;
  o.FilterMinimum = 45000;  // 15 March 2023
  o.FilterMaximum = 45001;
  rows = DetailedColumn(lists, entry, texts, {});
  EXPECT_EQ(rows[32], "3/15/23");
  EXPECT_EQ(rows[33], "3/16/23");
  EXPECT_EQ(rows[34], "-1");
  // The minimum stays a plain number in the detailed column even for a date output; the summary
  // row is where it becomes a date.
  EXPECT_EQ(rows[4], "1");

  // An input's "none" bound leaves its row; its kind row begins with the function after a blank.
  InputResultRecord& in = lists.inputs[1];
  in.FilterType = 2;
  in.FilterMinimum = 3;
  in.FilterMaximum = kNoFilterBound;
  entry.isInput = true;
  // The entry still has variable 1, but isInput now directs the lookup to the input list.
  rows = DetailedColumn(lists, entry, texts, {.severalSheets = true});
  EXPECT_EQ(rows[32], "3");
  EXPECT_FALSE(rows[33]);
  EXPECT_EQ(rows[2], " VexaNormal(10,2)");
  EXPECT_EQ(rows[3], "Data!C2");
  EXPECT_FALSE(rows[36]) << "inputs have no scenarios";
}

TEST_F(DetailedColumnTest, AnOutputWithOnlyErrorsReadsErrorThere) {
  // NaN marks a statistic that has no result because every iteration ended in an error.
  const double error = std::numeric_limits<double>::quiet_NaN();
  // clang-format off
  entry.statistics = {.count = 0, .errorCount = kColumnIterations, .min = error, .max = error, .mean = error,
                      .stdDev = error, .variance = error, .skewness = error, .kurtosis = error};
  // clang-format on
  const auto rows = DetailedColumn(lists, entry, texts, {.iterationCount = kColumnIterations});
  // These are the seven statistics from minimum to kurtosis. Row 11 is the error count, which
  // remains a real number.
  for (std::size_t row = 4; row <= 10; ++row) EXPECT_EQ(rows[row], "Error!") << row;
  EXPECT_EQ(rows[11], "50");

  lists.outputs[1].isDate = -1;
  // The error text must win over the date form: cells 6 and 8 are the minimum and maximum of a
  // date output, and NaN has no date.
  const auto summary = SummaryRow(lists, entry, texts, kColumnIterations);
  EXPECT_EQ(summary[6], "Error!");
  EXPECT_EQ(summary[8], "Error!");
}

TEST_F(DetailedColumnTest, ADateVariableListsItsMinimumMeanAndMaximumAsDates) {
  lists.outputs[1].isDate = -1;
  // The entry is for simulation 2 and slot 0 is a placeholder, so three slots are needed to reach
  // index 2.
  lists.outputs[1].SimPairs.resize(3);
  entry.statistics.min = 45000;
  // The fraction is a time of day. The mean must show the same day as 45000, so it is cut off, not
  // rounded up to 3/16/23.
  entry.statistics.mean = 45000.75;
  entry.statistics.max = 45031;
  const auto row = SummaryRow(lists, entry, texts, kColumnIterations);
  EXPECT_EQ(row[6], "3/15/23");
  EXPECT_EQ(row[7], "3/15/23");
  EXPECT_EQ(row[8], "4/15/23");
  EXPECT_EQ(row[0], "Output 1");
}

// An engine whose statistics are set per variable (kind, index) and simulation.
class SetStatistics : public StatisticsEngine {
 public:
  bool statistics(int32_t kind, int32_t simulation, int32_t index, SampleStatistics& statistics, double&,
                  const std::array<double, kPercentileCount>&, std::array<double, kPercentileCount>&) override {
    // Records the arguments as received, so a test can check the conversion to the engine's
    // zero-based simulation and index.
    asked.push_back({kind, simulation, index});
    // clang-format off
    statistics = {.count = 10, .errorCount = 0, .min = 1, .max = 3, .mean = 2, .stdDev = 1, .variance = 1,
                  .skewness = 0, .kurtosis = 0};
    // clang-format on
    if (kind == 1 && index == 1) statistics.min = statistics.max = 7;  // output 2: one value
    // Inputs (kind 0) get NaN for minimum, maximum and mean, the second way in which a variable
    // cannot be graphed.
    if (kind == 0) statistics.min = statistics.max = statistics.mean = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  bool valueAt(int32_t, int32_t, int32_t, double, double&) override { return false; }
  bool probabilityAt(int32_t, int32_t, int32_t, double, double&) override { return false; }
  std::vector<std::array<int32_t, 3>> asked;
};

// With three simulations listed, output 1 has rows 1 to 3, output 2 rows 4 to 6 and the input rows
// 7 to 9. Row 5 gives (5 - 1) / 3 = 1 and remainder 1, which is output 2 in simulation 2. Output 1
// alone can be graphed, since output 2 has a single value and the input has NaN.
TEST(ListVariablesTest, ARowGivesItsVariableAndWhetherItCanBeGraphed) {
  ResultLists lists;
  lists.outputs.resize(3);
  lists.inputs.resize(2);
  SetStatistics engine;
  const StatisticsPassSettings bySimulation{.simulationCount = 3, .listBySimulation = true};
  const struct {
    int32_t row;
    bool isInput;
    int32_t variable, simulation;
    bool graphable;
  } cases[] = {{1, false, 1, 1, true},
               {3, false, 1, 3, true},
               {5, false, 2, 2, false},
               {7, true, 1, 1, false},
               {9, true, 1, 3, false}};
  for (const auto& c : cases) {
    ListVariable variable;
    EXPECT_EQ(CheckListVariableGraphable(lists, engine, c.row, bySimulation, variable), c.graphable) << c.row;
    EXPECT_EQ(variable.isInput, c.isInput) << c.row;
    EXPECT_EQ(variable.variable, c.variable) << c.row;
    EXPECT_EQ(variable.simulation, c.simulation) << c.row;
    // The way back from variable to row must give the row it came from, or a selection would move
    // to another line.
    EXPECT_EQ(SummaryListRow(lists, variable, bySimulation), c.row);
    EXPECT_EQ(engine.asked.back(), (std::array<int32_t, 3>{c.isInput ? 0 : 1, c.simulation - 1, c.variable - 1}));
  }
  // One row per variable: simulation 1 whatever the layout would list.
  const ListVariable third = ListRowVariable(lists, 3, {.simulationCount = 3, .graphSetupSim = 2});
  // Two outputs come first, so row 3 is the first input.
  EXPECT_TRUE(third.isInput);
  EXPECT_EQ(third.variable, 1);
  EXPECT_EQ(third.simulation, 1);
  // Simulation 2 does not move the row when the list has one row per variable: 2 outputs + input 1
  // = 3.
  EXPECT_EQ(SummaryListRow(lists, {.isInput = true, .variable = 1, .simulation = 2}, {.simulationCount = 3}), 3);
}

TEST(ListVariablesTest, StoreSimMinMaxMeanGrowsTheRecordToTheSimulation) {
  ResultLists lists;
  lists.outputs.resize(3);
  SetStatistics engine;
  // Variable and simulation are zero-based here: 0 and 2 mean output 1 and simulation 3, stored in
  // record 1 at slot 3.
  StoreSimMinMaxMean(lists, engine, true, 0, 2);
  // Four slots are the placeholder and simulations 1 to 3. The assertion stops the test before
  // slot 3 is read from a shorter vector.
  ASSERT_EQ(lists.outputs[1].SimMean.size(), 4U);
  EXPECT_EQ(lists.outputs[1].SimMinimum[3], 1);
  EXPECT_EQ(lists.outputs[1].SimMaximum[3], 3);
  EXPECT_EQ(lists.outputs[1].SimMean[3], 2);
  EXPECT_EQ(engine.asked.back(), (std::array<int32_t, 3>{1, 2, 0}));
  StoreSimMinMaxMean(lists, engine, false, 5, 0);  // no such input: nothing stored
  // One element is the placeholder slot the list starts with, so the unknown index did not make
  // the list grow.
  EXPECT_TRUE(lists.inputs.size() == 1U);
}

// An engine that has not got the run's values (a results file read by a fresh results program): it answers an
// empty sample, or fails. The entries have no figures: the summary row and the detailed column show none, and
// the records keep the filtered count the file gave them. With filters applied an empty answer is a sample
// filtered out entirely, whose statistics the engine gives (shown "Error!").
class EngineWithoutValues : public StatisticsEngine {
 public:
  explicit EngineWithoutValues(bool answers) : answers_(answers) {}
  bool statistics(int32_t, int32_t, int32_t, SampleStatistics& statistics, double& mode,
                  const std::array<double, kPercentileCount>&, std::array<double, kPercentileCount>& values) override {
    if (!answers_) return false;
    // An empty sample: no values, no errors, and a minimum above the maximum. Those two must not
    // reach the grids as figures.
    statistics = {.count = 0, .errorCount = 0, .min = 1E300, .max = -1E300, .mean = 0, .stdDev = 0, .variance = 0,
                  .skewness = 0, .kurtosis = 0};
    mode = 0;
    values.fill(0);
    return true;
  }
  bool valueAt(int32_t, int32_t, int32_t, double, double&) override { return false; }
  bool probabilityAt(int32_t, int32_t, int32_t, double, double&) override { return false; }

 private:
  bool answers_;
};

TEST(StatisticsWithoutValuesTest, AnEngineWithoutTheRunsValuesGivesNoFigures) {
  struct Case {
    const char* name;
    bool answers;
    bool filtersOn;
    bool figures;
  };
  for (const Case c : {Case{"empty answer", true, false, false}, Case{"failed call", false, false, false},
                       Case{"filtered out", true, true, true}}) {
    SCOPED_TRACE(c.name);
    ResultLists lists;
    lists.outputs.resize(2);
    lists.inputs.resize(1);
    OutputResultRecord& o = lists.outputs[1];
    o.Name = "Profit";
    o.Cell = "D1";
    o.ValueCount = 7;  // as the results file gave it
    o.TargetValue[2] = 300;
    // Slot 1 holds the percentages of simulation 1. The 5 comes from the record and not from the
    // engine, so cell 10 shows 5% in all three cases.
    o.SimPairs = {{}, {5, 95}};
    EngineWithoutValues engine(c.answers);
    const auto entries =
        CalcSummaryStatistics(lists, engine, {.iterationCount = 100, .filtersOn = c.filtersOn});
    ASSERT_EQ(entries.size(), 1u);
    // With the same empty answer, filtersOn decides whether the entry has figures; a failed call
    // has none.
    EXPECT_EQ(entries[0].hasValues, c.figures);
    const NumberTexts texts(".");
    const auto row = SummaryRow(lists, entries[0], texts, 100);
    const auto column = DetailedColumn(lists, entries[0], texts, {.iterationCount = 100});
    EXPECT_EQ(row[1], "Profit");
    EXPECT_EQ(row[10], "5%");
    EXPECT_EQ(column[1], "Profit");
    if (c.figures) {
      EXPECT_FALSE(row[7].empty());
      EXPECT_TRUE(column[6].has_value() && !column[6]->empty());
      // The checks below are for the two cases without figures.
      continue;
    }
    // A count worked out from the empty answer would be 100 - 0 - 0 = 100, so 7 shows that the
    // record was left alone.
    EXPECT_EQ(o.ValueCount, 7);
    EXPECT_EQ(column[35], "7");
    // Minimum, mean, maximum, x1, x2 and their difference all need the run's values, so they are
    // blank.
    for (const std::size_t k : {6, 7, 8, 9, 11, 13}) EXPECT_EQ(row[k], "") << "summary cell " << k;
    // Rows 4 to 31 are the statistics and percentiles. They have no value at all, unlike the
    // summary cells, which are empty texts.
    for (std::size_t k = 4; k <= 31; ++k) EXPECT_FALSE(column[k].has_value()) << "detailed row " << k;
    EXPECT_FALSE(column[41].has_value()) << "the target's other half";
  }
}

}  // namespace
}  // namespace vxkrslts
