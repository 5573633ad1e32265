/*
 * Turns a caller's value and constraint values into a key that orders results. The penalties are
 * summed, the sum worsens the value in the direction set by the goal, and the outcome is mapped so
 * that greater is better. MakeResultRecord runs this whole path, while AverageResult works out
 * objectives again from the stored records. CurrentMutationRate stands apart and reads the trial
 * counts and the parents' records.
 */
#include "results.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "population.h"

namespace gx {
namespace {

// Goal 0 prefers small objectives, 1 large ones, and other goals those near the target: with
// target 5, an objective of 3 has key -2 and beats 8 with key -3.
double KeyOf(const Population& pop, int16_t flag, double objective) {
  if (flag == kNeverCalculated) return kNeverCalculatedKey;
  if (flag == kConstraintsNotMet) return kConstraintsNotMetKey;
  switch (pop.record->goal) {
    case 0: return -objective;
    case 1: return objective;
    default: return -std::fabs(pop.record->target - objective);
  }
}

// Equals 1 - 2^(-quantity / rate): a quantity equal to the rate gives 0.5, twice the rate 0.75.
// Far out, the result is simply 1.
double Exponential(double quantity, double rate) {
  double z = -0.69314718 * quantity / rate;
  return z < -200 ? 1.0 : 1.0 - std::exp(z);
}

}  // namespace

int32_t StoredConstraintCount(const ResultRecord& result) {
  return static_cast<int32_t>(GxMemSize(result.constraintValues) / sizeof(double));
}

double ConstraintPenalty(const Population& pop, const ResultRecord& result, int32_t i) {
  const double* values = Lock<const double>(result.constraintValues);
  if (!values || i >= StoredConstraintCount(result)) return 0;
  double x = values[i];
  // A condition holds when its value is nonzero; a failed one costs the unbounded penalty.
  // Penalties are clamped to that same limit, so ObjectiveOf can recognise them by an equality
  // test.
  switch (pop.constraints[i].parameter) {
    case 0: return x != 0 ? 0 : kUnbounded;
    case 1: return std::clamp(x, -kUnbounded, kUnbounded);
    default: return x;
  }
}

double ObjectiveOf(const Population& pop, const ResultRecord& result) {
  double sum = 0;
  for (int32_t i = 0; i < pop.constraintCount() && std::fabs(sum) < kUnbounded; ++i) {
    double penalty = ConstraintPenalty(pop, result, i);
    if (std::fabs(penalty) == kUnbounded) {
      sum = kUnbounded;
      break;
    }
    sum += penalty;
  }
  if (std::fabs(sum) > kUnbounded) sum = kUnbounded;
  // The sign makes a positive penalty worsen the value. With a target of 10 and a penalty of 3, a
  // value of 8 becomes 5 and 12 becomes 15, both further from the target.
  double sign = 1;
  if (pop.record->goal == 1) sign = -1;
  if (pop.record->goal == 2 && result.value < pop.record->target) sign = -1;
  if (sum == kUnbounded) return sign * kUnbounded;
  return std::clamp(sign * sum + result.value, -kUnbounded, kUnbounded);
}

void MakeResultRecord(const Population& pop, ResultRecord& result, double value, const double* constraintValues,
                      int16_t flag) {
  GxMemFree(result.constraintValues);
  result.constraintValues = 0;
  bool conditionFailed = false;
  if (constraintValues)
    for (int32_t i = 0; i < pop.constraintCount(); ++i)
      conditionFailed |= pop.constraints[i].parameter == 0 && constraintValues[i] == 0;
  // A failed condition overrides the flag the caller passed.
  result.flag = conditionFailed ? static_cast<int16_t>(kConstraintsNotMet) : flag;
  result.value = result.flag == kNeverCalculated ? 0 : value;
  if (constraintValues && pop.constraintCount() > 0) {
    uint32_t bytes = static_cast<uint32_t>(pop.constraintCount() * sizeof(double));
    result.constraintValues = GxMemAlloc(kZeroFilledBlock, bytes);
    if (double* copy = Lock<double>(result.constraintValues)) std::memcpy(copy, constraintValues, bytes);
  }
  // Must come last: the key depends on the flag, the value and the stored constraint values.
  result.key = KeyOf(pop, result.flag, ObjectiveOf(pop, result));
}

double AverageResult(const Population& pop) {
  double sum = 0;
  int32_t count = 0;
  for (int32_t s = 0; s < pop.n(); ++s) {
    if (pop.slot(s).result.flag != kValid) continue;
    sum += ObjectiveOf(pop, pop.slot(s).result);
    ++count;
  }
  return count ? sum / count : kUnbounded;
}

double CurrentMutationRate(const Population& pop, int32_t c) {
  const ChromosomeRecord& chromosome = pop.chromosome(c);
  double r = chromosome.mutationRate;
  int16_t mode = chromosome.mutationMode;
  if (mode < 1 || mode > 7) return r;
  const PopulationRecord& record = *pop.record;
  double n = record.organismCount;
  double v = record.validTrialCount;
  if (mode == 7) {
    double l1 = 100 * n;
    while (l1 < v) l1 *= 10;
    // Each span starts at rate 1 and falls to 2^-r at its end. With n = 50 the first runs from 50
    // to 5000 trials; at 5001 the next begins, again at rate 1, and lasts to 50000.
    double l0 = l1 == 100 * n ? n : l1 / 10 + 1;
    return std::pow(2.0, -r * (v - l0) / (l1 - l0));
  }
  int32_t p1 = record.parent1;
  int32_t p2 = record.parent2;
  if (p1 == -1) return mode <= 2 ? Process().defaults.mutationRate : r;
  double x = chromosome.crossoverRate;
  const OrganismSlot& a = pop.slot(p1);
  // With a single parent, that parent stands in for both, so the weights x and 1 - x still add up
  // to its own figure.
  const OrganismSlot& b = pop.slot(p2 < 0 ? p1 : p2);
  double quantity;
  if (mode <= 2)
    quantity = v - (x * std::max(n, a.birthTrial) + (1 - x) * std::max(n, b.birthTrial));
  else if (mode <= 4)
    quantity = x * a.failedOffspring + (1 - x) * b.failedOffspring;
  else
    quantity = x * a.offspringNotBetter + (1 - x) * b.offspringNotBetter;
  // Odd modes grow linearly up to 1, even ones along the exponential curve, where r is the
  // quantity that gives 0.5. For mode 3 with n = 50, r = 2 and a quantity of 25, the rate is 0.25.
  // In modes 1 and 2 the quantity is the parents' age in valid trials, with births before trial n
  // counted as n.
  return mode % 2 == 1 ? std::min(1.0, quantity / n / r) : Exponential(quantity, r);
}

}  // namespace gx
