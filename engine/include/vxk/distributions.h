// The engine's distribution entry points: one per distribution family, each taking its parameters as plain
// values, checking array shapes, and running the sampling dispatcher. What a call returns depends on the
// instance's sampling word (VXK4_SetSamplingType): expected values outside a run, a Monte Carlo or Latin
// Hypercube sample inside one, or a curve, statistics or a point of the distribution.
//
// Every entry point returns the process's one result record (vxk/sample_result_array.h), valid until the
// next call: element 0 is the status (0, an engine error code, or the density library's status), element 1
// the value. The record and the parameters are per-process statics: one call at a time.
#pragma once

#include <stdint.h>

#include "vxk/export.h"
#include "vxk/floating_point_array.h"
#include "vxk/sample_result_array.h"

// The sampling word of the instance.
enum SamplingMode {
  kSamplingTrueExpectedValue = 0,
  kSamplingExpectedValue = 1,
  kSamplingMonteCarlo = 2,
  kSamplingLatinHypercube = 3,
  kSamplingCurve = 4,
  kSamplingSummary = 5,
  kSamplingPercentiles = 6,
  kSamplingCumulativeAt = 7,
  kSamplingValueAt = 8,
  kSamplingWhatIf = 9,
  kSamplingDensityAt = 10,
};

// inputNumber: the input's number within the run (from 0): which uniform it takes and where its sample is
// kept. The instance argument selects nothing: the process's attached instance is used.
#define VXK_DIST(name, ...) VXK_API struct SampleResultArray* name(int32_t instance, int16_t inputNumber, __VA_ARGS__)
VXK_DIST(Beta, double alpha1, double alpha2);
VXK_DIST(Binomial, int16_t trials, double p);
VXK_DIST(Chisq, int16_t nu);
VXK_DIST(Cumul, double min, double max, const struct FloatingPointArray* x, const struct FloatingPointArray* p);
VXK_DIST(Discrete, const struct FloatingPointArray* x, const struct FloatingPointArray* p);
VXK_DIST(Duniform, const struct FloatingPointArray* x);
VXK_DIST(Erf, double h);
VXK_DIST(Erlang, int16_t m, double beta);
VXK_DIST(Expon, double beta);
VXK_DIST(Extvalue, double alpha, double beta);
VXK_DIST(Gamma, double alpha, double beta);
VXK_DIST(General, double min, double max, const struct FloatingPointArray* x, const struct FloatingPointArray* p);
VXK_DIST(Geomet, double p);
VXK_DIST(Histogrm, double min, double max, const struct FloatingPointArray* p);
VXK_DIST(Hypergeo, int16_t sample, int16_t relevant, int16_t population);
VXK_DIST(Invgauss, double mu, double lambda);
VXK_DIST(Logistic, double alpha, double beta);
VXK_DIST(Loglogistic, double gamma, double beta, double alpha);
VXK_DIST(Lognorm, double mean, double sd);
VXK_DIST(Lognorm2, double mu, double sigma);
VXK_DIST(Negbin, int16_t s, double p);
VXK_DIST(Normal, double mean, double sd);
VXK_DIST(Pareto, double theta, double alpha);
VXK_DIST(Pearson5, double alpha, double beta);
VXK_DIST(Pearson6, double alpha1, double alpha2, double beta);
VXK_DIST(Poisson, double lambda);
VXK_DIST(Rayleigh, double beta);
VXK_DIST(Student, int16_t nu);
VXK_DIST(Texpon, double beta, double min, double max);
VXK_DIST(Tlognorm, double mean, double sd, double min, double max);
VXK_DIST(Tnormal, double mean, double sd, double min, double max);
VXK_DIST(Triang, double min, double mostLikely, double max);
VXK_DIST(Trigen, double low, double mostLikely, double high, double lowPercent, double highPercent);
VXK_DIST(Uniform, double min, double max);
VXK_DIST(Weibull, double alpha, double beta);
VXK_DIST(Pert, double min, double mostLikely, double max);
VXK_DIST(BetaSubj, double min, double mostLikely, double mean, double max);
VXK_DIST(BetaGeneral, double alpha1, double alpha2, double min, double max);
VXK_DIST(IntUniform, double min, double max);
VXK_DIST(Pareto2, double b, double q);
VXK_DIST(Tpareto2, double b, double q, double min, double max);
VXK_DIST(VaryTable, double base, const struct FloatingPointArray* table);
// rangeType 0 percentage, 1 minus/plus, 2 actual values; rangeType or steps of 65535 (-1) take the
// instance's vary defaults; a null or empty distribution text the default text (at most 35 characters).
VXK_DIST(Vary, double base, double min, double max, int16_t rangeType, int16_t steps, const char* distribution);
VXK_DIST(Simtable, const struct FloatingPointArray* values);

// Single-value forms: one-element arrays of the values given.
VXK_DIST(Cumul1, double min, double max, double x, double p);
VXK_DIST(General1, double min, double max, double x, double p);
VXK_DIST(Discrete1, double x, double p);
VXK_DIST(Duniform1, double x);
VXK_DIST(Histogrm1, double min, double max, double p);
#undef VXK_DIST
