// The record of one engine instance, shared byte for byte by every process attached to it. Fields lie
// back to back without gaps; widths are fixed. Fields that hold a window or an address of the process that
// runs the simulation keep their 4 bytes but hold 0 or an index into that process's own tables: a shared
// record never holds a pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vxk/formula_parser.h"

namespace vxk {

using CorvMemHandle = uint32_t;

#pragma pack(push, 1)

// State of the subtractive generator: 58 32-bit words.
struct RandomState {
  int32_t initPending;
  int32_t seed;
  int16_t nextIndex;
  int16_t secondIndex;
  int32_t table[55];
};
static_assert(sizeof(RandomState) == 58 * 4);

using ::FormulaCharacterSet;  // the parser's record

// One process's view of the results store; its values mean something to that process only.
struct ResultsViewEntry {
  int32_t fileHandle;
  int32_t mappingHandle;
  int32_t view;
  uint32_t processId;
};

struct ModelInfoSetHeader {
  int32_t workbookCount;
  CorvMemHandle workbookArray;
};

struct ListHeader {
  int32_t count;
  CorvMemHandle entryArray;
};

struct KitHandleList {
  int32_t capacity;
  int32_t count;
  CorvMemHandle array;
};

struct KitNameTable {
  int32_t size;
  int32_t count;
  CorvMemHandle order;
  CorvMemHandle slotToOrdinal;
  CorvMemHandle buckets;
};

struct VaryMultiEntry {
  int32_t inputNumber;
  int32_t steps;
};

// A one-element floating-point array made from a number passed where an array is expected.
struct ScratchArray {
  uint16_t rows;
  uint16_t columns;
  double value;
};

inline constexpr std::size_t kTempDirectoryLength = 260;
inline constexpr std::size_t kTempFileNameLength = 257;
inline constexpr std::size_t kCaptionLength = 65;
inline constexpr std::size_t kPathLength = 1025;
inline constexpr std::size_t kVaryMultiCapacity = 1000;
inline constexpr std::size_t kVaryTextLength = 36;
inline constexpr std::size_t kResultsViewCount = 10;

struct EngineInstanceState {
  // Instance management
  int32_t instanceHandle;
  int32_t attachCount;
  int32_t hostWindow;
  char tempDirectory[kTempDirectoryLength];
  char tempFileName[kTempFileNameLength];
  char listSeparator;
  char decimalSeparator;
  char warningCaption[kCaptionLength];
  char errorCaption[kCaptionLength];
  char cancelCaption[kCaptionLength];
  // The host's six formula characters (`excelIntlChars`) head the English set.
  FormulaCharacterSet englishFormulaChars;
  FormulaCharacterSet localFormulaChars;

  // Run, simulation and iteration
  int32_t runStartTime;
  int32_t runEndTime;
  int32_t simulationCount;
  int32_t currentSimulation;
  int32_t iterationCount;
  int32_t currentIteration;
  int32_t strataCount;
  int32_t runSamplingMode;
  int32_t saveInputSamplesMode;
  int32_t inputCount;
  int32_t collectInputCount;
  int32_t savedInputCount;
  int32_t outputCount;
  int32_t runSeed;
  int32_t runSeedFixed;
  int32_t cellRefTargetCount;
  char corrmatFileName[kPathLength];
  int16_t samplingMode;
  uint8_t simulationActive;
  uint8_t runComplete;
  int32_t seedCopy;
  int16_t macroSavedLatinHypercube;
  int32_t macroSavedSaveInputSamplesMode;
  int32_t macroSavedIterationUniforms;
  uint8_t macroSavedSimulationActive;
  uint8_t keepOldRandomNumbers;
  int32_t macroDepth;
  CorvMemHandle convergenceRecords;

  // Flags, handshakes and string store
  int16_t simulationRunning;
  int32_t atFunctionCount;
  CorvMemHandle stringStore;
  CorvMemHandle cellQueueBlock;
  int32_t cellQueueCapacity;
  int32_t cellQueueWritePos;
  int32_t cellQueueReadPos;
  int16_t cellQueueComplete;
  int16_t cellQueueStarted;
  int16_t hostSaveOutputFlag;
  char outputCellError[513];
  int16_t startMacroFlag;
  int16_t stopRequested;
  int16_t convergenceTestDone;
  int16_t addinLoaded;
  char corrmatMessage[257];
  int16_t sampleDuringSimulationMode;
  int16_t busyFlag;
  int16_t screenUpdateFlag;
  CorvMemHandle functionValue;
  uint8_t modelInfoKept;
  int16_t realTimeResultsState;
  int32_t realTimeResultsFreq;
  int32_t excelWindowsChangedHwnd;
  uint8_t optimizerRunning;
  uint8_t acceleratorRunning;

  // Progress window
  int32_t progressWindow;
  int32_t progressOwner;
  int16_t progressLastPercent;
  int32_t progressLastSimulation;
  int32_t progressLastIteration;
  int32_t progressLastTick;
  int32_t progressSimulations;
  int32_t progressIterations;
  int32_t progressWorkArea[4];
  uint8_t progressMode;
  int32_t progressCancelButton;

  // Results store
  int32_t nextOutputIndex;
  ResultsViewEntry resultsViews[kResultsViewCount];
  int32_t resultsTotalBytes;
  int32_t resultsBytesPerSimulation;

  // Random numbers and Latin Hypercube strata
  RandomState randomState;
  RandomState savedRandomState;
  uint8_t fixedSeed;
  int32_t generatedIterations;
  int32_t inputNumberTable;   // process-local table of the simulating process: 0 or its index
  int32_t iterationUniforms;  // likewise
  int32_t pendingIndepPair;
  int32_t pendingDepPair;
  int32_t stratumBitmapBytes;
  int32_t stratumBitmaps;     // process-local
  int32_t freeStratumCounts;  // process-local
  int32_t latinHypercubePosition;

  // Sampling dispatcher and worksheet argument walker
  double pdfValue1;
  double pdfValue2;
  int16_t pdfPointCount;
  int16_t pdfCurveKind;
  int16_t samplePdfFlag;
  uint8_t worksheetResult[16];  // the returned spreadsheet value, meaningful to the spreadsheet process only
  ScratchArray scratchArrays[2];
  uint8_t skipInputSample;

  // What-if vary tables
  CorvMemHandle varyCountList;
  double varyDefaultLow;
  double varyDefaultHigh;
  int16_t varyDefaultType;
  int16_t varyDefaultSteps;
  int16_t varyDefaultOption;
  char varyDefaultText[kVaryTextLength];
  VaryMultiEntry varyMultiTable[kVaryMultiCapacity];
  int32_t varyMultiCount;
  int32_t varyMultiGroupSize;
  int32_t varyMultiFirstRecalc;
  int32_t varyMultiExtra;
  int32_t varyMultiCombination;
  int16_t multiFunctionFlag;
  int16_t varyMultiResetPending;

  // Correlation
  CorvMemHandle correlationPairTable;
  int32_t correlationPairCount;
  CorvMemHandle correlationGroupTable;
  int32_t correlationGroupCount;
  CorvMemHandle correlationInputMap;
  int16_t correlationError;
  int16_t rangeHasBlanks;
  int32_t correlationList;  // process-local
  uint8_t correlationListActive;
  int16_t compareListMatrix;
  int32_t listSimulationSeen;
  int32_t listIterationSeen;

  // Statistics, filters and convergence
  int32_t numStatsPoints;
  int16_t filterMode;
  CorvMemHandle filterIterationBitmap;
  CorvMemHandle filterRecords;
  int32_t filterRecordCount;
  int16_t convergenceTestState;
  int32_t convergenceTestFreq;
  int32_t convergenceIterationsDone;

  // Model information and function lists
  ModelInfoSetHeader modelInfoSets[2];
  CorvMemHandle orderedItemTables[2];
  int32_t cachedInputCounts[2];
  int32_t cachedOutputCounts[2];
  int32_t cachedCollectCounts[2];
  uint8_t countsValid[2];
  uint8_t collectCountValid[2];
  ListHeader resultsGraphFunctionLists[2];
  ListHeader cellRefTargetLists[2];
  CorvMemHandle simulationNames;

  // Function-string substitution and function list
  CorvMemHandle functionListTable;
  int32_t functionListCount;
  int32_t functionListCapacity;
  int32_t functionListCollectCount;
  int16_t functionListComplete;
  int16_t substitutionError;
  int32_t collectSubstitutedCount;
  int32_t otherSubstitutedCount;
  uint8_t haveCorrelationFunctions;
  int32_t clipboardBlock;  // process-local
  int32_t clipboardCapacity;
  int32_t clipboardLength;

  // Developer's kit
  int32_t maxLabelledFunctions;
  int16_t kitStartHandshake;
  KitNameTable kitFunctionTable;
  KitHandleList kitOutputList;
  KitNameTable kitMatrixTable;
  KitNameTable kitCorrelationTable;
  int32_t kitArrayCapacity[2];
  CorvMemHandle kitArrayBuffer[2];
  int32_t kitProgressWindow;
  char simulationName[257];
  uint8_t useAtVexaInterface;
  uint8_t updateDisplayFlag;
  uint8_t autoIterations;
  uint8_t autoStopped;

  // Changes whenever stored values change other than by the running iteration's: the store made anew, values
  // put anywhere else. A process that keeps values it read knows them for current while it reads the same.
  uint64_t resultsVersion;

  uint8_t reserved[228];  // room to the record's fixed length
};

#pragma pack(pop)

inline constexpr uint32_t kEngineInstanceStateSize = 13378;
static_assert(sizeof(EngineInstanceState) == kEngineInstanceStateSize);
static_assert(offsetof(EngineInstanceState, instanceHandle) == 0);
static_assert(offsetof(EngineInstanceState, attachCount) == 4);
static_assert(offsetof(EngineInstanceState, hostWindow) == 8);
static_assert(offsetof(EngineInstanceState, tempDirectory) == 12);
static_assert(offsetof(EngineInstanceState, tempFileName) == 272);
static_assert(offsetof(EngineInstanceState, listSeparator) == 529);
static_assert(offsetof(EngineInstanceState, warningCaption) == 531);
static_assert(offsetof(EngineInstanceState, errorCaption) == 596);
static_assert(offsetof(EngineInstanceState, cancelCaption) == 661);
static_assert(offsetof(EngineInstanceState, englishFormulaChars) == 726);
static_assert(offsetof(EngineInstanceState, localFormulaChars) == 1245);
static_assert(offsetof(EngineInstanceState, runStartTime) == 1764);
static_assert(offsetof(EngineInstanceState, corrmatFileName) == 1828);
static_assert(offsetof(EngineInstanceState, simulationRunning) == 2881);
static_assert(offsetof(EngineInstanceState, randomState) == 3937);
static_assert(offsetof(EngineInstanceState, varyMultiTable) == 4563);
static_assert(offsetof(EngineInstanceState, correlationPairTable) == 12587);
static_assert(offsetof(EngineInstanceState, maxLabelledFunctions) == 12783);
static_assert(offsetof(EngineInstanceState, resultsVersion) == 13142);
static_assert(offsetof(EngineInstanceState, reserved) == 13150);

// The list separator of the user's locale. Here the user's locale is the host's: the add-in hands its
// separators over with the host's special characters (the local formula characters); until then the default.
inline char UserListSeparator(const EngineInstanceState& state) {
  return state.localFormulaChars.listSeparator != 0 ? state.localFormulaChars.listSeparator : state.listSeparator;
}

}  // namespace vxk
