// The distribution entry points: check the array shapes, store the kind and parameters in the process's
// parameter block, and run the sampling dispatcher.
#include "vxk/distributions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "instance_table.h"
#include "sampling/distribution_parameters.h"
#include "sampling/result_record.h"
#include "sampling_dispatcher.h"
#include "sampling_status.h"

using namespace vxk;

namespace {

using K = DistributionKind;
// Two 16-bit dimensions come before the values. An array that starts on an 8-byte boundary
// therefore has its doubles 4 bytes off one, which is why AlignedValues exists.
inline constexpr std::size_t kArrayValuesOffset = 4;
static_assert(offsetof(FloatingPointArray, values) == kArrayValuesOffset);
inline constexpr int16_t kMissingInteger = -1;  // 65535: a missing spreadsheet argument
inline constexpr int64_t kMostCounted = 32767;  // element counts travel as int16

// Dimensions are widened to 64 bits so that their product cannot overflow: 65535 x 65535 is
// 4294836225, more than 32 bits hold with a sign.
struct Shape {
  int64_t rows;
  int64_t columns;
  explicit Shape(const FloatingPointArray& array) : rows(array.rows), columns(array.columns) {}
  int64_t elements() const { return rows * columns; }
  // For a single row or column this is the number of elements, whichever way the array lies: 1 x 5
  // and 5 x 1 both give 5.
  int64_t longer() const { return std::max(rows, columns); }
  bool twoDimensional() const { return rows > 1 && columns > 1; }
};

// The status of a refused call: element 0 only, the rest of the record as it was.
SampleResultArray* Refuse(int16_t status) {
  // The record is shared by the whole process, so the returned pointer shows the status only until
  // another call writes there.
  SampleResultArray& record = ProcessResultRecord();
  record.values[0] = status;
  return &record;
}

// The array's doubles through an aligned pointer: in place when they are aligned, else copied into a
// buffer of this process that only grows, so that steady sampling allocates nothing.
const double* AlignedValues(const FloatingPointArray& array, int slot) {
  // One buffer for each array of a paired call; with a single one, copying the probabilities would
  // overwrite the values just copied.
  static std::vector<double> copies[2];
  // The address is worked out from the start of the array, so no double is read or bound to a
  // reference before its alignment is known.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&array) + kArrayValuesOffset;
  if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(double) == 0) return reinterpret_cast<const double*>(bytes);
  const auto n = static_cast<std::size_t>(Shape(array).elements());
  std::vector<double>& copy = copies[slot];
  // Growing may move the buffer, so a pointer returned earlier for this slot must not be used
  // after another call with the same slot. A shorter array leaves the old tail in place, and the
  // count passed along keeps it from being read.
  if (copy.size() < n) copy.resize(n);
  std::memcpy(copy.data(), bytes, n * sizeof(double));
  return copy.data();
}

// Fills the front of the block's doubles and integers in the order given, then samples. That order
// must be the one EvaluateDistribution reads, and the lists must fit the block's arrays. Arrays,
// text and Simtable fields are not touched, so callers that need them set them first.
SampleResultArray* Dispatch(int32_t instance, int16_t input, K kind, std::initializer_list<double> doubles,
                            std::initializer_list<int16_t> integers = {}) {
  DistributionParameterBlock& block = ParameterBlock();
  block.kind = kind;
  std::copy(doubles.begin(), doubles.end(), block.doubles);
  std::copy(integers.begin(), integers.end(), block.integers);
  return SampleDistribution(instance, input);
}

// Cumul, General and Discrete: two arrays of the same element count, neither two-dimensional.
SampleResultArray* DispatchPaired(int32_t instance, int16_t input, K kind, std::initializer_list<double> doubles,
                                  const FloatingPointArray* x, const FloatingPointArray* p) {
  // All checks come before the first write to the block, so a refused call leaves the parameters
  // as they were.
  if (!x || !p) return Refuse(kStatusParameterError);
  const Shape xs(*x), ps(*p);
  // Counts are compared before shapes, which decides the status: 2 x 3 against 1 x 5 disagrees,
  // while 2 x 3 against 1 x 6 is a size error.
  if (xs.elements() != ps.elements()) return Refuse(kStatusXPDisagree);
  // The limit keeps the later cast to 16 bits exact; 40000 elements would turn into -25536. Once
  // the counts are equal, checking the length of x covers both rows or columns.
  if (xs.twoDimensional() || ps.twoDimensional() || xs.longer() > kMostCounted) return Refuse(kStatusArraySizeError);
  DistributionParameterBlock& block = ParameterBlock();
  block.arrays[0] = AlignedValues(*x, 0);
  block.arrays[1] = AlignedValues(*p, 1);
  return Dispatch(instance, input, kind, doubles, {static_cast<int16_t>(xs.longer())});
}

// Duniform, VaryTable and Histogrm: one array, not two-dimensional.
SampleResultArray* DispatchSingle(int32_t instance, int16_t input, K kind, std::initializer_list<double> doubles,
                                  const FloatingPointArray* values) {
  if (!values) return Refuse(kStatusParameterError);
  const Shape shape(*values);
  // Both ways of counting agree for a row or column with values in it. They part when a dimension
  // is 0: a 0 x 5 array counts 0 for Histogrm and 5 for the others.
  const int64_t count = kind == K::Histogrm ? shape.elements() : shape.longer();
  if (shape.twoDimensional() || count > kMostCounted) return Refuse(kStatusArraySizeError);
  // Slot 0 is enough, since these families pass one array only.
  ParameterBlock().arrays[0] = AlignedValues(*values, 0);
  return Dispatch(instance, input, kind, doubles, {static_cast<int16_t>(count)});
}

// A one-row, one-column array of value, with its doubles aligned; slot keeps the two arrays of a call apart.
const FloatingPointArray* OneValueArray(int slot, double value) {
  // Each slot has 16 bytes and the array starts at byte 4: the dimensions fill bytes 4 to 7 and
  // the value bytes 8 to 15. The double is thus aligned, and AlignedValues uses it in place.
  alignas(double) static unsigned char storage[2][2 * sizeof(double)];
  unsigned char* array = storage[slot] + kArrayValuesOffset;
  const uint16_t one = 1;
  std::memcpy(array, &one, sizeof one);
  std::memcpy(array + sizeof one, &one, sizeof one);
  std::memcpy(array + kArrayValuesOffset, &value, sizeof value);
  // The array lives in static storage and holds its value until the next call for the same slot.
  return reinterpret_cast<const FloatingPointArray*>(array);
}

}  // namespace

// In this and the following functions, i and n go on unchanged as instance and input, and the
// braces set the positions at which EvaluateDistribution finds each parameter.
SampleResultArray* Beta(int32_t i, int16_t n, double a1, double a2) { return Dispatch(i, n, K::Beta, {a1, a2}); }
// A 16-bit argument goes into the second list, whatever its place in the signature: p becomes d[0]
// and trials i[0].
SampleResultArray* Binomial(int32_t i, int16_t n, int16_t trials, double p) {
  return Dispatch(i, n, K::Binomial, {p}, {trials});
}
// The empty first list leaves earlier doubles in the block, which does no harm because the Chisq
// call reads only the integer.
SampleResultArray* Chisq(int32_t i, int16_t n, int16_t nu) { return Dispatch(i, n, K::Chisq, {}, {nu}); }
SampleResultArray* Cumul(int32_t i, int16_t n, double min, double max, const FloatingPointArray* x,
                         const FloatingPointArray* p) {
  return DispatchPaired(i, n, K::Cumul, {min, max}, x, p);
}
// Discrete has no limits to store; DispatchPaired adds the element count as i[0].
SampleResultArray* Discrete(int32_t i, int16_t n, const FloatingPointArray* x, const FloatingPointArray* p) {
  return DispatchPaired(i, n, K::Discrete, {}, x, p);
}
SampleResultArray* Duniform(int32_t i, int16_t n, const FloatingPointArray* x) {
  return DispatchSingle(i, n, K::Duniform, {}, x);
}
SampleResultArray* Erf(int32_t i, int16_t n, double h) { return Dispatch(i, n, K::Erf, {h}); }
SampleResultArray* Erlang(int32_t i, int16_t n, int16_t m, double beta) {
  return Dispatch(i, n, K::Erlang, {beta}, {m});
}
SampleResultArray* Expon(int32_t i, int16_t n, double beta) { return Dispatch(i, n, K::Expon, {beta}); }
SampleResultArray* Extvalue(int32_t i, int16_t n, double a, double b) { return Dispatch(i, n, K::Extvalue, {a, b}); }
SampleResultArray* Gamma(int32_t i, int16_t n, double a, double b) { return Dispatch(i, n, K::Gamma, {a, b}); }
SampleResultArray* General(int32_t i, int16_t n, double min, double max, const FloatingPointArray* x,
                           const FloatingPointArray* p) {
  return DispatchPaired(i, n, K::General, {min, max}, x, p);
}
SampleResultArray* Geomet(int32_t i, int16_t n, double p) { return Dispatch(i, n, K::Geomet, {p}); }
SampleResultArray* Histogrm(int32_t i, int16_t n, double min, double max, const FloatingPointArray* p) {
  return DispatchSingle(i, n, K::Histogrm, {min, max}, p);
}
SampleResultArray* Hypergeo(int32_t i, int16_t n, int16_t sample, int16_t relevant, int16_t population) {
  return Dispatch(i, n, K::Hypergeo, {}, {sample, relevant, population});
}
SampleResultArray* Invgauss(int32_t i, int16_t n, double mu, double l) { return Dispatch(i, n, K::Invgauss, {mu, l}); }
SampleResultArray* Logistic(int32_t i, int16_t n, double a, double b) { return Dispatch(i, n, K::Logistic, {a, b}); }
SampleResultArray* Loglogistic(int32_t i, int16_t n, double g, double b, double a) {
  return Dispatch(i, n, K::Loglogistic, {g, b, a});
}
SampleResultArray* Lognorm(int32_t i, int16_t n, double m, double s) { return Dispatch(i, n, K::Lognorm, {m, s}); }
SampleResultArray* Lognorm2(int32_t i, int16_t n, double m, double s) { return Dispatch(i, n, K::Lognorm2, {m, s}); }
SampleResultArray* Negbin(int32_t i, int16_t n, int16_t s, double p) { return Dispatch(i, n, K::Negbin, {p}, {s}); }
SampleResultArray* Normal(int32_t i, int16_t n, double m, double s) { return Dispatch(i, n, K::Normal, {m, s}); }
SampleResultArray* Pareto(int32_t i, int16_t n, double t, double a) { return Dispatch(i, n, K::Pareto, {t, a}); }
SampleResultArray* Pearson5(int32_t i, int16_t n, double a, double b) { return Dispatch(i, n, K::Pearson5, {a, b}); }
SampleResultArray* Pearson6(int32_t i, int16_t n, double a1, double a2, double b) {
  return Dispatch(i, n, K::Pearson6, {a1, a2, b});
}
SampleResultArray* Poisson(int32_t i, int16_t n, double lambda) { return Dispatch(i, n, K::Poisson, {lambda}); }
SampleResultArray* Rayleigh(int32_t i, int16_t n, double beta) { return Dispatch(i, n, K::Rayleigh, {beta}); }
SampleResultArray* Student(int32_t i, int16_t n, int16_t nu) { return Dispatch(i, n, K::Student, {}, {nu}); }
SampleResultArray* Texpon(int32_t i, int16_t n, double beta, double min, double max) {
  return Dispatch(i, n, K::Texpon, {beta, min, max});
}
SampleResultArray* Tlognorm(int32_t i, int16_t n, double m, double s, double min, double max) {
  return Dispatch(i, n, K::Tlognorm, {m, s, min, max});
}
SampleResultArray* Tnormal(int32_t i, int16_t n, double m, double s, double min, double max) {
  return Dispatch(i, n, K::Tnormal, {m, s, min, max});
}
SampleResultArray* Triang(int32_t i, int16_t n, double min, double ml, double max) {
  return Dispatch(i, n, K::Triang, {min, ml, max});
}
// The values come first and the percentages last, although each percentage belongs to one of the
// outer values.
SampleResultArray* Trigen(int32_t i, int16_t n, double low, double ml, double high, double lowPct, double highPct) {
  return Dispatch(i, n, K::Trigen, {low, ml, high, lowPct, highPct});
}
SampleResultArray* Uniform(int32_t i, int16_t n, double min, double max) {
  return Dispatch(i, n, K::Uniform, {min, max});
}
SampleResultArray* Weibull(int32_t i, int16_t n, double a, double b) { return Dispatch(i, n, K::Weibull, {a, b}); }
SampleResultArray* Pert(int32_t i, int16_t n, double min, double ml, double max) {
  return Dispatch(i, n, K::Pert, {min, ml, max});
}
SampleResultArray* BetaSubj(int32_t i, int16_t n, double min, double ml, double mean, double max) {
  return Dispatch(i, n, K::BetaSubj, {min, ml, mean, max});
}
SampleResultArray* BetaGeneral(int32_t i, int16_t n, double a1, double a2, double min, double max) {
  return Dispatch(i, n, K::BetaGeneral, {a1, a2, min, max});
}
SampleResultArray* IntUniform(int32_t i, int16_t n, double min, double max) {
  return Dispatch(i, n, K::IntUniform, {min, max});
}
SampleResultArray* Pareto2(int32_t i, int16_t n, double b, double q) { return Dispatch(i, n, K::Pareto2, {b, q}); }
SampleResultArray* Tpareto2(int32_t i, int16_t n, double b, double q, double min, double max) {
  return Dispatch(i, n, K::Tpareto2, {b, q, min, max});
}
// The base value is d[0]; the table's length is counted by DispatchSingle and needs no argument.
SampleResultArray* VaryTable(int32_t i, int16_t n, double base, const FloatingPointArray* table) {
  return DispatchSingle(i, n, K::VaryTable, {base}, table);
}

// Completes missing arguments from the attached instance's defaults and copies the distribution's
// name into the block. Without an attached instance the call is refused, even when every argument
// is given.
SampleResultArray* Vary(int32_t i, int16_t n, double base, double min, double max, int16_t rangeType, int16_t steps,
                        const char* distribution) {
  const EngineInstanceState* state = AttachedInstance();
  if (!state) return Refuse(kStatusParameterError);
  if (rangeType == kMissingInteger) rangeType = state->varyDefaultType;
  if (steps == kMissingInteger) steps = state->varyDefaultSteps;
  // A null pointer and an empty string both mean that the default name is used.
  const char* text = distribution && *distribution ? distribution : state->varyDefaultText;
  // The text buffer holds 35 characters: a longer name is refused rather than cut or overrun.
  const std::size_t length = strnlen(text, kVaryTextLength);
  // strnlen stops at the limit, so reaching it means that no terminator was found in time. The
  // default text passes through the same check.
  if (length >= kVaryTextLength) return Refuse(kStatusParameterError);
  DistributionParameterBlock& block = ParameterBlock();
  std::memcpy(block.varyText, text, length);
  // Only the characters were copied, so the terminator is written here; otherwise the tail of a
  // longer, earlier name would stay attached.
  block.varyText[length] = '\0';
  // The density call reads the text pointer, not varyText, so it has to be set as well.
  block.text = block.varyText;
  return Dispatch(i, n, K::Vary, {base, min, max}, {rangeType, steps});
}

// Picks a value by simulation instead of by probability. The element count goes into a 32-bit
// field, so the 32767 limit of the other array families is not applied: a 1 x 40000 table passes.
SampleResultArray* Simtable(int32_t i, int16_t n, const FloatingPointArray* values) {
  if (!values) return Refuse(kStatusParameterError);
  const Shape shape(*values);
  const EngineInstanceState* state = AttachedInstance();
  DistributionParameterBlock& block = ParameterBlock();
  block.simtableCount = static_cast<int32_t>(shape.elements());
  // A two-dimensional table is not refused here but passed on with index -1. Otherwise the index
  // is the current simulation while one is active, and 0 outside a simulation or without an
  // instance: in the third simulation it is 2.
  block.simtableIndex = shape.twoDimensional() ? -1 : state && state->simulationActive ? state->currentSimulation : 0;
  block.arrays[0] = AlignedValues(*values, 0);
  return Dispatch(i, n, K::Simtable, {});
}

// Wraps two single numbers as 1 x 1 arrays, so the array form does all the checks. The slots must
// differ, or both pointers would name the same storage and x would equal p.
SampleResultArray* Cumul1(int32_t i, int16_t n, double min, double max, double x, double p) {
  return Cumul(i, n, min, max, OneValueArray(0, x), OneValueArray(1, p));
}
SampleResultArray* General1(int32_t i, int16_t n, double min, double max, double x, double p) {
  return General(i, n, min, max, OneValueArray(0, x), OneValueArray(1, p));
}
SampleResultArray* Discrete1(int32_t i, int16_t n, double x, double p) {
  return Discrete(i, n, OneValueArray(0, x), OneValueArray(1, p));
}
SampleResultArray* Duniform1(int32_t i, int16_t n, double x) { return Duniform(i, n, OneValueArray(0, x)); }
// The single value becomes a one-element array, so DispatchSingle stores a count of 1.
SampleResultArray* Histogrm1(int32_t i, int16_t n, double min, double max, double p) {
  return Histogrm(i, n, min, max, OneValueArray(0, p));
}
