// "order": genes are a rearrangement of the starting organism's values; "project": an order whose values
// respect a precedence table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <vexa/win/message_box.h>

#include "builtin_methods.h"

namespace gx {
namespace {

constexpr uint32_t kOrderMessages =
    GX_SM_MSG_ADJUST_RANGE | GX_SM_MSG_CROSSOVER | GX_SM_MSG_MUTATE | GX_SM_MSG_BACKTRACK;
constexpr MethodIdentity kOrder{"order", 2, 0, kOrderMessages};
constexpr MethodIdentity kProject{"project", 5, 2, kOrderMessages | GX_SM_MSG_ADD_CONSTRAINTS};
// Marks an unused cell in a precedence row. Column 0 of a row holds a task and the other columns
// hold the values that must come before it.
constexpr double kEmptyEntry = -1e300;

// Tests that the slot holds the same values as the starting organism, equally often. Each start
// position can be matched once, so with a start of 1 2 2 the genes 2 1 2 pass and 1 1 2 fail. The
// search resumes at the last match and wraps around, which keeps it short when the two orders are
// similar.
bool ChromosomeConsistent(const MethodCall& call, int32_t slot) {
  const double* g = call.genes(slot);
  const double* start = call.genes(call.organisms() + kStartSlot);
  std::vector<uint8_t> used(call.n);
  int32_t from = 0;
  for (int32_t i = 0; i < call.n; ++i) {
    bool found = false;
    for (int32_t t = 0; t < call.n && !found; ++t) {
      int32_t j = (from + t) % call.n;
      if (!used[j] && start[j] == g[i]) {
        used[j] = 1;
        from = j;
        found = true;
      }
    }
    if (!found) return false;
  }
  return true;
}

void CheckConsistent(const MethodCall& call, int32_t slot, const char* text) {
  DebugCheck(
      call, [&] { return ChromosomeConsistent(call, slot); }, text);
}

// Only swaps genes, so the set of values is preserved whatever the rate.
void PermuteOrg(const MethodCall& call, int32_t slot, double rate) {
  double* g = call.genes(slot);
  ForRandomGenePairs(call, rate, [g](int32_t i, int32_t j) { std::swap(g[i], g[j]); });
  CheckConsistent(call, slot, "Order PermuteOrg exit -- ChromosomeConsistent failed");
}

// The kept positions hold p1's values; the others receive p2's remaining values in p2's order.
void MakeNewOrgFromParents(const MethodCall& call, const std::vector<uint8_t>& keep, int32_t out, int32_t p1,
                           int32_t p2) {
  // Both parents are copied before anything is written, because the output slot may also be a
  // parent: backtracking passes the child as both.
  std::vector<double> first(call.genes(p1), call.genes(p1) + call.n);
  std::vector<double> second(call.genes(p2), call.genes(p2) + call.n);
  std::vector<uint8_t> used(call.n);
  CheckConsistent(call, p1, "Order MakeNewOrgFromParents entry -- ChromosomeConsistent (p1Org) failed");
  CheckConsistent(call, p2, "Order MakeNewOrgFromParents entry -- ChromosomeConsistent (p2Org) failed");
  // Strikes out of p2 one occurrence for each kept value of p1, so that it is not placed twice.
  // The search starts at the same position, and values are compared bit by bit. With p1 = 1 2 3 4
  // 5, p2 = 5 4 3 2 1 and positions 0 and 2 kept, 1 and 3 are struck out, 5 4 2 remain, and the
  // result is 1 5 3 4 2.
  for (int32_t i = 0; i < call.n; ++i) {
    if (!keep[i]) continue;
    int32_t j = i;
    for (int32_t t = 0; t < call.n; ++t) {
      int32_t at = (i + t) % call.n;
      if (!used[at] && std::memcmp(&second[at], &first[i], sizeof(double)) == 0) {
        j = at;
        break;
      }
    }
    used[j] = 1;
  }
  double* g = call.genes(out);
  std::copy(first.begin(), first.end(), g);
  int32_t next = 0;
  for (int32_t i = 0; i < call.n; ++i) {
    if (keep[i]) continue;
    while (next < call.n && used[next]) ++next;
    if (next == call.n) break;
    g[i] = second[next];
    used[next] = 1;
  }
  CheckConsistent(call, out, "Order MakeNewOrgFromParents exit -- ChromosomeConsistent (outOrg) failed");
}

// A flag that is set keeps the first parent's value at that position, so a higher rate makes the
// result resemble the first parent more.
std::vector<uint8_t> DrawKeepFlags(const MethodCall& call, double rate) {
  std::vector<uint8_t> keep(call.n);
  for (int32_t i = 0; i < call.n; ++i) keep[i] = call.uniform() < rate;
  return keep;
}

intptr_t PerformOrder(const MethodCall& call, intptr_t message, int32_t p, int32_t q) {
  switch (message) {
    case GX_SM_MSG_ADJUST_RANGE: {
      TrialParameters trial = MutationTrialParameters(call);
      Diversify(call, trial.tries, [&](int32_t i) { PermuteOrg(call, i, trial.rate); });
      return 0;
    }
    case GX_SM_MSG_CROSSOVER:
      CheckConsistent(call, call.child(), "Order Crossover entry -- ChromosomeConsistent (currOrg) failed");
      CheckConsistent(call, p, "Order Crossover entry -- ChromosomeConsistent (p1Org) failed");
      CheckConsistent(call, q, "Order Crossover entry -- ChromosomeConsistent (p2Org) failed");
      MakeNewOrgFromParents(call, DrawKeepFlags(call, call.chromosome().crossoverRate), call.child(), p, q);
      return 0;
    case GX_SM_MSG_MUTATE: PermuteOrg(call, call.child(), CurrentMutationRate(call.pop, call.c)); return 0;
    case GX_SM_MSG_BACKTRACK:
      // While the best organism is invalid there is nothing useful to step back towards, so the
      // child is shuffled instead. Otherwise it takes the reference's values at the kept positions
      // and fills the rest in its own order.
      if (BestIsInvalid(call))
        PermuteOrg(call, call.child(), BacktrackGeneProbability(call));
      else
        MakeNewOrgFromParents(call, DrawKeepFlags(call, call.chromosome().backtrackRate), call.child(),
                              BacktrackReference(call), call.child());
      return 0;
    default: return GX_ERR_BAD_MESSAGE;
  }
}

// ---- precedence tables ----

struct PrecedenceTable {
  int32_t rows = 0;
  int32_t width = 0;
  const double* entries = nullptr;
  const double* row(int32_t r) const { return entries + static_cast<std::ptrdiff_t>(r) * width; }
};

// The block starts with two 32-bit numbers, rows and width, followed by the entries row by row
// from byte 8. The returned view points into that block, so it must not be used after
// AddPrecedenceTable has replaced the table.
std::optional<PrecedenceTable> TableOf(const ChromosomeRecord& chromosome) {
  auto* block = Lock<const int32_t>(chromosome.constraintTable);
  if (!block) return std::nullopt;
  return PrecedenceTable{block[0], block[1], reinterpret_cast<const double*>(block + 2)};
}

// Whether `before` must come before `task`.
bool Precedes(const PrecedenceTable& table, double before, double task) {
  for (int32_t r = 0; r < table.rows; ++r) {
    const double* row = table.row(r);
    if (table.width < 1 || row[0] != task) continue;
    for (int32_t e = 1; e < table.width; ++e)
      if (row[e] == before) return true;
  }
  return false;
}

// Whether `task` comes, directly or through a chain of rows, before `value`. The visited set makes the
// walk end on a table that holds a cycle elsewhere.
bool ReachesThrough(const PrecedenceTable& table, double task, double value, std::vector<double>& visited) {
  // Depth-first walk from a value to its predecessors. With the rows (3, 2) and (2, 1), asking
  // whether 1 comes before 3 goes from 3 to 2 and finds 1 there.
  if (table.width < 1) return false;
  if (std::find(visited.begin(), visited.end(), value) != visited.end()) return false;
  visited.push_back(value);
  for (int32_t r = 0; r < table.rows; ++r) {
    const double* row = table.row(r);
    if (row[0] != value) continue;
    for (int32_t e = 1; e < table.width; ++e) {
      if (row[e] == kEmptyEntry) continue;
      if (row[e] == task || ReachesThrough(table, task, row[e], visited)) return true;
    }
  }
  return false;
}

std::string ValueText(double v) {
  char text[64];
  if (v == std::floor(v) && v >= -2147483648.0 && v <= 2147483647.0) {
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(v));
    return text;
  }
  double magnitude = std::fabs(v);
  int exponent = magnitude > 0 ? static_cast<int>(std::floor(std::log10(magnitude))) : 0;
  if (exponent >= 0 && exponent <= 10)
    std::snprintf(text, sizeof text, "%.10f", v);
  else
    std::snprintf(text, sizeof text, "%.10E", v);
  std::string s = text;
  std::size_t e = s.find('E');
  std::string mantissa = s.substr(0, e), tail = e == std::string::npos ? "" : s.substr(e);
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  return mantissa + tail;
}

// The box depends on the debug flag, but callers return their error code either way. The timer
// state is set to 1 afterwards, whatever it was before.
void ShowProjectBox(const MethodCall& call, const std::string& text) {
  if (!DebugFlag(GX_DEBUG_MESSAGES)) return;
  SetTimerState(*call.pop.record, 0);
  vexa::win::messageBox(text, "Genivo -- Project Solving Method", vexa::win::MB_ICONINFORMATION);
  SetTimerState(*call.pop.record, 1);
}

// Checks a table before it is attached: every entry names a gene of slot 0 and no pair is circular.
intptr_t CheckPrecedenceTable(const MethodCall& call, const PrecedenceTable& table) {
  const double* genes = call.genes(0);
  for (int32_t r = 0; r < table.rows; ++r)
    for (int32_t e = 0; e < table.width; ++e) {
      double v = table.row(r)[e];
      if (v == kEmptyEntry || std::find(genes, genes + call.n, v) != genes + call.n) continue;
      ShowProjectBox(
          call, "The precedence table refers to a variable " + ValueText(v) + ",\nwhich is not found in the organism.");
      return GX_ERR_BAD_CONSTRAINTS;
    }
  for (int32_t r = 0; r < table.rows; ++r) {
    double task = table.row(r)[0];
    if (table.width < 1 || task == kEmptyEntry) continue;
    for (int32_t e = 1; e < table.width; ++e) {
      double entry = table.row(r)[e];
      if (entry == kEmptyEntry) continue;
      // The row puts entry before task, so the pair is circular if task also comes before entry.
      // The rows (1, 2) and (2, 1) are refused this way. The visited list starts empty for each
      // pair, since values explored for another task say nothing about this one.
      std::vector<double> visited;
      if (entry != task && !ReachesThrough(table, task, entry, visited)) continue;
      ShowProjectBox(call, ValueText(task) + " and " + ValueText(entry) +
                               " are circularly constrained; that is, they are both\nconstrained by the precedence "
                               "table to come after each other.");
      return GX_ERR_BAD_CONSTRAINTS;
    }
  }
  return 0;
}

// A rejected table is never attached (it would hang the precedence pass); the earlier one stays.
intptr_t AddPrecedenceTable(const MethodCall& call, const int32_t* dimensions, const double* values) {
  // Without dimensions the call changes nothing and an earlier table stays in force.
  if (!dimensions) return 0;
  int32_t rows = dimensions[0], width = dimensions[1];
  if (rows < 0 || width < 0) return GX_ERR_BAD_CONSTRAINTS;
  uint64_t count = uint64_t(rows) * uint64_t(width);
  // Keeps the byte size, count * 8 + 8, below 2^31 so that the cast to 32 bits loses nothing. A
  // table of 3 rows by 4 columns takes 104 bytes.
  if (count > (UINT32_MAX / 2 - 8) / sizeof(double)) return GX_ERR_BAD_CONSTRAINTS;
  if (count && !values) return GX_ERR_BAD_CONSTRAINTS;
  // The candidate views the caller's own array, so a table that fails the check costs no
  // allocation.
  PrecedenceTable candidate{rows, width, values};
  if (intptr_t code = CheckPrecedenceTable(call, candidate)) return code;
  GxHeapHandle block = GxMemAlloc(kPlainBlock, static_cast<uint32_t>(std::max<uint64_t>(1, count * 8 + 8)));
  auto* data = Lock<int32_t>(block);
  if (!data) {
    GxMemFree(block);
    return 0;
  }
  data[0] = rows;
  data[1] = width;
  if (count) std::memcpy(data + 2, values, count * sizeof(double));
  // The old table is released only once the new block is filled, so earlier failures leave the
  // chromosome's table untouched.
  GxMemFree(call.chromosome().constraintTable);
  call.chromosome().constraintTable = block;
  return 0;
}

bool PrecedencesMet(const MethodCall& call, const PrecedenceTable& table, int32_t slot) {
  const double* g = call.genes(slot);
  for (int32_t p = 0; p < call.n; ++p)
    for (int32_t q = p + 1; q < call.n; ++q)
      if (Precedes(table, g[q], g[p])) return false;
  return true;
}

// Moves a task to just behind its last direct predecessor, shifting the values between them one
// place left. Position p is then examined again, because a different value has arrived there; it
// advances only when nothing to its right must come first. With the rows (3, 2) and (2, 1), the
// genes 3 2 1 become 2 3 1, then 3 1 2, then 1 2 3. This ends only because attached tables hold no
// cycles.
void EnforcePrecedents(const MethodCall& call, int32_t slot) {
  std::optional<PrecedenceTable> table = TableOf(call.chromosome());
  if (!table) return;
  double* g = call.genes(slot);
  int32_t p = 0;
  while (p < call.n) {
    int32_t q = call.n - 1;
    while (q > p && !Precedes(*table, g[q], g[p])) --q;
    if (q > p) {
      double task = g[p];
      std::move(g + p + 1, g + q + 1, g + p);
      g[q] = task;
    } else {
      ++p;
    }
  }
  DebugCheck(
      call, [&] { return PrecedencesMet(call, *table, slot); },
      "Project EnforcePrecedents exit -- ConstraintsMet failed");
}

}  // namespace

intptr_t OrderMethod(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                     intptr_t argument1, intptr_t argument2) {
  // Queries are answered before the population handle is looked at, so they do not depend on a
  // valid one.
  if (auto answer = AnswerMethodQuery(kOrder, query, argument1)) return *answer;
  if (!(message & kOrder.handled)) return GX_ERR_BAD_MESSAGE;
  std::optional<MethodCall> call = StartCall(handle, chromosome);
  if (!call) return GX_ERR_BAD_POPULATION_HANDLE;
  return PerformOrder(*call, message, static_cast<int32_t>(argument1), static_cast<int32_t>(argument2));
}

intptr_t ProjectMethod(GxPopulationHandle handle, intptr_t chromosome, intptr_t query, intptr_t message,
                       intptr_t argument1, intptr_t argument2) {
  if (auto answer = AnswerMethodQuery(kProject, query, argument1)) return *answer;
  if (!(message & kProject.handled)) return GX_ERR_BAD_MESSAGE;
  std::optional<MethodCall> call = StartCall(handle, chromosome);
  if (!call) return GX_ERR_BAD_POPULATION_HANDLE;
  // Handled before the order steps, because the order method does not accept this message and
  // would return an error.
  if (message == GX_SM_MSG_ADD_CONSTRAINTS)
    return AddPrecedenceTable(*call, reinterpret_cast<const int32_t*>(argument1),
                              reinterpret_cast<const double*>(argument2));
  // The order steps, called directly as the order method would be.
  if (intptr_t answer = OrderMethod(handle, chromosome, query, message, argument1, argument2)) return answer;
  // Adjusting ranges may reshuffle many organisms, so the precedences are restored in every
  // population slot; the other messages change just the child. A starting organism that breaks the
  // table is reported through startWithinRanges.
  if (message == GX_SM_MSG_ADJUST_RANGE) {
    std::optional<PrecedenceTable> table = TableOf(call->chromosome());
    if (table && !PrecedencesMet(*call, *table, call->organisms() + kStartSlot))
      call->pop.record->startWithinRanges = 0;
    for (int32_t s = 0; s < call->organisms(); ++s) EnforcePrecedents(*call, s);
  } else {
    EnforcePrecedents(*call, call->child());
  }
  return 0;
}

}  // namespace gx
