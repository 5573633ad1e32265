// The dump of a parsed formula: one line per token, for diagnostics.
#include <charconv>
#include <cstdio>

#include "parser/formula_queries.h"

namespace vxk::parser {

// The label is picked by the enum's numeric value, so the array has to keep the order of
// FormulaTokenKind.
std::string_view TokenKindLabel(FormulaTokenKind kind) {
  static constexpr std::string_view labels[] = {"Str", "Num", "Ref", "Ary", "Con", "Fnc", "Par", "Opr", "Exp", "Nul"};
  return labels[static_cast<int>(kind)];
}

// Lines follow the stored order, indented by two spaces per level. For "=1+2" the first is "(  1:
// 4) (Exp) ---" and the second "(  1:  2) (Num)   1".
std::string DumpFormula(const ParsedFormula& parsed) {
  std::string dump;
  for (const FormulaToken& token : parsed.tokens) {
    // Two 32-bit numbers of up to 11 characters, the label and the punctuation take at most 33
    // bytes with the NUL.
    char head[48];
    std::snprintf(head, sizeof head, "(%3d:%3d) (%s) ", static_cast<int>(token.start), static_cast<int>(token.end),
                  std::string(TokenKindLabel(token.kind)).c_str());
    dump += head;
    dump.append(static_cast<size_t>(token.depth) * 2, ' ');
    switch (token.kind) {
      case FormulaTokenKind::Str:
      case FormulaTokenKind::Ref:
      case FormulaTokenKind::Fnc:
      case FormulaTokenKind::Opr: dump += token.text; break;
      case FormulaTokenKind::Con: dump += FormulaConstants[token.constant]; break;
      case FormulaTokenKind::Num: {
        // As "%lg" would write it in the C locale, whatever locale the process runs in.
        char number[32];
        // Six significant digits: 1234567 comes out as 1.23457e+06. to_chars writes no NUL, so the
        // length is taken from result.ptr.
        const auto result = std::to_chars(number, number + sizeof number, token.number, std::chars_format::general, 6);
        dump.append(number, result.ptr);
        break;
      }
      case FormulaTokenKind::Ary: dump += "{}"; break;
      case FormulaTokenKind::Par: dump += "()"; break;
      case FormulaTokenKind::Exp:
      case FormulaTokenKind::Nul: dump += "---"; break;
    }
    dump += '\n';
  }
  return dump;
}

}  // namespace vxk::parser
