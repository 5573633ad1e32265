// The samples of the series that a run's live updates ask for again and again (each output and input on show),
// each taken on by the iterations stored since it was last read, so that an update reads only those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "stats/growing_sample.h"

namespace vxk::stats {

// What makes values read earlier the values of the same store at the same places.
struct StoreIdentity {
  std::int32_t instance, iterations, simulations, inputs, outputs, targets, bytesPerSimulation;
  std::uint64_t version;
  bool operator==(const StoreIdentity&) const = default;
};

// One series of one simulation of a store, its kind and index as the exports name them.
struct SeriesKey {
  StoreIdentity store;
  std::int32_t kind, index, sim;
  bool operator==(const SeriesKey&) const = default;
};

// Reads the iterations `from` to `from + values.size() - 1` of the series, as the store holds them (filtered and
// error markers among them); false when the read fails.
using SeriesRead = std::function<bool(std::int32_t from, std::span<float> values)>;

// A sample of a series: one kept, which the caller may read while it holds it, or one of the caller's own.
struct GrownSample {
  std::unique_lock<std::mutex> hold;
  std::unique_ptr<GrowingSample> own;
  const GrowingSample* sample = nullptr;
};

class KeptSeries {
 public:
  // mostValues: the values that the kept samples may hold together.
  explicit KeptSeries(std::size_t mostValues) : mostValues_(mostValues) {}

  // The sample of the first n iterations of the series: the kept one taken on by the iterations stored since it
  // was read (and the last one read, read again: the running iteration's outputs may not have been written
  // then), or read whole. While another thread reads through the kept samples it is read whole into a sample
  // of the caller's own; so is one that the bound leaves no room for. No sample once no run lengthens the series
  // (`lengthening` false) if it was not kept (the caller orders it whole), nor when a value has no place in an
  // order, a read fails or the memory runs out.
  GrownSample grown(const SeriesKey& key, std::int32_t n, bool lengthening, const SeriesRead& read);

 private:
  struct Kept {
    Kept() = default;
    explicit Kept(const SeriesKey& series) : key(series) {}

    SeriesKey key{};
    std::int32_t read = 0;       // iterations read; 0: the sample was given up (the key and last use stay)
    std::uint32_t lastRead = 0;  // the bits of the last of them as stored
    GrowingSample sample;
    std::uint64_t lastUse = 0;
  };

  Kept* keptFor(const SeriesKey& key);
  Kept& placeFor(const SeriesKey& key);
  static bool readOn(Kept& kept, std::int32_t from, std::int32_t n, const SeriesRead& read);
  bool giveWay(Kept& current, std::uint64_t previousUse);
  static GrownSample ownSample(const SeriesKey& key, std::int32_t n, const SeriesRead& read);

  std::size_t mostValues_;
  std::mutex mutex_;  // a thread that finds it taken reads its sample whole
  std::vector<Kept> kept_;
  std::uint64_t uses_ = 0;
};

}  // namespace vxk::stats
