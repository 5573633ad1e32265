/* The developer's kit of the engine library VXKLIB32: simulation from a program of your own.
 *
 * A kit program evaluates a model of its own. The kit samples the model's uncertain quantities, stores
 * its results in the engine's results store, keeps a running results program in step and computes
 * statistics and sensitivities afterwards. Link with VXKLIB32.so (or load it and bind the names).
 *
 * Every export is available under two names, the one declared here and the same in capitals
 * (VDK_Init and VDK_INIT are one function), for programs that bind by either spelling.
 *
 * Calling order:
 *   1. VDK_Init                          attach to the engine instance, empty the kit's tables
 *   2. settings                          VDK_Settings, VDK_BaseIndex, VDK_MaxLabelledFunctions, VDK_SimName,
 *                                        VDK_UseAtVexaInterface, VDK_UpdateDisplay (any order)
 *   3. outputs                           VDK_ClearOutputs, then VDK_DefineOutput for each output
 *   4. VDK_StartRun                      empties the function and correlation tables
 *   5. correlation definitions           VDK_Corrmat, VDK_CorrmatVar, VDK_Dep, VDK_Depc
 *   6. for each simulation               VDK_StartSim; per iteration VDK_StartIter, the model (calling the
 *                                        distribution functions and writing the output arrays), VDK_EndIter;
 *                                        then VDK_EndSim. Leave the loops when VDK_EndIter returns nonzero.
 *   7. VDK_EndRun
 *   8. statistics and definitions        VDK_CalcStats, VDK_GetOutputDef, ...
 *   9. VDK_Free
 *
 * Statuses: the int16_t results are engine error codes, 0 for success (VXK4_GetErrorMessage gives the
 * text). Those of the kit: 1 parameter error (also: a name longer than VDK_MAX_NAME_LENGTH), 12 out of
 * memory, 35 invalid column number, 37 bad matrix, 41 function not defined, 42 output not defined,
 * 43 two outputs with the same name, 44 simulation cancelled, 46 function or output not in list, 47
 * function or output list full, 48 duplicate matrix, 49 matrix referenced but not defined, 50 duplicate
 * correlation definition, 51 simulation stopped automatically.
 *
 * Numbers and ids: simulation, output, function, cell and matrix-position numbers that you pass count from
 * the base index (1 unless VDK_BaseIndex changes it). Ids are not numbers: an output cell's id is its
 * cell number over all outputs in definition order, from 0; a labelled function's id is -(k + 1) for the
 * k-th function registered in the run (-1 for the first). Ids are passed unchanged.
 *
 * Names of outputs, functions and matrices compare without regard to the case of the letters A to Z.
 *
 * The kit acts on the engine instance that this process attached to; its state lives in shared memory
 * so that the results program reads the definitions. Call it from one thread.
 */
#pragma once

#include <stdint.h>

#include "vxk/export.h"
#include "vxk/sample_statistics.h"

#define VDK_MAX_NAME_LENGTH 1023      /* bytes of a name, its NUL not counted */
#define VDK_SIM_NAME_BUFFER 257       /* bytes of the simulation name with its NUL */
#define VDK_FUNCTION_TEXT_BUFFER 2048 /* bytes of a function text with its NUL */
#define VDK_PERCENTILES_PER_CELL 19   /* values at 0.05, 0.10, ..., 0.95 */

/* Statuses that end a run (results of VDK_StartRun and VDK_EndIter). */
#define VDK_CANCELLED 44    /* the user halted the run, or the results program cancelled or did not answer */
#define VDK_AUTO_STOPPED 51 /* the results program asked to stop (convergence) */

/* ---- Attachment and settings ---------------------------------------------------------------------- */

/* Attaches to the engine instance (creating it when needed), sets the base index to 1, turns the hand-over
 * to a running results program on, and empties the kit's tables and output list. *handle (may be null)
 * receives the instance handle, 0 when the engine could not attach. Returns 0. */
VXK_API int16_t VDK_Init(uint32_t* handle);
/* Empties the kit's tables, frees its buffers and detaches. Returns the status of the detach. */
VXK_API int16_t VDK_Free(void);

/* set != 0 stores, set == 0 reads back (every pointer must be valid):
 *   samplingType    2 Monte Carlo, 3 Latin Hypercube
 *   seed            any value but -1 is a fixed seed: its absolute value, 0 drawing a fresh one at each
 *                   setting. -1 is NOT a fresh seed: it is the constant seed 1, not fixed (programs rely on
 *                   this). Reads back as the low 16 bits of the seed in force.
 *   simulations     the number of simulations (reads back at most 32,767)
 *   iterations      iterations per simulation; a negative value n means |n| iterations shown as "Auto" in
 *                   the progress window, and reads back negative
 *   collectSamples  nonzero keeps input samples (a run always keeps them; the flag is reported only)
 * Nothing is checked: a negative simulation count is stored as given. */
VXK_API void VDK_Settings(int16_t set, int16_t* samplingType, int16_t* seed, int16_t* simulations, int32_t* iterations,
                          int16_t* collectSamples);
/* base >= 0 sets the number that counts as the first (0 or 1 in practice); a negative base only reads.
 * Returns the base index in force. */
VXK_API int16_t VDK_BaseIndex(int16_t base);
/* n >= 0 sets the most labelled functions a run may have (from the next VDK_StartRun; 0 counts as 1);
 * a negative n only reads. Returns the limit (its low 16 bits). */
VXK_API int16_t VDK_MaxLabelledFunctions(int16_t n);
/* set != 0: stores the first 256 characters of text as the simulation's name (a longer name is cut there,
 * as documented). set == 0: copies the name with its NUL into text, which must hold VDK_SIM_NAME_BUFFER
 * bytes (a null text copies nothing). Returns 0. */
VXK_API int16_t VDK_SimName(char* text, int16_t set);
/* Stores flag != 0 and returns the previous setting (0 or 1). With 1 (the default after VDK_Init),
 * VDK_StartRun hands the start to a running results program. */
VXK_API int32_t VDK_UseAtVexaInterface(int32_t flag);
/* Stores flag != 0 for the results program and returns the previous setting (0 or 1). */
VXK_API int32_t VDK_UpdateDisplay(int32_t flag);
/* 1 from VDK_StartRun to VDK_EndRun, else 0. */
VXK_API int16_t VDK_IsSimRunning(void);
/* The start word shared with the results program: value >= 0 writes it, -1 only reads. Values: 0 idle or
 * run started, 1 the results program asks this program to start a run (poll with -1), 2 this program asks
 * the results program, 10 the results program prepares, 3 ready, 9 cancelled. Returns the word. A process
 * that is not attached keeps a word of its own. */
VXK_API int16_t VDK_SimShouldStart(int16_t value);

/* ---- Run, simulation and iteration ---------------------------------------------------------------- */

/* Starts a run of the settings' simulations and iterations over the defined outputs.
 * When a results program is running (and VDK_UseAtVexaInterface is on), the start is handed to it first:
 * the kit writes 2 to the start word and waits for the results program to prepare and answer. Each wait
 * is bounded (10 seconds, or KESTRA.INI [VEXA DEFAULTS] ResultsProgramWait in milliseconds); a results
 * program that does not answer in time gets the box "VEXA is not responding.  Simulation cancelled." and
 * the word 9, and the call returns 44. A results program that cancels (word 9) makes it return 44 too.
 * showProgress != 0 opens the progress window. Returns 0, 44, or the engine's status when the run cannot
 * start (12 out of memory, the results store's statuses); the start word is then 9, so that a waiting
 * results program sees the run will not come. The convergence-test frequency of an earlier results
 * program is reset: the results program of this run sets its own. */
VXK_API int16_t VDK_StartRun(int16_t showProgress);
/* Ends the run; the definitions and the stored results stay readable. Returns the engine's status. */
VXK_API int16_t VDK_EndRun(void);
VXK_API int16_t VDK_StartSim(void);
/* Counts the simulation; after a halted or stopped run (44, 51) returns 0 without counting it. */
VXK_API int16_t VDK_EndSim(void);
VXK_API int16_t VDK_StartIter(void);
/* Stores this iteration's output values (read from the arrays given to VDK_DefineOutput), serves the
 * results program's convergence and real-time requests (each wait bounded as for VDK_StartRun) and asks
 * "Halt simulation?" when the user pressed Escape or Cancel in the progress window.
 * Returns 0 to go on; nonzero to end the run: 37 bad correlation matrix, a results-store status,
 * 44 halted by the user, 51 stopped by the results program. */
VXK_API int16_t VDK_EndIter(void);

/* ---- Outputs and labelled functions --------------------------------------------------------------- */

/* Forgets every output. Returns 0. */
VXK_API int16_t VDK_ClearOutputs(void);
/* Defines an output before VDK_StartRun: its name (at most VDK_MAX_NAME_LENGTH bytes), an optional range
 * name, and the array of `cells` doubles in this process from which VDK_EndIter copies its values (the
 * array must stay valid until the run's last VDK_EndIter; null stores error values). The texts are
 * copied. Returns 0; 43 when an earlier output has the name (it is left as it was; a repeat of the output
 * defined last returns 0 and changes nothing); 1 for a null or too long name or range name; 12. */
VXK_API int16_t VDK_DefineOutput(const char* name, const char* rangeName, double* values, int16_t cells);
/* The number of outputs. */
VXK_API int16_t VDK_GetNumOutputs(void);
/* The definition of output `number`. Each pointer may be null. Call once with null buffers to learn the
 * lengths, then with buffers of length + 1 bytes; a name never exceeds VDK_MAX_NAME_LENGTH bytes.
 * Returns 0, or 42 for a number outside the outputs. */
VXK_API int16_t VDK_GetOutputDef(int16_t number, int16_t* cells, int16_t* nameLength, char* name,
                                 int16_t* rangeNameLength, char* rangeName);
/* The number of labelled functions of the run (at most the VDK_MaxLabelledFunctions limit). */
VXK_API int16_t VDK_GetNumFunctions(void);
/* The name and the text of labelled function `number` (in the order of registration); the text shows
 * its first call, e.g. VDK_Normal(10,2), or VDK_<family>(?) before its first call (never longer than
 * VDK_FUNCTION_TEXT_BUFFER - 1 bytes). Each pointer may be null; buffers as for VDK_GetOutputDef.
 * Returns 0, or 41 for a number outside the functions. */
VXK_API int16_t VDK_GetFunctionDef(int16_t number, int16_t* nameLength, char* name, int16_t* textLength, char* text);
/* The id of a labelled function (kind 0; position unused) or of cell `position` of an output (any other
 * kind; a single-cell output ignores position). Returns 0; 46 not found (also before the first
 * VDK_StartRun for functions) or a position outside the output; 47 function table full. */
VXK_API int16_t VDK_GetOutputOrSampleId(int16_t kind, const char* name, int16_t position, int16_t* id);

/* ---- Distribution functions ----------------------------------------------------------------------- */
/* Each returns this iteration's sample of its family, the parameters meaning what they mean for the
 * engine's distribution of the same name. With a name (at most VDK_MAX_NAME_LENGTH bytes) the function is
 * labelled: its first call in a run registers it as the next input of the run (Latin Hypercube strata,
 * correlation, stored samples); later calls of the name sample the same input, with the parameters of the
 * first call shown in its definition. A null or empty name draws a plain Monte Carlo value that is not
 * stored. Array families take the element count n and arrays of n doubles (copied at each call).
 * A value that cannot be had is the error marker (all 64 bits set; test it with VXK4_DoubleIsError): bad
 * parameters, a full function table, more names than VDK_MaxLabelledFunctions allows, or a name used
 * before VDK_StartRun. */
VXK_API double VDK_Beta(double alpha1, double alpha2, const char* name);
VXK_API double VDK_Binomial(int32_t trials, double p, const char* name);
VXK_API double VDK_Chisq(int32_t nu, const char* name);
VXK_API double VDK_Cumul(double min, double max, int32_t n, const double* x, const double* p, const char* name);
VXK_API double VDK_Discrete(int32_t n, const double* x, const double* p, const char* name);
VXK_API double VDK_Duniform(int32_t n, const double* x, const char* name);
VXK_API double VDK_Erf(double h, const char* name);
VXK_API double VDK_Erlang(int32_t m, double beta, const char* name);
VXK_API double VDK_Expon(double beta, const char* name);
VXK_API double VDK_Extvalue(double alpha, double beta, const char* name);
VXK_API double VDK_Gamma(double alpha, double beta, const char* name);
VXK_API double VDK_General(double min, double max, int32_t n, const double* x, const double* p, const char* name);
VXK_API double VDK_Geomet(double p, const char* name);
VXK_API double VDK_Histogrm(double min, double max, int32_t n, const double* p, const char* name);
VXK_API double VDK_Hypergeo(int32_t sample, int32_t relevant, int32_t population, const char* name);
VXK_API double VDK_Invgauss(double mu, double lambda, const char* name);
VXK_API double VDK_Logistic(double alpha, double beta, const char* name);
VXK_API double VDK_Loglogistic(double gamma, double beta, double alpha, const char* name);
VXK_API double VDK_Lognorm(double mean, double sd, const char* name);
VXK_API double VDK_Lognorm2(double mu, double sigma, const char* name);
VXK_API double VDK_Negbin(int32_t s, double p, const char* name);
VXK_API double VDK_Normal(double mean, double sd, const char* name);
VXK_API double VDK_Pareto(double theta, double alpha, const char* name);
VXK_API double VDK_Pearson5(double alpha, double beta, const char* name);
VXK_API double VDK_Pearson6(double alpha1, double alpha2, double beta, const char* name);
VXK_API double VDK_Poisson(double lambda, const char* name);
VXK_API double VDK_Rayleigh(double beta, const char* name);
VXK_API double VDK_Student(int32_t nu, const char* name);
VXK_API double VDK_Texpon(double beta, double min, double max, const char* name);
VXK_API double VDK_Tlognorm(double mean, double sd, double min, double max, const char* name);
VXK_API double VDK_Tnormal(double mean, double sd, double min, double max, const char* name);
VXK_API double VDK_Triang(double min, double mostLikely, double max, const char* name);
VXK_API double VDK_Trigen(double low, double mostLikely, double high, double lowPercent, double highPercent,
                          const char* name);
VXK_API double VDK_Uniform(double min, double max, const char* name);
VXK_API double VDK_Weibull(double alpha, double beta, const char* name);
VXK_API double VDK_Pert(double min, double mostLikely, double max, const char* name);
VXK_API double VDK_BetaSubj(double min, double mostLikely, double mean, double max, const char* name);
VXK_API double VDK_BetaGeneral(double alpha1, double alpha2, double min, double max, const char* name);
VXK_API double VDK_IntUniform(double min, double max, const char* name);
VXK_API double VDK_Pareto2(double b, double q, const char* name);
VXK_API double VDK_Tpareto2(double b, double q, double min, double max, const char* name);
/* Value i of the n values in simulation i (one value per simulation, not sampled). */
VXK_API double VDK_Simtable(int32_t n, const double* values, const char* name);

/* ---- Correlation definitions (after VDK_StartRun, before the first call of the functions named) ------ */

/* Stores the n x n rank-correlation matrix `matrixName` (row by row). A coefficient given in one triangle
 * only is mirrored into the other and a 0 diagonal becomes 1, in your array too. Returns 0; 37 when the
 * triangles disagree or a diagonal value is neither 0 nor 1 (rows before the failing one are already
 * completed); 48 when the name is taken; 1 for a name longer than VDK_MAX_NAME_LENGTH; 12; 47. */
VXK_API int16_t VDK_Corrmat(const char* matrixName, int16_t n, double* matrix);
/* The labelled function takes column `position` of the matrix. Returns 0; 49 matrix not defined; 35 column
 * outside the matrix; 50 the function already has a definition or was already called in this run. */
VXK_API int16_t VDK_CorrmatVar(const char* functionName, const char* matrixName, int16_t position);
/* The dependent function follows the independent one with rank correlation c. Returns 0; 50 when either
 * already has a definition. */
VXK_API int16_t VDK_Dep(const char* independentName, const char* dependentName, double c);
/* The same as a 2 x 2 matrix "DepcToCorrmat <n>" (samples made for blocks of iterations at once). Returns
 * the first failing status of VDK_Corrmat and VDK_CorrmatVar; the steps before it stay in place. */
VXK_API int16_t VDK_Depc(const char* independentName, const char* dependentName, double c);

/* ---- Statistics and sensitivity (of the stored run) ----------------------------------------------- */
/* kind 0 names a labelled function, any other kind an output. `simulation` counts from the base index.
 * Statuses: 46 or 47 for names (as VDK_GetOutputOrSampleId); the engine's statuses of the results store,
 * 12 out of memory, 13 no valid data. */

/* Statistics of the function (one record) or of every cell of the output (one record per cell; `stats`
 * must hold that many). *count = the records filled (0 when the name is not found). Returns the status
 * of the last cell. */
VXK_API int16_t VDK_CalcStats(int16_t kind, const char* name, int16_t simulation, struct SampleStatistics* stats,
                              int16_t* count);
/* As VDK_CalcStats with VDK_PERCENTILES_PER_CELL values per record. */
VXK_API int16_t VDK_CalcPercentiles(int16_t kind, const char* name, int16_t simulation, double* percentiles,
                                    int16_t* count);
/* direction 0: the probability of values up to target; otherwise the value at probability target. */
VXK_API int16_t VDK_CalcTarget(int16_t kind, const char* name, int16_t position, int16_t simulation, int16_t direction,
                               double target, double* result);
VXK_API int16_t VDK_CalcMode(int16_t kind, const char* name, int16_t position, int16_t simulation, double* mode);
/* Stepwise regression of output cell outputId on the n functions of functionIds: coefficients (n + 1,
 * the intercept last), standardised coefficients (n) and R squared; a null pointer skips that result. */
VXK_API int16_t VDK_StepwiseRegression(int16_t simulation, int16_t outputId, int16_t n, const int16_t* functionIds,
                                       double* coefficients, double* standardised, double* rSquared);
/* Significance of every kept input for k scenarios lows[r] <= output <= highs[r] (output: a cell id); for
 * input j and scenario r, at j x k + r: the distance of the scenario median from the median in standard
 * deviations, the median and its percentile. Each result holds VDK_MaxLabelledFunctions x k doubles (every
 * labelled function is a kept input of the run). */
VXK_API int16_t VDK_FindSignificance(int16_t simulation, int16_t output, int16_t k, const double* lows,
                                     const double* highs, double* significance, double* medians, double* percentiles);
/* Spearman rank correlation of output cell outputId with function functionId. */
VXK_API int16_t VDK_CalculateSampleOutputCorrelation(int16_t simulation, int16_t outputId, int16_t functionId,
                                                     double* coefficient);
