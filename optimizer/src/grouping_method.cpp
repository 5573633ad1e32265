// "grouping": genes are group labels, and every group of the starting organism stays represented.
#include <vector>

#include "builtin_methods.h"
#include "value_set.h"

namespace gx {
namespace {

// The mask leaves out parent selection, so SelectParentsByRank draws by rank for this method. Its
// backtrack bit is what lets the default backtrack operator fit.
constexpr MethodIdentity kGrouping{"grouping", 3, 0,
                                   GX_SM_MSG_CREATE | GX_SM_MSG_DESTROY | GX_SM_MSG_ADJUST_RANGE | GX_SM_MSG_CROSSOVER |
                                       GX_SM_MSG_MUTATE | GX_SM_MSG_BACKTRACK};

// The group set lives in the shared heap with the chromosome, so any process that drives the population
// reaches it.
struct Groups {
  DoubleValueSet* set;
  int32_t k;
  // Negative for a label that is not in the set; callers must test this before using the result as
  // an index.
  int32_t of(double label) const { return ValueSetIndexOf(*set, label); }
  double label(int32_t g) const { return ValueSetValueAt(*set, g); }
};

// Empty when no set was created or it holds no group; GroupingMethod then answers 0 and leaves the
// genes alone. The pointer is borrowed and must not be used after DestroyGroups.
std::optional<Groups> GroupsOf(const MethodCall& call) {
  auto* set = Lock<DoubleValueSet>(call.chromosome().groupSet);
  if (!set || call.chromosome().groupCount < 1) return std::nullopt;
  return Groups{set, call.chromosome().groupCount};
}

std::vector<int32_t> CountGroups(const MethodCall& call, const Groups& groups, const double* g) {
  std::vector<int32_t> count(groups.k);
  for (int32_t i = 0; i < call.n; ++i)
    if (int32_t group = groups.of(g[i]); group >= 0 && group < groups.k) ++count[group];
  return count;
}

bool AllGroupsPresent(const MethodCall& call, const Groups& groups, int32_t slot) {
  for (int32_t count : CountGroups(call, groups, call.genes(slot)))
    if (count == 0) return false;
  return true;
}

// Gives each missing group one gene, taken from a group that has more than one. With labels 1, 2,
// 3 and genes 1 1 2 the counts are 2, 1, 0. Starting at the last gene, the search passes over the
// single 2, wraps to the first gene and makes it 3: the result is 3 1 2. The random start spreads
// the changes over the positions.
void EnsureEachGroupPresent(const MethodCall& call, const Groups& groups, int32_t slot) {
  double* g = call.genes(slot);
  std::vector<int32_t> count = CountGroups(call, groups, g);
  for (int32_t group = 0; group < groups.k; ++group) {
    if (count[group] != 0) continue;
    int32_t j = call.randomInteger(call.n);
    for (int32_t t = 0; t < call.n; ++t) {
      int32_t other = groups.of(g[j]);
      if (other >= 0 && count[other] > 1) break;
      j = (j + 1) % call.n;
    }
    // Keeping the counts current stops a later missing group from taking the last gene of this
    // one.
    if (int32_t other = groups.of(g[j]); other >= 0) --count[other];
    g[j] = groups.label(group);
    count[group] = 1;
  }
  DebugCheck(
      call, [&] { return AllGroupsPresent(call, groups, slot); },
      "Grouping EnsureEachGroupPresent exit -- AllGroupsPresent failed");
}

// A redrawn gene may get its old label again: with 4 groups and rate 0.2 about 0.15 of the genes
// really change. The repair at the end can change further genes.
void Mutate(const MethodCall& call, const Groups& groups, int32_t slot, double rate) {
  double* g = call.genes(slot);
  for (int32_t i = 0; i < call.n; ++i)
    if (call.uniform() <= rate) g[i] = groups.label(call.randomInteger(groups.k));
  EnsureEachGroupPresent(call, groups, slot);
}

// Takes genes from p with the crossover rate, else from q, but forces the choice where a group has
// its last chance to reach the child. The first pass walks both parents and records how many
// copies remain, and the second walks the same order and chooses.
void Crossover(const MethodCall& call, const Groups& groups, int32_t p, int32_t q) {
  const double* a = call.genes(p);
  const double* b = call.genes(q);
  double* child = call.genes(call.child());
  int32_t start = call.randomInteger(call.n);
  auto at = [&](int32_t t) { return (start + t) % call.n; };
  std::vector<int32_t> c1 = CountGroups(call, groups, a), c2 = CountGroups(call, groups, b);
  std::vector<int32_t> left1(call.n), left2(call.n), ga(call.n), gb(call.n);
  for (int32_t t = 0; t < call.n; ++t) {
    int32_t i = at(t);
    ga[i] = groups.of(a[i]);
    gb[i] = groups.of(b[i]);
    if (ga[i] < 0 || gb[i] < 0) continue;  // a label outside the groups: no chance counted for it
    // Copies of this group still to come in both parents, this gene included; 1 means that no
    // later position offers it. For b the count is taken after a's gene is removed, so if both
    // parents hold the same last label, b's gene counts as the last.
    left1[i] = c1[ga[i]] + c2[ga[i]];
    --c1[ga[i]];
    left2[i] = c1[gb[i]] + c2[gb[i]];
    --c2[gb[i]];
  }
  std::vector<uint8_t> placed(groups.k);
  bool repair = false;
  double rate = call.chromosome().crossoverRate;
  for (int32_t t = 0; t < call.n; ++t) {
    int32_t i = at(t);
    bool lastOfA = ga[i] >= 0 && left1[i] == 1 && !placed[ga[i]];
    bool lastOfB = gb[i] >= 0 && left2[i] == 1 && !placed[gb[i]];
    double probability = rate;
    // Both genes can be the last of different groups. Then a's gene is taken and b's group is lost
    // for now, which the repair below makes good.
    if (lastOfA) {
      probability = 1;
      repair |= lastOfB;
    } else if (lastOfB) {
      probability = 0;
    }
    // Forced choices work through this same test: 0 always takes b, and 1 takes a as long as
    // uniform() stays below 1.
    child[i] = call.uniform() >= probability ? b[i] : a[i];
    if (int32_t group = groups.of(child[i]); group >= 0) placed[group] = 1;
  }
  // A label that lost both of its last chances is put back.
  if (repair) EnsureEachGroupPresent(call, groups, call.child());
  DebugCheck(
      call, [&] { return AllGroupsPresent(call, groups, call.child()); },
      "Grouping Crossover exit -- AllGroupsPresent failed");
}

// Works on the child in place. With an invalid best organism it mutates; otherwise it copies genes
// from the reference organism with the backtrack rate.
void Backtrack(const MethodCall& call, const Groups& groups) {
  int32_t child = call.child();
  if (BestIsInvalid(call)) {
    Mutate(call, groups, child, BacktrackGeneProbability(call));
  } else {
    const double* h = call.genes(BacktrackReference(call));
    double* g = call.genes(child);
    double r = call.chromosome().backtrackRate;
    for (int32_t i = 0; i < call.n; ++i)
      if (call.uniform() < r) g[i] = h[i];
    // Mixing two complete organisms can lose a group: child 1 2 and reference 2 1 give 2 2 if only
    // the first gene is copied.
    EnsureEachGroupPresent(call, groups, child);
  }
  DebugCheck(
      call, [&] { return AllGroupsPresent(call, groups, child); },
      "Grouping Backtrack exit -- AllGroupsPresent failed");
}

// The set's own storage goes first, while the block that describes it still exists. Zeroing the
// handle and count makes GroupsOf come back empty.
void DestroyGroups(ChromosomeRecord& chromosome) {
  if (auto* set = Lock<DoubleValueSet>(chromosome.groupSet)) ValueSetDestroy(*set);
  GxMemFree(chromosome.groupSet);
  chromosome.groupSet = 0;
  chromosome.groupCount = 0;
}

intptr_t CreateGroups(const MethodCall& call) {
  ChromosomeRecord& chromosome = call.chromosome();
  DestroyGroups(chromosome);
  chromosome.groupSet = GxMemAlloc(kZeroFilledBlock, sizeof(DoubleValueSet));
  auto* set = Lock<DoubleValueSet>(chromosome.groupSet);
  if (!set) return GX_ERR_NOT_ENOUGH_MEMORY;
  // Room for n values is enough, since the starting organism has n genes. This also keeps the
  // number of groups at n or below, so there can be a gene for every group.
  ValueSetCreate(*set, call.n);
  if (set->size == 0) {
    DestroyGroups(chromosome);
    return GX_ERR_NOT_ENOUGH_MEMORY;
  }
  const double* start = call.genes(call.organisms() + kStartSlot);
  for (int32_t i = 0; i < call.n; ++i) ValueSetInsert(*set, start[i]);
  chromosome.groupCount = set->count;
  return 0;
}

}  // namespace

// Registry queries are answered first, since they come without a population. Create and destroy
// are handled before GroupsOf because they must work when no group set exists.
intptr_t GroupingMethod(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                        intptr_t argument1, intptr_t argument2) {
  if (auto answer = AnswerMethodQuery(kGrouping, query, argument1)) return *answer;
  if (!(message & kGrouping.handled)) return GX_ERR_BAD_MESSAGE;
  std::optional<MethodCall> call = StartCall(handle, chromosome);
  if (!call) return GX_ERR_BAD_POPULATION_HANDLE;
  if (message == GX_SM_MSG_CREATE) return CreateGroups(*call);
  if (message == GX_SM_MSG_DESTROY) {
    DestroyGroups(call->chromosome());
    return 0;
  }
  std::optional<Groups> groups = GroupsOf(*call);
  if (!groups) return 0;
  switch (message) {
    case GX_SM_MSG_ADJUST_RANGE: {
      TrialParameters trial = MutationTrialParameters(*call);
      if (call->organisms() >= 2)
        Diversify(*call, trial.tries, [&](int32_t i) { Mutate(*call, *groups, i, trial.rate); });
      return 0;
    }
    case GX_SM_MSG_CROSSOVER:
      Crossover(*call, *groups, static_cast<int32_t>(argument1), static_cast<int32_t>(argument2));
      return 0;
    case GX_SM_MSG_MUTATE: Mutate(*call, *groups, call->child(), CurrentMutationRate(call->pop, call->c)); return 0;
    case GX_SM_MSG_BACKTRACK: Backtrack(*call, *groups); return 0;
    default: return GX_ERR_BAD_MESSAGE;
  }
}

}  // namespace gx
