// Helpers shared by the parser tests: character sets and a compact text of a token tree.
#pragma once

#include <string>
#include <string_view>

#include "parser/formula_characters.h"
#include "parser/formula_queries.h"
#include "parser/parsed_formula.h"

namespace vxk::parser::testing {

inline FormulaCharacterSet EnglishSet() {
  FormulaCharacterSet set{};
  WriteEnglishFormulaCharacters(set);
  return set;
}

// A host whose list separator is ";" and decimal separator ",".
inline FormulaCharacterSet SemicolonSet() {
  FormulaCharacterSet set{};
  const int16_t characters[] = {';', ',', '{', '}', '.', ';'};
  WriteLocalFormulaCharacters(set, 6, characters);
  return set;
}

// Tokens in tree order as "Kind@start-end", with ":text" for tokens that carry a text, separated by blanks.
inline std::string Compact(const ParsedFormula& parsed) {
  std::string out;
  for (const FormulaToken& token : parsed.tokens) {
    if (!out.empty()) out += ' ';
    out +=
        std::string(TokenKindLabel(token.kind)) + "@" + std::to_string(token.start) + "-" + std::to_string(token.end);
    switch (token.kind) {
      case FormulaTokenKind::Str:
      case FormulaTokenKind::Ref:
      case FormulaTokenKind::Fnc:
      case FormulaTokenKind::Opr: out += ":" + token.text; break;
      case FormulaTokenKind::Con: out += ":" + std::string(FormulaConstants[token.constant]); break;
      case FormulaTokenKind::Num: {
        std::string number = std::to_string(token.number);
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.') number.pop_back();
        out += ":" + number;
        break;
      }
      default: break;
    }
  }
  return out;
}

// The offset of the first occurrence of a piece of the formula.
inline int32_t At(std::string_view formula, std::string_view piece) {
  return static_cast<int32_t>(formula.find(piece));
}

}  // namespace vxk::parser::testing
