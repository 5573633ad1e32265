// The statistics pass over a stored run of the engine: every output and kept input in every simulation,
// their statistics, percentiles and targets as the engine's exports give them for the stored values.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "stored_run.h"
#include "vxk/series_statistics.h"
#include "vxk/value_markers.h"
#include "vxkrslts/stats/summary_statistics.h"

namespace vxkrslts {
namespace {

using vxk::testing::KnownValues;

constexpr int32_t kSimulations = 2;
constexpr int32_t kIterations = 40;

class StatisticsPassTest : public vxk::testing::StoredRunTest, public StatisticsEngine {
 protected:
  StatisticsPassTest() : known_(vxk::testing::knownValues(kSimulations, kIterations)) {
    runSimulations(known_.outputs, known_.inputs);
    lists_.outputs.resize(known_.outputs[0].size() + 1);
    lists_.inputs.resize(known_.inputs[0].size() + 1);
    for (std::size_t i = 1; i < lists_.outputs.size(); ++i) lists_.outputs[i].Name = "Out" + std::to_string(i);
  }

  bool statistics(int32_t kind, int32_t simulation, int32_t index, SampleStatistics& statistics, double& mode,
                  const std::array<double, kPercentileCount>& probabilities,
                  std::array<double, kPercentileCount>& values) override {
    asked_.push_back({kind == 0, index + 1, simulation + 1});
    return ENGINE_EXPORT(VXK4_CalcAllInputOrOutputStatistics)(handle_, kind, simulation, index, &statistics, &mode, 0,
                                                              nullptr, nullptr, kPercentileCount, probabilities.data(),
                                                              values.data()) == 0;
  }
  // The pair from the same call as the percentiles, as the results program asks it: the tests below find the
  // values that the target export gives for each alone.
  bool statisticsAndPair(int32_t kind, int32_t simulation, int32_t index, SampleStatistics& statistics, double& mode,
                         const std::array<double, kPercentileCount>& probabilities,
                         std::array<double, kPercentileCount>& values, const std::array<double, 2>& pair,
                         std::array<double, 2>& pairValues, bool moments) override {
    asked_.push_back({kind == 0, index + 1, simulation + 1});
    std::array<double, kPercentileCount + 2> asked{}, got{};
    std::copy(probabilities.begin(), probabilities.end(), asked.begin());
    std::copy(pair.begin(), pair.end(), asked.begin() + kPercentileCount);
    const auto all = moments ? ENGINE_EXPORT(VXK4_CalcAllInputOrOutputStatistics)
                             : ENGINE_EXPORT(VXK4_CalcAllInputOrOutputStatisticsNoMoments);
    if (all(handle_, kind, simulation, index, &statistics, &mode, 0, nullptr, nullptr, kPercentileCount + 2,
            asked.data(), got.data()) != 0)
      return false;
    std::copy_n(got.begin(), kPercentileCount, values.begin());
    pairValues = {got[kPercentileCount], got[kPercentileCount + 1]};
    return true;
  }
  bool valueAt(int32_t kind, int32_t simulation, int32_t index, double probability, double& value) override {
    return ENGINE_EXPORT(VXK4_CalcInputOrOutputTarget)(handle_, kind, simulation, index, 1, probability, &value) == 0;
  }
  bool probabilityAt(int32_t kind, int32_t simulation, int32_t index, double value, double& probability) override {
    return ENGINE_EXPORT(VXK4_CalcInputOrOutputTarget)(handle_, kind, simulation, index, 0, value, &probability) == 0;
  }

  const std::vector<float>& stored(const VariableStatistics& entry) const {
    const auto& series = entry.isInput ? known_.inputs : known_.outputs;
    return series[static_cast<std::size_t>(entry.simulation - 1)][static_cast<std::size_t>(entry.variable - 1)];
  }

  KnownValues known_;
  ResultLists lists_;
  std::vector<ListVariable> asked_;  // the variables whose statistics the engine was asked for
};

TEST_F(StatisticsPassTest, EveryVariableInEverySimulationHasTheStatisticsOfItsStoredValues) {
  const StatisticsPassSettings settings{
      .simulationCount = kSimulations, .iterationCount = kIterations, .listBySimulation = true, .inputsKept = true};
  const auto entries = CalcSummaryStatistics(lists_, *this, settings);
  ASSERT_EQ(entries.size(), std::size_t{(3 + 2) * kSimulations});
  EXPECT_EQ(entries[1].variable, 1);  // simulations innermost
  EXPECT_EQ(entries[1].simulation, 2);
  EXPECT_TRUE(entries[6].isInput);
  for (const VariableStatistics& entry : entries) {
    SCOPED_TRACE(::testing::Message() << (entry.isInput ? "input " : "output ") << entry.variable << ", sim "
                                      << entry.simulation);
    const std::vector<float> valid = vxk::testing::validValues(stored(entry));
    const auto [low, high] = std::minmax_element(valid.begin(), valid.end());
    EXPECT_EQ(entry.statistics.count, static_cast<int32_t>(valid.size()));
    EXPECT_EQ(entry.statistics.min, *low);
    EXPECT_EQ(entry.statistics.max, *high);
    // The percentiles and list targets are the engine's values at those probabilities.
    double median = 0, x1 = 0;
    const int32_t kind = entry.isInput ? 0 : 1;
    ASSERT_TRUE(valueAt(kind, entry.simulation - 1, entry.variable - 1, 0.5, median));
    EXPECT_EQ(entry.percentiles[9], median);
    ASSERT_TRUE(valueAt(kind, entry.simulation - 1, entry.variable - 1, 0.05, x1));
    EXPECT_EQ(entry.x1, x1);  // the default pair 5 % / 95 %
    double x2 = 0;
    ASSERT_TRUE(valueAt(kind, entry.simulation - 1, entry.variable - 1, 0.95, x2));
    EXPECT_EQ(entry.x2, x2);
    const auto& record = entry.isInput ? lists_.inputs[std::size_t(entry.variable)].SimMinimum
                                       : lists_.outputs[std::size_t(entry.variable)].SimMinimum;
    EXPECT_EQ(record.at(std::size_t(entry.simulation)), *low);
  }
  // Output 1 holds two error values; the last simulation computed leaves its filtered count (none).
  EXPECT_EQ(entries[0].statistics.errorCount, 2);
  EXPECT_EQ(lists_.outputs[1].ValueCount, 0);
  EXPECT_EQ(lists_.outputs[1].SimPairs[2].highPercent, 95);
}

TEST_F(StatisticsPassTest, OutsideTheBySimulationLayoutOneSimulationIsListed) {
  const StatisticsPassSettings settings{
      .simulationCount = kSimulations, .iterationCount = kIterations, .graphSetupSim = 2};
  const auto entries = CalcSummaryStatistics(lists_, *this, settings);
  ASSERT_EQ(entries.size(), 3U);  // inputs are not kept
  const NumberTexts texts(".");
  const auto row = SummaryRow(lists_, entries[1], texts);
  EXPECT_EQ(row[0], "Output 2");
  EXPECT_EQ(row[1], "Out2");
  EXPECT_EQ(row[5], "2");
  EXPECT_EQ(row[6], texts.singleText(static_cast<float>(entries[1].statistics.min)));
  EXPECT_EQ(row[10], "5%");
  EXPECT_EQ(row[14], "90%");
  EXPECT_EQ(row[13], texts.singleText(static_cast<float>(entries[1].x2 - entries[1].x1)));
}

}  // namespace
}  // namespace vxkrslts

namespace vxkrslts {
namespace {

// A partial pass (a live update of the graphs' variables) asks the engine only for the marked variables; every
// other entry stays as the pass before left it, and its targets are not recomputed.
TEST_F(StatisticsPassTest, APartialPassComputesOnlyTheMarkedVariablesAndKeepsTheOthers) {
  StatisticsPassSettings settings{
      .simulationCount = kSimulations, .iterationCount = kIterations, .listBySimulation = true, .inputsKept = true};
  std::vector<VariableStatistics> previous = CalcSummaryStatistics(lists_, *this, settings);
  const std::vector<VariableStatistics> full = previous;
  for (VariableStatistics& entry : previous) entry.statistics.mean = -1;  // what the grids showed before
  asked_.clear();
  lists_.outputs[2].statsNeeded = -1;
  lists_.inputs[1].statsNeeded = -1;
  settings.recalcAll = false;
  const auto entries = CalcSummaryStatistics(lists_, *this, settings, previous);
  ASSERT_EQ(entries.size(), full.size());
  std::vector<std::pair<bool, int32_t>> computed;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(entries[k].isInput, full[k].isInput);
    EXPECT_EQ(entries[k].variable, full[k].variable);
    EXPECT_EQ(entries[k].simulation, full[k].simulation);
    if (!entries[k].computed) {
      EXPECT_EQ(entries[k].statistics.mean, -1) << "kept from the pass before";
      continue;
    }
    EXPECT_EQ(entries[k].statistics.mean, full[k].statistics.mean);
    computed.emplace_back(entries[k].isInput, entries[k].variable);
  }
  const std::vector<std::pair<bool, int32_t>> marked = {{false, 2}, {false, 2}, {true, 1}, {true, 1}};
  EXPECT_EQ(computed, marked) << "output 2 and input 1 in both simulations";
  ASSERT_EQ(asked_.size(), 4u) << "only the marked variables reach the engine";
  for (const ListVariable& variable : asked_) EXPECT_TRUE((variable.isInput ? 1 : 2) == variable.variable);

  // Without an entry of the pass before at its place, a variable left out is listed without figures.
  const auto fresh = CalcSummaryStatistics(lists_, *this, settings);
  EXPECT_FALSE(fresh[0].computed);
  EXPECT_EQ(fresh[0].statistics.count, 0);
}

// A live update whose windows show no spread asks for the moments of the marked variables only; every figure it
// does get is the one a whole pass gives.
TEST_F(StatisticsPassTest, APassWithoutMomentsForAllGivesThemToTheMarkedVariablesOnly) {
  StatisticsPassSettings settings{
      .simulationCount = kSimulations, .iterationCount = kIterations, .listBySimulation = true, .inputsKept = true};
  const std::vector<VariableStatistics> full = CalcSummaryStatistics(lists_, *this, settings);
  lists_.outputs[2].statsNeeded = -1;
  settings.momentsForAll = false;
  const auto entries = CalcSummaryStatistics(lists_, *this, settings);
  ASSERT_EQ(entries.size(), full.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE(k);
    const VariableStatistics &got = entries[k], &whole = full[k];
    const bool marked = !got.isInput && got.variable == 2;
    EXPECT_EQ(got.moments, marked);
    EXPECT_TRUE(got.computed);
    EXPECT_EQ(got.statistics.count, whole.statistics.count);
    EXPECT_EQ(got.statistics.errorCount, whole.statistics.errorCount);
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };  // the error marker is not a number
    for (auto field : {&SampleStatistics::min, &SampleStatistics::max, &SampleStatistics::mean})
      EXPECT_EQ(bits(got.statistics.*field), bits(whole.statistics.*field));
    for (auto field : {&SampleStatistics::stdDev, &SampleStatistics::variance, &SampleStatistics::skewness,
                       &SampleStatistics::kurtosis})
      EXPECT_EQ(bits(got.statistics.*field), bits(marked ? whole.statistics.*field : vxk::kErrorDouble));
    EXPECT_EQ(got.percentiles, whole.percentiles);
    EXPECT_EQ(got.mode, whole.mode);
    EXPECT_EQ(got.x1, whole.x1);
    EXPECT_EQ(got.x2, whole.x2);
  }
}

// The iterations an iteration filter kept: the first variable with one (outputs before inputs) tells.
TEST_F(StatisticsPassTest, TheIterationsKeptByAnIterationFilterComeFromTheVariableCarryingIt) {
  EXPECT_FALSE(IterationFilterKept(lists_, kIterations).has_value());
  lists_.inputs[2].FilterType = 2;
  lists_.inputs[2].ValueCount = 7;
  auto kept = IterationFilterKept(lists_, kIterations);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->kept, kIterations - 7);
  EXPECT_TRUE(kept->onInput);
  lists_.outputs[3].FilterType = -2;  // inverted: not counted
  lists_.outputs[2].FilterType = 2;
  lists_.outputs[2].ValueCount = 11;
  kept = IterationFilterKept(lists_, kIterations);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->kept, kIterations - 11);
  EXPECT_FALSE(kept->onInput);
}

}  // namespace
}  // namespace vxkrslts

namespace vxkrslts {
namespace {

// A record holds one target for all its simulations; each simulation's detailed column shows the other half
// computed from that simulation's values, not the half the last simulation computed.
TEST_F(StatisticsPassTest, EachSimulationsColumnShowsTheTargetsOfItsOwnValues) {
  OutputResultRecord& output = lists_.outputs[2];
  output.TargetValue[1] = known_.outputs[0][1][10];  // a value given: its percentage is computed
  output.TargetKind[1] = 0;
  output.TargetPercent[1] = 0.5F;
  output.TargetPercent[2] = 0.25F;  // a percentage given: its value is computed
  output.TargetKind[2] = 1;
  output.TargetValue[2] = 1;
  const StatisticsPassSettings settings{
      .simulationCount = kSimulations, .iterationCount = kIterations, .listBySimulation = true};
  const auto entries = CalcSummaryStatistics(lists_, *this, settings);
  const NumberTexts texts(".");
  int checked = 0;
  for (const VariableStatistics& entry : entries) {
    if (entry.isInput || entry.variable != 2) continue;
    SCOPED_TRACE(::testing::Message() << "simulation " << entry.simulation);
    double probability = 0, value = 0;
    ASSERT_TRUE(probabilityAt(1, entry.simulation - 1, 1, output.TargetValue[1], probability));
    ASSERT_TRUE(valueAt(1, entry.simulation - 1, 1, 0.25, value));
    const auto column = DetailedColumn(lists_, entry, texts, {.bySimulation = true});
    EXPECT_EQ(column[39], texts.doubleText(known_.outputs[0][1][10]));
    EXPECT_EQ(column[40], texts.singleText(static_cast<float>(probability) * 100) + "%");
    EXPECT_EQ(column[41], texts.doubleText(value));
    EXPECT_EQ(column[42], "25%");
    ++checked;
  }
  EXPECT_EQ(checked, kSimulations);
  // The simulations differ, so one shared half could not have shown both.
  const auto first = DetailedColumn(lists_, entries[2], texts, {.bySimulation = true});
  const auto second = DetailedColumn(lists_, entries[3], texts, {.bySimulation = true});
  EXPECT_NE(first[41], second[41]);
}

}  // namespace
}  // namespace vxkrslts

namespace vxkrslts {
namespace {

// The note names each output whose values of several iterations are one number other than 0, once however many
// simulations list it; not an input, not an output of one iteration, not one that is 0 throughout.
TEST(OneValueNoteTest, NamesEachOutputOfOneNumberOnce) {
  ResultLists lists;
  lists.outputs.resize(4);
  for (int i = 1; i <= 3; ++i) {
    lists.outputs[i].Name = "Out " + std::to_string(i);
    lists.outputs[i].Cell = "B" + std::to_string(i);
  }
  const auto entry = [](bool isInput, int32_t variable, int32_t simulation, int32_t count, double min, double max) {
    VariableStatistics v;
    v.isInput = isInput;
    v.variable = variable;
    v.simulation = simulation;
    v.statistics.count = count;
    v.statistics.min = min;
    v.statistics.max = max;
    return v;
  };
  EXPECT_EQ(OneValueNote({entry(false, 1, 1, 100, 1, 2), entry(true, 1, 1, 100, 1E9, 1E9),
                          entry(false, 2, 1, 1, 1E9, 1E9), entry(false, 3, 1, 100, 0, 0)},
                         lists),
            "");
  const std::string note =
      OneValueNote({entry(false, 1, 1, 100, 1E9, 1E9), entry(false, 1, 2, 100, 1E9, 1E9), entry(false, 3, 1, 50, -4, -4)},
                   lists);
  EXPECT_EQ(note.find("Out 1 (B1), Out 3 (B3). "), std::string("Note: one value in every iteration for ").size()) << note;
  EXPECT_EQ(note.find("Out 1", note.find("Out 1") + 1), std::string::npos) << note;
}

}  // namespace
}  // namespace vxkrslts
