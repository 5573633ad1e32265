// The built-in solving methods and operators: entry functions of the plug-in protocol, and what they share
// (the organism slots of one call, round and clamp, trial parameters, backtracking references, debug checks).
#pragma once

#include <gxlib/gxlib32.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "population.h"
#include "random.h"
#include "results.h"

namespace gx {

// Registry order: "recipe", "order", "grouping", "schedule", "project", "budget".
intptr_t RecipeMethod(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t OrderMethod(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t GroupingMethod(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t ScheduleMethod(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t ProjectMethod(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t BudgetMethod(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);

// The seven operators of "recipe", in registry order.
intptr_t ArithmeticCrossover(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t HeuristicCrossover(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t CauchyMutation(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t BoundaryMutation(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t NonUniformMutation(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t LinearOperator(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
intptr_t LocalSearchOperator(GxPopulationHandle, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);

inline constexpr int32_t kRecipeId = 1;

// The registry answers of a built-in solving method (queries 1 to 6); nullopt for a perform call.
struct MethodIdentity {
  const char* name;
  int32_t id;
  int32_t parentId;
  uint32_t handled;
};
std::optional<intptr_t> AnswerMethodQuery(const MethodIdentity& identity, intptr_t query, intptr_t argument1);

// The registry answers of a built-in recipe operator; nullopt for a perform call.
std::optional<intptr_t> AnswerOperatorQuery(const char* name, const char* version, uint32_t handled, intptr_t query,
                                            intptr_t argument1);

// One perform call of a built-in on one chromosome: the population, the chromosome and its ranges.
struct MethodCall {
  Population pop;
  int32_t c = 0;
  int32_t n = 0;                            // genes of the chromosome
  const GeneRangeRecord* ranges = nullptr;  // effective ranges; null for methods without
  ChromosomeRecord& chromosome() const { return pop.chromosome(c); }
  int32_t organisms() const { return pop.n(); }
  int32_t child() const { return pop.n() + kEvalSlot; }
  double* genes(int32_t slot) const { return pop.genes(slot, c); }
  double uniform() const { return RandomUniform(pop.record->generator); }
  // 0 .. m - 1; 0 for m below 1.
  int32_t randomInteger(int32_t m) const { return m > 0 ? RandomInteger(pop.record->generator, m) : 0; }
};
std::optional<MethodCall> StartCall(GxPopulationHandle handle, intptr_t chromosome);

void RoundAndClamp(const MethodCall& call, int32_t slot);
bool OrganismValid(const MethodCall& call, int32_t slot);
struct TrialParameters {
  double rate;
  int32_t tries;
};
TrialParameters MutationTrialParameters(const MethodCall& call);
double BacktrackGeneProbability(const MethodCall& call);
int32_t BacktrackReference(const MethodCall& call);
bool BestIsInvalid(const MethodCall& call);
// Moves every gene of the child the backtrack rate of the way towards the backtrack reference organism.
void StepTowardsReference(const MethodCall& call);
// Slot i differs from every slot 0 .. i - 1 on this chromosome.
bool DiffersFromEarlier(const MethodCall& call, int32_t slot);
// Diversification at a run start: for slots 1 .. N - 1, up to `tries` times `vary(slot)` until the slot
// differs from the earlier ones.
template <typename Vary>
void Diversify(const MethodCall& call, int32_t tries, Vary vary) {
  for (int32_t i = 1; i < call.organisms(); ++i)
    for (int32_t t = 0; t < tries; ++t) {
      vary(i);
      if (DiffersFromEarlier(call, i)) break;
    }
}
// Calls `move(i, j)` for about n·rate/2 pairs (one more at random) of distinct genes drawn at random; none
// when the rate is 0 or there are fewer than two genes.
template <typename Move>
void ForRandomGenePairs(const MethodCall& call, double rate, Move move) {
  if (call.n < 2) return;
  int32_t k = std::max(1, static_cast<int32_t>(call.n * rate * 0.5 + 0.5));
  if (call.randomInteger(2) == 0) ++k;
  if (rate == 0) k = 0;
  for (int32_t t = 0; t < k; ++t) {
    const int32_t i = call.randomInteger(call.n);
    int32_t j;
    do j = call.randomInteger(call.n);
    while (j == i);
    move(i, j);
  }
}
// With debug flag 2 a consistency check runs, and its failure is shown (the run timer paused meanwhile).
void ShowDebugFailure(const MethodCall& call, const char* text);
template <typename Check>
void DebugCheck(const MethodCall& call, Check check, const char* text) {
  if (DebugFlag(GX_DEBUG_CHECKS) && !check()) ShowDebugFailure(call, text);
}

}  // namespace gx
