/*
 * Tie tests, the discreteness rule, marker removal and widening for sample arrays, mostly thin
 * overloads over shared templates. The tie and discreteness tests compare neighbours only, so they
 * need ascending input; the removals take values in any order.
 */
#include "stats/sample_arrays.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "vxk/value_markers.h"

namespace vxk::stats {

namespace {

template <class T>
bool hasAdjacentEqual(std::span<const T> sorted) {
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

template <class T>
bool isDiscrete(std::span<const T> sorted) {
  if (sorted.size() < 2) return false;
  std::size_t distinct = 1;
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] != sorted[i - 1]) ++distinct;
  return isDiscreteCount(sorted.size(), distinct);
}

// Values past the returned length are left unspecified, so the caller must cut the span to it.
template <class T, class Pred>
std::size_t compact(std::span<T> values, Pred remove) {
  return static_cast<std::size_t>(std::remove_if(values.begin(), values.end(), remove) - values.begin());
}

}  // namespace

bool hasAdjacentEqualValues(std::span<const double> sorted) { return hasAdjacentEqual(sorted); }
bool hasAdjacentEqualValues(std::span<const float> sorted) { return hasAdjacentEqual(sorted); }

// distinct must not exceed size, as the unsigned difference would wrap. For 100 values the limit
// is 2 * 10 = 20 distinct ones: 20 pass, with 80 repeats against the 10 needed, while 21 fail.
bool isDiscreteCount(std::size_t size, std::size_t distinct) {
  if (size < 2) return false;
  const double n = static_cast<double>(size);
  return 10 * (size - distinct) >= size && static_cast<double>(distinct) <= 2 * std::sqrt(n);
}

bool isDiscreteSample(std::span<const double> sorted) { return isDiscrete(sorted); }
bool isDiscreteSample(std::span<const float> sorted) { return isDiscrete(sorted); }

// Comparing bits parts -0 from 0, which the comparison by value takes as a tie.
bool hasAdjacentEqualFloatBits(std::span<const float> sorted) {
  return std::adjacent_find(sorted.begin(), sorted.end(), [](float a, float b) {
           return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
         }) != sorted.end();
}

std::size_t removeErrorValues(std::span<double> values) {
  return compact(values, [](double x) { return isErrorValue(x); });
}

std::size_t removeFilteredValues(std::span<double> values) {
  return compact(values, [](double x) { return isFilteredValue(x); });
}

std::size_t removeInvalidValues(std::span<float> values) {
  return compact(values, [](float x) { return isErrorValue(x) || isFilteredValue(x); });
}

void widenFloatArray(std::span<const float> values, std::span<double> out) {
  std::transform(values.begin(), values.end(), out.begin(), [](float x) { return widenValue(x); });
}

}  // namespace vxk::stats
