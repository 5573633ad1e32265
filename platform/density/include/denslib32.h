/* DENSLIB32: the density library of the distribution families.
 *
 * One C function per family, named "pdf" and the family, plus two one-shot setters and the prepared
 * inverses (below). Callers load DENSLIB32.so by name (dlopen) and bind the names with dlsym through the
 * pointer types below.
 *
 * Call shape of every family function:
 *
 *   int16_t pdfFamily(int16_t mode, <the family's parameters>, double x,
 *                     double* out, void* scratch, int16_t* flags);
 *
 *   mode    DENS_MODE_CHECK (0)      check the parameters (and the pending shift, truncation, stress);
 *                                    x, out and flags are not used
 *           DENS_MODE_STATISTICS (1) out[0..5] = mean, variance, skewness, kurtosis (not reduced by
 *                                    3), mode, expected value; flags[0..5] = DENS_FLAG_* per item.
 *                                    The expected value is the mean for continuous families and the
 *                                    point of the support nearest the mean (halves round up) for
 *                                    discrete ones. A moment that is infinite (heavy tails) reads
 *                                    DENS_PLUS_INFINITY (or DENS_MINUS_INFINITY) with flag
 *                                    DENS_FLAG_EXACT; one that does not exist (skewness and kurtosis
 *                                    of an infinite variance, odd moments of a symmetric heavy tail)
 *                                    or a mode that is not unique reads DENS_NOT_AVAILABLE with flag
 *                                    DENS_FLAG_NOT_AVAILABLE; the status stays 0.
 *           DENS_MODE_DENSITY (2)    out[0] = density at x (probability of x for discrete families)
 *           DENS_MODE_CUMULATIVE (3) out[0] = P(X <= x)
 *           DENS_MODE_INVERSE (4)    out[0] = value at cumulative probability x (0 <= x <= 1): the
 *                                    smallest value whose cumulative probability reaches x (discrete
 *                                    quantiles round up, as R does); x = 0 gives the lowest and x = 1
 *                                    the highest value of the support. An infinite end gives status
 *                                    DENS_STATUS_UNBOUNDED and out[0] = -1e300 or +1e300. A Poisson
 *                                    of a mean above 1e25 (whose spread is below the spacing of doubles
 *                                    there) gives DENS_STATUS_NO_CONVERGENCE.
 *   out     at least six doubles (modes 1 to 4; one is written in modes 2 to 4)
 *   scratch 12 bytes, never read or written; may be null
 *   flags   six int16 (mode 1 only); may be null
 *   result  DENS_STATUS_*: 0 on success; out holds a finite number whenever the status is 0.
 *
 * Parameters (i = int16_t, d = double, a = const double*, n = int16_t element count):
 *   Beta(d alpha1, d alpha2)                 BetaGeneral(d alpha1, d alpha2, d min, d max)
 *   BetaSubj(d min, d mostLikely, d mean, d max)
 *   Binomial(i n, d p)                       Chisq(i nu)
 *   Cumul(n, d min, d max, a x, a p)         piecewise-linear cumulative through (min,0),(x,p),(max,1)
 *   Discrete(a x, a weight, n)               Duniform(a x, n)
 *   Erf(d h)                                 normal of mean 0 and variance 1/(2h^2)
 *   Erlang(i m, d beta)                      Expon(d beta)        beta = mean
 *   Extvalue(d alpha, d beta)                largest extreme value: location alpha, scale beta
 *   Gamma(d alpha, d beta)                   shape alpha, scale beta
 *   General(n, d min, d max, a x, a weight)  piecewise-linear density through (min,0),(x,w),(max,0)
 *   Geomet(d p)                              failures before the first success
 *   Histogrm(n, d min, d max, a weight)      n equal-width classes between min and max
 *   Hypergeo(i sample, i relevant, i population)
 *   IntUniform(d min, d max)                 whole numbers min..max
 *   Invgauss(d mu, d lambda)                 Logistic(d alpha, d beta)   location, scale
 *   Loglogistic(d gamma, d beta, d alpha)    location, scale, shape
 *   Lognorm(d mean, d sd)                    mean and standard deviation of the variable itself
 *   Lognorm2(d mu, d sigma)                  of the underlying normal
 *   Negbin(i s, d p)                         failures before the s-th success
 *   Normal(d mean, d sd)                     Pareto(d theta, d alpha)    shape theta, minimum alpha
 *   Pareto2(d b, d q)                        Lomax: scale b, shape q
 *   Pearson5(d alpha, d beta)                inverse gamma: shape, scale
 *   Pearson6(d alpha1, d alpha2, d beta)     scaled beta prime
 *   Pert(d min, d mostLikely, d max)         Poisson(d lambda)   Rayleigh(d beta)   Student(i nu)
 *   Texpon(d beta, d min, d max)             Tlognorm(d mean, d sd, d min, d max)
 *   Tnormal(d mean, d sd, d min, d max)      Tpareto2(d b, d q, d min, d max)
 *   Triang(d min, d mostLikely, d max)
 *   Trigen(d low, d mostLikely, d high, d lowPercent, d highPercent)
 *                                            triangular with lowPercent % below low, highPercent % below high
 *   Uniform(d min, d max)                    Weibull(d alpha, d beta)    shape, scale
 *   VaryTable(d base, n, a table)            the table's values, equally likely (steps in ascending order)
 *   Vary(d base, d min, d max, i rangeType, i steps, const char* distribution)
 *                                            range type 0: base*(1+min/100) .. base*(1+max/100);
 *                                            1: base+min .. base+max; 2: min .. max. distribution
 *                                            "uniform" (over the range) or "normal" (range = its 5 % and
 *                                            95 % points), any case; steps is the caller's business
 *   Simtable(a values, int32 count, int32 index)   the value of simulation index (point mass)
 *
 * Shift, truncation and stress (one-shot: they apply to the next family call of the same thread
 * only, then the neutral values return):
 *   pdfSetShiftAndTruncationLimits(shift, min, max): the value is X + shift, conditioned on
 *       min <= X + shift <= max (renormalised). -1e300 and 1e300 mean no limit.
 *   pdfSetStressLimits(low, high): the value is drawn only from the band of cumulative probability
 *       [low, high] of the (truncated) distribution: value(p) = Q(low + p (high - low)). Every mode
 *       describes that restricted distribution.
 *   Each returns DENS_STATUS_BAD_PARAMETER for limits that cannot hold (the next call then fails
 *   with that status too), else 0.
 */
#ifndef DENSLIB32_H
#define DENSLIB32_H

#include <stdint.h>

#ifdef __cplusplus
#define DENS_EXTERN_C extern "C"
#else
#define DENS_EXTERN_C
#endif
#define DENS_API DENS_EXTERN_C __attribute__((visibility("default")))

enum {
  DENS_MODE_CHECK = 0,
  DENS_MODE_STATISTICS = 1,
  DENS_MODE_DENSITY = 2,
  DENS_MODE_CUMULATIVE = 3,
  DENS_MODE_INVERSE = 4
};

/* Statuses share the numbering of the engine's error texts where one fits. */
enum {
  DENS_STATUS_OK = 0,
  DENS_STATUS_BAD_PARAMETER = 1,  /* parameters, limits, mode, x outside [0,1] in mode 4, null out */
  DENS_STATUS_NO_CONVERGENCE = 2, /* a numerical result could not be had */
  DENS_STATUS_UNBOUNDED = 5,      /* mode 4 at 0 or 1 of a distribution without that end */
  DENS_STATUS_OUT_OF_MEMORY = 12
};

/* Items of the statistics area (mode 1). */
enum {
  DENS_STAT_MEAN = 0,
  DENS_STAT_VARIANCE = 1,
  DENS_STAT_SKEWNESS = 2,
  DENS_STAT_KURTOSIS = 3,
  DENS_STAT_MODE = 4,
  DENS_STAT_EXPECTED = 5,
  DENS_STAT_COUNT = 6
};

enum { DENS_FLAG_EXACT = 0, DENS_FLAG_NOT_AVAILABLE = 2 };

#define DENS_NOT_AVAILABLE 1.01e300
#define DENS_PLUS_INFINITY 1e300
#define DENS_MINUS_INFINITY (-1e300)

#define DENS_TAIL double x, double *out, void *scratch, int16_t *flags

/* X(name, parameter list) for the 44 family functions, in the engine's order of kinds. */
// clang-format off
#define DENSLIB32_FAMILIES(X)                                                                      \
  X(pdfBeta, (int16_t mode, double alpha1, double alpha2, DENS_TAIL))                              \
  X(pdfBinomial, (int16_t mode, int16_t n, double p, DENS_TAIL))                                   \
  X(pdfChisq, (int16_t mode, int16_t nu, DENS_TAIL))                                               \
  X(pdfCumul, (int16_t mode, int16_t n, double min, double max, const double* xs, const double* ps, DENS_TAIL)) \
  X(pdfDiscrete, (int16_t mode, const double* xs, const double* weights, int16_t n, DENS_TAIL))    \
  X(pdfDuniform, (int16_t mode, const double* xs, int16_t n, DENS_TAIL))                           \
  X(pdfErf, (int16_t mode, double h, DENS_TAIL))                                                   \
  X(pdfErlang, (int16_t mode, int16_t m, double beta, DENS_TAIL))                                  \
  X(pdfExpon, (int16_t mode, double beta, DENS_TAIL))                                              \
  X(pdfExtvalue, (int16_t mode, double alpha, double beta, DENS_TAIL))                             \
  X(pdfGamma, (int16_t mode, double alpha, double beta, DENS_TAIL))                                \
  X(pdfGeneral, (int16_t mode, int16_t n, double min, double max, const double* xs, const double* weights, DENS_TAIL)) \
  X(pdfGeomet, (int16_t mode, double p, DENS_TAIL))                                                \
  X(pdfHistogrm, (int16_t mode, int16_t n, double min, double max, const double* weights, DENS_TAIL)) \
  X(pdfHypergeo, (int16_t mode, int16_t sample, int16_t relevant, int16_t population, DENS_TAIL))  \
  X(pdfInvgauss, (int16_t mode, double mu, double lambda, DENS_TAIL))                              \
  X(pdfLogistic, (int16_t mode, double alpha, double beta, DENS_TAIL))                             \
  X(pdfLoglogistic, (int16_t mode, double gamma, double beta, double alpha, DENS_TAIL))            \
  X(pdfLognorm, (int16_t mode, double mean, double sd, DENS_TAIL))                                 \
  X(pdfLognorm2, (int16_t mode, double mu, double sigma, DENS_TAIL))                               \
  X(pdfNegbin, (int16_t mode, int16_t s, double p, DENS_TAIL))                                     \
  X(pdfNormal, (int16_t mode, double mean, double sd, DENS_TAIL))                                  \
  X(pdfPareto, (int16_t mode, double theta, double alpha, DENS_TAIL))                              \
  X(pdfPearson5, (int16_t mode, double alpha, double beta, DENS_TAIL))                             \
  X(pdfPearson6, (int16_t mode, double alpha1, double alpha2, double beta, DENS_TAIL))             \
  X(pdfPoisson, (int16_t mode, double lambda, DENS_TAIL))                                          \
  X(pdfRayleigh, (int16_t mode, double beta, DENS_TAIL))                                           \
  X(pdfStudent, (int16_t mode, int16_t nu, DENS_TAIL))                                             \
  X(pdfTexpon, (int16_t mode, double beta, double min, double max, DENS_TAIL))                     \
  X(pdfTlognorm, (int16_t mode, double mean, double sd, double min, double max, DENS_TAIL))        \
  X(pdfTnormal, (int16_t mode, double mean, double sd, double min, double max, DENS_TAIL))         \
  X(pdfTriang, (int16_t mode, double min, double mostLikely, double max, DENS_TAIL))               \
  X(pdfTrigen, (int16_t mode, double low, double mostLikely, double high, double lowPercent, double highPercent, DENS_TAIL)) \
  X(pdfUniform, (int16_t mode, double min, double max, DENS_TAIL))                                 \
  X(pdfWeibull, (int16_t mode, double alpha, double beta, DENS_TAIL))                              \
  X(pdfPert, (int16_t mode, double min, double mostLikely, double max, DENS_TAIL))                 \
  X(pdfBetaSubj, (int16_t mode, double min, double mostLikely, double mean, double max, DENS_TAIL)) \
  X(pdfBetaGeneral, (int16_t mode, double alpha1, double alpha2, double min, double max, DENS_TAIL)) \
  X(pdfIntUniform, (int16_t mode, double min, double max, DENS_TAIL))                              \
  X(pdfPareto2, (int16_t mode, double b, double q, DENS_TAIL))                                     \
  X(pdfTpareto2, (int16_t mode, double b, double q, double min, double max, DENS_TAIL))            \
  X(pdfVaryTable, (int16_t mode, double base, int16_t n, const double* table, DENS_TAIL))          \
  X(pdfVary, (int16_t mode, double base, double min, double max, int16_t rangeType, int16_t steps, const char* distribution, DENS_TAIL)) \
  X(pdfSimtable, (int16_t mode, const double* values, int32_t count, int32_t index, DENS_TAIL))
// clang-format on

// clang-format off
#define DENSLIB32_SETTERS(X)                                                                       \
  X(pdfSetShiftAndTruncationLimits, (double shift, double min, double max))                        \
  X(pdfSetStressLimits, (double low, double high))
// clang-format on

/* Prepared inverses, for the plain samples of a simulation: a family's parameters checked and its model
 * built once, then each sample only takes the value at its probability.
 *
 *   pdfPrepareInverse(kind, parameters, count, prepared)
 *     kind        the family's place in DENSLIB32_FAMILIES (0 for pdfBeta, 21 for pdfNormal)
 *     parameters  the family's count parameters, all doubles, in the order of its function (an int16_t
 *                 parameter as a whole number of its range, else DENS_STATUS_NOT_PREPARED); for the
 *                 tables Cumul, Discrete, Duniform, General and Histogrm, its numbers then the elements of
 *                 its arrays (of one length), without the element count: the prepared inverse reads
 *                 them where they are, so they stay unchanged while it is used (outcomes out of order
 *                 are not prepared)
 *     result      DENS_STATUS_OK: prepared is ready; DENS_STATUS_BAD_PARAMETER (or the status of the
 *                 family's refusal): the family refuses the parameters; DENS_STATUS_NOT_PREPARED: the
 *                 family, or this count, has no prepared inverse
 *
 *   pdfPrepareLimitedInverse(kind, parameters, count, shift, min, max, prepared)
 *     the same for the family's call after pdfSetShiftAndTruncationLimits(shift, min, max): the band of
 *     the limits is found once; a pending setting is left pending. DENS_STATUS_NOT_PREPARED also for a
 *     family whose model and band do not fit the record.
 *
 *   prepared->inverse(prepared, p, out)
 *     out[0] = what the family's own call in mode 4 gives at p, with the same status, or
 *     DENS_STATUS_NOT_PREPARED without writing out when p is not inside (0, 1) or a shift, truncation or
 *     stress is pending: the family's own call then takes the sample (and the pending settings).
 *
 *   pdfPrepareTabledInverse(kind, parameters, count, prepared)
 *     the same as pdfPrepareInverse, for many samples of the same parameters: a family whose own quantile
 *     is costly takes its values from a table of its inverse, built the first time these parameters are
 *     prepared in the process (milliseconds) and shared by every prepared inverse of them since. A
 *     continuous family's value x at p then has |p - F(x)| <= 1E-12 (F the family's own cumulative; or
 *     within the probability between the doubles on either side of x, where that is more), its own
 *     quantile taking p below 1E-10 and above 1 - 1E-10; a discrete family's value is its own
 *     quantile's. The same parameters give the same table in every process. Families of a closed-form
 *     quantile (normal, lognormal, exponential, uniform, triangular), the table families, and parameters
 *     whose table would pass its size, are prepared as by pdfPrepareInverse.
 *
 *   pdfPrepareTabledLimitedInverse(kind, parameters, count, shift, min, max, prepared)
 *     the same as pdfPrepareLimitedInverse, for many samples of the same parameters and limits: a
 *     continuous family of a table (as above) whose band of the limits holds at least half its probability
 *     maps p into the band's probabilities, t = F(a) + p (F(b) - F(a)) for the band [a, b], and takes the
 *     value from the table where it serves t (|t - F(x - shift)| <= 1E-12, so at most 2E-12 in the band's
 *     own probability), else from the family's own quantile; anything else is prepared as by
 *     pdfPrepareLimitedInverse.
 *
 * Prepared are the families that set no limits of their own: all but the truncated forms (Texpon,
 * Tlognorm, Tnormal, Tpareto2), VaryTable, Vary and Simtable. A prepared inverse holds no resources; it is valid while
 * the library stays loaded. */
enum { DENS_STATUS_NOT_PREPARED = -1 };

typedef struct DensInverse {
  int16_t (*inverse)(const struct DensInverse* prepared, double p, double* out);
  double model[20];
} DensInverse;

// clang-format off
#define DENSLIB32_PREPARED(X)                                                                      \
  X(pdfPrepareInverse, (int16_t kind, const double* parameters, int16_t count, DensInverse* prepared)) \
  X(pdfPrepareLimitedInverse, (int16_t kind, const double* parameters, int16_t count, double shift, double min, double max, DensInverse* prepared)) \
  X(pdfPrepareTabledInverse, (int16_t kind, const double* parameters, int16_t count, DensInverse* prepared)) \
  X(pdfPrepareTabledLimitedInverse, (int16_t kind, const double* parameters, int16_t count, double shift, double min, double max, DensInverse* prepared))
// clang-format on

/* Declarations, and a pointer type <name>_fn per function for binding by name. */
#define DENS_DECLARE(name, params) \
  DENS_API int16_t name params;    \
  typedef int16_t(*name##_fn) params;
DENSLIB32_FAMILIES(DENS_DECLARE)
DENSLIB32_SETTERS(DENS_DECLARE)
DENSLIB32_PREPARED(DENS_DECLARE)
#undef DENS_DECLARE

/* The library's file name and the number of names it exports. */
#define DENSLIB32_FILE_NAME "DENSLIB32.so"
#define DENSLIB32_FUNCTION_COUNT 50

#endif
