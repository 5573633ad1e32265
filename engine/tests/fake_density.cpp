// A density library that answers nothing: the engine's binding only needs the names.
#include <cstdint>

// clang-format off
#define DENSITY_ENTRY(name) \
  extern "C" __attribute__((visibility("default"))) int16_t name() { return 0; }
// clang-format on

DENSITY_ENTRY(pdfBeta)
DENSITY_ENTRY(pdfBetaGeneral)
DENSITY_ENTRY(pdfBetaSubj)
DENSITY_ENTRY(pdfBinomial)
DENSITY_ENTRY(pdfChisq) DENSITY_ENTRY(pdfCumul) DENSITY_ENTRY(pdfDiscrete) DENSITY_ENTRY(pdfDuniform)
    DENSITY_ENTRY(pdfErf) DENSITY_ENTRY(pdfErlang) DENSITY_ENTRY(pdfExpon) DENSITY_ENTRY(pdfExtvalue)
        DENSITY_ENTRY(pdfGamma) DENSITY_ENTRY(pdfGeneral) DENSITY_ENTRY(pdfGeomet) DENSITY_ENTRY(pdfHistogrm)
            DENSITY_ENTRY(pdfHypergeo) DENSITY_ENTRY(pdfIntUniform) DENSITY_ENTRY(pdfInvgauss)
                DENSITY_ENTRY(pdfLogistic) DENSITY_ENTRY(pdfLoglogistic) DENSITY_ENTRY(pdfLognorm)
                    DENSITY_ENTRY(pdfLognorm2) DENSITY_ENTRY(pdfNegbin) DENSITY_ENTRY(pdfNormal)
                        DENSITY_ENTRY(pdfPareto) DENSITY_ENTRY(pdfPareto2) DENSITY_ENTRY(pdfPearson5)
                            DENSITY_ENTRY(pdfPearson6) DENSITY_ENTRY(pdfPert) DENSITY_ENTRY(pdfPoisson)
                                DENSITY_ENTRY(pdfRayleigh) DENSITY_ENTRY(pdfStudent) DENSITY_ENTRY(pdfTexpon)
                                    DENSITY_ENTRY(pdfTlognorm) DENSITY_ENTRY(pdfTnormal) DENSITY_ENTRY(pdfTpareto2)
                                        DENSITY_ENTRY(pdfTriang) DENSITY_ENTRY(pdfTrigen) DENSITY_ENTRY(pdfUniform)
                                            DENSITY_ENTRY(pdfVaryTable) DENSITY_ENTRY(pdfVary)
                                                DENSITY_ENTRY(pdfSimtable) DENSITY_ENTRY(pdfSetShiftAndTruncationLimits)
                                                    DENSITY_ENTRY(pdfSetStressLimits)
                                                        DENSITY_ENTRY(pdfPrepareInverse)
                                                            DENSITY_ENTRY(pdfPrepareLimitedInverse)
                                                                DENSITY_ENTRY(pdfPrepareTabledInverse)
                                                                    DENSITY_ENTRY(pdfPrepareTabledLimitedInverse)
#ifndef WITHOUT_WEIBULL
                                                        DENSITY_ENTRY(pdfWeibull)
#endif
