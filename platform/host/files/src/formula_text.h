// Excel A1 formula text: moving relative references, the file-only prefixes of newer functions,
// and sheet names as formulas spell them. Texts here have no leading "=".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::files {

// Moves every relative row and column reference by the given offsets, as copying the formula would:
// "$" parts stay, references inside strings, names and structured references stay, sheet-qualified
// references and ranges move. A reference moved off the grid becomes #REF!.
std::string shiftFormula(std::string_view formula, int64_t rows, int64_t columns);

// Files spell functions newer than Excel 2007 as "_xlfn.NORM.INV"; formulas in memory say "NORM.INV".
std::string stripFunctionPrefixes(std::string_view formula);
std::string addFunctionPrefixes(std::string_view formula);
// A file's formula as a cell holds it: prefixes stripped and "=" in front, in place when nothing is
// stripped (a copy per formula was two allocations each for a large book).
void makeCellFormula(std::string& formula);

// The levels of parentheses (a function call's among them) nested in the formula, those in strings and
// quoted sheet names left out.
int formulaNesting(std::string_view formula);

// "Sheet1", or "'My Sheet'" when the name needs quotes in a reference.
std::string quoteSheetName(std::string_view name);

}  // namespace vexa::files
