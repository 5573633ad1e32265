/*
 * Builds, finds, fills, copies and tears down populations, which callers know only by handle.
 * CreatePopulation makes the record and claims an entry in the shared table; DefineChromosome then
 * gives the slots their genes, and organisms exist once all chromosomes are defined. Resolve turns
 * a handle back into addresses, and other functions work on the Population it yields. Blocks refer
 * to each other by heap handle, so addresses must be locked again after a reallocation.
 */
#include "population.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <vexa/win/clock.h>
#include <vexa/win/message_box.h>
#include <vexa/win/process.h>

#include "dispatch.h"
#include "operator_sets.h"
#include "plugin_variables.h"
#include "progress_steps.h"
#include "random.h"

namespace gx {
namespace {

// Needs both the process switch and debug flag 4; GxPopIsValid turns the switch off to probe a
// handle silently.
void ShowBadHandle(GxPopulationHandle handle) {
  if (!Process().reportBadHandles || !DebugFlag(4)) return;
  char text[48];
  std::snprintf(text, sizeof text, "Bad Population handle:%8.8X", handle);
  vexa::win::messageBox(text, "Genivo", vexa::win::MB_ICONINFORMATION);
}

// The scan ends at highWaterMark, so the mark must lie above each entry in use. Holes left by
// destroyed populations are skipped by their zero record.
int FindEntry(GxPopulationHandle handle) {
  if (handle == 0) return -1;
  GxSharedSection& shared = Shared();
  for (int entry = 0; entry < shared.highWaterMark && entry < kPopulationLimit; ++entry)
    if (shared.populations[entry].record != 0 && shared.populations[entry].handle == handle) return entry;
  return -1;
}

// A slot holds one handle to a table, and the table holds one gene block handle per chromosome.
GxHeapHandle* GeneTable(const Population& pop, int32_t s) { return Lock<GxHeapHandle>(pop.slot(s).genes); }

void FreeConstraintValues(ResultRecord& result) {
  GxMemFree(result.constraintValues);
  result.constraintValues = 0;
}

// Frees chromosome c's gene block in every slot and its per-chromosome blocks; it becomes undefined.
void FreeChromosome(const Population& pop, int32_t c) {
  for (int32_t s = 0; s < pop.record->slotCount; ++s) {
    // The table may be missing when DefineChromosome failed partway. It is kept here because it
    // serves the other chromosomes too.
    if (GxHeapHandle* table = GeneTable(pop, s)) {
      GxMemFree(table[c]);
      table[c] = 0;
    }
  }
  ChromosomeRecord& chromosome = pop.chromosome(c);
  for (GxHeapHandle* block : {&chromosome.operatorVariables, &chromosome.solvingMethodVariables,
                              &chromosome.callerRanges, &chromosome.effectiveRanges}) {
    GxMemFree(*block);
    *block = 0;
  }
  chromosome.defined = 0;
}

// Frees the gene tables but not the gene blocks listed in them, so FreeChromosome must run first.
// slotsMade is 0 when creation fails, as no table exists then. The record's own block is left to
// the caller.
void FreeRecordBlocks(PopulationRecord* record, OrganismSlot* slots, int32_t slotsMade) {
  for (int32_t s = 0; s < slotsMade; ++s) GxMemFree(slots[s].genes);
  GxMemFree(record->slots);
  GxMemFree(record->chromosomes);
  GxMemFree(record->constraints);
  FreeProgressSteps(record->progress);
}

}  // namespace

double* Population::genes(int32_t s, int32_t c) const {
  GxHeapHandle* table = Lock<GxHeapHandle>(slot(s).genes);
  return table ? Lock<double>(table[c]) : nullptr;
}

int64_t Population::genesPerOrganism() const {
  int64_t total = 0;
  for (int32_t c = 0; c < chromosomeCount(); ++c) total += chromosome(c).geneCount;
  return total;
}

void Population::refresh() {
  slots = Lock<OrganismSlot>(record->slots);
  chromosomes = Lock<ChromosomeRecord>(record->chromosomes);
  constraints = Lock<ConstraintRecord>(record->constraints);
}

// The record and all three arrays must lock; a single null address counts as a bad handle. An
// empty array therefore still needs a block.
std::optional<Population> Resolve(GxPopulationHandle handle) {
  int entry = Attached() ? FindEntry(handle) : -1;
  Population pop;
  if (entry >= 0) pop.record = Lock<PopulationRecord>(Shared().populations[entry].record);
  if (pop.record) pop.refresh();
  if (!pop.record || !pop.slots || !pop.chromosomes || !pop.constraints) {
    ShowBadHandle(handle);
    return std::nullopt;
  }
  return pop;
}

// Named organisms map to slots behind the n ordinary ones, and other numbers are shifted by the
// base index: with base 1, organism 1 is slot 0. The bound is slotCount, not n, to let the extra
// slots through.
std::optional<int32_t> SlotOf(const Population& pop, int32_t organism) {
  int64_t slot;
  switch (organism) {
    case GX_ORG_BEST: slot = pop.n() + kBestSlot; break;
    case GX_ORG_START: slot = pop.n() + kStartSlot; break;
    case GX_ORG_BEST_NO_PARENTS: slot = pop.n() + kBestNoParentsSlot; break;
    case GX_ORG_EVAL: slot = pop.n() + kEvalSlot; break;
    default: slot = int64_t{organism} - Process().baseIndex;
  }
  if (slot < 0 || slot >= pop.record->slotCount) return std::nullopt;
  return static_cast<int32_t>(slot);
}

// Subtracts in 64 bits to avoid overflow. With base 1 and count 5, number 5 gives 4, while 0 and 6
// give -1.
int32_t IndexOf(int32_t number, int32_t count) {
  int64_t index = int64_t{number} - Process().baseIndex;
  return index >= 0 && index < count ? static_cast<int32_t>(index) : -1;
}

// When false, the range blocks are 1-byte placeholders that must not be read as GeneRangeRecord.
bool IsRanged(const ChromosomeRecord& chromosome) { return SolvingMethodHasGeneRanges(chromosome.solvingMethod); }

void SetNeverCalculated(ResultRecord& result) {
  FreeConstraintValues(result);
  result.flag = kNeverCalculated;
  result.value = 0;
  result.key = -1.003002e300;
}

void RaiseChangeCounts(const Population& pop) {
  RaiseChangeCount(pop.record->changeCount);
  RaiseChangeCount(Shared().globalChangeCount);
}

// Time is added only in state 1, but the reference moves in any state, so stopped time is not
// added later. With reference 1000 and now 1500, a running timer gains 500.
void UpdateTimer(PopulationRecord& record) {
  uint32_t now = vexa::win::tickCount();
  if (record.timerState == 1) record.timerValue += now - record.timerReference;
  record.timerReference = now;
}

// The time since the last update must be settled under the old state, or stopping would lose it
// and starting would count the pause.
void SetTimerState(PopulationRecord& record, int16_t state) {
  UpdateTimer(record);
  record.timerState = state;
}

int16_t CreatePopulation(int32_t n, int32_t chromosomes, int16_t goal, double target, int32_t seed,
                         GxPopulationHandle* handle) {
  GxSharedSection& shared = Shared();
  int entry = 0;
  while (entry < kPopulationLimit && shared.populations[entry].record != 0) ++entry;
  if (entry == kPopulationLimit) return GX_ERR_TOO_MANY_POPULATIONS;
  if (n < 2) return GX_ERR_BAD_ORGANISM_COUNT;
  if (n > kMaxOrganisms) return GX_ERR_TOO_MANY_ORGANISMS;
  if (chromosomes < 1) return GX_ERR_TOO_FEW_CHROMOSOMES;
  if (chromosomes > kMaxChromosomes) return GX_ERR_TOO_MANY_CHROMOSOMES;
  if (goal < 0 || goal > 2) return GX_ERR_BAD_GOAL;

  GxHeapHandle recordHandle = GxMemAlloc(kZeroFilledBlock, sizeof(PopulationRecord));
  auto* record = Lock<PopulationRecord>(recordHandle);
  if (!record) {
    GxMemFree(recordHandle);
    return GX_ERR_BAD_POPULATION_HANDLE;
  }
  record->goal = goal;
  record->target = target;
  record->organismCount = n;
  // Four extra slots follow the organisms: with n = 50 they are slots 50 to 53.
  record->slotCount = n + 4;
  record->chromosomeCount = chromosomes;
  record->creationTicks = vexa::win::tickCount();
  record->parent1 = record->parent2 = -1;
  record->maxBacktrackLevel = Process().defaults.maxBacktrackLevel;
  record->owner = vexa::win::processId();
  record->startOfRunPending = 1;
  record->duplicatesAllowed = 1;
  record->startWithinRanges = 1;
  SeedRandom(record->generator, seed);

  // A size that is too big leaves its handle 0, which the check below reports as
  // GX_ERR_NOT_ENOUGH_MEMORY.
  uint64_t slotBytes = uint64_t(record->slotCount) * sizeof(OrganismSlot);
  uint64_t chromosomeBytes = uint64_t(chromosomes) * sizeof(ChromosomeRecord);
  if (slotBytes < UINT32_MAX / 2) record->slots = GxMemAlloc(kZeroFilledBlock, static_cast<uint32_t>(slotBytes));
  if (chromosomeBytes < UINT32_MAX / 2)
    record->chromosomes = GxMemAlloc(kZeroFilledBlock, static_cast<uint32_t>(chromosomeBytes));
  // There are no constraints yet, but Resolve rejects a null array, so one byte holds the place.
  record->constraints = GxMemAlloc(kZeroFilledBlock, 1);
  auto* slots = Lock<OrganismSlot>(record->slots);
  if (!slots || !record->chromosomes || !record->constraints || !InitProgressSteps(record->progress)) {
    FreeRecordBlocks(record, slots, 0);
    GxMemFree(recordHandle);
    return GX_ERR_NOT_ENOUGH_MEMORY;
  }
  for (int32_t s = 0; s < record->slotCount; ++s) SetNeverCalculated(slots[s].result);

  // Handle 0 is never given out, since FindEntry refuses it; when the counter wraps to 0,
  // numbering restarts at 1.
  uint32_t next = shared.nextPopulationHandle == 0 ? 1 : shared.nextPopulationHandle;
  shared.nextPopulationHandle = next + 1;
  // The entry is filled only after the allocations have succeeded, so a failure above leaves the
  // table unchanged.
  shared.populations[entry] = {next, recordHandle};
  if (shared.highWaterMark < entry + 1) shared.highWaterMark = static_cast<int16_t>(entry + 1);
  record->handle = next;
  if (handle) *handle = next;
  return 0;
}

// Sets up the operators, ranges and a gene block in each slot, all with the same start values, or
// zeros when values is null. A repeated call replaces the old definition.
int16_t DefineChromosome(Population& pop, int32_t c, const char* solvingMethod, int32_t geneCount,
                         const double* values) {
  if (geneCount < 1) return GX_ERR_TOO_FEW_GENES;
  if (geneCount > kMaxGenesPerChromosome) return GX_ERR_TOO_MANY_GENES_PER_CHROMOSOME;
  if (geneCount > kMaxGenesPerOrganism) return GX_ERR_TOO_MANY_GENES_PER_ORGANISM;
  int16_t method = SolvingMethodIndexFromName(solvingMethod);
  // A negative index is itself the error code. Nothing has changed so far, so a bad count or name
  // leaves an earlier definition intact.
  if (method < 0) return method;

  ChromosomeRecord& chromosome = pop.chromosome(c);
  if (chromosome.defined) FreeChromosome(pop, c);
  const Defaults& defaults = Process().defaults;
  chromosome.index = c;
  chromosome.solvingMethod = method;
  chromosome.mutationMode = defaults.mutationMode;
  chromosome.mutationRate = defaults.mutationRate;
  chromosome.crossoverRate = defaults.crossoverRate;
  chromosome.backtrackRate = defaults.backtrackRate;
  chromosome.geneCount = geneCount;
  std::memset(chromosome.operatorsAdded, 0, sizeof chromosome.operatorsAdded);
  std::memset(chromosome.operatorsInUse, 0, sizeof chromosome.operatorsInUse);
  InitOperatorSets(pop, c);

  // Failures from here on must leave through this, which releases the partly built chromosome and
  // marks it undefined.
  auto fail = [&](int16_t code) {
    FreeOperatorSets(pop, c);
    FreeChromosome(pop, c);
    return code;
  };
  constexpr uint32_t kVariableTable = kRegistryLimit * kPluginVariableRecordBytes;
  chromosome.operatorVariables = GxMemAlloc(kZeroFilledBlock, kVariableTable);
  chromosome.solvingMethodVariables = GxMemAlloc(kZeroFilledBlock, kVariableTable);
  if (!chromosome.operatorVariables || !chromosome.solvingMethodVariables) return fail(GX_ERR_NOT_ENOUGH_MEMORY);

  bool ranged = IsRanged(chromosome);
  uint64_t rangeBytes = ranged ? uint64_t(geneCount) * sizeof(GeneRangeRecord) : 1;
  if (rangeBytes >= UINT32_MAX / 2) return fail(GX_ERR_NOT_ENOUGH_MEMORY);
  chromosome.callerRanges = GxMemAlloc(kZeroFilledBlock, static_cast<uint32_t>(rangeBytes));
  chromosome.effectiveRanges = GxMemAlloc(kZeroFilledBlock, static_cast<uint32_t>(rangeBytes));
  auto* effective = Lock<GeneRangeRecord>(chromosome.effectiveRanges);
  if (!chromosome.callerRanges || !effective) return fail(GX_ERR_NOT_ENOUGH_MEMORY);
  if (ranged) std::fill_n(effective, geneCount, GeneRangeRecord{-kUnbounded, kUnbounded, 0});

  uint64_t geneBytes = uint64_t(geneCount) * sizeof(double);
  if (geneBytes >= UINT32_MAX / 2) return fail(GX_ERR_NOT_ENOUGH_MEMORY);
  for (int32_t s = 0; s < pop.record->slotCount; ++s) {
    OrganismSlot& slot = pop.slot(s);
    // The first chromosome defined creates the slot's table with room for all of them; later
    // definitions reuse it.
    if (!slot.genes)
      slot.genes = GxMemAlloc(kZeroFilledBlock, static_cast<uint32_t>(pop.chromosomeCount() * sizeof(GxHeapHandle)));
    GxHeapHandle* table = GeneTable(pop, s);
    if (!table) return fail(GX_ERR_NOT_ENOUGH_MEMORY);
    table[c] = GxMemAlloc(kPlainBlock, static_cast<uint32_t>(geneBytes));
    double* genes = Lock<double>(table[c]);
    if (!genes) return fail(GX_ERR_NOT_ENOUGH_MEMORY);
    if (values)
      std::copy_n(values, geneCount, genes);
    else
      std::fill_n(genes, geneCount, 0.0);
  }

  // Default operators are added before the solving method receives GX_SM_MSG_CREATE. Its nonzero
  // answer becomes the error code.
  if (int16_t code = AddDefaultOperators(pop, c)) return fail(code);
  if (SolvingMethodHandles(method, GX_SM_MSG_CREATE)) {
    if (intptr_t answer = SendSolvingMethodMessage(pop, c, GX_SM_MSG_CREATE, 0, 0))
      return fail(static_cast<int16_t>(answer));
    RaiseChangeCounts(pop);
  }
  // Catches chromosomes that are each small enough but too large together; the sum already
  // includes this one.
  if (pop.genesPerOrganism() > kMaxGenesPerOrganism) return fail(GX_ERR_TOO_MANY_GENES_PER_ORGANISM);

  chromosome.defined = 1;
  bool allDefined = true;
  for (int32_t other = 0; other < pop.chromosomeCount(); ++other) allDefined &= pop.chromosome(other).defined != 0;
  // With 3 chromosomes, defining the last missing one switches on slots 0 to n - 1. The extra
  // slots are not marked here.
  if (allDefined)
    for (int32_t s = 0; s < pop.n(); ++s) pop.slot(s).exists = 1;
  return 0;
}

// Operators are removed and solving methods notified while the genes still exist; then the blocks
// go, then the table entry, and last the record, which is read until then. A nonzero code from an
// operator or solving method returns early, with genes and table entry still in place.
int16_t DestroyPopulation(Population& pop) {
  PopulationRecord& record = *pop.record;
  GxMemFree(record.logFileName);
  record.logFileName = 0;
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    StopOperatorsInUse(pop, c);
    for (int o = 0; o < kRegistryLimit; ++o)
      if (pop.chromosome(c).operatorsAdded[o])
        if (int16_t code = RemoveOperatorFromChromosome(pop, c, o)) return code;
  }
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    if (!pop.chromosome(c).defined || !SolvingMethodHandles(pop.chromosome(c).solvingMethod, GX_SM_MSG_DESTROY))
      continue;
    if (intptr_t answer = SendSolvingMethodMessage(pop, c, GX_SM_MSG_DESTROY, 0, 0))
      return static_cast<int16_t>(answer);
  }
  for (int32_t s = 0; s < record.slotCount; ++s) FreeConstraintValues(pop.slot(s).result);
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    ChromosomeRecord& chromosome = pop.chromosome(c);
    FreeOperatorSets(pop, c);
    // Must come before FreeChromosome, which frees the tables holding the plug-in variables.
    ClearPluginLongs(chromosome);
    FreeChromosome(pop, c);
    GxMemFree(chromosome.name);
    GxMemFree(chromosome.constraintTable);
    if (auto* names = Lock<GxHeapHandle>(chromosome.geneNames))
      for (int32_t g = 0; g < chromosome.geneCount; ++g) GxMemFree(names[g]);
    GxMemFree(chromosome.geneNames);
  }
  for (int32_t i = 0; i < pop.constraintCount(); ++i) GxMemFree(pop.constraints[i].name);
  GxMemFree(record.name);
  FreeRecordBlocks(&record, pop.slots, record.slotCount);

  GxSharedSection& shared = Shared();
  int entry = FindEntry(record.handle);
  GxHeapHandle recordHandle = shared.populations[entry].record;
  // The mark then drops past all trailing empty entries: with only 0 and 2 in use, freeing 2 takes
  // it from 3 to 1.
  shared.populations[entry] = {0, 0};
  while (shared.highWaterMark > 0 && shared.populations[shared.highWaterMark - 1].record == 0) --shared.highWaterMark;
  GxMemFree(recordHandle);
  return 0;
}

void CopyOrganism(const Population& pop, int32_t to, int32_t from) {
  // Copying a slot onto itself would free its constraint values before they are read.
  if (to == from) return;
  OrganismSlot& target = pop.slot(to);
  const OrganismSlot& source = pop.slot(from);
  FreeConstraintValues(target.result);
  target.result = source.result;
  // The struct copy brought the source's handle along; it is dropped so that two slots do not own
  // one block.
  target.result.constraintValues = 0;
  if (source.result.constraintValues && pop.constraintCount() > 0) {
    uint32_t bytes = GxMemSize(source.result.constraintValues);
    target.result.constraintValues = GxMemAlloc(kZeroFilledBlock, bytes);
    const double* values = Lock<const double>(source.result.constraintValues);
    if (double* copy = Lock<double>(target.result.constraintValues); copy && values) std::memcpy(copy, values, bytes);
  }
  target.birthTrial = source.birthTrial;
  target.failedOffspring = source.failedOffspring;
  target.offspringNotBetter = source.offspringNotBetter;
  target.position = source.position;
  for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
    double* into = pop.genes(to, c);
    const double* values = pop.genes(from, c);
    if (into && values) std::copy_n(values, pop.chromosome(c).geneCount, into);
  }
  target.exists = 1;
}

// Compares chromosome c alone. If a gene block is missing, the answer is true only when both are.
bool EqualGenes(const Population& pop, int32_t c, int32_t slot1, int32_t slot2, double tolerance) {
  const ChromosomeRecord& chromosome = pop.chromosome(c);
  const double* a = pop.genes(slot1, c);
  const double* b = pop.genes(slot2, c);
  if (!a || !b) return a == b;
  const GeneRangeRecord* ranges =
      IsRanged(chromosome) ? Lock<const GeneRangeRecord>(chromosome.effectiveRanges) : nullptr;
  for (int32_t g = 0; g < chromosome.geneCount; ++g) {
    if (ranges) {
      // The tolerance is a share of the gene's range: for 0 to 10 and 0.01, genes may differ by
      // 0.1. Without ranges, genes must match exactly.
      if (std::fabs(a[g] - b[g]) > std::fabs((ranges[g].max - ranges[g].min) * tolerance)) return false;
    } else if (a[g] != b[g]) {
      return false;
    }
  }
  return true;
}

}  // namespace gx
