// The family units of the fittable distributions: for each family its log-likelihood, its estimator for
// samples and, where it has one, its start for curve fits. Shared helpers for their sums come first.
#pragma once

#include <cstdint>
#include <vector>

#include "dist_object.h"
#include "fit_result.h"
#include "input_data_set.h"
#include "numerics.h"

namespace tailrix {

// Calls f(x, weight) for every distinct value; the weight is its count for discrete data, else 1.
template <typename F>
void ForEachValue(const InputDataSet& input, F f) {
  for (int32_t i = 0; i < input.numPoints; ++i)
    f(input.values[static_cast<std::size_t>(i)], input.discrete ? input.counts[static_cast<std::size_t>(i)] : 1.0);
}

// The sum of g(x) over the observations.
template <typename G>
double SumOver(const InputDataSet& input, G g) {
  double sum = 0;
  ForEachValue(input, [&](double x, double weight) { sum += weight * g(x); });
  return sum;
}

// The value, or NotAvailableValue when a floating-point fault was seen since the last reset.
inline double UnlessFault(double value) { return FPErrorOccurred() ? NotAvailableValue : value; }

using FitSampleFunction = int16_t (*)(const InputDataSet&, FitResultRecord&);
using CurveStartFunction = int16_t (*)(const InputDataSet&, DistObject&, DistObject&);

// The roots of f between neighbouring points of an ascending grid where f changes sign, each found by
// FindRoot inside its bracket (f is NotAvailableValue outside it). cancel is set when Esc was pressed.
std::vector<double> RootsOnGrid(const std::vector<double>& grid, double tolerance, const RootFunction& f,
                                int16_t& cancel);

// Distances from a data edge on which the searches below bracket a maximum: sd x 10^(k/perDecade) from
// 1E-9 sd to 100 sd, ascending.
std::vector<double> EdgeDistances(double sd, int perDecade = 4);

// The largest proper maximum of f over an ascending grid: a grid point whose value is finite (neither
// NotAvailableValue nor PlusInfinityValue) and not below the finite values on either side of it, refined
// between them. Answers the
// point with its value in value, or NotAvailableValue when the grid holds no such point or Esc was pressed
// (then cancel is 1).
double MaximumOnGrid(const std::vector<double>& grid, const RootFunction& f, double& value, int16_t& cancel);

// Of two points beyond a data edge, the one with the larger likelihood: the estimator's own (own, with
// NotAvailableValue when its search failed or ended on no proper fit) or the largest proper maximum of the
// likelihood on edge + direction x EdgeDistances(sd). The own point is kept unless the other is better by
// more than rounding. NotAvailableValue when neither is usable; cancel is 1 when Esc was pressed.
double BetterBeyondEdge(double edge, double direction, double sd, double own, const RootFunction& logLAt,
                        int16_t& cancel);

// True when a value counts as a likelihood: neither NotAvailableValue nor the infinite one of a boundary.
inline bool IsProperLogL(double logL) { return !IsSpecialValue(logL) && std::isfinite(logL); }

// The start of a shifted family's curve fit: the fixed lower bound held, else the data minimum varied.
double ShiftCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps, double stepFactor);

// BetaGeneral and Binomial.
double BetaGeneralLogL(const InputDataSet& input, double a1, double a2, double a, double b);
int16_t BetaGeneralSolveShapes(const InputDataSet& input, double a, double b, double& alpha1, double& alpha2);
int16_t BetaGeneralFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t BetaGeneralCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double BinomialLogL(const InputDataSet& input, double n, double p);
int16_t BinomialFitSample(const InputDataSet& input, FitResultRecord& result);

// Chisq and Erlang.
double ChisqLogL(const InputDataSet& input, double s, double nu);
int16_t ChisqFitSample(const InputDataSet& input, FitResultRecord& result);
double ErlangLogL(const InputDataSet& input, double s, double m, double beta);
int16_t ErlangFitSample(const InputDataSet& input, FitResultRecord& result);

// Erf, Expon and Extvalue.
double ErfLogL(const InputDataSet& input, double h);
int16_t ErfFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t ErfCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double ExponLogL(const InputDataSet& input, double s, double beta);
int16_t ExponFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t ExponCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double ExtvalueLogL(const InputDataSet& input, double a, double b);
int16_t ExtvalueFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t ExtvalueCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);

// The discrete families.
double GeometLogL(const InputDataSet& input, double p);
int16_t GeometFitSample(const InputDataSet& input, FitResultRecord& result);
double HypergeoLogL(const InputDataSet& input, double n, double D, double M);
int16_t HypergeoFitSample(const InputDataSet& input, FitResultRecord& result);
double IntUniformLogL(const InputDataSet& input, double min, double max);
int16_t IntUniformFitSample(const InputDataSet& input, FitResultRecord& result);
double NegbinLogL(const InputDataSet& input, double s, double p);
int16_t NegbinFitSample(const InputDataSet& input, FitResultRecord& result);
double PoissonLogL(const InputDataSet& input, double lambda);
int16_t PoissonFitSample(const InputDataSet& input, FitResultRecord& result);

// Logistic, Normal, Student and Uniform.
double LogisticLogL(const InputDataSet& input, double alpha, double beta);
int16_t LogisticFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t LogisticCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double NormalLogL(const InputDataSet& input, double mu, double sigma);
int16_t NormalFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t NormalCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double StudentLogL(const InputDataSet& input, double nu);
int16_t StudentFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t StudentFitCurve(const InputDataSet& input, FitResultRecord& result);
double UniformLogL(const InputDataSet& input, double min, double max);
int16_t UniformFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t UniformCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);

// Triang.
double TriangLogL(const InputDataSet& input, double a, double c, double b);
int16_t TriangFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t TriangCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);

// Gamma, Pearson5, Invgauss and Pearson6.
double GammaLogL(const InputDataSet& input, double s, double alpha, double beta);
int16_t GammaFitFixedShift(const InputDataSet& input, double s, double& alpha, double& beta);
int16_t GammaFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t GammaCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double Pearson5LogL(const InputDataSet& input, double s, double alpha, double beta);
int16_t Pearson5FitSample(const InputDataSet& input, FitResultRecord& result);
int16_t Pearson5CurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double InvgaussLogL(const InputDataSet& input, double s, double mu, double lambda);
int16_t InvgaussFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t InvgaussCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double Pearson6LogL(const InputDataSet& input, double s, double alpha1, double alpha2, double beta);
int16_t Pearson6FitSample(const InputDataSet& input, FitResultRecord& result);
int16_t Pearson6CurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);

// Lognorm (selector 0: mean and sd of y; 1: of ln y) and Loglogistic.
void LognormMomentsToLog(double& m, double& s);
void LognormLogToMoments(double& mL, double& sL);
double LognormLogL(const InputDataSet& input, int16_t selector, double s, double mu, double sigma);
int16_t LognormFitSample(const InputDataSet& input, int16_t selector, FitResultRecord& result);
int16_t LognormCurveStart(const InputDataSet& input, int16_t selector, DistObject& start, DistObject& steps);
double LoglogisticLogL(const InputDataSet& input, double gamma, double beta, double alpha);
int16_t LoglogisticFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t LoglogisticCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);

// Weibull, Rayleigh, Pareto and Pareto2.
double WeibullLogL(const InputDataSet& input, double s, double alpha, double beta);
int16_t WeibullFitFixedShift(const InputDataSet& input, double s, double& alpha, double& beta);
int16_t WeibullFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t WeibullCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double RayleighLogL(const InputDataSet& input, double s, double b);
int16_t RayleighFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t RayleighCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double ParetoLogL(const InputDataSet& input, double s, double theta, double a);
int16_t ParetoFitSample(const InputDataSet& input, FitResultRecord& result);
int16_t ParetoCurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);
double Pareto2LogL(const InputDataSet& input, double s, double b, double q);
int16_t Pareto2FitSample(const InputDataSet& input, FitResultRecord& result);
int16_t Pareto2CurveStart(const InputDataSet& input, DistObject& start, DistObject& steps);

}  // namespace tailrix
