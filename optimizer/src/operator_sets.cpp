/*
 * Enumerates the combinations of a chromosome's added operators that can work together, keeps them
 * in a heap table and moves from one to another as trials accumulate. UpdateOperatorSet drives
 * this: it credits the outgoing set with the change in best result, rebuilds the table when it is
 * marked invalid, recomputes the weights and starts the next set, by rotation at first and later
 * by weighted draw. Set members are bits that index the added-operator list, so a table only makes
 * sense while that list stays the same. InitOperatorSets has to run first.
 */
#include "operator_sets.h"

#include <algorithm>
#include <vector>

#include "dispatch.h"
#include "progress_steps.h"
#include "random.h"

namespace gx {
namespace {

constexpr uint32_t kExclusiveMessages =
    GX_OP_MSG_SELECT_PARENTS | GX_OP_MSG_CROSSOVER | GX_OP_MSG_MUTATE | GX_OP_MSG_BACKTRACK;
constexpr int32_t kTableGrowth = 32;
// Sets are member masks of 32 bits: the first 31 added operators take part.
constexpr int kMaxMembers = 31;

std::vector<int32_t> AddedOperators(const Population& pop, int32_t c) {
  std::vector<int32_t> added;
  const ChromosomeRecord& chromosome = pop.chromosome(c);
  for (int32_t op = 0; op < OperatorCount() && static_cast<int>(added.size()) < kMaxMembers; ++op)
    if (chromosome.operatorsAdded[op]) added.push_back(op);
  return added;
}

OperatorSetRecord* SetsOf(const OperatorSetState& state) { return Lock<OperatorSetRecord>(state.sets); }

// Rejects a set in which two members handle the same exclusive message, or which leaves a message
// unhandled although an outsider could take it without clashing. With A handling crossover, B
// mutation and C both, {A,B} and {C} pass, while {A} fails because B would still fit. An operator
// with none of the four messages is neither required nor excluded.
bool SetIsValid(uint32_t members, const std::vector<uint32_t>& masks) {
  uint32_t used = 0;
  for (std::size_t j = 0; j < masks.size(); ++j)
    if (members & (1u << j)) used |= masks[j];
  for (uint32_t bit : {GX_OP_MSG_SELECT_PARENTS, GX_OP_MSG_CROSSOVER, GX_OP_MSG_MUTATE, GX_OP_MSG_BACKTRACK}) {
    int count = 0;
    bool missedOutsider = false;
    for (std::size_t j = 0; j < masks.size(); ++j) {
      if (!(masks[j] & bit)) continue;
      if (members & (1u << j))
        ++count;
      else if (!(masks[j] & used & kExclusiveMessages))
        missedOutsider = true;
    }
    if (count >= 2 || (count == 0 && missedOutsider)) return false;
  }
  return true;
}

void BuildOperatorSets(const Population& pop, int32_t c) {
  OperatorSetState& state = pop.chromosome(c).operatorSets;
  GxMemFree(state.sets);
  state.sets = 0;
  state.setCount = 0;
  std::vector<int32_t> added = AddedOperators(pop, c);
  std::vector<uint32_t> masks;
  for (int32_t op : added) masks.push_back(OperatorMask(op));
  uint64_t subsets = uint64_t{1} << added.size();
  int32_t capacity = 0;
  for (uint64_t members = 0; members < subsets; ++members) {
    if (!SetIsValid(static_cast<uint32_t>(members), masks)) continue;
    if (state.setCount == capacity) {
      uint32_t bytes = static_cast<uint32_t>((capacity + kTableGrowth) * sizeof(OperatorSetRecord));
      GxHeapHandle grown =
          state.sets ? GxMemReAlloc(state.sets, bytes, kZeroFilledBlock) : GxMemAlloc(kZeroFilledBlock, bytes);
      if (!grown) break;  // the sets made so far are kept
      state.sets = grown;
      capacity += kTableGrowth;
    }
    OperatorSetRecord& set = SetsOf(state)[state.setCount++];
    set = {};
    set.members = static_cast<uint32_t>(members);
  }
  state.setsValid = 1;
  state.callsAfterWarmUp = 0;
}

// A weight is 20% share of accumulated improvement, 70% share of recent improvement and 10% spread
// evenly, so a set without gains can still be drawn. For two sets with accumulated 30 and 10 and
// recent 0 and 10, the weights are 0.20 and 0.80, stored cumulatively as 0.20 and 1.0.
void WeighOperatorSets(OperatorSetState& state) {
  OperatorSetRecord* sets = SetsOf(state);
  double accumulated = 0, recent = 0;
  std::vector<double> recentOf(state.setCount);
  for (int32_t i = 0; i < state.setCount; ++i) {
    for (double r : sets[i].recentImprovements) recentOf[i] += r;
    accumulated += sets[i].accumulatedImprovement;
    recent += recentOf[i];
  }
  if (accumulated == 0) accumulated = 1;
  if (recent == 0) recent = 1;
  std::vector<double> weight(state.setCount);
  double total = 0;
  for (int32_t i = 0; i < state.setCount; ++i) {
    weight[i] = 0.2 * sets[i].accumulatedImprovement / accumulated + 0.7 * recentOf[i] / recent + 0.1 / state.setCount;
    total += weight[i];
  }
  double running = 0;
  for (int32_t i = 0; i < state.setCount; ++i) {
    running += total != 0 ? weight[i] / total : 1.0 / state.setCount;
    sets[i].cumulativeWeight = running;
  }
}

void StartOperatorSet(const Population& pop, int32_t c) {
  StopOperatorsInUse(pop, c);
  OperatorSetState& state = pop.chromosome(c).operatorSets;
  OperatorSetRecord* sets = SetsOf(state);
  if (!sets || state.currentSet < 0 || state.currentSet >= state.setCount) return;
  uint32_t members = sets[state.currentSet].members;
  std::vector<int32_t> added = AddedOperators(pop, c);
  for (std::size_t j = 0; j < added.size(); ++j) {
    if (!(members & (1u << j))) continue;
    pop.chromosome(c).operatorsInUse[added[j]] = 1;
    CallOperator(added[j], &pop, c, GX_QUERY_PERFORM, GX_OP_MSG_START_USING, 0, 0);
  }
}

}  // namespace

// Overwrites the state without freeing its table, so a table already held must go through
// FreeOperatorSets first.
void InitOperatorSets(const Population& pop, int32_t c) {
  OperatorSetState& state = pop.chromosome(c).operatorSets;
  state = {};
  state.chromosome = c;
  state.operatorCount = static_cast<int16_t>(OperatorCount());
}

void StopOperatorsInUse(const Population& pop, int32_t c) {
  ChromosomeRecord& chromosome = pop.chromosome(c);
  int32_t count = std::min<int32_t>(chromosome.operatorSets.operatorCount, OperatorCount());
  for (int32_t op = 0; op < count; ++op) {
    if (!chromosome.operatorsInUse[op]) continue;
    CallOperator(op, &pop, c, GX_QUERY_PERFORM, GX_OP_MSG_STOP_USING, 0, 0);
    chromosome.operatorsInUse[op] = 0;
  }
}

void FreeOperatorSets(const Population& pop, int32_t c) {
  StopOperatorsInUse(pop, c);
  OperatorSetState& state = pop.chromosome(c).operatorSets;
  GxMemFree(state.sets);
  state.sets = 0;
  state.setsValid = 0;
}

int16_t UpdateOperatorSet(const Population& pop, int32_t c) {
  OperatorSetState& state = pop.chromosome(c).operatorSets;
  double trials = pop.record->validTrialCount;
  double organisms = pop.n();
  bool warmedUp = trials > 11 * organisms;
  // Counted before the early return, so this measures calls and not switches.
  if (warmedUp) state.callsAfterWarmUp += 1;
  if (state.setsValid && trials < state.nextSwitchTrial) return 0;
  double best = 0;
  int32_t steps = ProgressStepCount(pop.record->progress);
  if (auto last = steps > 0 ? ProgressStep(pop.record->progress, steps - 1) : std::nullopt) best = last->best;
  OperatorSetRecord* sets = SetsOf(state);
  if (warmedUp && sets && state.currentSet >= 0 && state.currentSet < state.setCount) {
    OperatorSetRecord& current = sets[state.currentSet];
    double improvement = best - current.bestAtStart;
    // The window holds the last four improvements, oldest first; the shift drops the oldest.
    std::move(current.recentImprovements + 1, current.recentImprovements + 4, current.recentImprovements);
    current.recentImprovements[3] = improvement;
    current.accumulatedImprovement += improvement;
  }
  if (!state.setsValid) BuildOperatorSets(pop, c);
  // Without a single stored set there is nothing to switch to (and no count to divide by).
  if (state.setCount < 1) {
    state.setsValid = 0;
    return GX_ERR_NOT_ENOUGH_MEMORY;
  }
  WeighOperatorSets(state);
  // Fetched again because a rebuild replaces the table the earlier pointer referred to.
  sets = SetsOf(state);
  int32_t next;
  // Rotation lasts until there have been two calls per organism and set since the build: 50
  // organisms and 3 sets need 300 calls after warm-up.
  if (2 * organisms * state.setCount <= state.callsAfterWarmUp) {
    double u = RandomUniform(pop.record->generator);
    OperatorSetRecord* found =
        std::lower_bound(sets, sets + state.setCount, u,
                         [](const OperatorSetRecord& set, double value) { return set.cumulativeWeight < value; });
    // Rounding can leave the last cumulative weight just below the drawn number; the clamp then
    // picks the last set.
    next = static_cast<int32_t>(std::min<std::ptrdiff_t>(found - sets, state.setCount - 1));
  } else {
    next = (state.currentSet + 1) % state.setCount;
  }
  state.currentSet = next;
  sets[next].bestAtStart = best;
  StartOperatorSet(pop, c);
  // With 50 organisms the set changes on every new trial up to 550 trials, then after every 100.
  state.nextSwitchTrial = trials >= 11 * organisms ? trials + 2 * organisms : trials + 1;
  return 0;
}

}  // namespace gx
