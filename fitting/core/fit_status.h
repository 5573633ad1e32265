// The library's status codes and the values that stand for infinite limits and missing values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tailrix.h"

namespace tailrix {

inline constexpr double NotAvailableValue = TAILRIX_NOT_AVAILABLE;
inline constexpr double PlusInfinityValue = TAILRIX_PLUS_INFINITY;
inline constexpr double MinusInfinityValue = TAILRIX_MINUS_INFINITY;

// Codes only the internal searches give (never returned by an export of this library's first layer).
inline constexpr int16_t kXAboveAllData = -3045;
inline constexpr int16_t kIllegalPValue = -3076;

// Statistics flags of a DistStatsRecord entry.
inline constexpr int16_t kFlagExact = 0;
inline constexpr int16_t kFlagEstimated = 1;
inline constexpr int16_t kFlagNotAvailable = 2;
inline constexpr int16_t kFlagNoUniqueValue = 4;
inline constexpr int16_t kFlagNoValue = 8;

static_assert(sizeof(DistStatsEntry) == 12);
static_assert(offsetof(DistStatsEntry, flag) == 8);
static_assert(sizeof(DistStatsRecord) == 144);

inline void SetStat(DistStatsRecord& record, int entry, double value, int16_t flag) {
  record.entries[entry] = DistStatsEntry{value, flag, 0};
}

// The limits of the data the library takes.
inline constexpr int32_t kMaxSamplePoints = 100000;
inline constexpr int32_t kMaxCurvePoints = 30000;
inline constexpr double kLargestDataValue = 1e37;
inline constexpr int16_t kMaxChiSqBins = 1000;

}  // namespace tailrix
