/*
 * Takes an output function apart into name, range name and position, and builds it back as text.
 * Parsing also keeps the source text with a copy of the three fields; building reuses that text
 * while the fields still agree with the copy. A field that starts with "=" holds a reference or
 * expression, evaluated only when its resolved form is asked for. Wrapping a formula needs no
 * object of the class.
 */
#include "output_definition.h"

#include <cmath>

#include "internationalization.h"
#include "vb_util.h"
#include "vxk_lib.h"

namespace vxkmodel {
namespace {

// A lone "=" resolves to an empty text, and an expression that cannot be evaluated to "?".
std::string Resolved(const SheetContext& context, const std::string& text) {
  if (text.empty() || text.front() != '=') return text;
  if (text == "=") return {};
  return ResolveArg(context, text).value_or("?");
}

// A name between quotes, or a reference or expression as written.
std::string ArgumentFor(const std::string& value) {
  return !value.empty() && value.front() == '=' ? StripLeadingEquals(value) : Quote(value);
}

}  // namespace

std::string OutputDefinition::ResolvedName() const { return Resolved(context_, Name); }

std::string OutputDefinition::ResolvedRangeName() const { return Resolved(context_, RangeName); }

ErrorCode OutputDefinition::ParseVexaFormula(const std::string& funcStr, int StartPos, const FormulaParse* parse) {
  parsed_ = false;
  FormulaParse own;
  if (!parse) {
    if (const ErrorCode code = own.Parse(funcStr, true)) return code;
    parse = &own;
  }
  const std::string& text = parse->text();
  const auto arguments = parse->Arguments(StartPos - 1, tokens::Any);
  // The fields keep their earlier values here, but parsed_ is already false, so text asked for
  // later is built from the fields.
  if (!arguments) return errors::FormulaNotParsed;
  Name = arguments->empty() ? VxkLib::kNoValue : VxkLib::ArgumentText(text, *arguments, 1);
  RangeName = arguments->size() < 2 ? std::string() : VxkLib::ArgumentText(text, *arguments, 2);
  // An empty second argument comes back as the marker, while an absent range is an empty string
  // everywhere else in the class.
  if (RangeName == VxkLib::kNoValue) RangeName.clear();
  RangePosition = 0;
  if (arguments->size() >= 3 && ((*arguments)[2].tokenClass & tokens::Number)) {
    const std::string number = Trim(VxkLib::TokenText(text, (*arguments)[2].start, (*arguments)[2].end));
    RangePosition = static_cast<int32_t>(std::strtol(number.c_str(), nullptr, 10));
  }
  // The source text is kept only when an output function starts exactly at StartPos; otherwise
  // parsed_ stays false.
  for (const TokenPosition& function : parse->Tokens(tokens::Output)) {
    if (function.start != StartPos - 1) continue;
    parsedText_ = VxkLib::TokenText(text, function.start, function.end);
    parsedName_ = Name;
    parsedRangeName_ = RangeName;
    parsedPosition_ = RangePosition;
    parsed_ = true;
  }
  return 0;
}

ErrorCode OutputDefinition::GetAtVexaFunctionString(std::string& text, bool inCurrentUsersLocale) const {
  if (parsed_ && inCurrentUsersLocale && Name == parsedName_ && RangeName == parsedRangeName_ &&
      RangePosition == parsedPosition_) {
    text = parsedText_;
    return 0;
  }
  const std::string separator = inCurrentUsersLocale ? Separators().ListSeparator : ",";
  text = "VexaOutput(";
  if (Name != VxkLib::kNoValue) text += ArgumentFor(Name);
  // With ";" as separator, Profit, Year and 3 give VexaOutput("Profit";"Year";3). Without a name
  // the separator still comes first, which keeps the range name the second argument.
  if (!RangeName.empty()) text += separator + ArgumentFor(RangeName) + separator + std::to_string(RangePosition);
  text += ")";
  return 0;
}

namespace AddOutput {

ErrorCode WrapInOutputFunction(std::string& formula, const std::string& name, const std::string& rangeName,
                               int32_t position, bool inCurrentUsersLocale) {
  const std::string separator = inCurrentUsersLocale ? Separators().ListSeparator : ",";
  const std::string trimmed = Trim(formula);
  FormulaFunctionPositions positions;
  if (const ErrorCode code = VxkLib::LocateFunctionsInFormula(trimmed, positions, inCurrentUsersLocale)) return code;
  // The formula is assigned only at the end, so both error returns leave it untouched.
  if (positions.HasOutput) return errors::FormulaHasOutput;
  std::string output = "VexaOutput(";
  if (!name.empty() && name != VxkLib::kNoValue) output += Quote(name);
  if (position != -1) output += separator + Quote(rangeName) + separator + std::to_string(position);
  output += ")";
  // With the output named Profit, "=A1*2" becomes =VexaOutput("Profit") + A1*2, and the number 5
  // ends in + 5. Other text is quoted to stay a constant, and an empty cell gets the function
  // alone.
  if (trimmed.empty())
    formula = "=" + output;
  else if (trimmed.front() == '=')
    formula = "=" + output + " + " + trimmed.substr(1);
  else if (IsNumeric(trimmed))
    formula = "=" + output + " + " + trimmed;
  else
    formula = "=" + output + " + " + Quote(trimmed);
  return 0;
}

}  // namespace AddOutput
}  // namespace vxkmodel
