// Sampling during simulation: distribution calls in formulas that the add-in rewrites (VexaSDS2 to
// VexaSDS7 and VexaSDSN) carry a call index, a distribution code (the kind, plus 1000 for a "Multi"
// function, plus 2000 for VexaAutoVary) and the distribution's arguments; the full form adds a trailer of
// property, correlation and stress settings. The core converts the arguments, applies the settings,
// samples through the distribution's plain entry point and gives a number or #VALUE!.
//
// The arguments come as spreadsheet values of the engine's own shape (SdsValue), so that the worksheet
// exports only translate their XLOPERs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vxk::correlation {

struct SdsValue {
  enum class Type : uint8_t { Missing, Blank, Number, Boolean, Integer, Text, Array, Error };
  Type type = Type::Missing;
  double number = 0;      // Number, Boolean (0 or 1), Integer
  std::string_view text;  // Text: at most 255 bytes are read
  uint16_t rows = 0;      // Array: rows x columns elements, row by row
  uint16_t columns = 0;
  const SdsValue* elements = nullptr;

  static SdsValue Of(Type type) {
    SdsValue value;
    value.type = type;
    return value;
  }
  static SdsValue Number(double number) {
    SdsValue value = Of(Type::Number);
    value.number = number;
    return value;
  }
  static SdsValue Text(std::string_view text) {
    SdsValue value = Of(Type::Text);
    value.text = text;
    return value;
  }
  static SdsValue Array(uint16_t rows, uint16_t columns, const SdsValue* elements) {
    SdsValue value = Of(Type::Array);
    value.rows = rows;
    value.columns = columns;
    value.elements = elements;
    return value;
  }
};

// The arguments of the short forms: up to 5 parameters; of the full form: parameters then trailer, 20.
inline constexpr int16_t kFullFormArguments = 20;

// Trailer of the full form, after the distribution's parameters (1-based positions; missing values take
// the defaults): 1 the input's name (only an error value there counts: it fails the call), 2 collect (2; 0 = not collected), 3 shift (0), 4 and 5 truncation minimum and maximum
// (-1e300, 1e300), 6 lock (0), 10 correlation kind (0 none, 1 matrix of the list given as "m,i,c", 2 and 3
// the independent and a dependent member of an (In)Depc pair, 4 Indep, 5 Dep), 11 the identifier text
// (kinds 1 to 5), 12 the coefficient (kinds 3 and 5), then stress low, high and use (0, 1, 1).
enum class SdsCorrelation : int16_t {
  None = 0,
  ListMatrix = 1,
  PairIndependent = 2,
  PairDependent = 3,
  Indep = 4,
  Dep = 5
};

// How many parameters a kind takes when all of them are numbers (no array or text among them); -1 else.
int PlainParameterCount(int16_t kind);

// parameterArguments: 0 to 5 for the short forms, kFullFormArguments for the full form. The sample, or
// nothing for #VALUE!: a conversion or trailer error still samples the distribution (and records it).
std::optional<double> SampleDuringSimulationCore(int16_t parameterArguments, bool fullForm, int32_t callIndex,
                                                 int16_t code, std::span<const SdsValue> arguments);

}  // namespace vxk::correlation
