// Conversions between spreadsheet values, numbers and texts, in the spreadsheet's own notation.
#pragma once

#include <cstdint>

#include <vexa/xll/xloper.h>

namespace kestra {

// A text value into the buffer, NUL-terminated; any other type leaves the buffer as it was.
void XloperToCString(const XLOPER* value, char* buffer);
double XloperToDouble(const XLOPER* value);
int16_t XloperToShort(const XLOPER* value);
int32_t XloperToLong(const XLOPER* value);
// The display text of any value (a buffer of at least 256 bytes).
void XloperToText(const XLOPER* value, char* buffer);

// A number as formula text: whole 32-bit numbers plainly, others with 10 significant digits and the
// host's decimal separator, exponents outside 0..10 as mantissa "E" exponent.
void FormatFormulaNumber(char* buffer, double value);
void TrimTrailingZeros(char* text);
// A number read with the host's decimal separator; `end` where the reading stopped.
double ParseLocaleNumber(const char* text, const char** end);

void ColumnLetters(int16_t column, char* buffer);
int ParseColumnLetters(const char** text);
void WidenText(uint16_t* wide, const char* text);
void NarrowText(char* buffer, const uint16_t* wide);
void TrimBlanks(char* text);
// Copies a reference text, doubling the apostrophes of its sheet part (before the last "!").
void QuoteReferenceText(const char* text, char* buffer);

}  // namespace kestra
