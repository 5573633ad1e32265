/*
 * Answers questions about a parsed formula from its flat, pre-order token list, following child
 * and parent indices to move through the tree. A token is first turned into a class bit, and the
 * position queries select or label by that bit. Arguments are found by going down from a call
 * located by its offset, while the property search climbs from a property call to the distribution
 * call around it. The parsed formula is only read, and results hold offsets and classes rather
 * than pointers into it.
 */
#include "parser/formula_queries.h"

#include <algorithm>

#include "parser/ascii_case.h"
#include "parser/function_names.h"

namespace vxk::parser {
namespace {

template <size_t N>
bool InTable(const std::array<std::string_view, N>& table, std::string_view name) {
  return std::any_of(table.begin(), table.end(), [&](std::string_view entry) { return EqualsIgnoreCase(entry, name); });
}

// The tables hold names without the prefix, so it is tested and cut off first. The whole remainder
// must match: "VexaNormal" finds "normal", while "VexaNormalX" falls through to
// TokenOtherVexaFunction.
uint32_t ClassifyFunction(std::string_view name) {
  if (!StartsWithIgnoreCase(name, VexaPrefix)) return TokenOtherFunction;
  const std::string_view rest = name.substr(VexaPrefix.size());
  if (InTable(DistributionFunctionNames, rest)) return TokenDistributionFunction;
  if (InTable(PropertyFunctionNames, rest)) return TokenPropertyFunction;
  if (InTable(StatisticsFunctionNames, rest)) return TokenStatisticsFunction;
  if (EqualsIgnoreCase(name, OutputFunctionName)) return TokenOutputFunction;
  return TokenOtherVexaFunction;
}

bool IsOnlyEmptyArgument(const ParsedFormula& parsed, const FormulaToken& argument) {
  return argument.children.size() == 1 && parsed.tokens[argument.children[0]].kind == FormulaTokenKind::Nul;
}

}  // namespace

uint32_t ClassifyToken(const FormulaToken& token) {
  switch (token.kind) {
    case FormulaTokenKind::Str: return TokenString;
    case FormulaTokenKind::Num: return TokenNumber;
    case FormulaTokenKind::Ref: return TokenReference;
    case FormulaTokenKind::Ary: return TokenArray;
    case FormulaTokenKind::Con: return TokenConstant;
    case FormulaTokenKind::Fnc: return ClassifyFunction(token.text);
    case FormulaTokenKind::Par:
    case FormulaTokenKind::Exp: return TokenGroup;
    case FormulaTokenKind::Opr: return TokenOperator;
    case FormulaTokenKind::Nul: return TokenEmptyArgument;
  }
  // A kind outside the enumeration gets no class bit, so no mask selects it.
  return 0;
}

std::vector<TokenPosition> TokenPositions(const ParsedFormula& parsed, uint32_t classMask) {
  std::vector<TokenPosition> positions;
  for (const FormulaToken& token : parsed.tokens) {
    const uint32_t tokenClass = ClassifyToken(token);
    if (tokenClass & classMask) positions.push_back({token.start, token.end, tokenClass});
  }
  return positions;
}

int32_t FindCallAt(const ParsedFormula& parsed, int32_t functionOffset) {
  const auto& tokens = parsed.tokens;
  // The kind is tested as well because the Exp around a call can start at the same offset and
  // precedes it in the list.
  const auto call = std::find_if(tokens.begin(), tokens.end(), [&](const FormulaToken& token) {
    return token.kind == FormulaTokenKind::Fnc && token.start == functionOffset;
  });
  return call == tokens.end() ? -1 : static_cast<int32_t>(call - tokens.begin());
}

std::vector<TokenPosition> CallArguments(const ParsedFormula& parsed, int32_t call) {
  const FormulaToken& function = parsed.tokens[call];
  std::vector<TokenPosition> arguments;
  // Empty brackets parse to one argument holding a lone Nul token. With two or more arguments,
  // empty ones are kept so that positions still count.
  if (function.children.size() == 1 && IsOnlyEmptyArgument(parsed, parsed.tokens[function.children[0]]))
    return arguments;
  for (const int32_t index : function.children) {
    const FormulaToken& argument = parsed.tokens[index];
    // In f(1+2,3) the first argument holds three tokens and becomes TokenGroup; the second holds
    // one number and becomes TokenNumber.
    const uint32_t argumentClass =
        argument.children.size() == 1 ? ClassifyToken(parsed.tokens[argument.children[0]]) : uint32_t{TokenGroup};
    arguments.push_back({argument.start, argument.end, argumentClass});
  }
  return arguments;
}

std::optional<std::vector<TokenPosition>> FunctionArgumentPositions(const ParsedFormula& parsed,
                                                                    int32_t functionOffset) {
  const int32_t call = FindCallAt(parsed, functionOffset);
  // Keeps "no call here" apart from a call without arguments, which yields an empty list.
  if (call < 0) return std::nullopt;
  return CallArguments(parsed, call);
}

// For VexaNormal(10,2,VexaName(x)) with offset 0 and kind 0, the result is argument index 2 and
// the span of x.
PropertyCallArguments SpecialFunctionPositions(const ParsedFormula& parsed, int32_t functionOffset, int propertyKind) {
  PropertyCallArguments found;
  if (propertyKind < 0 || propertyKind >= static_cast<int>(PropertyFunctionNames.size())) return found;
  const std::string name = std::string(VexaPrefix) + std::string(PropertyFunctionNames[propertyKind]);
  const auto& tokens = parsed.tokens;
  for (int32_t i = 0; i < static_cast<int32_t>(tokens.size()); ++i) {
    if (tokens[i].kind != FormulaTokenKind::Fnc || !EqualsIgnoreCase(tokens[i].text, name)) continue;
    // Up to the nearest enclosing distribution call, remembering its argument that holds this call.
    int32_t below = i;
    int32_t above = tokens[i].parent;
    while (above >= 0 && !(tokens[above].kind == FormulaTokenKind::Fnc &&
                           ClassifyToken(tokens[above]) == TokenDistributionFunction)) {
      below = above;
      above = tokens[above].parent;
    }
    // Only the nearest distribution call counts, so a property call inside a nested distribution
    // is not reported for the outer one.
    if (above < 0 || tokens[above].start != functionOffset) continue;
    const auto& distributionArguments = tokens[above].children;
    // The climb leaves `below` as a direct child of the distribution call, so the search always
    // finds it.
    found.argumentIndex = static_cast<int32_t>(
        std::find(distributionArguments.begin(), distributionArguments.end(), below) - distributionArguments.begin());
    found.arguments = CallArguments(parsed, i);
  }
  return found;
}

}  // namespace vxk::parser
