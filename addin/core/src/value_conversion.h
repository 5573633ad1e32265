// Conversions between spreadsheet values, numbers and texts, in the spreadsheet's own notation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vexa/xll/xloper.h>

namespace kestra {

// The bytes of a text value, counted or long (xltypeLongStr); nullopt for any other type.
std::optional<std::string_view> XloperTextView(const XLOPER* value);
// A text value into the buffer of `size` bytes, NUL-terminated and cut to fit; any other type leaves the
// buffer as it was.
void XloperToCString(const XLOPER* value, char* buffer, std::size_t size);
double XloperToDouble(const XLOPER* value);
int16_t XloperToShort(const XLOPER* value);
int32_t XloperToLong(const XLOPER* value);
// The display text of any value into the buffer of `size` bytes, cut to fit.
void XloperToText(const XLOPER* value, char* buffer, std::size_t size);

// A number as formula text: whole 32-bit numbers plainly, others with 10 significant digits and the
// host's decimal separator, exponents outside 0..10 as mantissa "E" exponent.
std::string FormatFormulaNumber(double value);
// A number read with the host's decimal separator; `end` where the reading stopped.
double ParseLocaleNumber(const char* text, const char** end);

std::string ColumnLetters(int16_t column);
int ParseColumnLetters(const char** text);
// A reference text with the apostrophes of its sheet part (before the last "!") written twice.
std::string QuoteReferenceText(std::string_view text);

}  // namespace kestra
