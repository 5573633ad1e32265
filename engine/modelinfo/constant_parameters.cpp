#include "constant_parameters.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <string>

#include "model_info_set.h"

namespace vxk::modelinfo {
namespace {

bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool NameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.'; }

// The property functions whose constant arguments leave the input's values the same at every iteration.
bool ConstantProperty(const std::string& name) {
  constexpr std::array<const char*, 4> kProperties = {"VexaName", "VexaCollect", "VexaShift", "VexaTruncate"};
  for (const char* property : kProperties)
    if (strcasecmp(name.c_str(), property) == 0) return true;
  return false;
}

}  // namespace

bool ConstantCall(std::string_view call) {
  // The call's name, then its arguments up to the parenthesis that closes them, which ends the text.
  std::size_t i = 0;
  while (i < call.size() && NameCharacter(call[i])) ++i;
  if (i == 0 || i == call.size() || call[i] != '(') return false;
  const std::size_t open = i;
  int depth = 0;
  while (i < call.size()) {
    if (depth == 0 && i > open) return false;  // text after the call's own parenthesis
    const char c = call[i];
    if (c == '"') {  // a text, its quotes doubled inside
      for (++i; i < call.size() && !(call[i] == '"' && (i + 1 == call.size() || call[i + 1] != '"')); ++i)
        if (call[i] == '"') ++i;
      if (i == call.size()) return false;
      ++i;
    } else if (Digit(c) || c == '.') {  // a number, its exponent's digits read as the next number
      while (i < call.size() && (Digit(call[i]) || call[i] == '.')) ++i;
      if (i < call.size() && (call[i] == 'E' || call[i] == 'e')) {
        ++i;
        if (i < call.size() && (call[i] == '+' || call[i] == '-')) ++i;
        if (i == call.size() || !Digit(call[i])) return false;
      }
    } else if (std::isalpha(static_cast<unsigned char>(c))) {  // only a property function's name
      const std::size_t start = i;
      while (i < call.size() && NameCharacter(call[i])) ++i;
      if (i == call.size() || call[i] != '(' || !ConstantProperty(std::string(call.substr(start, i - start))))
        return false;
    } else if (std::string_view("+-*/^%&=<>,; ").find(c) != std::string_view::npos) {
      ++i;
    } else if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
      ++i;
    } else {
      return false;  // a reference's or error's characters, or anything else
    }
  }
  return depth == 0;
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
