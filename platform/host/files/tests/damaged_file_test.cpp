// Damaged or unsupported files give a FileError that names the file and the fault, never a crash.
#include <gtest/gtest.h>

#include <map>

#include "test_support.h"
#include "zip_archive.h"

namespace vexa::files::test {
namespace {

using Parts = std::map<std::string, std::string>;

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
      {"bad-xml.xlsx", zipOf(with(xlsxParts(), "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>")),
       "bad XML in xl/worksheets/sheet1.xml"},
      {"no-sheet.xlsx", zipOf(without(xlsxParts(), "xl/worksheets/sheet1.xml")), "missing part xl/worksheets/sheet1.xml"},
      {"no-workbook.xlsx", zipOf(without(xlsxParts(), "xl/workbook.xml")), "missing part xl/workbook.xml"},
      {"no-types.xlsx", zipOf(without(xlsxParts(), "[Content_Types].xml")), "neither an .xlsx workbook nor an .ods"},
      {"far-cell.xlsx", zipOf(xlsxParts("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")), "cell reference XFE1"},
      {"far-row.xlsx", zipOf(xlsxParts("<row r=\"1048577\"><c><v>1</v></c></row>")), "row number 1048577"},
      {"dimension.xlsx",
       zipOf(with(xlsxParts(), "xl/worksheets/sheet1.xml",
                  std::string("<worksheet xmlns=\"") + kMain +
                      "\"><dimension ref=\"A1:ZZZZ99999999\"/><sheetData/></worksheet>")),
       "dimension A1:ZZZZ99999999"},
      {"string-index.xlsx", zipOf(xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>")),
       "shared string 5"},
      {"bad-number.xlsx", zipOf(xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row>")), "bad number '1,5'"},
      {"orphan-shared.xlsx", zipOf(xlsxParts("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"3\"/></c></row>")),
       "shared formula 3"},
      {"many-cells.ods", zipOf(odsParts(valueRow)), "more cells than can be read"},
      {"wide.ods",
       zipOf(odsParts("<table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/>"
                      "<table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>")),
       "beyond the last row or column"},
      {"bad-repeat.ods",
       zipOf(odsParts("<table:table-row table:number-rows-repeated=\"-3\"><table:table-cell/></table:table-row>")),
       "bad repeat count '-3'"},
      {"no-content.ods", zipOf(without(odsParts(""), "content.xml")), "missing part content.xml"},
      {"text.xlsx", "just text", "not a zip archive"},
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

}  // namespace
}  // namespace vexa::files::test
