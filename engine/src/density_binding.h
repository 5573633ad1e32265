// The density library DENSLIB32, bound by name when the engine loads: one entry point per distribution
// family, the two one-shot limit setters and the preparing of inverses.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vxk {

// In binding order; the family entry points are named "pdf" followed by the family.
// clang-format off
enum class DensityFunction : int {
  Beta, BetaGeneral, BetaSubj, Binomial, Chisq, Cumul, Discrete, Duniform, Erf, Erlang, Expon, Extvalue,
  Gamma, General, Geomet, Histogrm, Hypergeo, IntUniform, Invgauss, Logistic, Loglogistic, Lognorm,
  Lognorm2, Negbin, Normal, Pareto, Pareto2, Pearson5, Pearson6, Pert, Poisson, Rayleigh, Student, Texpon,
  Tlognorm, Tnormal, Tpareto2, Triang, Trigen, Uniform, Weibull, VaryTable, Vary, Simtable,
  SetShiftAndTruncationLimits, SetStressLimits, PrepareInverse, PrepareLimitedInverse, PrepareTabledInverse,
  PrepareTabledLimitedInverse,
};
// clang-format on
inline constexpr int kDensityFunctionCount = 50;

// clang-format off
inline constexpr std::array<std::string_view, kDensityFunctionCount> kDensityFunctionNames = {
    "pdfBeta", "pdfBetaGeneral", "pdfBetaSubj", "pdfBinomial", "pdfChisq", "pdfCumul", "pdfDiscrete",
    "pdfDuniform", "pdfErf", "pdfErlang", "pdfExpon", "pdfExtvalue", "pdfGamma", "pdfGeneral", "pdfGeomet",
    "pdfHistogrm", "pdfHypergeo", "pdfIntUniform", "pdfInvgauss", "pdfLogistic", "pdfLoglogistic",
    "pdfLognorm", "pdfLognorm2", "pdfNegbin", "pdfNormal", "pdfPareto", "pdfPareto2", "pdfPearson5",
    "pdfPearson6", "pdfPert", "pdfPoisson", "pdfRayleigh", "pdfStudent", "pdfTexpon", "pdfTlognorm",
    "pdfTnormal", "pdfTpareto2", "pdfTriang", "pdfTrigen", "pdfUniform", "pdfWeibull", "pdfVaryTable",
    "pdfVary", "pdfSimtable", "pdfSetShiftAndTruncationLimits", "pdfSetStressLimits", "pdfPrepareInverse",
    "pdfPrepareLimitedInverse", "pdfPrepareTabledInverse", "pdfPrepareTabledLimitedInverse",
};
// clang-format on

// The bound entry point of `function`, null while the library is not bound. Callers cast it to the
// family's signature: int16 (int16 mode, parameters..., double x, double* out, double* out2, void* err).
void* DensityEntry(DensityFunction function);
// Where DensityEntry's answer is kept, for the process's life: a sample's common road reads it there.
void* const* DensityEntryPlace(DensityFunction function);

}  // namespace vxk
