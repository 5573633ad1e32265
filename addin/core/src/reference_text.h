// Reference texts through the spreadsheet: whether a text is a reference, formulas with fully qualified
// references, and texts resolved the way a user reads them from the calling cell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <vexa/xll/xloper.h>

namespace kestra {

bool IsReferenceText(const char* text);

// A workbook or sheet name as it stands between apostrophes in a reference: each apostrophe written twice.
std::string DoubledApostrophes(std::string_view name);

// A text as a formula's text literal: in double quotes, each double quote in it written twice.
std::string TextLiteral(std::string_view text);

// "'[book]sheet'!" that qualifies an address, with the names escaped.
std::string SheetQualifier(std::string_view book, std::string_view sheet);

// Rewrites every reference of the formula as "'[book]sheet'!address"; `out` holds `outSize` bytes. False
// with an empty `out` when the formula does not parse, false with a partly rewritten one when a reference
// cannot be qualified.
bool QualifyFormulaReferences(const char* formula, const char* book, const char* sheet, char* out, std::size_t outSize);

// The value of `expression` computed as a formula on that workbook's sheet would compute it (EVALUATE with
// every reference qualified); the caller frees `out`.
void EvaluateOnSheet(const std::string& expression, const char* book, const char* sheet, XLOPER* out);

bool TryTextToReference(const char* text, XLOPER* out);
bool ResolveArgumentReference(const char* callerText, const char* argumentText, XLOPER* out);
bool ResolveNameOrReference(const char* callerText, const char* text, XLOPER* out);

}  // namespace kestra
