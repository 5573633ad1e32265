// The records that hold a population in the shared heap. They hold heap handles, never addresses, and
// keep their natural alignment (the same in every process that loads this library).
#pragma once

#include <cstdint>
#include <type_traits>

#include "heap.h"

namespace gx {

inline constexpr int32_t kMaxOrganisms = 76695843;
inline constexpr int32_t kMaxChromosomes = 1597830;
inline constexpr int32_t kMaxGenesPerChromosome = 178956967;
inline constexpr int32_t kMaxGenesPerOrganism = 536870903;
inline constexpr int kRegistryLimit = 256;
inline constexpr uint32_t kPluginVariableRecordBytes = 304;
inline constexpr double kUnbounded = 1e300;
inline constexpr double kFailedResult = -1.001e300;

enum ResultFlag : int16_t { kValid = 0, kNeverCalculated = 1, kConstraintsNotMet = 2 };

// Slot numbers after the N organisms.
enum ExtraSlot : int32_t { kStartSlot = 0, kBestSlot = 1, kBestNoParentsSlot = 2, kEvalSlot = 3 };

struct SubtractiveGenerator {
  int16_t i;
  int16_t j;
  int32_t seed;
  int32_t table[55];
};

struct ProgressStepStore {
  GxHeapHandle pageTable;  // 32767 page handles
  int16_t maxPages;
  int16_t pagesUsed;
  uint16_t pageSize;
  uint16_t recordSize;  // 0 until first needed
  uint8_t overwriteWarningPending;
};

struct ResultRecord {
  double key;
  double value;  // without penalties
  int16_t flag;
  GxHeapHandle constraintValues;  // constraint-count doubles, 0 for none
};

struct OrganismSlot {
  GxHeapHandle genes;  // one heap handle per chromosome, each a block of its gene count doubles
  uint8_t exists;
  ResultRecord result;
  double birthTrial;
  int32_t failedOffspring;
  int32_t offspringNotBetter;
  int32_t position;
};

struct GeneRangeRecord {
  double min;
  double max;
  int16_t integer;
};

struct ConstraintRecord {
  double trialsMet;
  double validTrialsMet;
  GxHeapHandle name;
  int16_t parameter;  // 0 a condition, 1 a penalty
};

// The operator sets a chromosome switches between (kept and used by the operator-set code).
struct OperatorSetState {
  int32_t setCount;
  GxHeapHandle sets;
  uint8_t setsValid;
  int32_t chromosome;
  double nextSwitchTrial;
  double callsAfterWarmUp;
  int32_t currentSet;
  int16_t operatorCount;
};

struct ChromosomeRecord {
  int32_t index;
  uint8_t defined;
  GxHeapHandle name;
  int16_t solvingMethod;  // registry index
  int16_t mutationMode;
  double mutationRate;
  double crossoverRate;
  double backtrackRate;
  int32_t geneCount;
  GxHeapHandle callerRanges;     // GeneRangeRecords, or a 1-byte block for methods without ranges
  GxHeapHandle effectiveRanges;  // as the solving methods use them
  GxHeapHandle geneNames;        // one text handle per gene; 0 until the first name
  GxHeapHandle constraintTable;  // the solving method's own
  GxHeapHandle operatorVariables;
  GxHeapHandle solvingMethodVariables;
  uint8_t operatorsAdded[kRegistryLimit];
  uint8_t operatorsInUse[kRegistryLimit];
  double operatorEffectiveness[kRegistryLimit];
  OperatorSetState operatorSets;
  double budgetTotal;     // "budget": the starting organism's sum, set at every run start
  int32_t groupCount;     // "grouping": the distinct labels of the starting organism
  GxHeapHandle groupSet;  // "grouping": a DoubleValueSet in the shared heap, so every process reaches it
};

// One combination of added operators that a chromosome may use at once, with its record of success.
struct OperatorSetRecord {
  double cumulativeWeight;
  double accumulatedImprovement;
  double recentImprovements[4];  // oldest first
  double bestAtStart;
  uint32_t members;  // bit j: the j-th added operator in registry order
};

// What the library keeps for each solving method and operator on each chromosome.
struct PluginVariableRecord {
  double doubles[20];
  int32_t longs[20];
  uint8_t doubleAssigned[20];
  uint8_t longAssigned[20];
  uint8_t longOwnsBlock[20];
};
static_assert(sizeof(PluginVariableRecord) == kPluginVariableRecordBytes);

struct PopulationRecord {
  uint32_t handle;
  int16_t goal;
  double target;
  GxHeapHandle name;
  uint32_t creationTicks;
  double totalTrialCount;
  double validTrialCount;
  int32_t organismCount;
  int32_t slotCount;
  GxHeapHandle slots;
  int32_t chromosomeCount;
  GxHeapHandle chromosomes;
  uint8_t startWithinRanges;
  double changeCount;
  uint32_t owner;
  ProgressStepStore progress;
  int32_t maxBacktrackLevel;
  int32_t backtrackLevel;
  int32_t parent1;
  int32_t parent2;
  double validTrialsSinceBest;
  double totalTrialsSinceBest;
  int16_t runStatus;
  SubtractiveGenerator generator;
  uint8_t startOfRunPending;
  uint32_t timerValue;
  uint32_t timerReference;
  int16_t timerState;
  int32_t constraintCount;
  GxHeapHandle constraints;
  uint8_t duplicatesAllowed;
  GxHeapHandle logFileName;
  int32_t extraLogDataSize;
};

static_assert(std::is_trivially_copyable_v<PopulationRecord> && std::is_standard_layout_v<PopulationRecord>);
static_assert(std::is_trivially_copyable_v<ChromosomeRecord> && std::is_standard_layout_v<ChromosomeRecord>);
static_assert(sizeof(OrganismSlot) == 56 && sizeof(ResultRecord) == 24 && sizeof(GeneRangeRecord) == 24);

}  // namespace gx
