// The steady-state generation step (GxPopConstructEvalOrg) and result step (GxPopReturnResult2): parents,
// children and their duplicates, the best organism so far, backtracking, progress steps and traces.
#include <gxlib/gxlib32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dispatch.h"
#include "operator_sets.h"
#include "population.h"
#include "progress_steps.h"
#include "random.h"
#include "results.h"
#include "run_log.h"
#include "trace.h"

namespace gx {
namespace {

// The low 16 bits of an answer carry the code, so an answer of 0x10000 counts as success while
// 0xFFFF is a failure that CodeOf turns into -1.
bool Failed(intptr_t answer) { return (answer & 0xFFFF) != 0; }
int16_t CodeOf(intptr_t answer) { return static_cast<int16_t>(answer & 0xFFFF); }

int32_t Base() { return Process().baseIndex; }

const char* FlagText(int16_t flag) {
  switch (flag) {
    case kValid: return "OK";
    case kNeverCalculated: return "NEVER CALCULATED";
    case kConstraintsNotMet: return "CONSTRAINTS NOT MET";
    default: return "INVALID FLAG";
  }
}

void TraceGenes(const char* start, const double* genes, int32_t count) {
  std::string line = start;
  char value[64];
  for (int32_t g = 0; genes && g < count; ++g) {
    // Whole numbers that fit a 32-bit long print as integers. The magnitude test guards the cast,
    // and larger or fractional values fall through to scientific notation.
    if (genes[g] == std::trunc(genes[g]) && std::fabs(genes[g]) < 2147483648.0)
      std::snprintf(value, sizeof value, "%8ld  ", static_cast<long>(genes[g]));
    else
      std::snprintf(value, sizeof value, "%+#12.4le  ", genes[g]);
    // The line is flushed before a value would take it past 2048 characters, so long chromosomes
    // are spread over several trace calls and no value is split.
    if (line.size() + std::string_view(value).size() >= 2049) {
      Trace("%s", line.c_str());
      line.clear();
    }
    line += value;
  }
  Trace("%s\n", line.c_str());
}

void DumpOrganism(const Population& pop, const char* caption, int32_t s) {
  if (!DebugFlag(8)) return;
  const OrganismSlot& slot = pop.slot(s);
  Trace("%s", caption);
  Trace("result = (%+lg(%+lg w/o Penalties, Key=%lg),%s,%.0lf,%ld,%ld) ", ObjectiveOf(pop, slot.result),
        slot.result.value, slot.result.key, FlagText(slot.result.flag), slot.birthTrial,
        static_cast<long>(slot.failedOffspring), static_cast<long>(slot.offspringNotBetter));
  // With a single chromosome the genes follow the result on the same line; otherwise each
  // chromosome gets a labelled line, numbered in the caller's base.
  if (pop.chromosomeCount() == 1) {
    TraceGenes("", pop.genes(s, 0), pop.chromosome(0).geneCount);
    return;
  }
  Trace("\n");
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    char start[32];
    std::snprintf(start, sizeof start, "Chromosome[%d]:", c + Base());
    TraceGenes(start, pop.genes(s, c), pop.chromosome(c).geneCount);
  }
}

void DumpPopulation(const Population& pop) {
  if (!DebugFlag(8)) return;
  Trace("validTrialCount:%.0lf  totalTrialCount:%.0lf\n", pop.record->validTrialCount, pop.record->totalTrialCount);
  DumpOrganism(pop, "Original Organism - ", pop.n() + kStartSlot);
  DumpOrganism(pop, "Best Organism so far - ", pop.n() + kBestSlot);
  DumpOrganism(pop, "Eval Organism - ", pop.n() + kEvalSlot);
  for (int32_t s = 0; s < pop.n(); ++s) {
    char caption[32];
    std::snprintf(caption, sizeof caption, "org[%d] - ", s + Base());
    DumpOrganism(pop, caption, s);
  }
}

char TF(bool value) { return value ? 'T' : 'F'; }

void SendToEveryChromosome(const Population& pop, uint32_t message) {
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) SendOperatorMessage(pop, c, message, 0, 0);
}

// Sorts organisms 0 .. N - 1 by key, the worst first; equal keys keep their order.
void SortOrganisms(const Population& pop) {
  // The position travels with the record during the sort, so afterwards it tells where the
  // organism stood before. Much of the cycle relies on the resulting order: slot 0 is the worst
  // organism and slot N - 1 the best.
  for (int32_t s = 0; s < pop.n(); ++s) pop.slot(s).position = s;
  std::stable_sort(pop.slots, pop.slots + pop.n(),
                   [](const OrganismSlot& a, const OrganismSlot& b) { return a.result.key < b.result.key; });
}

// Credits the gain between the last two progress steps to every operator in use, on each
// chromosome, without asking which one produced the child. It has to run after UpdateBest, which
// adds the newest step.
void UpdateOperatorEffectiveness(const Population& pop) {
  const PopulationRecord& record = *pop.record;
  // No credit is given early in a run: with 50 organisms it starts at 550 valid trials.
  if (record.validTrialCount < 11.0 * record.organismCount) return;
  int32_t steps = ProgressStepCount(record.progress);
  double gain = 0;
  if (steps >= 2) {
    auto last = ProgressStep(record.progress, steps - 1);
    auto before = ProgressStep(record.progress, steps - 2);
    if (last && before) gain = last->best - before->best;
  }
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c)
    for (int32_t op = 0; op < OperatorCount(); ++op)
      if (pop.chromosome(c).operatorsInUse[op]) pop.chromosome(c).operatorEffectiveness[op] += gain;
}

// Sorts the organisms and takes the best of them as the best so far when its result is better.
bool UpdateBest(const Population& pop) {
  SortOrganisms(pop);
  const OrganismSlot& top = pop.slot(pop.n() - 1);
  const OrganismSlot& best = pop.extra(kBestSlot);
  // Only a better result replaces the best: an organism that a client changed after it was best is not
  // taken over just because it differs.
  bool newBest = top.result.flag != kNeverCalculated && top.result.key > best.result.key;
  if (DebugFlag(8)) {
    const OrganismSlot& eval = pop.extra(kEvalSlot);
    Trace("current:%lg,%d-->%lg   best:%lg,%d-->%lg\n", ObjectiveOf(pop, eval.result), eval.result.flag,
          eval.result.key, ObjectiveOf(pop, best.result), best.result.flag, best.result.key);
    Trace("newBest:%c\n", TF(newBest));
  }
  if (!newBest) return false;
  CopyOrganism(pop, pop.n() + kBestSlot, pop.n() - 1);
  // parent1 is -1 while no parents are selected, so this slot keeps the best organism found
  // without crossover or mutation of chosen parents.
  if (pop.record->parent1 == -1) CopyOrganism(pop, pop.n() + kBestNoParentsSlot, pop.n() - 1);
  SendToEveryChromosome(pop, GX_OP_MSG_NEW_BEST_FOUND);
  AddProgressStep(pop);
  return true;
}

int16_t StartRun(const Population& pop) {
  RaiseChangeCounts(pop);
  int16_t code = 0;
  // Every chromosome must be defined before any solving method gets a message, so this check has a
  // loop of its own.
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c)
    if (!pop.chromosome(c).defined) code = GX_ERR_CHROMOSOME_NOT_DEFINED;
  if (code) return code;
  pop.extra(kStartSlot).exists = 1;
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    const ChromosomeRecord& chromosome = pop.chromosome(c);
    bool takesTable = SolvingMethodHandles(chromosome.solvingMethod, GX_SM_MSG_ADD_CONSTRAINTS);
    // Fails in both directions: a method that takes a table must have one, and a method that does
    // not take one must not have it.
    if (takesTable != (chromosome.constraintTable != 0)) return GX_ERR_BAD_CONSTRAINTS;
  }
  // Solving methods may adjust their ranges once the setup has been accepted. The first non-zero
  // answer ends the start, before a run log is created.
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c)
    if (intptr_t answer = SendSolvingMethodMessage(pop, c, GX_SM_MSG_ADJUST_RANGE, 0, 0))
      return static_cast<int16_t>(answer);
  if (pop.record->logFileName) return CreateRunLog(pop);
  return 0;
}

int16_t BuildEvalOrganism(const Population& pop) {
  PopulationRecord& record = *pop.record;
  if (record.startOfRunPending) {
    record.startOfRunPending = 0;
    if (int16_t code = StartRun(pop)) return code;
  }
  // Besides picking up organisms that changed since the last result, this sorts them. The test of
  // slot 0 and the parent selection below both depend on that order.
  UpdateBest(pop);
  int32_t eval = pop.n() + kEvalSlot;
  OrganismSlot& child = pop.extra(kEvalSlot);
  // A backtracking step reworks the child that is already in the eval slot. The parents recorded
  // when it was built are passed again, and no new ones are selected.
  if (record.backtrackLevel > 0) {
    for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
      intptr_t answer = SendOperatorMessage(pop, c, GX_OP_MSG_BACKTRACK, record.parent1, record.parent2);
      if (Failed(answer)) return CodeOf(answer);
    }
  } else {
    double smallest = 1.0;
    for (int32_t c = 0; c < pop.chromosomeCount(); ++c) smallest = std::min(smallest, CurrentMutationRate(pop, c));
    // The lower the smallest rate, the more attempts: 0.06 allows 50, 1.0 allows 3, and the limit
    // is 100. The minimum is taken before the cast, so a tiny rate cannot overflow.
    int32_t retries = smallest > 0 ? static_cast<int32_t>(std::min(100.0, 3.0 / smallest)) : 100;
    for (int32_t attempt = 0; attempt < retries; ++attempt) {
      for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
        // Operator sets are refreshed on the first attempt, and for chromosome 0 this precedes the
        // parent selection that goes through its operators.
        if (attempt == 0)
          if (int16_t code = UpdateOperatorSet(pop, c)) return code;
        if (attempt == 0 && pop.slot(0).result.flag == kNeverCalculated) {
          // The initial organisms are evaluated one after another, without parents.
          const double* genes = pop.genes(0, c);
          if (double* into = pop.genes(eval, c); into && genes) std::copy_n(genes, pop.chromosome(c).geneCount, into);
          if (c == 0) {
            child.birthTrial = record.validTrialCount;
            child.failedOffspring = child.offspringNotBetter = 0;
            SetNeverCalculated(child.result);
          }
          continue;
        }
        // One pair of parents serves all chromosomes and all attempts, so it is chosen once,
        // through chromosome 0. The second request carries the first parent's slot where the first
        // request carries -1.
        if (attempt == 0 && c == 0) {
          intptr_t first = SendOperatorMessage(pop, 0, GX_OP_MSG_SELECT_PARENTS, pop.n(), -1);
          // A selection answer is a slot number, so the sign marks failure here; Failed would take
          // any slot other than 0 for an error.
          if (first < 0) return static_cast<int16_t>(first);
          intptr_t second = SendOperatorMessage(pop, 0, GX_OP_MSG_SELECT_PARENTS, pop.n(), first);
          if (second < 0) return static_cast<int16_t>(second);
          record.parent1 = static_cast<int32_t>(first);
          record.parent2 = static_cast<int32_t>(second);
        }
        // The order matters: crossover comes first, then mutation, then the other operators, each
        // working on what the one before left in the child.
        for (uint32_t message : {GX_OP_MSG_CROSSOVER, GX_OP_MSG_MUTATE, GX_OP_MSG_OTHER_OPERATOR}) {
          intptr_t answer = SendOperatorMessage(pop, c, message, record.parent1, record.parent2);
          if (Failed(answer)) return CodeOf(answer);
        }
        if (attempt == 0 && c == 0) {
          child.birthTrial = record.validTrialCount;
          child.failedOffspring = child.offspringNotBetter = 0;
          SetNeverCalculated(child.result);
        }
      }
      // Stops as soon as the child differs from what is known. When the attempts run out the last
      // child is used even if it is a duplicate.
      if (EvalOrganismIsNew(pop)) break;
    }
  }
  child.exists = 1;
  return 0;
}

// One willing party per chromosome is enough: either its solving method or an operator in use on
// it. A single chromosome without either rules out backtracking for the whole organism.
bool AllChromosomesCanBacktrack(const Population& pop) {
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    bool can = SolvingMethodHandles(pop.chromosome(c).solvingMethod, GX_SM_MSG_BACKTRACK);
    for (int32_t op = 0; op < OperatorCount() && !can; ++op)
      can = pop.chromosome(c).operatorsInUse[op] && OperatorHandles(op, GX_OP_MSG_BACKTRACK);
    if (!can) return false;
  }
  return true;
}

int16_t ReturnResult(Population& pop, double value, const double* constraintValues, const void* extra,
                     int32_t* status) {
  PopulationRecord& record = *pop.record;
  int32_t eval = pop.n() + kEvalSlot;
  OrganismSlot& child = pop.slot(eval);
  int16_t flag = value == kFailedResult ? kConstraintsNotMet : kValid;
  MakeResultRecord(pop, child.result, value, constraintValues, flag);
  bool valid = child.result.flag != kConstraintsNotMet;
  if (!valid && status) *status |= GX_STATUS_CONSTRAINTS_NOT_MET;
  // The first result of a run also fills the start slot, so the original organism stays available
  // after the population has moved on.
  if (record.totalTrialCount == 0) CopyOrganism(pop, pop.n() + kStartSlot, eval);
  if (DebugFlag(8)) {
    Trace("GxPopResReturnResult for pop = %ld\n", static_cast<long>(record.handle));
    char caption[96];
    std::snprintf(caption, sizeof caption, "Org evaluated (result = %+#12.4le,%d):", ObjectiveOf(pop, child.result),
                  child.result.flag);
    DumpOrganism(pop, caption, eval);
  }
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    // A failing handler ends the call here, before the parents, the trial counters or the best
    // organism are touched.
    intptr_t answer = SendOperatorMessage(pop, c, GX_OP_MSG_START_RETURN_RESULT, 0, 0);
    if (Failed(answer)) return CodeOf(answer);
  }

  // The level limit takes effect after the first valid trial; until then an invalid child keeps
  // backtracking as long as the chromosomes can.
  bool maxLevelReached = record.validTrialCount > 0 && record.backtrackLevel == record.maxBacktrackLevel;
  // Chromosomes are asked just when the answer matters. In the other cases the value is set to
  // true, so the trace shows T without anyone having been asked.
  bool allCanBacktrack = !valid && !maxLevelReached ? AllChromosomesCanBacktrack(pop) : true;
  bool backtrack = !valid && !maxLevelReached && allCanBacktrack;
  Trace("needToBacktrack:%c  maxBacktrackLevelReached:%c  allSmCanBacktrack:%c  backtrack:%c\n", TF(!valid),
        TF(maxLevelReached), TF(allCanBacktrack), TF(backtrack));
  bool newBest = false;
  if (backtrack) {
    // The child stays in the eval slot and its parents stay recorded, so the next
    // GxPopConstructEvalOrg continues from it instead of building a new one.
    ++record.backtrackLevel;
  } else {
    double key = child.result.key;
    // The parent numbers are slot positions, so their counters are updated before slot 0 is
    // overwritten and before UpdateBest sorts the slots again.
    if (record.parent1 != -1) {
      // A child no better than the worst organism will not enter the population, which counts as a
      // failed offspring for both parents.
      if (key <= pop.slot(0).result.key) {
        ++pop.slot(record.parent1).failedOffspring;
        ++pop.slot(record.parent2).failedOffspring;
      }
      for (int32_t parent : {record.parent1, record.parent2}) {
        OrganismSlot& p = pop.slot(parent);
        if (key <= p.result.key)
          ++p.offspringNotBetter;
        else
          p.offspringNotBetter = std::max(0, p.offspringNotBetter - 1);
      }
    }
    // The child replaces the worst organism only when strictly better; on a tie the existing one
    // stays. The sort inside UpdateBest then moves the newcomer to its place.
    if (key > pop.slot(0).result.key) CopyOrganism(pop, 0, eval);
    newBest = UpdateBest(pop);
    if (newBest) {
      if (status) *status |= GX_STATUS_NEW_BEST;
      // The target counts as hit on exact equality, without a tolerance, and is tested just for a
      // new best.
      if (record.goal == GX_CLOSEST && ObjectiveOf(pop, child.result) == record.target && status)
        *status |= GX_STATUS_TARGET_HIT;
      UpdateOperatorEffectiveness(pop);
    }
    record.backtrackLevel = 0;
  }
  if (record.logFileName) WriteRunLogRecord(pop, extra, newBest);
  for (int32_t i = 0; i < pop.constraintCount(); ++i) {
    // A penalty of 0 means that the constraint was met. An invalid child is counted too, so
    // trialsMet can run ahead of validTrialsMet.
    if (ConstraintPenalty(pop, child.result, i) != 0) continue;
    pop.constraints[i].trialsMet += 1;
    if (valid) pop.constraints[i].validTrialsMet += 1;
  }
  if (newBest) {
    record.totalTrialsSinceBest = 0;
    // An invalid child can become the best as well; it restarts the total count but leaves the
    // count of valid trials as it was.
    if (valid) record.validTrialsSinceBest = 0;
  } else {
    if (valid) record.validTrialsSinceBest += 1;
    record.totalTrialsSinceBest += 1;
  }
  RaiseChangeCounts(pop);
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    intptr_t answer = SendOperatorMessage(pop, c, GX_OP_MSG_END_RETURN_RESULT, 0, 0);
    if (Failed(answer)) return CodeOf(answer);
  }
  // Counted after the end messages, so during them the operators still see the totals without this
  // trial.
  record.totalTrialCount += 1;
  if (valid) record.validTrialCount += 1;
  // The parents are forgotten once the child is settled; while backtracking goes on they are kept
  // for the next step.
  if (record.backtrackLevel == 0) record.parent1 = record.parent2 = -1;
  DumpPopulation(pop);
  return 0;
}

double TrialsSinceProgress(const Population& pop) {
  const PopulationRecord& record = *pop.record;
  int32_t steps = ProgressStepCount(record.progress);
  auto last = steps > 0 ? ProgressStep(record.progress, steps - 1) : std::nullopt;
  // Without a progress step, all valid trials so far count as trials without progress.
  return last ? record.validTrialCount - (last->trial + Base()) : record.validTrialCount;
}

}  // namespace
}  // namespace gx

using namespace gx;

GX_API int32_t GxPopConstructEvalOrg(GxPopulationHandle pop, double* genes, int32_t capacity) {
  return WithPopulation<int32_t>(pop, [&](Population& p) -> int32_t {
    // A short array is refused before anything is built, so that no organism is handed out unseen.
    if (genes && capacity < p.genesPerOrganism()) return GX_ERR_TOO_MANY_GENES_PER_ORGANISM;
    if (int16_t code = BuildEvalOrganism(p)) return code;
    int32_t eval = p.n() + kEvalSlot;
    if (DebugFlag(8)) {
      char caption[128];
      std::snprintf(caption, sizeof caption,
                    "GxChrGetEval Organism to evaluate for valid trial %.0lf (Backtrack Level = %ld):",
                    p.record->validTrialCount, static_cast<long>(p.record->backtrackLevel));
      DumpOrganism(p, caption, eval);
    }
    // Chromosomes are laid end to end: with 3 and 2 genes, the second one starts at index 3. A
    // null array still builds the organism but copies nothing.
    for (int32_t c = 0; genes && c < p.chromosomeCount(); ++c) {
      if (const double* values = p.genes(eval, c)) std::copy_n(values, p.chromosome(c).geneCount, genes);
      genes += p.chromosome(c).geneCount;
    }
    return 0;
  });
}

GX_API int16_t GxPopReturnResult2(GxPopulationHandle pop, double result, const double* constraintValues,
                                  const void* extraLogData, int32_t* status) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    // Cleared first because ReturnResult just adds bits, and a value left over from the previous
    // call would otherwise survive.
    if (status) *status = 0;
    return ReturnResult(p, result, constraintValues, extraLogData, status);
  });
}

GX_API int16_t GxPopReturnResult(GxPopulationHandle pop, double result, const double* constraintValues,
                                 int32_t* status) {
  return GxPopReturnResult2(pop, result, constraintValues, nullptr, status);
}

GX_API double GxChrGetCurrentMutationRate(GxPopulationHandle pop, int32_t chromosome) {
  return WithChromosome<double>(pop, chromosome, [](Population& p, int32_t c) { return CurrentMutationRate(p, c); });
}

GX_API int32_t GxPopGetProgressStepCount(GxPopulationHandle pop) {
  return WithPopulation<int32_t>(pop, [](Population& p) { return ProgressStepCount(p.record->progress); });
}

GX_API int16_t GxPopGetProgressStep(GxPopulationHandle pop, int32_t step, double* trial, uint32_t* timer, double* best,
                                    double* average) {
  return WithPopulation<int16_t>(pop, [&](Population& p) -> int16_t {
    // Widened to 64 bits because subtracting the base from the smallest int32_t would overflow.
    // Numbers below the base turn negative and are refused.
    int64_t index = int64_t{step} - Base();
    auto head =
        index >= 0 && index < INT32_MAX ? ProgressStep(p.record->progress, static_cast<int32_t>(index)) : std::nullopt;
    if (!head) return GX_ERR_BAD_PROGRESS_STEP;
    if (trial) *trial = head->trial + Base();
    if (timer) *timer = head->timer;
    if (best) *best = head->best;
    if (average) *average = head->average;
    return 0;
  });
}

GX_API double GxPopGetValidTrialsSinceProgress(GxPopulationHandle pop) {
  return WithPopulation<double>(pop, [](Population& p) { return TrialsSinceProgress(p); });
}

// Gives the same number as the valid-trials export, so trials that failed the constraints are not
// included.
GX_API double GxPopGetTrialsSinceProgress(GxPopulationHandle pop) { return GxPopGetValidTrialsSinceProgress(pop); }
