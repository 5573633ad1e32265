// Reads one workbook made from fuzz data and checks what must always hold. Shared by the fuzzer and the
// regression test that replays the inputs it found.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bad_file.h"
#include "readers.h"
#include "text_encoding.h"
#include "vexa/files/workbook_file.h"
#include "zip_archive.h"

namespace vexa::files::fuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// A valid .xlsx package or .ods archive, with the part `fuzzed` holding the fuzz data.
inline std::string XlsxWith(const std::string& fuzzed, std::string_view data) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rels = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string officeRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
       "PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
      {"_rels/.rels", "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"rId1\" Type=\"" + officeRels +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + officeRels +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                              "<definedName name=\"N\">S!$A$1</definedName></definedNames></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"rId1\" Type=\"" + officeRels +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + officeRels +
           "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml", "<sst xmlns=\"" + main + "\"><si><t>a</t></si><si><r><t>b</t></r></si></sst>"},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main +
                                       "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\">"
                                       "<f>A1&amp;\"x\"</f><v>1</v></c></row></sheetData></worksheet>"},
  };
  for (auto& [name, content] : parts)
    if (name == fuzzed) content = std::string(data);
  return buildZip(parts);
}

inline std::string OdsWith(std::string_view content) {
  return buildZip(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", std::string(content)}});
}

inline bool SameCells(const SheetRecord& a, const SheetRecord& b) {
  if (a.cells.size() != b.cells.size()) return false;
  for (size_t i = 0; i < a.cells.size(); ++i) {
    const CellRecord &x = a.cells[i], &y = b.cells[i];
    if (x.row != y.row || x.column != y.column || x.formula != y.formula || x.arrayRange != y.arrayRange ||
        x.style != y.style || !(x.value == y.value))
      return false;
  }
  return true;
}

// An .xlsx package's sheets read as their parts expand are the sheets their parsed trees give, or both reads
// fail with one message.
inline void RequireStreamedAsParsed(const std::filesystem::path& path, Grid grid) {
  std::optional<WorkbookFile> books[2];
  std::string errors[2];
  for (int streamed = 0; streamed < 2; ++streamed) {
    try {
      ZipReader zip(path);
      if (!isXlsxPackage(zip)) return;
      books[streamed] = readXlsx(zip, grid, streamed == 1);
    } catch (const BadFile& e) {
      errors[streamed] = e.what();
    }
  }
  Require(books[0].has_value() == books[1].has_value() && errors[0] == errors[1]);
  if (!books[0]) return;
  const WorkbookFile &parsed = *books[0], &streamed = *books[1];
  Require(parsed.sheets.size() == streamed.sheets.size() && parsed.styles == streamed.styles);
  for (size_t s = 0; s < parsed.sheets.size(); ++s) {
    const SheetRecord &a = parsed.sheets[s], &b = streamed.sheets[s];
    Require(a.name == b.name && a.hidden == b.hidden && SameCells(a, b) && a.rows == b.rows && a.columns == b.columns &&
            a.protectedContents == b.protectedContents && a.passwordHash == b.passwordHash &&
            a.charts.size() == b.charts.size());
  }
}

// The first byte picks what the rest is: 0 a sheet part, 1 shared strings, 2 the workbook part of an .xlsx
// package; 3 the content of an .ods; 4 .csv text; 5 a whole file (zip or not). Reading ends in a workbook
// that holds only what a workbook may, or in a FileError.
inline void ExerciseWorkbookBytes(std::string_view data, const std::filesystem::path& folder) {
  if (data.empty()) return;
  const int kind = static_cast<unsigned char>(data[0]) % 6;
  data.remove_prefix(1);
  std::string bytes;
  std::string name = "fuzz.xlsx";
  switch (kind) {
    case 0: bytes = XlsxWith("xl/worksheets/sheet1.xml", data); break;
    case 1: bytes = XlsxWith("xl/sharedStrings.xml", data); break;
    case 2: bytes = XlsxWith("xl/workbook.xml", data); break;
    case 3: bytes = OdsWith(data), name = "fuzz.ods"; break;
    case 4: bytes = std::string(data), name = "fuzz.csv"; break;
    default: bytes = std::string(data), name = "fuzz.ods"; break;
  }
  const std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Read again inside a grid of a few cells, which stops at the first cell past it: that read ends as the
  // whole read does when every cell fits, and names a cell past the grid when one does not.
  constexpr Grid kSmallGrid{4, 3};
  RequireStreamedAsParsed(path, kSmallGrid);
  RequireStreamedAsParsed(path, Grid{});
  std::optional<WorkbookFile> small;
  std::string smallError;
  try {
    small = readWorkbookFile(path, kSmallGrid);
  } catch (const FileError& e) {
    smallError = e.what();
  }
  try {
    const WorkbookFile book = readWorkbookFile(path);
    bool fits = true;
    for (const auto& sheet : book.sheets)
      for (const auto& cell : sheet.cells) fits = fits && cell.row < kSmallGrid.rows && cell.column < kSmallGrid.columns;
    Require(small.has_value() == fits);
    if (!fits) Require(smallError.find(" lies outside the grid of 3 columns and 4 rows") != std::string::npos);
    if (small) Require(small->sheets.size() == book.sheets.size() && small->sheets[0].cells.size() == book.sheets[0].cells.size());
    Require(!book.sheets.empty());
    for (const auto& sheet : book.sheets) {
      Require(sheet.cells.size() <= kMaxCells);
      for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const CellRecord& cell = sheet.cells[i];
        Require(cell.row < kMaxRows && cell.column < kMaxColumns);
        Require(utf16Length(cell.formula) <= kMaxFormulaLength && isValidUtf8(cell.formula));
        if (const auto* text = std::get_if<Text>(&cell.value)) Require(isValidUtf8(*text));
        if (i > 0) {
          const CellRecord& before = sheet.cells[i - 1];
          Require(std::pair(before.row, before.column) < std::pair(cell.row, cell.column));
        }
      }
    }
  } catch (const FileError& e) {
    Require(std::string_view(e.what()).starts_with(path.string() + ": "));
    Require(!small);
  }
}

}  // namespace vexa::files::fuzz
