// Books for the process tests of `vexa open`, written as .xlsx files: the sheets by name, each with its
// formulas by cell of its first row (column A first).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <vexa/files/workbook_file.h>

namespace vexa_open_testing {

using SheetFormulas = std::pair<std::string, std::vector<std::string>>;

inline void WriteBook(const std::filesystem::path& path, const std::vector<SheetFormulas>& sheets) {
  vexa::files::WorkbookFile file;
  for (const auto& [name, formulas] : sheets) {
    vexa::files::SheetRecord sheet;
    sheet.name = name;
    for (std::size_t column = 0; column < formulas.size(); ++column) {
      if (formulas[column].empty()) continue;
      vexa::files::CellRecord cell;
      cell.column = static_cast<uint16_t>(column);
      cell.formula = formulas[column];
      sheet.cells.push_back(std::move(cell));
    }
    file.sheets.push_back(std::move(sheet));
  }
  vexa::files::writeXlsx(file, path);
}

}  // namespace vexa_open_testing
