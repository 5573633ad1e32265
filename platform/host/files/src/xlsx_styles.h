// The styles part of an .xlsx package (xl/styles.xml): cell styles as its cell formats (cellXfs), each made
// of a number format, a font, a fill, a border and an alignment.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/files/workbook_file.h"
#include "xml_part.h"

namespace vexa::files {

// Collects the cell formats that a package's cells and rows use, in the order they are first asked for
// (format 0 is the default style), and writes them as the styles part.
class XlsxStyleWriter {
 public:
  XlsxStyleWriter() { xfs_.emplace_back(); }
  // The cell format of a style, added when new.
  size_t formatOf(const CellStyle& style);
  std::string part() const;

 private:
  using Font = std::pair<bool, std::optional<double>>;  // bold, size
  using Edges = std::array<Border, 4>;                  // left, right, top, bottom

  std::vector<CellStyle> xfs_;
};

// The cell formats of a styles part as styles, by their index; a format the part does not describe well
// enough reads as the default style in the parts that are unclear.
std::vector<CellStyle> readXlsxStyles(const XmlPart& xml);

// What keeps a style from being saved (a size outside Excel's range, a colour past 24 bits, a number format
// that is not UTF-8 text); none for a style that can be.
std::optional<std::string> styleFault(const CellStyle& style);

}  // namespace vexa::files
