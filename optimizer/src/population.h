// A population resolved from its handle under the library lock: its record and arrays as addresses of
// this process, and the operations on whole populations, organisms and chromosomes.
#pragma once

#include <gxlib/gxlib32.h>

#include <cstdint>
#include <optional>

#include "library.h"
#include "records.h"

namespace gx {

struct Population {
  PopulationRecord* record = nullptr;
  OrganismSlot* slots = nullptr;
  ChromosomeRecord* chromosomes = nullptr;
  ConstraintRecord* constraints = nullptr;

  int32_t n() const { return record->organismCount; }
  int32_t chromosomeCount() const { return record->chromosomeCount; }
  int32_t constraintCount() const { return record->constraintCount; }
  OrganismSlot& slot(int32_t s) const { return slots[s]; }
  OrganismSlot& extra(ExtraSlot which) const { return slots[n() + which]; }
  ChromosomeRecord& chromosome(int32_t c) const { return chromosomes[c]; }
  // The genes of chromosome c in slot s (null before the chromosome is defined).
  double* genes(int32_t s, int32_t c) const;
  int64_t genesPerOrganism() const;
  // Re-reads the addresses of the arrays after one of them was reallocated.
  void refresh();
};

// Resolves a handle; on failure shows the bad-handle box when enabled.
std::optional<Population> Resolve(GxPopulationHandle handle);

// A caller's organism number as a slot, or nullopt (GX_ERR_BAD_ORGANISM_NUMBER).
std::optional<int32_t> SlotOf(const Population& pop, int32_t organism);
// A caller's chromosome, gene or constraint number as an index, or -1 when outside 0 .. count - 1.
int32_t IndexOf(int32_t number, int32_t count);

bool IsRanged(const ChromosomeRecord& chromosome);

int16_t CreatePopulation(int32_t organisms, int32_t chromosomes, int16_t goal, double target, int32_t seed,
                         GxPopulationHandle* handle);
int16_t DefineChromosome(Population& pop, int32_t c, const char* solvingMethod, int32_t geneCount,
                         const double* values);
// Destroys the population of table entry `entry` (its record already resolved).
int16_t DestroyPopulation(Population& pop);

// The result every slot starts with, and that a changed organism falls back to.
void SetNeverCalculated(ResultRecord& result);
// slot a := slot b, genes copied into a's own blocks.
void CopyOrganism(const Population& pop, int32_t to, int32_t from);
// True when both slots hold equal genes in every chromosome (within the ranges' tolerance).
bool EqualGenes(const Population& pop, int32_t c, int32_t slot1, int32_t slot2, double tolerance);

void RaiseChangeCounts(const Population& pop);
void UpdateTimer(PopulationRecord& record);
void SetTimerState(PopulationRecord& record, int16_t state);

// Runs `body` with the resolved population under the library lock; a bad handle answers -1.
template <typename Result, typename Body>
Result WithPopulation(GxPopulationHandle handle, Body body) {
  LibraryLock lock;
  std::optional<Population> pop = Resolve(handle);
  if (!pop) return static_cast<Result>(GX_ERR_BAD_POPULATION_HANDLE);
  return static_cast<Result>(body(*pop));
}

// As WithPopulation, with the caller's chromosome number checked and turned into an index.
template <typename Result, typename Body>
Result WithChromosome(GxPopulationHandle handle, int32_t chromosome, Body body) {
  return WithPopulation<Result>(handle, [&](Population& pop) -> Result {
    int32_t c = IndexOf(chromosome, pop.chromosomeCount());
    if (c < 0) return static_cast<Result>(GX_ERR_BAD_CHROMOSOME_NUMBER);
    return static_cast<Result>(body(pop, c));
  });
}

}  // namespace gx
