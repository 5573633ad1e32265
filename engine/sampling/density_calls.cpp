// One density-library call per distribution kind, with the parameters in the family's order.
#include <denslib32.h>

#include "density_binding.h"
#include "sampling/distribution_parameters.h"

namespace vxk {
namespace {

// Returned when the block's kind matches none of the cases below.
inline constexpr int16_t kStatusInvalidDistribution = 19;

// The cast is unchecked: Function must be the exact signature of the entry that the enumerator
// selects. Each case below therefore names the same family twice, once as the type and once as the
// enumerator, and the two must be changed together.
template <typename Function>
Function Bound(DensityFunction function) {
  return reinterpret_cast<Function>(DensityEntry(function));
}

}  // namespace

// One block for the whole process, created at the first call. Nothing here locks it, and each
// sampling call writes over the parameters of the one before, so a block must be filled and
// evaluated before the next call starts.
DistributionParameterBlock& ParameterBlock() {
  static DistributionParameterBlock block;
  return block;
}

// Reads the kind and its parameters from the shared block, makes the one matching library call and
// returns that call's status unchanged. Results go back into the block through the statistics,
// scratch and flags pointers, so the caller finds them there.
int16_t EvaluateDistribution() {
  DistributionParameterBlock& b = ParameterBlock();
  const int16_t m = b.densityMode;
  // Doubles and integers are numbered separately, each from 0, in the order the entry points list
  // them. Entries beyond those a family uses may still hold values of an earlier call.
  const double* d = b.doubles;
  const int16_t* i = b.integers;
  const double* a0 = b.arrays[0];
  const double* a1 = b.arrays[1];
  const double x = b.x;
  double* out = b.statistics;
  void* s = b.scratch;
  int16_t* f = b.flags;
  using F = DensityFunction;
  // There is no default case, so a compiler that checks switches over enumerations can report a
  // kind added without a call here.
  switch (b.kind) {
    case DistributionKind::Beta: return Bound<pdfBeta_fn>(F::Beta)(m, d[0], d[1], x, out, s, f);
    // For 10 trials at 0.3, the entry point stores 10 in i[0] and 0.3 in d[0]; the call takes the
    // integer first.
    case DistributionKind::Binomial: return Bound<pdfBinomial_fn>(F::Binomial)(m, i[0], d[0], x, out, s, f);
    case DistributionKind::Chisq: return Bound<pdfChisq_fn>(F::Chisq)(m, i[0], x, out, s, f);
    // The paired families differ in order: Cumul and General take the count and limits before the
    // arrays, Discrete takes the arrays before the count.
    case DistributionKind::Cumul: return Bound<pdfCumul_fn>(F::Cumul)(m, i[0], d[0], d[1], a0, a1, x, out, s, f);
    case DistributionKind::Discrete: return Bound<pdfDiscrete_fn>(F::Discrete)(m, a0, a1, i[0], x, out, s, f);
    // The array comes before the count here, whereas Histogrm takes the count and both limits
    // first.
    case DistributionKind::Duniform: return Bound<pdfDuniform_fn>(F::Duniform)(m, a0, i[0], x, out, s, f);
    case DistributionKind::Erf: return Bound<pdfErf_fn>(F::Erf)(m, d[0], x, out, s, f);
    case DistributionKind::Erlang: return Bound<pdfErlang_fn>(F::Erlang)(m, i[0], d[0], x, out, s, f);
    case DistributionKind::Expon: return Bound<pdfExpon_fn>(F::Expon)(m, d[0], x, out, s, f);
    case DistributionKind::Extvalue: return Bound<pdfExtvalue_fn>(F::Extvalue)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Gamma: return Bound<pdfGamma_fn>(F::Gamma)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::General: return Bound<pdfGeneral_fn>(F::General)(m, i[0], d[0], d[1], a0, a1, x, out, s, f);
    case DistributionKind::Geomet: return Bound<pdfGeomet_fn>(F::Geomet)(m, d[0], x, out, s, f);
    case DistributionKind::Histogrm: return Bound<pdfHistogrm_fn>(F::Histogrm)(m, i[0], d[0], d[1], a0, x, out, s, f);
    // The three integers are sample, relevant and population, in that order; being of one type, a
    // swap would compile unnoticed.
    case DistributionKind::Hypergeo: return Bound<pdfHypergeo_fn>(F::Hypergeo)(m, i[0], i[1], i[2], x, out, s, f);
    case DistributionKind::Invgauss: return Bound<pdfInvgauss_fn>(F::Invgauss)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Logistic: return Bound<pdfLogistic_fn>(F::Logistic)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Loglogistic:
      return Bound<pdfLoglogistic_fn>(F::Loglogistic)(m, d[0], d[1], d[2], x, out, s, f);
    case DistributionKind::Lognorm: return Bound<pdfLognorm_fn>(F::Lognorm)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Lognorm2: return Bound<pdfLognorm2_fn>(F::Lognorm2)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Negbin: return Bound<pdfNegbin_fn>(F::Negbin)(m, i[0], d[0], x, out, s, f);
    case DistributionKind::Normal: return Bound<pdfNormal_fn>(F::Normal)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Pareto: return Bound<pdfPareto_fn>(F::Pareto)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Pearson5: return Bound<pdfPearson5_fn>(F::Pearson5)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Pearson6: return Bound<pdfPearson6_fn>(F::Pearson6)(m, d[0], d[1], d[2], x, out, s, f);
    case DistributionKind::Poisson: return Bound<pdfPoisson_fn>(F::Poisson)(m, d[0], x, out, s, f);
    case DistributionKind::Rayleigh: return Bound<pdfRayleigh_fn>(F::Rayleigh)(m, d[0], x, out, s, f);
    case DistributionKind::Student: return Bound<pdfStudent_fn>(F::Student)(m, i[0], x, out, s, f);
    case DistributionKind::Texpon: return Bound<pdfTexpon_fn>(F::Texpon)(m, d[0], d[1], d[2], x, out, s, f);
    case DistributionKind::Tlognorm: return Bound<pdfTlognorm_fn>(F::Tlognorm)(m, d[0], d[1], d[2], d[3], x, out, s, f);
    case DistributionKind::Tnormal: return Bound<pdfTnormal_fn>(F::Tnormal)(m, d[0], d[1], d[2], d[3], x, out, s, f);
    case DistributionKind::Triang: return Bound<pdfTriang_fn>(F::Triang)(m, d[0], d[1], d[2], x, out, s, f);
    // The longest list of doubles: low, most likely and high, then the two percentages, so the
    // block must hold at least five.
    case DistributionKind::Trigen: return Bound<pdfTrigen_fn>(F::Trigen)(m, d[0], d[1], d[2], d[3], d[4], x, out, s, f);
    case DistributionKind::Uniform: return Bound<pdfUniform_fn>(F::Uniform)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Weibull: return Bound<pdfWeibull_fn>(F::Weibull)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Pert: return Bound<pdfPert_fn>(F::Pert)(m, d[0], d[1], d[2], x, out, s, f);
    case DistributionKind::BetaSubj: return Bound<pdfBetaSubj_fn>(F::BetaSubj)(m, d[0], d[1], d[2], d[3], x, out, s, f);
    case DistributionKind::BetaGeneral:
      // The two shape values come before the minimum and maximum, while BetaSubj starts with its
      // minimum and ends with its maximum.
      return Bound<pdfBetaGeneral_fn>(F::BetaGeneral)(m, d[0], d[1], d[2], d[3], x, out, s, f);
    case DistributionKind::IntUniform: return Bound<pdfIntUniform_fn>(F::IntUniform)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Pareto2: return Bound<pdfPareto2_fn>(F::Pareto2)(m, d[0], d[1], x, out, s, f);
    case DistributionKind::Tpareto2: return Bound<pdfTpareto2_fn>(F::Tpareto2)(m, d[0], d[1], d[2], d[3], x, out, s, f);
    // The count in i[0] is the table's length, set by DispatchSingle along with a0.
    case DistributionKind::VaryTable: return Bound<pdfVaryTable_fn>(F::VaryTable)(m, d[0], i[0], a0, x, out, s, f);
    case DistributionKind::Vary:
      // The text pointer must be set before the call; Vary points it at the block's own copy of
      // the name.
      return Bound<pdfVary_fn>(F::Vary)(m, d[0], d[1], d[2], i[0], i[1], b.text, x, out, s, f);
    case DistributionKind::Simtable:
      // Count and index have 32-bit fields of their own instead of places in the integers, so a
      // table may be longer than 32767 values.
      return Bound<pdfSimtable_fn>(F::Simtable)(m, a0, b.simtableCount, b.simtableIndex, x, out, s, f);
  }
  return kStatusInvalidDistribution;
}

}  // namespace vxk
