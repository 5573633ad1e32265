// The format readers behind readWorkbookFile. They throw BadFile.
#pragma once

#include <string>
#include <string_view>

#include "vexa/files/workbook_file.h"
#include "zip_archive.h"

namespace vexa::files {

// True when the package's content types name a spreadsheet workbook.
bool isXlsxPackage(const ZipReader& zip);
WorkbookFile readXlsx(const ZipReader& zip);

// True when the archive's mimetype part names an OpenDocument spreadsheet.
bool isOdsPackage(const ZipReader& zip);
WorkbookFile readOds(const ZipReader& zip);

// One sheet named `sheetName` from comma-separated text.
WorkbookFile readCsv(std::string_view content, const std::string& sheetName);

// The text a cell keeps: its formula and its text value.
inline uint64_t cellTextBytes(const CellRecord& cell) {
  const auto* text = std::get_if<std::string>(&cell.value);
  return cell.formula.size() + (text ? text->size() : 0);
}

// Sorts the cells of every sheet into row-major order; of two cells at one address the later wins.
void sortCells(WorkbookFile& book);

}  // namespace vexa::files
