/*
 * Builds, finds and removes range filters, builds a bitmap of passing iterations, and applies
 * either kind to a block of series values. Values that fail are overwritten with the filtered
 * marker rather than removed, so positions still match iterations.
 */
#include "stats/result_filters.h"

#include <algorithm>

#include "vxk/value_markers.h"

namespace vxk::stats {

namespace {

constexpr std::int32_t kInputKind = 0;
constexpr std::int32_t kOutputKind = 1;

// The highest bit of a byte is its first iteration: iteration 10 is tested in byte 1 with mask
// 0x20. Iterations past the bitmap's end fail.
bool iterationPasses(std::span<const std::uint8_t> bitmap, std::size_t iteration) {
  const std::size_t byte = iteration / 8;
  return byte < bitmap.size() && (bitmap[byte] & (0x80u >> (iteration % 8))) != 0;
}

}  // namespace

FilterRecord makeRangeFilter(std::int32_t sim, std::int32_t index, std::int32_t flags, double lower, double upper) {
  return FilterRecord{static_cast<float>(lower), static_cast<float>(upper), sim, index,
                      static_cast<std::uint8_t>(flags & kFilterInvertFlag)};
}

std::optional<std::size_t> findRangeFilter(std::span<const FilterRecord> records, std::int32_t sim,
                                           std::int32_t series) {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].sim == sim && records[i].series == series) return i;
  return std::nullopt;
}

// The last record fills the gap, so the order changes, and the caller must go on with the returned
// length. Without a match the length stays the same.
std::size_t removeRangeFilter(std::span<FilterRecord> records, std::int32_t sim, std::int32_t series) {
  const auto found = findRangeFilter(records, sim, series);
  if (!found) return records.size();
  records[*found] = records.back();
  return records.size() - 1;
}

std::size_t iterationFilterBytes(std::int32_t iterationCount) {
  return iterationCount > 0 ? (static_cast<std::size_t>(iterationCount) + 7) / 8 : 0;
}

// Bits are only set, never cleared, so the caller must hand over a zeroed bitmap. The bounds pass
// through float as in makeRangeFilter, so both kinds of filter compare against the same limits.
void buildIterationFilter(std::span<const float> values, std::int32_t flags, double lower, double upper,
                          std::span<std::uint8_t> bitmap) {
  const double low = static_cast<float>(lower);
  const double high = static_cast<float>(upper);
  const bool invert = (flags & kFilterInvertFlag) != 0;
  const std::size_t n = std::min(values.size(), bitmap.size() * 8);
  for (std::size_t i = 0; i < n; ++i)
    if (passesFilter(values[i], low, high, invert)) bitmap[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
}

void applyFilters(std::int16_t filterMode, std::span<const FilterRecord> records, std::span<const std::uint8_t> bitmap,
                  std::int32_t sim, std::int32_t kind, std::int32_t index, std::size_t firstIteration,
                  std::span<float> values) {
  if (filterMode == kRangeFiltering) {
    if (kind != kInputKind && kind != kOutputKind) return;
    // Inputs are filed under negative series numbers, input 0 as -1 and input 1 as -2, so they
    // cannot collide with outputs from 0 up.
    const auto found = findRangeFilter(records, sim, kind == kInputKind ? -index - 1 : index);
    if (!found) return;
    const FilterRecord filter = records[*found];
    for (float& x : values)
      if (!isErrorValue(x) && !passesFilter(x, filter.lower, filter.upper, filter.invert != 0)) x = kFilteredFloat;
  } else if (filterMode == kIterationFiltering && !bitmap.empty()) {
    // Unlike the range filter, this marks error values too when their iteration fails. The bitmap
    // is indexed from iteration 0, so a block read from the middle needs its firstIteration.
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!iterationPasses(bitmap, firstIteration + i)) values[i] = kFilteredFloat;
  }
}

}  // namespace vxk::stats
