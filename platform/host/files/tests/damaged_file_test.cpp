// Damaged or unsupported files give a FileError that names the file and the fault, never a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "bad_file.h"
#include "test_support.h"
#include "xlsx_grid_scan.h"
#include "zip_archive.h"

namespace vexa::files::test {
namespace {

using Parts = std::map<std::string, std::string>;

// What a reader may take for the crafted files: the part and its parsed tree at their limits, well below
// what the files would ask for unchecked.
constexpr rlim_t kReaderAddressSpace = 3ul << 30;

const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A small valid package; each case replaces or removes a part.
Parts xlsxParts(const std::string& sheetData = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>") {
  return {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
       "PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
       "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       std::string("<workbook xmlns=\"") + kMain +
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
           "name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
       "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
       "Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kMain + "\"><si><t>only</t></si></sst>"},
      {"xl/worksheets/sheet1.xml",
       std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + sheetData + "</sheetData></worksheet>"},
  };
}

Parts odsParts(const std::string& rows) {
  return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
          {"content.xml",
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
           "<table:table table:name=\"T\">" +
               rows + "</table:table></office:spreadsheet></office:body></office:document-content>"}};
}

std::string zipOf(const Parts& parts) { return buildZip({parts.begin(), parts.end()}); }

Parts without(Parts parts, const std::string& name) {
  parts.erase(name);
  return parts;
}

Parts with(Parts parts, const std::string& name, const std::string& content) {
  parts[name] = content;
  return parts;
}

// The package with the expanded size of every part recorded one byte larger than it is.
std::string withSizesOneLarger(std::string zip) {
  auto raise = [&](std::string_view signature, size_t offset) {
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4))
      ++zip[at + offset];  // the low byte of a little-endian size; the parts here are short
  };
  raise(std::string_view("PK\x03\x04", 4), 22);
  raise(std::string_view("PK\x01\x02", 4), 24);
  return zip;
}

// The part's compressed data made to start with a block of the reserved type: no inflate can read it.
std::string withBadCompressedData(std::string zip, const std::string& part) {
  const std::string_view signature("PK\x03\x04", 4);
  for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
    const auto word = [&](size_t offset) {
      return size_t(uint8_t(zip[at + offset]) | uint8_t(zip[at + offset + 1]) << 8);
    };
    if (zip.compare(at + 30, word(26), part) == 0) zip[at + 30 + word(26) + word(28)] = 0x07;
  }
  return zip;
}

// The package with a chart drawn over its sheet: the sheet's drawing, and the chart part given.
Parts withChart(const std::string& chart) {
  const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/";
  Parts parts = xlsxParts();
  parts["xl/worksheets/_rels/sheet1.xml.rels"] = rels + "drawing\" Target=\"../drawings/d.xml\"/></Relationships>";
  parts["xl/drawings/_rels/d.xml.rels"] = rels + "chart\" Target=\"../charts/c.xml\"/></Relationships>";
  parts["xl/drawings/d.xml"] =
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor><xdr:from><xdr:col>0"
      "</xdr:col><xdr:row>0</xdr:row></xdr:from><xdr:to><xdr:col>5</xdr:col><xdr:row>9</xdr:row></xdr:to>"
      "<xdr:graphicFrame><a:graphic><a:graphicData><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId1\"/>"
      "</a:graphicData></a:graphic></xdr:graphicFrame></xdr:twoCellAnchor></xdr:wsDr>";
  parts["xl/charts/c.xml"] = "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
                             "<c:chart><c:plotArea><c:barChart>" + chart + "</c:barChart></c:plotArea></c:chart>"
                             "</c:chartSpace>";
  return parts;
}

// The package with a second sheet part of the name given after the first, each with its own value.
std::string twice(const std::string& name) {
  const Parts parts = xlsxParts();
  std::vector<std::pair<std::string, std::string>> listed(parts.begin(), parts.end());
  listed.emplace_back(name, parts.at("xl/worksheets/sheet1.xml"));
  return buildZip(listed);
}

struct DamagedCase {
  std::string fileName;
  std::string bytes;
  std::string fault;  // expected in the message
};

std::vector<DamagedCase> damagedCases() {
  const std::string good = zipOf(xlsxParts());
  const std::string valueRow =
      "<table:table-row table:number-rows-repeated=\"20000\"><table:table-cell table:number-columns-repeated="
      "\"2000\" office:value-type=\"float\" office:value=\"1\"/></table:table-row>";
  return {
      {"truncated.xlsx", good.substr(0, good.size() / 2), "damaged zip archive"},
      {"sizes.xlsx", withSizesOneLarger(good),
       "damaged part [Content_Types].xml in the zip archive (shorter than its recorded size of"},
      {"bad-deflate.xlsx", withBadCompressedData(good, "xl/worksheets/sheet1.xml"),
       "damaged part xl/worksheets/sheet1.xml in the zip archive (bad compressed data)"},
      {"bad-xml.xlsx", zipOf(with(xlsxParts(), "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>")),
       "bad XML in xl/worksheets/sheet1.xml"},
      {"no-sheet.xlsx", zipOf(without(xlsxParts(), "xl/worksheets/sheet1.xml")),
       "missing part xl/worksheets/sheet1.xml"},
      {"no-workbook.xlsx", zipOf(without(xlsxParts(), "xl/workbook.xml")), "missing part xl/workbook.xml"},
      {"no-types.xlsx", zipOf(without(xlsxParts(), "[Content_Types].xml")), "neither an .xlsx workbook nor an .ods"},
      {"far-cell.xlsx", zipOf(xlsxParts("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")), "cell reference XFE1"},
      {"far-row.xlsx", zipOf(xlsxParts("<row r=\"1048577\"><c><v>1</v></c></row>")), "row number 1048577"},
      {"dimension.xlsx",
       zipOf(with(xlsxParts(), "xl/worksheets/sheet1.xml",
                  std::string("<worksheet xmlns=\"") + kMain +
                      "\"><dimension ref=\"A1:ZZZZ99999999\"/><sheetData/></worksheet>")),
       "dimension A1:ZZZZ99999999"},
      {"string-index.xlsx", zipOf(xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>")), "shared string 5"},
      {"bad-number.xlsx", zipOf(xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row>")), "bad number '1,5'"},
      {"orphan-shared.xlsx", zipOf(xlsxParts("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"3\"/></c></row>")),
       "shared formula 3"},
      {"many-cells.ods", zipOf(odsParts(valueRow)), "more cells than can be read"},
      // An array formula fills its whole range: 65,337 rows of 256 columns are more cells than can be read.
      {"big-array.xlsx",
       zipOf(xlsxParts("<row r=\"200\"><c r=\"A200\"><f t=\"array\" ref=\"A200:IV65536\">1</f></c></row>")),
       "more cells than can be read"},
      {"big-array.ods",
       zipOf(odsParts("<table:table-row><table:table-cell table:formula=\"of:=1\" "
                      "table:number-matrix-rows-spanned=\"65000\" table:number-matrix-columns-spanned=\"256\" "
                      "office:value-type=\"float\" office:value=\"1\"/></table:table-row>")),
       "more cells than can be read"},
      {"wide.ods",
       zipOf(odsParts("<table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/>"
                      "<table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>")),
       "beyond the last row or column"},
      {"bad-repeat.ods",
       zipOf(odsParts("<table:table-row table:number-rows-repeated=\"-3\"><table:table-cell/></table:table-row>")),
       "bad repeat count '-3'"},
      {"no-content.ods", zipOf(without(odsParts(""), "content.xml")), "missing part content.xml"},
      {"chart-point.xlsx",
       zipOf(withChart("<c:ser><c:val><c:numRef><c:f>S!$A$1</c:f><c:numCache><c:ptCount val=\"1\"/><c:pt idx=\"5\">"
                       "<c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>")),
       "a chart's cached point lies past its count"},
      // A part of one name twice, told apart by case or not: which one a reader takes differs from reader to reader.
      {"twice.xlsx", twice("xl/worksheets/sheet1.xml"), "the part xl/worksheets/sheet1.xml is there twice"},
      {"twice-case.xlsx", twice("XL/Worksheets/Sheet1.xml"), "the part XL/Worksheets/Sheet1.xml is there twice"},
      {"text.xlsx", "just text", "not a zip archive"},
      {"utf-16.csv", std::string{'\xFF', '\xFE', 'a', '\0', ',', '\0', '1', '\0', '\n', '\0'},
       "text that is not UTF-8 (UTF-16)"},
      {"nul.csv", std::string("a,b\nc\0,d\n", 9), "text that is not UTF-8: a NUL byte on line 2"},
      {"notes.txt", "a,b\n", "unsupported file type"},
      {"open-quote.csv", "a,\"b\n\nc", "quoted field starting on line 1 has no closing quote"},
      {"legacy.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
       "binary (.xls) or password-protected"},
  };
}

TEST(DamagedFiles, GiveFileErrorNamingFileAndFault) {
  TempDir dir;
  for (const auto& c : damagedCases()) {
    const auto path = dir / c.fileName;
    writeBytes(path, c.bytes);
    try {
      readWorkbookFile(path);
      ADD_FAILURE() << c.fileName << " was read";
    } catch (const FileError& e) {
      const std::string message = e.what();
      EXPECT_TRUE(message.starts_with(path.string() + ": ")) << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
  }
}

// Files a few kilobytes long that ask for gigabytes, nest without end or hold what a workbook cannot. Each is
// made here, read in a child process whose address space is capped (a reader that took the memory first would
// fail there with "too large to read into memory" or be killed), and refused with the limit it passes.
std::vector<DamagedCase> craftedCases() {
  const std::string million(1 << 20, 'x');
  std::string emptyCells;
  for (int i = 0; i < 4'500'000; ++i) emptyCells += "<c/><c/><c/><c/>";
  auto deep = [](const std::string& open, const std::string& close, int levels, const std::string& inside) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += inside;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
  };
  auto formulaCell = [](const std::string& formula) {
    return "<row r=\"1\"><c r=\"B1\"><f>" + formula + "</f></c></row>";
  };
  const std::string odsCell = "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>";
  return {
      {"repeated.ods",
       zipOf(odsParts("<table:table-row table:number-rows-repeated=\"20000\"><table:table-cell "
                      "table:number-columns-repeated=\"1000\" office:value-type=\"float\" office:value=\"1\"/>"
                      "</table:table-row>")),
       "more cells than can be read (the limit is 4194304 cells)"},
      {"spaces.ods",
       zipOf(odsParts("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" +
                      deep("", "<text:s text:c=\"1024\"/>", 300'000, "") +
                      "</text:p></table:table-cell></table:table-row>")),
       "more cell text than can be read"},
      // Series that each claim a million cached points, with none given.
      {"chart-cache.xlsx",
       zipOf(withChart([] {
         std::string series;
         for (int i = 0; i < 100; ++i)
           series += "<c:ser><c:val><c:numRef><c:f>S!$A$1</c:f><c:numCache><c:ptCount val=\"1000000\"/>"
                     "</c:numCache></c:numRef></c:val></c:ser>";
         return series;
       }())),
       "more cells than can be read (the limit is 4194304 cells)"},
      {"empty-cells.xlsx", zipOf(xlsxParts("<row r=\"1\">" + emptyCells + "</row>")),
       "xl/worksheets/sheet1.xml has more XML elements than can be read (the limit is 16777216)"},
      {"deep.ods",
       zipOf(odsParts(deep("<table:table-row-group>", "</table:table-row-group>", 60'000,
                           "<table:table-row>" + odsCell + "</table:table-row>"))),
       "content.xml nests XML elements deeper than can be read (the limit is 256 levels)"},
      {"deep-text.ods",
       zipOf(odsParts("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" +
                      deep("<text:span>", "</text:span>", 60'000, "x") +
                      "</text:p></table:table-cell></table:table-row>")),
       "content.xml nests XML elements deeper than can be read"},
      {"deep-formula.xlsx", zipOf(xlsxParts(formulaCell("=" + deep("(", ")", 4000, "1")))),
       "sheet 'S' cell B1: formula nested deeper than 64 levels"},
      {"long-formula.xlsx", zipOf(xlsxParts(formulaCell("1" + deep("", "+1", 10'000, "")))),
       "sheet 'S' cell B1: formula longer than 8192 characters"},
      {"latin1.xlsx", zipOf(xlsxParts("<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row>")),
       "sheet 'S' cell C3: text that is not valid UTF-8"},
  };
}

TEST(DamagedFiles, CraftedFilesAreRefusedWithinBoundedMemory) {
  TempDir dir;
  for (const auto& c : craftedCases()) {
    SCOPED_TRACE(c.fileName);
    ASSERT_LT(c.bytes.size(), 1u << 20);
    const auto path = dir / c.fileName;
    writeBytes(path, c.bytes);
    EXPECT_EXIT(ReadWithAddressSpace(path, kReaderAddressSpace), ::testing::ExitedWithCode(1),
                testing::HasSubstr(path.string() + ": " + c.fault));
  }
}

// In a child process: reads the file and reports how far its resident memory grew, after "cells N" when the
// file was read (exit 0), after the reader's message when not (exit 1).
void ReadAndReportGrowth(const std::filesystem::path& path, Grid grid = {}) {
  auto residentKb = [](const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
    return 0l;
  };
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here, not from the parent's
  const long before = residentKb("VmRSS:");
  auto grown = [&] { return (residentKb("VmHWM:") - before) >> 10; };
  try {
    const WorkbookFile book = readWorkbookFile(path, grid);
    std::fprintf(stderr, "cells %zu grew %ld MB", book.sheets[0].cells.size(), grown());
  } catch (const FileError& e) {
    std::fprintf(stderr, "%s grew %ld MB", e.what(), grown());
    std::exit(1);
  }
  std::exit(0);
}

// Kilobyte files whose one long text shows in thousands of cells: the cells share the text, which is held
// and counted once, so reading takes about the text's size (a copy per cell would take gigabytes).

TEST(DamagedFiles, OneTextInManyCellsIsHeldOnce) {
  const std::string million(1 << 20, 'x');
  std::string sharedCells;
  for (int row = 1; row <= 5000; ++row)
    sharedCells +=
        "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\" t=\"s\"><v>0</v></c></row>";
  const DamagedCase cases[] = {
      {"shared-string.xlsx",
       zipOf(with(xlsxParts(sharedCells), "xl/sharedStrings.xml",
                  std::string("<sst xmlns=\"") + kMain + "\"><si><t>" + million + "</t></si></sst>")),
       "cells 5000 "},
      {"repeated-text.ods",
       zipOf(odsParts("<table:table-row table:number-rows-repeated=\"3000\"><table:table-cell "
                      "office:value-type=\"string\"><text:p>" +
                      million +
                      "</text:p></table:table-cell>"
                      "</table:table-row>")),
       "cells 3000 "},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    ASSERT_LT(c.bytes.size(), 64u << 10);
    const auto path = dir / c.fileName;
    writeBytes(path, c.bytes);
    // The part, its parsed tree and the one text: well under 64 MB.
    EXPECT_EXIT(ReadAndReportGrowth(path), ::testing::ExitedWithCode(0),
                testing::ContainsRegex(c.fault + "grew [0-5]?[0-9] MB"));
  }
}

// Millions of shared strings, each a few bytes of the file: read in little more than the part's own size (a
// parsed tree of the whole part and a block per empty string took some 210 bytes a string, 1.7 GB for eight
// million), and where even that is not to be had, "out of memory", not a fault of the file.
TEST(DamagedFiles, ManySharedStringsCostLittleEach) {
  std::string items;
  for (int i = 0; i < 8'000'000; ++i) items += i % 1000 == 0 ? "<si><t>x</t></si>" : "<si/>";
  const std::string part = std::string("<sst xmlns=\"") + kMain + "\">" + items + "</sst>";
  TempDir dir;
  const auto path = dir / "strings.xlsx";
  writeBytes(path, zipOf(with(xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7999000</v></c></row>"),
                              "xl/sharedStrings.xml", part)));
  ASSERT_LT(std::filesystem::file_size(path), 1u << 20);
  // The expanded part (40 MB) and 16 bytes a string (128 MB): under 200 MB.
  EXPECT_EXIT(ReadAndReportGrowth(path), ::testing::ExitedWithCode(0),
              testing::ContainsRegex("cells 1 grew (1?[0-9])?[0-9] MB"));
  EXPECT_EXIT(ReadWithAddressSpace(path, 64ul << 20), ::testing::ExitedWithCode(1),
              testing::HasSubstr(path.string() + ": out of memory"));
  // A comment among the strings has the part parsed whole: its tree does not fit in 400 MB, and that is no
  // fault of the file.
  const auto commented = dir / "commented.xlsx";
  writeBytes(commented, zipOf(with(xlsxParts(), "xl/sharedStrings.xml",
                                   std::string("<sst xmlns=\"") + kMain + "\"><!-- -->" + items + "</sst>")));
  EXPECT_EXIT(ReadWithAddressSpace(commented, 400ul << 20), ::testing::ExitedWithCode(1),
              testing::HasSubstr(commented.string() + ": out of memory"));
}

// The grid of a host smaller than Excel's.
constexpr Grid kHostGrid{65536, 256};

std::string outsideHostGrid(const std::string& cell, const std::string& sheet = "S") {
  return "sheet '" + sheet + "' cell " + cell + " lies outside the grid of 256 columns and 65536 rows";
}

// Sheets at and past the edge of the host's grid. Only cells that are kept count: formatting, a number's empty
// value, a data table's formula, comments and character data do not.
struct GridCase {
  const char* what;
  std::string sheetData;
  const char* refused;  // the cell named, or nullptr when the sheet is read
};

std::vector<GridCase> gridCases() {
  std::string rowsWithoutNumbers, cellsWithoutColumns = "<row>";
  for (int i = 0; i < 65537; ++i) rowsWithoutNumbers += "<row><c><v>1</v></c></row>";
  for (int i = 0; i < 257; ++i) cellsWithoutColumns += "<c><v>1</v></c>";
  return {
      {"the last cell", "<row r=\"65536\"><c r=\"IV65536\"><v>1</v></c></row>", nullptr},
      {"a row past the grid", "<row r=\"9\"><c r=\"A9\"><v>1</v></c></row><row r=\"65537\"><c r=\"A65537\"><v>2</v></c></row>",
       "A65537"},
      {"rows without numbers", rowsWithoutNumbers, "A65537"},
      {"cells without columns", cellsWithoutColumns + "</row>", "IW1"},
      {"a formula", "<row r=\"5\"><c r=\"IW5\"><f>1+1</f></c></row>", "IW5"},
      {"inline text", "<row r=\"70000\"><c r=\"B70000\" t=\"inlineStr\"><is><t>x</t></is></c></row>", "B70000"},
      {"a text value", "<row r=\"70000\"><c r=\"D70000\" t=\"str\"><v></v></c></row>", "D70000"},
      {"'>' in an attribute", "<row r=\"70000\"><c s=\">\" r=\"C70000\"><v>1</v></c></row>", "C70000"},
      {"formatting only",
       "<row r=\"70000\"><c r=\"A70000\" s=\"1\"/><c r=\"B70000\"><v></v></c><c r=\"C70000\" t=\"inlineStr\">"
       "<v>1</v></c></row><row r=\"1048576\" ht=\"20\" customHeight=\"1\"/>",
       nullptr},
      {"a data table", "<row r=\"70000\"><c r=\"A70000\"><f t=\"dataTable\" ref=\"A70000:B70001\" dt2D=\"1\"/></c></row>",
       nullptr},
      {"a comment and character data",
       "<!-- <row r=\"70000\"><c r=\"A70000\"><v>1</v></c></row> --><row r=\"1\"><c r=\"A1\" t=\"str\"><v>"
       "<![CDATA[<row r=\"70000\"><c r=\"A70000\"><v>1</v></c></row>]]></v></c></row>",
       nullptr},
  };
}

TEST(GridEdge, ACellWithContentPastTheGridIsRefusedByItsName) {
  TempDir dir;
  const auto path = dir / "edge.xlsx";
  for (const auto& c : gridCases()) {
    SCOPED_TRACE(c.what);
    writeBytes(path, zipOf(xlsxParts(c.sheetData)));
    EXPECT_NO_THROW(readWorkbookFile(path));  // inside Excel's grid
    try {
      readWorkbookFile(path, kHostGrid);
      EXPECT_EQ(c.refused, nullptr);
    } catch (const FileError& e) {
      ASSERT_NE(c.refused, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()), path.string() + ": " + outsideHostGrid(c.refused));
    }
  }
  // The other formats stop at the same place.
  std::string lines;
  for (int i = 0; i < 65537; ++i) lines += "1\n";
  const DamagedCase others[] = {
      {"long.csv", lines, outsideHostGrid("A65537", "long")},
      {"wide.csv", std::string(256, ',') + "x\n", outsideHostGrid("IW1", "wide")},
      {"long.ods",
       zipOf(odsParts("<table:table-row table:number-rows-repeated=\"65530\"><table:table-cell/></table:table-row>"
                      "<table:table-row table:number-rows-repeated=\"9\"><table:table-cell office:value-type=\"float\""
                      " office:value=\"1\"/></table:table-row>")),
       outsideHostGrid("A65537", "T")},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.fileName);
    writeBytes(dir / c.fileName, c.bytes);
    EXPECT_NO_THROW(readWorkbookFile(dir / c.fileName));
    try {
      readWorkbookFile(dir / c.fileName, kHostGrid);
      ADD_FAILURE() << "read";
    } catch (const FileError& e) {
      EXPECT_THAT(e.what(), testing::EndsWith(": " + c.fault));
    }
  }
}

// Cells past the grid in elements of another namespace are not the sheet's: the read keeps none of them, and
// refuses only those it keeps.
TEST(GridEdge, OnlyCellsOfTheSheetsNamespaceAreRefused) {
  const std::string past = "<row r=\"70000\"><c r=\"A70000\"><v>1</v></c></row>";
  const std::string other = "http://example.com/other";
  const struct {
    const char* what;
    std::string sheet;
    const char* refused;  // the cell named, or nullptr when the sheet is read
  } cases[] = {
      {"another default namespace", "<worksheet xmlns=\"" + other + "\"><sheetData>" + past + "</sheetData></worksheet>",
       nullptr},
      {"no namespace", "<worksheet><sheetData>" + past + "</sheetData></worksheet>", nullptr},
      {"a prefix of the sheet's namespace",
       std::string("<x:worksheet xmlns:x=\"") + kMain + "\"><x:sheetData><x:row r=\"70000\"><x:c r=\"A70000\">"
           "<x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>",
       "A70000"},
      {"sheet data declaring another namespace",
       std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData xmlns=\"" + other + "\">" + past +
           "</sheetData></worksheet>",
       nullptr},
      {"a row declaring another namespace",
       std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData><row r=\"70000\" xmlns=\"" + other +
           "\"><c r=\"A70000\"><v>1</v></c></row></sheetData></worksheet>",
       nullptr},
      {"sheet data of another namespace before the sheet's",
       std::string("<worksheet xmlns=\"") + kMain + "\" xmlns:o=\"" + other + "\"><o:sheetData><o:row r=\"70000\"><o:c r=\"A70000\"><o:v>1</o:v></o:c></o:row>"
           "</o:sheetData><sheetData><row r=\"70001\"><c r=\"A70001\"><v>1</v></c></row></sheetData></worksheet>",
       "A70001"},
  };
  TempDir dir;
  const auto path = dir / "namespaces.xlsx";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(path, zipOf(with(xlsxParts(), "xl/worksheets/sheet1.xml", c.sheet)));
    const WorkbookFile whole = readWorkbookFile(path);
    EXPECT_EQ(whole.sheets.at(0).cells.empty(), c.refused == nullptr);
    try {
      readWorkbookFile(path, kHostGrid);
      EXPECT_EQ(c.refused, nullptr);
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), path.string() + ": " + outsideHostGrid(c.refused ? c.refused : "none"));
    }
  }
}

// The look at a sheet's text as it is expanded answers the same whatever pieces the text comes in.
TEST(GridEdge, TheLookAtTheExpandingTextAnswersAlikeForAnyPieces) {
  for (const auto& c : gridCases()) {
    const std::string text = std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + c.sheetData +
                             "</sheetData><sheetData><row r=\"70000\"><c r=\"A70000\"><v>1</v></c></row></sheetData>"
                             "</worksheet>";
    for (size_t piece : {size_t(1), size_t(7), text.size()}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      SheetGridScan scan("S", kHostGrid);
      std::string refusal;
      try {
        for (size_t size = piece; size < text.size() + piece; size += piece)
          scan.scan(std::string_view(text).substr(0, std::min(size, text.size())));
      } catch (const BadFile& e) {
        refusal = e.what();
      }
      EXPECT_EQ(refusal, c.refused ? outsideHostGrid(c.refused) : "");
    }
  }
}

// The part of the sheet overwritten with a wrong checksum: a read to the part's end finds it damaged.
std::string withWrongChecksum(std::string zip, const std::string& part) {
  auto spoil = [&](std::string_view signature, size_t crcAt, size_t nameLengthAt, size_t nameAt) {
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
      const size_t length = uint8_t(zip[at + nameLengthAt]) | uint8_t(zip[at + nameLengthAt + 1]) << 8;
      if (zip.compare(at + nameAt, length, part) == 0) zip[at + crcAt] ^= 0x5A;
    }
  };
  spoil(std::string_view("PK\x03\x04", 4), 14, 26, 30);
  spoil(std::string_view("PK\x01\x02", 4), 16, 28, 46);
  return zip;
}

// A sheet of a million rows stops at its first row past the grid: the rest of its part is neither expanded
// (its wrong checksum is not found) nor parsed, so the read grows by the text and the 65,536 cells read up to
// there (some megabytes), not by hundreds.
TEST(GridEdge, AMillionRowsStopAtTheFirstRowPastTheGrid) {
  TempDir dir;
  const auto path = dir / "million.xlsx";
  {
    std::string rows;
    for (int r = 1; r <= 1'000'000; ++r) {
      const std::string n = std::to_string(r);
      rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>";
    }
    writeBytes(path, withWrongChecksum(zipOf(xlsxParts(rows)), "xl/worksheets/sheet1.xml"));
  }
  try {
    readWorkbookFile(path);
    ADD_FAILURE() << "read";
  } catch (const FileError& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("damaged part xl/worksheets/sheet1.xml"));
  }
  EXPECT_EXIT(ReadAndReportGrowth(path, kHostGrid), ::testing::ExitedWithCode(1),
              testing::AllOf(testing::HasSubstr(path.string() + ": " + outsideHostGrid("A65537") + " grew "),
                             testing::ContainsRegex(" grew 1?[0-9] MB$")));
}

TEST(DamagedFiles, MissingFileIsNamed) {
  TempDir dir;
  try {
    readWorkbookFile(dir / "absent.xlsx");
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), (dir / "absent.xlsx").string() + ": no such file");
  }
}

// Every cut of a real workbook either reads or fails cleanly.
TEST(DamagedFiles, EveryTruncationFailsCleanly) {
  TempDir dir;
  const std::string bytes = readBytes(fixture("excel_style.xlsx"));
  for (size_t size = 0; size < bytes.size(); size += 97) {
    writeBytes(dir / "cut.xlsx", bytes.substr(0, size));
    EXPECT_THROW(readWorkbookFile(dir / "cut.xlsx"), FileError) << size;
  }
}

// Formatting a file gets wrong costs the cells their look, never the book: each case reads with its cell
// value and without the style or layout that is out of place.
TEST(DamagedFiles, FormattingThatCannotBeReadIsLeftOut) {
  struct StyleCase {
    const char* what;
    std::string styles;  // the styles part
    std::string sheet;   // the sheet part's elements around the cell
    bool styled;         // whether A1 keeps a style
  };
  const std::string head = std::string("<styleSheet xmlns=\"") + kMain + "\">";
  const std::string fonts = "<fonts><font><sz val=\"11\"/></font><font><b/><sz val=\"9999\"/></font></fonts>";
  const std::vector<StyleCase> cases = {
      {"a styles part that is not XML", "<styleSheet", "", false},
      {"a cell format past the list", head + "<cellXfs><xf/></cellXfs></styleSheet>", "", false},
      {"pieces that are not there",
       head + "<cellXfs><xf/><xf fontId=\"7\" fillId=\"x\" borderId=\"-1\"/></cellXfs></styleSheet>", "", false},
      {"a font too large, kept bold", head + fonts + "<cellXfs><xf/><xf fontId=\"1\"/></cellXfs></styleSheet>", "",
       true},
      {"a colour that is no colour",
       head + "<fills><fill/><fill/><fill><patternFill patternType=\"solid\"><fgColor "
              "rgb=\"ZZZZZZ\"/></patternFill></fill>"
              "</fills><cellXfs><xf/><xf fillId=\"2\"/></cellXfs></styleSheet>",
       "", false},
      {"widths and heights out of range", head + "<cellXfs><xf/></cellXfs></styleSheet>",
       "<cols><col min=\"1\" max=\"3\" width=\"1E9\" customWidth=\"1\"/><col min=\"5\" max=\"2\" width=\"9\" "
       "customWidth=\"1\"/></cols>",
       false},
  };
  TempDir dir;
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.what);
    Parts parts = xlsxParts("<row r=\"1\" ht=\"-5\" customHeight=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>");
    parts["xl/worksheets/sheet1.xml"] = std::string("<worksheet xmlns=\"") + kMain + "\">" + c.sheet +
                                        "<sheetData><row r=\"1\" ht=\"-5\" customHeight=\"1\"><c r=\"A1\" s=\"1\">"
                                        "<v>1</v></c></row></sheetData></worksheet>";
    std::string& rels = parts["xl/_rels/workbook.xml.rels"];
    rels.insert(rels.rfind("</Relationships>"),
                "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/styles\" Target=\"styles.xml\"/>");
    parts["xl/styles.xml"] = c.styles;
    writeBytes(dir / "styled.xlsx", zipOf(parts));
    const WorkbookFile book = readWorkbookFile(dir / "styled.xlsx");
    const SheetRecord& sheet = book.sheets[0];
    EXPECT_EQ(cellAt(sheet, "A1").value, CellValue(1.0));
    EXPECT_EQ(cellAt(sheet, "A1").style != 0, c.styled);
    if (c.styled) {
      EXPECT_TRUE(book.styles[cellAt(sheet, "A1").style].bold);
      EXPECT_FALSE(book.styles[cellAt(sheet, "A1").style].fontSize);
    }
    EXPECT_TRUE(sheet.rows.empty());
    EXPECT_TRUE(sheet.columns.empty());
    writeXlsx(book, dir / "saved.xlsx");  // what was read can be saved
  }
}

}  // namespace
}  // namespace vexa::files::test
