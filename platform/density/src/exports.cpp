// The exported family functions: check the parameters, build the family's model, evaluate it.
#include "evaluate.h"
#include "family_models.h"
#include "models_tables.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <optional>

using namespace denslib;

namespace {

// The frame shared by the family functions: it packs the arguments and the armed settings into a
// Call, refuses what no model could answer, then lets the body build its model and evaluate it.
template <class Body>
std::int16_t run(std::int16_t mode, double x, double* out, std::int16_t* flags, Body&& body) {
  // Taking the settings comes before the checks, so that a refused call uses them up too;
  // otherwise they would stay armed and alter a later, unrelated call of the thread.
  const Call call{mode, x, out, flags, takeAdjustments()};
  if (mode < DENS_MODE_CHECK || mode > DENS_MODE_INVERSE) return DENS_STATUS_BAD_PARAMETER;
  // A check returns from evaluate without writing a result, so it alone may come without an output
  // pointer.
  if (mode != DENS_MODE_CHECK && out == nullptr) return DENS_STATUS_BAD_PARAMETER;
  // The model is built inside the body, so an exception from its construction or evaluation ends
  // here as a status: out of memory for bad_alloc, no convergence for the rest.
  return guarded([&] { return body(call); });
}

// Typed like evaluate's result: the lambdas below declare no return type, and deduction fails when
// their returns differ in type.
constexpr std::int16_t bad = DENS_STATUS_BAD_PARAMETER;

// An empty optional means the model's builder refused the parameters. No limits are passed on, so
// evaluate keeps its infinite defaults and can take the short road of plainInverse when the
// settings are neutral.
template <class M>
std::int16_t evaluateModel(const Call& call, const std::optional<M>& m) {
  return m ? evaluate(call, *m) : bad;
}

// Folds the capitals of `text` alone, so `lower` must already be in lower case. Both pointers are
// read at once and must not be null.
bool asciiEqualNoCase(const char* text, const char* lower) {
  for (; *text && *lower; ++text, ++lower) {
    const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *lower) return false;
  }
  // The loop stops at the end of the shorter text, so equality needs both to end together:
  // "Normal" matches "normal", while "norm" leaves an 'a' over and fails.
  return *text == *lower;
}

// The normal's 95 % point: a "normal" Vary puts its range at the 5 % and 95 % points.
constexpr double normal95 = 1.6448536269514722;

}  // namespace

// The closing parameters of the family functions, whose names the calls of run rely on. The
// unnamed pointer holds its place in the signature and is not read.
#define TAIL double x, double *out, void *, std::int16_t *flags

DENS_API std::int16_t pdfBeta(std::int16_t mode, double alpha1, double alpha2, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, betaModel(alpha1, alpha2)); });
}

DENS_API std::int16_t pdfBinomial(std::int16_t mode, std::int16_t n, double p, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, binomialModel(n, p)); });
}

DENS_API std::int16_t pdfChisq(std::int16_t mode, std::int16_t nu, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, chisqModel(nu)); });
}

DENS_API std::int16_t pdfCumul(std::int16_t mode, std::int16_t n, double min, double max, const double* xs,
                               const double* ps, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    PiecewiseCumulative m;
    if (!makeCumul(n, min, max, xs, ps, m)) return bad;
    return evaluate(call, m);
  });
}

DENS_API std::int16_t pdfDiscrete(std::int16_t mode, const double* xs, const double* weights, std::int16_t n, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    // A null here would make the same makeOutcomes call as pdfDuniform, and the missing weights
    // would pass unnoticed.
    if (weights == nullptr) return bad;
    WeightedOutcomes m;
    const std::int16_t status = makeOutcomes(n, xs, weights, m);
    // makeOutcomes gives a status of its own, which is handed on as it is instead of being reduced
    // to a bad parameter.
    return status != DENS_STATUS_OK ? status : evaluate(call, m);
  });
}

DENS_API std::int16_t pdfDuniform(std::int16_t mode, const double* xs, std::int16_t n, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    WeightedOutcomes m;
    const std::int16_t status = makeOutcomes(n, xs, nullptr, m);
    return status != DENS_STATUS_OK ? status : evaluate(call, m);
  });
}

// h is an inverse width: the model is a normal of mean 0 and standard deviation 1 / (h sqrt(2)),
// so h = 1 gives 0.7071 and h = 2 gives 0.3536.
DENS_API std::int16_t pdfErf(std::int16_t mode, double h, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, erfModel(h)); });
}

DENS_API std::int16_t pdfErlang(std::int16_t mode, std::int16_t m, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, erlangModel(m, beta)); });
}

// beta is the mean, not the rate: the model hands Boost 1 / beta, so beta = 4 becomes a rate of
// 0.25.
DENS_API std::int16_t pdfExpon(std::int16_t mode, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, exponentialModel(beta)); });
}

DENS_API std::int16_t pdfExtvalue(std::int16_t mode, double alpha, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, extvalueModel(alpha, beta)); });
}

DENS_API std::int16_t pdfGamma(std::int16_t mode, double alpha, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, gammaModel(alpha, beta)); });
}

DENS_API std::int16_t pdfGeneral(std::int16_t mode, std::int16_t n, double min, double max, const double* xs,
                                 const double* weights, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    PiecewiseDensity m;
    if (!makeGeneral(n, min, max, xs, weights, m)) return bad;
    return evaluate(call, m);
  });
}

// Counts the failures before the first success, so the support starts at 0. p = 1 leaves 0 as the
// one value, and p = 0 is refused.
DENS_API std::int16_t pdfGeomet(std::int16_t mode, double p, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, geometModel(p)); });
}

DENS_API std::int16_t pdfHistogrm(std::int16_t mode, std::int16_t n, double min, double max, const double* weights,
                                  TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    PiecewiseCumulative m;
    if (!makeHistogrm(n, min, max, weights, m)) return bad;
    return evaluate(call, m);
  });
}

// The support follows from the three counts: a sample of 8 from a population of 10 with 5 relevant
// holds at least 8 + 5 - 10 = 3 and at most 5 of them.
DENS_API std::int16_t pdfHypergeo(std::int16_t mode, std::int16_t sample, std::int16_t relevant,
                                  std::int16_t population, TAIL) {
  return run(mode, x, out, flags,
             [&](const Call& call) { return evaluateModel(call, hypergeoModel(sample, relevant, population)); });
}

DENS_API std::int16_t pdfInvgauss(std::int16_t mode, double mu, double lambda, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, invgaussModel(mu, lambda)); });
}

DENS_API std::int16_t pdfLogistic(std::int16_t mode, double alpha, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, logisticModel(alpha, beta)); });
}

// gamma is the offset, beta the scale and alpha the shape, so the order here differs from the one
// in which the model stores them.
DENS_API std::int16_t pdfLoglogistic(std::int16_t mode, double gamma, double beta, double alpha, TAIL) {
  return run(mode, x, out, flags,
             [&](const Call& call) { return evaluateModel(call, loglogisticModel(gamma, beta, alpha)); });
}

// mean and sd belong to the variable itself and are converted to those of its logarithm: mean 1
// and sd 1 give a variance of ln 2 = 0.6931, so mu = -0.3466 and sigma = 0.8326.
DENS_API std::int16_t pdfLognorm(std::int16_t mode, double mean, double sd, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, lognormalModel(mean, sd)); });
}

// Here the parameters are already those of the logarithm, so mu may be zero or negative.
DENS_API std::int16_t pdfLognorm2(std::int16_t mode, double mu, double sigma, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, lognormal2Model(mu, sigma)); });
}

DENS_API std::int16_t pdfNegbin(std::int16_t mode, std::int16_t s, double p, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, negbinModel(s, p)); });
}

DENS_API std::int16_t pdfNormal(std::int16_t mode, double mean, double sd, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, normalModel(mean, sd)); });
}

// theta is the shape and alpha the scale, which is also the least value: Boost takes the scale
// first, hence the swapped order in paretoModel.
DENS_API std::int16_t pdfPareto(std::int16_t mode, double theta, double alpha, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, paretoModel(theta, alpha)); });
}

DENS_API std::int16_t pdfPearson5(std::int16_t mode, double alpha, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, pearson5Model(alpha, beta)); });
}

DENS_API std::int16_t pdfPearson6(std::int16_t mode, double alpha1, double alpha2, double beta, TAIL) {
  return run(mode, x, out, flags,
             [&](const Call& call) { return evaluateModel(call, pearson6Model(alpha1, alpha2, beta)); });
}

DENS_API std::int16_t pdfPoisson(std::int16_t mode, double lambda, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, poissonModel(lambda)); });
}

DENS_API std::int16_t pdfRayleigh(std::int16_t mode, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, rayleighModel(beta)); });
}

DENS_API std::int16_t pdfStudent(std::int16_t mode, std::int16_t nu, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, studentModel(nu)); });
}

DENS_API std::int16_t pdfTexpon(std::int16_t mode, double beta, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    // exponentialLaw checks nothing itself, so the parameters must pass here first. Both limits
    // have to be finite, which also keeps these calls off the short road of plainInverse.
    if (!positive(beta) || !ordered(min, max)) return bad;
    // The limits go in as the law's own, on the unshifted value: makeBand intersects them with the
    // support and any armed truncation, and an empty intersection comes back as a bad parameter.
    return evaluate(call, exponentialLaw(beta), min, max);
  });
}

DENS_API std::int16_t pdfTlognorm(std::int16_t mode, double mean, double sd, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    // The mean must be positive, not just finite: the conversion to the logarithm's parameters
    // divides by it and takes its logarithm.
    if (!positive(mean) || !positive(sd) || !ordered(min, max)) return bad;
    return evaluate(call, lognormalFromMoments(mean, sd), min, max);
  });
}

DENS_API std::int16_t pdfTnormal(std::int16_t mode, double mean, double sd, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!isReal(mean) || !positive(sd) || !ordered(min, max)) return bad;
    // Limits far out in a tail still work: between 40 and 41 standard deviations the probabilities
    // underflow, and the band is then measured through the law's logarithmic tails.
    return evaluate(call, normalLaw(mean, sd), min, max);
  });
}

DENS_API std::int16_t pdfTriang(std::int16_t mode, double min, double mostLikely, double max, TAIL) {
  return run(mode, x, out, flags,
             [&](const Call& call) { return evaluateModel(call, triangularModel(min, mostLikely, max)); });
}

// low and high are the points at the two percentages (0 to 100), not the ends of the triangle,
// which have to be solved for.
DENS_API std::int16_t pdfTrigen(std::int16_t mode, double low, double mostLikely, double high, double lowPercent,
                                double highPercent, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    // trigenModel sets this itself, to tell refused parameters from a triangle that could not be
    // found (no convergence).
    std::int16_t refusal = bad;
    const auto m = trigenModel(low, mostLikely, high, lowPercent, highPercent, refusal);
    return m ? evaluate(call, *m) : refusal;
  });
}

DENS_API std::int16_t pdfUniform(std::int16_t mode, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, uniformModel(min, max)); });
}

DENS_API std::int16_t pdfWeibull(std::int16_t mode, double alpha, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, weibullModel(alpha, beta)); });
}

// A beta stretched over min to max whose shapes sum to 6: for 0, 2 and 8 they are 1 + 4 * 2 / 8 =
// 2 and 1 + 4 * 6 / 8 = 4.
DENS_API std::int16_t pdfPert(std::int16_t mode, double min, double mostLikely, double max, TAIL) {
  return run(mode, x, out, flags,
             [&](const Call& call) { return evaluateModel(call, pertModel(min, mostLikely, max)); });
}

// The shapes are solved from mode and mean: 0, 4, 4.5 and 10 give 1.8 and 2.2. The mean must lie
// on the same side of mostLikely as the middle of the range; otherwise a shape is not positive and
// finite, and the call is refused.
DENS_API std::int16_t pdfBetaSubj(std::int16_t mode, double min, double mostLikely, double mean, double max, TAIL) {
  return run(mode, x, out, flags,
             [&](const Call& call) { return evaluateModel(call, betaSubjModel(min, mostLikely, mean, max)); });
}

DENS_API std::int16_t pdfBetaGeneral(std::int16_t mode, double alpha1, double alpha2, double min, double max, TAIL) {
  return run(mode, x, out, flags,
             [&](const Call& call) { return evaluateModel(call, betaGeneralModel(alpha1, alpha2, min, max)); });
}

// The limits come as doubles but must be whole and below 2^53 in size. Equal limits are accepted,
// unlike pdfUniform's.
DENS_API std::int16_t pdfIntUniform(std::int16_t mode, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, intUniformModel(min, max)); });
}

DENS_API std::int16_t pdfPareto2(std::int16_t mode, double b, double q, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, pareto2Model(b, q)); });
}

DENS_API std::int16_t pdfTpareto2(std::int16_t mode, double b, double q, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(b) || !positive(q) || !ordered(min, max)) return bad;
    return evaluate(call, lomax(b, q), min, max);
  });
}

DENS_API std::int16_t pdfVaryTable(std::int16_t mode, double base, std::int16_t n, const double* table, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    // base has to be finite although the law comes from the table's values alone.
    if (!isReal(base)) return bad;
    WeightedOutcomes m;
    const std::int16_t status = makeOutcomes(n, table, nullptr, m);
    return status != DENS_STATUS_OK ? status : evaluate(call, m);
  });
}

DENS_API std::int16_t pdfVary(std::int16_t mode, double base, double min, double max, std::int16_t rangeType,
                              std::int16_t, const char* distribution, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!isReal(base) || !isReal(min) || !isReal(max) || distribution == nullptr) return bad;
    double low = 0, high = 0;
    // With base 200, min -10 and max 20 the range is 180 to 240 as percentages (0), 190 to 220 as
    // offsets (1) and -10 to 20 as the ends themselves (2).
    switch (rangeType) {
      case 0:
        low = base * (1 + min / 100);
        high = base * (1 + max / 100);
        break;
      case 1:
        low = base + min;
        high = base + max;
        break;
      case 2:
        low = min;
        high = max;
        break;
      default: return bad;
    }
    // A negative base turns percentages round: -200 with -10 and 20 gives -180 and -240.
    if (low > high) std::swap(low, high);
    const bool uniform = asciiEqualNoCase(distribution, "uniform");
    // Checked before the empty range, so that an unknown name is refused there too.
    if (!uniform && !asciiEqualNoCase(distribution, "normal")) return bad;
    if (!(low < high)) {  // an empty range: the one value
      WeightedOutcomes point;
      const std::int16_t status = makeOutcomes(1, &low, nullptr, point);
      return status != DENS_STATUS_OK ? status : evaluate(call, point);
    }
    if (uniform) return evaluate(call, continuous(Uniform(low, high)));
    // A range of 180 to 240 gives mean 210 and standard deviation 60 / 3.29 = 18.24. No limits are
    // set, so a tenth of the samples fall outside the range.
    return evaluate(call, normalLaw(0.5 * (low + high), (high - low) / (2 * normal95)));
  });
}

DENS_API std::int16_t pdfSimtable(std::int16_t mode, const double* values, std::int32_t count, std::int32_t index,
                                  TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    // index counts from 0; this check must come before `values + index` is formed and read.
    if (values == nullptr || count < 1 || index < 0 || index >= count) return bad;
    WeightedOutcomes point;
    const std::int16_t status = makeOutcomes(1, values + index, nullptr, point);
    return status != DENS_STATUS_OK ? status : evaluate(call, point);
  });
}

// min and max bound the shifted value: with a shift of 10, a min of 12 cuts the unshifted law at
// 2.
DENS_API std::int16_t pdfSetShiftAndTruncationLimits(double shift, double min, double max) {
  return armShiftAndTruncation(shift, min, max) ? DENS_STATUS_OK : DENS_STATUS_BAD_PARAMETER;
}

// low and high are fractions of what truncation leaves, not of the whole law: if it leaves
// probabilities 0.2 to 0.6, then 0.25 and 0.5 sample 0.3 to 0.4.
DENS_API std::int16_t pdfSetStressLimits(double low, double high) {
  return armStress(low, high) ? DENS_STATUS_OK : DENS_STATUS_BAD_PARAMETER;
}
