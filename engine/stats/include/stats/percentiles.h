// Targets: the probability of values up to a value, and the value at a probability, of an ascending
// sample free of error markers. Without ties the empirical distribution is interpolated linearly through
// (v[j], (j+1)/n); with ties (discrete data) values are not interpolated.
#pragma once

#include <cstdint>
#include <span>

namespace vxk::stats {

class RankedValues;

// Direction of a target.
inline constexpr std::int16_t kProbabilityOfValue = 0;
inline constexpr std::int16_t kValueAtProbability = 1;  // as every direction other than 0

// Probability of values up to t. An empty sample, or a t that is not a number, gives the error marker.
double probabilityOfValue(std::span<const double> sorted, bool ties, double t);
double probabilityOfValue(const RankedValues& sorted, bool ties, double t);

// How a tied sample picks its value at a probability.
enum class TieRule {
  wholePercent,  // probabilities that are whole percents pick by integer arithmetic, immune to rounding
  plain,         // the older float form: always floor(n p), less 1 when n p is whole
};

// Value at probability p into result; status 1 (result untouched) when p is not within 0..1. An empty
// sample gives the error marker.
std::int16_t valueAtProbability(std::span<const double> sorted, bool ties, double p, TieRule rule, double& result);
std::int16_t valueAtProbability(std::span<const float> sorted, bool ties, double p, TieRule rule, double& result);
std::int16_t valueAtProbability(const RankedValues& sorted, bool ties, double p, TieRule rule, double& result);

// The engine's target rule on an ascending sample: the tie test by value, whole percents honoured.
std::int16_t calcArrayTarget(std::span<const double> sorted, std::int16_t direction, double target, double& result);
std::int16_t calcArrayTarget(std::span<const float> sorted, std::int16_t direction, double target, double& result);
// The same on the ranked values of a growing sample, whose tie test the caller gives.
std::int16_t calcArrayTarget(const RankedValues& sorted, bool ties, std::int16_t direction, double target,
                             double& result);

// The older exports' float rule: the caller gives the ties flag (the float bit test); no whole-percent rule.
std::int16_t calcFloatArrayTargetValue(std::span<const float> sorted, bool ties, std::int16_t direction, double target,
                                       double& result);

}  // namespace vxk::stats
