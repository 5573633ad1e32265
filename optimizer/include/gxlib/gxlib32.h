// GXLIB32.so, the genetic-algorithm optimizer engine: populations that live in shared memory and are driven
// organism by organism from any process that loads the library.
//
// A caller creates a population (GxPopCreate), binds each chromosome to a solving method
// (GxPopDefineChromosome) and then repeats: GxPopConstructEvalOrg hands out the genes of the next organism,
// the caller evaluates them, GxPopReturnResult hands the result back. Solving methods and operators are
// plug-ins ("NAME.SM" with DoSolvingMethod, "NAME.OPR" with DoOperator, see GxPluginEntry) found in the
// directories that KESTRA.INI names; they may call these exports back while the library calls them.
//
// Conventions of every export:
// - Every export takes the library lock (a recursive named mutex) for its whole duration, except where a
//   comment says otherwise. GxLockDll/GxUnlockDll bracket several calls.
// - Results are 0 or a negative GxErrorCode (GX_ERR_...), in the result's own type for exports that
//   answer a count or a double.
// - Indices that cross this interface (chromosomes, genes, organisms, constraints, slots, steps, log
//   records) are offset by the base index (0 or 1) fixed by the process's first GxInit.
// - Organism numbers: GX_ORG_BEST, GX_ORG_START, GX_ORG_BEST_NO_PARENTS, GX_ORG_EVAL, or base .. base+N-1
//   for the population, sorted after every step from the worst (base) to the best (base+N-1).
// - Texts are copied into caller buffers of `size` bytes (size >= 1): at most size-1 characters and a
//   NUL; the export answers the length copied.
// - Gene arrays that the library fills take the caller's capacity in doubles, a guard against writing past
//   the caller's array: a smaller capacity is refused with GX_ERR_TOO_MANY_GENES_PER_CHROMOSOME (one
//   chromosome) or GX_ERR_TOO_MANY_GENES_PER_ORGANISM (a whole organism) and nothing is copied; a null
//   array copies nothing. The counts come from GxChrGetGeneCount and GxPopGetGenesPerOrganismCount.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#define GX_API extern "C" __attribute__((visibility("default")))
#else
#define GX_API __attribute__((visibility("default")))
#endif

typedef uint32_t GxPopulationHandle;

// Error codes; GxGetErrorText gives their texts.
enum GxErrorCode {
  GX_ERR_BAD_POPULATION_HANDLE = -1,
  GX_ERR_BAD_VARIABLE_NUMBER = -2,
  GX_ERR_BAD_OPERATOR_NUMBER = -3,
  GX_ERR_OPERATOR_NOT_COMPATIBLE = -4,
  GX_ERR_BAD_SOLVING_METHOD_NAME = -5,
  GX_ERR_BAD_OPERATOR_NAME = -6,
  GX_ERR_BAD_SOLVING_METHOD_NUMBER = -7,
  GX_ERR_BAD_MESSAGE = -8,
  GX_ERR_TOO_MANY_POPULATIONS = -9,
  GX_ERR_BAD_BASE_INDEX = -10,
  GX_ERR_BAD_GENE_RANGE = -11,
  GX_ERR_BAD_PROGRESS_STEP = -12,
  GX_ERR_NOT_ENOUGH_MEMORY = -13,
  GX_ERR_BAD_CONSTRAINTS = -14,
  GX_ERR_INVALID_FUNCTION = -15,
  GX_ERR_BAD_POPULATION_NUMBER = -16,
  GX_ERR_CONSTRAINTS_NOT_MET = -17,
  GX_ERR_BAD_ORGANISM_NUMBER = -18,
  GX_ERR_BAD_CHROMOSOME_NUMBER = -21,
  GX_ERR_BAD_GOAL = -22,
  GX_ERR_TOO_FEW_CHROMOSOMES = -23,
  GX_ERR_BAD_ORGANISM_COUNT = -24,
  GX_ERR_TOO_MANY_ORGANISMS = -25,
  GX_ERR_TOO_MANY_CHROMOSOMES = -26,
  GX_ERR_TOO_MANY_GENES_PER_CHROMOSOME = -27,
  GX_ERR_TOO_MANY_GENES_PER_ORGANISM = -28,
  GX_ERR_TOO_FEW_GENES_IN_CHROMOSOME = -29,
  GX_ERR_CHROMOSOME_NOT_DEFINED = -30,
  GX_ERR_BAD_RESULT_FLAG = -31,
  GX_ERR_BAD_SCHEDULE_GENE = -32,
  GX_ERR_TOO_FEW_GENES = -33,
  GX_ERR_BAD_GENE_NUMBER = -34,
  GX_ERR_BAD_SLOT_NUMBER = -35,
  GX_ERR_ORGANISM_DOES_NOT_EXIST = -36,
  GX_ERR_VARIABLE_NOT_ASSIGNED = -37,
  GX_ERR_BAD_CONSTRAINT_NUMBER = -39,
  GX_ERR_BAD_MUTATION_RATE = -40,
  GX_ERR_BAD_CROSSOVER_RATE = -41,
  GX_ERR_BAD_BACKTRACK_RATE = -42,
  GX_ERR_BAD_MUTATION_MODE = -43,
  GX_ERR_NO_OPERATOR = -44,
  GX_ERR_NOT_IN_SOLVING_METHOD = -45,
  GX_ERR_NOT_INITIALISED = -46,
  GX_ERR_LOG_NOT_MADE = -47,
  GX_ERR_LOG_NOT_OPENED = -48,
  GX_ERR_LOG_NOT_READ = -49,
  GX_ERR_LOG_NO_RECORD = -50,
};

// Goals of GxPopCreate.
enum { GX_MINIMIZE = 0, GX_MAXIMIZE = 1, GX_CLOSEST = 2 };

// Special organism numbers (not offset by the base index).
enum { GX_ORG_BEST = -1, GX_ORG_START = -2, GX_ORG_BEST_NO_PARENTS = -3, GX_ORG_EVAL = -4 };

// Result flags of GxOrgSetResult / GxOrgGetResult.
enum { GX_RESULT_VALID = 0, GX_RESULT_NEVER_CALCULATED = 1, GX_RESULT_CONSTRAINTS_NOT_MET = 2 };

// The result a caller returns for a trial that failed its constraints.
#define GX_RESULT_FAILED (-1.001e300)

// Status bits of GxPopReturnResult.
enum { GX_STATUS_NEW_BEST = 1, GX_STATUS_CONSTRAINTS_NOT_MET = 2, GX_STATUS_TARGET_HIT = 4 };

// Debug flags of GxInit and GxSetDebugMode.
enum {
  GX_DEBUG_GUARDS = 1,    // heap guard checks and mapping-error reports
  GX_DEBUG_CHECKS = 2,    // consistency checks inside solving methods
  GX_DEBUG_MESSAGES = 4,  // warnings and errors as message boxes
  GX_DEBUG_TRACE = 8,     // trace lines into the trace file and standard output
};

// ---- Plug-in protocol ----
// Every solving method and operator is one entry function. A plug-in solving method is a library "NAME.SM"
// (file NAME.SM.so) exporting DoSolvingMethod, an operator a library "NAME.OPR" exporting DoOperator.
// Pointers travel in the intptr_t arguments and result.
typedef intptr_t (*GxPluginEntry)(GxPopulationHandle population, intptr_t chromosome, intptr_t query, intptr_t message,
                                  intptr_t argument1, intptr_t argument2);

// Queries (third argument).
enum {
  GX_QUERY_VERSION = 1,     // answer: const char* or 0
  GX_QUERY_HANDLED = 2,     // answer: mask of handled messages
  GX_QUERY_BASE_INDEX = 3,  // answer: 0 or 1, the index convention of the entry
  GX_QUERY_NAME = 4,        // answer: const char*
  GX_QUERY_ID = 5,          // solving method: its id (> 0); operator: nonzero when it fits method id argument1
  GX_QUERY_PARENT_ID = 6,   // solving method: id of the method it derives from, 0 for none
  GX_QUERY_PERFORM = 100,   // carry out the message (fourth argument)
};

// Solving-method messages. The child that crossover and mutation build is always GX_ORG_EVAL.
enum {
  GX_SM_MSG_CREATE = 1,
  GX_SM_MSG_DESTROY = 2,
  GX_SM_MSG_ADD_CONSTRAINTS = 4,  // argument1: int32_t[2] dimensions, argument2: double table
  GX_SM_MSG_ADJUST_RANGE = 8,
  GX_SM_MSG_SELECT_PARENTS = 16,  // argument1: organism count, argument2: other parent or -1; answer: parent
  GX_SM_MSG_CROSSOVER = 32,       // argument1, argument2: parents
  GX_SM_MSG_MUTATE = 64,          // argument1, argument2: parents
  GX_SM_MSG_BACKTRACK = 256,      // argument1, argument2: parents
};

// Operator messages (the same arguments as the solving-method message of the same bit).
enum {
  GX_OP_MSG_ADD_TO_CHROMOSOME = 1,
  GX_OP_MSG_REMOVE_FROM_CHROMOSOME = 2,
  GX_OP_MSG_START_USING = 4,
  GX_OP_MSG_STOP_USING = 8,
  GX_OP_MSG_SELECT_PARENTS = 16,
  GX_OP_MSG_CROSSOVER = 32,
  GX_OP_MSG_MUTATE = 64,
  GX_OP_MSG_OTHER_OPERATOR = 128,
  GX_OP_MSG_BACKTRACK = 256,
  GX_OP_MSG_START_RETURN_RESULT = 512,
  GX_OP_MSG_END_RETURN_RESULT = 1024,
  GX_OP_MSG_NEW_BEST_FOUND = 2048,
};

// ---- Library ----
// Starts this process's use of the library: base index 0 or 1 (else GX_ERR_BAD_BASE_INDEX), debug flags.
// The first call reads the defaults of KESTRA.INI and registers the solving methods and operators; later
// calls only count.
GX_API int16_t GxInit(int16_t baseIndex, int16_t debugFlags);
// Ends one GxInit; the last one unloads the plug-ins. Populations are not touched.
GX_API int16_t GxFree(void);
// 0 reads the "Genivo" names of KESTRA.INI at the next first GxInit, other modes the "VexaOpt" names. No lock.
GX_API int16_t GxSetProgramMode(int16_t mode);
// Number of processes that have the library loaded.
GX_API int32_t GxGetUsageCount(void);
// Stores new flags unless the flags are negative (then fixed); answers the previous flags.
GX_API int32_t GxSetDebugMode(int32_t flags);
GX_API int32_t GxGetDebugMode(void);
// The edition of the library: 0, the one edition there is. No lock.
GX_API int16_t GxGetEdition(void);
GX_API int16_t GxGetVersion(char* buffer, int16_t size);
GX_API int16_t GxGetPopCount(void);
// The handle of the (n - base)-th population; GX_ERR_BAD_POPULATION_NUMBER when out of range.
GX_API int16_t GxGetNthPopHandle(int32_t n, GxPopulationHandle* handle);
// Raised by one with every change of any population (wraps to 0 at 20000000).
GX_API double GxGetGlobalChangeCount(void);
// The library directory, with "/" appended when there is room.
GX_API int16_t GxGetDllPath(char* buffer, int16_t size);
// Defaults read by the first GxInit; null pointers are skipped. No lock.
GX_API int16_t GxGetDefaultMutationMode(int16_t* mode, double* rate);
GX_API double GxGetDefaultCrossoverRate(void);
GX_API double GxGetDefaultBacktrackRate(void);
GX_API int16_t GxGetSizeLimits(int32_t* organismsPerPopulation, int32_t* chromosomesPerOrganism,
                               int32_t* genesPerChromosome, int32_t* genesPerOrganism);
// 16 scratch slots of 16 bytes shared by all processes: slot base .. base+15, else GX_ERR_BAD_SLOT_NUMBER.
// Copies min(size, 16) bytes and answers the count.
GX_API int16_t GxReadTempData(int16_t slot, void* buffer, uint16_t size);
GX_API int16_t GxWriteTempData(int16_t slot, const void* data, uint16_t size);
// The text of an error code ("Error number %d" for codes without one). No lock.
GX_API int16_t GxGetErrorText(int32_t code, char* buffer, int16_t size);
GX_API int16_t GxLockDll(void);
GX_API int16_t GxUnlockDll(void);
// Repaint hint for a window that others may cover: 1 when a window over it that overlapped it at this process's
// last call has closed, moved or changed its visibility since, else 0 (also when windows newly cover it). No lock.
GX_API int32_t GxDoesWindowNeedUpdating(uintptr_t window);

// ---- Populations ----
// N organisms of `chromosomes` chromosomes each; goal GX_MINIMIZE, GX_MAXIMIZE or GX_CLOSEST (to target).
// Seed 0 takes a time-based seed, a negative seed the clock; GxPopGetSeed answers the seed used.
GX_API int16_t GxPopCreate(int32_t organisms, int32_t chromosomes, int16_t goal, double target, int32_t seed,
                           GxPopulationHandle* handle);
// Binds chromosome `chromosome` to the named solving method with `geneCount` initial gene values.
GX_API int16_t GxPopDefineChromosome(GxPopulationHandle pop, int32_t chromosome, const char* solvingMethod,
                                     int32_t geneCount, const double* values);
// GxPopCreate with one chromosome, then its definition; on failure no population stays and *handle is 0.
GX_API int16_t GxPopCreateWithSingleChromosome(int32_t organisms, int16_t goal, double target, int32_t seed,
                                               const char* solvingMethod, int32_t geneCount, const double* values,
                                               GxPopulationHandle* handle);
GX_API int16_t GxPopDestroy(GxPopulationHandle pop);
GX_API int16_t GxPopSetName(GxPopulationHandle pop, const char* name);
GX_API int16_t GxPopGetName(GxPopulationHandle pop, char* buffer, int16_t size);
// 1 when the handle names a population, else 0 (never a message box).
GX_API int16_t GxPopIsValid(GxPopulationHandle pop);
// The goal; the target through the pointer when not null.
GX_API int16_t GxPopGetMinMaxClosest(GxPopulationHandle pop, double* target);
GX_API int32_t GxPopGetOrganismCount(GxPopulationHandle pop);
GX_API int32_t GxPopGetChromosomesPerOrganismCount(GxPopulationHandle pop);
GX_API int32_t GxPopGetGenesPerOrganismCount(GxPopulationHandle pop);
// The parents of the last generation step (base - 1 when none).
GX_API int16_t GxPopGetParents(GxPopulationHandle pop, int32_t* parent1, int32_t* parent2);
// The owner word: populations of a process are destroyed when it unloads the library, unless changed.
GX_API int16_t GxPopSetOwnerTask(GxPopulationHandle pop, uint32_t owner);
GX_API int16_t GxPopGetOwnerTask(GxPopulationHandle pop, uint32_t* owner);
GX_API int16_t GxPopGetCreationTickCount(GxPopulationHandle pop, uint32_t* ticks);
GX_API int32_t GxPopGetBacktrackLevel(GxPopulationHandle pop);
GX_API int16_t GxPopSetMaxBacktrackLevel(GxPopulationHandle pop, int32_t level);
GX_API int16_t GxPopGetMaxBacktrackLevel(GxPopulationHandle pop, int32_t* level);
// Results returned that met their constraints (the two are the same).
GX_API double GxPopGetValidTrialCount(GxPopulationHandle pop);
GX_API double GxPopGetTrialCount(GxPopulationHandle pop);
// All results returned (the two are the same).
GX_API double GxPopGetTotalTrialCount(GxPopulationHandle pop);
GX_API double GxPopGetRecalcCount(GxPopulationHandle pop);
GX_API double GxPopGetChangeCount(GxPopulationHandle pop);
GX_API int16_t GxPopSetRunStatus(GxPopulationHandle pop, int16_t status);
GX_API int16_t GxPopGetRunStatus(GxPopulationHandle pop);
// The run timer: state 1 runs, others stop; values in milliseconds.
GX_API int16_t GxPopSetTimerState(GxPopulationHandle pop, int16_t state);
GX_API int16_t GxPopGetTimerState(GxPopulationHandle pop);
GX_API int16_t GxPopSetTimerValue(GxPopulationHandle pop, uint32_t milliseconds);
GX_API uint32_t GxPopGetTimerValue(GxPopulationHandle pop);
// Mean objective (with penalties) of the valid organisms; 1e300 when there is none.
GX_API int16_t GxPopGetAverageResult(GxPopulationHandle pop, double* average);
// Mode 1 (the default) allows duplicate organisms; other modes retry until the child is new.
GX_API int16_t GxPopSetDuplicateOrganismsMode(GxPopulationHandle pop, int16_t mode);
GX_API int16_t GxPopGetDuplicateOrganismsMode(GxPopulationHandle pop);
GX_API int32_t GxPopGetConstraintCount(GxPopulationHandle pop);

// ---- Chromosomes (pop, chromosome, ...) ----
GX_API int16_t GxChrSetName(GxPopulationHandle pop, int32_t chromosome, const char* name);
GX_API int16_t GxChrGetName(GxPopulationHandle pop, int32_t chromosome, char* buffer, int16_t size);
GX_API int32_t GxChrGetGeneCount(GxPopulationHandle pop, int32_t chromosome);
GX_API int16_t GxChrGetSolvingMethodIndex(GxPopulationHandle pop, int32_t chromosome);
GX_API int16_t GxChrGetSolvingMethodName(GxPopulationHandle pop, int32_t chromosome, char* buffer, int16_t size);
// Hands a constraint table to a solving method that takes one (else GX_ERR_INVALID_FUNCTION).
GX_API int16_t GxChrSetConstraints(GxPopulationHandle pop, int32_t chromosome, const int32_t* dimensions,
                                   const double* table);
// Copies the chromosome's genes of an organism (gene count doubles).
GX_API int32_t GxChrGetGenes(GxPopulationHandle pop, int32_t chromosome, int32_t organism, double* genes,
                             int32_t capacity);
// Sets the chromosome's genes of an organism (gene count values) as GxGeneSetValue does.
GX_API int16_t GxChrSetGenes(GxPopulationHandle pop, int32_t chromosome, int32_t organism, const double* genes);
// 1 when both organisms' genes of the chromosome are equal within the tolerance of each gene's range.
GX_API int16_t GxChrEqualGenes(GxPopulationHandle pop, int32_t chromosome, int32_t organism1, int32_t organism2,
                               double tolerance);
// Mode 0 .. 7 with its rate (0: the rate itself; 1-6: adaptive by age, failures or offspring not better;
// 7: a decade schedule).
GX_API int16_t GxChrSetMutationMode(GxPopulationHandle pop, int32_t chromosome, int16_t mode, double rate);
GX_API int16_t GxChrGetMutationMode(GxPopulationHandle pop, int32_t chromosome, int16_t* mode, double* rate);
GX_API double GxChrGetCurrentMutationRate(GxPopulationHandle pop, int32_t chromosome);
GX_API int16_t GxChrSetCrossoverRate(GxPopulationHandle pop, int32_t chromosome, double rate);
GX_API double GxChrGetCrossoverRate(GxPopulationHandle pop, int32_t chromosome);
GX_API int16_t GxChrSetBacktrackRate(GxPopulationHandle pop, int32_t chromosome, double rate);
GX_API double GxChrGetBacktrackRate(GxPopulationHandle pop, int32_t chromosome);
// Operators by registry number.
GX_API int16_t GxChrOperAdd(GxPopulationHandle pop, int32_t chromosome, int32_t op);
GX_API int16_t GxChrOperRemove(GxPopulationHandle pop, int32_t chromosome, int32_t op);
GX_API int16_t GxChrOperIsAdded(GxPopulationHandle pop, int32_t chromosome, int32_t op);
GX_API int16_t GxChrOperIsUsed(GxPopulationHandle pop, int32_t chromosome, int32_t op);
GX_API int16_t GxChrOperIsCompatible(GxPopulationHandle pop, int32_t chromosome, int32_t op);
// Each registered operator's share of the chromosome's effectiveness (one double per operator).
GX_API int16_t GxChrOperGetEffectiveness(GxPopulationHandle pop, int32_t chromosome, double* effectiveness);

// ---- Genes (pop, chromosome, ...) ----
// Ranged chromosomes only; with `integer` the effective range is rounded inward.
GX_API int16_t GxGeneSetRange(GxPopulationHandle pop, int32_t chromosome, int32_t gene, double min, double max,
                              int16_t integer);
GX_API int16_t GxGeneGetRange(GxPopulationHandle pop, int32_t chromosome, int32_t gene, double* min, double* max,
                              int16_t* integer);
GX_API int16_t GxGeneGetValue(GxPopulationHandle pop, int32_t chromosome, int32_t organism, int32_t gene,
                              double* value);
// A changed value resets the organism's result to never calculated.
GX_API int16_t GxGeneSetValue(GxPopulationHandle pop, int32_t chromosome, int32_t organism, int32_t gene, double value);
GX_API int16_t GxGeneSetName(GxPopulationHandle pop, int32_t chromosome, int32_t gene, const char* name);
GX_API int16_t GxGeneGetName(GxPopulationHandle pop, int32_t chromosome, int32_t gene, char* buffer, int16_t size);

// ---- Organisms (pop, organism, ...) ----
// Copies all chromosomes' genes one after the other (genes-per-organism doubles).
GX_API int32_t GxOrgGetGenes(GxPopulationHandle pop, int32_t organism, double* genes, int32_t capacity);
GX_API int16_t GxOrgSetGenes(GxPopulationHandle pop, int32_t organism, const double* genes);
GX_API int16_t GxOrgEqualGenes(GxPopulationHandle pop, int32_t organism1, int32_t organism2, double tolerance);
// Objective with penalties, value without, the constraint values (constraint count doubles) and the flag.
GX_API int16_t GxOrgGetResult(GxPopulationHandle pop, int32_t organism, double* result, double* valueWithoutPenalties,
                              double* constraintValues, int16_t* flag);
GX_API int16_t GxOrgSetResult(GxPopulationHandle pop, int32_t organism, double result, const double* constraintValues,
                              int16_t flag);

// ---- Constraints ----
// flag 0: a condition (value 0 means not met); otherwise a penalty added to the objective. Answers the
// new constraint's number.
GX_API int32_t GxConstraintAdd(GxPopulationHandle pop, const char* name, int16_t flag);
GX_API int16_t GxConstraintGetParams(GxPopulationHandle pop, int32_t constraint, int16_t* parameter);
GX_API int16_t GxConstraintGetName(GxPopulationHandle pop, int32_t constraint, char* buffer, int16_t size);
GX_API double GxConstraintGetTotalTrialsMetCount(GxPopulationHandle pop, int32_t constraint);
GX_API double GxConstraintGetRecalcsMetCount(GxPopulationHandle pop, int32_t constraint);
GX_API double GxConstraintGetValidTrialsMetCount(GxPopulationHandle pop, int32_t constraint);
GX_API double GxConstraintGetTrialsMetCount(GxPopulationHandle pop, int32_t constraint);

// ---- The generation and result cycle ----
// Builds the next organism to evaluate and copies its genes (genes-per-organism doubles). With a non-null
// array shorter than that nothing is built.
GX_API int32_t GxPopConstructEvalOrg(GxPopulationHandle pop, double* genes, int32_t capacity);
// Hands back the result of the organism to evaluate, with one value per constraint (or null), the extra
// run-log data (or null) and the GX_STATUS_... bits.
GX_API int16_t GxPopReturnResult2(GxPopulationHandle pop, double result, const double* constraintValues,
                                  const void* extraLogData, int32_t* status);
GX_API int16_t GxPopReturnResult(GxPopulationHandle pop, double result, const double* constraintValues,
                                 int32_t* status);
// Progress steps: one per new best.
GX_API int32_t GxPopGetProgressStepCount(GxPopulationHandle pop);
GX_API int16_t GxPopGetProgressStep(GxPopulationHandle pop, int32_t step, double* trial, uint32_t* timer, double* best,
                                    double* average);
GX_API double GxPopGetValidTrialsSinceProgress(GxPopulationHandle pop);
GX_API double GxPopGetTrialsSinceProgress(GxPopulationHandle pop);

// ---- Random numbers (the population's own reproducible stream) ----
GX_API double GxPopRandomDouble(GxPopulationHandle pop);
// base .. base + n - 1.
GX_API int32_t GxPopRandomInteger(GxPopulationHandle pop, int32_t n);
GX_API int32_t GxPopGetSeed(GxPopulationHandle pop);

// ---- Run log: a header file and "<name>.Records", recreated at every run start ----
GX_API int16_t GxPopSetLogFileName(GxPopulationHandle pop, const char* name);
GX_API int16_t GxPopGetLogFileName(GxPopulationHandle pop, char* buffer, int16_t size);
// Bytes of caller data stored with every record (GxPopReturnResult2's extra data).
GX_API int16_t GxPopSetExtraLogDataSize(GxPopulationHandle pop, int32_t size);
GX_API int16_t GxPopGetExtraLogDataSize(GxPopulationHandle pop);
GX_API int16_t GxLogSetStatus(const char* name, int16_t status);
GX_API int16_t GxLogGetStatus(const char* name);
GX_API int16_t GxLogGetRecordCounts(const char* name, double* resultsLogged, double* newBestsLogged);
GX_API int16_t GxLogGetHeaderData(const char* name, int32_t* chromosomes, int32_t* genesPerOrganism,
                                  int32_t* constraints, int32_t* extraSize);
GX_API int16_t GxLogGetConstraintInfo(const char* name, int32_t constraint, char* buffer, int16_t size,
                                      int16_t* parameter);
GX_API int16_t GxLogGetChromosomeName(const char* name, int32_t chromosome, char* buffer, int16_t size);
GX_API int16_t GxLogGetGeneName(const char* name, int32_t gene, char* buffer, int16_t size);
// Record `record` (selection 0: by slot while the log grows, else by sequence number; 1: among the new
// bests). Null pointers are skipped.
GX_API int16_t GxLogGetRecord(const char* name, double record, int16_t selection, uint32_t* timer,
                              double* valueWithoutPenalties, double* objective, double* sequence,
                              double* constraintValues, double* genes, void* extraData);

// ---- Registered solving methods and operators (indices in the caller's base) ----
GX_API int16_t GxSmGetCount(void);
GX_API int32_t GxSmGetId(int32_t index);
GX_API int32_t GxSmGetParentId(int32_t index);
GX_API int16_t GxSmGetVersion(int32_t index, char* buffer, int16_t size);
GX_API int16_t GxSmGetName(int32_t index, char* buffer, int16_t size);
// The first method so named, without regard to ASCII case; GX_ERR_BAD_SOLVING_METHOD_NAME when none.
GX_API int16_t GxSmGetIndexFromName(const char* name);
GX_API int16_t GxSmGetHandledMessages(int32_t index, uint32_t* mask);
// The plug-in directory, with "/" appended when there is room.
GX_API int16_t GxSmGetDirPath(char* buffer, int16_t size);
GX_API int16_t GxOperGetCount(void);
GX_API int16_t GxOperGetVersion(int32_t index, char* buffer, int16_t size);
GX_API int16_t GxOperGetName(int32_t index, char* buffer, int16_t size);
GX_API int16_t GxOperGetIndexFromName(const char* name);
GX_API int16_t GxOperGetHandledMessages(int32_t index, uint32_t* mask);
// Nonzero when the operator works with the solving method.
GX_API int16_t GxOperIsCompatibleWithSolvingMethod(int32_t op, int32_t method);
// One flag per operator: 1 for the compatible operators a user may choose between.
GX_API int16_t GxOperGetSelectableList(int32_t method, int16_t* flags);
GX_API int16_t GxOperGetDirPath(char* buffer, int16_t size);
// From inside a solving method: calls the method it derives from with the same population and chromosome.
GX_API int16_t GxCallParentSolvingMethod(intptr_t query, intptr_t message, intptr_t argument1, intptr_t argument2,
                                         intptr_t* result);

// ---- Plug-in variables: 20 doubles and 20 longs per solving method (kind 0) or operator (other kinds)
// and chromosome; owner base - 1 is the one being called ----
GX_API int16_t GxVarSetDouble(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot,
                              double value);
GX_API int16_t GxVarGetDouble(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot,
                              double* value);
GX_API int16_t GxVarClearDouble(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot);
GX_API int16_t GxVarSetLong(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot,
                            int32_t value);
GX_API int16_t GxVarGetLong(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot,
                            int32_t* value);
GX_API int16_t GxVarClearLong(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot);
// Copies `size` bytes into a new block that the long slot owns (freed when the slot is set or cleared).
GX_API int16_t GxVarCopyDataToLong(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner,
                                   int16_t slot, uint32_t size, const void* data);
