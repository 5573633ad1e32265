/* TAILRIX: the distribution fitting library.
 *
 * Distribution objects, input data sets, their files and chi-square bins, spreadsheet text conversion, the
 * point data of distribution graphs, and fits of distributions to data with their goodness-of-fit tests
 * and result files. The library loads the density library DENSLIB32 and the engine VXKLIB32 by name from
 * KESTRA.INI [Directories] System when it is loaded itself; every density value comes from DENSLIB32.
 *
 * Conventions of every export:
 * - A status is an int16_t: 0 on success or one of the TAILRIX_* codes below (-3081 to -3001); FitError
 *   gives its text. Value getters return a double and TAILRIX_NOT_AVAILABLE when there is none.
 * - Objects are held through 32-bit handles (0 = none): distribution objects (DistNew), input data sets
 *   (InputDefine, InputReadFromFile) and fit results (FitDistribution, ResultReadFromFile). The creator
 *   frees them (DistFree, InputFree, ResultFree). A handle that is 0 or no longer names an object gives
 *   TAILRIX_INVALID_POINTER (-3042), or -3042.0 from value getters.
 * - 1E+300 and -1E+300 stand for infinite limits, 1.01E+300 for a value that is not available.
 * - Floating-point exceptions stay masked; overflow, underflow or division by zero found after numerical
 *   work give TAILRIX_MATH_ERROR (-3022).
 * - The library is called from one thread at a time.
 */
#ifndef TAILRIX_H
#define TAILRIX_H

#include <stdint.h>

#ifdef __cplusplus
#define TAILRIX_API extern "C" __attribute__((visibility("default")))
#else
#define TAILRIX_API __attribute__((visibility("default")))
#endif

#define TAILRIX_NOT_AVAILABLE 1.01e300
#define TAILRIX_PLUS_INFINITY 1e300
#define TAILRIX_MINUS_INFINITY (-1e300)

/* Status codes (the ones the exports of this header return; FitError has a text for every code). */
enum {
  TAILRIX_OK = 0,
  TAILRIX_OUT_OF_MEMORY = -3002,
  TAILRIX_DEGENERATE_MLE = -3003,
  TAILRIX_INVALID_INPUT_DATA_TYPE = -3004,
  TAILRIX_INVALID_DISTRIBUTION = -3005,
  TAILRIX_DEGENERATE_DISTRIBUTION = -3006,
  TAILRIX_INCOMPATIBLE_BOUND_TYPE = -3007,
  TAILRIX_MIN_BELOW_FIXED_BOUND = -3008,
  TAILRIX_MAX_ABOVE_FIXED_BOUND = -3009,
  TAILRIX_INSUFFICIENT_DATA = -3011,
  TAILRIX_NON_INTEGRAL_DISCRETE = -3012,
  TAILRIX_INVALID_DISTRIBUTION_TYPE = -3016,
  TAILRIX_CONVERGENCE_FAILED = -3017,
  TAILRIX_DATA_RANGE_INCONSISTENT = -3018,
  TAILRIX_FIXED_LOWER_BOUND_INCONSISTENT = -3019,
  TAILRIX_DATA_DOMAIN_INCONSISTENT = -3020,
  TAILRIX_INVALID_GRAPH_DOMAIN = -3021,
  TAILRIX_MATH_ERROR = -3022,
  TAILRIX_BOUNDS_FOR_DISCRETE = -3023,
  TAILRIX_VALUE_TOO_LARGE = -3024,
  TAILRIX_VALUE_TOO_SMALL = -3025,
  TAILRIX_KS_WITH_DISCRETE_DATA = -3026,
  TAILRIX_AD_WITH_DISCRETE_DATA = -3027,
  TAILRIX_PDF_ERROR = -3028,
  TAILRIX_CURVE_DISCRETE = -3029,
  TAILRIX_TOO_MANY_CURVE_POINTS = -3030,
  TAILRIX_TOO_MANY_SAMPLE_POINTS = -3031,
  TAILRIX_SAME_X_VALUE = -3033,
  TAILRIX_NEGATIVE_Y_VALUE = -3034,
  TAILRIX_DESCENDING_P_VALUE = -3035,
  TAILRIX_CUMULATIVE_OUT_OF_RANGE = -3036,
  TAILRIX_INVALID_HISTOGRAM_RANGE = -3039,
  TAILRIX_INVALID_HISTOGRAM_BINS = -3040,
  TAILRIX_INVALID_CURVE_TYPE = -3041,
  TAILRIX_INVALID_POINTER = -3042,
  TAILRIX_UNKNOWN_ERROR = -3044,
  TAILRIX_PDF_X2P2X_ERROR = -3046,
  TAILRIX_INVALID_DRAWING_STYLE = -3050,
  TAILRIX_INVALID_STATISTIC = -3051,
  TAILRIX_INVALID_CRITICAL_VALUE_INDEX = -3052,
  TAILRIX_INDEX_OUT_OF_RANGE = -3053,
  TAILRIX_INVALID_NUMBER_OF_BINS = -3054,
  TAILRIX_INVALID_BIN_STYLE = -3055,
  TAILRIX_INVALID_BIN_DOMAIN = -3056,
  TAILRIX_INVALID_FILTER = -3058,
  TAILRIX_FILTER_LEAVES_TOO_LITTLE = -3059,
  TAILRIX_INVALID_COUNT = -3060,
  TAILRIX_ILLEGAL_SEED = -3061,
  TAILRIX_COULD_NOT_OPEN_FILE = -3062,
  TAILRIX_WRITE_ERROR = -3063,
  TAILRIX_READ_ERROR = -3064,
  TAILRIX_UNSUPPORTED_FILE_FORMAT = -3065,
  TAILRIX_INVALID_ARGUMENT_INDEX = -3066,
  TAILRIX_TABLE_SIZE_MISMATCH = -3067,
  TAILRIX_INVALID_SPREAD_STRING = -3069,
  TAILRIX_BUFFER_OVERFLOW = -3070,
  TAILRIX_INVALID_VALUE = -3071,
  TAILRIX_MUST_BE_NON_NEGATIVE = -3073,
  TAILRIX_MUST_BE_PROBABILITY = -3074,
  TAILRIX_CANCELLED = -3077,
  TAILRIX_MISSING_VALUE = -3078,
  TAILRIX_UNDEFINED_TRANSFORM = -3079,
  TAILRIX_LOG_OF_NON_POSITIVE = -3080,
  TAILRIX_FRACTIONAL_POWER_OF_NEGATIVE = -3081
};

/* ---- Errors and the floating-point unit ---------------------------------------------------------- */

/* Writes the English text of a status code with its terminating zero into buffer (at least 65 bytes) and
 * returns its length without the zero. Codes without a text of their own give "Undefined error.". */
TAILRIX_API int16_t FitError(int16_t code, char* buffer);

/* Clears the floating-point status and restores the default control (all exceptions masked, round to
 * nearest). */
TAILRIX_API void FPReset(void);

/* ---- Distribution objects -------------------------------------------------------------------------- */

/* Distribution ids 1..37 (Beta 1, BetaGeneral 2, BetaSubj 3, Binomial 4, Chisq 5, Cumul 6, Discrete 7,
 * Duniform 8, Erf 9, Erlang 10, Expon 11, Extvalue 12, Gamma 13, General 14, Geomet 15, Histogrm 16,
 * Hypergeo 17, IntUniform 18, Invgauss 19, Logistic 20, Loglogistic 21, Lognorm 22, Lognorm2 23, Negbin 24,
 * Normal 25, Pareto 26, Pareto2 27, Pearson5 28, Pearson6 29, Pert 30, Poisson 31, Rayleigh 32, Student 33,
 * Triang 34, Trigen 35, Uniform 36, Weibull 37); 0 is no distribution. */

/* One statistic of a statistics record: the value and its flag (0 exact, 1 estimated, 4 no single value,
 * 2 and 8 not available); fill is always 0. */
#pragma pack(push, 4)
typedef struct DistStatsEntry {
  double value;
  int16_t flag;
  int16_t fill;
} DistStatsEntry;

/* Entries: 0 mean, 1 variance, 2 skewness, 3 kurtosis (3 for a normal distribution), 4 mode, 5 median,
 * 6 the density library's expected value (data: the mean rounded to a whole number), 7 standard
 * deviation, 8 minimum, 9 maximum, 10 and 11 the left and right end of the display range. */
typedef struct DistStatsRecord {
  DistStatsEntry entries[12];
} DistStatsRecord;
#pragma pack(pop)

/* Creates a distribution with id 0, arguments 0, shift 0, no truncation and empty tables. */
TAILRIX_API int16_t DistNew(int32_t* handle);
TAILRIX_API int16_t DistFree(int32_t handle);
/* Copies everything, tables included, from source to destination. */
TAILRIX_API int16_t DistCopy(int32_t destination, int32_t source);
/* Sets the id with its default arguments and tables, shift 0 and no truncation; -3016 for an id
 * outside 1..37. */
TAILRIX_API int16_t DistDefault(int32_t handle, int32_t id);
/* Sets the id only. */
TAILRIX_API int16_t DistSetID(int32_t handle, int16_t id);
/* The id; 0 for a null handle. */
TAILRIX_API int16_t DistGetID(int32_t handle);
/* 1 for a discrete distribution, else 0; -3042 for a null handle. */
TAILRIX_API int16_t DistIsDiscrete(int32_t handle);
/* 1 for the discrete ids 4, 7, 8, 15, 17, 18, 24, 31, else 0. */
TAILRIX_API int16_t PDFDistIsDiscrete(int16_t id);
/* Argument 0..4; TAILRIX_NOT_AVAILABLE for another index. */
TAILRIX_API double DistGetArg(int32_t handle, int16_t index);
/* -3066 for an index outside 0..4. */
TAILRIX_API int16_t DistSetArg(int32_t handle, int16_t index, double value);
TAILRIX_API int16_t DistGetArgs(int32_t handle, double* arguments5);
TAILRIX_API int16_t DistSetArgs(int32_t handle, const double* arguments5);
TAILRIX_API double DistGetShiftFactor(int32_t handle);
TAILRIX_API int16_t DistSetShiftFactor(int32_t handle, double shift);
TAILRIX_API int16_t DistGetTruncationMin(int32_t handle, double* minimum);
TAILRIX_API int16_t DistGetTruncationMax(int32_t handle, double* maximum);
TAILRIX_API int16_t DistSetTruncationMin(int32_t handle, double minimum);
TAILRIX_API int16_t DistSetTruncationMax(int32_t handle, double maximum);
/* which 0 is table 0 (x values, Discrete and Duniform values), any other table 1 (probabilities,
 * weights, histogram heights). */
TAILRIX_API int16_t DistGetTableSize(int32_t handle, int16_t which, int16_t* count);
/* Copies the table into out, which holds at least DistGetTableSize values. */
TAILRIX_API int16_t DistGetTable(int32_t handle, int16_t which, double* out);
/* Replaces the table by a copy of count values (none when count < 1 or values is null). */
TAILRIX_API int16_t DistSetTable(int32_t handle, int32_t which, int16_t count, const double* values);
/* Checks the arguments (and, unless x is TAILRIX_NOT_AVAILABLE, the density and cumulative at x): 0, a
 * density library status, -3016, -3028 or -3067 (table counts that differ). */
TAILRIX_API int16_t DistCheckArgs(int32_t handle, double x);
TAILRIX_API int16_t DistGetStats(int32_t handle, DistStatsRecord* record);
/* Density at x (probability of x for discrete ids), cumulative probability at x, value at cumulative
 * probability p: TAILRIX_NOT_AVAILABLE on failure, -3042.0 for a null handle. */
TAILRIX_API double DistXToY(int32_t handle, double x);
TAILRIX_API double DistXToP(int32_t handle, double x);
TAILRIX_API double DistPToX(int32_t handle, double p);
/* Kind 0: a random sample of count (3..100000) values by seed (>= 0; 0 lets the engine choose); counted
 * non-zero gives ascending (value, count) pairs and outCount the number of pairs. Kinds 1 and 2: count
 * (3..30000) (x, density) or (x, p) pairs spread over the distribution. out holds count doubles for a
 * plain sample, else 2 * count. */
TAILRIX_API int16_t DistGenerate(int32_t handle, int16_t kind, int16_t counted, int32_t count, int32_t seed,
                                 double* out, int32_t* outCount);

/* ---- Graph points ---------------------------------------------------------------------------------- */

#pragma pack(push, 1)
/* The histogram bins of sample data: minimum < maximum, 2..200 bins. */
typedef struct HistogramRange {
  double minimum;
  double maximum;
  int16_t bins;
} HistogramRange;

typedef struct GraphPoint {
  double x;
  double y;
} GraphPoint;

/* The caller fills the first fields; the graph exports write numGraphPoints and points (at most 500).
 * curveType: 0 density (probability of discrete data), 1 cumulative ascending, 2 cumulative descending
 * (1 - P). domainMin < domainMax. The histogram is read where sample data are drawn as bars. input and
 * distribution are handles.
 *
 * drawingStyle chooses the point set; each export accepts (others give -3050):
 *                                        curve type 0              curve types 1 and 2
 *   DistGraph, continuous distribution  2, 4 histogram bars;      1 (20 points); 3 (at the input's own
 *                                        7, 11 (500 points)        points); 7, 11 (500 points)
 *   DistGraph, discrete distribution    1, 6, 10, 14              1, 5, 9, 13
 *   GraphInput, continuous sample       2, 4, 8, 12 (histogram)   3, 5, 9, 13 (empirical steps; 5, 9, 13
 *                                                                 start left of the domain)
 *   GraphInput, discrete sample         1, 6, 10, 14              1, 5, 9, 13
 *   GraphInput, density or cumulative   3 (own points), 7, 11     3 (own points), 7, 11
 *   GraphDifference (fit - data)        as GraphInput, but continuous samples take 2, 4, 7, 11 (type 0)
 *                                        and 3, 7, 11 (types 1, 2)
 *   GraphPP, GraphQQ                    1 (at the data), 7 (500-point line); sample data only, and
 *                                        continuous samples only for GraphQQ (else -3004)
 */
typedef struct GraphPointRecord {
  int32_t curveType;
  int32_t drawingStyle;
  double domainMin;
  double domainMax;
  HistogramRange histogram;
  int16_t fill1;
  int32_t input;
  int32_t distribution;
  int16_t numGraphPoints;
  int16_t fill2;
  GraphPoint points[500];
} GraphPointRecord;
#pragma pack(pop)

TAILRIX_API int16_t DistGraph(GraphPointRecord* record);
TAILRIX_API int16_t GraphInput(GraphPointRecord* record);
TAILRIX_API int16_t GraphDifference(GraphPointRecord* record);
TAILRIX_API int16_t GraphPP(GraphPointRecord* record);
TAILRIX_API int16_t GraphQQ(GraphPointRecord* record);
/* Cursor conversions between the axes of the P-P and Q-Q plots; TAILRIX_NOT_AVAILABLE when there is no
 * value. */
TAILRIX_API double GraphPP_PInputToPFit(int32_t input, int32_t distribution, double p);
TAILRIX_API double GraphPP_PFitToPInput(int32_t input, int32_t distribution, double p);
TAILRIX_API double GraphQQ_QInputToQFit(int32_t input, int32_t distribution, double x);
TAILRIX_API double GraphQQ_QFitToQInput(int32_t input, int32_t distribution, double y);

/* ---- Input data sets ------------------------------------------------------------------------------- */

/* Kinds: 0 sample (discrete: (value, count) pairs), 1 density curve, 2 cumulative curve; each curve as
 * (x, y) pairs. Samples 5..100000 values (discrete 2..100000 pairs, at least 5 observations), curves
 * 3..30000 points, every value within -1E+37..1E+37. normalize scales a density curve to unit area. */
TAILRIX_API int16_t InputDefine(int16_t kind, int16_t discrete, int16_t normalize, int32_t count, double* data,
                                int32_t* handle);
TAILRIX_API int16_t InputFree(int32_t handle);
/* Bound types: 0 unsure, 1 open, 2 bounded unknown, 3 fixed. Discrete data give -3023; fixed bounds of a
 * sample must hold its data (-3008, -3009). */
TAILRIX_API int16_t InputSetBounds(int32_t handle, int16_t lowerType, double lower, int16_t upperType, double upper);
/* Mode 0 keeps the data within [minimum, maximum]; any other mode needs k > 0, and mode 1 keeps the data
 * within k sample standard deviations of the mean. Removed data do not come back. */
TAILRIX_API int16_t InputFilterApply(int32_t handle, int16_t mode, double minimum, double maximum, double k);
TAILRIX_API int16_t InputFilterGetStats(int32_t handle, int32_t* removed, double* minimum, double* maximum);
TAILRIX_API int16_t InputGetDataRange(int32_t handle, double* minimum, double* maximum);
TAILRIX_API int32_t InputGetDataType(int32_t handle);
TAILRIX_API int16_t InputIsDiscrete(int32_t handle);
/* Samples: the observations (with includeFiltered, plus those the last filter removed); curves: points. */
TAILRIX_API int32_t InputGetNumDataPoints(int32_t handle, int16_t includeFiltered);
TAILRIX_API int16_t InputGetStats(int32_t handle, DistStatsRecord* record);
/* The empirical quantile, cumulative probability and density (a discrete sample's count of x; the
 * histogram is read for continuous samples only). */
TAILRIX_API double InputPtoX(int32_t handle, double p);
TAILRIX_API double InputXtoP(int32_t handle, double x, int16_t interpolate);
TAILRIX_API double InputXtoY(int32_t handle, double x, const HistogramRange* histogram);

/* Chi-square bins of a sample: style 0 equal probabilities, 1 equal intervals, 2 custom (edges holds
 * bins + 1 increasing values); bins 2..1000 or -1 for the automatic count; with autoDomain the minimum and
 * maximum come from the data. */
TAILRIX_API int16_t InputDefineChiSqBins(int32_t handle, int16_t style, int16_t bins, int16_t autoDomain,
                                         double minimum, double maximum, int16_t firstOpen, int16_t lastOpen,
                                         const double* edges);

/* Writes the set to a file (replacing the file only once the whole set is written); reads one back. */
TAILRIX_API int16_t InputWriteToFile(const char* path, int32_t handle);
TAILRIX_API int16_t InputReadFromFile(const char* path, int32_t* handle);

/* ---- Spreadsheet text ------------------------------------------------------------------------------ */

/* Grid text (TAB between cells, CR after every row, one character after each CR skipped) to the doubles
 * of InputDefine. rows: in, the rows to read; out, the rows accepted. The text is changed in place. On an
 * error in a cell or row its 1-based row and column go to badRow and badColumn when they are not null. */
TAILRIX_API int32_t InputSpreadStringToDblArray(char* text, int32_t* rows, int16_t kind, int16_t discrete,
                                                int16_t counted, double* out, int32_t* badRow, int32_t* badColumn);
/* Sorts the first rows (each ended by LF) of a grid text by the number in their first cell; rows whose
 * first cell is not a number come first. */
TAILRIX_API int16_t InputSpreadSort(char* text, int32_t rows);
/* Transforms a one-column text (CR after every row) into rows doubles: op 1 a*v+b, 2 v^a, 3 ln v,
 * 4 e^v, 5 v rounded (halves up). */
TAILRIX_API int16_t InputSpreadTransform(const char* text, int32_t rows, int16_t op, double a, double b, double* out);
/* Writes an n x n table (by columns: row r, column c at values[r + c * n]) as grid text: three decimals,
 * "?" for TAILRIX_NOT_AVAILABLE, TAB between cells, CR between rows, a closing NUL. A cell whose text
 * would be longer than 7 characters (below -99.9995 or from 999.9995 up) is written as "?" too, so out
 * never needs more than 8 * n * n characters (at least 1). */
TAILRIX_API int16_t TwoDimDblArrayToSpreadString(int32_t rows, int32_t columns, const double* values, char* out);

/* ---- Fits ------------------------------------------------------------------------------------------ */

/* The 28 ids that can be fitted and the data they take (the first failing test gives the code):
 *   BetaGeneral 2, Triang 34, Uniform 36: continuous data (-3020), neither bound type open (-3007);
 *   Binomial 4, Hypergeo 17, IntUniform 18, Negbin 24, Poisson 31: discrete data (-3020);
 *   Erf 9, Extvalue 12, Logistic 20, Normal 25, Student 33: continuous data, both bound types unsure or
 *     open (-3007);
 *   Chisq 5, Erlang 10, Expon 11, Gamma 13, Invgauss 19, Loglogistic 21, Lognorm 22, Lognorm2 23,
 *     Pareto2 27, Pearson5 28, Pearson6 29, Rayleigh 32, Weibull 37: continuous data, lower bound type not
 *     open, upper bound type unsure or open (-3007);
 *   Geomet 15: discrete data, bound types as the previous class;
 *   Pareto 26: as the previous class for continuous data, then a sample minimum above 0 (-3018) and a
 *     fixed lower bound above 0 (-3019).
 * Any other id gives -3016. */

/* Mode 0 tests the given distribution unchanged; any other mode estimates its parameters from the data
 * (only its id is read). A result handle is handed out whatever the code (valid only when it is 0) and is
 * freed with ResultFree. The result handle is also a distribution handle of the fitted distribution. */
TAILRIX_API int16_t FitDistribution(int32_t input, int16_t mode, int32_t distribution, int32_t* result);
/* 0 when the id may be fitted to data of that discreteness and those bound types, else the code the fit
 * would give. */
TAILRIX_API int16_t FitDistAllowed(int32_t id, int16_t discrete, int16_t lowerType, int16_t upperType);
/* The log-likelihood of a sample under the distribution; TAILRIX_NOT_AVAILABLE for ids that cannot be
 * fitted, parameters outside their range and handles that are not a sample and a distribution. */
TAILRIX_API double FitCalcLogL(int32_t input, int32_t distribution);

/* ---- Goodness-of-fit tests and fit results ---------------------------------------------------------- */

/* Tests: 0 chi-square, 1 Kolmogorov-Smirnov, 2 Anderson-Darling. Critical values are kept at ten levels,
 * index 0..9 = alpha 0.75, 0.5, 0.25, 0.15, 0.1, 0.05, 0.025, 0.01, 0.005, 0.001. */
TAILRIX_API double GOFCriticalValueIndexToAlpha(int16_t index); /* 0.0 for another index */
TAILRIX_API int16_t GOFAlphaToCriticalValueIndex(double alpha); /* -1 unless alpha is one of the ten */

/* ResultGetDistPtr and ResultGetTestValue return a status and hand the distribution handle or the
 * statistic through their out argument, as ResultGetCriticalValue and the chi-square getters do; these
 * forms are the library's contract, and a caller written for getters that return the value itself must
 * read the out argument instead. */
TAILRIX_API int16_t ResultFree(int32_t result);
TAILRIX_API int16_t ResultGetDistPtr(int32_t result, int32_t* distribution);
/* 1 for a valid fit; 0 also for a null handle. */
TAILRIX_API int16_t ResultIsValid(int32_t result);
/* whichStatistic 0..2: that test's statistic; 3: the curve-fit error (mean squared difference); else -3051. */
TAILRIX_API int16_t ResultGetTestValue(int32_t result, int16_t whichStatistic, double* value);
/* paramIsIndex non-zero: alphaOrIndex is an index 0..9, else an alpha. Chi-square values at other alphas
 * are computed; K-S and A-D give -3052. value is TAILRIX_NOT_AVAILABLE first. */
TAILRIX_API int16_t ResultGetCriticalValue(int32_t result, int16_t test, double alphaOrIndex, int16_t paramIsIndex,
                                           double* value);
/* flag 0: the p-value is exact and in low; 1: it lies within [low, high]. */
TAILRIX_API int16_t ResultGetPValueInfo(int32_t result, int16_t test, int16_t* flag, double* low, double* high);
TAILRIX_API int16_t ResultGetChiSqDegreesOfFreedom(int32_t result, int16_t* degrees);
TAILRIX_API int16_t ResultGetChiSqNumBins(int32_t result, int16_t* bins);
/* bin 0..bins-1; -3053 otherwise. */
TAILRIX_API int16_t ResultGetChiSqBinInfo(int32_t result, int16_t bin, double* binMin, double* binMax,
                                          double* actualOccupation, double* theoreticalOccupation);
TAILRIX_API int16_t ResultGetStatistics(int32_t result, DistStatsRecord* record);
/* The result file (version 1), replaced only once it is complete; reading refuses a short or damaged file
 * as a whole (-3064) and versions above 1 (-3065). */
TAILRIX_API int16_t ResultWriteToFile(const char* path, int32_t result);
TAILRIX_API int16_t ResultReadFromFile(const char* path, int32_t* result);

#endif
