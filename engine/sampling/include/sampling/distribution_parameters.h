// The distribution kinds and the process's parameter block: an entry point stores its kind and
// parameters here, then the sampling dispatcher evaluates the distribution through the density library.
// One call at a time per process (the spreadsheet's calculation thread).
#pragma once

#include <cstdint>

#include "instance_state.h"

namespace vxk {

// clang-format off
enum class DistributionKind : int16_t {
  Beta = 0, Binomial = 1, Chisq = 2, Cumul = 3, Discrete = 4, Duniform = 5, Erf = 6, Erlang = 7, Expon = 8,
  Extvalue = 9, Gamma = 10, General = 11, Geomet = 12, Histogrm = 13, Hypergeo = 14, Invgauss = 15,
  Logistic = 16, Loglogistic = 17, Lognorm = 18, Lognorm2 = 19, Negbin = 20, Normal = 21, Pareto = 22,
  Pearson5 = 23, Pearson6 = 24, Poisson = 25, Rayleigh = 26, Student = 27, Texpon = 28, Tlognorm = 29,
  Tnormal = 30, Triang = 31, Trigen = 32, Uniform = 33, Weibull = 34, Pert = 35, BetaSubj = 36,
  BetaGeneral = 37, IntUniform = 38, Pareto2 = 39, Tpareto2 = 40,
  VaryTable = 97, Vary = 98, Simtable = 99,
};
// clang-format on

// Density modes of the library calls.
inline constexpr int16_t kDensityStatistics = 1;
inline constexpr int16_t kDensityAtValue = 2;
inline constexpr int16_t kDensityCumulative = 3;
inline constexpr int16_t kDensityInverse = 4;

// Items of the statistics area (density mode 1).
inline constexpr int kStatTrueMean = 0;
inline constexpr int kStatVariance = 1;
inline constexpr int kStatSkewness = 2;
inline constexpr int kStatKurtosis = 3;
inline constexpr int kStatExpectedValue = 5;

struct DistributionParameterBlock {
  DistributionKind kind = DistributionKind::Normal;
  int16_t integers[3] = {};
  int32_t simtableCount = 0;
  int32_t simtableIndex = 0;
  double doubles[5] = {};
  const double* arrays[2] = {};  // the first double of each array, aligned
  const char* text = nullptr;
  // Used by the dispatcher.
  double x = 0;
  int16_t densityMode = kDensityStatistics;
  double statistics[6] = {};  // out: six doubles in mode 1, the one result in modes 2 to 4
  uint8_t scratch[12] = {};   // the library's second buffer
  int16_t flags[6] = {};      // and its third
  char varyText[kVaryTextLength] = {};
};

DistributionParameterBlock& ParameterBlock();

// Calls the density library's function of the stored kind with the stored mode, parameters and x; the
// library's status (19 for a kind that has none).
int16_t EvaluateDistribution();

}  // namespace vxk
