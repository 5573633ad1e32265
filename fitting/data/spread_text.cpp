/*
 * Reads and writes the text of grids, with tabs between cells and line breaks between rows. One
 * routine parses rows into doubles and checks them against the kind of data set, one reorders text
 * rows by their first cell, one applies a formula to a single column and one prints a matrix.
 * Separator and locale come in as arguments, which the plain entry points at the end take from the
 * user's settings. Parsing and sorting change the caller's buffer in place.
 */
#include "spread_text.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fit_status.h"
#include "input_data_set.h"
#include "library_binding.h"
#include "numerics.h"

namespace tailrix {
namespace {

constexpr char kTab = '\t';
constexpr char kCr = '\r';
constexpr char kLf = '\n';

char* SkipSpaces(char* p) {
  while (*p == ' ') ++p;
  return p;
}

// Converts a whole text to a double: true only when the number runs to the end of the text.
bool ConvertWhole(const std::string& text, double& value, locale_t locale) {
  char* end = nullptr;
  value = strtod_l(text.c_str(), &end, locale);
  return end == text.c_str() + text.size();
}

void RemoveSeparator(char* cell, std::string_view separator) {
  if (separator.empty()) return;
  std::size_t length = std::strlen(cell);
  for (char* found = std::strstr(cell, std::string(separator).c_str()); found != nullptr;
       found = std::strstr(found, std::string(separator).c_str())) {
    std::memmove(found, found + separator.size(), cell + length - (found + separator.size()));
    // Blanks fill the freed tail so that the cell keeps its length: "1,234" becomes "1234" and one
    // blank, which the caller skips after the number.
    std::memset(cell + length - separator.size(), ' ', separator.size());
  }
}

}  // namespace

// On entry *rows is the number of text rows to read, afterwards the number stored, also when an
// error stops the scan midway. Cell ends are overwritten with terminators, so the same text cannot
// be parsed twice.
int32_t SpreadStringToDoubles(char* text, int32_t* rows, int16_t kind, int16_t discrete, int16_t counted, double* out,
                              int32_t* badRow, int32_t* badColumn, std::string_view thousandsSeparator,
                              locale_t locale) {
  if (text == nullptr || out == nullptr || rows == nullptr) return TAILRIX_INVALID_POINTER;
  if (kind < SampledValues || kind > CumulativeCurve) return TAILRIX_INVALID_INPUT_DATA_TYPE;
  const int32_t rowCount = *rows;
  *rows = 0;
  const bool discreteSample = kind == SampledValues && discrete;
  const int columns = kind != SampledValues || (discreteSample && counted) ? 2 : 1;
  // A discrete sample takes two slots per row even when only values are read; the count is then
  // set to 1.
  const int stride = kind != SampledValues || discreteSample ? 2 : 1;
  auto place = [&](int32_t r, int c, int32_t code) {
    if (badRow) *badRow = r;
    if (badColumn) *badColumn = c;
    return code;
  };
  char* p = text;
  for (int32_t r = 1; r <= rowCount; ++r) {
    double* slot = out + static_cast<std::ptrdiff_t>(*rows) * stride;
    bool missing[2] = {false, false};
    for (int c = 1; c <= columns; ++c) {
      char* cell = SkipSpaces(p);
      if (*cell == '$') cell = SkipSpaces(cell + 1);
      char* end = std::strchr(cell, c < columns ? kTab : kCr);
      // The last row needs its CR as well. A missing tab lets the search run on into the next row,
      // and the CR left inside the cell then fails the number check.
      if (end == nullptr) return TAILRIX_INVALID_SPREAD_STRING;
      *end = '\0';
      // After the row's end the one character that follows (the LF of CR LF) is skipped, but never the
      // end of the text.
      p = c < columns || end[1] == '\0' ? end + 1 : end + 2;
      if (*cell == '\0') {
        missing[c - 1] = true;
        continue;
      }
      RemoveSeparator(cell, thousandsSeparator);
      char* numberEnd = nullptr;
      double value = strtod_l(cell, &numberEnd, locale);
      // NaN has to be refused here, as it would slip through both range comparisons below;
      // infinities are caught by those.
      if (numberEnd == cell || std::isnan(value) || *SkipSpaces(numberEnd) != '\0') {
        return place(r, c, TAILRIX_INVALID_VALUE);
      }
      if (value > kLargestDataValue) return place(r, c, TAILRIX_VALUE_TOO_LARGE);
      if (value < -kLargestDataValue) return place(r, c, TAILRIX_VALUE_TOO_SMALL);
      if (kind == CumulativeCurve && c == 2 && (value < 0 || value > 1))
        return place(r, c, TAILRIX_MUST_BE_PROBABILITY);
      if (kind == DensityCurve && c == 2 && value < 0) return place(r, c, TAILRIX_MUST_BE_NON_NEGATIVE);
      if (discreteSample) {
        if (!IsWholeNumber(value)) return place(r, c, TAILRIX_NON_INTEGRAL_DISCRETE);
        if (counted && c == 2 && value < 0) return place(r, c, TAILRIX_MUST_BE_NON_NEGATIVE);
      }
      slot[c - 1] = value;
    }
    if (columns == 2 && missing[0] != missing[1]) return place(r, missing[0] ? 1 : 2, TAILRIX_MISSING_VALUE);
    // The slot is reused by the next row, while r goes on counting, so a reported row matches its
    // place in the text.
    if (missing[0]) continue;  // a blank row
    if (discreteSample && !counted) slot[1] = 1.0;
    ++*rows;
  }
  return 0;
}

// Moves whole lines, up to and including the LF, into ascending order of their first cell. The
// copy serves as the source while text is overwritten; anything after the given rows stays where
// it is.
int16_t SortSpreadRows(char* text, int32_t rows, locale_t locale) {
  if (text == nullptr) return TAILRIX_INVALID_POINTER;
  if (rows < 1) return TAILRIX_UNKNOWN_ERROR;
  struct Row {
    double key;
    std::size_t start, end;  // end: one past the LF
  };
  std::string copy;
  std::vector<Row> records;
  try {
    copy.assign(text);
    records.reserve(static_cast<std::size_t>(rows));
  } catch (const std::bad_alloc&) {
    return TAILRIX_OUT_OF_MEMORY;
  }
  std::size_t start = 0;
  for (int32_t r = 0; r < rows; ++r) {
    std::size_t lineEnd = copy.find(kLf, start);
    if (lineEnd == std::string::npos) return TAILRIX_INVALID_SPREAD_STRING;
    std::size_t cellEnd = copy.find_first_of("\t\r\n", start);
    double key = 0;
    // NaN would break the strict ordering that std::sort requires, so it gets the same key as text
    // that is no number, and such rows come first. Rows with equal keys may change places.
    if (!ConvertWhole(copy.substr(start, cellEnd - start), key, locale) || std::isnan(key)) key = NotAvailableValue;
    records.push_back(Row{key, start, lineEnd + 1});
    start = lineEnd + 1;
  }
  std::sort(records.begin(), records.end(), [](const Row& a, const Row& b) {
    if (a.key == b.key) return false;
    if (a.key == NotAvailableValue) return true;
    if (b.key == NotAvailableValue) return false;
    return a.key < b.key;
  });
  const std::size_t length = copy.size();
  std::size_t write = 0;
  for (const Row& row : records) {
    std::size_t size = row.end - row.start;
    if (write + size > length) return TAILRIX_BUFFER_OVERFLOW;
    std::memcpy(text + write, copy.data() + row.start, size);
    write += size;
  }
  return 0;
}

// Each row is one cell ended by CR. An LF after it does no harm to the next number, because strtod
// passes over leading white space. Cells that do not convert yield NotAvailableValue and skip the
// formula.
int16_t TransformSpreadValues(const char* text, int32_t rows, int16_t op, double a, double b, double* out,
                              locale_t locale) {
  if (text == nullptr || out == nullptr) return TAILRIX_INVALID_POINTER;
  if (rows < 1) return TAILRIX_UNKNOWN_ERROR;
  const char* p = text;
  for (int32_t r = 0; r < rows; ++r) {
    const char* end = std::strchr(p, kCr);
    if (end == nullptr) return TAILRIX_INVALID_SPREAD_STRING;
    double v = 0;
    if (!ConvertWhole(std::string(p, end), v, locale)) v = NotAvailableValue;
    if (v != NotAvailableValue) {
      switch (op) {
        case 1: v = a * v + b; break;
        case 2:
          // A root of a negative number has no real value: a = 0.5 with v = -4 stops here.
          if (std::fabs(a) < 1 && v < 0) return TAILRIX_FRACTIONAL_POWER_OF_NEGATIVE;
          v = std::pow(v, a);
          break;
        case 3:
          if (v <= 0) return TAILRIX_LOG_OF_NON_POSITIVE;
          v = std::log(v);
          break;
        case 4: v = std::exp(v); break;
        case 5: v = std::floor(v + 0.5); break;
        default: return TAILRIX_UNDEFINED_TRANSFORM;
      }
    }
    out[r] = v;
    if (FPErrorOccurred()) return TAILRIX_MATH_ERROR;
    p = end + 1;
  }
  ResetFloatingPoint();
  return 0;
}

// The caller must provide 8 characters per cell, 7 for the text and one for the separator or the
// final terminator, and at least 1 for an empty table, which yields an empty string.
int16_t SquareTableToSpreadString(int32_t rows, int32_t columns, const double* values, char* out, locale_t locale) {
  if (out == nullptr) return TAILRIX_INVALID_POINTER;
  char* write = out;
  if (rows >= 1 && columns >= 1 && values != nullptr) {
    // snprintf takes its decimal sign from the thread's current locale, so that is switched for
    // the loop and put back after it.
    locale_t previous = locale != nullptr ? uselocale(locale) : nullptr;
    for (int32_t r = 0; r < rows; ++r) {
      if (r > 0) *write++ = kCr;
      for (int32_t c = 0; c < columns; ++c) {
        if (c > 0) *write++ = kTab;
        // Values lie column by column: with 3 rows, r = 1 and c = 2 read index 7.
        double v = values[r + static_cast<std::ptrdiff_t>(c) * rows];
        char cell[64];
        bool available = v != NotAvailableValue;
        // 999.999 fits in 7 characters, while 1000 prints as 1000.000 with 8 and becomes a
        // question mark.
        int length = available ? std::snprintf(cell, sizeof cell, "%5.3lf", v) : 0;
        // A cell keeps to the 7 characters (and its separator) that the caller allows for it.
        if (!available || length > 7) {
          cell[0] = '?';
          length = 1;
        }
        std::memcpy(write, cell, static_cast<std::size_t>(length));
        write += length;
      }
    }
    if (previous != nullptr) uselocale(previous);
  }
  *write = '\0';
  return 0;
}

}  // namespace tailrix

using namespace tailrix;

int32_t InputSpreadStringToDblArray(char* text, int32_t* rows, int16_t kind, int16_t discrete, int16_t counted,
                                    double* out, int32_t* badRow, int32_t* badColumn) {
  return SpreadStringToDoubles(text, rows, kind, discrete, counted, out, badRow, badColumn, ThousandsSeparator(),
                               UserLocale());
}

int16_t InputSpreadSort(char* text, int32_t rows) { return SortSpreadRows(text, rows, UserLocale()); }

int16_t InputSpreadTransform(const char* text, int32_t rows, int16_t op, double a, double b, double* out) {
  return TransformSpreadValues(text, rows, op, a, b, out, UserLocale());
}

int16_t TwoDimDblArrayToSpreadString(int32_t rows, int32_t columns, const double* values, char* out) {
  return SquareTableToSpreadString(rows, columns, values, out, UserLocale());
}
