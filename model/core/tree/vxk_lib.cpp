/*
 * Wraps the engine's formula parser, which is reached through function pointers. A FormulaParse
 * owns one engine handle and a copy of the text it was made from; the offsets it returns are valid
 * only for that text. Parse must succeed before the queries give anything, since without a handle
 * they return empty results. The functions below cut, split, qualify and search formulas on top of
 * it, and some accept a finished parse so that one formula is not parsed twice.
 */
#include "vxk_lib.h"

#include <algorithm>

#include "catalogue.h"
#include "input_definition.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

// Room for any part the engine splits off (it refuses parts of more than 255 characters).
constexpr std::size_t kReferencePartBuffer = 256;

// Reads up to the first zero byte. The buffers are created zero-filled, so one the engine leaves
// untouched gives an empty text.
std::string BufferText(const std::vector<char>& buffer) { return std::string(buffer.data()); }

}  // namespace

FormulaParse::~FormulaParse() {
  if (parsed_) Engine().FreeParsedExcelFormula(parsed_);
}

// An object can be used again: the earlier handle is released first and cleared at once, so that
// no error return leaves a freed pointer for the destructor. The text is replaced even when the
// parse fails.
ErrorCode FormulaParse::Parse(const std::string& formula, bool localSyntax) {
  if (parsed_) Engine().FreeParsedExcelFormula(parsed_);
  parsed_ = nullptr;
  text_ = formula;
  if (!Engine().ParseExcelFormula) return errors::FormulaNotParsed;
  if (Engine().ParseExcelFormula(EngineInstance(), localSyntax ? 1 : 0, formula.c_str(), &parsed_) != 0 || !parsed_) {
    parsed_ = nullptr;
    return errors::FormulaNotParsed;
  }
  return 0;
}

std::vector<TokenPosition> FormulaParse::Tokens(uint32_t mask) const {
  if (!parsed_) return {};
  // The first call, without a buffer, only counts; the second fills. Both need the same mask, or
  // the buffer would not fit the result. A negative count is taken as no tokens.
  const int32_t count = Engine().GetParsedExcelFormulaTokenPositions(parsed_, mask, nullptr);
  std::vector<TokenPosition> positions(static_cast<std::size_t>(std::max(count, 0)));
  if (count > 0) Engine().GetParsedExcelFormulaTokenPositions(parsed_, mask, positions.data());
  return positions;
}

std::optional<std::vector<TokenPosition>> FormulaParse::Arguments(int32_t functionOffset, uint32_t mask) const {
  if (!parsed_) return std::nullopt;
  const int32_t count = Engine().GetParsedExcelFormulaFunctionArgumentPositions(parsed_, functionOffset, mask, nullptr);
  // A negative count means no call at this offset, while 0 is a call without arguments and gives
  // an empty list. ParseVexaFormula depends on the difference: VexaOutput() is valid, a wrong
  // start is an error.
  if (count < 0) return std::nullopt;
  std::vector<TokenPosition> positions(static_cast<std::size_t>(count));
  if (count > 0) Engine().GetParsedExcelFormulaFunctionArgumentPositions(parsed_, functionOffset, mask, positions.data());
  return positions;
}

PropertyCall FormulaParse::Property(int32_t functionOffset, PropertyKind kind) const {
  PropertyCall call;
  if (!parsed_) return call;
  const auto engineKind = static_cast<int16_t>(kind);
  int32_t index = -1;
  const int32_t count =
      Engine().GetParsedExcelFormulaSpecialVexaFunctionPositions(parsed_, functionOffset, engineKind, &index, nullptr);
  // The index, not the count, tells whether the property is there, so a property function without
  // arguments is still reported as present.
  if (index < 0) return call;
  call.argumentIndex = index;
  call.arguments.resize(static_cast<std::size_t>(std::max(count, 0)));
  if (count > 0)
    Engine().GetParsedExcelFormulaSpecialVexaFunctionPositions(parsed_, functionOffset, engineKind, &index,
                                                               call.arguments.data());
  return call;
}

namespace VxkLib {

// Offsets outside the text are clamped and an end before the start gives an empty text, so substr
// cannot throw. In "=A1+B2" the offsets 1 and 3 give A1.
std::string TokenText(const std::string& text, int32_t start, int32_t end) {
  const auto size = static_cast<int32_t>(text.size());
  start = std::clamp(start, 0, size);
  end = std::clamp(end, start, size);
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Arguments count from 1. "Profit" in quotes gives Profit, and B2 gives =B2. A number past the
// last argument gives the same marker as an empty argument, so callers cannot tell the two apart
// by the result.
std::string ArgumentText(const std::string& text, const std::vector<TokenPosition>& positions, int argument) {
  if (argument < 1 || argument > static_cast<int>(positions.size())) return kNoValue;
  const TokenPosition& position = positions[static_cast<std::size_t>(argument - 1)];
  if (position.tokenClass & tokens::Text) return Unquote(Trim(TokenText(text, position.start, position.end)));
  if (position.tokenClass & tokens::EmptyArgument) return kNoValue;
  return "=" + Trim(TokenText(text, position.start, position.end));
}

// False means a blank reference or no engine function, with the parts unchanged. True does not
// promise that every part is filled; callers test the parts they need.
bool SplitExcelRef(const std::string& reference, ExcelRefParts& parts) {
  if (Trim(reference).empty() || !Engine().SplitExcelRef) return false;
  std::vector<char> workbook(kReferencePartBuffer), sheet(kReferencePartBuffer), cell(kReferencePartBuffer);
  Engine().SplitExcelRef(reference.c_str(), workbook.data(), sheet.data(), cell.data());
  // A workbook part [Book1] is stored as Book1, because QualifyReferences adds its own brackets.
  parts.Workbook = BufferText(workbook);
  if (!parts.Workbook.empty() && parts.Workbook.back() == ']') parts.Workbook.pop_back();
  parts.Workbook = StripPrefixChar(parts.Workbook, '[');
  parts.Sheet = BufferText(sheet);
  parts.Cell = BufferText(cell);
  std::erase(parts.Cell, '$');
  return true;
}

ErrorCode QualifyReferences(const std::string& formula, std::string& result, const std::string& workbook,
                            const std::string& sheet) {
  result = formula;
  FormulaParse parse;
  if (const ErrorCode code = parse.Parse(formula, true)) return code;
  const std::vector<TokenPosition> references = parse.Tokens(tokens::Reference);
  // Works from the last reference to the first, because each replacement changes the length of
  // what follows it. In "=A1+B2", replacing A1 first would make the offsets of B2 wrong.
  for (auto reference = references.rbegin(); reference != references.rend(); ++reference) {
    ExcelRefParts parts;
    if (!SplitExcelRef(TokenText(formula, reference->start, reference->end), parts)) continue;
    // A reference with both workbook and sheet stays as written, "$" included. Otherwise only the
    // missing parts are filled in, and the cell is written without "$".
    if (!parts.Workbook.empty() && !parts.Sheet.empty()) continue;
    if (parts.Workbook.empty()) parts.Workbook = workbook;
    if (parts.Sheet.empty()) parts.Sheet = sheet;
    // The start gets 1 added and the exclusive end none, which turns the offsets into the 1-based
    // first and last character.
    result = ReplaceRange(result, reference->start + 1, reference->end,
                          "'[" + parts.Workbook + "]" + parts.Sheet + "'!" + parts.Cell);
  }
  return 0;
}

ErrorCode SplitFunctionArguments(const std::string& text, bool localSyntax, std::string& functionName,
                                 std::vector<std::string>& arguments) {
  const std::string trimmed = Trim(text);
  arguments.clear();
  const auto parenthesis = trimmed.find('(');
  if (parenthesis == std::string::npos || parenthesis == 0) return errors::FormulaNotParsed;
  // The name is whatever stands before the first parenthesis, and it is set even if the parse
  // below fails.
  functionName = trimmed.substr(0, parenthesis);
  FormulaParse parse;
  if (const ErrorCode code = parse.Parse(trimmed, localSyntax)) return code;
  const std::vector<TokenPosition> calls = parse.Tokens(tokens::AnyFunction);
  // Exactly one function of these kinds may occur, so a text with another one nested in its
  // arguments is refused.
  if (calls.size() != 1) return errors::FormulaNotParsed;
  const auto positions = parse.Arguments(calls.front().start, tokens::Any);
  if (!positions || positions->size() > MaxFormulaCallArguments) return errors::FormulaNotParsed;
  for (const TokenPosition& position : *positions)
    arguments.push_back(Trim(TokenText(trimmed, position.start, position.end)));
  return 0;
}

// A blank formula is no error and gives empty positions. When a parse is handed in, localSyntax
// has no effect.
ErrorCode LocateFunctionsInFormula(const std::string& formula, FormulaFunctionPositions& positions, bool localSyntax,
                                   const FormulaParse* parse) {
  positions = FormulaFunctionPositions();
  if (Trim(formula).empty()) return 0;
  FormulaParse own;
  if (!parse) {
    if (const ErrorCode code = own.Parse(formula, localSyntax)) return code;
    parse = &own;
  }
  for (const TokenPosition& function : parse->Tokens(tokens::Distribution)) {
    positions.DistributionStart.push_back(function.start + 1);
    positions.DistributionEnd.push_back(function.end);
  }
  const std::vector<TokenPosition> outputs = parse->Tokens(tokens::Output);
  if (!outputs.empty()) {
    positions.HasOutput = true;
    // In "=VexaOutput()" the function has offsets 1 and 13, which gives OutputStart 2 and
    // OutputEnd 13. Only the first output function is reported.
    positions.OutputStart = outputs.front().start + 1;
    positions.OutputEnd = outputs.front().end;
  }
  return 0;
}

bool FindDistributionAtPosition(const std::string& formula, int position, int& start, int& end,
                                InputDefinition& definition) {
  FormulaParse parse;
  if (parse.Parse(formula, true) != 0) return false;
  bool found = false;
  for (const TokenPosition& function : parse.Tokens(tokens::Distribution)) {
    // The end is exclusive, so the position just after the closing parenthesis is outside.
    if (position < function.start || position >= function.end) continue;
    // Simulation tables and the old truncated forms are passed over.
    if (DistIDFromName(std::string(TokenText(formula, function.start, function.end)), true) < 0) continue;
    // Calls that contain the same position are nested, so the one that starts later is the inner
    // one. With calls at offsets 1 to 30 and 10 to 20, position 12 gives start 11 and end 20.
    if (found && function.start + 1 <= start) continue;
    start = function.start + 1;
    end = function.end;
    found = true;
    // A definition that does not read ends the search, but the function's start and end are still
    // returned with true.
    if (definition.ParseVexaFormula(formula, start, true, &parse) != 0) break;
  }
  return found;
}

bool ReformatSpecialFunctionFormula(const std::string& formula, std::string& result, bool localSyntax) {
  // Set first so that the caller has a usable formula even when the engine lacks this function.
  result = formula;
  if (!Engine().ReformatSpecialFunctionFormula) return false;
  // The engine's results are at most 2,047 characters; a longer formula comes back unchanged.
  std::vector<char> buffer(std::max<std::size_t>(formula.size() + 1, 2048));
  const int16_t changed =
      Engine().ReformatSpecialFunctionFormula(EngineInstance(), localSyntax ? 1 : 0, formula.c_str(), buffer.data());
  result = BufferText(buffer);
  return changed == 1;
}

}  // namespace VxkLib
}  // namespace vxkmodel
