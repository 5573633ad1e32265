// Entries of the summary list's target pairs and of the detailed grid's filter, scenario and target rows over
// an engine whose variables hold the values 1 to 100: what is stored, what the engine answers and which cells
// change.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "vxkrslts/stats/filters.h"
#include "vxkrslts/stats/target_entries.h"

namespace vxkrslts {
namespace {

// Every variable holds 1 + shift, 2 + shift, ... 100 + shift.
class HundredValues : public StatisticsEngine {
 public:
  double shift = 0;

  bool statistics(int32_t, int32_t, int32_t, SampleStatistics&, double&, const std::array<double, kPercentileCount>&,
                  std::array<double, kPercentileCount>&) override {
    return false;
  }
  bool valueAt(int32_t, int32_t, int32_t, double probability, double& value) override {
    value = std::max(1.0, std::ceil(probability * 100)) + shift;
    return true;
  }
  bool probabilityAt(int32_t, int32_t, int32_t, double value, double& probability) override {
    probability = std::clamp(std::floor(value - shift), 0.0, 100.0) / 100;
    return true;
  }
};

class TargetEntriesTest : public ::testing::Test {
 protected:
  TargetEntriesTest() {
    lists.outputs.resize(2);
    lists.inputs.resize(2);
    lists.outputs[1].SimPairs = {{}, {5, 95}};
    lists.inputs[1].SimPairs = {{}, {5, 95}, {5, 95}};
  }

  EntryResult detailed(int row, const std::string& text, const EntryVariable& variable = {false, 1, 1}) {
    cells[row] = text;
    EntryResult result = EditDetailedEntry(lists, engine, texts, variable, row, text, [&](int r) { return cells[r]; });
    for (const auto& [r, t] : result.cells) cells[r] = t;
    return result;
  }

  ResultLists lists;
  HundredValues engine;
  NumberTexts texts;
  std::map<int, std::string> cells;  // the detailed grid's column as the user sees it
};

TEST_F(TargetEntriesTest, AListTargetIsAnsweredByTheEngineOrRestoredFromTheRecord) {
  struct Case {
    int column;
    const char* text;
    bool valid;
    double low, high;
    std::map<int, std::string> cells;
  };
  const Case cases[] = {
      {10, "50", true, 50, 95, {{9, "50"}, {10, "50%"}, {13, "45"}, {14, "45%"}}},
      {10, "50%", true, 50, 95, {{9, "50"}, {10, "50%"}, {13, "45"}, {14, "45%"}}},
      {9, "30", true, 30, 95, {{10, "30%"}, {13, "65"}, {14, "65%"}}},
      {9, "-4", true, 0, 95, {{10, "0%"}, {13, "94"}, {14, "95%"}}},  // below the minimum
      {11, "250", true, 5, 100, {{12, "100%"}, {13, "95"}, {14, "95%"}}},
      {12, "120", false, 5, 95, {{11, "95"}, {12, "95%"}}},  // no percentage: the pair comes back
      {10, "-5", false, 5, 95, {{9, "5"}, {10, "5%"}}},
      {9, "abc", false, 5, 95, {{9, "5"}, {10, "5%"}}},
      {8, "7", true, 5, 95, {}},  // not a target column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + c.text);
    lists.outputs[1].SimPairs[1] = {5, 95};
    const EntryResult result = EditListTarget(lists, engine, texts, {false, 1, 1}, c.column, c.text);
    EXPECT_EQ(result.valid, c.valid);
    EXPECT_EQ(result.cells, c.cells);
    EXPECT_EQ(lists.outputs[1].SimPairs[1].lowPercent, c.low);
    EXPECT_EQ(lists.outputs[1].SimPairs[1].highPercent, c.high);
  }
}

TEST_F(TargetEntriesTest, AListTargetOfAnInputInOneSimulationChangesThatSimulationsPairOnly) {
  EditListTarget(lists, engine, texts, {true, 1, 2}, 10, "25%");
  EXPECT_EQ(lists.inputs[1].SimPairs[2].lowPercent, 25);
  EXPECT_EQ(lists.inputs[1].SimPairs[1].lowPercent, 5);
  EXPECT_EQ(lists.outputs[1].SimPairs[1].lowPercent, 5);
  // A row beyond the records takes nothing.
  EXPECT_TRUE(EditListTarget(lists, engine, texts, {true, 2, 1}, 10, "25").cells.empty());
}

TEST_F(TargetEntriesTest, ATargetGivenAsAPercentageGetsItsValueAndAValueGetsItsPercentage) {
  EXPECT_TRUE(detailed(40, "50").valid);
  EXPECT_EQ(cells[39], "50");
  EXPECT_EQ(cells[40], "50%");
  EXPECT_EQ(lists.outputs[1].TargetKind[1], 1);
  EXPECT_EQ(lists.outputs[1].TargetPercent[1], 0.5F);

  EXPECT_TRUE(detailed(41, "30").valid);  // target 2's value row
  EXPECT_EQ(cells[42], "30%");
  EXPECT_EQ(lists.outputs[1].TargetValue[2], 30);
  EXPECT_EQ(lists.outputs[1].TargetKind[2], 0);

  // Not valid: the pair returns to the stored target, or empties when there is none.
  EXPECT_FALSE(detailed(40, "120").valid);
  EXPECT_EQ(cells[39], "50");
  EXPECT_EQ(cells[40], "50%");
  EXPECT_FALSE(detailed(57, "abc").valid);
  EXPECT_EQ(cells[57], "");
  EXPECT_EQ(cells[58], "");
  EXPECT_EQ(lists.outputs[1].TargetValue[10], 0);

  // Emptying a target's cell drops the target.
  detailed(41, "");
  EXPECT_EQ(lists.outputs[1].TargetValue[2], 0);
  EXPECT_EQ(lists.outputs[1].TargetPercent[2], 0);
  EXPECT_EQ(cells[42], "");
}

// A value typed over a target that was given as a percentage stays the value the user typed when the
// statistics are computed again for other values.
TEST_F(TargetEntriesTest, ATypedValueOutlivesTheNextRecomputation) {
  detailed(40, "50");  // target 1 as a percentage
  detailed(39, "20");  // then as a value
  EXPECT_EQ(lists.outputs[1].TargetKind[1], 0);
  engine.shift = 10;  // the values change, for example after a filter
  RecomputeTargets(lists, engine, {false, 1, 1});
  EXPECT_EQ(lists.outputs[1].TargetValue[1], 20);
  EXPECT_EQ(lists.outputs[1].TargetPercent[1], 0.1F);

  detailed(42, "50");  // target 2 as a percentage keeps its percentage
  engine.shift = 20;
  RecomputeTargets(lists, engine, {false, 1, 1});
  EXPECT_EQ(lists.outputs[1].TargetPercent[2], 0.5F);
  EXPECT_EQ(lists.outputs[1].TargetValue[2], 70);
}

TEST_F(TargetEntriesTest, AScenarioMustBeginWithAComparison) {
  EXPECT_TRUE(detailed(36, ">75%").valid);
  EXPECT_EQ(lists.outputs[1].ScenarioText[1], ">75%");
  const EntryResult refused = detailed(37, "75%");
  EXPECT_FALSE(refused.valid);
  EXPECT_EQ(refused.message, "75% is not a valid scenario entry.  Please re-enter!");
  EXPECT_EQ(lists.outputs[1].ScenarioText[2], "");
  EXPECT_TRUE(detailed(38, "<=10").valid) << "a later entry is still taken";
  EXPECT_EQ(lists.outputs[1].ScenarioText[3], "<=10");
  // An input column has no scenarios.
  EXPECT_TRUE(detailed(36, ">1", {true, 1, 1}).valid);
}

TEST_F(TargetEntriesTest, FilterBoundsAndTypeFollowTheOtherCellsOfTheColumn) {
  OutputResultRecord& output = lists.outputs[1];
  detailed(32, "10");
  EXPECT_EQ(output.FilterMinimum, 10);
  EXPECT_EQ(output.FilterMaximum, kNoFilterBound) << "no maximum yet";
  EXPECT_EQ(output.FilterType, 0);
  detailed(33, "90");
  EXPECT_EQ(output.FilterMaximum, 90);
  EXPECT_EQ(output.FilterMinimum, 10);
  EXPECT_EQ(output.FilterType, 1) << "both bounds switch the filter on";

  // Text that is no number, or beyond a Single, leaves the bound; a type the filters do not know is refused.
  for (const char* text : {"ten", "1e40"}) {
    EXPECT_FALSE(detailed(33, text).valid) << text;
    EXPECT_EQ(output.FilterMaximum, 90);
  }
  EXPECT_FALSE(detailed(34, "3").valid);
  EXPECT_EQ(output.FilterType, 1);
  detailed(34, "-2");
  EXPECT_EQ(output.FilterType, -2);
  detailed(34, "");
  EXPECT_EQ(output.FilterType, 0);
  detailed(34, "0");
  EXPECT_EQ(output.FilterType, 1) << "typing 0 gives a standard filter";
  // The filtered count and the statistics rows take no entries.
  EXPECT_TRUE(detailed(35, "7").cells.empty());
  EXPECT_TRUE(detailed(20, "7").cells.empty());
}

}  // namespace
}  // namespace vxkrslts
