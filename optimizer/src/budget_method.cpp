// "budget": amounts in ranges that always add up to the starting organism's total.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "builtin_methods.h"

namespace gx {
namespace {

// Produces child organisms by moving amounts between genes or rescaling them, then repairing the
// sum against one stored total. BudgetMethod is the entry: ADJUST_RANGE stores the start
// organism's sum in budgetTotal, and the later messages work against that figure, so it must be
// set before them. Mutation only transfers between pairs, which leaves the sum alone. Crossover
// and the stepping branch of backtracking can disturb it, so they end in BalanceTheBudget. The
// handled mask here also gates messages in BudgetMethod, so a new case there needs its bit added.
constexpr MethodIdentity kBudget{
    "budget", 4, 1,
    GX_SM_MSG_CREATE | GX_SM_MSG_ADJUST_RANGE | GX_SM_MSG_CROSSOVER | GX_SM_MSG_MUTATE | GX_SM_MSG_BACKTRACK};

double Sum(const MethodCall& call, int32_t slot) {
  const double* g = call.genes(slot);
  return std::accumulate(g, g + call.n, 0.0);
}

// Passes three conditions on the slot to DebugCheck: whole-unit genes hold whole values, values
// lie within their ranges, and the sum matches budgetTotal. The sum is compared within 1e-10
// because repeated adding and subtracting of doubles leaves rounding residue.
void CheckBudget(const MethodCall& call, int32_t slot, const char* where) {
  const double* g = call.genes(slot);
  const GeneRangeRecord* r = call.ranges;
  std::string prefix = std::string("Budget ") + where + " -- ";
  DebugCheck(
      call,
      [&] {
        for (int32_t i = 0; i < call.n; ++i)
          if (r[i].integer && g[i] != std::floor(g[i])) return false;
        return true;
      },
      (prefix + "VariablesInteger failed").c_str());
  DebugCheck(
      call,
      [&] {
        for (int32_t i = 0; i < call.n; ++i)
          if (g[i] < r[i].min || g[i] > r[i].max) return false;
        return true;
      },
      (prefix + "VariablesInRange failed").c_str());
  DebugCheck(
      call, [&] { return std::fabs(Sum(call, slot) - call.chromosome().budgetTotal) < 1e-10; },
      (prefix + "BudgetBalanced failed").c_str());
}

// Moves amounts between random pairs of genes: the sum stays, each transfer stays inside both ranges.
void PermuteOrg(const MethodCall& call, int32_t slot, double rate, bool tidy) {
  if (tidy) RoundAndClamp(call, slot);
  CheckBudget(call, slot, "PermuteOrg entry");
  double* g = call.genes(slot);
  const GeneRangeRecord* r = call.ranges;
  ForRandomGenePairs(call, rate, [&](int32_t i, int32_t j) {
    const double room = std::min(g[i] - r[i].min, r[j].max - g[j]);
    // With room 3 and a draw of 0.5, a is 1.5, and a whole-unit pair moves floor(2.5) = 2. With
    // room 0.4 the cap floor(0.4) makes the move 0.
    double a = call.uniform() * room;
    // Whole units move between whole-unit genes; with an amount on one side, no more than its room.
    if ((r[i].integer || r[j].integer) && a != 0) a = std::min(std::floor(a + 1), std::floor(room));
    g[i] -= a;
    g[j] += a;
  });
  CheckBudget(call, slot, "PermuteOrg exit");
}

// Second pass for what BalanceTheBudget could not place; whole-unit genes are skipped. The
// direction is taken afresh from the sign of the remaining deficit, since rounding up may have
// overshot and turned it around.
void SpreadOverAmounts(const MethodCall& call, int32_t slot, double deficit) {
  double* g = call.genes(slot);
  const GeneRangeRecord* r = call.ranges;
  bool up = deficit > 0;
  double total = 0;
  for (int32_t i = 0; i < call.n; ++i)
    if (!r[i].integer) total += (up ? r[i].max : r[i].min) - g[i];
  for (int32_t i = 0; i < call.n && total != 0; ++i) {
    if (r[i].integer) continue;
    double room = (up ? r[i].max : r[i].min) - g[i];
    // Room and total carry the same sign, so the share follows the deficit. Rooms 3 and 1 with
    // deficit 2 give 1.5, then 1/1 * 0.5 = 0.5, because both totals shrink after each gene.
    double a = std::clamp(room / total * deficit, r[i].min - g[i], r[i].max - g[i]);
    g[i] += a;
    total -= room;
    deficit -= a;
  }
}

// Spreads the deficit over the genes in proportion to each one's room, starting at a random gene.
void BalanceTheBudget(const MethodCall& call, int32_t slot) {
  double* g = call.genes(slot);
  const GeneRangeRecord* r = call.ranges;
  double deficit = call.chromosome().budgetTotal - Sum(call, slot);
  if (deficit != 0) {
    bool up = deficit > 0;
    double total = 0;
    for (int32_t i = 0; i < call.n; ++i) total += (up ? r[i].max : r[i].min) - g[i];
    // Rounding favours genes visited early: two whole-unit genes with room 4 each and deficit 1
    // give the first 1 and the second 0. A random start keeps low indices from being preferred.
    int32_t i = call.randomInteger(call.n);
    for (int32_t t = 0; t < call.n; ++t) {
      double room = (up ? r[i].max : r[i].min) - g[i];
      double a = total != 0 ? room / total * deficit : 0;
      if (r[i].integer) a = up ? std::ceil(a) : std::floor(a);
      // A whole-unit share rounded past what is left must not push a later gene past its range.
      a = std::clamp(a, r[i].min - g[i], r[i].max - g[i]);
      g[i] += a;
      total -= room;
      deficit -= a;
      i = (i + 1) % call.n;
    }
    // When whole units and amounts share a budget, rounding can leave part of the deficit: the amounts
    // take it, each within its range.
    if (deficit != 0) SpreadOverAmounts(call, slot, deficit);
  }
  CheckBudget(call, slot, "BalanceTheBudget exit");
}

void Crossover(const MethodCall& call, int32_t p, int32_t q) {
  const double* a = call.genes(p);
  const double* b = call.genes(q);
  double* child = call.genes(call.child());
  double rate = call.chromosome().crossoverRate;
  std::vector<uint8_t> fromQ(call.n);
  double s1 = 0, s2 = 0;
  for (int32_t i = 0; i < call.n; ++i) {
    if (call.uniform() <= rate) {
      child[i] = a[i];
      s1 += a[i];
    } else {
      fromQ[i] = 1;
      s2 += b[i];
    }
  }
  if (s2 != 0) {
    // Scales q's genes to fill what p's genes leave: total 10, s1 = 4 and q values 2 and 1 give
    // factor 2, hence 4 and 2. Flooring and clamping may miss the total, which the final balancing
    // corrects.
    double factor = (call.chromosome().budgetTotal - s1) / s2;
    for (int32_t i = 0; i < call.n; ++i) {
      if (!fromQ[i]) continue;
      double v = b[i] * factor;
      if (call.ranges[i].integer) v = std::floor(v);
      child[i] = std::clamp(v, call.ranges[i].min, call.ranges[i].max);
    }
  }
  BalanceTheBudget(call, call.child());
}

void Backtrack(const MethodCall& call) {
  int32_t child = call.child();
  if (BestIsInvalid(call)) {
    PermuteOrg(call, child, BacktrackGeneProbability(call), true);
    return;
  }
  StepTowardsReference(call);
  BalanceTheBudget(call, child);
}

}  // namespace

intptr_t BudgetMethod(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                      intptr_t argument1, intptr_t argument2) {
  if (auto answer = AnswerMethodQuery(kBudget, query, argument1)) return *answer;
  // A message combining bits, such as 32 | 64, passes this test but matches no case and ends in
  // the default error.
  if (!(message & kBudget.handled)) return GX_ERR_BAD_MESSAGE;
  std::optional<MethodCall> call = StartCall(handle, chromosome);
  if (!call) return GX_ERR_BAD_POPULATION_HANDLE;
  switch (message) {
    case GX_SM_MSG_CREATE: return call->n < 2 ? GX_ERR_TOO_FEW_GENES_IN_CHROMOSOME : 0;
    case GX_SM_MSG_ADJUST_RANGE: {
      int32_t start = call->organisms() + kStartSlot;
      if (!OrganismValid(*call, start)) call->pop.record->startWithinRanges = 0;
      // Must precede Diversify, whose PermuteOrg calls compare each organism's sum with
      // budgetTotal.
      call->chromosome().budgetTotal = Sum(*call, start);
      TrialParameters trial = MutationTrialParameters(*call);
      Diversify(*call, trial.tries, [&](int32_t i) {
        RoundAndClamp(*call, i);
        PermuteOrg(*call, i, trial.rate, true);
      });
      return 0;
    }
    case GX_SM_MSG_CROSSOVER:
      Crossover(*call, static_cast<int32_t>(argument1), static_cast<int32_t>(argument2));
      return 0;
    case GX_SM_MSG_MUTATE: PermuteOrg(*call, call->child(), CurrentMutationRate(call->pop, call->c), false); return 0;
    case GX_SM_MSG_BACKTRACK: Backtrack(*call); return 0;
    default: return GX_ERR_BAD_MESSAGE;
  }
}

}  // namespace gx
