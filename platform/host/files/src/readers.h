// The format readers behind readWorkbookFile. They throw BadFile, also at the first cell with content
// outside `grid`, and ReadInterrupted once `stop` says so.
#pragma once

#include <string>
#include <string_view>

#include "vexa/files/workbook_file.h"
#include "zip_archive.h"

namespace vexa::files {

// True when the package's content types name a spreadsheet workbook.
bool isXlsxPackage(const ZipReader& zip);
// `streamSheets`: each sheet part read as it expands where it can be (the parsed tree where not); false reads
// every sheet from its parsed tree (which the streamed read must match).
WorkbookFile readXlsx(const ZipReader& zip, Grid grid, bool streamSheets = true, const ReadStop& stop = {});

// True when the archive's mimetype part names an OpenDocument spreadsheet.
bool isOdsPackage(const ZipReader& zip);
WorkbookFile readOds(const ZipReader& zip, Grid grid, const ReadStop& stop = {});

// One sheet named `sheetName` from comma-separated text.
WorkbookFile readCsv(std::string_view content, const std::string& sheetName, Grid grid, const ReadStop& stop = {});

// The text a cell's value keeps (none for a value that is not text).
inline uint64_t valueTextBytes(const CellValue& value) {
  const auto* text = std::get_if<Text>(&value);
  return text ? text->str().size() : 0;
}

// The text a cell keeps: its formula and its text value.
inline uint64_t cellTextBytes(const CellRecord& cell) { return cell.formula.size() + valueTextBytes(cell.value); }

// Sorts the cells of every sheet into row-major order; of two cells at one address the later wins.
void sortCells(WorkbookFile& book);

}  // namespace vexa::files
