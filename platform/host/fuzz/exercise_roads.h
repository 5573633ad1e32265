// Random formulas over the operators and functions of the compiled road, on a small book whose cells mix
// numbers with empty cells, texts, booleans and errors. Each book is calculated by the compiled road and
// again by the general evaluator alone; every formula must give the same value or the same error. Shared
// by the fuzzer (its bytes are the choices) and the tests (seeded choices, and the fuzzer's corpus).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/host/host.h"

namespace vexa::host::fuzz {

// Choices drawn from bytes: each a number below n; zeros once the bytes run out.
class ByteChoices {
 public:
  explicit ByteChoices(std::string_view bytes) : bytes_(bytes) {}
  uint32_t below(uint32_t n) {
    if (n <= 1) return 0;
    uint32_t x = 0;
    for (uint32_t range = 1; range < n && at_ < bytes_.size(); range *= 256) x = x * 256 + uint8_t(bytes_[at_++]);
    return x % n;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

inline constexpr uint32_t kDataRows = 8;      // A1:A8, the mixed cells
inline constexpr uint32_t kTableRows = 6;     // M1:O6, a lookup table (keys mostly ascending)
inline constexpr uint32_t kFormulaRows = 24;  // C1:C24, each may read the ones above it

template <typename Choices>
class FormulaMaker {
 public:
  explicit FormulaMaker(Choices& choices) : c_(choices) {}

  // A cell of the mixed column: mostly numbers (some 0, -0 or infinite), else empty, text, a boolean or an
  // error.
  Value dataValue() {
    switch (c_.below(14)) {
      case 12: return Value(-0.0);
      case 13: return Value(c_.below(2) ? HUGE_VAL : -HUGE_VAL);
      case 0: return Value();
      case 1: return Value("t");
      case 2: return Value(c_.below(2) == 1);
      case 3: return Value(c_.below(2) ? ErrorCode::Div0 : ErrorCode::NA);
      case 4: return Value(0.0);
      default: return Value(number());
    }
  }

  // A table key: ascending from row to row, sometimes out of order or not a number.
  Value key(uint32_t row) {
    switch (c_.below(10)) {
      case 0: return dataValue();
      case 1: return Value(number());
      default: return Value(double(row) - 1.5 + 0.5 * c_.below(2));
    }
  }

  std::string formula(uint32_t row) {
    row_ = row;
    return "=" + expression(4);
  }

 private:
  double number() {
    static const double kNumbers[] = {0, 1, -1, 2, 0.5, -2.5, 3, 1e-3, 7.25, -0.125, 1e300, 100};
    return kNumbers[c_.below(std::size(kNumbers))];
  }
  std::string numberText() {
    static const char* const kTexts[] = {"0", "1", "2", "0.5", "3", "-1", "1E300", "0.08", "-2.5", "10"};
    return kTexts[c_.below(std::size(kTexts))];
  }
  // The parts joined in order: the elements of a braced list are evaluated left to right, where the
  // operands of + are not, so that the same choices make the same formula whichever the compiler.
  static std::string cat(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) out += part;
    return out;
  }
  std::string cell() {
    if (row_ > 0 && c_.below(3) == 0) return "C" + std::to_string(1 + c_.below(row_));
    return "A" + std::to_string(1 + c_.below(kDataRows));
  }
  // A range of the mixed column (or of the formulas above), of one cell or more.
  std::string range() {
    if (row_ > 1 && c_.below(4) == 0) {
      const uint32_t first = 1 + c_.below(row_ - 1);
      const uint32_t last = first + 1 + c_.below(row_ - first);
      return "C" + std::to_string(first) + ":C" + std::to_string(last);
    }
    const uint32_t first = 1 + c_.below(kDataRows);
    const uint32_t last = first + c_.below(kDataRows + 1 - first);
    return "A" + std::to_string(first) + ":A" + std::to_string(last);
  }
  std::string table(uint32_t columns) {
    const char last = char('M' + columns - 1);
    return "$M$1:$" + std::string(1, last) + "$" + std::to_string(kTableRows - c_.below(2));
  }
  std::string list(int depth, uint32_t count) {
    std::string out;
    for (uint32_t k = 0; k < count; ++k) out += (k ? "," : "") + expression(depth);
    return out;
  }

  std::string expression(int depth) {
    if (depth <= 0 || c_.below(5) == 0) {
      switch (c_.below(6)) {
        case 0: return numberText();
        case 1: return c_.below(2) ? "TRUE" : "FALSE";
        default: return cell();
      }
    }
    static const char* const kOperators[] = {"+", "-", "*", "/", "^", "=", "<>", "<", "<=", ">", ">="};
    const int d = depth - 1;
    auto e = [this, d] { return expression(d); };
    switch (c_.below(26)) {
      case 0:
      case 1:
      case 2:
      case 3: return cat({e(), kOperators[c_.below(std::size(kOperators))], e()});
      case 4: return "-" + e();
      case 5: return cat({"(", e(), ")%"});
      case 6: return cat({"IF(", e(), ",", e(), c_.below(4) ? "," + e() : "", ")"});
      case 7: return cat({"IFERROR(", e(), ",", e(), ")"});
      case 8: return cat({c_.below(2) ? "AND(" : "OR(", list(d, 1 + c_.below(3)), ")"});
      case 9: return cat({c_.below(2) ? "MIN(" : "MAX(", list(d, 1 + c_.below(3)), ")"});
      case 10: return cat({c_.below(2) ? "MIN(" : "MAX(", range(), ")"});
      case 11: {
        static const char* const kOne[] = {"ABS(", "EXP(", "LN("};
        return cat({kOne[c_.below(3)], e(), ")"});
      }
      case 12: return cat({"SUM(", range(), ")"});
      case 13: return cat({"SUM(", list(d, 1 + c_.below(3)), ")"});
      case 14: return cat({"NPV(", e(), ",", range(), ")"});
      case 15: {
        const uint32_t columns = 1 + c_.below(3);
        const std::string kind = c_.below(2) ? "" : c_.below(2) ? ",TRUE" : c_.below(2) ? ",0" : ",FALSE";
        if (c_.below(3) == 0)  // along the table's first row, an index of its rows
          return cat({"HLOOKUP(", e(), ",", table(columns), ",", std::to_string(1 + c_.below(kTableRows + 1)), kind,
                      ")"});
        return cat({"VLOOKUP(", e(), ",", table(columns), ",", std::to_string(1 + c_.below(columns + 1)), kind, ")"});
      }
      case 16: {
        static const char* const kTypes[] = {"", ",1", ",0", ",-1"};
        return cat({"MATCH(", e(), ",$M$1:$M$" + std::to_string(kTableRows), kTypes[c_.below(4)], ")"});
      }
      case 17: return cat({"INDEX(", c_.below(3) ? range() : std::string("$N$1:$N$6"), ",", e(), ")"});
      case 18: return cat({"INDEX($O$1:$O$6,MATCH(", e(), ",$M$1:$M$6", c_.below(2) ? ",1" : ",0", "))"});
      case 19: return cat({"CHOOSE(", e(), ",", list(d, 1 + c_.below(3)), ")"});
      case 20: return cat({"SUM(", range(), ")/", numberText(), "+", e()});
      case 21: return cat({"MIN(MAX(", e(), "/(ABS(", e(), ")+1),-10),10)"});
      case 22: return cat({numberText(), "*", cell(), c_.below(2) ? "+" : "-", numberText(), "*", cell(),
                           c_.below(2) ? "+" : "-", e()});
      case 23: return cat({"IF(", e(), kOperators[5 + c_.below(6)], e(), ",", e(), ",", e(), ")"});
      case 25: return worksheetFunction(d);
      default: return cat({e(), "*", numberText(), "+", cell()});
    }
  }

  // The functions that the numeric code computes itself.
  std::string worksheetFunction(int d) {
    auto e = [this, d] { return expression(d); };
    switch (c_.below(9)) {
      case 8: return cat({"IF(", e(), c_.below(2) ? ",\"t\",\"u\")" : ",\"t\",IF(" + e() + ",\"\",\"v\"))"});
      case 6: {
        const uint32_t places = 1 + c_.below(kDataRows), first = 1 + c_.below(kDataRows + 1 - places),
                       second = 1 + c_.below(kDataRows + 1 - places);
        auto span = [places](uint32_t from) {
          return "A" + std::to_string(from) + ":A" + std::to_string(from + places - 1);
        };
        return cat({"SUMPRODUCT(", span(first), c_.below(3) ? "," + span(second) : "", ")"});
      }
      case 7: return cat({"IFERROR(LN(", e(), "),", e(), ")"});
      case 4: {
        static const char* const kTexts[] = {"\"t\"", "\"T\"", "\"\"", "\"1\""};
        return cat({cell(), c_.below(2) ? "=" : "<>", kTexts[c_.below(4)]});
      }
      case 5: return cat({"LEN(", cell(), ")"});
      case 0: {
        static const char* const kTwo[] = {"ROUND(", "ROUNDDOWN(", "ROUNDUP(", "MOD("};
        return cat({kTwo[c_.below(4)], e(), ",", e(), ")"});
      }
      case 1: return cat({c_.below(2) ? "INT(" : "NOT(", e(), ")"});
      case 2: {
        static const char* const kAnnuities[] = {"FV(", "PV(", "PMT("};
        return cat({kAnnuities[c_.below(3)], list(d, 3 + c_.below(3)), ")"});
      }
      default: return cat({"CHOOSE(1+MOD(INT(ABS(", e(), ")),3),", e(), ",", cell(), ",", numberText(), ")"});
    }
  }

  Choices& c_;
  uint32_t row_ = 0;
};

// Same value bit for bit, or the same error; texts and booleans alike.
inline bool Identical(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) return std::bit_cast<uint64_t>(a.number()) == std::bit_cast<uint64_t>(b.number());
  return a == b && a.type() == b.type();
}

struct RoadMismatch {
  std::string formula;
  Value compiled, general;
};

// Builds one book from the choices and calculates it by the compiled road, as machine code (straight, and
// per shape of formula) and interpreted, and by the general evaluator; the formulas whose results differ.
// `native`: whether machine code ran.
template <typename Choices>
std::vector<RoadMismatch> CompareRoads(Choices& choices, bool* native = nullptr) {
  FormulaMaker<Choices> maker(choices);
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Roads.xlsx").addSheet("Sheet1");
  for (uint32_t r = 0; r < kDataRows; ++r) sheet.setValue(r, 0, maker.dataValue());
  for (uint32_t r = 0; r < kTableRows; ++r) {
    sheet.setValue(r, 12, maker.key(r));
    sheet.setValue(r, 13, maker.dataValue());
    sheet.setValue(r, 14, maker.dataValue());
  }
  std::vector<std::string> formulas;
  for (uint32_t r = 0; r < kFormulaRows; ++r) {
    formulas.push_back(maker.formula(r));
    try {
      sheet.setFormula(r, 2, formulas.back());
    } catch (const FormulaError&) {
      formulas.back() = "(not entered) " + formulas.back();
    }
  }
  // Each road calculates the whole book, then again after a cell of the mixed column changed (only what
  // depends on it), so that a cell's earlier value of another kind is replaced too, and then the whole book
  // by the machine code made while the cell held its earlier value.
  const uint32_t changedRow = choices.below(kDataRows);
  const Value original = sheet.value(changedRow, 0), changed = maker.dataValue();
  // The first calculation of a chain is interpreted; machine code, when made, runs from the second.
  auto results = [&] {
    sheet.setValue(changedRow, 0, original);
    host.calculateFull();
    host.calculateFull();
    std::vector<Value> values;
    for (uint32_t r = 0; r < kFormulaRows; ++r) values.push_back(sheet.value(r, 2));
    sheet.setValue(changedRow, 0, changed);
    host.calculate();
    for (uint32_t r = 0; r < kFormulaRows; ++r) values.push_back(sheet.value(r, 2));
    host.calculateFull();
    for (uint32_t r = 0; r < kFormulaRows; ++r) values.push_back(sheet.value(r, 2));
    return values;
  };
  const std::vector<Value> machine = results();
  if (native) *native = host.nativeRecalculation();
  host.setShapeMachineCode(true);
  const std::vector<Value> perShape = results();
  if (native) *native = *native && host.nativeRecalculation();
  host.setShapeMachineCode(false);
  host.setNativeRecalculation(false);
  const std::vector<Value> interpreted = results();
  host.setCompiledRecalculation(false);
  const std::vector<Value> general = results();
  std::vector<RoadMismatch> mismatches;
  for (const std::vector<Value>* compiled : {&machine, &perShape, &interpreted})
    for (size_t k = 0; k < general.size(); ++k)
      if (!Identical((*compiled)[k], general[k]))
        mismatches.push_back(
            {(compiled == &machine    ? "machine code: "
              : compiled == &perShape ? "machine code per shape: "
                                      : "interpreted: ") +
                 (k < kFormulaRows ? ""
                                   : "after A" + std::to_string(changedRow + 1) +
                                         (k < 2 * kFormulaRows ? " changed: " : " changed, whole book: ")) +
                 formulas[k % kFormulaRows],
             (*compiled)[k], general[k]});
  return mismatches;
}

inline void ExerciseRoads(std::string_view bytes) {
  ByteChoices choices(bytes);
  if (!CompareRoads(choices).empty()) std::abort();
}

}  // namespace vexa::host::fuzz
