// Natural cubic spline through up to 200 points (free ends: second derivative 0), evaluated by bisection.
#pragma once

#include <cstdint>
#include <span>

namespace vxk::stats {

inline constexpr std::int16_t kMostSplinePoints = 200;
inline constexpr std::int16_t kSplineFailed = -1;

// The fitted points and their second derivatives, kept as floats.
struct SplineTable {
  std::int16_t n = 0;
  float x[kMostSplinePoints];
  float y[kMostSplinePoints];
  float secondDerivatives[kMostSplinePoints];
  float work[kMostSplinePoints];
};

// Fits the spline through (x[i], y[i]), x increasing. More than 200 points (or a count that does not
// match) gives -1 and leaves the table as it was.
std::int16_t fitNaturalSpline(std::span<const float> x, std::span<const float> y, SplineTable& table);

// The spline's value at x; outside the fitted range the end interval's cubic is extended. -1 when fewer
// than 2 points (or a count above 200) are in the table or the interval around x has equal ends.
std::int16_t evalSpline(const SplineTable& table, float x, float& y);

}  // namespace vxk::stats
