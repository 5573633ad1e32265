// FindAllRefsInFormula: the A1 cell references of a formula, found where the spreadsheet's all-absolute and
// all-relative conversions of the formula differ.
#include <cctype>
#include <cstring>
#include <string>

#include "call_excel.h"
#include "caller_records.h"
#include "exports.h"
#include "tree_table.h"
#include "value_conversion.h"

namespace kestra {
namespace {

constexpr std::size_t kReferenceSize = 92;
constexpr int16_t kAllAbsolute = 1, kAllRelative = 4;

// Both flags ask for A1 notation, so the conversion changes how references are anchored and not
// their style. The text is copied before FreeXloper releases the memory that the view points into.
bool Convert(const char* formula, int16_t referenceType, std::string& converted) {
  XLOPER result{};
  CallExcel(xlfFormulaConvert, &result, 4, MakeTempString(formula), MakeTempBool(1), MakeTempBool(1),
            MakeTempNumber(referenceType));
  const std::optional<std::string_view> text = XloperTextView(&result);
  const bool ok = text.has_value();
  if (ok) converted = *text;
  FreeXloper(&result);
  return ok;
}

// A corner may lack one half: "A:A" has no row and "3:3" no column, which the two has flags tell
// apart from position 0.
struct Corner {
  int32_t columnStart = 0, columnLength = 0, column = 0;
  int16_t columnAbsolute = 0, hasColumn = 0;
  int32_t rowStart = 0, rowLength = 0, row = 0;
  int16_t rowAbsolute = 0, hasRow = 0;
};

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace
}  // namespace kestra

using namespace kestra;

// Writes a 92-byte record per reference; the number of references in the formula (a null array only counts
// them), or kArrayTooShort when they outnumber the capacity, with no record written past it.
KESTRA_API int32_t FindAllRefsInFormula(const char* formula, uint8_t* references, int32_t capacity) {
  std::string absolute, relative;
  if (formula == nullptr || !Convert(formula, kAllAbsolute, absolute) || !Convert(formula, kAllRelative, relative))
    return 0;
  const std::string given = formula;
  // Three cursors run side by side through the given, the absolute and the relative text. For
  // "=A$1+2" the others are "=$A$1+2" and "=A1+2". They agree on "=", then "$" meets "A" and a
  // reference starts at 1; it ends 3 characters later, where all three stand at "+".
  std::size_t i = 0, a = 0, r = 0;
  int32_t found = 0;
  auto at = [](const std::string& s, std::size_t k) { return k < s.size() ? s[k] : '\0'; };
  while (a < absolute.size() && r < relative.size() && i < given.size()) {
    if (absolute[a] == relative[r]) {
      if (given[i] != absolute[a]) {
        // The conversions agree with each other but not with the given text, as when they put a
        // bracketed workbook name before a sheet name. Both cursors go past the bracket to meet
        // the given text again.
        const std::size_t ca = absolute.find(']', a), cr = relative.find(']', r);
        if (ca == std::string::npos || cr == std::string::npos) break;
        a = ca + 1;
        r = cr + 1;
      }
      ++i, ++a, ++r;
      continue;
    }
    const std::size_t start = i;
    const bool qualified = a > 0 && absolute[a - 1] == '!';
    Corner corners[2];
    int cornerCount = 0;
    for (int c = 0; c < 2; ++c) {
      Corner& corner = corners[c];
      if (at(absolute, a) == '$' && IsLetter(at(absolute, a + 1))) {
        ++a;
        // Only the given text shows how the reference was written, since the conversions set or
        // removed each dollar sign.
        corner.columnAbsolute = at(given, i) == '$';
        if (corner.columnAbsolute) ++i;
        corner.columnStart = int32_t(i);
        const char* letters = given.c_str() + i;
        std::size_t length = 0;
        while (IsLetter(at(given, i + length))) ++length;
        corner.column = ParseColumnLetters(&letters);
        corner.columnLength = int32_t(length);
        corner.hasColumn = 1;
        i += length, a += length, r += length;
      }
      if (at(absolute, a) == '$' && IsDigit(at(absolute, a + 1))) {
        ++a;
        corner.rowAbsolute = at(given, i) == '$';
        if (corner.rowAbsolute) ++i;
        corner.rowStart = int32_t(i);
        std::size_t length = 0;
        while (IsDigit(at(given, i + length))) ++length;
        // Rows count from 0 in the record, so the 10 of "A10" is stored as 9.
        corner.row = std::atoi(given.substr(i, length).c_str()) - 1;
        corner.rowLength = int32_t(length);
        corner.hasRow = 1;
        i += length, a += length, r += length;
      }
      cornerCount = c + 1;
      // A colon in all three texts continues the same reference, so "A1:B2" is one record with two
      // corners.
      if (c == 0 && at(given, i) == ':' && at(absolute, a) == ':' && at(relative, r) == ':') {
        ++i, ++a, ++r;
      } else {
        break;
      }
    }
    if (i == start) break;  // the texts differ in a way no reference explains
    // A reference that doesn't fit is still counted below, which is how the return value can tell
    // that the array was too short.
    if (found < capacity && references != nullptr) {
      uint8_t* record = references + kReferenceSize * std::size_t(found);
      std::memset(record, 0, kReferenceSize);
      PutField<int32_t>(record, 0, int32_t(start));
      PutField<int32_t>(record, 4, int32_t(i - start));
      PutField<int16_t>(record, 8, qualified);
      PutField<int16_t>(record, 10, int16_t(cornerCount));
      for (int c = 0; c < cornerCount; ++c) {
        const Corner& k = corners[c];
        // The corners start at 28 and 60 and take 32 bytes each, so the second ends exactly at
        // kReferenceSize.
        const std::size_t base = 28 + 32 * std::size_t(c);
        PutField(record, base + 0, k.columnStart);
        PutField(record, base + 4, k.columnLength);
        PutField(record, base + 8, k.column);
        PutField(record, base + 12, k.columnAbsolute);
        PutField(record, base + 14, k.hasColumn);
        PutField(record, base + 16, k.rowStart);
        PutField(record, base + 20, k.rowLength);
        PutField(record, base + 24, k.row);
        PutField(record, base + 28, k.rowAbsolute);
        PutField(record, base + 30, k.hasRow);
      }
    }
    ++found;
  }
  return references != nullptr && found > capacity ? kArrayTooShort : found;
}
