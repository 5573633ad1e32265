// Reference texts: splitting into workbook, sheet and cell, and finding where a reference ends. Plain text
// work: no character set and no parser.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vxk::parser {

struct ExcelReferenceParts {
  std::string workbook;  // "[Book1.xls]" with its brackets, a bare file name such as "Book1.xls", or empty
  std::string sheet;     // without quotes; a doubled apostrophe stands for one
  std::string cell;      // an A1 or R1C1 cell or range, or a name
};

// The parts of a reference text, or nothing when it is not a reference.
std::optional<ExcelReferenceParts> SplitExcelRef(std::string_view reference);

// "'[book]sheet'!cell", the names between apostrophes with each apostrophe in them written twice: the text
// SplitExcelRef takes apart.
inline std::string FullyQualifiedReference(std::string_view book, std::string_view sheet, std::string_view cell) {
  std::string text = "'[";
  const auto appendEscaped = [&text](std::string_view name) {
    for (const char c : name) {
      text += c;
      if (c == '\'') text += c;
    }
  };
  appendEscaped(book);
  text += ']';
  appendEscaped(sheet);
  text += "'!";
  text += cell;
  return text;
}

// The offset just after the cell, range or name that follows an optional sheet prefix.
size_t FindExcelRef(std::string_view text);

}  // namespace vxk::parser
