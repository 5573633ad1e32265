// Runs one text through every operation of the formula parser and checks what must always hold. Shared by the
// fuzzer and the regression test that replays the inputs it found.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "parser/excel_reference.h"
#include "parser/formula_characters.h"
#include "parser/formula_queries.h"
#include "parser/formula_reformat.h"
#include "parser/parsed_formula.h"

namespace vxk::parser {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// The first byte chooses the character set (even: English; odd: list ";", decimal ",", array "{" "}" "." ";").
inline void ExerciseFormulaText(std::string_view data) {
  if (data.empty()) return;
  FormulaCharacterSet set{};
  if (data[0] & 1) {
    const int16_t local[] = {';', ',', '{', '}', '.', ';'};
    WriteLocalFormulaCharacters(set, 6, local);
  } else {
    WriteEnglishFormulaCharacters(set);
  }
  const std::string_view text = data.substr(1);

  if (const auto parsed = ParseFormula(set, text)) {
    Require(parsed->tokens.size() >= 1 && parsed->tokens[0].kind == FormulaTokenKind::Exp);
    Require(parsed->tokens[0].end == static_cast<int32_t>(text.size()));
    for (const FormulaToken& token : parsed->tokens) {
      Require(0 <= token.start && token.start <= token.end && token.end <= parsed->textLength);
      if (token.parent >= 0) {
        const FormulaToken& parent = parsed->tokens[token.parent];
        Require(parent.start <= token.start && token.end <= parent.end);
      }
    }
    DumpFormula(*parsed);
    for (const TokenPosition& call : TokenPositions(*parsed, 0x3F00)) {
      Require(FunctionArgumentPositions(*parsed, call.start).has_value());
      for (int kind = 0; kind < 12; ++kind) SpecialFunctionPositions(*parsed, call.start, kind);
    }
  }

  std::string current;
  const bool rewritten = ReformatToCurrentForm(set, text, current);
  Require(rewritten ? current.size() <= MaxReformatLength : current == text);
  std::string old;
  if (ReformatToOldForm(set, text, old)) Require(old.size() <= MaxReformatLength);

  if (const auto parts = SplitExcelRef(text))
    Require(parts->workbook.size() + parts->sheet.size() + parts->cell.size() <= text.size());
  Require(FindExcelRef(text) <= text.size());
}

}  // namespace vxk::parser
