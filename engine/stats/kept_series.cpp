#include "stats/kept_series.h"

#include <algorithm>
#include <bit>
#include <new>

#include "vxk/value_markers.h"

namespace vxk::stats {

namespace {

// The series kept: those a live update asks for in turn.
constexpr std::size_t kKeptSeries = 256;

}  // namespace

KeptSeries::Kept* KeptSeries::keptFor(const SeriesKey& key) {
  for (Kept& kept : kept_)
    if (kept.key == key) return &kept;
  return nullptr;
}

KeptSeries::Kept& KeptSeries::placeFor(const SeriesKey& key) {
  // A series of another store, or the least recently used, gives way to a new one.
  auto leastRecent = std::min_element(kept_.begin(), kept_.end(),
                                      [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; });
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (!(it->key.store == key.store)) leastRecent = it;
  Kept& place = kept_.size() < kKeptSeries ? kept_.emplace_back() : *leastRecent;
  place = Kept(key);
  return place;
}

// Reads iterations from to n - 1 of the series into the kept sample. False when the values cannot be kept.
bool KeptSeries::readOn(Kept& kept, std::int32_t from, std::int32_t n, const SeriesRead& read) {
  const auto count = static_cast<std::size_t>(n - from);
  auto stored = std::make_unique_for_overwrite<float[]>(count);  // every value read into it
  if (!read(from, std::span<float>(stored.get(), count))) return false;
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
  if (!kept.sample.append(values)) return false;
  kept.read = n;
  kept.lastRead = last;
  return true;
}

// Over the bound, the samples give way: first those of another store and those not asked for since the current
// series was last (not on show any more), least recently used first. The series asked for in turn stay, each
// read on by what was added: were the least recently used to give way, each update would give up the very
// series it is about to ask for and read every one whole. False when the current one must give way too.
bool KeptSeries::giveWay(Kept& current, std::uint64_t previousUse) {
  std::size_t total = 0;
  for (const Kept& k : kept_) total += k.sample.keptValues();
  if (total <= mostValues_) return true;
  std::vector<Kept*> others;
  for (Kept& k : kept_)
    if (&k != &current && k.read > 0 && !(k.key.store == current.key.store && k.lastUse > previousUse))
      others.push_back(&k);
  std::sort(others.begin(), others.end(), [](const Kept* a, const Kept* b) { return a->lastUse < b->lastUse; });
  for (Kept* k : others) {
    if (total <= mostValues_) break;
    total -= k->sample.keptValues();
    *k = Kept{};
  }
  return total <= mostValues_;
}

GrownSample KeptSeries::ownSample(const SeriesKey& key, std::int32_t n, const SeriesRead& read) {
  try {
    Kept own(key);
    if (!readOn(own, 0, n, read)) return {};
    GrownSample grown;
    grown.own = std::make_unique<GrowingSample>(std::move(own.sample));
    grown.sample = grown.own.get();
    return grown;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

GrownSample KeptSeries::grown(const SeriesKey& key, std::int32_t n, bool lengthening, const SeriesRead& read) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock) return ownSample(key, n, read);
  try {
    Kept* found = keptFor(key);
    // A series no run lengthens any more is kept only if it was: read once at a run's end (the statistics of
    // every output), keeping each would hold them all for nothing, and ordering it whole once costs less than
    // growing a sample of it. The caller reads it itself.
    if (!lengthening && !(found && found->read > 0)) return {};
    const std::uint64_t previousUse = found ? found->lastUse : 0;
    Kept& kept = found ? *found : placeFor(key);
    // Read on from the last value read (read again), or from the start of a series that is not what was read.
    if (!(kept.read > 0 && n >= kept.read && readOn(kept, kept.read - 1, n, read))) {
      kept = Kept(key);
      if (!readOn(kept, 0, n, read)) {
        kept = Kept{};
        return {};
      }
    }
    kept.lastUse = ++uses_;
    if (giveWay(kept, previousUse)) return {std::move(lock), nullptr, &kept.sample};
    // Given up, the series keeps its place and its last use: the next time it is asked for, the series not
    // asked for since give way to it.
    GrownSample grown;
    grown.own = std::make_unique<GrowingSample>(std::move(kept.sample));
    grown.sample = grown.own.get();
    kept.sample = GrowingSample{};
    kept.read = 0;
    return grown;
  } catch (const std::bad_alloc&) {
    kept_.clear();
    return {};
  }
}

}  // namespace vxk::stats
