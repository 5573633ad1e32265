// The entry points the fitting library binds at load, in binding order: the order decides which missing
// name is reported. ENGINE_BOUND_ENTRY(name) and DENSITY_BOUND_ENTRY(name) are applied to each.
#pragma once

// clang-format off
#define TAILRIX_ENGINE_ENTRIES(ENGINE_BOUND_ENTRY) \
  ENGINE_BOUND_ENTRY(VXK4_CalcDoubleArrayMode) ENGINE_BOUND_ENTRY(VXK4_Rand)
// clang-format on

// clang-format off
#define TAILRIX_DENSITY_ENTRIES(DENSITY_BOUND_ENTRY)                                                            \
  DENSITY_BOUND_ENTRY(pdfSetShiftAndTruncationLimits) DENSITY_BOUND_ENTRY(pdfBeta)                           \
  DENSITY_BOUND_ENTRY(pdfBetaGeneral) DENSITY_BOUND_ENTRY(pdfBetaSubj) DENSITY_BOUND_ENTRY(pdfBinomial)      \
  DENSITY_BOUND_ENTRY(pdfChisq) DENSITY_BOUND_ENTRY(pdfCumul) DENSITY_BOUND_ENTRY(pdfDiscrete)               \
  DENSITY_BOUND_ENTRY(pdfDuniform) DENSITY_BOUND_ENTRY(pdfErlang) DENSITY_BOUND_ENTRY(pdfErf)                \
  DENSITY_BOUND_ENTRY(pdfExpon) DENSITY_BOUND_ENTRY(pdfExtvalue) DENSITY_BOUND_ENTRY(pdfGamma)               \
  DENSITY_BOUND_ENTRY(pdfGeneral) DENSITY_BOUND_ENTRY(pdfGeomet) DENSITY_BOUND_ENTRY(pdfHistogrm)            \
  DENSITY_BOUND_ENTRY(pdfHypergeo) DENSITY_BOUND_ENTRY(pdfIntUniform) DENSITY_BOUND_ENTRY(pdfInvgauss)       \
  DENSITY_BOUND_ENTRY(pdfLogistic) DENSITY_BOUND_ENTRY(pdfLoglogistic) DENSITY_BOUND_ENTRY(pdfLognorm)       \
  DENSITY_BOUND_ENTRY(pdfLognorm2) DENSITY_BOUND_ENTRY(pdfNegbin) DENSITY_BOUND_ENTRY(pdfNormal)             \
  DENSITY_BOUND_ENTRY(pdfPareto) DENSITY_BOUND_ENTRY(pdfPareto2) DENSITY_BOUND_ENTRY(pdfPearson5)            \
  DENSITY_BOUND_ENTRY(pdfPearson6) DENSITY_BOUND_ENTRY(pdfPert) DENSITY_BOUND_ENTRY(pdfPoisson)              \
  DENSITY_BOUND_ENTRY(pdfRayleigh) DENSITY_BOUND_ENTRY(pdfStudent) DENSITY_BOUND_ENTRY(pdfTexpon)            \
  DENSITY_BOUND_ENTRY(pdfTlognorm) DENSITY_BOUND_ENTRY(pdfTnormal) DENSITY_BOUND_ENTRY(pdfTriang)            \
  DENSITY_BOUND_ENTRY(pdfTrigen) DENSITY_BOUND_ENTRY(pdfUniform) DENSITY_BOUND_ENTRY(pdfWeibull)
// clang-format on
