// The kit's distribution functions: a call with a name samples a labelled function (an input of the run)
// through the engine's entry point of its family; a call without a name is a plain Monte Carlo draw from
// the density library that registers and stores nothing.
#include <algorithm>
#include <cstring>
#include <string>

#include "correlation_definitions.h"
#include "engine_library.h"
#include "functionlist/number_text.h"
#include "kit_state.h"
#include "lifecycle/input_uniforms.h"
#include "sampling/distribution_parameters.h"
#include "sampling/result_record.h"
#include "shared_blocks.h"
#include "vxk/developer_kit.h"
#include "vxk/distributions.h"
#include "vxk/lifecycle.h"
#include "vxk/value_markers.h"

using namespace vxk;
using namespace vxk::kit;

namespace {

using K = DistributionKind;

// These two sampling modes send a call without a name to PlainDraw; under other modes it goes
// through GenericPath.
constexpr int16_t kMonteCarlo = 2;
constexpr int16_t kLatinHypercube = 3;
constexpr uint32_t kPrivateZeroFilled = 0x42;
// The limit affects the displayed text alone; sampling uses all n elements.
constexpr int kShownElements = 5;

// One call's arguments, in the order of its letters: D the doubles, I the 16-bit integers, L the element
// count n of the arrays, R the arrays of n doubles.
struct KitCall {
  // The kind selects the engine's entry point in CallEntryPoint and the density in PlainDraw, and
  // is stored in the function record for the family name.
  K kind;
  // Each letter kind has its own running index. "ID" therefore means i[0] followed by d[0],
  // although the struct holds the doubles first.
  const char* letters;
  // Five doubles are what Trigen, the widest family, needs. Unused entries stay zero.
  double d[5] = {};
  int16_t i[3] = {};
  int32_t n = 0;
  // These point into the caller's arrays. The plain draw hands them on as they are, while the
  // generic path copies their elements into the kit buffers.
  const double* r[2] = {};
};

// The result sets how many entries of r are checked and converted: 2 for "DDLRR", 1 for "DDLR" and
// 0 for "DD".
int ArrayCount(const KitCall& call) {
  return static_cast<int>(std::count(call.letters, call.letters + std::strlen(call.letters), 'R'));
}

// Arrays that would be read past or not at all make the call fail instead.
bool ArraysUsable(const KitCall& call) {
  const int arrays = ArrayCount(call);
  if (arrays == 0) return true;
  // The count ends up in a 16-bit integer of the parameter block and in the 16-bit row count of a
  // spreadsheet array, so it has to fit both.
  if (call.n < 0 || call.n > INT16_MAX) return false;
  // A null array is accepted when n is 0, since no element would be read from it.
  for (int a = 0; a < arrays; ++a)
    if (call.r[a] == nullptr && call.n > 0) return false;
  return true;
}

// Draws one value by inversion: a uniform number is set as the probability and the density library
// returns the matching value. The caller must have checked that an instance is attached, because
// the state is used here without a test.
double PlainDraw(const KitCall& call) {
  EngineInstanceState* state = Instance();
  const int32_t instance = state->instanceHandle;
  // No path returns between this call and VXK4_EndMacro, which keeps the pair balanced even when
  // the evaluation fails.
  VXK4_StartMacro(instance);
  DistributionParameterBlock& block = ParameterBlock();
  block.kind = call.kind;
  std::memcpy(block.doubles, call.d, sizeof call.d);
  std::memcpy(block.integers, call.i, sizeof call.i);
  // The element count takes the first integer slot. None of the array families has an integer
  // argument of its own, so nothing is overwritten.
  if (ArrayCount(call) > 0) block.integers[0] = static_cast<int16_t>(call.n);
  block.arrays[0] = call.r[0];
  block.arrays[1] = call.r[1];
  // In inverse mode x is a probability. For a uniform distribution from 0 to 10, an x of 0.25
  // corresponds to the value 2.5.
  block.densityMode = kDensityInverse;
  block.x = NextInputUniform(state->currentIteration);
  const int16_t status = EvaluateDistribution();
  VXK4_EndMacro(instance);
  // A non-zero status means that the block holds no usable result, so the caller gets the error
  // marker.
  return status == 0 ? block.statistics[0] : kErrorDouble;
}

// Array argument a as a spreadsheet array in this process's kit buffer a (grown to n, never shrunk).
FloatingPointArray* ArrayArgument(EngineInstanceState& state, const KitCall& call, int a) {
  // The old buffer is freed before the larger one is requested, because its contents are rewritten
  // on every call and need not be carried over. A later call with fewer elements reuses the larger
  // buffer.
  if (call.n > state.kitArrayCapacity[a]) {
    if (state.kitArrayBuffer[a] != 0) CorvMem().free(state.kitArrayBuffer[a]);
    // The size is a 4-byte header for rows and columns plus 8 bytes per element, so 3 elements
    // need 28 bytes.
    state.kitArrayBuffer[a] = CorvMem().alloc(kPrivateZeroFilled, static_cast<uint32_t>(call.n) * 8 + 4);
    // After a failed allocation the capacity goes back to 0, so the next call with elements tries
    // again instead of relying on a missing buffer.
    state.kitArrayCapacity[a] = state.kitArrayBuffer[a] != 0 ? call.n : 0;
  }
  auto* bytes = LockSharedBlock<unsigned char>(state.kitArrayBuffer[a]);
  if (bytes == nullptr) return nullptr;
  auto* array = reinterpret_cast<FloatingPointArray*>(bytes);
  // The row count is the current n, not the capacity, so elements left over from a longer earlier
  // call lie outside the array.
  array->rows = static_cast<uint16_t>(call.n);
  array->columns = 1;
  // The doubles start right behind the 4-byte header, which need not be an 8-byte boundary.
  // Copying bytes avoids misaligned double writes.
  if (call.n > 0) std::memcpy(bytes + 4, call.r[a], static_cast<std::size_t>(call.n) * sizeof(double));
  return array;
}

// The text of a labelled function's arguments as its first call gave them, e.g. 10,2 or {1;2;3};{1;1;2}.
std::string ArgumentText(const EngineInstanceState& state, const KitCall& call) {
  // The same list separator stands between arguments and between the elements within braces, and
  // numbers use the instance's decimal separator.
  const char separator = state.listSeparator;
  const auto number = [&](double value) { return functionlist::FormatNumberText(value, state.decimalSeparator); };
  std::string text;
  // One counter per letter kind picks the next argument of that kind while the loop follows the
  // order of the letters.
  int d = 0, i = 0, r = 0;
  for (const char* letter = call.letters; *letter; ++letter) {
    switch (*letter) {
      case 'D': text += number(call.d[d++]); break;
      case 'I': text += std::to_string(call.i[i++]); break;
      // The count is not shown. Here continue moves to the next letter and so skips the separator
      // that is appended after the switch; a break would leave an empty argument in the text.
      case 'L': continue;
      case 'R': {
        const double* values = call.r[r++];
        text += '{';
        // Each element is followed by a separator. Seven values 1 to 7 with a semicolon give
        // {1;2;3;4;5;...} once the last separator is removed.
        for (int e = 0; e < std::min(call.n, kShownElements); ++e) text += number(values[e]) + separator;
        if (call.n > kShownElements) text += std::string("...") + separator;
        // For an empty array the last character is the opening brace, so nothing is removed and
        // the text becomes {}.
        if (text.back() == separator) text.pop_back();
        text += '}';
        break;
      }
    }
    text += separator;
  }
  // Every shown argument has left a separator behind it, and the final one is dropped here.
  if (!text.empty()) text.pop_back();
  return text;
}

// Spreads the packed arguments over the typed entry point of the family. The indices must match
// the order in which the exported function filled d, i and r. Families without arrays ignore a0
// and a1, which are null for them.
SampleResultArray* CallEntryPoint(const KitCall& c, int32_t h, int16_t input, const FloatingPointArray* a0,
                                  const FloatingPointArray* a1) {
  const double* d = c.d;
  const int16_t* i = c.i;
  switch (c.kind) {
    case K::Beta: return Beta(h, input, d[0], d[1]);
    // The integer comes before the double here, as in the letters "ID" of the exported function.
    case K::Binomial: return Binomial(h, input, i[0], d[0]);
    case K::Chisq: return Chisq(h, input, i[0]);
    case K::Cumul: return Cumul(h, input, d[0], d[1], a0, a1);
    case K::Discrete: return Discrete(h, input, a0, a1);
    case K::Duniform: return Duniform(h, input, a0);
    case K::Erf: return Erf(h, input, d[0]);
    case K::Erlang: return Erlang(h, input, i[0], d[0]);
    case K::Expon: return Expon(h, input, d[0]);
    case K::Extvalue: return Extvalue(h, input, d[0], d[1]);
    case K::Gamma: return Gamma(h, input, d[0], d[1]);
    case K::General: return General(h, input, d[0], d[1], a0, a1);
    case K::Geomet: return Geomet(h, input, d[0]);
    case K::Histogrm: return Histogrm(h, input, d[0], d[1], a0);
    case K::Hypergeo: return Hypergeo(h, input, i[0], i[1], i[2]);
    case K::Invgauss: return Invgauss(h, input, d[0], d[1]);
    case K::Logistic: return Logistic(h, input, d[0], d[1]);
    case K::Loglogistic: return Loglogistic(h, input, d[0], d[1], d[2]);
    case K::Lognorm: return Lognorm(h, input, d[0], d[1]);
    case K::Lognorm2: return Lognorm2(h, input, d[0], d[1]);
    case K::Negbin: return Negbin(h, input, i[0], d[0]);
    case K::Normal: return Normal(h, input, d[0], d[1]);
    case K::Pareto: return Pareto(h, input, d[0], d[1]);
    case K::Pearson5: return Pearson5(h, input, d[0], d[1]);
    case K::Pearson6: return Pearson6(h, input, d[0], d[1], d[2]);
    case K::Poisson: return Poisson(h, input, d[0]);
    case K::Rayleigh: return Rayleigh(h, input, d[0]);
    case K::Student: return Student(h, input, i[0]);
    case K::Texpon: return Texpon(h, input, d[0], d[1], d[2]);
    case K::Tlognorm: return Tlognorm(h, input, d[0], d[1], d[2], d[3]);
    case K::Tnormal: return Tnormal(h, input, d[0], d[1], d[2], d[3]);
    case K::Triang: return Triang(h, input, d[0], d[1], d[2]);
    case K::Trigen: return Trigen(h, input, d[0], d[1], d[2], d[3], d[4]);
    case K::Uniform: return Uniform(h, input, d[0], d[1]);
    case K::Weibull: return Weibull(h, input, d[0], d[1]);
    case K::Pert: return Pert(h, input, d[0], d[1], d[2]);
    case K::BetaSubj: return BetaSubj(h, input, d[0], d[1], d[2], d[3]);
    case K::BetaGeneral: return BetaGeneral(h, input, d[0], d[1], d[2], d[3]);
    case K::IntUniform: return IntUniform(h, input, d[0], d[1]);
    case K::Pareto2: return Pareto2(h, input, d[0], d[1]);
    case K::Tpareto2: return Tpareto2(h, input, d[0], d[1], d[2], d[3]);
    case K::Simtable: return Simtable(h, input, a0);
    // No exported function of the kit builds a call of these two kinds. They end in the null
    // result, which GenericPath turns into the error marker.
    case K::VaryTable:
    case K::Vary: break;
  }
  return nullptr;
}

// Registers (at its first call) and samples a labelled function, or samples input 0 for a call without
// a name under a sampling word other than Monte Carlo and Latin Hypercube.
double GenericPath(EngineInstanceState& state, const KitCall& call, const char* name) {
  // An empty name counts as no name, the same rule that Sample applies.
  const bool named = name != nullptr && *name != '\0';
  SampleResultArray& result = ProcessResultRecord();
  // The error marker is stored before the first early return, so the process's result record
  // agrees with the returned value on each failing path.
  result.values[1] = kErrorDouble;
  FloatingPointArray* arrays[2] = {};
  // The arrays are converted before the name is looked up, so a call whose buffer cannot be had
  // does not register a function.
  for (int a = 0; a < ArrayCount(call); ++a)
    if ((arrays[a] = ArrayArgument(state, call, a)) == nullptr) return kErrorDouble;

  // Without a name the ordinal stays 0, and that is the input number passed to the entry point.
  int32_t ordinal = 0;
  if (named) {
    // This find creates the function when the name is new, and its ordinal is then the input
    // number in every later call with that name.
    if (!NameFits(name) || FindFunction(state, name, true, &ordinal) != kOk) return kErrorDouble;
    // A function past the limit has been registered by now but is not sampled. VDK_GetNumFunctions
    // leaves it out as well.
    if (ordinal >= state.maxLabelledFunctions) return kErrorDouble;
    // This runs on every named call, once the ordinal is known and before the sample is taken.
    ApplyCorrelation(state, name, ordinal);
    KitFunctionRecord* function = FunctionByOrdinal(state, ordinal);
    if (function == nullptr) return kErrorDouble;
    // The text and the kind are recorded once. If a name is first called with 10 and 2 and later
    // with 20 and 3, the later call samples with its own arguments while the text keeps 10 and 2.
    if (function->argumentText == 0) {
      function->argumentText = CopyTextBlock(ArgumentText(state, call));
      // The kind is still unset when the copy fails, and the missing text makes the next call try
      // both again.
      if (function->argumentText == 0) return kErrorDouble;
      function->kind = static_cast<uint8_t>(call.kind);
    }
  }
  const int32_t instance = state.instanceHandle;
  // The mode is saved before the macro call and written back right after it, so the entry point
  // samples under the caller's mode whatever the macro call did to it.
  const int16_t saved = state.samplingMode;
  // Only a call without a name is bracketed as a macro. No return lies between the start and the
  // end, so the two stay paired.
  if (!named) VXK4_StartMacro(instance);
  state.samplingMode = saved;
  const SampleResultArray* sampled =
      CallEntryPoint(call, instance, static_cast<int16_t>(ordinal), arrays[0], arrays[1]);
  // The first value of the returned record must be 0 for the second to count as the sample. A null
  // record or another first value gives the error marker.
  double value = sampled != nullptr && sampled->values[0] == 0 ? sampled->values[1] : kErrorDouble;
  // The sample has already been read into a local, so this write does no harm if the entry point
  // returned this same process record.
  result.values[1] = value;
  if (!named) VXK4_EndMacro(instance);
  // The saved mode is restored once more, so neither the sampling nor the end of the macro leaves
  // a changed mode behind.
  state.samplingMode = saved;
  return value;
}

// The common way in for all distribution functions: it checks the instance and the arrays once for
// both paths and then chooses between them.
double Sample(const KitCall& call, const char* name) {
  EngineInstanceState* state = Instance();
  if (state == nullptr || !ArraysUsable(call)) return kErrorDouble;
  const bool named = name != nullptr && *name != '\0';
  // Simtable picks from a given table instead of drawing from a density, so it takes the generic
  // path even without a name.
  if (!named && call.kind != K::Simtable &&
      (state->samplingMode == kMonteCarlo || state->samplingMode == kLatinHypercube)) {
    const double value = PlainDraw(call);
    // The plain draw also leaves its value in the process's result record, in the same slot that
    // GenericPath uses.
    ProcessResultRecord().values[1] = value;
    return value;
  }
  return GenericPath(*state, call, name);
}

// Narrows an argument to the 16-bit width of the integer fields in KitCall and the parameter
// block; values from -32768 to 32767 pass unchanged.
int16_t I(int32_t value) { return static_cast<int16_t>(value); }

}  // namespace

// clang-format off
double VDK_Beta(double a1, double a2, const char* name) { return Sample({K::Beta, "DD", {a1, a2}}, name); }
// The initializer lists the doubles before the integers because it follows the fields of KitCall.
// The letters restore the caller's order, so 10 trials with p 0.5 are shown as 10 and then 0.5.
double VDK_Binomial(int32_t trials, double p, const char* name) { return Sample({K::Binomial, "ID", {p}, {I(trials)}}, name); }
// The empty braces leave all doubles at zero so that the next initializer reaches the integer
// fields.
double VDK_Chisq(int32_t nu, const char* name) { return Sample({K::Chisq, "I", {}, {I(nu)}}, name); }
// The letter L marks where the count stands among the parameters. It is left out of the shown
// text, which has the two limits and then both arrays.
double VDK_Cumul(double min, double max, int32_t n, const double* x, const double* p, const char* name) { return Sample({K::Cumul, "DDLRR", {min, max}, {}, I(n), {x, p}}, name); }
double VDK_Discrete(int32_t n, const double* x, const double* p, const char* name) { return Sample({K::Discrete, "LRR", {}, {}, I(n), {x, p}}, name); }
double VDK_Duniform(int32_t n, const double* x, const char* name) { return Sample({K::Duniform, "LR", {}, {}, I(n), {x}}, name); }
double VDK_Erf(double h, const char* name) { return Sample({K::Erf, "D", {h}}, name); }
double VDK_Erlang(int32_t m, double beta, const char* name) { return Sample({K::Erlang, "ID", {beta}, {I(m)}}, name); }
double VDK_Expon(double beta, const char* name) { return Sample({K::Expon, "D", {beta}}, name); }
double VDK_Extvalue(double alpha, double beta, const char* name) { return Sample({K::Extvalue, "DD", {alpha, beta}}, name); }
double VDK_Gamma(double alpha, double beta, const char* name) { return Sample({K::Gamma, "DD", {alpha, beta}}, name); }
double VDK_General(double min, double max, int32_t n, const double* x, const double* p, const char* name) { return Sample({K::General, "DDLRR", {min, max}, {}, I(n), {x, p}}, name); }
double VDK_Geomet(double p, const char* name) { return Sample({K::Geomet, "D", {p}}, name); }
// The single array takes r[0], and r[1] stays null.
double VDK_Histogrm(double min, double max, int32_t n, const double* p, const char* name) { return Sample({K::Histogrm, "DDLR", {min, max}, {}, I(n), {p}}, name); }
// This is the one family that uses all three integer fields.
double VDK_Hypergeo(int32_t sample, int32_t relevant, int32_t population, const char* name) { return Sample({K::Hypergeo, "III", {}, {I(sample), I(relevant), I(population)}}, name); }
double VDK_Invgauss(double mu, double lambda, const char* name) { return Sample({K::Invgauss, "DD", {mu, lambda}}, name); }
double VDK_Logistic(double alpha, double beta, const char* name) { return Sample({K::Logistic, "DD", {alpha, beta}}, name); }
double VDK_Loglogistic(double gamma, double beta, double alpha, const char* name) { return Sample({K::Loglogistic, "DDD", {gamma, beta, alpha}}, name); }
double VDK_Lognorm(double mean, double sd, const char* name) { return Sample({K::Lognorm, "DD", {mean, sd}}, name); }
double VDK_Lognorm2(double mu, double sigma, const char* name) { return Sample({K::Lognorm2, "DD", {mu, sigma}}, name); }
double VDK_Negbin(int32_t s, double p, const char* name) { return Sample({K::Negbin, "ID", {p}, {I(s)}}, name); }
double VDK_Normal(double mean, double sd, const char* name) { return Sample({K::Normal, "DD", {mean, sd}}, name); }
double VDK_Pareto(double theta, double alpha, const char* name) { return Sample({K::Pareto, "DD", {theta, alpha}}, name); }
double VDK_Pearson5(double alpha, double beta, const char* name) { return Sample({K::Pearson5, "DD", {alpha, beta}}, name); }
double VDK_Pearson6(double a1, double a2, double beta, const char* name) { return Sample({K::Pearson6, "DDD", {a1, a2, beta}}, name); }
double VDK_Poisson(double lambda, const char* name) { return Sample({K::Poisson, "D", {lambda}}, name); }
double VDK_Rayleigh(double beta, const char* name) { return Sample({K::Rayleigh, "D", {beta}}, name); }
double VDK_Student(int32_t nu, const char* name) { return Sample({K::Student, "I", {}, {I(nu)}}, name); }
double VDK_Texpon(double beta, double min, double max, const char* name) { return Sample({K::Texpon, "DDD", {beta, min, max}}, name); }
double VDK_Tlognorm(double mean, double sd, double min, double max, const char* name) { return Sample({K::Tlognorm, "DDDD", {mean, sd, min, max}}, name); }
double VDK_Tnormal(double mean, double sd, double min, double max, const char* name) { return Sample({K::Tnormal, "DDDD", {mean, sd, min, max}}, name); }
double VDK_Triang(double min, double mode, double max, const char* name) { return Sample({K::Triang, "DDD", {min, mode, max}}, name); }
// This is the one family that fills all five doubles; the two percentiles come last.
double VDK_Trigen(double low, double mode, double high, double lowP, double highP, const char* name) { return Sample({K::Trigen, "DDDDD", {low, mode, high, lowP, highP}}, name); }
double VDK_Uniform(double min, double max, const char* name) { return Sample({K::Uniform, "DD", {min, max}}, name); }
double VDK_Weibull(double alpha, double beta, const char* name) { return Sample({K::Weibull, "DD", {alpha, beta}}, name); }
double VDK_Pert(double min, double mode, double max, const char* name) { return Sample({K::Pert, "DDD", {min, mode, max}}, name); }
double VDK_BetaSubj(double min, double mode, double mean, double max, const char* name) { return Sample({K::BetaSubj, "DDDD", {min, mode, mean, max}}, name); }
double VDK_BetaGeneral(double a1, double a2, double min, double max, const char* name) { return Sample({K::BetaGeneral, "DDDD", {a1, a2, min, max}}, name); }
// The limits travel as doubles and are not rounded here, so the entry point receives them as the
// caller gave them.
double VDK_IntUniform(double min, double max, const char* name) { return Sample({K::IntUniform, "DD", {min, max}}, name); }
double VDK_Pareto2(double b, double q, const char* name) { return Sample({K::Pareto2, "DD", {b, q}}, name); }
double VDK_Tpareto2(double b, double q, double min, double max, const char* name) { return Sample({K::Tpareto2, "DDDD", {b, q, min, max}}, name); }
// Sample never sends this kind to PlainDraw, so its array always passes through the kit buffer.
double VDK_Simtable(int32_t n, const double* values, const char* name) { return Sample({K::Simtable, "LR", {}, {}, I(n), {values}}, name); }
// clang-format on

VDK_CAPITALS(VDK_Beta, VDK_BETA)
VDK_CAPITALS(VDK_Binomial, VDK_BINOMIAL)
VDK_CAPITALS(VDK_Chisq, VDK_CHISQ)
VDK_CAPITALS(VDK_Cumul, VDK_CUMUL)
VDK_CAPITALS(VDK_Discrete, VDK_DISCRETE)
VDK_CAPITALS(VDK_Duniform, VDK_DUNIFORM)
VDK_CAPITALS(VDK_Erf, VDK_ERF)
VDK_CAPITALS(VDK_Erlang, VDK_ERLANG)
VDK_CAPITALS(VDK_Expon, VDK_EXPON)
VDK_CAPITALS(VDK_Extvalue, VDK_EXTVALUE)
VDK_CAPITALS(VDK_Gamma, VDK_GAMMA)
VDK_CAPITALS(VDK_General, VDK_GENERAL)
VDK_CAPITALS(VDK_Geomet, VDK_GEOMET)
VDK_CAPITALS(VDK_Histogrm, VDK_HISTOGRM)
VDK_CAPITALS(VDK_Hypergeo, VDK_HYPERGEO)
VDK_CAPITALS(VDK_Invgauss, VDK_INVGAUSS)
VDK_CAPITALS(VDK_Logistic, VDK_LOGISTIC)
VDK_CAPITALS(VDK_Loglogistic, VDK_LOGLOGISTIC)
VDK_CAPITALS(VDK_Lognorm, VDK_LOGNORM)
VDK_CAPITALS(VDK_Lognorm2, VDK_LOGNORM2)
VDK_CAPITALS(VDK_Negbin, VDK_NEGBIN)
VDK_CAPITALS(VDK_Normal, VDK_NORMAL)
VDK_CAPITALS(VDK_Pareto, VDK_PARETO)
VDK_CAPITALS(VDK_Pearson5, VDK_PEARSON5)
VDK_CAPITALS(VDK_Pearson6, VDK_PEARSON6)
VDK_CAPITALS(VDK_Poisson, VDK_POISSON)
VDK_CAPITALS(VDK_Rayleigh, VDK_RAYLEIGH)
VDK_CAPITALS(VDK_Student, VDK_STUDENT)
VDK_CAPITALS(VDK_Texpon, VDK_TEXPON)
VDK_CAPITALS(VDK_Tlognorm, VDK_TLOGNORM)
VDK_CAPITALS(VDK_Tnormal, VDK_TNORMAL)
VDK_CAPITALS(VDK_Triang, VDK_TRIANG)
VDK_CAPITALS(VDK_Trigen, VDK_TRIGEN)
VDK_CAPITALS(VDK_Uniform, VDK_UNIFORM)
VDK_CAPITALS(VDK_Weibull, VDK_WEIBULL)
VDK_CAPITALS(VDK_Pert, VDK_PERT)
VDK_CAPITALS(VDK_BetaSubj, VDK_BETASUBJ)
VDK_CAPITALS(VDK_BetaGeneral, VDK_BETAGENERAL)
VDK_CAPITALS(VDK_IntUniform, VDK_INTUNIFORM)
VDK_CAPITALS(VDK_Pareto2, VDK_PARETO2)
VDK_CAPITALS(VDK_Tpareto2, VDK_TPARETO2)
VDK_CAPITALS(VDK_Simtable, VDK_SIMTABLE)
