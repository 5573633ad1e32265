// Queries on a parsed formula by character position: token classes, the arguments of a call and the property
// function inside a distribution call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parser/parsed_formula.h"

namespace vxk::parser {

// The FormulaTokenClass bit of a token.
uint32_t ClassifyToken(const FormulaToken& token);

// The tokens whose class meets the mask, in tree order.
std::vector<TokenPosition> TokenPositions(const ParsedFormula& parsed, uint32_t classMask);

// The index of the first call in tree order that starts at the offset, or -1.
int32_t FindCallAt(const ParsedFormula& parsed, int32_t functionOffset);

// The arguments of the call at token index `call`: each argument's span (blanks around it included) and the
// class of its only token, or TokenGroup when it has several. A single empty argument means no argument.
std::vector<TokenPosition> CallArguments(const ParsedFormula& parsed, int32_t call);

// The arguments of the first call at the offset; none when no call starts there.
std::optional<std::vector<TokenPosition>> FunctionArgumentPositions(const ParsedFormula& parsed,
                                                                    int32_t functionOffset);

struct PropertyCallArguments {
  int32_t argumentIndex = -1;            // which argument of the distribution call holds the property call; -1 none
  std::vector<TokenPosition> arguments;  // the property call's own arguments
};

// The property call of the kind (0 to 11) inside the distribution call that starts at the offset; when several
// qualify, the last in tree order.
PropertyCallArguments SpecialFunctionPositions(const ParsedFormula& parsed, int32_t functionOffset, int propertyKind);

// One line per token in tree order: offsets, kind, indentation by depth, and the token's text.
std::string DumpFormula(const ParsedFormula& parsed);

}  // namespace vxk::parser
