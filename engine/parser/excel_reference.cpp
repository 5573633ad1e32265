#include "parser/excel_reference.h"

#include <algorithm>
#include <cstdint>

namespace vxk::parser {
namespace {

constexpr int32_t MaxRow = 65536;  // the same sheet size as the parser and the host
constexpr int32_t MaxA1Column = 256;
constexpr int32_t MaxR1C1Number = 16384;

enum class Shape { None, Cell, ColumnOnly, RowOnly };

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class ReferenceText {
 public:
  explicit ReferenceText(std::string_view text) : text_(text) {}

  char At(size_t p) const { return p < text_.size() ? text_[p] : '\0'; }

  // The farther end of an A1 and an R1C1 reference at p; p when neither stands there.
  size_t ScanReferenceEnd(size_t p) const {
    return std::max(ScanInStyle(p, &ReferenceText::ScanA1Cell, false),
                    ScanInStyle(p, &ReferenceText::ScanR1C1Cell, true));
  }

  // The end of a name at p; p when none stands there.
  size_t ScanNameEnd(size_t p) const {
    const char first = At(p);
    if (!(IsLetter(first) || first == '_' || first == '\\')) return p;
    size_t r = p + 1;
    while (IsLetter(At(r)) || IsDigit(At(r)) || At(r) == '_' || At(r) == '\\' || At(r) == '.' || At(r) == '?') ++r;
    return r;
  }

  // The offset just after a quoted prefix's closing apostrophe (doubled apostrophes skipped), or nothing when
  // it is not closed.
  std::optional<size_t> ClosingQuoteEnd(std::string* unquoted) const {
    for (size_t r = 1; r < text_.size(); ++r) {
      if (text_[r] == '\'') {
        if (At(r + 1) != '\'') return r + 1;
        ++r;
      }
      if (unquoted) *unquoted += text_[r];
    }
    return std::nullopt;
  }

 private:
  using PartScanner = size_t (ReferenceText::*)(size_t, Shape&) const;

  size_t ScanInStyle(size_t p, PartScanner scanPart, bool anyShapeAlone) const {
    Shape first = Shape::None;
    const size_t firstEnd = (this->*scanPart)(p, first);
    if (first == Shape::None) return p;
    if (At(firstEnd) == ':') {
      Shape second = Shape::None;
      const size_t secondEnd = (this->*scanPart)(firstEnd + 1, second);
      if (second == first) return secondEnd;
    }
    return anyShapeAlone || first == Shape::Cell ? firstEnd : p;
  }

  // Digits read as a number from 1 to limit; the end, or `p` when there is none.
  size_t ScanNumber(size_t p, int32_t limit) const {
    size_t r = p;
    int64_t value = 0;
    while (IsDigit(At(r))) {
      if (value <= limit) value = value * 10 + (At(r) - '0');
      ++r;
    }
    return (r > p && value >= 1 && value <= limit) ? r : p;
  }

  size_t ScanA1Cell(size_t p, Shape& shape) const {
    size_t r = At(p) == '$' ? p + 1 : p;
    const size_t letters = r;
    int32_t column = 0;
    while (IsLetter(At(r))) {
      column = column * 26 + ((At(r) | 0x20) - 'a' + 1);
      if (column > MaxA1Column) return p;
      ++r;
    }
    const bool hasColumn = r > letters;
    const size_t rowStart = (At(r) == '$' && IsDigit(At(r + 1))) ? r + 1 : r;
    const size_t rowEnd = ScanNumber(rowStart, MaxRow);
    const bool hasRow = rowEnd > rowStart;
    shape = hasColumn ? (hasRow ? Shape::Cell : Shape::ColumnOnly) : (hasRow ? Shape::RowOnly : Shape::None);
    return hasRow ? rowEnd : r;
  }

  // "R" or "C" followed by an absolute number or a relative one in brackets.
  size_t ScanR1C1Index(size_t p, int32_t limit) const {
    if (At(p) != '[') return ScanNumber(p, limit);
    size_t r = p + 1;
    if (At(r) == '+' || At(r) == '-') ++r;
    const size_t digits = r;
    int64_t value = 0;
    while (IsDigit(At(r))) {
      if (value <= limit) value = value * 10 + (At(r) - '0');
      ++r;
    }
    return (r > digits && value <= limit && At(r) == ']') ? r + 1 : p;
  }

  size_t ScanR1C1Cell(size_t p, Shape& shape) const {
    size_t r = p;
    const bool hasRow = At(r) == 'R';
    if (hasRow) r = ScanR1C1Index(r + 1, MaxRow);
    const bool hasColumn = At(r) == 'C';
    if (hasColumn) r = ScanR1C1Index(r + 1, MaxR1C1Number);
    shape = hasRow ? (hasColumn ? Shape::Cell : Shape::RowOnly) : (hasColumn ? Shape::ColumnOnly : Shape::None);
    return r;
  }

  std::string_view text_;
};

}  // namespace

std::optional<ExcelReferenceParts> SplitExcelRef(std::string_view reference) {
  const ReferenceText text(reference);
  std::string prefix;
  std::string_view cell;
  bool hasBang = false;
  if (text.At(0) == '\'') {
    const auto afterQuote = text.ClosingQuoteEnd(&prefix);
    if (!afterQuote) return std::nullopt;
    if (*afterQuote < reference.size() && reference[*afterQuote] != '!') return std::nullopt;
    hasBang = *afterQuote < reference.size();
    if (hasBang) cell = reference.substr(*afterQuote + 1);
  } else {
    const size_t bang = reference.find('!');
    hasBang = bang != std::string_view::npos;
    prefix = reference.substr(0, bang);
    if (hasBang) cell = reference.substr(bang + 1);
  }

  ExcelReferenceParts parts;
  const size_t close = prefix.find(']');
  if (!prefix.empty() && prefix[0] == '[' && close != std::string::npos) {
    parts.workbook = prefix.substr(0, close + 1);
    parts.sheet = prefix.substr(close + 1);
  } else {
    parts.sheet = prefix;
  }
  if (hasBang) {
    parts.cell = cell;
  } else {
    parts.cell = std::move(parts.sheet);
    parts.sheet.clear();
  }

  const ReferenceText cellText(parts.cell);
  if (cellText.ScanNameEnd(0) != parts.cell.size() && cellText.ScanReferenceEnd(0) != parts.cell.size())
    return std::nullopt;
  if (parts.workbook.empty() && std::count(parts.sheet.begin(), parts.sheet.end(), '.') == 1) {
    parts.workbook = std::move(parts.sheet);  // a file name such as Book1.xls
    parts.sheet.clear();
  }
  return parts;
}

size_t FindExcelRef(std::string_view text) {
  const ReferenceText reference(text);
  size_t p = 0;
  if (reference.At(0) == '\'') {
    const auto afterQuote = reference.ClosingQuoteEnd(nullptr);
    if (!afterQuote) return 0;
    p = *afterQuote;
    if (reference.At(p) == '!') ++p;
  } else if (const size_t bang = text.find('!'); bang != std::string_view::npos) {
    p = bang + 1;
  }
  // The farther end: "Rate" is a name, not the R1C1 row reference "R" followed by "ate".
  return std::max(reference.ScanReferenceEnd(p), reference.ScanNameEnd(p));
}

}  // namespace vxk::parser
