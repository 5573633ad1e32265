// The two stored value markers of the engine and their tests. Markers are recognised by their bit pattern:
// the error marker is a not-a-number pattern, so a floating-point comparison would never find it.
#pragma once

#include <stdint.h>

#include "vxk/export.h"

#ifdef __cplusplus
#include <bit>
#include <cstdint>
#include <limits>

namespace vxk {

// ErrorValueMarker: every bit set. It marks a value that was a spreadsheet error or was never stored.
inline constexpr std::uint32_t kErrorFloatBits = 0xFFFFFFFFu;
inline constexpr std::uint64_t kErrorDoubleBits = 0xFFFFFFFFFFFFFFFFull;
// FilteredValueMarker: minus infinity. It marks a value removed by a filter.
inline constexpr std::uint32_t kFilteredFloatBits = 0xFF800000u;
inline constexpr std::uint64_t kFilteredDoubleBits = 0xFFF0000000000000ull;

inline constexpr float kErrorFloat = std::bit_cast<float>(kErrorFloatBits);
inline constexpr double kErrorDouble = std::bit_cast<double>(kErrorDoubleBits);
inline constexpr float kFilteredFloat = std::bit_cast<float>(kFilteredFloatBits);
inline constexpr double kFilteredDouble = std::bit_cast<double>(kFilteredDoubleBits);

constexpr bool isErrorValue(float x) { return std::bit_cast<std::uint32_t>(x) == kErrorFloatBits; }
constexpr bool isErrorValue(double x) { return std::bit_cast<std::uint64_t>(x) == kErrorDoubleBits; }
constexpr bool isFilteredValue(float x) { return std::bit_cast<std::uint32_t>(x) == kFilteredFloatBits; }
constexpr bool isFilteredValue(double x) { return std::bit_cast<std::uint64_t>(x) == kFilteredDoubleBits; }

// Float to double keeping the markers: a plain conversion would turn the float error marker into a
// different not-a-number pattern. Minus infinity (filtered) converts to itself.
constexpr double widenValue(float x) { return isErrorValue(x) ? kErrorDouble : static_cast<double>(x); }
constexpr double widenValue(double x) { return x; }
// Double to float keeping the error marker.
constexpr float narrowValue(double x) { return isErrorValue(x) ? kErrorFloat : static_cast<float>(x); }

// Whether the results store holds x as a number: a float holds magnitudes up to 3.4028235E38. Anything
// larger, infinite or not a number is stored as the error marker.
constexpr bool isStorableValue(double x) {
  return x >= -static_cast<double>(std::numeric_limits<float>::max()) &&
         x <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace vxk
#endif

VXK_API int32_t VXK4_DoubleIsError(double value);
VXK_API int32_t VXK4_FloatIsError(float value);
VXK_API int32_t VXK4_DoubleIsFiltered(double value);
VXK_API int32_t VXK4_FloatIsFiltered(float value);
