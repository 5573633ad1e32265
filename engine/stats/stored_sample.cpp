#include "stored_sample.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "sampling/series_reader.h"
#include "stats/result_filters.h"
#include "stats/sample_arrays.h"
#include "stats/series_statistics.h"
#include "stats/stats_status.h"
#include "vxk/results_store.h"
#include "vxk/value_markers.h"

namespace vxk::stats {

SeriesName seriesNamed(std::int32_t kind, std::int32_t index) {
  return index < 0 ? SeriesName{0, -(index + 1)} : SeriesName{kind, index};
}

StoredSample::StoredSample(const EngineInstanceState& state, SeriesName series, std::int32_t sim, bool ordered) {
  const std::int32_t n = std::max(SeriesLength(state, sim), 0);
  try {
    values_ = std::make_unique_for_overwrite<double[]>(std::max<std::size_t>(static_cast<std::size_t>(n), 1));
  } catch (const std::bad_alloc&) {
    status_ = kStatusOutOfMemory;
    return;
  }
  status_ =
      VXK4_GetDoubleInputOrOutputData(state.instanceHandle, series.kind, sim, series.index, 0, n - 1, values_.get(), 1);
  if (status_ == kStatusOk)
    size_ = prepareSampleForStatistics(std::span<double>(values_.get(), static_cast<std::size_t>(n)), ordered);
}

namespace {

// The series kept: those a live update asks for in turn (each output and input on show), within a bound on
// the values kept.
constexpr std::size_t kKeptSeries = 256;
constexpr std::size_t kMostKeptValues = std::size_t{16} << 20;

// What makes values read earlier the values of the same store at the same places.
struct StoreIdentity {
  std::int32_t instance, iterations, simulations, inputs, outputs, targets, bytesPerSimulation;
  std::uint64_t version;
  bool operator==(const StoreIdentity&) const = default;
};

StoreIdentity identityOf(const EngineInstanceState& state) {
  return {state.instanceHandle, state.iterationCount,     state.simulationCount,           state.savedInputCount,
          state.outputCount,    state.cellRefTargetCount, state.resultsBytesPerSimulation, state.resultsVersion};
}

struct KeptSeries {
  StoreIdentity store{};
  SeriesName series{};
  std::int32_t sim = 0;
  std::int32_t read = 0;       // iterations read
  std::uint32_t lastRead = 0;  // the bits of the last of them as stored
  GrowingSample sample;
  std::uint64_t lastUse = 0;
};

KeptSeries freshSeries(const StoreIdentity& store, SeriesName series, std::int32_t sim) {
  KeptSeries kept;
  kept.store = store;
  kept.series = series;
  kept.sim = sim;
  return kept;
}

struct KeptSeriesList {
  std::mutex mutex;
  std::vector<KeptSeries> kept;
  std::uint64_t uses = 0;
};

KeptSeries* keptFor(KeptSeriesList& list, const StoreIdentity& store, SeriesName series, std::int32_t sim) {
  for (KeptSeries& kept : list.kept)
    if (kept.store == store && kept.series.kind == series.kind && kept.series.index == series.index && kept.sim == sim)
      return &kept;
  return nullptr;
}

KeptSeries& placeFor(KeptSeriesList& list, const StoreIdentity& store, SeriesName series, std::int32_t sim) {
  if (KeptSeries* kept = keptFor(list, store, series, sim)) return *kept;
  // A series of another store, or the least recently used, gives way to a new one.
  auto leastRecent = std::min_element(list.kept.begin(), list.kept.end(),
                                      [](const KeptSeries& a, const KeptSeries& b) { return a.lastUse < b.lastUse; });
  for (auto it = list.kept.begin(); it != list.kept.end(); ++it)
    if (!(it->store == store)) leastRecent = it;
  KeptSeries& place = list.kept.size() < kKeptSeries ? list.kept.emplace_back() : *leastRecent;
  place = freshSeries(store, series, sim);
  return place;
}

// Reads iterations from to n - 1 of the series into the kept sample. False when the values cannot be kept.
bool readOn(const EngineInstanceState& state, KeptSeries& kept, std::int32_t from, std::int32_t n) {
  const auto count = static_cast<std::size_t>(n - from);
  auto stored = std::make_unique_for_overwrite<float[]>(count);  // every value read into it
  if (VXK4_GetFloatInputOrOutputData(state.instanceHandle, kept.series.kind, kept.sim, kept.series.index, from, n - 1,
                                     stored.get(), 0) != kStatusOk)
    return false;
  std::span<const float> added(stored.get(), count);
  if (from < kept.read) {
    if (std::bit_cast<std::uint32_t>(added.front()) != kept.lastRead) return false;
    added = added.subspan(1);
  }
  std::vector<double> values;
  values.reserve(added.size());
  for (const float x : added)
    if (!isFilteredValue(x)) values.push_back(widenValue(x));
  const auto last = std::bit_cast<std::uint32_t>(stored[count - 1]);
  stored.reset();  // before the sample's own memory is taken
  if (!kept.sample.append(std::move(values))) return false;
  kept.read = n;
  kept.lastRead = last;
  return true;
}

// Over the bound on the values kept, the other series give way, least recently used first.
void giveWay(KeptSeriesList& list, const KeptSeries& current) {
  std::size_t total = 0;
  for (const KeptSeries& k : list.kept) total += k.sample.keptValues();
  if (total <= kMostKeptValues) return;
  std::vector<KeptSeries*> others;
  for (KeptSeries& k : list.kept)
    if (&k != &current && k.sample.keptValues() > 0) others.push_back(&k);
  std::sort(others.begin(), others.end(),
            [](const KeptSeries* a, const KeptSeries* b) { return a->lastUse < b->lastUse; });
  for (KeptSeries* k : others) {
    if (total <= kMostKeptValues) break;
    total -= k->sample.keptValues();
    *k = KeptSeries{};
  }
}

// The whole series read into a sample of the caller's own, as a kept series is read from its start.
GrownSample ownSample(const EngineInstanceState& state, SeriesName series, std::int32_t sim, std::int32_t n) {
  try {
    KeptSeries read = freshSeries(identityOf(state), series, sim);
    if (!readOn(state, read, 0, n)) return {};
    GrownSample grown;
    grown.own = std::make_unique<GrowingSample>(std::move(read.sample));
    grown.sample = grown.own.get();
    return grown;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace

GrownSample grownSample(const EngineInstanceState& state, SeriesName series, std::int32_t sim) {
  if (isFilterMode(state.filterMode) && state.filterMode != kNoFiltering) return {};
  const std::int32_t n = SeriesLength(state, sim);
  if (n <= 0) return {};
  static KeptSeriesList list;
  std::unique_lock lock(list.mutex, std::try_to_lock);
  if (!lock) return ownSample(state, series, sim, n);
  try {
    const StoreIdentity store = identityOf(state);
    // A series no run lengthens any more is kept only if it was: read once at a run's end (the statistics of
    // every output), keeping each would hold them all for nothing.
    if (!state.simulationActive && !keptFor(list, store, series, sim)) {
      lock.unlock();
      return ownSample(state, series, sim, n);
    }
    KeptSeries& kept = placeFor(list, store, series, sim);
    // Read on from the last value read (read again), or from the start of a series that is not what was read.
    if (!(kept.read > 0 && n >= kept.read && readOn(state, kept, kept.read - 1, n))) {
      kept = freshSeries(store, series, sim);
      if (!readOn(state, kept, 0, n)) {
        kept = KeptSeries{};
        return {};
      }
    }
    kept.lastUse = ++list.uses;
    giveWay(list, kept);
    return {std::move(lock), nullptr, &kept.sample};
  } catch (const std::bad_alloc&) {
    list.kept.clear();
    return {};
  }
}

}  // namespace vxk::stats
