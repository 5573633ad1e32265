// The kept series of a run's live updates over a store the test holds: each update asks for every series on show
// at the run's length then, and the test counts the values read from the store. Within the bound on the values
// kept, an update reads only what was added (and the last value read, again); past it, the series asked for in
// turn stay kept and only those that find no room are read whole, whatever the order they are asked for in.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "stats/kept_series.h"
#include "stats/sample_moments.h"
#include "vxk/value_markers.h"

namespace vxk::stats {
namespace {

constexpr std::int32_t kAdded = 100;      // iterations between two updates
constexpr std::int32_t kLength = 2000;    // the run's iterations
constexpr std::int32_t kSeriesCount = 4;  // in the store

class LiveUpdates {
 public:
  explicit LiveUpdates(std::size_t mostValues) : kept_(mostValues) {
    std::mt19937 generator(31);
    std::normal_distribution<float> normal(10.0f, 3.0f);
    for (auto& series : store_) {
      series.resize(kLength);
      for (float& x : series) x = normal(generator);
      series[17] = kErrorFloat;
    }
  }

  // One update at n iterations asking for the series `shown` in turn; the values it read from the store.
  std::size_t update(std::int32_t n, const std::vector<std::int32_t>& shown) {
    std::size_t read = 0;
    for (const std::int32_t s : shown) {
      SCOPED_TRACE("series " + std::to_string(s) + " at " + std::to_string(n));
      const auto reader = [&](std::int32_t from, std::span<float> values) {
        read += values.size();
        std::copy_n(store_[static_cast<std::size_t>(s)].begin() + from, values.size(), values.begin());
        return true;
      };
      const GrownSample grown = kept_.grown({kStore, 1, s, 0}, n, true, reader);
      if (!grown.sample) {
        ADD_FAILURE() << "no sample";
        continue;
      }
      // As an update that shows the spread asks for it: the running sums take the values, no copy waits for them.
      grown.sample->moments();
      // The sample is the series so far, whether kept or read whole.
      SampleFirstPass whole;
      whole.add(std::span<const float>(store_[static_cast<std::size_t>(s)]).first(static_cast<std::size_t>(n)));
      EXPECT_EQ(grown.sample->firstPass().count, whole.count);
      EXPECT_EQ(grown.sample->firstPass().errorCount, whole.errorCount);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(grown.sample->firstPass().sum), std::bit_cast<std::uint64_t>(whole.sum));
      EXPECT_EQ(grown.sample->ordered().size(), static_cast<std::size_t>(whole.count));
    }
    return read;
  }

 private:
  static constexpr StoreIdentity kStore{1, kLength, 1, 0, kSeriesCount, 0, 4 * kSeriesCount * kLength, 7};
  std::vector<float> store_[kSeriesCount];
  KeptSeries kept_;
};

TEST(KeptSeries, AnUpdateReadsWhatWasAddedToEverySeriesThatFindsRoom) {
  // The values of a series at the run's end: its valid values.
  constexpr std::size_t kValid = kLength - 1;
  struct Case {
    const char* name;
    std::size_t mostValues;
    std::vector<std::int32_t> shownFirst, shownLast;  // the series on show in the first and second half of the run
    std::size_t lastUpdateReads;
  };
  const std::vector<std::int32_t> all = {0, 1, 2, 3};
  const Case cases[] = {
      {"room for one value per iteration of each series", kSeriesCount * kValid, all, all,
       kSeriesCount * (kAdded + 1)},
      // The one that passes the bound is read whole at each update; the others, asked for between, stay kept.
      {"room for all but half a series", kSeriesCount * kValid - kValid / 2, all, all,
       (kSeriesCount - 1) * (kAdded + 1) + kLength},
      // The series no longer on show gives way to the one shown instead, which is then read on as the others.
      {"a series shown instead of another", 3 * kValid, {0, 1, 2}, {3, 1, 2}, 3 * (kAdded + 1)},
      {"asked for in the other order", 3 * kValid, {2, 1, 0}, {2, 1, 3}, 3 * (kAdded + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveUpdates updates(c.mostValues);
    std::size_t read = 0;
    for (std::int32_t n = kAdded; n <= kLength; n += kAdded)
      read = updates.update(n, n <= kLength / 2 ? c.shownFirst : c.shownLast);
    EXPECT_EQ(read, c.lastUpdateReads);
  }
}

// Once the run is over (no run lengthens the series): a series kept during the run is read on by the iterations
// added since; one never kept is not read at all, and gets no sample (the caller orders it whole, once), however
// often it is asked for; it is not kept either.
TEST(KeptSeries, AfterTheRunOnlyASeriesKeptDuringItIsReadOn) {
  constexpr StoreIdentity kStore{1, 1000, 1, 0, 1, 0, 4000, 3};
  std::vector<float> store(1000);
  for (std::size_t i = 0; i < store.size(); ++i) store[i] = static_cast<float>((i * 37) % 101);
  struct Case {
    const char* name;
    bool keptDuringRun;
    std::size_t readAfter;  // values read by the two asks after the run (each reads the last value again)
  };
  const Case cases[] = {{"kept during the run", true, (1000 - 900 + 1) + 1}, {"never kept", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptSeries kept(std::size_t{1} << 20);
    std::size_t read = 0;
    const auto reader = [&](std::int32_t from, std::span<float> values) {
      read += values.size();
      std::copy_n(store.begin() + from, values.size(), values.begin());
      return true;
    };
    const SeriesKey key{kStore, 1, 0, 0};
    if (c.keptDuringRun) {
      ASSERT_NE(kept.grown(key, 900, true, reader).sample, nullptr);
    }
    read = 0;
    for (int ask = 0; ask < 2; ++ask) {
      const GrownSample after = kept.grown(key, 1000, false, reader);
      EXPECT_EQ(after.sample != nullptr, c.keptDuringRun);
      if (after.sample) {
        EXPECT_EQ(after.sample->ordered().size(), 1000u);
      }
    }
    EXPECT_EQ(read, c.readAfter);
  }
}

}  // namespace
}  // namespace vxk::stats
