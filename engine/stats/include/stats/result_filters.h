// Result filters: a range filter per input or output, or one iteration filter derived from one series.
// The results store applies them to the values it hands out, replacing removed values by the filtered
// marker; the filter records and the bitmap live in the shared instance and are handed in here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vxk::stats {

// filterMode of the instance.
inline constexpr std::int16_t kNoFiltering = 0;
inline constexpr std::int16_t kRangeFiltering = 1;
inline constexpr std::int16_t kIterationFiltering = 2;

// Flags of a filter change.
inline constexpr std::int32_t kFilterInvertFlag = 1;     // keep the values outside [lower, upper]
inline constexpr std::int32_t kIterationFilterFlag = 2;  // the iteration filter, not a range filter

#pragma pack(push, 1)
struct FilterRecord {
  float lower;
  float upper;
  std::int32_t sim;     // simulation number from 0
  std::int32_t series;  // output number from 0, or -i-1 for input number i
  std::uint8_t invert;  // 1: the filter keeps the values outside [lower, upper]
};
#pragma pack(pop)
static_assert(sizeof(FilterRecord) == 17);
static_assert(offsetof(FilterRecord, sim) == 8);
static_assert(offsetof(FilterRecord, invert) == 16);

constexpr bool isFilterMode(std::int16_t mode) { return mode >= kNoFiltering && mode <= kIterationFiltering; }

// A value passes when it lies within [lower, upper] (inverted: when it does not).
constexpr bool passesFilter(double x, double lower, double upper, bool invert) {
  return (lower <= x && x <= upper) != invert;
}

// The record of a range filter change; the bounds are rounded to float.
FilterRecord makeRangeFilter(std::int32_t sim, std::int32_t index, std::int32_t flags, double lower, double upper);
// The first record of this simulation and series.
std::optional<std::size_t> findRangeFilter(std::span<const FilterRecord> records, std::int32_t sim,
                                           std::int32_t series);
// Removes the first record of this simulation and series by moving the last record into its place;
// returns the new count (unchanged when none matches).
std::size_t removeRangeFilter(std::span<FilterRecord> records, std::int32_t sim, std::int32_t series);

// Bytes of the iteration bitmap: bit i (byte i / 8, mask 0x80 >> i % 8) set means iteration i passes.
std::size_t iterationFilterBytes(std::int32_t iterationCount);
// Sets the bit of every iteration whose value passes (bounds rounded to float); bitmap must be zeroed and
// hold iterationFilterBytes(values.size()) bytes.
void buildIterationFilter(std::span<const float> values, std::int32_t flags, double lower, double upper,
                          std::span<std::uint8_t> bitmap);

// Applies the active filters to the values of iterations firstIteration, firstIteration + 1, ... of one
// series (kind 0 inputs, 1 outputs, 2 cell-reference targets). Range filters apply to inputs and outputs
// and never touch error values; the iteration filter (when there is a bitmap) applies to every series, and
// iterations beyond the bitmap do not pass.
void applyFilters(std::int16_t filterMode, std::span<const FilterRecord> records, std::span<const std::uint8_t> bitmap,
                  std::int32_t sim, std::int32_t kind, std::int32_t index, std::size_t firstIteration,
                  std::span<float> values);

}  // namespace vxk::stats
