// "schedule": every gene is a time block, bound by pairwise constraints that are repaired after every change.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "builtin_methods.h"

namespace gx {
namespace {

// The last field is the set of messages ScheduleMethod lets through; a new case in its switch
// needs its bit here or it is refused first.
constexpr MethodIdentity kSchedule{
    "schedule", 6, 3,
    GX_SM_MSG_ADD_CONSTRAINTS | GX_SM_MSG_ADJUST_RANGE | GX_SM_MSG_CROSSOVER | GX_SM_MSG_MUTATE | GX_SM_MSG_BACKTRACK};

#pragma pack(push, 4)
// The stored form of a constraint, with both numbers counted from 0. first is a gene; second is a
// gene too, except for kinds 4 and 7, where it is a block number.
struct ScheduleConstraint {
  int32_t first;
  int32_t second;
  int16_t kind;
};
#pragma pack(pop)
// AddConstraints allocates with a literal 12 per constraint, so the struct must keep that size: 4
// + 4 + 2 bytes and 2 of padding.
static_assert(sizeof(ScheduleConstraint) == 12);

// A view into the chromosome's constraint block, not a copy: it is stale once AddConstraints
// replaces that block.
struct ScheduleTable {
  int32_t count;
  int32_t blocks;
  const ScheduleConstraint* constraints;
};

std::optional<ScheduleTable> TableOf(const ChromosomeRecord& chromosome) {
  auto* block = Lock<const int32_t>(chromosome.constraintTable);
  if (!block) return std::nullopt;
  return ScheduleTable{block[0], block[1], reinterpret_cast<const ScheduleConstraint*>(block + 2)};
}

// Repairs one constraint of the slot; answers whether anything changed.
bool ApplyConstraint(const MethodCall& call, const ScheduleTable& table, const ScheduleConstraint& k, int32_t slot) {
  double* g = call.genes(slot);
  double base = Process().baseIndex;
  int32_t blocks = table.blocks;
  // Drawn before it is known whether the constraint holds, so every call uses up one random
  // number. Moving it would change the numbers that later steps get.
  bool coin = call.uniform() > 0.5;
  int32_t a = static_cast<int32_t>(g[k.first] - base);
  bool blockNumber = k.kind == 4 || k.kind == 7;
  int32_t b = blockNumber ? k.second : static_cast<int32_t>(g[k.second] - base);
  int32_t newA = a, newB = b;
  // Ends only when another block exists; AddConstraints refuses fewer than 2 blocks for that
  // reason.
  auto redrawUntilNot = [&](int32_t avoid) {
    int32_t v;
    do v = call.randomInteger(blocks);
    while (v == avoid);
    return v;
  };
  // With a and b as blocks the kinds ask for: 1 a == b, 2 a != b, 3 a < b, 4 a equal to the fixed
  // block, 5 a <= b, 6 a >= b, 7 a not the fixed block, 8 a > b. A constraint that already holds
  // returns false and leaves the genes alone.
  switch (k.kind) {
    case 1:
      if (a == b) return false;
      if (coin)
        newA = b;
      else
        newB = a;
      break;
    case 2:
      if (a != b) return false;
      if (coin)
        newA = redrawUntilNot(b);
      else
        newB = redrawUntilNot(a);
      break;
    case 3:
      if (a < b) return false;
      // No block comes before block 0, so b has to move up before a can be placed below it.
      if (b == 0) newB = call.randomInteger(blocks - 1) + 1;
      newA = call.randomInteger(newB - 1);
      break;
    case 4:
      if (a == b) return false;
      newA = b;
      break;
    case 5:
      if (a <= b) return false;
      newA = call.randomInteger(b);
      break;
    case 6:
      if (a >= b) return false;
      newA = call.randomInteger(blocks - b) + b;
      break;
    case 7:
      if (a != b) return false;
      newA = redrawUntilNot(b);
      break;
    case 8:
      if (a > b) return false;
      // No block follows the last one, so b moves down first. With 10 blocks and b at 9, a new b
      // of 4 makes a randomInteger(5) + 5.
      if (b == blocks - 1) newB = call.randomInteger(blocks - 1);
      newA = call.randomInteger(blocks - newB - 1) + newB + 1;
      break;
    default: return false;
  }
  g[k.first] = newA + base;
  // For kinds 4 and 7 second is no gene index, so writing through it would change an unrelated
  // gene or run past the genes.
  if (!blockNumber) g[k.second] = newB + base;
  return true;
}

// Passes over every constraint until one changes nothing; -17 when the limit of passes all changed something.
intptr_t Fix(const MethodCall& call, int32_t slot) {
  std::optional<ScheduleTable> table = TableOf(call.chromosome());
  if (!table) return 0;
  // Repairing one constraint can break another, hence repeated passes, and constraints that
  // contradict each other would never settle, hence the limit: 5 constraints get 100 passes, 40
  // get 320.
  int32_t limit = std::max(100, 8 * table->count);
  for (int32_t pass = 0; pass < limit; ++pass) {
    bool changed = false;
    // |= does not short-circuit, so each pass applies all constraints even after one has changed
    // something.
    for (int32_t i = 0; i < table->count; ++i) changed |= ApplyConstraint(call, *table, table->constraints[i], slot);
    if (!changed) return 0;
  }
  return GX_ERR_CONSTRAINTS_NOT_MET;
}

// Repairs the first broken constraint, if any: a failed check leaves that one repaired.
bool ConstraintsMet(const MethodCall& call, int32_t slot) {
  std::optional<ScheduleTable> table = TableOf(call.chromosome());
  if (!table) return true;
  for (int32_t i = 0; i < table->count; ++i)
    if (ApplyConstraint(call, *table, table->constraints[i], slot)) return false;
  return true;
}

// Answers with the outcome of Fix. The check goes to DebugCheck as a callable and does not affect
// that answer.
intptr_t FixAndCheck(const MethodCall& call, int32_t slot, const char* text) {
  intptr_t answer = Fix(call, slot);
  DebugCheck(
      call, [&] { return ConstraintsMet(call, slot); }, text);
  return answer;
}

// Gives each gene a new random block with probability rate, then repairs the slot. Without a table
// the number of blocks is unknown and the slot is left alone.
intptr_t PermuteOrg(const MethodCall& call, int32_t slot, double rate) {
  std::optional<ScheduleTable> table = TableOf(call.chromosome());
  if (!table) return 0;
  double* g = call.genes(slot);
  for (int32_t i = 0; i < call.n; ++i)
    if (call.uniform() < rate) g[i] = call.randomInteger(table->blocks) + Process().baseIndex;
  return FixAndCheck(call, slot, "Schedule PermuteOrg -- ConstraintsMet failed");
}

// A rejected table is never attached (a bad triple would make the repair read past the genes); the
// earlier one stays.
intptr_t AddConstraints(const MethodCall& call, const int32_t* dimensions, const double* triples) {
  if (!dimensions) return 0;
  int32_t count = dimensions[0], blocks = dimensions[1];
  // The bound on count keeps count * 12 + 8 within 32 bits: at most 89478485 constraints, or
  // 1073741828 bytes.
  if (count < 0 || blocks < 2 || count > (INT32_MAX / 2) / 12) return GX_ERR_BAD_CONSTRAINTS;
  if (count && !triples) return GX_ERR_BAD_CONSTRAINTS;
  std::vector<ScheduleConstraint> constraints(count);
  double base = Process().baseIndex;
  for (int32_t i = 0; i < count; ++i) {
    double x = triples[3 * i], y = triples[3 * i + 1], kind = triples[3 * i + 2];
    // Not-a-number differs from its own floor, so it is refused here together with fractions.
    if (x != std::floor(x) || y != std::floor(y) || kind != std::floor(kind)) return GX_ERR_BAD_CONSTRAINTS;
    double first = x - base, second = y - base;
    bool blockNumber = kind == 4 || kind == 7;
    // second is held against the number of blocks for kinds 4 and 7 and against the genes
    // otherwise. Infinite values fail too, so the casts below are in range.
    if (first < 0 || second < 0 || first >= call.n || kind < 1 || kind > 8 || second >= (blockNumber ? blocks : call.n))
      return GX_ERR_BAD_CONSTRAINTS;
    constraints[i] = {static_cast<int32_t>(first), static_cast<int32_t>(second), static_cast<int16_t>(kind)};
  }
  GxHeapHandle block = GxMemAlloc(kPlainBlock, static_cast<uint32_t>(count * 12 + 8));
  auto* data = Lock<int32_t>(block);
  if (!data) {
    GxMemFree(block);
    return GX_ERR_NOT_ENOUGH_MEMORY;
  }
  data[0] = count;
  data[1] = blocks;
  if (count) std::memcpy(data + 2, constraints.data(), count * sizeof(ScheduleConstraint));
  // The old table is freed only after the new block is filled, so a failed allocation leaves it in
  // use.
  GxMemFree(call.chromosome().constraintTable);
  call.chromosome().constraintTable = block;
  return 0;
}

intptr_t AdjustRange(const MethodCall& call) {
  int32_t start = call.organisms() + kStartSlot;
  // Has a side effect: the first broken constraint of the start slot is repaired, and the flag
  // records that the start did not meet them all.
  if (!ConstraintsMet(call, start)) call.pop.record->startWithinRanges = 0;
  std::optional<ScheduleTable> table = TableOf(call.chromosome());
  const double* g = call.genes(start);
  double base = Process().baseIndex;
  // Each gene must lie from base to below base + blocks: with base 1 and 5 blocks, from 1 to below
  // 6. Without a table the first gene already fails.
  for (int32_t i = 0; i < call.n; ++i)
    if (!table || !(base <= g[i] && g[i] - base < table->blocks)) return GX_ERR_BAD_SCHEDULE_GENE;
  TrialParameters trial = MutationTrialParameters(call);
  Diversify(call, trial.tries, [&](int32_t i) { PermuteOrg(call, i, trial.rate); });
  return 0;
}

}  // namespace

intptr_t ScheduleMethod(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                        intptr_t argument1, intptr_t argument2) {
  // Queries are answered before the population is looked up, so they do not need a valid handle.
  if (auto answer = AnswerMethodQuery(kSchedule, query, argument1)) return *answer;
  if (!(message & kSchedule.handled)) return GX_ERR_BAD_MESSAGE;
  std::optional<MethodCall> call = StartCall(handle, chromosome);
  if (!call) return GX_ERR_BAD_POPULATION_HANDLE;
  int32_t child = call->child();
  switch (message) {
    case GX_SM_MSG_ADD_CONSTRAINTS:
      return AddConstraints(*call, reinterpret_cast<const int32_t*>(argument1),
                            reinterpret_cast<const double*>(argument2));
    case GX_SM_MSG_ADJUST_RANGE: return AdjustRange(*call);
    case GX_SM_MSG_CROSSOVER: {
      const double* p = call->genes(static_cast<int32_t>(argument1));
      const double* q = call->genes(static_cast<int32_t>(argument2));
      double* g = call->genes(child);
      // Each gene comes from p with probability crossoverRate, otherwise from q. Parents that both
      // meet the constraints can still give a child that breaks them, so the repair follows.
      for (int32_t i = 0; i < call->n; ++i) g[i] = call->uniform() < call->chromosome().crossoverRate ? p[i] : q[i];
      return FixAndCheck(*call, child, "Schedule Crossover -- ConstraintsMet failed");
    }
    case GX_SM_MSG_MUTATE: return PermuteOrg(*call, child, CurrentMutationRate(call->pop, call->c));
    case GX_SM_MSG_BACKTRACK: {
      // In this case no reference is copied; the child is redrawn instead, and the answer is 0
      // whatever the repair gave.
      if (BestIsInvalid(*call)) {
        PermuteOrg(*call, child, BacktrackGeneProbability(*call));
        return 0;
      }
      const double* h = call->genes(BacktrackReference(*call));
      double* g = call->genes(child);
      // Takes over single genes of the reference with probability backtrackRate; the mixture can
      // break constraints, so it is repaired like a crossover.
      for (int32_t i = 0; i < call->n; ++i)
        if (call->uniform() < call->chromosome().backtrackRate) g[i] = h[i];
      return FixAndCheck(*call, child, "Schedule Backtrack -- ConstraintsMet failed");
    }
    default: return GX_ERR_BAD_MESSAGE;
  }
}

}  // namespace gx
