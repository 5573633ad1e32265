// The statistics exports over stored series against the computations on the same values: a run of two
// simulations through the loaded engine, outputs with error values and ties, kept inputs.
#include <algorithm>

#include "graph_points.h"
#include "running_moments_checks.h"
#include "sample_mode.h"
#include "stats/percentiles.h"
#include "stats/sample_arrays.h"
#include "stats/sample_moments.h"
#include "stats/sample_result_fills.h"
#include "stats/series_statistics.h"
#include "stats/sorts.h"
#include "stored_run.h"
#include "summary_graph.h"
#include "vxk/lifecycle.h"
#include "vxk/series_statistics.h"
#include "vxk/value_markers.h"

namespace vxk::testing {
namespace {

constexpr int32_t kSimulations = 2;
// The tests below count on 40 iterations: they ask at up to 40, cut a simulation at 25 and read
// cells 2 to 18.
constexpr int32_t kSeriesIterations = 40;

// A series as the exports name it (kind and index) and where the test keeps its values.
struct SeriesCase {
  const char* name;
  int32_t kind;
  // With kind 1, a negative index names an input: -1 is input 0, -2 is input 1.
  int32_t index;
  // Tells which of the known series hold the values, as the kind alone does not: kind 1 with index
  // -1 is an input.
  bool input;
  int32_t stored;  // index into the outputs or inputs of the known values
};

const SeriesCase kCases[] = {
    {"output with errors", 1, 0, false, 0},      {"output", 1, 1, false, 1},
    {"output with ties", 1, 2, false, 2},        {"input", 0, 1, true, 1},
    {"input by negative index", 1, -1, true, 0},
};

// Stores a full run in the constructor, so every test starts with both simulations complete in the
// engine and the same values at hand in known_.
class SeriesExportsTest : public StoredRunTest {
 protected:
  SeriesExportsTest() : known_(knownValues(kSimulations, kSeriesIterations)) {
    runSimulations(known_.outputs, known_.inputs);
  }

  const std::vector<float>& stored(const SeriesCase& c, int32_t sim) const {
    return (c.input ? known_.inputs : known_.outputs)[sim][c.stored];
  }
  // The valid values widened and in ascending order, as the mode and target computations take
  // them.
  std::vector<double> sortedValid(const SeriesCase& c, int32_t sim) const {
    std::vector<double> values = widened(validValues(stored(c, sim)));
    std::sort(values.begin(), values.end());
    return values;
  }

  KnownValues known_;
};

void ExpectSameStatistics(const SampleStatistics& got, const SampleStatistics& expected) {
  EXPECT_EQ(got.count, expected.count);
  EXPECT_EQ(got.errorCount, expected.errorCount);
  for (auto field : {&SampleStatistics::min, &SampleStatistics::max, &SampleStatistics::mean, &SampleStatistics::stdDev,
                     &SampleStatistics::variance, &SampleStatistics::skewness, &SampleStatistics::kurtosis})
    ExpectSameBits(got.*field, expected.*field);
}

TEST_F(SeriesExportsTest, StatisticsModeAndTargetsAreThoseOfTheStoredValues) {
  // These call into the loaded engine, while the expected answers come from the stats functions
  // called directly.
  auto statistics = ENGINE_EXPORT(VXK4_CalcInputOrOutputStatistics);
  auto mode = ENGINE_EXPORT(VXK4_CalcInputOrOutputMode);
  auto target = ENGINE_EXPORT(VXK4_CalcInputOrOutputTarget);
  auto all = ENGINE_EXPORT(VXK4_CalcAllInputOrOutputStatistics);
  for (const SeriesCase& c : kCases) {
    for (int32_t sim = 0; sim < kSimulations; ++sim) {
      SCOPED_TRACE(::testing::Message() << c.name << ", simulation " << sim);
      SampleStatistics expected;
      stats::calcArrayStatistics(1, widened(stored(c, sim)), nullptr, expected);
      const std::vector<double> sorted = sortedValid(c, sim);
      double expectedMode, below10, at30;
      stats::calcSampleMode(sorted, stats::isDiscreteSample(std::span<const double>(sorted)), expectedMode);
      // Direction 0 asks for the probability of a value, here 10.0, and direction 1 for the value
      // at a probability, here 0.3.
      stats::calcArrayTarget(std::span<const double>(sorted), 0, 10.0, below10);
      stats::calcArrayTarget(std::span<const double>(sorted), 1, 0.3, at30);

      SampleStatistics got;
      ASSERT_EQ(statistics(handle_, c.kind, sim, c.index, &got), 0);
      ExpectSameStatistics(got, expected);
      double gotMode = 0, gotBelow10 = 0, gotAt30 = 0;
      EXPECT_EQ(mode(handle_, c.kind, sim, c.index, &gotMode), 0);
      ExpectSameBits(gotMode, expectedMode);
      EXPECT_EQ(target(handle_, c.kind, sim, c.index, 0, 10.0, &gotBelow10), 0);
      ExpectSameBits(gotBelow10, below10);
      EXPECT_EQ(target(handle_, c.kind, sim, c.index, 1, 0.3, &gotAt30), 0);
      ExpectSameBits(gotAt30, at30);

      const double values[] = {10.0, 12.0}, probabilities[] = {0.3, 0.95};
      double gotProbabilities[2], gotValues[2];
      SampleStatistics allStats;
      double allMode;
      // One call must give what the single exports gave: element 0 of each target array repeats
      // the 10.0 and the 0.3 asked above.
      EXPECT_EQ(all(handle_, c.kind, sim, c.index, &allStats, &allMode, 2, values, gotProbabilities, 2, probabilities,
                    gotValues),
                0);
      ExpectSameStatistics(allStats, expected);
      ExpectSameBits(allMode, expectedMode);
      ExpectSameBits(gotProbabilities[0], below10);
      ExpectSameBits(gotValues[0], at30);
    }
  }
}

// A live update asks for every series again a few iterations later; the answers are always those of the whole
// series as stored at that moment (the mean, spread and shape but for the last bits, from running sums): between an
// iteration's end and the writing of its outputs (which then read as the error marker), after a value of an earlier
// iteration is put again, in the next simulation and in a new run of the same size. and without the moments the same
// answers with spread and shape left at the error marker.
TEST_F(SeriesExportsTest, AllStatisticsOfASeriesAskedAgainAsTheRunGoesOnAreThoseOfTheWholeSeries) {
  auto all = ENGINE_EXPORT(VXK4_CalcAllInputOrOutputStatistics);
  auto noMoments = ENGINE_EXPORT(VXK4_CalcAllInputOrOutputStatisticsNoMoments);
  auto target = ENGINE_EXPORT(VXK4_CalcInputOrOutputTarget);
  const double values[] = {8.0, 10.0, 12.0}, probabilities[] = {0.05, 0.3, 0.5, 0.95};
  // Every case against the computation on the values stored so far of simulation `sim`.
  const auto expectAsStored = [&](const StoredSeries& outputs, const StoredSeries& inputs, int32_t sim, int32_t n) {
    for (const SeriesCase& c : kCases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", simulation " << sim << ", " << n << " iterations");
      const auto& series = (c.input ? inputs : outputs)[static_cast<std::size_t>(sim)][c.stored];
      // A copy of the first n values, because calcAllStatistics orders its input in place.
      std::vector<double> whole = widened(std::span<const float>(series).first(static_cast<std::size_t>(n)));
      SampleStatistics expectedStats, gotStats;
      double expectedMode = 0, gotMode = 0, expectedP[3], gotP[3], expectedV[4], gotV[4];
      const stats::StatisticsRequest request{.stats = &expectedStats,
                                             .mode = &expectedMode,
                                             .targetValues = values,
                                             .probabilities = expectedP,
                                             .targetProbabilities = probabilities,
                                             .values = expectedV};
      const int16_t status = stats::calcAllStatistics(whole, request);
      // The status is compared with that of the direct computation rather than with 0, as the
      // sample may hold no valid value: before iteration 1 is written it is a single error marker.
      ASSERT_EQ(all(handle_, c.kind, sim, c.index, &gotStats, &gotMode, 3, values, gotP, 4, probabilities, gotV),
                status);
      ExpectNearlySameStatistics(gotStats, expectedStats);
      ExpectSameBits(gotMode, expectedMode);
      for (int k = 0; k < 3; ++k) ExpectSameBits(gotP[k], expectedP[k]);
      for (int k = 0; k < 4; ++k) ExpectSameBits(gotV[k], expectedV[k]);
      // The targets asked one at a time, of a value and at a probability (one out of range).
      std::vector<double> ordered = widened(std::span<const float>(series).first(static_cast<std::size_t>(n)));
      // calcArrayTarget is given ordered valid values only, so the markers go before the sort.
      ordered.resize(stats::removeErrorValues(ordered));
      std::sort(ordered.begin(), ordered.end());
      // 1.5 is no probability, so that target is refused, and the status of the refusal must match
      // too.
      const std::pair<int16_t, double> targets[] = {{0, 10.0}, {0, -1e9}, {1, 0.3}, {1, 0.95}, {1, 1.5}};
      for (const auto& [direction, t] : targets) {
        // Both start at 7, so a refused target, which leaves its result alone, still compares
        // equal.
        double expectedTarget = 7, gotTarget = 7;
        ASSERT_EQ(target(handle_, c.kind, sim, c.index, direction, t, &gotTarget),
                  stats::calcArrayTarget(std::span<const double>(ordered), direction, t, expectedTarget));
        ExpectSameBits(gotTarget, expectedTarget);
      }
      // Asked in the other order too: either answer leaves the kept sample as the other needs it.
      for (int pass = 0; pass < 2; ++pass) {
        // Together with the calls above the order is full, targets, brief, full, brief, so each
        // form follows the other on the same series.
        SampleStatistics brief;
        ASSERT_EQ(noMoments(handle_, c.kind, sim, c.index, &brief, &gotMode, 3, values, gotP, 4, probabilities, gotV),
                  status);
        // Count, errors, extremes and mean are expected bit for bit as from the two passes, even
        // the mean, which the full export may give with other last bits.
        SampleStatistics expectedBrief = expectedStats;
        for (auto field : {&SampleStatistics::stdDev, &SampleStatistics::variance, &SampleStatistics::skewness,
                           &SampleStatistics::kurtosis})
          expectedBrief.*field = kErrorDouble;
        ExpectSameStatistics(brief, expectedBrief);
        ExpectSameBits(gotMode, expectedMode);
        for (int k = 0; k < 3; ++k) ExpectSameBits(gotP[k], expectedP[k]);
        for (int k = 0; k < 4; ++k) ExpectSameBits(gotV[k], expectedV[k]);
        if (pass == 0) {
          ASSERT_EQ(all(handle_, c.kind, sim, c.index, &gotStats, &gotMode, 3, values, gotP, 4, probabilities, gotV),
                    status);
          ExpectNearlySameStatistics(gotStats, expectedStats);
        }
      }
    }
  };
  // Numbers of iterations at which to ask. The odd ones, 1, 3, 5, 17 and 39, have an even t and
  // are asked twice, before and after the iteration's values are put; the even ones only after.
  const std::vector<int32_t> askedAfter = {1, 2, 3, 5, 6, 17, 18, 30, 39, 40};
  for (const bool reversed : {false, true}) {
    // Working copies: one value in each simulation is changed below, and the second round must
    // start from the known values again.
    StoredSeries outputs = known_.outputs, inputs = known_.inputs;
    if (reversed)  // a new run of the same size, other values
      for (StoredSeries* run : {&outputs, &inputs})
        for (auto& simulation : *run)
          for (auto& series : simulation) std::reverse(series.begin(), series.end());
    // Only the values tell the second round's run from the first's, so a sample kept across the
    // start of a run would give wrong answers here.
    ASSERT_EQ(ENGINE_EXPORT(VXK4_StartRun)(handle_, kSimulations, kSeriesIterations, 0, 3, 2), 0);
    for (int32_t sim = 0; sim < kSimulations; ++sim) {
      ASSERT_EQ(ENGINE_EXPORT(VXK4_StartSim)(handle_), 0);
      // `shown` already holds the later iterations too, but only the first t + 1 values are
      // compared.
      StoredSeries shown = outputs, shownInputs = inputs;  // what the store holds at each moment
      for (int32_t t = 0; t < kSeriesIterations; ++t) {
        ASSERT_EQ(ENGINE_EXPORT(VXK4_StartIter)(handle_), 0);
        // The iteration counts as completed from here, before its values are put, so an ask now
        // takes in a cell not yet written.
        ASSERT_EQ(ENGINE_EXPORT(VXK4_EndIter)(handle_), 0);
        const bool asked = std::find(askedAfter.begin(), askedAfter.end(), t + 1) != askedAfter.end();
        const auto at = static_cast<std::size_t>(t);
        if (asked && t % 2 == 0) {  // the iteration's values not written yet
          // The marker is set in the expected copy only; the store itself must read as the marker.
          for (StoredSeries* run : {&shown, &shownInputs})
            for (auto& series : (*run)[static_cast<std::size_t>(sim)]) series[at] = kErrorFloat;
          expectAsStored(shown, shownInputs, sim, t + 1);
        }
        // The driver's put of the iteration's values.
        float row[3], inputRow[2];
        // Writes the real value into the row and, over any marker set above, into the expected
        // copy.
        for (int32_t o = 0; o < 3; ++o)
          row[o] = shown[static_cast<std::size_t>(sim)][o][at] = outputs[static_cast<std::size_t>(sim)][o][at];
        for (int32_t i = 0; i < 2; ++i)
          inputRow[i] = shownInputs[static_cast<std::size_t>(sim)][i][at] =
              inputs[static_cast<std::size_t>(sim)][i][at];
        ASSERT_EQ(ENGINE_EXPORT(VXK4_PutFloatIterationData)(handle_, 1, sim, 0, 3, t, row), 0);
        ASSERT_EQ(ENGINE_EXPORT(VXK4_PutFloatIterationData)(handle_, 0, sim, 0, 2, t, inputRow), 0);
        // The fifth value of output 1 has been asked for several times by now, so a sample kept so
        // far holds the old one and cannot simply be read on. The next ask, at 30 iterations, has
        // to show the 1000.
        if (t == 20) {  // an earlier iteration's value put again
          const float changed = 1000.0f;
          ASSERT_EQ(ENGINE_EXPORT(VXK4_PutFloatInputOrOutputData)(handle_, 1, sim, 1, 4, 4, &changed), 0);
          // Also changed in `outputs`, which the checks after the simulation compare with.
          outputs[static_cast<std::size_t>(sim)][1][4] = shown[static_cast<std::size_t>(sim)][1][4] = changed;
        }
        if (asked) expectAsStored(shown, shownInputs, sim, t + 1);
      }
      ASSERT_EQ(ENGINE_EXPORT(VXK4_EndSim)(handle_), 0);
      expectAsStored(outputs, inputs, sim, kSeriesIterations);
    }
    // Simulation 0 is asked again after simulation 1, so the answers for one must not come from
    // the other's sample.
    for (int32_t sim = 0; sim < kSimulations; ++sim) expectAsStored(outputs, inputs, sim, kSeriesIterations);
  }
}

TEST_F(SeriesExportsTest, OlderExportsFillTheProcessResultRecord) {
  for (const SeriesCase& c : kCases) {
    // The older statistics exports have a separate function for inputs and take a plain index; the
    // negative form is tried further down through the mode and target.
    if (c.index < 0) continue;
    SCOPED_TRACE(c.name);
    const int32_t sim = 1;
    const auto index = static_cast<int16_t>(c.index);
    const std::vector<float> valid = validValues(stored(c, sim));
    std::vector<float> sorted = valid;
    stats::sortFloatArray(sorted);
    const auto errors = static_cast<int32_t>(stored(c, sim).size() - valid.size());
    SampleResultArray expected;

    // Given in stored order, not sorted: a sum taken in another order may differ in its last bits.
    stats::fillStatisticsResult(0, valid, errors, expected);
    const SampleResultArray* got = c.input ? ENGINE_EXPORT(VXK_CalcSampleStats)(handle_, sim, index)
                                           : ENGINE_EXPORT(VXK_CalcStats)(handle_, sim, index);
    ExpectSameResult(got, expected);
    // Asked right after the statistics, because the count is kept from that call; it is the number
    // of valid values only.
    EXPECT_EQ(ENGINE_EXPORT(VXK4_GetNumStatsPoints)(handle_), static_cast<int32_t>(valid.size()));
    EXPECT_EQ(ENGINE_EXPORT(VXK_GetNumStatsPoints)(), static_cast<int32_t>(valid.size()));

    stats::fillPercentilesResult(0, sorted, expected);
    ExpectSameResult(c.input ? ENGINE_EXPORT(VXK_CalcSamplePercentiles)(handle_, sim, index)
                             : ENGINE_EXPORT(VXK_CalcPercentiles)(handle_, sim, index),
                     expected);

    // Mode and target name an input by a negative index.
    const auto named = static_cast<int16_t>(c.input ? -c.index - 1 : c.index);
    stats::fillModeResult(0, sorted, expected);
    ExpectSameResult(ENGINE_EXPORT(VXK_CalcMode)(handle_, sim, named), expected);
    stats::fillTargetResult(0, sorted, 1, 0.25, expected);
    ExpectSameResult(ENGINE_EXPORT(VXK_Target)(handle_, sim, named, 1, 0.25), expected);
    stats::fillTargetResult(0, sorted, 0, 9.0, expected);
    ExpectSameResult(ENGINE_EXPORT(VXK_Target)(handle_, sim, named, 0, 9.0), expected);

    // Some values below the graph's range, some above it.
    const double min = sorted[sorted.size() / 8], max = sorted[sorted.size() * 3 / 4];
    for (int16_t graphType : {0, 1, 2}) {
      SCOPED_TRACE(graphType);
      stats::fillGraphPointsResult(0, valid, graphType, 8, min, max, 2.0, expected);
      ExpectSameResult(c.input
                           ? ENGINE_EXPORT(VXK_CalcSampleGraphPoints)(handle_, sim, index, graphType, 8, min, max, 2)
                           : ENGINE_EXPORT(VXK_CalcGraphPoints)(handle_, sim, index, graphType, 8, min, max, 2),
                       expected);
      // Two numbers for each of the 8 + 1 points.
      std::vector<double> points(18), gotPoints(18);
      ASSERT_EQ(stats::calcGraphPoints(std::span<const float>(valid), graphType, 8, min, max, 2, points), 0);
      EXPECT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputGraphPoints)(handle_, c.kind, sim, c.index, graphType, 8, min, max,
                                                                 2, gotPoints.data()),
                0);
      EXPECT_EQ(gotPoints, points);
    }
  }
}

TEST_F(SeriesExportsTest, SummaryGraphBandsTheOutputs) {
  // The fields in the order the export takes them after the handle and the simulation, which is 1
  // here as in readSorted.
  const stats::SummaryGraphRequest request{0, 2, -1, 0.95, 12, 10.0, 0.0, 15.0};
  // Takes the place of reading an output from the store: fills in the sorted valid values and
  // returns 0 for success.
  const auto readSorted = [&](int32_t output, std::vector<float>& sorted) {
    sorted = validValues(known_.outputs[1][output]);
    stats::sortFloatArray(sorted);
    return int16_t{0};
  };
  SampleResultArray expected;
  stats::fillSummaryGraph(request, readSorted, expected);
  ExpectSameResult(ENGINE_EXPORT(VXK_SummaryGraph)(handle_, 1, 0, 2, -1, 0.95, 12, 10.0, 0.0, 15.0), expected);
  // In the place of the 12, 201 is refused, with status 1 in the first element.
  EXPECT_EQ(Element(ENGINE_EXPORT(VXK_SummaryGraph)(handle_, 1, 0, 2, -1, 0.95, 201, 1, 0, 1), 0), 1);
  EXPECT_EQ(Element(ENGINE_EXPORT(VXK_SummaryGraph)(handle_, 1, 0, 3, -1, 0.95, 12, 1, 0, 1), 0), 9);  // no output 3
}

TEST_F(SeriesExportsTest, CellDataIsTheRawValuesWithErrorsAndAtMostAThousand) {
  SampleResultArray expected;
  const std::vector<float>& output = known_.outputs[0][0];
  // Both ends are included: 2 to 18 is 18 - 2 + 1 = 17 values, with the error markers left in.
  stats::fillCellDataResult(0, std::span<const float>(output).subspan(2, 17), expected);
  const SampleResultArray* got = ENGINE_EXPORT(VXK_GetCellData)(handle_, 0, 0, 2, 18);
  ExpectSameResult(got, expected);
  EXPECT_TRUE(isErrorValue(Element(got, 2 + 1)));  // iteration 3

  // Iterations past the run's read as errors; 1000 values at most.
  got = ENGINE_EXPORT(VXK_GetCellData)(handle_, 0, 0, 0, 1999);
  // 2000 values are asked for and 1000 given, behind two leading elements, the status and the
  // count; so there are 1000 + 2 rows, and the value of iteration i is element 2 + i.
  EXPECT_EQ(got->rows, 1002);
  EXPECT_EQ(Element(got, 1), 1000);
  EXPECT_EQ(Element(got, 2), output[0]);
  // Element 42, the first iteration after the 40 stored.
  EXPECT_TRUE(isErrorValue(Element(got, 2 + kSeriesIterations)));
  EXPECT_EQ(Element(ENGINE_EXPORT(VXK_GetCellData)(handle_, 0, 5, 0, 10), 0), 9);  // no output 5
}

TEST_F(SeriesExportsTest, TheSimulationUnderWayGivesItsCompletedIterations) {
  // Sets simulation 1 back to 25 completed iterations; 40 were stored, but the last 15 must not
  // count.
  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetSimStats)(handle_, 1, 25), 0);
  SampleStatistics expected, got;
  stats::calcArrayStatistics(1, widened(std::span<const float>(known_.outputs[1][0]).first(25)), nullptr, expected);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputStatistics)(handle_, 1, 1, 0, &got), 0);
  EXPECT_EQ(got.count, 23);  // two of them errors
  ExpectSameStatistics(got, expected);
  EXPECT_EQ(Element(ENGINE_EXPORT(VXK_CalcStats)(handle_, 1, 0), 0), 0);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_GetNumStatsPoints)(handle_), 23);
}

TEST_F(SeriesExportsTest, AFailedReadLeavesTheCallersResultsAndSaysWhy) {
  SampleStatistics untouched{};
  // A count that no computation gives, so any write to the record would show.
  untouched.count = -5;
  // The run has outputs 0 to 2, so index 3 gives status 9.
  EXPECT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputStatistics)(handle_, 1, 0, 3, &untouched), 9);
  EXPECT_EQ(untouched.count, -5);
  double mode = 42;
  EXPECT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputMode)(handle_, 1, 5, 0, &mode), 9);  // no simulation 5
  EXPECT_EQ(mode, 42);
  double result = 42;
  // Status 1 is for an argument out of range, here a probability above 1, against 9 for a series
  // that does not exist.
  EXPECT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputTarget)(handle_, 1, 0, 0, 1, 1.5, &result), 1);
  EXPECT_EQ(result, 42);
  // Output 9 does not exist, yet with nothing to compute the call succeeds.
  EXPECT_EQ(ENGINE_EXPORT(VXK4_CalcAllInputOrOutputStatistics)(handle_, 1, 0, 9, nullptr, nullptr, 0, nullptr, nullptr,
                                                               0, nullptr, nullptr),
            0);  // nothing asked
  EXPECT_EQ(ENGINE_EXPORT(VXK4_CalcAllInputOrOutputStatistics)(handle_, 1, 0, 0, nullptr, nullptr, 1, nullptr, nullptr,
                                                               0, nullptr, nullptr),
            1);  // targets without arrays

  // The older statistics of outputs report a failure as 0 points; those of inputs leave the count.
  ENGINE_EXPORT(VXK_CalcStats)(handle_, 0, 1);
  // Output 1 has no error markers, so all 40 values count.
  EXPECT_EQ(ENGINE_EXPORT(VXK4_GetNumStatsPoints)(handle_), kSeriesIterations);
  // This failed input call must leave the 40 in place, while the failed output call below sets 0,
  // so the order of the calls matters here.
  EXPECT_EQ(Element(ENGINE_EXPORT(VXK_CalcSampleStats)(handle_, 0, 7), 0), 9);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_GetNumStatsPoints)(handle_), kSeriesIterations);
  EXPECT_EQ(Element(ENGINE_EXPORT(VXK_CalcStats)(handle_, 0, 7), 0), 9);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_GetNumStatsPoints)(handle_), 0);
}

TEST_F(SeriesExportsTest, AnEmptySimulationHasNoValidData) {
  // The completed count becomes 0 although the fixture put values for all iterations.
  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetSimStats)(handle_, 0, 0), 0);
  double mode = 42;
  // Having no valid data is not a failure for the mode: it returns 0 and writes the error marker,
  // where the older exports and the graph points answer 13.
  EXPECT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputMode)(handle_, 1, 0, 1, &mode), 0);
  EXPECT_TRUE(isErrorValue(mode));
  EXPECT_EQ(Element(ENGINE_EXPORT(VXK_CalcStats)(handle_, 0, 1), 0), 13);
  EXPECT_EQ(Element(ENGINE_EXPORT(VXK_Target)(handle_, 0, 1, 0, 1.0), 0), 13);
  // Room for one bin: 2 * (1 + 1) numbers.
  double points[4];
  EXPECT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputGraphPoints)(handle_, 1, 0, 1, 0, 1, 0, 1, 1, points), 13);
}

}  // namespace
}  // namespace vxk::testing
