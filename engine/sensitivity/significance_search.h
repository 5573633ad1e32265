// Significance search for scenario analysis: for each input with stored values and each scenario (a
// range of one output's values), how far the input's median over the scenario's iterations lies from its
// overall median, in standard deviations, with that scenario median and its percentile in the input's
// whole distribution.
#pragma once

#include <cstdint>
#include <span>

#include "sensitivity/simulation_series.h"

namespace vxk::sensitivity {

// Written where a value cannot be computed.
inline constexpr double kNotComputed = 3e+38;

// Scenario r holds the iterations whose output value v (neither error nor filtered) has
// lows[r] <= v <= highs[r]. For kept input j the three results of scenario r go to index j x k + r
// (k = lows.size()) of significance, medians and percentiles, which hold savedInputCount x k values.
// Returns 0, 12 when memory is short, or the status of a failed read (results written before it stay).
std::int16_t findSignificance(const SimulationSeries& series, std::int32_t output, std::int32_t savedInputCount,
                              std::span<const double> lows, std::span<const double> highs,
                              std::span<double> significance, std::span<double> medians, std::span<double> percentiles);

}  // namespace vxk::sensitivity
