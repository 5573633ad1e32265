// A sheet read as its part expands is the sheet its parsed tree gives; what the streamed read does not take
// on is left to the tree, which keeps every message.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../fuzz/exercise_workbook.h"
#include "readers.h"
#include "test_support.h"
#include "xlsx_sheet_stream.h"

namespace vexa::files::test {
namespace {

const std::string kSheetNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string sheetXml(const std::string& inside, const std::string& rootAttributes = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + kSheetNamespace + "\"" +
         rootAttributes + ">" + inside + "</worksheet>";
}

struct StreamCase {
  const char* what;
  std::string sheet;  // the sheet part's text
  bool streamed;      // read as it streams, not from its tree
};

TEST(SheetStream, ReadsWhatTheTreeReadsAndLeavesTheRestToIt) {
  const std::string cells =
      "<row r=\"1\" customHeight=\"1\" ht=\"20\"><c r=\"A1\"><v>1.5</v></c><c t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" s=\"1\"/><c r=\"D1\" t=\"inlineStr\"><is><t>x &amp; y</t></is></c></row>"
      "<row><c r=\"A2\"><f t=\"shared\" ref=\"A2:A3\" si=\"0\">A1*2&gt;1</f><v>1</v></c>"
      "<c r=\"B2\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c><c r=\"C2\" t=\"b\"><v>1</v></c>"
      "<c r=\"D2\" t=\"e\"><v>#N/A</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/></c><c r=\"B3\"><f t=\"array\" ref=\"B3:B4\">A1:A2</f></c>"
      "</row>";
  const StreamCase cases[] = {
      {"cells of every kind, shared and array formulas",
       sheetXml("<dimension ref=\"A1:D4\"/><cols><col min=\"2\" max=\"3\" width=\"12\" customWidth=\"1\"/></cols>"
                "<sheetData>" +
                cells + "</sheetData><sheetProtection sheet=\"1\" password=\"CC1A\"/>"),
       true},
      {"another namespace's elements and white space between elements",
       sheetXml("\n  <sheetPr><x14:y a=\"1\"/></sheetPr>\n  <sheetData>\n" + cells + "\n</sheetData>\n",
                " xmlns:x14=\"urn:other\""),
       true},
      {"no declaration, an empty sheet", "<worksheet xmlns=\"" + kSheetNamespace + "\"/>", true},
      {"a formula with a carriage return", sheetXml("<sheetData><row><c><f>1+\r\n2</f></c></row></sheetData>"), false},
      {"a numeric reference", sheetXml("<sheetData><row><c t=\"str\"><v>&#65;</v></c></row></sheetData>"), false},
      {"a comment", sheetXml("<sheetData><!-- c --><row><c><v>1</v></c></row></sheetData>"), false},
      {"a declaration below the root", sheetXml("<sheetData><row xmlns:x=\"urn:x\"><c><v>1</v></c></row></sheetData>"),
       false},
      {"an element of the sheet's namespace under another prefix",
       sheetXml("<s:sheetData><s:row><s:c><s:v>1</s:v></s:c></s:row></s:sheetData>",
                " xmlns:s=\"" + kSheetNamespace + "\""),
       false},
      {"rich inline text",
       sheetXml("<sheetData><row><c t=\"inlineStr\"><is><r><t>a</t></r></is></c></row></sheetData>"), false},
      {"a bad number", sheetXml("<sheetData><row><c><v>1x</v></c></row></sheetData>"), false},
      {"a shared formula without its first cell",
       sheetXml("<sheetData><row><c><f t=\"shared\" si=\"3\"/></c></row></sheetData>"), false},
      {"mismatched tags", sheetXml("<sheetData><row><c><v>1</c></v></row></sheetData>"), false},
      {"an unfinished part", sheetXml("<sheetData><row><c><v>1</v></c></row>").substr(0, 150), false},
      {"text after the root", sheetXml("<sheetData/>") + "x", false},
      {"a declaration of another encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet xmlns=\"" + kSheetNamespace +
           "\"><sheetData/></worksheet>",
       false},
      {"a cell past the grid", sheetXml("<sheetData><row r=\"5\"><c r=\"A5\"><v>1</v></c></row></sheetData>"), false},
  };
  const std::vector<Text> strings = {Text("zero"), Text("one")};
  const std::vector<uint32_t> styles = {0, 1};
  constexpr Grid kGrid{4, 8};
  TempDir dir;
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    SheetStream stream(strings, styles, "S", ContentBudget(), kGrid, c.sheet.size());
    SheetRecord sheet;
    ContentBudget budget;
    // In pieces, as the part expands: every cut of a tag or a text waits for the rest.
    for (size_t end = 1; end < c.sheet.size(); end += 7) stream.feed(std::string_view(c.sheet).substr(0, end));
    EXPECT_EQ(stream.finish(c.sheet, sheet, budget), c.streamed);

    // The whole read, streamed and from the tree: one sheet, or one message.
    const auto path = dir / "book.xlsx";
    writeBytes(path, fuzz::XlsxWith("xl/worksheets/sheet1.xml", c.sheet));
    std::optional<WorkbookFile> books[2];
    std::string errors[2];
    for (int streamed = 0; streamed < 2; ++streamed) {
      try {
        books[streamed] = readXlsx(ZipReader(path), kGrid, streamed == 1);
      } catch (const BadFile& e) {
        errors[streamed] = e.what();
      }
    }
    ASSERT_EQ(books[0].has_value(), books[1].has_value()) << errors[0] << errors[1];
    EXPECT_EQ(errors[0], errors[1]);
    if (!books[0]) continue;
    const SheetRecord &parsed = books[0]->sheets.at(0), &read = books[1]->sheets.at(0);
    EXPECT_TRUE(fuzz::SameCells(parsed, read));
    EXPECT_EQ(parsed.rows, read.rows);
    EXPECT_EQ(parsed.columns, read.columns);
    EXPECT_EQ(parsed.protectedContents, read.protectedContents);
    EXPECT_EQ(parsed.passwordHash, read.passwordHash);
  }
}

// Room for 256 MB more than the process holds now.
rlim_t LittleRoom() {
  std::ifstream status("/proc/self/status");
  rlim_t used = 0;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) used = rlim_t(std::stoull(line.substr(7))) << 10;
  return used + (256ul << 20);
}

// A dimension that spans the whole grid over one cell, in a part padded to 32 MB: room for the cells it spans
// (as many as such a part could hold, hundreds of megabytes) is not to be had, and the sheet is read without.
TEST(SheetStream, ADimensionPastWhatCanBeHadIsReadWithoutRoomTakenAhead) {
  TempDir dir;
  const auto path = dir / "wide.xlsx";
  writeBytes(path,
             fuzz::XlsxWith("xl/worksheets/sheet1.xml",
                            sheetXml("<dimension ref=\"A1:XFD1048576\"/><sheetData>" + std::string(32 << 20, ' ') +
                                     "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>")));
  EXPECT_EXIT(ReadWithAddressSpace(path, LittleRoom()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexa::files::test
