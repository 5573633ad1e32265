/*
 * Turns the text of an input function, such as Normal(10,2), into numbers, calls the engine's
 * entry for that distribution and unpacks the block it hands back. parseFunctionText splits the
 * text into plain values and up to two arrays, asking callbacks for cells and ranges; evaluate
 * then matches the name in kDistributions and makes the call. The sampling word selects what the
 * engine works out, and curve, statistics and probability pass their own words and read the result
 * at their own offsets. That word is shared engine state, so evaluate puts it back afterwards. A
 * returned string is a refusal; no string and an empty result mean no data.
 */
#include "vxkrslts/graphs/theoretical_curve.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "vxk/distributions.h"
#include "vxkrslts/graphs/basic_numbers.h"

namespace vxkrslts::graphs {
namespace {

// Must stay above the highest a[k] used in the table below, which is a[4] for Trigen.
constexpr int kMaxArguments = 10;
constexpr const char* kCannotGraph = "Can't graph this function...\r\r";

// One array argument laid out as the engine takes it: 1 row, its own column count, then the values.
class ArrayBlock {
 public:
  // Three values take 4 + 24 = 28 bytes: two 16-bit counts, then the doubles with no padding
  // between. memcpy is used because the doubles start at offset 4, which is not aligned for them.
  explicit ArrayBlock(const std::vector<double>& values) : bytes_(4 + 8 * values.size()) {
    const uint16_t shape[2] = {1, static_cast<uint16_t>(values.size())};
    std::memcpy(bytes_.data(), shape, sizeof shape);
    if (!values.empty()) std::memcpy(bytes_.data() + 4, values.data(), 8 * values.size());
  }
  // The pointer leads into bytes_, so the block has to outlive the engine call that reads it.
  const FloatingPointArray* get() const { return reinterpret_cast<const FloatingPointArray*>(bytes_.data()); }

 private:
  std::vector<unsigned char> bytes_;
};

using EntryCall = const SampleResultArray* (*)(void* entry, int32_t handle, const double* a,
                                               const FloatingPointArray* A1, const FloatingPointArray* A2);
// One row of the table: the exact name, whether at least one array must be present, and a
// captureless lambda that gives entries of different signatures one common call shape.
struct Distribution {
  const char* name;
  bool needsArrays;
  EntryCall call;
};

// The name serves twice: as text for the lookup and, through decltype(&::name), as the signature
// the untyped entry is cast back to. The variadic arguments are expressions over the lambda's own
// a, A1 and A2, so a row must list them in the order and types of the declared function.
#define DIST(name, arrays, ...)                                                                                         \
  Distribution {                                                                                                        \
#name, arrays,                                                                                                      \
        [](void* entry, int32_t handle, [[maybe_unused]] const double* a,                                               \
           [[maybe_unused]] const FloatingPointArray* A1, [[maybe_unused]] const FloatingPointArray* A2)                \
             -> const SampleResultArray* { return reinterpret_cast<decltype(&::name)>(entry)(handle, 0, __VA_ARGS__); } \
  }
// For parameters the engine declares as integers; CInt converts the parsed double first.
#define I(k) CInt(a[k])

// The entry points by the distribution's exact name (letter case counts) and their arguments.
const std::array kDistributions = {
    DIST(Beta, false, a[0], a[1]),
    DIST(Binomial, false, I(0), a[1]),
    DIST(Chisq, false, I(0)),
    DIST(Erf, false, a[0]),
    DIST(Erlang, false, I(0), a[1]),
    DIST(Expon, false, a[0]),
    DIST(Extvalue, false, a[0], a[1]),
    DIST(Gamma, false, a[0], a[1]),
    DIST(Geomet, false, a[0]),
    DIST(Hypergeo, false, I(0), I(1), I(2)),
    DIST(Invgauss, false, a[0], a[1]),
    DIST(Logistic, false, a[0], a[1]),
    DIST(Loglogistic, false, a[0], a[1], a[2]),
    DIST(Lognorm, false, a[0], a[1]),
    DIST(Lognorm2, false, a[0], a[1]),
    DIST(Negbin, false, I(0), a[1]),
    DIST(Normal, false, a[0], a[1]),
    DIST(Pareto, false, a[0], a[1]),
    DIST(Pearson5, false, a[0], a[1]),
    DIST(Pearson6, false, a[0], a[1], a[2]),
    DIST(Pert, false, a[0], a[1], a[2]),
    DIST(Poisson, false, a[0]),
    DIST(Rayleigh, false, a[0]),
    DIST(Student, false, I(0)),
    DIST(Texpon, false, a[0], a[1], a[2]),
    DIST(Tlognorm, false, a[0], a[1], a[2], a[3]),
    DIST(Tnormal, false, a[0], a[1], a[2], a[3]),
    DIST(Triang, false, a[0], a[1], a[2]),
    DIST(Trigen, false, a[0], a[1], a[2], a[3], a[4]),
    DIST(Uniform, false, a[0], a[1]),
    DIST(Weibull, false, a[0], a[1]),
    DIST(Cumul, true, a[0], a[1], A1, A2),
    DIST(Discrete, true, A1, A2),
    DIST(Duniform, true, A1),
    DIST(General, true, a[0], a[1], A1, A2),
    DIST(Histogrm, true, a[0], a[1], A1),
    DIST(Simtable, true, A1),
};
#undef I
#undef DIST

// The pointer leads into the constant table and stays valid for the whole run. Null means the name
// is not in the table.
const Distribution* findDistribution(const std::string& name) {
  for (const Distribution& d : kDistributions)
    if (name == d.name) return &d;
  return nullptr;
}

void replaceAll(std::string& text, char from, char to) { std::replace(text.begin(), text.end(), from, to); }

// Gives one piece more than there are separators, so empty pieces survive: "0,10," gives "0", "10"
// and "", and an empty text gives one empty piece. parseFunctionText relies on that last empty
// piece when it handles braces.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The text without the blanks around it.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// True when the whole text (blanks around it aside) is a number.
bool isNumber(const std::string& text) {
  const auto first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  if (first == std::string::npos) return true;  // an empty argument reads as 0
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // from_chars does not accept a leading plus, so the sign is stepped over before the digits are
  // read.
  if (*begin == '+' || *begin == '-') ++begin;
  double value;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // Both tests are needed: "5x" converts without error but stops before the end, so it is no
  // number.
  return error == std::errc() && stop == end;
}

}  // namespace

// Accepts up to three letters and up to seven digits, each group with an optional $ before it, and
// blanks around the whole: "$B$12 " passes. "ABCD1" fails because the letters stop after three and
// D is no digit, and "Sheet1!A1" fails in the same way.
bool isPlainCellReference(const std::string& argument) {
  const std::string text = LTrim(argument);
  std::size_t at = 0;
  // Moves at past the accepted characters, at most the given number of them, and returns how many
  // it took; 0 means the group is absent.
  const auto run = [&](auto accepts, std::size_t most) {
    const std::size_t from = at;
    while (at < text.size() && at - from < most && accepts(static_cast<unsigned char>(text[at]))) ++at;
    return at - from;
  };
  if (at < text.size() && text[at] == '$') ++at;
  if (run([](unsigned char c) { return std::isalpha(c) != 0; }, 3) == 0) return false;
  if (at < text.size() && text[at] == '$') ++at;
  if (run([](unsigned char c) { return std::isdigit(c) != 0; }, 7) == 0) return false;
  return at == text.size() || text.find_first_not_of(' ', at) == std::string::npos;
}

// On success values and arguments run in parallel, one value for each plain argument, while the
// arrays are kept apart. When refusal is set the other fields may be only partly filled, so
// callers must test it first.
ParsedFunction parseFunctionText(const std::string& original, char decimalSeparator, char listSeparator,
                                 bool foreignReferences, const CellValue& cellValue, const RangeValues& rangeValues) {
  ParsedFunction parsed;
  std::string text = original;
  if (listSeparator != ',') {
    // The decimal separator has to go first. With "," for decimals and ";" for lists,
    // "Normal(1,5;2)" becomes "Normal(1.5;2)" and then "Normal(1.5,2)"; the other order would turn
    // the new list commas into points as well.
    replaceAll(text, decimalSeparator, '.');
    replaceAll(text, listSeparator, ',');
  }
  const auto open1 = text.find('{');
  const auto close1 = text.find('}');
  const bool braces = open1 != std::string::npos && close1 != std::string::npos && close1 > open1;
  // Positions of the braces in text. They stay valid because the later replacement swaps single
  // characters and never changes the length.
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  if (braces) {
    pairs.emplace_back(open1, close1);
    const auto open2 = text.find('{', open1 + 1), close2 = text.find('}', close1 + 1);
    if (open2 != std::string::npos && close2 != std::string::npos && close2 > open2) pairs.emplace_back(open2, close2);
    // With this, "{1\2\3}" becomes "{1,2,3}" and can go through the same split as any other list.
    // A text with a colon is left alone, since cell addresses would lose their letters.
    if ((listSeparator != ',' || foreignReferences) && text.find(':') == std::string::npos) {
      // Whatever separates the values inside the braces becomes ",", signs and decimal points kept.
      for (auto [open, close] : pairs)
        for (std::size_t i = open + 1; i < close; ++i)
          if (!std::isdigit(static_cast<unsigned char>(text[i])) && text[i] != '.' && text[i] != '-') text[i] = ',';
    }
  }
  const auto paren = text.find('(');
  parsed.name = text.substr(0, paren);
  // The last closing parenthesis is taken, so parentheses inside an argument stay part of it.
  const auto closing = text.rfind(')');
  if (paren == std::string::npos || closing == std::string::npos || closing < paren) {
    parsed.refusal = kCannotGraph + std::string("The function has no argument list.");
    return parsed;
  }
  std::string inside = text.substr(paren + 1, closing - paren - 1);
  // Only the text before the first brace holds plain arguments: "Cumul(0,10,{1,2},{0.3,0.7})"
  // leaves "0,10,". The max keeps the length from wrapping below zero when a brace stands before
  // the parenthesis.
  if (braces) inside = text.substr(paren + 1, std::max(open1, paren + 1) - paren - 1);
  std::vector<std::string> arguments = split(inside, ',');
  if (braces) {
    // The pieces before the first brace are the plain arguments; the last is the empty one before it.
    if (!arguments.empty() && arguments.back().find_first_not_of(' ') == std::string::npos) arguments.pop_back();
    for (auto [open, close] : pairs) {
      std::vector<double> values;
      for (const std::string& piece : split(text.substr(open + 1, close - open - 1), ',')) values.push_back(Val(piece));
      // The refusal text spells the limit out, here and in the range branch, so a change to
      // kMaxArrayValues must be carried into both messages.
      if (values.size() > static_cast<std::size_t>(kMaxArrayValues)) {
        parsed.refusal = kCannotGraph + std::string("An array holds more than 203 values.");
        return parsed;
      }
      parsed.arrays.push_back(std::move(values));
    }
  } else if (text.find(':') != std::string::npos) {
    // Cell ranges: each range argument gives an array, its cells' values read from the spreadsheet.
    if (!rangeValues) {
      parsed.refusal = kCannotGraph + std::string("Its cell ranges have no values here.");
      return parsed;
    }
    // Collects the arguments that are not ranges, in their order. "Cumul(0,10,A1:A3,B1:B3)" leaves
    // 0 and 10 here and puts two arrays in parsed.arrays.
    std::vector<std::string> plain;
    for (const std::string& piece : arguments) {
      const std::string argument = Trimmed(piece);
      if (argument.find(':') == std::string::npos) {
        plain.push_back(piece);
        continue;
      }
      // A bracket marks a reference to another workbook; the callback is not asked for it, and the
      // argument is refused like a range without values.
      const auto values = argument.find('[') == std::string::npos ? rangeValues(argument) : std::nullopt;
      if (!values || values->empty()) {
        parsed.refusal = std::string(kCannotGraph) + "The range " + argument + " holds no numbers.";
        return parsed;
      }
      if (values->size() > static_cast<std::size_t>(kMaxArrayValues)) {
        parsed.refusal = kCannotGraph + std::string("An array holds more than 203 values.");
        return parsed;
      }
      // The entries take two arrays at most, so a third range is still checked but not kept.
      if (parsed.arrays.size() < 2) parsed.arrays.push_back(*values);
    }
    arguments = std::move(plain);
  }
  // Three sources are tried in turn: a literal number, a value from the spreadsheet, and failing
  // both a refusal that names the argument. The number in that message counts plain arguments,
  // after ranges have been taken out.
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::string argument = Trimmed(arguments[k]);
    if (isNumber(arguments[k])) {
      parsed.values.push_back(Val(arguments[k]));
      continue;
    }
    const bool otherBook = argument.find('[') != std::string::npos;
    const auto value = cellValue && !otherBook ? cellValue(argument) : std::nullopt;
    if (value) {
      parsed.values.push_back(*value);
    } else if (cellValue && isPlainCellReference(argument)) {
      // A plain cell gets its own message because the address alone tells the user where to look;
      // other expressions are reported by position and text below.
      parsed.refusal = std::string(kCannotGraph) + "Cell " + argument + " holds no number.";
      return parsed;
    } else {
      parsed.refusal = std::string(kCannotGraph) + "Argument " + std::to_string(k + 1) + " (" + argument + ")" +
                       (!cellValue  ? " is not a number."
                        : otherBook ? " refers to another workbook."
                                    : " gives no number in the input's sheet.");
      return parsed;
    }
  }
  parsed.arguments = std::move(arguments);
  return parsed;
}

// Leaves result untouched unless the engine returns a block, so callers pass an empty vector and
// take a still empty one as no data. elements must not exceed the number of doubles the engine
// delivers for this word, as the copy does not check it.
std::optional<std::string> TheoreticalCurve::evaluate(int32_t function, int16_t word, double a, double b, int16_t n,
                                                      int16_t t, std::vector<double>& result, int elements) const {
  const GraphInputFunction* record = const_cast<GraphData&>(data_).inputFunction(function);
  if (!record) return std::string(kCannotGraph) + "There is no such input function.";
  // The sampling word belongs to the shared instance: never switched under a running simulation, whose host
  // is not asked for the function's cells either.
  if (engine_.busy()) return std::string(kCannotGraph) + "A simulation is running.";
  // Arguments that are no numbers are worked out by the spreadsheet in the input's own sheet.
  CellValue cellValue;
  // When the host supplies no callback the function object stays empty, and parseFunctionText then
  // accepts only literal numbers.
  if (data_.cellValue)
    cellValue = [this, sheet = record->sheet](const std::string& cell) { return data_.cellValue(sheet, cell); };
  RangeValues rangeValues;
  if (data_.rangeValues)
    rangeValues = [this, sheet = record->sheet](const std::string& range) { return data_.rangeValues(sheet, range); };
  const ParsedFunction parsed = parseFunctionText(record->functionText, data_.decimalSeparator, data_.listSeparator,
                                                  false, cellValue, rangeValues);
  if (!parsed.refusal.empty()) return parsed.refusal;
  const Distribution* distribution = findDistribution(parsed.name);
  void* entry = distribution ? engine_.distributionEntry(parsed.name) : nullptr;
  // A name outside the table, an entry the engine does not offer, or a distribution lacking its
  // arrays is no refusal: the caller simply gets no data.
  if (!entry || (distribution->needsArrays && parsed.arrays.empty())) return std::nullopt;

  // Arguments left out of the text reach the engine as 0, and the table can index a[k] without
  // checking how many were given.
  std::array<double, kMaxArguments> values{};
  std::copy_n(parsed.values.begin(), std::min<std::size_t>(parsed.values.size(), kMaxArguments), values.begin());
  // Both blocks are built even for distributions without arrays, so the call gets valid pointers;
  // an absent array is a block of 1 row and 0 columns.
  const ArrayBlock first(parsed.arrays.empty() ? std::vector<double>{} : parsed.arrays[0]);
  const ArrayBlock second(parsed.arrays.size() < 2 ? std::vector<double>{} : parsed.arrays[1]);

  // From here to the restoring call there must be no early return, or later sampling would run
  // with this word. The parameters given to setPdfParms are not restored.
  const int16_t savedWord = engine_.samplingType();
  engine_.setSamplingType(word);
  engine_.setPdfParms(a, b, n, t);
  const SampleResultArray* block =
      distribution->call(entry, engine_.handle(), values.data(), first.get(), second.get());
  if (block) {
    result.assign(static_cast<std::size_t>(elements), 0.0);
    // The returned block has the same layout as ArrayBlock, so the values start after the 4 bytes
    // of counts.
    std::memcpy(result.data(), reinterpret_cast<const unsigned char*>(block) + 4,
                8 * static_cast<std::size_t>(elements));
  }
  engine_.setSamplingType(savedWord);
  return std::nullopt;
}

// Fills points 1 to bins + 1 and leaves them as they were when there is no data.
std::optional<std::string> TheoreticalCurve::curve(int32_t function, const ResultGraphRecord& graph,
                                                   PointList& points) const {
  // The engine, the buffer size and the loop must agree on this clamped count: a binCount of 500
  // gives 200 bins and 2 * 200 + 4 = 404 elements.
  const int bins = std::clamp<int>(graph.binCount, 2, 200);
  std::vector<double> result;
  if (auto refusal = evaluate(function, kSamplingCurve, graph.xMin, graph.xMax, static_cast<int16_t>(bins),
                              graph.graphType, result, 2 * bins + 4))
    return refusal;
  if (result.empty()) return std::nullopt;
  // The engine works in unscaled units, while the graph's x values are divided by its power of
  // ten: with a power of 3, 2500 is plotted as 2.5.
  const double p = std::pow(10.0, graph.xScalePower);
  // The x of point j stands at 2j and its y at 2j + 3, beside the x of the next point. With 2
  // bins, x comes from elements 2, 4 and 6 and y from 5 and 7, which is the last of the 8.
  for (int j = 1; j <= bins; ++j) {
    points.x(j) = result[static_cast<std::size_t>(2 * j)] / p;
    points.y(j) = result[static_cast<std::size_t>(2 * j + 3)];
  }
  points.x(bins + 1) = result[static_cast<std::size_t>(2 * bins + 2)] / p;
  // There is one x more than there are y values, so the last height is repeated to carry the curve
  // to the right edge.
  points.y(bins + 1) = points.y(bins);
  return std::nullopt;
}

// Makes two engine calls and writes to s after both, so a refusal from either leaves s unchanged.
std::optional<std::string> TheoreticalCurve::statistics(int32_t function, TheoreticalStatistics& s) const {
  std::vector<double> summary, percentiles;
  if (auto refusal = evaluate(function, kSamplingSummary, 0, 0, 0, 0, summary, 8)) return refusal;
  if (summary.empty()) return std::nullopt;
  // The percentiles are asked only of a distribution the engine offers.
  if (auto refusal = evaluate(function, kSamplingPercentiles, 0, 0, 0, 0, percentiles, 20)) return refusal;
  s.minimum = summary[1];
  s.maximum = summary[2];
  s.mean = summary[3];
  s.standardDeviation = summary[4];
  s.variance = summary[5];
  s.skewness = summary[6];
  s.kurtosis = summary[7];
  // Element 0 is skipped here as in the summary, which leaves 19 values; s.percentiles must have
  // room for them.
  if (!percentiles.empty()) std::copy(percentiles.begin() + 1, percentiles.end(), s.percentiles.begin());
  return std::nullopt;
}

// x travels in the first parameter of setPdfParms and the answer is read from element 3. p keeps
// its old value when there is no data, so the caller should set it beforehand.
std::optional<std::string> TheoreticalCurve::probability(int32_t function, double x, double& p) const {
  std::vector<double> result;
  if (auto refusal = evaluate(function, kSamplingCumulativeAt, x, 0, 0, 0, result, 4)) return refusal;
  if (!result.empty()) p = result[3];
  return std::nullopt;
}

}  // namespace vxkrslts::graphs
