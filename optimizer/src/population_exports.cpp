// The population family of exports: creation, definition, destruction and the population's own fields.
#include <gxlib/gxlib32.h>

#include <cstdio>

#include <vexa/win/message_box.h>

#include "population.h"
#include "results.h"
#include "text.h"

using namespace gx;

// No handle exists yet to resolve, so this tests the initialised flag itself, before taking the
// lock. The population still needs its chromosomes defined.
GX_API int16_t GxPopCreate(int32_t organisms, int32_t chromosomes, int16_t goal, double target, int32_t seed,
                           GxPopulationHandle* handle) {
  if (!Process().initialised) return GX_ERR_NOT_INITIALISED;
  LibraryLock lock;
  return CreatePopulation(organisms, chromosomes, goal, target, seed, handle);
}

GX_API int16_t GxPopDefineChromosome(GxPopulationHandle pop, int32_t chromosome, const char* solvingMethod,
                                     int32_t geneCount, const double* values) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) {
    return DefineChromosome(p, c, solvingMethod, geneCount, values);
  });
}

// Holds the lock over both steps, so no other holder of the lock sees the population without its
// chromosome. The base index serves as the chromosome number because it is the caller's number for
// index 0.
GX_API int16_t GxPopCreateWithSingleChromosome(int32_t organisms, int16_t goal, double target, int32_t seed,
                                               const char* solvingMethod, int32_t geneCount, const double* values,
                                               GxPopulationHandle* handle) {
  LibraryLock lock;
  GxPopulationHandle created = 0;
  int16_t code = GxPopCreate(organisms, 1, goal, target, seed, &created);
  if (code == 0) code = GxPopDefineChromosome(created, Process().baseIndex, solvingMethod, geneCount, values);
  // created is still 0 when GxPopCreate failed, and then there is nothing to destroy. The first
  // error code is the one returned, whatever GxPopDestroy answers.
  if (code != 0 && created != 0) {
    GxPopDestroy(created);
    created = 0;  // the population no longer exists: no handle is handed out
  }
  if (handle) *handle = created;
  return code;
}

// Resolves the handle itself rather than through WithPopulation, so that a bad one can bring up a
// message naming this call. That box depends on debug flag 4 only, not on reportBadHandles.
GX_API int16_t GxPopDestroy(GxPopulationHandle pop) {
  LibraryLock lock;
  std::optional<Population> p = Resolve(pop);
  if (!p) {
    if (DebugFlag(4)) {
      char text[96];
      std::snprintf(text, sizeof text, "GxPopDestroy failed because %u is an invalid population.", pop);
      vexa::win::messageBox(text, "Genivo Error", vexa::win::MB_ICONINFORMATION | vexa::win::MB_SYSTEMMODAL);
    }
    return GX_ERR_BAD_POPULATION_HANDLE;
  }
  return DestroyPopulation(*p);
}

// The record owns its name block, so the old one is freed before the handle is replaced. A null
// name is stored as empty text.
GX_API int16_t GxPopSetName(GxPopulationHandle pop, const char* name) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    GxMemFree(p.record->name);
    p.record->name = NewText(name ? name : "");
    return 0;
  });
}

GX_API int16_t GxPopGetName(GxPopulationHandle pop, char* buffer, int16_t size) {
  return WithPopulation<int16_t>(pop, [&](Population& p) { return CopyText(TextOf(p.record->name), buffer, size); });
}

// Reporting is switched off during the lookup, as an invalid handle is an ordinary answer here.
// The previous setting is put back afterwards, and the lock is held throughout.
GX_API int16_t GxPopIsValid(GxPopulationHandle pop) {
  LibraryLock lock;
  ProcessState& process = Process();
  bool report = process.reportBadHandles;
  process.reportBadHandles = false;
  bool valid = Resolve(pop).has_value();
  process.reportBadHandles = report;
  return valid ? 1 : 0;
}

// The goal is the return value, from 0 to 2 as checked at creation, and the target goes out
// through the pointer, which may be null.
GX_API int16_t GxPopGetMinMaxClosest(GxPopulationHandle pop, double* target) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    if (target) *target = p.record->target;
    return p.record->goal;
  });
}

GX_API int32_t GxPopGetOrganismCount(GxPopulationHandle pop) {
  return WithPopulation<int32_t>(pop, [](Population& p) { return p.n(); });
}

GX_API int32_t GxPopGetChromosomesPerOrganismCount(GxPopulationHandle pop) {
  return WithPopulation<int32_t>(pop, [](Population& p) { return p.chromosomeCount(); });
}

GX_API int32_t GxPopGetGenesPerOrganismCount(GxPopulationHandle pop) {
  return WithPopulation<int32_t>(pop, [](Population& p) { return static_cast<int32_t>(p.genesPerOrganism()); });
}

// Stored indexes are shifted to the caller's numbering. Before any parents are recorded the index
// is -1, which reads as 0 with base 1 and as -1 with base 0.
GX_API int16_t GxPopGetParents(GxPopulationHandle pop, int32_t* parent1, int32_t* parent2) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    int32_t base = Process().baseIndex;
    if (parent1) *parent1 = p.record->parent1 + base;
    if (parent2) *parent2 = p.record->parent2 + base;
    return 0;
  });
}

// Replaces the owner, which starts as the id of the process that created the population.
GX_API int16_t GxPopSetOwnerTask(GxPopulationHandle pop, uint32_t owner) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    p.record->owner = owner;
    return 0;
  });
}

GX_API int16_t GxPopGetOwnerTask(GxPopulationHandle pop, uint32_t* owner) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    if (owner) *owner = p.record->owner;
    return 0;
  });
}

// The value is a system tick reading taken at creation, not a calendar time.
GX_API int16_t GxPopGetCreationTickCount(GxPopulationHandle pop, uint32_t* ticks) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    if (ticks) *ticks = p.record->creationTicks;
    return 0;
  });
}

GX_API int32_t GxPopGetBacktrackLevel(GxPopulationHandle pop) {
  return WithPopulation<int32_t>(pop, [](Population& p) { return p.record->backtrackLevel; });
}

// Overrides the level that CreatePopulation took from the process defaults, for this population
// only.
GX_API int16_t GxPopSetMaxBacktrackLevel(GxPopulationHandle pop, int32_t level) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    p.record->maxBacktrackLevel = level;
    return 0;
  });
}

GX_API int16_t GxPopGetMaxBacktrackLevel(GxPopulationHandle pop, int32_t* level) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    if (level) *level = p.record->maxBacktrackLevel;
    return 0;
  });
}

// The count is kept as a double, so a bad handle comes back as -1.0.
GX_API double GxPopGetValidTrialCount(GxPopulationHandle pop) {
  return WithPopulation<double>(pop, [](Population& p) { return p.record->validTrialCount; });
}
GX_API double GxPopGetTrialCount(GxPopulationHandle pop) { return GxPopGetValidTrialCount(pop); }

GX_API double GxPopGetTotalTrialCount(GxPopulationHandle pop) {
  return WithPopulation<double>(pop, [](Population& p) { return p.record->totalTrialCount; });
}
GX_API double GxPopGetRecalcCount(GxPopulationHandle pop) { return GxPopGetTotalTrialCount(pop); }

// Reads the population's own counter; RaiseChangeCounts raises a global one beside it, which is
// not included.
GX_API double GxPopGetChangeCount(GxPopulationHandle pop) {
  return WithPopulation<double>(pop, [](Population& p) { return p.record->changeCount; });
}

GX_API int16_t GxPopSetRunStatus(GxPopulationHandle pop, int16_t status) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    p.record->runStatus = status;
    return 0;
  });
}

GX_API int16_t GxPopGetRunStatus(GxPopulationHandle pop) {
  return WithPopulation<int16_t>(pop, [](Population& p) { return p.record->runStatus; });
}

// State 1 runs the timer and any other value halts it. The time gathered so far is kept either
// way.
GX_API int16_t GxPopSetTimerState(GxPopulationHandle pop, int16_t state) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    SetTimerState(*p.record, state);
    return 0;
  });
}

GX_API int16_t GxPopGetTimerState(GxPopulationHandle pop) {
  return WithPopulation<int16_t>(pop, [](Population& p) { return p.record->timerState; });
}

// Updating first moves the reference to the present. Otherwise a timer that had run 300 ms since
// its last update would add those 300 to the new value.
GX_API int16_t GxPopSetTimerValue(GxPopulationHandle pop, uint32_t milliseconds) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    UpdateTimer(*p.record);
    p.record->timerValue = milliseconds;
    return 0;
  });
}

// A running timer is brought up to date first, so reading also changes the record. A bad handle
// gives 4294967295, which is -1 as an unsigned number.
GX_API uint32_t GxPopGetTimerValue(GxPopulationHandle pop) {
  return WithPopulation<uint32_t>(pop, [](Population& p) {
    UpdateTimer(*p.record);
    return p.record->timerValue;
  });
}

GX_API int16_t GxPopGetAverageResult(GxPopulationHandle pop, double* average) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    if (average) *average = AverageResult(p);
    return 0;
  });
}

// Only 1 allows duplicates; any other mode, such as 2 or -1, is stored as 0. New populations start
// with duplicates allowed.
GX_API int16_t GxPopSetDuplicateOrganismsMode(GxPopulationHandle pop, int16_t mode) {
  return WithPopulation<int16_t>(pop, [&](Population& p) {
    p.record->duplicatesAllowed = mode == 1 ? 1 : 0;
    return 0;
  });
}

GX_API int16_t GxPopGetDuplicateOrganismsMode(GxPopulationHandle pop) {
  return WithPopulation<int16_t>(pop, [](Population& p) { return p.record->duplicatesAllowed ? 1 : 0; });
}

GX_API int32_t GxPopGetConstraintCount(GxPopulationHandle pop) {
  return WithPopulation<int32_t>(pop, [](Population& p) { return p.constraintCount(); });
}
