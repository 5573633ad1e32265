// "Linear" and "Local search": operators of "recipe" that search from the best organism and keep their
// state per chromosome in a block owned by their long variable slot 0.
#include <algorithm>
#include <cmath>

#include "builtin_methods.h"

namespace gx {
namespace {

constexpr int16_t kStateSlot = 0;
constexpr int16_t kOperatorKind = 1;
constexpr int32_t kCalledOperator = -1;  // base 0: the operator being called

// The handle in directions names a separate heap block, so freeing the state block alone would
// leak it. A cursor of 0 and lastGene of -1 are the starting values.
struct LinearState {
  int32_t cursor;
  int32_t lastGene;         // -1 for none
  uint8_t lastDirection;    // 1 towards the minimum, 0 towards the maximum
  GxHeapHandle directions;  // per gene: 0 untried, 1 next towards the minimum, 2 next towards the maximum
  double savedBacktrackRate;
};

struct LocalSearchState {
  uint8_t phase;  // 1 explore, 2 expand, 3 contract
  uint8_t newBest;
  GxHeapHandle steps;  // per gene
  double multiplier;
  double amplitude;
};

template <typename State>
State* StateOf(GxPopulationHandle handle, intptr_t chromosome) {
  int32_t block = 0;
  // Both callers test the result for nullptr, since a failed read of the slot leaves the operator
  // without its state.
  if (GxVarGetLong(handle, static_cast<int32_t>(chromosome), kOperatorKind, kCalledOperator, kStateSlot, &block) != 0)
    return nullptr;
  return Lock<State>(static_cast<GxHeapHandle>(block));
}

template <typename State>
State* MakeState(GxPopulationHandle handle, intptr_t chromosome, const State& initial) {
  // The slot gets a copy of initial, so a temporary will do. The state is then looked up again
  // through StateOf, and later changes must go to that block.
  if (GxVarCopyDataToLong(handle, static_cast<int32_t>(chromosome), kOperatorKind, kCalledOperator, kStateSlot,
                          sizeof(State), &initial) != 0)
    return nullptr;
  return StateOf<State>(handle, chromosome);
}

void DropState(GxPopulationHandle handle, intptr_t chromosome) {
  GxVarClearLong(handle, static_cast<int32_t>(chromosome), kOperatorKind, kCalledOperator, kStateSlot);
}

// Parents in places N - 1 and N - 2 (the best two); the child starts as a copy of the first.
intptr_t SelectBestPlaces(intptr_t organisms, intptr_t other) {
  // With 10 organisms the answer is 9, or 8 when other is already 9, so the two parents differ.
  return other != organisms - 1 ? organisms - 1 : organisms - 2;
}

void CopyFirstParent(const MethodCall& call, intptr_t parent) {
  const double* p = call.genes(static_cast<int32_t>(parent));
  std::copy(p, p + call.n, call.genes(call.child()));
}

// Moves one gene of the child to one of its two bounds. With state, genes are tried in turn from
// the cursor: for n = 3 and cursor 2 the order is 2, 0, 1. Without state, or when the directions
// block cannot be locked, gene and bound are drawn at random for up to n attempts.
void LinearMutate(const MethodCall& call, LinearState* state) {
  double* g = call.genes(call.child());
  uint8_t* directions = state ? Lock<uint8_t>(state->directions) : nullptr;
  if (!directions) state = nullptr;
  int32_t i = 0;
  bool towardsMin = true;
  for (int32_t t = 0; t < call.n; ++t) {
    i = state ? (state->cursor + t) % call.n : call.randomInteger(call.n) % call.n;
    const GeneRangeRecord& r = call.ranges[i];
    // A noted direction wins. An untried gene that sits on a bound goes to the opposite one, and
    // other genes draw their bound at random.
    if (state && directions[i] == 1)
      towardsMin = true;
    else if (state && directions[i] == 2)
      towardsMin = false;
    else if (state && g[i] == r.min)
      towardsMin = false;
    else if (state && g[i] == r.max)
      towardsMin = true;
    else
      towardsMin = call.randomInteger(2) == 0;
    // A gene already at its chosen bound would leave the child equal to its parent, so the search
    // goes on. If every attempt ends this way, the last gene is kept and its value does not
    // change.
    if (g[i] != (towardsMin ? r.min : r.max)) break;
  }
  g[i] = towardsMin ? call.ranges[i].min : call.ranges[i].max;
  if (!state) return;
  state->lastGene = i;
  state->lastDirection = towardsMin ? 1 : 0;
  // An untried gene gets the opposite bound noted for its next turn. An entry already set stays as
  // it is until a new best rewrites it.
  if (directions[i] == 0) directions[i] = towardsMin ? 2 : 1;
  state->cursor = (i + 1) % call.n;
}

// Runs the phase machine first, then applies the steps. Phase 1 draws fresh steps, while phases 2
// and 3 reuse them with another multiplier. For example, a new best in phase 1 gives multiplier 2,
// another gives 4, then a miss enters phase 3 with 2, further misses give 1 and 0.5, and the next
// one returns to phase 1.
void LocalSearchMutate(const MethodCall& call, LocalSearchState& s) {
  double* steps = Lock<double>(s.steps);
  if (!steps) return;
  bool b = s.newBest != 0;
  switch (s.phase) {
    case 1:
      if (b) {
        s.phase = 2;
        s.multiplier = 2.0;
      } else {
        s.amplitude *= 0.99;
        s.multiplier = 1.0;
      }
      break;
    case 2:
      if (b) {
        s.multiplier *= 2;
      } else {
        s.phase = 3;
        s.multiplier *= 0.5;
      }
      break;
    default:
      if (b || s.multiplier >= 1) {
        s.multiplier *= 0.5;
      } else {
        s.phase = 1;
        // Together the two lines cut the distance to 1 to a quarter: an amplitude of 0.2 becomes
        // 0.6 and then 0.8. This undoes part of the shrinking by 0.99 for each miss while
        // exploring.
        s.amplitude = (s.amplitude + 1) * 0.5;
        s.amplitude += (1 - s.amplitude) * 0.5;
        s.multiplier = 1.0;
      }
  }
  double* g = call.genes(call.child());
  bool changed = false;
  for (int32_t i = 0; i < call.n; ++i) {
    const GeneRangeRecord& r = call.ranges[i];
    if (s.phase == 1) steps[i] = (r.max - r.min) * (call.uniform() - 0.5) * s.amplitude;
    double d = steps[i] * s.multiplier;
    // Integer genes move by whole steps, with halves rounded up: 0.5 becomes 1 and -0.5 becomes 0.
    // Small steps can therefore vanish, which the test of changed below catches.
    if (r.integer) d = std::floor(d + 0.5);
    double x = std::clamp(g[i] + d, r.min, r.max);
    changed |= x != g[i];
    g[i] = x;
  }
  // When rounding or clamping leaves the child as it was, the amplitude returns to full size so
  // that the next exploration takes larger steps.
  if (!changed) s.amplitude = 1.0;
  // Clearing the flag makes each new best count for one phase decision.
  s.newBest = 0;
}

}  // namespace

intptr_t LinearOperator(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                        intptr_t argument1, intptr_t argument2) {
  constexpr uint32_t kHandled = GX_OP_MSG_ADD_TO_CHROMOSOME | GX_OP_MSG_REMOVE_FROM_CHROMOSOME | GX_OP_MSG_START_USING |
                                GX_OP_MSG_STOP_USING | GX_OP_MSG_SELECT_PARENTS | GX_OP_MSG_CROSSOVER |
                                GX_OP_MSG_MUTATE | GX_OP_MSG_NEW_BEST_FOUND;
  if (auto answer = AnswerOperatorQuery("Linear", nullptr, kHandled, query, argument1)) return *answer;
  if (!(message & kHandled)) return 0;
  // Choosing parents needs just the two arguments, so it is answered before the call and the state
  // are looked up.
  if (message == GX_OP_MSG_SELECT_PARENTS) return SelectBestPlaces(argument1, argument2);
  std::optional<MethodCall> call = StartCall(handle, chromosome);
  if (!call || !call->ranges) return 0;
  LinearState* state = StateOf<LinearState>(handle, chromosome);
  switch (message) {
    case GX_OP_MSG_ADD_TO_CHROMOSOME: {
      GxHeapHandle directions = GxMemAlloc(kZeroFilledBlock, static_cast<uint32_t>(std::max(1, call->n)));
      if (!directions) return 0;
      // Without a state block nothing would own directions, so it is freed here. The operator
      // still answers 0, and LinearMutate then works at random.
      if (!MakeState(handle, chromosome, LinearState{0, -1, 0, directions, 0})) GxMemFree(directions);
      return 0;
    }
    case GX_OP_MSG_REMOVE_FROM_CHROMOSOME:
      // The inner block goes first, because its handle is stored in the block that DropState gives
      // up.
      if (state) GxMemFree(state->directions);
      DropState(handle, chromosome);
      return 0;
    case GX_OP_MSG_START_USING:
      if (state) {
        // The old rate is kept in the state so that GX_OP_MSG_STOP_USING can put it back; without
        // state the rate is left alone in both messages.
        state->savedBacktrackRate = call->chromosome().backtrackRate;
        call->chromosome().backtrackRate = 0.5;
      }
      return 0;
    case GX_OP_MSG_STOP_USING:
      if (state) call->chromosome().backtrackRate = state->savedBacktrackRate;
      return 0;
    case GX_OP_MSG_CROSSOVER: CopyFirstParent(*call, argument1); return 0;
    case GX_OP_MSG_MUTATE: LinearMutate(*call, state); return 0;
    case GX_OP_MSG_NEW_BEST_FOUND:
      // Repeats the direction that paid off, replacing the opposite one LinearMutate noted. A
      // first move to the minimum left 2, and the new best turns it into 1. The range test also
      // covers lastGene -1, before any mutation.
      if (state && state->lastGene >= 0 && state->lastGene < call->n)
        if (uint8_t* directions = Lock<uint8_t>(state->directions))
          directions[state->lastGene] = state->lastDirection ? 1 : 2;
      return 0;
    default: return 0;
  }
}

intptr_t LocalSearchOperator(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                             intptr_t argument1, intptr_t argument2) {
  constexpr uint32_t kHandled = GX_OP_MSG_ADD_TO_CHROMOSOME | GX_OP_MSG_REMOVE_FROM_CHROMOSOME |
                                GX_OP_MSG_SELECT_PARENTS | GX_OP_MSG_CROSSOVER | GX_OP_MSG_MUTATE |
                                GX_OP_MSG_NEW_BEST_FOUND;
  if (auto answer = AnswerOperatorQuery("Local search", "4.0", kHandled, query, argument1)) return *answer;
  if (!(message & kHandled)) return 0;
  if (message == GX_OP_MSG_SELECT_PARENTS) return SelectBestPlaces(argument1, argument2);
  std::optional<MethodCall> call = StartCall(handle, chromosome);
  if (!call || !call->ranges) return 0;
  LocalSearchState* state = StateOf<LocalSearchState>(handle, chromosome);
  switch (message) {
    case GX_OP_MSG_ADD_TO_CHROMOSOME: {
      // Zero steps are a defined start even if a new best is reported before the first mutation,
      // when phase 2 begins without drawing any.
      GxHeapHandle steps = GxMemAlloc(kZeroFilledBlock, static_cast<uint32_t>(std::max(1, call->n) * sizeof(double)));
      if (steps && MakeState(handle, chromosome, LocalSearchState{1, 0, steps, 1.0, 1.0})) return 0;
      GxMemFree(steps);
      // The slot is reset so that a later StateOf finds no handle to the freed steps. Unlike
      // Linear, this operator reports the failure to its caller.
      GxVarSetLong(handle, static_cast<int32_t>(chromosome), kOperatorKind, kCalledOperator, kStateSlot, 0);
      return GX_ERR_NOT_ENOUGH_MEMORY;
    }
    case GX_OP_MSG_REMOVE_FROM_CHROMOSOME:
      if (state) GxMemFree(state->steps);
      DropState(handle, chromosome);
      return 0;
    case GX_OP_MSG_CROSSOVER: CopyFirstParent(*call, argument1); return 0;
    case GX_OP_MSG_NEW_BEST_FOUND:
      // Sets just a flag; the phase changes at the next mutation.
      if (state) state->newBest = 1;
      return 0;
    case GX_OP_MSG_MUTATE:
      if (state) LocalSearchMutate(*call, *state);
      return 0;
    default: return 0;
  }
}

}  // namespace gx
