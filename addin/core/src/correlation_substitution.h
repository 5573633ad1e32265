// The formulas of a run on the older road: before it, every formula of the engine's function list is
// rewritten by the engine's substitution (each call learns its instance and input number), and the first
// argument of each correlation function becomes a constant: the value of a VexaIndep, VexaIndepC, VexaDep
// or VexaDepC group argument as a quoted text, the fully qualified address of a VexaCorrmat matrix. After
// the run the stored formulas go back into the cells. VexaStringSubst(3) and VexaStringSubst(4) do both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exports.h"

namespace kestra {

// The number of functions the last pass of mode 1 or 3 processed, and the cell it processed last.
int32_t SubstitutedFunctionCount();
const std::string& LastSubstitutedCell();

// While set (the optimizer link's set-up), mode 3 first turns formulas into the older function names.
void SetOldStyleSubstitution(bool oldStyle);

// The formula's correlation functions with constant first arguments, each evaluated on the sheet of
// `cellText` (the cell itself is not written); false when nothing changed. A group value's quotes are
// doubled inside its quotes.
bool SubstituteCorrelationFunctions(const std::string& cellText, std::string& formula);

// Where each argument of the call whose "(" stands at `open` begins, then where its closing parenthesis
// stands (the text's end when it has none); nothing when `open` is no "(". Text in double quotes (with ""
// for a quote) and nested calls and array constants do not split.
std::optional<std::vector<std::size_t>> SplitFunctionArguments(const std::string& text, std::size_t open);

}  // namespace kestra
