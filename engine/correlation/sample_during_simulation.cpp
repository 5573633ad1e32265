/*
 * Turns one distribution call from a worksheet formula into a single draw, or into no value. A
 * table gives each kind's parameter types; the arguments are converted by it into one shared
 * buffer, and a switch passes them to the kind's sampling function. The full form's trailer is
 * read next, and its correlation and limits must be set up before the draw because they act on the
 * sample that follows. Once the kind and call index are accepted, errors only clear a flag: the
 * draw still happens and its value is then withheld. The sampling mode and pending correlations
 * are reset afterwards.
 */
#include "sample_during_simulation.h"

#include <denslib32.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "correlation_list.h"
#include "density_binding.h"
#include "instance_table.h"
#include "lifecycle/input_uniforms.h"
#include "vxk/correlation.h"
#include "vxk/distributions.h"
#include "vxk/vary_tables.h"

namespace vxk::correlation {
namespace {

using Type = SdsValue::Type;

inline constexpr std::size_t kTextBuffer = 256;  // a counted text (255 bytes) and its terminator
inline constexpr int16_t kMultiCode = 1000;
// The remainder by this is the kind, so codes 21, 1021 and 2021 all name kind 21.
inline constexpr int16_t kKindModulus = 1000;
// Compared exactly in SetLimits to tell whether a truncation limit was given, so the default and
// the test must use the same constant.
inline constexpr double kNoMinimum = -1e300;
inline constexpr double kNoMaximum = 1e300;

// A distribution kind and its arguments' type letters: D number, I integer, R array, S text.
struct SdsRow {
  int16_t kind;
  std::string_view letters;
};
// Kinds 0 to 40 sit at the index equal to their kind, which RowOf relies on for its direct lookup;
// 97 to 99 follow at 41 to 43. The letters must agree with the slots that CallPlainForm reads for
// the same kind.
constexpr std::array<SdsRow, 44> kRows = {{
    {0, "DD"},     {1, "ID"},   {2, "I"},       {3, "DDRR"},  {4, "RR"},    {5, "R"},     {6, "D"},     {7, "ID"},
    {8, "D"},      {9, "DD"},   {10, "DD"},     {11, "DDRR"}, {12, "D"},    {13, "DDR"},  {14, "III"},  {15, "DD"},
    {16, "DD"},    {17, "DDD"}, {18, "DD"},     {19, "DD"},   {20, "ID"},   {21, "DD"},   {22, "DD"},   {23, "DD"},
    {24, "DDD"},   {25, "D"},   {26, "D"},      {27, "I"},    {28, "DDD"},  {29, "DDDD"}, {30, "DDDD"}, {31, "DDD"},
    {32, "DDDDD"}, {33, "DD"},  {34, "DD"},     {35, "DDD"},  {36, "DDDD"}, {37, "DDDD"}, {38, "DD"},   {39, "DD"},
    {40, "DDDD"},  {97, "DR"},  {98, "DDDIIS"}, {99, "R"},
}};

const SdsRow* RowOf(int16_t kind) {
  // The stored kind is checked as well as the range: kind 42 is within the table's size, but row
  // 42 holds kind 98, so it goes on to the search and is not found. Kind 98 is beyond the size and
  // is found by the search.
  if (kind >= 0 && kind < static_cast<int16_t>(kRows.size()) && kRows[kind].kind == kind) return &kRows[kind];
  const auto found = std::ranges::find(kRows, kind, &SdsRow::kind);
  return found == kRows.end() ? nullptr : &*found;
}

// The converted parameters of one call, in the order of their kinds.
struct Parameters {
  // Sizes are the most that one row asks for: five numbers for kind 32, three integers for kind 14
  // and two arrays for kinds 3, 4 and 11. A longer row needs larger arrays here, as the conversion
  // does not check bounds.
  std::array<double, 5> numbers{};
  std::array<int16_t, 3> integers{};
  std::array<std::vector<unsigned char>, 2> arrays;  // floating-point arrays, header then doubles
  char text[kTextBuffer] = {};
  // Each count is also the next free slot of its type, so all three must be zero before a
  // conversion starts.
  int numberCount = 0, integerCount = 0, arrayCount = 0;

  // Points into the vector's own storage, so it holds only until that vector is next resized.
  const FloatingPointArray* array(int i) const { return reinterpret_cast<const FloatingPointArray*>(arrays[i].data()); }
};

void CopyCountedTextTo(std::string_view text, char* buffer, std::size_t size) {
  // Longer text is cut without an error. The size must be at least 1, since one byte is kept for
  // the terminator.
  const std::size_t length = std::min({text.size(), std::size_t{255}, size - 1});
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// Text is not parsed, so "5" gives nothing, and neither does a blank cell; a Boolean counts as 0
// or 1.
std::optional<double> AsNumber(const SdsValue& value) {
  switch (value.type) {
    case Type::Number:
    case Type::Integer:
    case Type::Boolean: return value.number;
    default: return std::nullopt;
  }
}

std::optional<int16_t> AsInteger(const SdsValue& value) {
  const std::optional<double> number = AsNumber(value);
  // Fractions are refused, not rounded: 2.0 gives 2 and 2.5 gives nothing. The range is tested
  // before the cast, which would be undefined for 40000, and NaN drops out because it never equals
  // itself.
  if (!number || *number != std::trunc(*number) || *number < -32768 || *number > 32767) return std::nullopt;
  return static_cast<int16_t>(*number);
}

// Numbers and blank cells (as 0) into a floating-point array; false for anything else.
bool ToFloatingArray(const SdsValue& value, std::vector<unsigned char>& out) {
  // A single value is treated as an array of one row and one column, with the value itself as its
  // only element.
  const SdsValue* elements = &value;
  uint16_t rows = 1, columns = 1;
  if (value.type == Type::Array) {
    if (!value.elements || value.rows == 0 || value.columns == 0) return false;
    elements = value.elements;
    rows = value.rows;
    columns = value.columns;
  }
  const std::size_t count = static_cast<std::size_t>(rows) * columns;
  // Four bytes of header, then the doubles: 2 rows by 3 columns take 4 + 48 = 52 bytes. The
  // doubles start at offset 4, which need not suit their alignment, hence the memcpy calls.
  out.resize(4 + count * sizeof(double));
  std::memcpy(out.data(), &rows, 2);
  std::memcpy(out.data() + 2, &columns, 2);
  for (std::size_t i = 0; i < count; ++i) {
    const SdsValue& element = elements[i];
    double number = 0;
    // A Boolean is accepted as a single value but fails inside an array. On failure the buffer is
    // left partly filled, and ConvertParameters then overwrites it.
    if (element.type == Type::Number || element.type == Type::Integer)
      number = element.number;
    else if (value.type != Type::Array && element.type == Type::Boolean)
      number = element.number;
    else if (element.type != Type::Blank)
      return false;
    std::memcpy(out.data() + 4 + i * sizeof(double), &number, sizeof number);
  }
  return true;
}

// Converts the arguments by the row's letters; false when one fails (it then holds 0 or an empty text).
bool ConvertParameters(const SdsRow& row, int16_t parameterArguments, std::span<const SdsValue> arguments,
                       Parameters& p) {
  static const SdsValue missing;
  const bool vary = row.kind == static_cast<int16_t>(98);
  // The loop does not stop at the first failure, because the sampling function is called anyway
  // and needs a value in every slot it reads.
  bool ok = true;
  for (std::size_t j = 0; j < row.letters.size(); ++j) {
    // Parameters beyond those supplied read as missing. Kind 21 with one argument gets its second
    // number as 0 and the call is marked as failed.
    const SdsValue& argument =
        static_cast<int>(j) < parameterArguments && j < arguments.size() ? arguments[j] : missing;
    const bool absent = argument.type == Type::Missing;
    switch (row.letters[j]) {
      case 'D': {
        const std::optional<double> number = AsNumber(argument);
        ok = ok && number.has_value();
        p.numbers[p.numberCount++] = number.value_or(0);
        break;
      }
      case 'I': {
        // Vary's missing range type and number of steps take the instance's defaults.
        const std::optional<int16_t> integer = vary && absent ? std::optional<int16_t>(-1) : AsInteger(argument);
        ok = ok && integer.has_value();
        p.integers[p.integerCount++] = integer.value_or(0);
        break;
      }
      case 'R': {
        // The slot is claimed before the conversion, so a failed first array does not move the
        // second one into its place.
        std::vector<unsigned char>& array = p.arrays[p.arrayCount++];
        if (!ToFloatingArray(argument, array)) {
          ok = false;
          ToFloatingArray(SdsValue::Number(0), array);
        }
        break;
      }
      // An absent text is accepted for Vary alone and leaves the buffer as it was, so the caller
      // must have emptied it beforehand.
      case 'S':
        if (argument.type == Type::Text)
          CopyCountedTextTo(argument.text, p.text, sizeof p.text);
        else
          ok = ok && vary && absent;
        break;
    }
  }
  return ok;
}

// The plain entry point of the kind with the converted parameters.
SampleResultArray* CallPlainForm(int16_t kind, int32_t instance, int16_t input, const Parameters& p) {
  const auto& d = p.numbers;
  const auto& i = p.integers;
  const auto a = [&p](int k) { return p.array(k); };
  // Indices count within a type, not along the argument list: for kind 7, "ID", the integer is
  // i[0] and the number after it is d[0]. Reading a slot that the row's letters do not fill would
  // pick up a value left by an earlier call.
  switch (kind) {
    case 0: return Beta(instance, input, d[0], d[1]);
    case 1: return Binomial(instance, input, i[0], d[0]);
    case 2: return Chisq(instance, input, i[0]);
    case 3: return Cumul(instance, input, d[0], d[1], a(0), a(1));
    case 4: return Discrete(instance, input, a(0), a(1));
    case 5: return Duniform(instance, input, a(0));
    case 6: return Erf(instance, input, d[0]);
    case 7: return Erlang(instance, input, i[0], d[0]);
    case 8: return Expon(instance, input, d[0]);
    case 9: return Extvalue(instance, input, d[0], d[1]);
    case 10: return Gamma(instance, input, d[0], d[1]);
    case 11: return General(instance, input, d[0], d[1], a(0), a(1));
    case 12: return Geomet(instance, input, d[0]);
    case 13: return Histogrm(instance, input, d[0], d[1], a(0));
    case 14: return Hypergeo(instance, input, i[0], i[1], i[2]);
    case 15: return Invgauss(instance, input, d[0], d[1]);
    case 16: return Logistic(instance, input, d[0], d[1]);
    case 17: return Loglogistic(instance, input, d[0], d[1], d[2]);
    case 18: return Lognorm(instance, input, d[0], d[1]);
    case 19: return Lognorm2(instance, input, d[0], d[1]);
    case 20: return Negbin(instance, input, i[0], d[0]);
    case 21: return Normal(instance, input, d[0], d[1]);
    case 22: return Pareto(instance, input, d[0], d[1]);
    case 23: return Pearson5(instance, input, d[0], d[1]);
    case 24: return Pearson6(instance, input, d[0], d[1], d[2]);
    case 25: return Poisson(instance, input, d[0]);
    case 26: return Rayleigh(instance, input, d[0]);
    case 27: return Student(instance, input, i[0]);
    case 28: return Texpon(instance, input, d[0], d[1], d[2]);
    case 29: return Tlognorm(instance, input, d[0], d[1], d[2], d[3]);
    case 30: return Tnormal(instance, input, d[0], d[1], d[2], d[3]);
    case 31: return Triang(instance, input, d[0], d[1], d[2]);
    case 32: return Trigen(instance, input, d[0], d[1], d[2], d[3], d[4]);
    case 33: return Uniform(instance, input, d[0], d[1]);
    case 34: return Weibull(instance, input, d[0], d[1]);
    case 35: return Pert(instance, input, d[0], d[1], d[2]);
    case 36: return BetaSubj(instance, input, d[0], d[1], d[2], d[3]);
    case 37: return BetaGeneral(instance, input, d[0], d[1], d[2], d[3]);
    case 38: return IntUniform(instance, input, d[0], d[1]);
    case 39: return Pareto2(instance, input, d[0], d[1]);
    case 40: return Tpareto2(instance, input, d[0], d[1], d[2], d[3]);
    case 97: return VaryTable(instance, input, d[0], a(0));
    case 98: return Vary(instance, input, d[0], d[1], d[2], i[0], i[1], p.text);
    case 99: return Simtable(instance, input, a(0));
    default: return nullptr;
  }
}

// The settings of the full form's trailer.
struct Trailer {
  int16_t collect = 2;
  double shift = 0;
  double minimum = kNoMinimum;
  double maximum = kNoMaximum;
  int16_t lock = 0;
  int16_t correlation = 0;
  char identifier[kTextBuffer];  // set by ReadTrailer: left uninitialised so that the short forms skip it
  double coefficient = 0;
  double stressLow = 0;
  double stressHigh = 1;
};

// Reads the trailer that starts at arguments[first]; false when a setting is wrong.
bool ReadTrailer(std::span<const SdsValue> arguments, std::size_t first, Trailer& t) {
  static const SdsValue missing;
  const auto at = [&](int position) -> const SdsValue& {
    // Position 1 is the argument right after the parameters: with two parameters, the shift at
    // position 3 is arguments[4]. Positions past the end read as missing and so take their
    // defaults.
    const std::size_t index = first + static_cast<std::size_t>(position) - 1;
    return index < arguments.size() ? arguments[index] : missing;
  };
  bool ok = true;
  t.identifier[0] = '\0';
  // Only a missing argument takes the default quietly. A blank cell or text also yields the
  // fallback but clears ok, so that reading continues and the call fails at the end.
  const auto number = [&](int position, double fallback) {
    if (at(position).type == Type::Missing) return fallback;
    const std::optional<double> value = AsNumber(at(position));
    ok = ok && value.has_value();
    return value.value_or(fallback);
  };
  const auto integer = [&](int position, int16_t fallback) {
    if (at(position).type == Type::Missing) return fallback;
    const std::optional<int16_t> value = AsInteger(at(position));
    ok = ok && value.has_value();
    return value.value_or(fallback);
  };
  // The input's name, not read here: an error value there (a name that could not be had) fails the call.
  if (at(1).type == Type::Error) ok = false;
  t.collect = integer(2, 2);
  t.shift = number(3, 0);
  t.minimum = number(4, kNoMinimum);
  t.maximum = number(5, kNoMaximum);
  t.lock = integer(6, 0);
  t.correlation = integer(10, 0);
  // What follows the correlation kind moves with it. Stress low, high and use are at 11 to 13
  // without correlation, at 12 to 14 when there is an identifier, and at 13 to 15 when a
  // coefficient follows it.
  int next = 11;
  if (t.correlation < 0 || t.correlation > static_cast<int16_t>(SdsCorrelation::Dep)) ok = false;
  if (t.correlation != 0) {
    if (at(next).type == Type::Text)
      CopyCountedTextTo(at(next).text, t.identifier, sizeof t.identifier);
    else
      ok = false;
    ++next;
    if (t.correlation == static_cast<int16_t>(SdsCorrelation::PairDependent) ||
        t.correlation == static_cast<int16_t>(SdsCorrelation::Dep)) {
      // The coefficient has no default, so a missing one fails the call, unlike the settings read
      // through number.
      const std::optional<double> coefficient = AsNumber(at(next));
      ok = ok && coefficient.has_value();
      t.coefficient = coefficient.value_or(0);
      ++next;
    }
  }
  t.stressLow = number(next, 0);
  t.stressHigh = number(next + 1, 1);
  // A use setting of 0 restores the full range, though a wrong type in the low or high setting
  // still fails the call.
  if (number(next + 2, 1) == 0) {
    t.stressLow = 0;
    t.stressHigh = 1;
  }
  return ok;
}

// "m,i,c": exactly two commas, each part read as an integer.
bool ListIndices(const char* text, int32_t (&indices)[3]) {
  // The count guarantees that both strchr calls below find a comma. For "12,3,7" the parts start
  // at "12", "3,7" and "7", and atoi stops at each comma, giving 12, 3 and 7.
  if (std::count(text, text + std::strlen(text), ',') != 2) return false;
  const char* second = std::strchr(text, ',') + 1;
  const char* third = std::strchr(second, ',') + 1;
  indices[0] = std::atoi(text);
  indices[1] = std::atoi(second);
  indices[2] = std::atoi(third);
  return true;
}

// Sets up the trailer's correlation for this call; false when it fails.
bool SetUpCorrelation(const EngineInstanceState& state, int32_t callIndex, const Trailer& t) {
  // The core has already limited the call index to INT16_MAX, so the cast keeps its value.
  const auto input = static_cast<int16_t>(callIndex);
  switch (static_cast<SdsCorrelation>(t.correlation)) {
    case SdsCorrelation::None: return true;
    case SdsCorrelation::ListMatrix: {
      int32_t indices[3];
      return ListIndices(t.identifier, indices) &&
             CorrelatedListSample(indices[0], indices[1], indices[2], callIndex) == 0;
    }
    case SdsCorrelation::PairIndependent: return PairMatrixSample(0, t.identifier, 0, callIndex) == 0;
    case SdsCorrelation::PairDependent: return PairMatrixSample(1, t.identifier, t.coefficient, callIndex) == 0;
    case SdsCorrelation::Indep: return Indep(state.instanceHandle, input, t.identifier)->values[0] == 0;
    case SdsCorrelation::Dep: return Dep(state.instanceHandle, input, t.identifier, t.coefficient)->values[0] == 0;
  }
  // Reached when the trailer held a number outside the enumeration, which ReadTrailer marks as
  // wrong but still stores.
  return false;
}

// The one-shot shift, truncation and stress limits of the next distribution call.
bool SetLimits(const Trailer& t) {
  if (t.shift != 0 || t.minimum != kNoMinimum || t.maximum != kNoMaximum) {
    if (auto set = reinterpret_cast<pdfSetShiftAndTruncationLimits_fn>(
            DensityEntry(DensityFunction::SetShiftAndTruncationLimits)))
      set(t.shift, t.minimum, t.maximum);
  }
  // Written as a negated condition so that a NaN limit fails too; 0.9 to 0.1 fails because low
  // exceeds high.
  if (!(t.stressLow >= 0 && t.stressHigh <= 1 && t.stressLow <= t.stressHigh)) return false;
  if (t.stressLow != 0 || t.stressHigh != 1) {
    if (auto set = reinterpret_cast<pdfSetStressLimits_fn>(DensityEntry(DensityFunction::SetStressLimits)))
      set(t.stressLow, t.stressHigh);
  }
  return true;
}

}  // namespace

int PlainParameterCount(int16_t kind) {
  const SdsRow* row = RowOf(kind);
  // One array or text letter is enough for -1. The kind is not reduced from a code here, so 1021
  // gives -1 while 21 gives 2.
  if (!row || row->letters.find_first_not_of("DI") != std::string_view::npos) return -1;
  return static_cast<int>(row->letters.size());
}

std::optional<double> SampleDuringSimulationCore(int16_t parameterArguments, bool fullForm, int32_t callIndex,
                                                 int16_t code, std::span<const SdsValue> arguments) {
  EngineInstanceState* state = AttachedInstance();
  // Negative codes are refused first, since the remainder of a negative number would be negative
  // or zero, and -1000 would pass for kind 0.
  const SdsRow* row = code >= 0 ? RowOf(static_cast<int16_t>(code % kKindModulus)) : nullptr;
  if (!state || !row) return std::nullopt;
  // The call index is the input number of the sample.
  if (callIndex < 0 || callIndex > INT16_MAX) return std::nullopt;
  // Taken after the early returns, so that each path which changes the mode also reaches the line
  // that restores it.
  const int16_t savedMode = state->samplingMode;

  // Kept between calls so that the array buffers reuse their memory; calls must therefore not
  // overlap.
  static Parameters parameters;
  parameters.numberCount = parameters.integerCount = parameters.arrayCount = 0;
  parameters.text[0] = '\0';
  bool ok = ConvertParameters(*row, parameterArguments, arguments, parameters);

  Trailer trailer;
  if (fullForm) {
    // ReadTrailer stands to the left of the && so that it runs even after a failed conversion. The
    // other way round, the trailer would keep its defaults and its identifier would stay
    // uninitialised.
    ok = ReadTrailer(arguments, row->letters.size(), trailer) && ok;
    if (state->sampleDuringSimulationMode != 0) ok = SetUpCorrelation(*state, callIndex, trailer) && ok;
    ok = SetLimits(trailer) && ok;
  }
  if (state->sampleDuringSimulationMode == 0 || trailer.lock != 0) state->samplingMode = kSamplingExpectedValue;
  // Assigned on each call, not only set when true, so one uncollected input does not suppress the
  // next one's sample.
  state->skipInputSample = state->saveInputSamplesMode == 1 && trailer.collect == 0;
  if (code >= kMultiCode && code < 2 * kMultiCode) VXK4_IsMultiFunc(state->instanceHandle, 1);

  const SampleResultArray* record =
      CallPlainForm(row->kind, state->instanceHandle, static_cast<int16_t>(callIndex), parameters);
  state->samplingMode = savedMode;
  // A correlation set up for this call never reaches another input's sample.
  DiscardForcedUniform();
  state->pendingIndepPair = state->pendingDepPair = -1;
  // The flag is consulted only now, after the draw and the resets. In the record, values[0] is a
  // status with 0 for success, and values[1] is the sample.
  if (!ok || !record || record->values[0] != 0) return std::nullopt;
  return record->values[1];
}

}  // namespace vxk::correlation
