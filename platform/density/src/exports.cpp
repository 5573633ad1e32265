// The exported family functions: check the parameters, build the family's model, evaluate it.
#include "evaluate.h"
#include "family_models.h"
#include "models_continuous.h"
#include "models_discrete.h"
#include "models_tables.h"
#include "trigen.h"

#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/exponential.hpp>
#include <boost/math/distributions/extreme_value.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/geometric.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/inverse_gamma.hpp>
#include <boost/math/distributions/inverse_gaussian.hpp>
#include <boost/math/distributions/logistic.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/negative_binomial.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/pareto.hpp>
#include <boost/math/distributions/poisson.hpp>
#include <boost/math/distributions/rayleigh.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/distributions/triangular.hpp>
#include <boost/math/distributions/uniform.hpp>
#include <boost/math/distributions/weibull.hpp>

#include <cmath>
#include <cstdint>
#include <new>

using namespace denslib;
namespace bm = boost::math;

namespace {

template <class Body>
std::int16_t run(std::int16_t mode, double x, double* out, std::int16_t* flags, Body&& body) {
  const Call call{mode, x, out, flags, takeAdjustments()};
  if (mode < DENS_MODE_CHECK || mode > DENS_MODE_INVERSE) return DENS_STATUS_BAD_PARAMETER;
  if (mode != DENS_MODE_CHECK && out == nullptr) return DENS_STATUS_BAD_PARAMETER;
  return guarded([&] { return body(call); });
}

constexpr std::int16_t bad = DENS_STATUS_BAD_PARAMETER;

template <class D>
BoostDiscrete<D> discrete(D d, double lower, double upper) {
  return BoostDiscrete<D>(d, lower, upper);
}

using Beta = bm::beta_distribution<double, Policy>;

// Boost's kurtosis of these two is not the textbook one; the rest of their statistics is.
struct InverseGaussian : BoostContinuous<bm::inverse_gaussian_distribution<double, Policy>> {
  Moments moments() const {
    Moments m = BoostContinuous::moments();
    m.value[3] = 3 + 15 * d.mean() / d.scale();
    return m;
  }
};

// Boost leaves the moments beyond their tail index undefined (or the Pareto's mean the largest double).
struct Pareto : BoostContinuous<bm::pareto_distribution<double, Policy>> {
  Moments moments() const {
    Moments m = BoostContinuous::moments();
    applyTailIndex(m, d.shape());
    return m;
  }
};
struct InverseGamma : BoostContinuous<bm::inverse_gamma_distribution<double, Policy>> {
  Moments moments() const {
    Moments m = BoostContinuous::moments();
    applyTailIndex(m, d.shape());
    return m;
  }
};
// Symmetric: of its moments beyond the tail index only the even ones are infinite (the odd ones are
// undefined), and only where the mean exists.
struct Student : BoostContinuous<bm::students_t_distribution<double, Policy>> {
  Moments moments() const {
    Moments m = BoostContinuous::moments();
    const double nu = d.degrees_of_freedom();
    if (nu > 1 && nu <= 2) m.value[1] = infinity, m.available[1] = true;
    if (nu > 2 && nu <= 4) m.value[3] = infinity, m.available[3] = true;
    return m;
  }
};

struct Hypergeometric : BoostDiscrete<bm::hypergeometric_distribution<double, Policy>> {
  using BoostDiscrete::BoostDiscrete;
  Moments moments() const {
    Moments m = BoostDiscrete::moments();
    const double N = d.total(), K = d.defective(), n = d.sample_count();
    const double denominator = n * K * (N - K) * (N - n) * (N - 2) * (N - 3);
    const double numerator = (N - 1) * N * N * (N * (N + 1) - 6 * K * (N - K) - 6 * n * (N - n)) +
                             6 * n * K * (N - K) * (N - n) * (5 * N - 6);
    m.value[3] = 3 + numerator / denominator;
    m.available[3] = denominator != 0;
    return m;
  }
};

Affine<BoostContinuous<Beta>> scaledBeta(double alpha1, double alpha2, double min, double max) {
  return {continuous(Beta(alpha1, alpha2)), min, max - min};
}

Affine<StandardLomax> lomax(double b, double q) { return {{q}, 0, b}; }

template <class M>
std::int16_t evaluateModel(const Call& call, const std::optional<M>& m) {
  return m ? evaluate(call, *m) : bad;
}

bool asciiEqualNoCase(const char* text, const char* lower) {
  for (; *text && *lower; ++text, ++lower) {
    const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *lower) return false;
  }
  return *text == *lower;
}

// The normal's 95 % point: a "normal" Vary puts its range at the 5 % and 95 % points.
constexpr double normal95 = 1.6448536269514722;

}  // namespace

#define TAIL double x, double *out, void *, std::int16_t *flags

DENS_API std::int16_t pdfBeta(std::int16_t mode, double alpha1, double alpha2, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(alpha1) || !positive(alpha2)) return bad;
    return evaluate(call, continuous(Beta(alpha1, alpha2)));
  });
}

DENS_API std::int16_t pdfBinomial(std::int16_t mode, std::int16_t n, double p, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (n < 1 || !probability(p)) return bad;
    return evaluate(call, discrete(bm::binomial_distribution<double, Policy>(n, p), 0, n));
  });
}

DENS_API std::int16_t pdfChisq(std::int16_t mode, std::int16_t nu, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (nu < 1) return bad;
    return evaluate(call, continuous(bm::chi_squared_distribution<double, Policy>(nu)));
  });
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
    if (weights == nullptr) return bad;
    WeightedOutcomes m;
    const std::int16_t status = makeOutcomes(n, xs, weights, m);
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

DENS_API std::int16_t pdfErf(std::int16_t mode, double h, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(h)) return bad;
    return evaluate(call, continuous(Normal(0, 1 / (h * std::numbers::sqrt2))));
  });
}

DENS_API std::int16_t pdfErlang(std::int16_t mode, std::int16_t m, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (m < 1 || !positive(beta)) return bad;
    return evaluate(call, continuous(Gamma(m, beta)));
  });
}

DENS_API std::int16_t pdfExpon(std::int16_t mode, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, exponentialModel(beta)); });
}

DENS_API std::int16_t pdfExtvalue(std::int16_t mode, double alpha, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!isReal(alpha) || !positive(beta)) return bad;
    return evaluate(call, continuous(bm::extreme_value_distribution<double, Policy>(alpha, beta)));
  });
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

DENS_API std::int16_t pdfGeomet(std::int16_t mode, double p, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!(p > 0 && p <= 1)) return bad;
    return evaluate(call, discrete(bm::geometric_distribution<double, Policy>(p), 0, p == 1 ? 0 : infinity));
  });
}

DENS_API std::int16_t pdfHistogrm(std::int16_t mode, std::int16_t n, double min, double max, const double* weights,
                                  TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    PiecewiseCumulative m;
    if (!makeHistogrm(n, min, max, weights, m)) return bad;
    return evaluate(call, m);
  });
}

DENS_API std::int16_t pdfHypergeo(std::int16_t mode, std::int16_t sample, std::int16_t relevant,
                                  std::int16_t population, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (population < 1 || sample < 1 || sample > population || relevant < 0 || relevant > population) return bad;
    const bm::hypergeometric_distribution<double, Policy> d(relevant, sample, population);
    const double lower = std::max(0, sample + relevant - population);
    return evaluate(call, Hypergeometric(d, lower, std::min(sample, relevant)));
  });
}

DENS_API std::int16_t pdfInvgauss(std::int16_t mode, double mu, double lambda, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(mu) || !positive(lambda)) return bad;
    return evaluate(call, InverseGaussian{{bm::inverse_gaussian_distribution<double, Policy>(mu, lambda)}});
  });
}

DENS_API std::int16_t pdfLogistic(std::int16_t mode, double alpha, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!isReal(alpha) || !positive(beta)) return bad;
    return evaluate(call, continuous(bm::logistic_distribution<double, Policy>(alpha, beta)));
  });
}

DENS_API std::int16_t pdfLoglogistic(std::int16_t mode, double gamma, double beta, double alpha, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!isReal(gamma) || !positive(beta) || !positive(alpha)) return bad;
    return evaluate(call, Affine<StandardLoglogistic>{{alpha}, gamma, beta});
  });
}

DENS_API std::int16_t pdfLognorm(std::int16_t mode, double mean, double sd, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, lognormalModel(mean, sd)); });
}

DENS_API std::int16_t pdfLognorm2(std::int16_t mode, double mu, double sigma, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, lognormal2Model(mu, sigma)); });
}

DENS_API std::int16_t pdfNegbin(std::int16_t mode, std::int16_t s, double p, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (s < 1 || !(p > 0 && p <= 1)) return bad;
    return evaluate(call, discrete(bm::negative_binomial_distribution<double, Policy>(s, p), 0, p == 1 ? 0 : infinity));
  });
}

DENS_API std::int16_t pdfNormal(std::int16_t mode, double mean, double sd, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, normalModel(mean, sd)); });
}

DENS_API std::int16_t pdfPareto(std::int16_t mode, double theta, double alpha, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(theta) || !positive(alpha)) return bad;
    return evaluate(call, Pareto{{bm::pareto_distribution<double, Policy>(alpha, theta)}});
  });
}

DENS_API std::int16_t pdfPearson5(std::int16_t mode, double alpha, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(alpha) || !positive(beta)) return bad;
    return evaluate(call, InverseGamma{{bm::inverse_gamma_distribution<double, Policy>(alpha, beta)}});
  });
}

DENS_API std::int16_t pdfPearson6(std::int16_t mode, double alpha1, double alpha2, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(alpha1) || !positive(alpha2) || !positive(beta)) return bad;
    return evaluate(call, Affine<StandardBetaPrime>{{alpha1, alpha2}, 0, beta});
  });
}

DENS_API std::int16_t pdfPoisson(std::int16_t mode, double lambda, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(lambda)) return bad;
    return evaluate(call, Poisson(lambda));
  });
}

DENS_API std::int16_t pdfRayleigh(std::int16_t mode, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(beta)) return bad;
    return evaluate(call, continuous(bm::rayleigh_distribution<double, Policy>(beta)));
  });
}

DENS_API std::int16_t pdfStudent(std::int16_t mode, std::int16_t nu, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (nu < 1) return bad;
    return evaluate(call, Student{{bm::students_t_distribution<double, Policy>(nu)}});
  });
}

DENS_API std::int16_t pdfTexpon(std::int16_t mode, double beta, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(beta) || !ordered(min, max)) return bad;
    return evaluate(call, continuous(Exponential(1 / beta)), min, max);
  });
}

DENS_API std::int16_t pdfTlognorm(std::int16_t mode, double mean, double sd, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(mean) || !positive(sd) || !ordered(min, max)) return bad;
    return evaluate(call, lognormalFromMoments(mean, sd), min, max);
  });
}

DENS_API std::int16_t pdfTnormal(std::int16_t mode, double mean, double sd, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!isReal(mean) || !positive(sd) || !ordered(min, max)) return bad;
    return evaluate(call, continuous(Normal(mean, sd)), min, max);
  });
}

DENS_API std::int16_t pdfTriang(std::int16_t mode, double min, double mostLikely, double max, TAIL) {
  return run(mode, x, out, flags,
             [&](const Call& call) { return evaluateModel(call, triangularModel(min, mostLikely, max)); });
}

DENS_API std::int16_t pdfTrigen(std::int16_t mode, double low, double mostLikely, double high, double lowPercent,
                                double highPercent, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!ordered(low, high) || !(mostLikely >= low && mostLikely <= high)) return bad;
    if (!(lowPercent >= 0 && lowPercent < highPercent && highPercent <= 100)) return bad;
    Triangle t;
    if (!solveTrigen(low, mostLikely, high, lowPercent / 100, highPercent / 100, t)) {
      return static_cast<std::int16_t>(DENS_STATUS_NO_CONVERGENCE);
    }
    return evaluate(call, continuous(Triangular(t.min, mostLikely, t.max)));
  });
}

DENS_API std::int16_t pdfUniform(std::int16_t mode, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, uniformModel(min, max)); });
}

DENS_API std::int16_t pdfWeibull(std::int16_t mode, double alpha, double beta, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) { return evaluateModel(call, weibullModel(alpha, beta)); });
}

DENS_API std::int16_t pdfPert(std::int16_t mode, double min, double mostLikely, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!ordered(min, max) || !(mostLikely >= min && mostLikely <= max)) return bad;
    const double width = max - min;
    return evaluate(call, scaledBeta(1 + 4 * (mostLikely - min) / width, 1 + 4 * (max - mostLikely) / width, min, max));
  });
}

DENS_API std::int16_t pdfBetaSubj(std::int16_t mode, double min, double mostLikely, double mean, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!ordered(min, max) || !(mostLikely >= min && mostLikely <= max) || !(mean > min && mean < max)) {
      return bad;
    }
    const double middle = 0.5 * (min + max);
    const double alpha1 = 2 * (mean - min) * (middle - mostLikely) / ((mean - mostLikely) * (max - min));
    const double alpha2 = alpha1 * (max - mean) / (mean - min);
    if (!positive(alpha1) || !positive(alpha2)) return bad;
    return evaluate(call, scaledBeta(alpha1, alpha2, min, max));
  });
}

DENS_API std::int16_t pdfBetaGeneral(std::int16_t mode, double alpha1, double alpha2, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(alpha1) || !positive(alpha2) || !ordered(min, max)) return bad;
    return evaluate(call, scaledBeta(alpha1, alpha2, min, max));
  });
}

DENS_API std::int16_t pdfIntUniform(std::int16_t mode, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    constexpr double wholeLimit = 9007199254740992.0;  // 2^53: every whole number below is exact
    if (!(std::abs(min) < wholeLimit && std::abs(max) < wholeLimit) || min != std::floor(min) ||
        max != std::floor(max) || min > max) {
      return bad;
    }
    return evaluate(call, IntegerUniform(min, max));
  });
}

DENS_API std::int16_t pdfPareto2(std::int16_t mode, double b, double q, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(b) || !positive(q)) return bad;
    return evaluate(call, lomax(b, q));
  });
}

DENS_API std::int16_t pdfTpareto2(std::int16_t mode, double b, double q, double min, double max, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (!positive(b) || !positive(q) || !ordered(min, max)) return bad;
    return evaluate(call, lomax(b, q), min, max);
  });
}

DENS_API std::int16_t pdfVaryTable(std::int16_t mode, double base, std::int16_t n, const double* table, TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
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
    if (low > high) std::swap(low, high);
    const bool uniform = asciiEqualNoCase(distribution, "uniform");
    if (!uniform && !asciiEqualNoCase(distribution, "normal")) return bad;
    if (!(low < high)) {  // an empty range: the one value
      WeightedOutcomes point;
      const std::int16_t status = makeOutcomes(1, &low, nullptr, point);
      return status != DENS_STATUS_OK ? status : evaluate(call, point);
    }
    if (uniform) return evaluate(call, continuous(Uniform(low, high)));
    return evaluate(call, continuous(Normal(0.5 * (low + high), (high - low) / (2 * normal95))));
  });
}

DENS_API std::int16_t pdfSimtable(std::int16_t mode, const double* values, std::int32_t count, std::int32_t index,
                                  TAIL) {
  return run(mode, x, out, flags, [&](const Call& call) {
    if (values == nullptr || count < 1 || index < 0 || index >= count) return bad;
    WeightedOutcomes point;
    const std::int16_t status = makeOutcomes(1, values + index, nullptr, point);
    return status != DENS_STATUS_OK ? status : evaluate(call, point);
  });
}

DENS_API std::int16_t pdfSetShiftAndTruncationLimits(double shift, double min, double max) {
  return armShiftAndTruncation(shift, min, max) ? DENS_STATUS_OK : DENS_STATUS_BAD_PARAMETER;
}

DENS_API std::int16_t pdfSetStressLimits(double low, double high) {
  return armStress(low, high) ? DENS_STATUS_OK : DENS_STATUS_BAD_PARAMETER;
}
