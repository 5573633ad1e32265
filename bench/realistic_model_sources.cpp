// The realistic model written out as the two baselines: straight-line C++ and a NumPy script. Each draws
// every input from its own family with the book's parameters (the family's definition as the density
// library states it): the C++ by the inverse transform a sampler with Latin Hypercube and correlation
// must use, the family's quantile at a uniform; NumPy by its generator's own samplers, as an analyst
// would write the model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "realistic_model.h"

namespace vexa::bench {

namespace {

// The shortest double literal that reads back as the same double, in C++ and in Python.
std::string real(double x) {
  // Any double survives a round trip at 17 significant digits, so the loop needs no failure case:
  // it stops at the first of 15, 16 or 17 digits that reads back equal. 0.1 passes at 15, and %g
  // drops the trailing zeros; 1.0/3 fails at 15 and passes at 16.
  char text[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, x);
    if (std::strtod(text, nullptr) == x) break;
  }
  std::string s = text;
  // A bare "3" would be an int in the generated C++, where 1 / 3 is 0 and a deduced type may
  // change; "3.0" keeps it a double. Text with an exponent, such as 1e+20, already is one.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// A whole number's literal (counts and sample sizes).
std::string whole(double x) {
  // The result has neither point nor exponent, so it can take the "u" suffix in C++ and serve as
  // an integer argument in Python. A fraction is rounded to the nearest whole number, not
  // rejected.
  char text[40];
  std::snprintf(text, sizeof text, "%.0f", x);
  return text;
}

// An empty vector gives an empty string, so a caller that puts something after the list must know
// whether a comma belongs there.
std::string join(const std::vector<double>& xs, std::string (*format)(double) = real) {
  std::string text;
  for (size_t k = 0; k < xs.size(); ++k) text += (k ? ", " : "") + format(xs[k]);
  return text;
}

// Lognormal's parameters from the mean and standard deviation of the variable itself.
std::pair<double, double> lognormalParameters(double mean, double sd) {
  // The lognormal's mean is exp(mu + s2 / 2), hence mu = ln(mean) - s2 / 2. log1p keeps s2
  // accurate when sd is small beside mean. The mean must be positive. Mean 100 and sd 50 give s2 =
  // ln 1.25 = 0.2231, so mu = 4.4936 and sigma = 0.4724.
  const double s2 = std::log1p((sd / mean) * (sd / mean));
  return {std::log(mean) - 0.5 * s2, std::sqrt(s2)};
}

// The scaled beta's shapes of Pert(min, mode, max) and BetaSubj(min, mode, mean, max).
std::pair<double, double> pertShapes(double min, double mode, double max) {
  // The two shapes add up to 6, which puts the mean at (min + 4 mode + max) / 6. For 0, 2, 10 they
  // are 1.8 and 4.2, and the mean is 10 * 1.8 / 6 = 3. It needs max > min.
  const double width = max - min;
  return {1 + 4 * (mode - min) / width, 1 + 4 * (max - mode) / width};
}
std::pair<double, double> betaSubjShapes(double min, double mode, double mean, double max) {
  // Solves the shapes from the wanted mode and mean together. For min 0, mode 2, mean 3, max 10:
  // alpha1 = 2 * 3 * (5 - 2) / (1 * 10) = 1.8 and alpha2 = 1.8 * 7 / 3 = 4.2, the same as Pert(0,
  // 2, 10). Both divisions need mean apart from mode and from min.
  const double alpha1 = 2 * (mean - min) * (0.5 * (min + max) - mode) / ((mean - mode) * (max - min));
  return {alpha1, alpha1 * (max - mean) / (mean - min)};
}

// The ends of the triangle with mode `mode` whose lowFraction and highFraction points are low and high
// (Trigen): for width w the part left of the mode is the larger root of (part - d)^2 = q w part, d the
// mode's distance to low and q the tail's mass, and likewise right of it; the width is where the parts fill it.
std::pair<double, double> trigenTriangle(double low, double mode, double high, double lowFraction,
                                         double highFraction) {
  // Expanding (part - d)^2 = q w part gives part^2 - s part + d^2 = 0 with s = 2d + q w. The
  // larger root is at least d, so low and high stay inside the triangle; with q = 0 it is d
  // itself. The max guards the square root against a tiny negative from rounding.
  const auto part = [](double d, double q, double w) {
    const double s = 2 * d + q * w;
    return 0.5 * (s + std::sqrt(std::max(0.0, s * s - 4 * d * d)));
  };
  const double d1 = mode - low, d2 = high - mode;
  // Positive while the two parts together are wider than the assumed width w, zero at the width
  // sought.
  const auto excess = [&](double w) { return part(d1, lowFraction, w) + part(d2, 1 - highFraction, w) - w; };
  // The width is at least d1 + d2, so the search starts there and doubles b until the excess is no
  // longer positive. For large w the parts grow like q w, so the doubling ends only if the two
  // tails hold less than the whole mass, that is lowFraction < highFraction.
  double a = d1 + d2, b = 2 * a;
  // Without tails (fractions 0 and 1) the parts are d1 and d2 themselves, the excess is zero and
  // the given points already are the ends.
  if (excess(a) <= 0) return {low, high};
  while (excess(b) > 0) a = b, b *= 2;
  // Bisection that keeps excess(a) > 0 and excess(b) <= 0. It stops early once the middle falls on
  // an end, when no double lies between a and b.
  for (int k = 0; k < 200 && a < b; ++k) {
    const double middle = 0.5 * (a + b);
    if (middle <= a || middle >= b) break;
    (excess(middle) > 0 ? a : b) = middle;
  }
  // With low -1, mode 0, high 1 and fractions 0.1 and 0.9 the width comes to about 3.618 and left
  // to about 1.809, so the triangle runs from -1.809 to 1.809, and each tail beyond -1 and 1 holds
  // a tenth.
  const double w = 0.5 * (a + b), left = part(d1, lowFraction, w);
  return {mode - left, mode - left + w};
}

// A table family's outcomes sorted, with their cumulative probabilities.
std::pair<std::vector<double>, std::vector<double>> outcomeTable(std::vector<double> xs, std::vector<double> ws) {
  // No weights means equally likely outcomes, which is how Duniform shares this table with
  // Discrete.
  if (ws.empty()) ws.assign(xs.size(), 1.0);
  std::vector<size_t> order(xs.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices, not values, so that each weight stays with its outcome. Equal outcomes remain
  // separate entries in their given order, which does no harm: their probabilities simply follow
  // one another.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return xs[a] < xs[b]; });
  const double total = std::accumulate(ws.begin(), ws.end(), 0.0);
  std::vector<double> values, cumulative;
  double sum = 0;
  // The weights need not add up to 1. Outcomes {30, 10, 20} with weights {1, 2, 1} become {10, 20,
  // 30} with cumulative {0.5, 0.75, 1}.
  for (size_t k : order) {
    values.push_back(xs[k]);
    cumulative.push_back((sum += ws[k]) / total);
  }
  // Sets the end exactly, since the rounded sum may miss 1. It also requires at least one outcome,
  // as back() of an empty vector is undefined.
  cumulative.back() = 1;
  return {values, cumulative};
}

// Histogrm's cumulative table: equal classes between min and max, the weights' shares.
std::pair<std::vector<double>, std::vector<double>> histogramTable(double min, double max,
                                                                   const std::vector<double>& weights) {
  const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
  // The table has one point more than there are weights, starting at (min, 0). Weights {1, 3}
  // between 0 and 10 give points {0, 5, 10} with cumulative {0, 0.25, 1}.
  std::vector<double> xs{min}, ps{0};
  double sum = 0;
  for (size_t k = 0; k < weights.size(); ++k) {
    // The last point is max and 1 as given, not computed, so rounding can't move the end of the
    // range.
    xs.push_back(k + 1 == weights.size() ? max : min + (max - min) * double(k + 1) / double(weights.size()));
    ps.push_back(k + 1 == weights.size() ? 1.0 : (sum += weights[k]) / total);
  }
  return {xs, ps};
}

// --- Straight-line C++ ------------------------------------------------------------------------------

// One input's sampler: what it declares once (its distribution, tables, band) and the expression of its
// sample at the uniform `uniform(state)`.
struct CppSampler {
  // Goes to namespace scope in the generated source, so it is built once and not at every draw. It
  // stays empty for families that need only a formula, such as IntUniform or Loglogistic.
  std::string declarations;
  // Goes into the body of the generated Inputs function, where `state` is the parameter it draws
  // from.
  std::string sample;
};

// Picks the sampler by the family's name and reads its parameters by position, without checking
// how many there are. k makes the declared names unique (d0, d0Low, d0X). Each sample uses one
// uniform, whatever the family, so one pass over the inputs moves the generator on by one step per
// input.
CppSampler cppSampler(const ModelInput& input, int k) {
  const std::string d = "d" + std::to_string(k), u = "uniform(state)";
  const std::vector<double>& p = input.numbers;
  const std::string& family = input.family;
  CppSampler s;
  // A Boost distribution `type` of the arguments, its quantile at the uniform.
  const auto boost = [&](const std::string& type, const std::string& arguments) {
    // `bm` and `Policy` come from the prelude that straightLineSource writes. quantile and cdf are
    // written unqualified, because argument-dependent lookup finds them in boost::math through the
    // distribution's type.
    s.declarations = "const bm::" + type + "<double, Policy> " + d + "(" + arguments + ");\n";
    s.sample = "quantile(" + d + ", " + u + ")";
  };
  // The same restricted to [low, high]: the quantile over the band of the cumulative between them.
  const auto truncated = [&](const std::string& type, const std::string& arguments, double low, double high) {
    // boost must run first: it assigns the declarations, and the band appended after it calls cdf
    // on the distribution declared there.
    boost(type, arguments);
    s.declarations += "const double " + d + "Low = cdf(" + d + ", " + real(low) + "), " + d + "Width = cdf(" + d +
                      ", " + real(high) + ") - " + d + "Low;\n";
    // Maps the uniform into the band, so no draw is rejected. For a standard normal between -1 and
    // 1, Low is 0.1587 and Width 0.6827; u = 0.5 gives 0.5 and so the sample 0.
    s.sample = "quantile(" + d + ", " + d + "Low + " + d + "Width * " + u + ")";
  };
  const auto scaledBeta = [&](std::pair<double, double> shapes, double min, double max) {
    // The Boost beta lives on [0, 1]; its quantile is then stretched to min + (max - min) *
    // quantile.
    boost("beta_distribution", real(shapes.first) + ", " + real(shapes.second));
    s.sample = real(min) + " + " + real(max - min) + " * " + s.sample;
  };
  // A piecewise-linear cumulative through the points (xs, ps).
  const auto cumulative = [&](const std::pair<std::vector<double>, std::vector<double>>& table) {
    // An interval of zero probability can't cause a division by zero in inverseCumulative: u is
    // above 0 and the search stops at the first point whose cumulative reaches u, so the point
    // before it lies strictly lower.
    s.declarations =
        "const double " + d + "X[] = {" + join(table.first) + "}, " + d + "P[] = {" + join(table.second) + "};\n";
    s.sample = "inverseCumulative(" + d + "P, " + d + "X, " + std::to_string(table.first.size()) + ", " + u + ")";
  };
  const auto outcomes = [&](const std::pair<std::vector<double>, std::vector<double>>& table) {
    s.declarations =
        "const double " + d + "X[] = {" + join(table.first) + "}, " + d + "P[] = {" + join(table.second) + "};\n";
    // outcome takes X before P, inverseCumulative P before X. Both are plain double pointers, so a
    // swap would compile.
    s.sample = "outcome(" + d + "X, " + d + "P, " + std::to_string(table.first.size()) + ", " + u + ")";
  };
  if (family == "Beta") {
    boost("beta_distribution", join(p));
  } else if (family == "BetaGeneral") {
    scaledBeta({p[0], p[1]}, p[2], p[3]);
  } else if (family == "BetaSubj") {
    scaledBeta(betaSubjShapes(p[0], p[1], p[2], p[3]), p[0], p[3]);
  } else if (family == "Pert") {
    scaledBeta(pertShapes(p[0], p[1], p[2]), p[0], p[2]);
  } else if (family == "Binomial") {
    // For Binomial, and likewise Hypergeo, Negbin and Poisson, whole numbers come from the
    // Policy's integer_round_up: the quantile is the smallest count whose cumulative probability
    // reaches the uniform.
    boost("binomial_distribution", join(p));
  } else if (family == "Chisq") {
    boost("chi_squared_distribution", join(p));
  } else if (family == "Cumul") {
    // The arrays hold the inner points only, so the ends are added with probabilities 0 and 1.
    // Range 0 to 10 with the point 4 at 0.5 gives X {0, 4, 10} and P {0, 0.5, 1}; u = 0.75 then
    // yields 4 + 6 * 0.25 / 0.5 = 7.
    std::vector<double> xs{p[0]}, ps{0};
    xs.insert(xs.end(), input.arrays[0].begin(), input.arrays[0].end());
    ps.insert(ps.end(), input.arrays[1].begin(), input.arrays[1].end());
    xs.push_back(p[1]);
    ps.push_back(1);
    cumulative({xs, ps});
  } else if (family == "Histogrm") {
    cumulative(histogramTable(p[0], p[1], input.arrays[0]));
  } else if (family == "General") {
    // The density falls to zero at both ends, which the arrays leave out. The weights need no
    // scaling, because inverseDensity multiplies the uniform by the area it sums itself.
    std::vector<double> xs{p[0]}, ws{0};
    xs.insert(xs.end(), input.arrays[0].begin(), input.arrays[0].end());
    ws.insert(ws.end(), input.arrays[1].begin(), input.arrays[1].end());
    xs.push_back(p[1]);
    ws.push_back(0);
    s.declarations = "const double " + d + "X[] = {" + join(xs) + "}, " + d + "W[] = {" + join(ws) + "};\n";
    s.sample = "inverseDensity(" + d + "X, " + d + "W, " + std::to_string(xs.size()) + ", " + u + ")";
  } else if (family == "Discrete") {
    outcomes(outcomeTable(input.arrays[0], input.arrays[1]));
  } else if (family == "Duniform") {
    outcomes(outcomeTable(input.arrays[0], {}));
  } else if (family == "Erf") {
    // The density is proportional to exp(-(h x)^2), a normal of mean 0 and standard deviation 1 /
    // (h sqrt 2); h = 1 gives 0.7071.
    boost("normal_distribution", "0.0, " + real(1 / (p[0] * std::numbers::sqrt2)));
  } else if (family == "Erlang" || family == "Gamma") {
    boost("gamma_distribution", join(p));
  } else if (family == "Expon") {
    // Boost wants the rate, while the parameter is the mean, hence the reciprocal. NumPy takes the
    // mean as it is.
    boost("exponential_distribution", real(1 / p[0]));
  } else if (family == "Texpon") {
    truncated("exponential_distribution", real(1 / p[0]), p[1], p[2]);
  } else if (family == "Extvalue") {
    boost("extreme_value_distribution", join(p));
  } else if (family == "Geomet") {  // Boost's quantile is the continuous one: the failures are its ceiling
    // With success probability 0.5 and u = 0.6, the uniform lies between the cumulative 0.5 at 0
    // failures and 0.75 at 1, and the ceiling gives 1.
    boost("geometric_distribution", join(p));
    s.sample = "std::ceil(" + s.sample + ")";
  } else if (family == "Hypergeo") {  // sample, relevant, population: Boost's order is relevant, sample, population
    // Boost takes these counts as unsigned, hence whole and the suffix. Numbers {5, 20, 100} are
    // written "20u, 5u, 100u".
    boost("hypergeometric_distribution", whole(p[1]) + "u, " + whole(p[0]) + "u, " + whole(p[2]) + "u");
  } else if (family == "IntUniform") {
    // For 1 to 6 this is 0.0 + ceil(6.0 * u), so u = 0.5 gives 3. It relies on the uniform being
    // above 0: a zero would give the value just below the range.
    s.sample = real(p[0] - 1) + " + std::ceil(" + real(p[1] - p[0] + 1) + " * " + u + ")";
  } else if (family == "Invgauss") {
    boost("inverse_gaussian_distribution", join(p));
  } else if (family == "Logistic") {
    boost("logistic_distribution", join(p));
  } else if (family == "Loglogistic") {
    s.sample = "loglogistic(" + join(p) + ", " + u + ")";
  } else if (family == "Lognorm") {
    const auto [mu, sigma] = lognormalParameters(p[0], p[1]);
    boost("lognormal_distribution", real(mu) + ", " + real(sigma));
  } else if (family == "Tlognorm") {
    // Mean and standard deviation describe the variable before it is cut to [p[2], p[3]]; the cut
    // sample has others.
    const auto [mu, sigma] = lognormalParameters(p[0], p[1]);
    truncated("lognormal_distribution", real(mu) + ", " + real(sigma), p[2], p[3]);
  } else if (family == "Lognorm2") {
    // Here the parameters already are those of the logarithm, so no conversion as for Lognorm.
    boost("lognormal_distribution", join(p));
  } else if (family == "Negbin") {
    boost("negative_binomial_distribution", join(p));
  } else if (family == "Normal") {
    boost("normal_distribution", join(p));
  } else if (family == "Tnormal") {
    truncated("normal_distribution", real(p[0]) + ", " + real(p[1]), p[2], p[3]);
  } else if (family == "Pareto") {  // theta the shape, alpha the scale
    boost("pareto_distribution", real(p[1]) + ", " + real(p[0]));
  } else if (family == "Pareto2") {
    s.sample = "lomax(" + join(p) + ", " + u + ")";
  } else if (family == "Tpareto2") {
    // The same band as in `truncated`, written by hand because this family is sampled through the
    // prelude's lomax helpers and not through a Boost distribution.
    s.declarations = "const double " + d + "Low = lomaxCdf(" + real(p[0]) + ", " + real(p[1]) + ", " + real(p[2]) +
                     "), " + d + "Width = lomaxCdf(" + real(p[0]) + ", " + real(p[1]) + ", " + real(p[3]) + ") - " + d +
                     "Low;\n";
    s.sample = "lomax(" + real(p[0]) + ", " + real(p[1]) + ", " + d + "Low + " + d + "Width * " + u + ")";
  } else if (family == "Pearson5") {
    boost("inverse_gamma_distribution", join(p));
  } else if (family == "Pearson6") {
    s.sample = "betaPrime(" + join(p) + ", " + u + ")";
  } else if (family == "Poisson") {
    boost("poisson_distribution", join(p));
  } else if (family == "Rayleigh") {
    boost("rayleigh_distribution", join(p));
  } else if (family == "Student") {
    boost("students_t_distribution", join(p));
  } else if (family == "Triang") {
    boost("triangular_distribution", join(p));
  } else if (family == "Trigen") {
    // The two fractions arrive as percentages: 10 and 90 become 0.1 and 0.9.
    const auto [min, max] = trigenTriangle(p[0], p[1], p[2], p[3] / 100, p[4] / 100);
    boost("triangular_distribution", real(min) + ", " + real(p[1]) + ", " + real(max));
  } else if (family == "Uniform") {
    boost("uniform_distribution", join(p));
  } else if (family == "Weibull") {
    boost("weibull_distribution", join(p));
  } else {
    // A family added to the model needs a branch here and one in numpySampler, otherwise
    // generation stops with this exception.
    throw std::invalid_argument("no straight-line sampler for the family " + family);
  }
  return s;
}

// --- NumPy ------------------------------------------------------------------------------------------

std::string list(const std::vector<double>& xs) { return "[" + join(xs) + "]"; }

// One input's chunk of `n` samples.
std::string numpySampler(const ModelInput& input) {
  const std::vector<double>& p = input.numbers;
  const std::string& family = input.family;
  // Appends the sample count, so every Python helper called through it takes n last. The arguments
  // must not be empty, or the text would read "f(, n)".
  const auto call = [](const std::string& f, const std::string& arguments) { return f + "(" + arguments + ", n)"; };
  // Each array comes with a leading ", " to follow the scalar parameters.
  const auto arrays = [&] {
    std::string text;
    for (const std::vector<double>& a : input.arrays) text += ", " + list(a);
    return text;
  };
  if (family == "Beta") return call("random.beta", join(p));
  if (family == "BetaGeneral") return call("scaledBeta", join(p));
  if (family == "BetaSubj") return call("betaSubj", join(p));
  if (family == "Pert") return call("pert", join(p));
  if (family == "Binomial") return call("random.binomial", whole(p[0]) + ", " + real(p[1]));
  if (family == "Chisq") return call("random.chisquare", join(p));
  if (family == "Cumul") return call("cumul", join(p) + arrays());
  // Discrete has no scalar parameters before its arrays, so the first ", " is cut off.
  if (family == "Discrete") return call("discrete", join(p) + arrays().substr(2));
  if (family == "Duniform") return call("random.choice", list(input.arrays[0]));
  if (family == "Erf") return call("random.normal", "0.0, 1 / (" + real(p[0]) + " * np.sqrt(2))");
  if (family == "Erlang" || family == "Gamma") return call("random.gamma", join(p));
  if (family == "Expon") return call("random.exponential", join(p));
  if (family == "Extvalue") return call("random.gumbel", join(p));
  if (family == "General") return call("general", join(p) + arrays());
  if (family == "Geomet") return call("random.geometric", join(p)) + " - 1";  // failures before the success
  if (family == "Histogrm") return call("histogrm", join(p) + arrays());
  // NumPy counts the relevant and the other items separately: {5, 20, 100} becomes 20, 80, 5.
  if (family == "Hypergeo")  // sample, relevant, population
    return call("random.hypergeometric", whole(p[1]) + ", " + whole(p[2] - p[1]) + ", " + whole(p[0]));
  // NumPy's upper bound is exclusive, hence the + 1: 1 to 6 is written as integers(1, 7, n).
  if (family == "IntUniform") return call("random.integers", whole(p[0]) + ", " + whole(p[1] + 1));
  if (family == "Invgauss") return call("random.wald", join(p));
  if (family == "Logistic") return call("random.logistic", join(p));
  if (family == "Loglogistic") return call("loglogistic", join(p));
  if (family == "Lognorm") return call("lognorm", join(p));
  if (family == "Lognorm2") return call("random.lognormal", join(p));
  if (family == "Negbin") return call("random.negative_binomial", join(p));
  if (family == "Normal") return call("random.normal", join(p));
  // NumPy's pareto draws the Lomax form, which starts at 0. Adding 1 and scaling gives the classic
  // Pareto starting at its scale; Pareto2 is the Lomax form itself and needs the scale alone.
  if (family == "Pareto") return real(p[1]) + " * (1 + " + call("random.pareto", real(p[0])) + ")";
  if (family == "Pareto2") return real(p[0]) + " * " + call("random.pareto", real(p[1]));
  // The reciprocal of a gamma variable, scaled. Pearson6 is likewise the scaled ratio of two
  // independent gammas, where the C++ inverts one beta.
  if (family == "Pearson5") return real(p[1]) + " / " + call("random.gamma", real(p[0]) + ", 1.0");
  if (family == "Pearson6")
    return real(p[2]) + " * " + call("random.gamma", real(p[0]) + ", 1.0") + " / " +
           call("random.gamma", real(p[1]) + ", 1.0");
  if (family == "Poisson") return call("random.poisson", join(p));
  if (family == "Rayleigh") return call("random.rayleigh", join(p));
  if (family == "Student") return call("random.standard_t", join(p));
  // The truncated families pass a function of k, not an array, because the Python helper calls it
  // again with the number of samples that fell outside. The band must hold some probability, or
  // that loop would not end.
  if (family == "Texpon")
    return call("truncated", "lambda k: random.exponential(" + real(p[0]) + ", k), " + real(p[1]) + ", " + real(p[2]));
  if (family == "Tlognorm")
    return call("truncated",
                "lambda k: lognorm(" + real(p[0]) + ", " + real(p[1]) + ", k), " + real(p[2]) + ", " + real(p[3]));
  if (family == "Tnormal")
    return call("truncated", "lambda k: random.normal(" + real(p[0]) + ", " + real(p[1]) + ", k), " + real(p[2]) +
                                 ", " + real(p[3]));
  if (family == "Tpareto2")
    return call("truncated", "lambda k: " + real(p[0]) + " * random.pareto(" + real(p[1]) + ", k), " + real(p[2]) +
                                 ", " + real(p[3]));
  if (family == "Triang") return call("random.triangular", join(p));
  if (family == "Trigen") {  // the triangle whose low and high points those are, solved once here
    const auto [min, max] = trigenTriangle(p[0], p[1], p[2], p[3] / 100, p[4] / 100);
    return call("random.triangular", real(min) + ", " + real(p[1]) + ", " + real(max));
  }
  if (family == "Uniform") return call("random.uniform", join(p));
  // NumPy's weibull takes only the shape, so the scale is multiplied in.
  if (family == "Weibull") return real(p[1]) + " * " + call("random.weibull", real(p[0]));
  throw std::invalid_argument("no NumPy sampler for the family " + family);
}

}  // namespace

// Builds the source in the order C++ needs: prelude, lookup tables, the inputs' distributions, the
// parts with the statements, then two functions visible outside. The one named `function` +
// "Inputs" fills `in` from the generator's state; the one named `function` reads `in` and fills
// `c`. Both arrays belong to the caller, who must draw the inputs first.
std::string straightLineSource(const RealisticModel& model, const std::string& function) {
  // Some prelude details matter. uniform adds half a step before scaling, so its smallest value is
  // 2^-54 and not 0. inverseDensity writes the quadratic's root with the slope only under the
  // square root, so a flat piece works too: w = 2, slope 0 and remaining area r = 1 give 2 / (2 +
  // 2) = 0.5. npv discounts its first value by one full period. pmt, fv and pv divide by the rate
  // or by f - 1, so the rate must not be 0.
  std::string out =
      "// Generated by realistic_model_codegen: one model of the realistic mix as straight-line code, and the\n"
      "// sampling of its inputs: each its family's quantile at a uniform.\n"
      "#include <algorithm>\n#include <cmath>\n#include <cstdint>\n\n"
      "// Boost.Math's tables (factorials among them) as static data: as constexpr locals GCC builds them on the\n"
      "// stack at every call of the incomplete beta and gamma.\n"
      "#ifndef BOOST_NO_CXX14_CONSTEXPR\n#define BOOST_NO_CXX14_CONSTEXPR\n#endif\n"
      "#include <boost/math/distributions.hpp>\n#include <boost/math/special_functions/beta.hpp>\n\n"
      "namespace {\n"
      "namespace bm = boost::math;\n"
      "namespace bp = boost::math::policies;\n"
      "// Doubles throughout, no exceptions (the parameters are known good), discrete quantiles rounded up.\n"
      "using Policy = bp::policy<bp::domain_error<bp::ignore_error>, bp::pole_error<bp::ignore_error>,\n"
      "    bp::overflow_error<bp::ignore_error>, bp::underflow_error<bp::ignore_error>,\n"
      "    bp::evaluation_error<bp::ignore_error>, bp::rounding_error<bp::ignore_error>,\n"
      "    bp::indeterminate_result_error<bp::ignore_error>, bp::promote_double<false>,\n"
      "    bp::discrete_quantile<bp::integer_round_up>>;\n"
      "// splitmix64: a uniform in (0, 1), every quantile finite.\n"
      "inline double uniform(std::uint64_t& state) {\n"
      "  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);\n"
      "  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;\n"
      "  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;\n"
      "  return (double((z ^ (z >> 31)) >> 11) + 0.5) * 0x1p-53;\n}\n"
      "// The piecewise-linear cumulative through (x[k], p[k]) inverted at u.\n"
      "inline double inverseCumulative(const double* p, const double* x, int n, double u) {\n"
      "  int k = 1; while (k < n - 1 && p[k] < u) ++k;\n"
      "  return x[k - 1] + (x[k] - x[k - 1]) * (u - p[k - 1]) / (p[k] - p[k - 1]); }\n"
      "// The piecewise-linear density through (x[k], w[k]) (zero at both ends) inverted at u.\n"
      "inline double inverseDensity(const double* x, const double* w, int n, double u) {\n"
      "  double area = 0; for (int k = 0; k + 1 < n; ++k) area += 0.5 * (w[k] + w[k + 1]) * (x[k + 1] - x[k]);\n"
      "  double r = u * area; int k = 0;\n"
      "  for (; k + 2 < n; ++k) { const double piece = 0.5 * (w[k] + w[k + 1]) * (x[k + 1] - x[k]);\n"
      "    if (piece >= r) break; r -= piece; }\n"
      "  const double slope = (w[k + 1] - w[k]) / (x[k + 1] - x[k]);\n"
      "  return x[k] + 2 * r / (w[k] + std::sqrt(w[k] * w[k] + 2 * slope * r)); }\n"
      "// The first outcome whose cumulative probability reaches u.\n"
      "inline double outcome(const double* x, const double* p, int n, double u) {\n"
      "  int k = 0; while (k < n - 1 && p[k] < u) ++k; return x[k]; }\n"
      "inline double loglogistic(double location, double scale, double shape, double u) {\n"
      "  return location + scale * std::pow(u / (1 - u), 1 / shape); }\n"
      "// Pareto II (Lomax) of scale b and shape q.\n"
      "inline double lomax(double b, double q, double u) { return b * std::expm1(-std::log1p(-u) / q); }\n"
      "inline double lomaxCdf(double b, double q, double x) { return -std::expm1(-q * std::log1p(x / b)); }\n"
      "// Pearson VI: Z / (1 - Z) for Z of the beta of the shapes, scaled.\n"
      "inline double betaPrime(double a1, double a2, double scale, double u) {\n"
      "  double complement = 0; const double z = bm::ibeta_inv(a1, a2, u, &complement, Policy());\n"
      "  return scale * z / complement; }\n"
      "inline double sumOf(const double* x, int n) { double s = 0; for (int k = 0; k < n; ++k) s += x[k]; return s; }\n"
      "inline double npv(double rate, const double* x, int stride, int n) {\n"
      "  double s = 0, f = 1; for (int k = 0; k < n; ++k) { f *= 1 + rate; s += x[k * stride] / f; } return s; }\n"
      "inline double dot(const double* x, const double* y, int n) { double s = 0; for (int k = 0; k < n; ++k) s += "
      "x[k] * y[k]; return s; }\n"
      "inline double pmt(double r, double n, double pv) { const double f = std::pow(1 + r, n); return -pv * r * f / (f "
      "- 1); }\n"
      "inline double fv(double r, double n, double p, double pv) { const double f = std::pow(1 + r, n); return -(pv * "
      "f + p * (f - 1) / r); }\n"
      "inline double pv(double r, double n, double p) { return -p * (1 - std::pow(1 + r, -n)) / r; }\n"
      "inline double lnPositive(double d) { return d > 0 ? std::log(d) : 0.0; }\n"
      "inline double choose3(double a, double p, double q, double r) {\n"
      "  const double k = std::fmod(std::floor(a), 3); return k == 0 ? p : k == 1 ? q : r; }\n"
      "const double tableN[] = {";
  // The last row closes the array instead of adding a comma. numpySource builds its tables from
  // the same expressions, so both baselines look up the same figures.
  for (int k = 0; k < kModelTableRows; ++k) out += number(1 + 0.1 * k) + (k + 1 < kModelTableRows ? "," : "};\n");
  out += "const double tableO[] = {";
  for (int k = 0; k < kModelTableRows; ++k) out += number(2 - 0.05 * k) + (k + 1 < kModelTableRows ? "," : "};\n");
  // Row = v / 0.5 cut to an integer: v = 1.3 gives 2.6, so row 2 with key 1. Only the upper side
  // is clamped; the statements must keep v above -0.5, from where the cut still yields row 0.
  out +=
      "// The last row whose key (0, 0.5, 1 ...) is at most v.\n"
      "inline int lookupRow(double v) { return std::min(int(v / 0.5), " +
      std::to_string(kModelTableRows - 1) + "); }\n";
  // The inputs' distributions, made once; then the draws.
  std::string draws;
  // One pass fills two texts: declarations go out at once at namespace scope, draws wait for the
  // body of the Inputs function. distributions[k] and inputs[k] must describe the same input. The
  // formula ends up in a line comment, so it must not contain a line break.
  for (size_t k = 0; k < model.distributions.size(); ++k) {
    const CppSampler sampler = cppSampler(model.distributions[k], int(k));
    out += sampler.declarations;
    draws += "  in[" + std::to_string(k) + "] = " + sampler.sample + ";  // " + model.inputs[k].formula + "\n";
  }
  // Chunks of statements keep the compiler's time and memory in bounds for large models.
  constexpr size_t kChunk = 2000;
  // Rounds up: 4500 statements make 3 parts, the last with 500. Without statements there are no
  // parts and the generated function is empty.
  const size_t chunks = (model.cppStatements.size() + kChunk - 1) / kChunk;
  for (size_t part = 0; part < chunks; ++part) {
    // noinline keeps the compiler from merging the parts into one huge function again. Parts share
    // nothing but `in` and `c`, so a statement can use an earlier part's result only through `c`,
    // not through a local variable.
    out += "__attribute__((noinline)) void part" + std::to_string(part) + "(const double* in, double* c) {\n";
    for (size_t i = part * kChunk; i < std::min(model.cppStatements.size(), (part + 1) * kChunk); ++i)
      out += "  " + model.cppStatements[i] + "\n";
    // A part may read no input at all; the cast avoids the unused-parameter warning.
    out += "  (void)in;\n}\n";
  }
  // Closing the unnamed namespace first gives the two functions external linkage, while helpers,
  // tables and distributions stay private to the generated file.
  out += "}  // namespace\n\nvoid " + function + "Inputs(std::uint64_t& state, double* in) {\n" + draws + "}\n\n";
  out += "void " + function + "(const double* in, double* c) {\n";
  // The calls keep the order of the statements, since later cells may read earlier ones from `c`.
  for (size_t part = 0; part < chunks; ++part) out += "  part" + std::to_string(part) + "(in, c);\n";
  out += "}\n";
  return out;
}

// Writes a complete script that takes the iteration count as its argument: helpers, `inputs` to
// draw a chunk, `model` to compute it, then a timed loop. The generator's seed is fixed, so runs
// with the same NumPy repeat the same samples. `chunk` must be positive, as it is the step of the
// loop's range.
std::string numpySource(const RealisticModel& model, int chunk) {
  std::string out =
      "# Generated from the realistic model: its formulas as NumPy over chunks of iterations, each input drawn\n"
      "# from its own family.\n"
      "import sys, time\nimport numpy as np\n"
      "random = np.random.default_rng(1)\n"
      "tableN = np.array([";
  for (int k = 0; k < kModelTableRows; ++k) out += number(1 + 0.1 * k) + (k + 1 < kModelTableRows ? "," : "])\n");
  out += "tableO = np.array([";
  for (int k = 0; k < kModelTableRows; ++k) out += number(2 - 0.05 * k) + (k + 1 < kModelTableRows ? "," : "])\n");
  // lnPositive replaces non-positive values by 1.0 before the logarithm, because np.where
  // evaluates both branches and would warn. general uses 1 - random, which lies in (0, 1]: a zero
  // r in the first piece, where the weight is 0, would give 0 / 0. npv has its rate of 8 percent
  // written in, where the C++ helper takes it as an argument.
  out +=
      "def lookupRow(v):\n  return np.minimum((v / 0.5).astype(np.int64), " + std::to_string(kModelTableRows - 1) +
      ")\n"
      "def npv(rows):\n  return sum(rows[k] / 1.08 ** (k + 1) for k in range(len(rows)))\n"
      "def pmt(r, n, pv):\n  f = (1 + r) ** n\n  return -pv * r * f / (f - 1)\n"
      "def fv(r, n, p, pv):\n  f = (1 + r) ** n\n  return -(pv * f + p * (f - 1) / r)\n"
      "def pv(r, n, p):\n  return -p * (1 - (1 + r) ** -n) / r\n"
      "def lnPositive(d):\n  return np.where(d > 0, np.log(np.where(d > 0, d, 1.0)), 0.0)\n"
      "def choose3(a, p, q, r):\n  k = np.mod(np.floor(a), 3)\n  return np.where(k == 0, p, np.where(k == 1, q, r))\n"
      "# The families NumPy has no sampler of, from those it has.\n"
      "def scaledBeta(a1, a2, low, high, n):\n  return low + (high - low) * random.beta(a1, a2, n)\n"
      "def pert(low, mode, high, n):\n  w = high - low\n"
      "  return scaledBeta(1 + 4 * (mode - low) / w, 1 + 4 * (high - mode) / w, low, high, n)\n"
      "def betaSubj(low, mode, mean, high, n):\n"
      "  a1 = 2 * (mean - low) * ((low + high) / 2 - mode) / ((mean - mode) * (high - low))\n"
      "  return scaledBeta(a1, a1 * (high - mean) / (mean - low), low, high, n)\n"
      "def lognorm(mean, sd, n):\n  s2 = np.log1p((sd / mean) ** 2)\n"
      "  return random.lognormal(np.log(mean) - s2 / 2, np.sqrt(s2), n)\n"
      "def loglogistic(location, scale, shape, n):\n  u = random.random(n)\n"
      "  return location + scale * (u / (1 - u)) ** (1 / shape)\n"
      "def truncated(draw, low, high, n):  # drawn again where outside\n  x = draw(n)\n"
      "  out = (x < low) | (x > high)\n  while out.any():\n    x[out] = draw(int(out.sum()))\n"
      "    out = (x < low) | (x > high)\n  return x\n"
      "def cumul(low, high, xs, ps, n):\n  return np.interp(random.random(n), [0, *ps, 1], [low, *xs, high])\n"
      "def histogrm(low, high, weights, n):\n  ps = np.concatenate(([0], np.cumsum(weights))) / np.sum(weights)\n"
      "  return np.interp(random.random(n), ps, np.linspace(low, high, len(weights) + 1))\n"
      "def general(low, high, xs, ws, n):  # the linear density's inverse within the piece each falls in\n"
      "  x = np.array([low, *xs, high], dtype=float)\n  w = np.array([0, *ws, 0], dtype=float)\n"
      "  areas = (w[:-1] + w[1:]) / 2 * np.diff(x)\n  ends = np.cumsum(areas)\n"
      "  r = (1 - random.random(n)) * ends[-1]\n  k = np.minimum(np.searchsorted(ends, r), len(areas) - 1)\n"
      "  r -= ends[k] - areas[k]\n  slope = (w[k + 1] - w[k]) / (x[k + 1] - x[k])\n"
      "  return x[k] + 2 * r / (w[k] + np.sqrt(w[k] ** 2 + 2 * slope * r))\n"
      "def discrete(xs, ws, n):\n  return random.choice(xs, n, p=np.array(ws) / np.sum(ws))\n"
      "def inputs(i, n):\n";
  // Each draw is copied into a row of the preallocated array, which also turns integer samples
  // into doubles. The row number is the input's index, as in the C++.
  for (size_t k = 0; k < model.distributions.size(); ++k)
    out += "  i[" + std::to_string(k) + "] = " + numpySampler(model.distributions[k]) + "  # " +
           model.inputs[k].formula + "\n";
  // Python needs a body here, so the model must have at least one NumPy statement.
  out += "def model(i, c):\n";
  for (const std::string& statement : model.numpyStatements) out += "  " + statement + "\n";
  // A full chunk is computed each time, and only its first n columns are kept: 2500 iterations in
  // chunks of 1000 run three times, the last keeping 500. The clock starts after the arrays are
  // allocated and covers sampling as well as formulas. `i` has kModelInputs rows, so the model
  // must not have more distributions than that.
  out += "iterations = int(sys.argv[1])\nchunk = " + std::to_string(chunk) +
         "\n"
         "i = np.empty((" +
         std::to_string(kModelInputs) +
         ", chunk))\n"
         "c = np.empty((" +
         std::to_string(model.formulaCount) +
         ", chunk))\n"
         "outputs = np.empty((" +
         std::to_string(kModelOutputs) +
         ", iterations))\n"
         "start = time.perf_counter()\n"
         "for first in range(0, iterations, chunk):\n"
         "  inputs(i, chunk)\n"
         "  model(i, c)\n"
         "  n = min(chunk, iterations - first)\n"
         "  outputs[:, first:first + n] = c[[";
  // The output cells are row numbers of `c`, picked in this order into the rows of `outputs`;
  // there must be kModelOutputs of them for the shapes to agree.
  for (size_t k = 0; k < model.outputCells.size(); ++k) out += (k ? "," : "") + std::to_string(model.outputCells[k]);
  // The script prints its speed in iterations per second, not the model's results.
  out += "], :n]\nprint(iterations / (time.perf_counter() - start))\n";
  return out;
}

}  // namespace vexa::bench
