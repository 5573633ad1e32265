// Rewrites between the older and the current forms of the system's functions in formula text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vxk/formula_parser.h"

namespace vxk::parser {

// Formulas and results of the rewrites hold at most this many characters; a longer formula is not rewritten
// and a rewrite that would make it longer is not made.
inline constexpr size_t MaxReformatLength = 2047;

// Brings older forms into the current form: a property function joined to a distribution call with "+" moves
// into the call as its last argument, and the old truncated distributions become their base distribution
// with a VexaTruncate argument. `out` receives the result (the formula itself when nothing changed); true when
// the text was rewritten.
bool ReformatToCurrentForm(FormulaCharacterSet& set, std::string_view formula, std::string& out);

// Takes VexaCollect and VexaCorrmat arguments out of their distribution calls and joins them with "+" again.
// True when the text was rewritten, the result then in `out`; otherwise `out` is left alone.
bool ReformatToOldForm(FormulaCharacterSet& set, std::string_view formula, std::string& out);

}  // namespace vxk::parser
