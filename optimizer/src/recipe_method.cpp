// "recipe": free numbers within their ranges.
#include <cmath>

#include "builtin_methods.h"

namespace gx {
namespace {

constexpr MethodIdentity kRecipe{"recipe", kRecipeId, 0,
                                 GX_SM_MSG_ADJUST_RANGE | GX_SM_MSG_CROSSOVER | GX_SM_MSG_MUTATE | GX_SM_MSG_BACKTRACK};

// Tidying comes before the mode test, so a chromosome with mode 100 or above still has its genes
// rounded and clamped, but none redrawn. Otherwise each gene takes one draw to decide and, if
// chosen, a second for its new value, which doesn't depend on the old one.
void Mutate(const MethodCall& call, int32_t slot, double rate, bool tidy) {
  if (tidy) RoundAndClamp(call, slot);
  if (call.chromosome().mutationMode >= 100) return;
  double* g = call.genes(slot);
  for (int32_t i = 0; i < call.n; ++i) {
    if (call.uniform() > rate) continue;
    const GeneRangeRecord& r = call.ranges[i];
    double v = call.uniform();
    // The + 1 gives the upper bound the same share as the other whole numbers: for 2 .. 5, v =
    // 0.99 gives floor(5.96) = 5.
    g[i] = r.integer ? std::floor(r.min + v * (r.max - r.min + 1)) : r.min + v * (r.max - r.min);
  }
}

void Backtrack(const MethodCall& call) {
  int32_t child = call.child();
  // With no valid best, the child is mutated within its ranges instead of being moved towards a
  // reference.
  if (BestIsInvalid(call)) {
    Mutate(call, child, BacktrackGeneProbability(call), true);
    return;
  }
  StepTowardsReference(call);
}

}  // namespace

intptr_t RecipeMethod(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                      intptr_t argument1, intptr_t argument2) {
  // Queries are answered before the population is looked up, so they need no valid handle.
  if (auto answer = AnswerMethodQuery(kRecipe, query, argument1)) return *answer;
  // This test lets a combination of bits through if one of them is handled; the switch then
  // rejects it through its default.
  if (!(message & kRecipe.handled)) return GX_ERR_BAD_MESSAGE;
  std::optional<MethodCall> call = StartCall(handle, chromosome);
  if (!call) return GX_ERR_BAD_POPULATION_HANDLE;
  switch (message) {
    case GX_SM_MSG_ADJUST_RANGE: {
      if (!OrganismValid(*call, call->organisms() + kStartSlot)) call->pop.record->startWithinRanges = 0;
      TrialParameters trial = MutationTrialParameters(*call);
      Diversify(*call, trial.tries, [&](int32_t i) {
        RoundAndClamp(*call, i);
        Mutate(*call, i, trial.rate, true);
      });
      return 0;
    }
    case GX_SM_MSG_CROSSOVER: {
      const double* p = call->genes(static_cast<int32_t>(argument1));
      const double* q = call->genes(static_cast<int32_t>(argument2));
      double* g = call->genes(call->child());
      // Each gene has its own draw: a rate of 0.8 takes about four genes in five from the first
      // parent, and a rate of 1 takes them all.
      for (int32_t i = 0; i < call->n; ++i) g[i] = call->uniform() < call->chromosome().crossoverRate ? p[i] : q[i];
      return 0;
    }
    case GX_SM_MSG_MUTATE: Mutate(*call, call->child(), CurrentMutationRate(call->pop, call->c), false); return 0;
    case GX_SM_MSG_BACKTRACK: Backtrack(*call); return 0;
    default: return GX_ERR_BAD_MESSAGE;
  }
}

}  // namespace gx
