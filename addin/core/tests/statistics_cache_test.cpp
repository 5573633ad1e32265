// The statistics cache: one value per iteration with gaps marked, and copies that own their arrays.
#include <gtest/gtest.h>

#include <vector>

#include "run_state.h"
#include "statistics_cache.h"

namespace kestra {
namespace {

// Checks the statistics cache through two shared states: the cache behind StatisticsCache() and
// the current iteration in Run().driverIteration. A test sets the iteration, adds values by key,
// then reads a record's arrays back through Doubles, which copies count elements out of the
// untyped data pointer. The second test also copies the cache into a target the fixture owns.
std::vector<double> Doubles(const GrowableArray& array) {
  const auto* values = static_cast<const double*>(array.data);
  return std::vector<double>(values, values + array.count);
}

class StatisticsCacheTest : public ::testing::Test {
 protected:
  // Both caches and the iteration number are reset here, because the shared cache outlives the
  // fixture and the tests expect exact record counts.
  ~StatisticsCacheTest() override {
    FreeStatisticsCache(target_);
    FreeStatisticsCache(StatisticsCache());
    kestra::Run().driverIteration = 0;
  }
  GrowableArray target_{};
};

TEST_F(StatisticsCacheTest, AnIterationAddsOneValueAndSkippedIterationsAreGaps) {
  const StatisticsKey key{7, 2, 3, 0};
  kestra::Run().driverIteration = 0;
  FindOrAddStatisticsRecord(key, 5, kUnidentifiedSource, 0, 0);
  FindOrAddStatisticsRecord(key, 6, kUnidentifiedSource, 0, 0);  // the same iteration: nothing added
  // Going from iteration 0 straight to 2 leaves slot 1 unwritten, so the values by iteration
  // become 5, gap, 1.
  kestra::Run().driverIteration = 2;
  StatisticsRecord* record = FindOrAddStatisticsRecord(key, 1, kUnidentifiedSource, 0, 0);
  ASSERT_EQ(StatisticsCache().count, 1);
  const std::vector<double> byIteration = Doubles(record->valuesByIteration);
  ASSERT_EQ(byIteration.size(), 3u);
  EXPECT_EQ(byIteration[0], 5);
  EXPECT_TRUE(IsMissingValue(byIteration[1]));
  EXPECT_EQ(byIteration[2], 1);
  // The sorted array leaves the gap out, and the refused 6 is absent as well.
  EXPECT_EQ(Doubles(record->sortedValues), (std::vector<double>{1, 5}));
  // Another simulation of the same cell is another record.
  FindOrAddStatisticsRecord(key, 1, kUnidentifiedSource, 0, 1);
  EXPECT_EQ(StatisticsCache().count, 2);
}

TEST_F(StatisticsCacheTest, ACopyOwnsItsArraysAndLeavesTheTargetsLaterRecords) {
  const StatisticsKey first{1, 0, 0, 0}, second{1, 1, 0, 0}, third{1, 2, 0, 0};
  // The target starts with three records while the shared cache gets only one, so the copy
  // replaces record 0 and the count stays 3.
  for (const StatisticsKey& key : {first, second, third}) {
    StatisticsRecord record;
    InitStatisticsRecord(&record, key, kUnidentifiedSource, 0, 0);
    AppendStatisticsRecord(target_, record);
  }
  FindOrAddStatisticsRecord(first, 4, 1, 0, 0);
  CopyStatisticsCache(target_, StatisticsCache());
  ASSERT_EQ(target_.count, 3);
  EXPECT_EQ(CacheRecord(target_, 0)->kind, 1);
  EXPECT_EQ(Doubles(CacheRecord(target_, 0)->sortedValues), (std::vector<double>{4}));
  EXPECT_TRUE(SameKey(CacheRecord(target_, 2)->key, third));
  kestra::Run().driverIteration = 1;
  // This changes only the source record; the target must still show 4 alone.
  FindOrAddStatisticsRecord(first, 9, 1, 0, 0);
  EXPECT_EQ(Doubles(CacheRecord(target_, 0)->sortedValues), (std::vector<double>{4}));
}

}  // namespace
}  // namespace kestra
