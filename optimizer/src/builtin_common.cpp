/*
 * Answers the registry queries of the built-in methods and operators and holds the gene arithmetic
 * they have in common. An empty optional from the two query functions means that there is a
 * perform call to carry out; StartCall then yields the MethodCall that the gene helpers work on.
 * Rounding, validity checks and steps towards a reference read its ranges without a null check, so
 * they need a ranged chromosome whose ranges were locked.
 */
#include <algorithm>
#include <cmath>

#include <vexa/win/message_box.h>

#include "builtin_methods.h"
#include "library.h"

namespace gx {

std::optional<intptr_t> AnswerMethodQuery(const MethodIdentity& identity, intptr_t query, intptr_t) {
  switch (query) {
    case GX_QUERY_VERSION: return reinterpret_cast<intptr_t>(kVersionText);
    case GX_QUERY_HANDLED: return identity.handled;
    case GX_QUERY_BASE_INDEX: return 0;
    case GX_QUERY_NAME: return reinterpret_cast<intptr_t>(identity.name);
    case GX_QUERY_ID: return identity.id;
    case GX_QUERY_PARENT_ID: return identity.parentId;
    case GX_QUERY_PERFORM: return std::nullopt;
    default: return GX_ERR_BAD_MESSAGE;
  }
}

std::optional<intptr_t> AnswerOperatorQuery(const char* name, const char* version, uint32_t handled, intptr_t query,
                                            intptr_t argument1) {
  switch (query) {
    case GX_QUERY_VERSION: return reinterpret_cast<intptr_t>(version);
    case GX_QUERY_HANDLED: return handled;
    case GX_QUERY_NAME: return reinterpret_cast<intptr_t>(name);
    case GX_QUERY_ID: return argument1 == kRecipeId ? 1 : 0;
    case GX_QUERY_PERFORM: return std::nullopt;
    default: return 0;
  }
}

std::optional<MethodCall> StartCall(GxPopulationHandle handle, intptr_t chromosome) {
  std::optional<Population> pop = Resolve(handle);
  // The check runs on the full intptr_t, so the narrowing below cannot turn an out-of-range number
  // into a valid chromosome.
  if (!pop || chromosome < 0 || chromosome >= pop->chromosomeCount()) return std::nullopt;
  MethodCall call{*pop, static_cast<int32_t>(chromosome)};
  call.n = call.chromosome().geneCount;
  if (IsRanged(call.chromosome())) call.ranges = Lock<const GeneRangeRecord>(call.chromosome().effectiveRanges);
  return call;
}

void RoundAndClamp(const MethodCall& call, int32_t slot) {
  double* g = call.genes(slot);
  for (int32_t i = 0; i < call.n; ++i) {
    const GeneRangeRecord& r = call.ranges[i];
    // Halves go up: 2.5 becomes 3 and -2.5 becomes -2. Rounding comes before the clamp, so a value
    // rounded past a bound is still brought back.
    if (r.integer) g[i] = std::floor(g[i] + 0.5);
    // std::clamp requires low <= high; the inner max keeps that for an inverted range, which then
    // yields r.min.
    g[i] = std::clamp(g[i], r.min, std::max(r.min, r.max));
  }
}

bool OrganismValid(const MethodCall& call, int32_t slot) {
  const double* g = call.genes(slot);
  for (int32_t i = 0; i < call.n; ++i) {
    const GeneRangeRecord& r = call.ranges[i];
    if ((r.integer && g[i] != std::floor(g[i])) || g[i] < r.min || g[i] > r.max) return false;
  }
  return true;
}

TrialParameters MutationTrialParameters(const MethodCall& call) {
  double rate = call.chromosome().mutationMode != 0 ? 0.06 : call.chromosome().mutationRate;
  // A rate of 0.06 gives 50 tries. The cap of 1000 is applied before the cast, so a tiny rate
  // cannot overflow int32_t.
  int32_t tries = rate > 0 ? static_cast<int32_t>(std::min(1000.0, 3.0 / rate)) : 1;
  return {rate, tries};
}

double BacktrackGeneProbability(const MethodCall& call) {
  int32_t level = call.pop.record->backtrackLevel;
  // Grows with the level: about 0.01 at level 0 and 0.5 at level 69. The floor of 1/n below keeps
  // about one gene per pass expected to change.
  double p = level < 1000 ? 1.0 - std::pow(1.01, -(level + 1.0)) : 1.0;
  return std::max(p, 1.0 / call.n);
}

int32_t BacktrackReference(const MethodCall& call) {
  int32_t parent = call.pop.record->parent1;
  if (parent >= 0 && parent < call.organisms() && call.pop.slot(parent).result.flag != kValid) return parent;
  return call.organisms() - 1;
}

void StepTowardsReference(const MethodCall& call) {
  int32_t child = call.child();
  const double* h = call.genes(BacktrackReference(call));
  double* g = call.genes(child);
  double r = call.chromosome().backtrackRate;
  for (int32_t i = 0; i < call.n; ++i) {
    double d = h[i] - g[i];
    // Integer genes move by whole steps: a distance of 3 at rate 0.5 gives floor(4 * 0.5) = 2, and
    // -3 gives -2. Rate 1 is excluded because the added 1 would overshoot the reference.
    if (call.ranges[i].integer && r != 1)
      d = d >= 0 ? std::floor((d + 1) * r) : std::ceil((d - 1) * r);
    else
      d *= r;
    double old = g[i];
    g[i] += d;
    // A step too small to change the gene, such as distance 1 at rate 0.25, jumps to the
    // reference, so repeated steps cannot stall.
    if (g[i] == old) g[i] = h[i];
  }
}

bool BestIsInvalid(const MethodCall& call) { return call.pop.extra(kBestSlot).result.flag != kValid; }

bool DiffersFromEarlier(const MethodCall& call, int32_t slot) {
  const double* g = call.genes(slot);
  for (int32_t other = 0; other < slot; ++other)
    if (std::equal(g, g + call.n, call.genes(other))) return false;
  return true;
}

void ShowDebugFailure(const MethodCall& call, const char* text) {
  SetTimerState(*call.pop.record, 0);
  vexa::win::messageBox(text, "Genivo debug", vexa::win::MB_ICONINFORMATION);
  SetTimerState(*call.pop.record, 1);
}

}  // namespace gx
