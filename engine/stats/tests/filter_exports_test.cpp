// Result filters set through the exports and applied by the results store to what the statistics exports
// read: range filters per series, the iteration filter built from one series.
#include "stats/result_filters.h"
#include "stats/sample_moments.h"
#include "stats/sample_result_fills.h"
#include "stored_run.h"
#include "vxk/series_statistics.h"
#include "vxk/value_markers.h"

namespace vxk::testing {
namespace {

// Values of the last argument of VXK4_SetFilter.
constexpr int16_t kAdd = 1;
constexpr int16_t kRemove = -1;
constexpr int16_t kClear = 0;

// Runs two simulations of 30 iterations before each test and keeps the values behind them in
// known_, indexed by simulation, series and iteration, so that expected results can be computed
// apart from the engine.
class FilterExportsTest : public StoredRunTest {
 protected:
  FilterExportsTest() : known_(knownValues(2, 30)) { runSimulations(known_.outputs, known_.inputs); }

  // In flags, 1 inverts a range filter and 2 asks for the iteration filter. Outputs are named by
  // their number, inputs by -number - 1.
  int16_t setFilter(int32_t sim, int32_t index, int32_t flags, double lower, double upper, int16_t action) {
    return ENGINE_EXPORT(VXK4_SetFilter)(handle_, sim, index, flags, lower, upper, action);
  }
  void enable(int16_t mode) { ENGINE_EXPORT(VXK4_EnableFilters)(handle_, mode); }

  // The statistics exports on output `output` of simulation sim against the computations on `values`.
  void expectStatisticsOf(int32_t sim, int16_t output, const std::vector<float>& values) {
    // Filtered values are dropped as if they had not been simulated, while errors stay in because
    // the statistics count them.
    std::vector<float> unfiltered;
    for (float x : values)
      if (!isFilteredValue(x)) unfiltered.push_back(x);
    SampleStatistics expected, got;
    stats::calcArrayStatistics(1, widened(unfiltered), nullptr, expected);
    ASSERT_EQ(ENGINE_EXPORT(VXK4_CalcInputOrOutputStatistics)(handle_, 1, sim, output, &got), 0);
    EXPECT_EQ(got.count, expected.count);
    EXPECT_EQ(got.errorCount, expected.errorCount);
    ExpectSameBits(got.mean, expected.mean);
    ExpectSameBits(got.stdDev, expected.stdDev);

    // The older statistics take the valid values and the error count separately. Cell data instead
    // gets the full list, markers included, because each iteration keeps its place there.
    const std::vector<float> valid = validValues(values);
    SampleResultArray older;
    stats::fillStatisticsResult(0, valid, expected.errorCount, older);
    ExpectSameResult(ENGINE_EXPORT(VXK_CalcStats)(handle_, static_cast<int16_t>(sim), output), older);
    stats::fillCellDataResult(0, values, older);
    ExpectSameResult(ENGINE_EXPORT(VXK_GetCellData)(handle_, static_cast<int16_t>(sim), output, 0, 29), older);
  }

  KnownValues known_;
};

TEST_F(FilterExportsTest, ARangeFilterRemovesTheValuesOutsideItsRangeFromItsSeriesOnly) {
  ASSERT_EQ(setFilter(1, 1, 0, 8.0, 12.5, kAdd), 0);
  // Index -1 stands for input 0, since -0 - 1 = -1.
  ASSERT_EQ(setFilter(0, -1, 1, 8.0, 12.5, kAdd), 0);  // input 0 of simulation 0, inverted
  enable(3);                                           // not a mode: nothing changes
  EXPECT_EQ(state().filterMode, 0);
  // A filter that is set has no effect until a mode is enabled.
  expectStatisticsOf(1, 1, known_.outputs[1][1]);
  enable(1);
  ASSERT_EQ(state().filterRecordCount, 2);

  // The same two filters, built and applied directly to the known values, give the expected result
  // independently of the store.
  const stats::FilterRecord filters[] = {stats::makeRangeFilter(1, 1, 0, 8.0, 12.5),
                                         stats::makeRangeFilter(0, -1, 1, 8.0, 12.5)};
  std::vector<float> expected = known_.outputs[1][1];
  stats::applyFilters(1, filters, {}, 1, 1, 1, 0, expected);
  // Guards against a range that removes nothing, with which the comparison would pass even if
  // filtering did not work.
  ASSERT_NE(validValues(expected).size(), expected.size());
  expectStatisticsOf(1, 1, expected);
  expectStatisticsOf(0, 1, known_.outputs[0][1]);  // the filter names simulation 1

  std::vector<float> input = known_.inputs[0][0], gotInput(input.size());
  stats::applyFilters(1, filters, {}, 0, 0, 0, 0, input);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_GetFloatInputOrOutputData)(handle_, 0, 0, 0, 0, 29, gotInput.data(), 1), 0);
  for (std::size_t t = 0; t < input.size(); ++t) ExpectSameBits(widenValue(gotInput[t]), widenValue(input[t]));

  // Removing a filter that is not there changes nothing; removing one moves the last into its place.
  EXPECT_EQ(setFilter(1, 2, 0, 0, 0, kRemove), 0);
  EXPECT_EQ(state().filterRecordCount, 2);
  // Removal finds the record by simulation and series; the bounds passed here are not those of the
  // filter, and it goes all the same.
  EXPECT_EQ(setFilter(1, 1, 0, 0, 0, kRemove), 0);
  EXPECT_EQ(state().filterRecordCount, 1);
  expectStatisticsOf(1, 1, known_.outputs[1][1]);
  EXPECT_EQ(setFilter(0, 0, 0, 0, 0, kClear), 0);
  EXPECT_EQ(state().filterRecordCount, 0);
  // Clearing leaves the instance without a record array, not merely with a count of zero.
  EXPECT_EQ(state().filterRecords, 0u);
}

TEST_F(FilterExportsTest, TheIterationFilterOfOneSeriesAppliesToEverySeries) {
  // The iterations where output 2 of simulation 1 lies within [0, 1.5].
  ASSERT_EQ(setFilter(1, 2, 2, 0.0, 1.5, kAdd), 0);
  enable(2);
  // One bit per iteration, rounded up to whole bytes: 30 iterations take 4.
  std::vector<uint8_t> bitmap(stats::iterationFilterBytes(30));
  stats::buildIterationFilter(known_.outputs[1][2], 2, 0.0, 1.5, bitmap);
  // The bitmap comes from simulation 1 but removes the same iteration numbers from simulation 0.
  for (int32_t sim : {0, 1}) {
    SCOPED_TRACE(sim);
    std::vector<float> expected = known_.outputs[sim][0];
    stats::applyFilters(2, {}, bitmap, sim, 1, 0, 0, expected);
    ASSERT_NE(validValues(expected).size() + 2, expected.size());
    expectStatisticsOf(sim, 0, expected);
  }
  // A read from iteration 20 on sees the bits of iterations 20 on.
  std::vector<float> expected(known_.outputs[1][1].begin() + 20, known_.outputs[1][1].end()), got(10);
  // The start iteration aligns values with bits: element 0 is iteration 20, in byte 20 / 8 = 2 at
  // the fifth bit from the top. Starting at 0 would test the wrong bits.
  stats::applyFilters(2, {}, bitmap, 1, 1, 1, 20, expected);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_GetFloatInputOrOutputData)(handle_, 1, 1, 1, 20, 29, got.data(), 1), 0);
  for (std::size_t t = 0; t < got.size(); ++t) ExpectSameBits(widenValue(got[t]), widenValue(expected[t]));

  // There is one iteration filter per instance, so removal needs just the flag: simulation 0 and
  // index 0 do not name the series it was built from.
  EXPECT_EQ(setFilter(0, 0, 2, 0, 0, kRemove), 0);
  EXPECT_EQ(state().filterIterationBitmap, 0u);
  // Mode 2 is still enabled here; without a bitmap it lets every value through.
  expectStatisticsOf(1, 0, known_.outputs[1][0]);
}

TEST_F(FilterExportsTest, AnIterationFilterFromASeriesThatCannotBeReadIsNotKept) {
  ASSERT_EQ(setFilter(1, 2, 2, 0.0, 1.5, kAdd), 0);
  ASSERT_NE(state().filterIterationBitmap, 0u);
  // The failed request also discards the filter that was in place, so later reads are not filtered
  // by an outdated series.
  EXPECT_EQ(setFilter(1, 9, 2, 0.0, 1.5, kAdd), 9);  // no output 9
  EXPECT_EQ(state().filterIterationBitmap, 0u);
  enable(2);
  expectStatisticsOf(1, 0, known_.outputs[1][0]);
}

}  // namespace
}  // namespace vxk::testing
