// Statistics whose mean, spread and shape come from running sums, against those of two passes over the same
// sample: counts and extremes bit for bit, the moments but for the last bits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "vxk/sample_statistics.h"
#include "vxk/value_markers.h"

// Within a few units in the last place of the larger, relative to the sample's scale for a moment near 0 (the
// mean of values either side of 0, the skewness of a symmetric sample); error markers and infinities alike.
inline void ExpectNearlySameMoment(double got, double expected, double scale, const char* what) {
  if (got == expected || vxk::isErrorValue(expected) || !std::isfinite(expected)) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
        << what << ": " << got << " against " << expected;
    return;
  }
  EXPECT_NEAR(got, expected, 1e-13 * std::max(std::fabs(expected), scale)) << what;
}

inline void ExpectNearlySameStatistics(const SampleStatistics& got, const SampleStatistics& expected) {
  EXPECT_EQ(got.count, expected.count);
  EXPECT_EQ(got.errorCount, expected.errorCount);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got.min), std::bit_cast<std::uint64_t>(expected.min)) << "min";
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got.max), std::bit_cast<std::uint64_t>(expected.max)) << "max";
  const double scale = std::max(std::fabs(expected.min), std::fabs(expected.max));
  ExpectNearlySameMoment(got.mean, expected.mean, scale, "mean");
  ExpectNearlySameMoment(got.stdDev, expected.stdDev, scale, "stdDev");
  ExpectNearlySameMoment(got.variance, expected.variance, scale * scale, "variance");
  ExpectNearlySameMoment(got.skewness, expected.skewness, 1, "skewness");
  ExpectNearlySameMoment(got.kurtosis, expected.kurtosis, 1, "kurtosis");
}
