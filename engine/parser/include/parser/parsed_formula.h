// The token tree of a parsed formula and the parse itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vxk/formula_parser.h"

namespace vxk::parser {

enum class FormulaTokenKind : int32_t { Str, Num, Ref, Ary, Con, Fnc, Par, Opr, Exp, Nul };

struct FormulaToken {
  FormulaTokenKind kind = FormulaTokenKind::Exp;
  int32_t start = 0;    // offset of the first character
  int32_t end = 0;      // offset just after the last character
  int32_t parent = -1;  // index of the token whose child list holds this one
  int32_t depth = 0;
  std::string text;               // Str and Ref: as written; Fnc: the name; Opr: the operator
  double number = 0;              // Num
  int32_t constant = 0;           // Con: index into FormulaConstants
  std::vector<int32_t> children;  // Ary elements, the Exp of a Par, the tokens of an Exp, the arguments of a Fnc
};

// The error and logical constants, in the order they are tried.
inline constexpr std::string_view FormulaConstants[] = {"#DIV/0!", "#N/A",    "#NAME?", "#NULL!", "#NUM!",
                                                        "#REF!",   "#VALUE!", "TRUE",   "FALSE"};

// The label of a token kind in the dump.
std::string_view TokenKindLabel(FormulaTokenKind kind);

}  // namespace vxk::parser

// A parsed formula: its tokens in tree order (pre-order), the outermost Exp first.
struct ParsedFormula {
  int32_t textLength = 0;
  std::vector<vxk::parser::FormulaToken> tokens;
};

namespace vxk::parser {

// Parses a formula (one leading "=" skipped). Null when the text does not parse to its end; throws
// std::bad_alloc when memory runs out.
std::unique_ptr<ParsedFormula> ParseFormula(FormulaCharacterSet& set, std::string_view text);

// Deepest nesting of expressions the parse follows; deeper formulas are refused (the host allows 64 levels).
inline constexpr int MaxExpressionNesting = 256;

}  // namespace vxk::parser
