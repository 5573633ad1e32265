#include "constant_parameters.h"

#include <strings.h>

#include <array>
#include <string>

#include "model_info_set.h"
#include "parser/formula_characters.h"
#include "parser/parsed_formula.h"

namespace vxk::modelinfo {
namespace {

// The property functions whose constant arguments leave the input's values the same at every iteration.
bool ConstantProperty(const std::string& name) {
  constexpr std::array<const char*, 4> kProperties = {"VexaName", "VexaCollect", "VexaShift", "VexaTruncate"};
  for (const char* property : kProperties)
    if (strcasecmp(name.c_str(), property) == 0) return true;
  return false;
}

// The logical constants TRUE and FALSE follow the error values in the parser's list of constants.
constexpr int32_t kFirstLogicalConstant = 7;

}  // namespace

bool ConstantCall(std::string_view call) {
  const auto parsed = parser::ParseFormula(parser::ParsingCharacterSet(false), call);
  // The text is one named call: the outermost expression holds the function and nothing beside it.
  if (!parsed || parsed->tokens.size() < 2 || parsed->tokens[0].children.size() != 1 ||
      parsed->tokens[1].kind != parser::FormulaTokenKind::Fnc || parsed->tokens[1].text.empty())
    return false;
  for (std::size_t i = 2; i < parsed->tokens.size(); ++i) {
    const parser::FormulaToken& token = parsed->tokens[i];
    switch (token.kind) {
      case parser::FormulaTokenKind::Ref: return false;
      case parser::FormulaTokenKind::Con:
        if (token.constant < kFirstLogicalConstant) return false;
        break;
      case parser::FormulaTokenKind::Fnc:
        if (!ConstantProperty(token.text)) return false;
        break;
      default: break;
    }
  }
  return true;
}

std::vector<bool> ConstantCallInputs(EngineInstanceState& state, int set) {
  int32_t inputs = 0, outputs = 0;
  if (CountInputsAndOutputs(state, set, inputs, outputs) != 0) return {};
  std::vector<bool> constant(static_cast<std::size_t>(inputs), false);
  for (int32_t order = 0; order < inputs; ++order) {
    ItemPath path;
    CellInfo cell;
    InputInfo input;
    if (FindOrdered(state, set, Level::Input, order, path) != 0 || GetCell(state, set, path, cell) != 0 ||
        GetInput(state, set, path, false, input) != 0)
      continue;
    if (input.formulaStart < 0 || input.formulaStart >= input.formulaEnd ||
        static_cast<std::size_t>(input.formulaEnd) > cell.formula.size())
      continue;
    constant[static_cast<std::size_t>(order)] = ConstantCall(
        std::string_view(cell.formula).substr(input.formulaStart, input.formulaEnd - input.formulaStart));
  }
  return constant;
}

}  // namespace vxk::modelinfo
