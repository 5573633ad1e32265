/*
 * Reads whole workbooks through readWorkbookFile and checks the sheets, cells and defined names
 * that come back. Stored fixtures cover the layouts of different writers, while small or very
 * large inputs are written to a temporary directory first. Cells are looked up by their A1
 * address, but the records themselves count rows and columns from zero. The last test also passes
 * a stop callback, which the reader asks while it works and which can end the read with an
 * exception.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace vexa::files::test {
namespace {

// Formulas come back with a leading "=" and with the value the file stored beside them, so both
// are checked without anything being calculated here.
TEST(ReadXlsx, ExcelLayoutWithSharedFormulasAndEveryCachedType) {
  const WorkbookFile book = readWorkbookFile(fixture("excel_style.xlsx"));
  ASSERT_EQ(book.sheets.size(), 3u);
  const SheetRecord& calc = book.sheets[0];
  EXPECT_EQ(calc.name, "Calc");
  EXPECT_FALSE(calc.hidden);
  EXPECT_TRUE(book.sheets[1].hidden);  // hidden
  EXPECT_TRUE(book.sheets[2].hidden);  // very hidden

  // The shared formula of C1:D4, moved into every cell it covers; "$" parts and strings stay.
  EXPECT_EQ(cellAt(calc, "C1").formula, "=A1*(1+$B$1)+'Data & More'!B2+SUM(A$1:A1)+LEN(\"A1\")");
  // One column right of C1, so A1 becomes B1 and A$1:A1 becomes B$1:B1, while $B$1 and the quoted
  // "A1" stay. D4 lies three rows further down, which turns B1 into B4 but leaves the B$1 end of
  // the range.
  EXPECT_EQ(cellAt(calc, "D1").formula, "=B1*(1+$B$1)+'Data & More'!C2+SUM(B$1:B1)+LEN(\"A1\")");
  EXPECT_EQ(cellAt(calc, "D4").formula, "=B4*(1+$B$1)+'Data & More'!C5+SUM(B$1:B4)+LEN(\"A1\")");
  EXPECT_EQ(cellAt(calc, "D4").value, CellValue(15.0));
  EXPECT_EQ(cellAt(calc, "B5").formula, "=NORM.S.INV(0.5)+Growth+Deep!B1");

  // An array formula is kept once, on the first cell of its range. D6, the last cell of C5:D6, has
  // its own value but no formula text, so whoever needs the formula must go through arrayRange.
  EXPECT_EQ(cellAt(calc, "C5").formula, "=A1:B2*2");
  EXPECT_EQ(cellAt(calc, "C5").arrayRange, "C5:D6");
  EXPECT_EQ(cellAt(calc, "D6").value, CellValue(0.0));
  EXPECT_TRUE(cellAt(calc, "D6").formula.empty());

  EXPECT_EQ(cellAt(calc, "E1").value, CellValue(std::string("Name")));
  EXPECT_EQ(cellAt(calc, "F1").value, CellValue(std::string("Bold and plain")));  // rich text, no phonetics
  EXPECT_EQ(cellAt(calc, "E2").value, CellValue(std::string("inline")));
  EXPECT_EQ(cellAt(calc, "F2").value, CellValue(std::string("line\r\nbreak")));
  // A lone space is a value and must not be trimmed away to an empty cell.
  EXPECT_EQ(cellAt(calc, "F4").value, CellValue(std::string(" ")));
  EXPECT_EQ(cellAt(calc, "E3").value, CellValue(true));
  EXPECT_EQ(cellAt(calc, "F3").value, CellValue(ErrorValue::Div0));
  EXPECT_EQ(cellAt(calc, "E4").value, CellValue(std::string("x4")));
  EXPECT_EQ(cellAt(calc, "E6").value, CellValue(ErrorValue::NA));
  EXPECT_EQ(cellAt(calc, "F6").formula, "=E5");
  // A styled cell with nothing in it is no cell.
  for (const auto& cell : calc.cells) EXPECT_FALSE(cell.row == 4 && cell.column == 4);

  EXPECT_EQ(cellAt(book.sheets[1], "B2").value, CellValue(7.5));    // prefixed namespace
  EXPECT_EQ(cellAt(book.sheets[2], "A1").value, CellValue(false));  // cells without "r"
  EXPECT_EQ(cellAt(book.sheets[2], "B1").value, CellValue(-1.25e-3));

  // The lookup gives a null pointer for an absent name, so this stops the test before the pointer
  // is used.
  ASSERT_NE(nameNamed(book, "Growth"), nullptr);
  EXPECT_EQ(nameNamed(book, "Growth")->formula, "=Calc!$B$1");
  EXPECT_EQ(nameNamed(book, "Spread")->formula, "=STDEV.S(Calc!$A$1:$A$4)");
  // The third argument is the sheet a name is local to; without it the lookups here are for names
  // of the whole book.
  ASSERT_NE(nameNamed(book, "Local", "Data & More"), nullptr);
  const DefinedName* filter = nameNamed(book, "_xlnm._FilterDatabase", "Data & More");
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->hidden);
}

// The openpyxl book and what LibreOffice made of it (.xlsx with cached values, .ods) read the same.
class ReadConvertedBook : public testing::TestWithParam<const char*> {};

TEST_P(ReadConvertedBook, ValuesFormulasSheetsAndNames) {
  const std::string file = GetParam();
  // The openpyxl file holds formulas without results, so the checks of calculated values apply to
  // the two LibreOffice files alone.
  const bool cached = file != "openpyxl_book.xlsx";
  const WorkbookFile book = readWorkbookFile(fixture(file));
  ASSERT_EQ(book.sheets.size(), 3u);
  const SheetRecord& inputs = sheetNamed(book, "Inputs");
  EXPECT_FALSE(inputs.hidden);
  EXPECT_TRUE(sheetNamed(book, "Hidden Sheet").hidden);

  EXPECT_EQ(cellAt(inputs, "A1").value, CellValue(1.5));
  EXPECT_EQ(cellAt(inputs, "A3").value, CellValue(1e-300));
  EXPECT_EQ(cellAt(inputs, "A4").value, CellValue(std::string("Grüße, \"quoted\"\nsecond line")));
  EXPECT_EQ(cellAt(inputs, "A7").value, CellValue(ErrorValue::NA));
  EXPECT_EQ(cellAt(inputs, "A8").value, CellValue(45306.0));  // 2024-01-15 is just a number
  // A time is a fraction of a day: 12:30 is 12.5 / 24, about 0.5208. That has no exact binary
  // form, hence the tolerance.
  EXPECT_NEAR(std::get<double>(cellAt(inputs, "A9").value), 12.5 / 24, 1e-12);
  EXPECT_EQ(cellAt(inputs, "A10").value, CellValue(0.25));
  EXPECT_EQ(cellAt(inputs, "A11").value, CellValue(std::string("  padded  ")));
  EXPECT_EQ(cellAt(inputs, "F12").value, CellValue(7.0));  // repeated rows and columns in .ods

  EXPECT_EQ(cellAt(inputs, "B5").formula, "=A5*2+$A$1");
  EXPECT_EQ(cellAt(inputs, "C6").formula, "=NORM.S.INV(0.5)");
  EXPECT_EQ(cellAt(inputs, "C7").formula, "=SUM(Model!B2:B3)+Rate");
  EXPECT_EQ(cellAt(inputs, "C8").formula, "='Hidden Sheet'!A1*2");
  // An array formula over a single cell still has a range, which tells it from an ordinary
  // formula.
  EXPECT_EQ(cellAt(inputs, "D1").arrayRange, "D1");
  EXPECT_EQ(cellAt(inputs, "E1").formula, "=A1:A3*10");
  EXPECT_EQ(cellAt(inputs, "E1").arrayRange, "E1:E3");
  if (cached) {
    EXPECT_EQ(cellAt(inputs, "B2").value, CellValue(-2.5));
    EXPECT_EQ(cellAt(inputs, "C2").value, CellValue(std::string("big")));
    EXPECT_EQ(cellAt(inputs, "C4").value, CellValue(ErrorValue::Div0));
    EXPECT_EQ(cellAt(inputs, "B4").value, CellValue(ErrorValue::Value));
    // Rate is Inputs!A1, which is 1.5, so the sum over Model!B2:B3 contributes 30.
    EXPECT_EQ(cellAt(inputs, "C7").value, CellValue(31.5));
    // The second cell of the array E1:E3, so ten times A2.
    EXPECT_EQ(cellAt(inputs, "E2").value, CellValue(-20.0));
    // LibreOffice stores a formula's truth value as a number in .ods.
    EXPECT_EQ(cellAt(inputs, "C3").value, file.ends_with(".ods") ? CellValue(1.0) : CellValue(true));
  } else {
    // A formula with no stored result reads as Empty, not as zero or empty text.
    EXPECT_EQ(cellAt(inputs, "B2").value, CellValue(Empty{}));
    EXPECT_EQ(cellAt(inputs, "A5").value, CellValue(true));
  }

  ASSERT_NE(nameNamed(book, "Rate"), nullptr);
  EXPECT_EQ(nameNamed(book, "Rate")->formula, "=Inputs!$A$1");
  EXPECT_EQ(nameNamed(book, "Span")->formula, "=Model!$B$2:$B$3");
  EXPECT_EQ(nameNamed(book, "Secret")->formula, "='Hidden Sheet'!$A$1");
  ASSERT_NE(nameNamed(book, "LocalRate", "Model"), nullptr);
  EXPECT_EQ(nameNamed(book, "LocalRate", "Model")->formula, "=Model!$B$2");
  if (file == "openpyxl_book.xlsx") {
    EXPECT_TRUE(nameNamed(book, "Secret")->hidden);
  }
}

// A file added here must hold the same book, and one without stored results must also be told
// apart where "cached" is set, which goes by file name.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReadConvertedBook,
                         testing::Values("openpyxl_book.xlsx", "libreoffice_book.xlsx", "libreoffice_book.ods"));

TEST(ReadCsv, QuotesLineBreaksNumbersAndFormulas) {
  const WorkbookFile book = readWorkbookFile(fixture("quoted.csv"));
  ASSERT_EQ(book.sheets.size(), 1u);
  const SheetRecord& sheet = book.sheets[0];
  // A CSV file has no sheet name of its own, so the sheet takes the file's name without its
  // extension.
  EXPECT_EQ(sheet.name, "quoted");
  EXPECT_EQ(cellAt(sheet, "A2").value, CellValue(std::string("Smith, John")));
  EXPECT_EQ(cellAt(sheet, "B2").value, CellValue(1500.0));
  EXPECT_EQ(cellAt(sheet, "C2").value, CellValue(true));
  EXPECT_EQ(cellAt(sheet, "D2").value, CellValue(std::string("He said \"hi\"\r\nthen left")));
  EXPECT_EQ(cellAt(sheet, "B3").value, CellValue(-0.25));
  EXPECT_EQ(cellAt(sheet, "C3").value, CellValue(false));
  EXPECT_EQ(cellAt(sheet, "D3").formula, "=B2*2");
  EXPECT_EQ(cellAt(sheet, "B5").value, CellValue(7.0));
  EXPECT_EQ(cellAt(sheet, "C5").value, CellValue(12.0));
  EXPECT_EQ(cellAt(sheet, "D5").value, CellValue(ErrorValue::NA));
  EXPECT_EQ(cellAt(sheet, "A6").value, CellValue(std::string("last")));
  EXPECT_EQ(cellAt(sheet, "D6").value, CellValue(std::string("x")));
  // Rows count from zero, so this is the fourth row, between the checks of D3 and B5.
  for (const auto& cell : sheet.cells) EXPECT_NE(cell.row, 3u) << "the line of empty fields has no cells";
}

// The byte E9 before a comma is not valid UTF-8, so the text is decoded as Windows-1252, where E9
// is "é" and 80 is "€".
TEST(ReadCsv, TextThatIsNotUtf8IsReadAsWindows1252) {
  TempDir dir;
  // The literal is split after \x80 because a hex escape takes in as many hex digits as follow,
  // and the 5 would become part of it.
  writeBytes(dir / "prices.csv",
             "Caf\xE9,\x80"
             "5\n");
  const WorkbookFile book = readWorkbookFile(dir / "prices.csv");
  EXPECT_EQ(cellAt(book.sheets[0], "A1").value, CellValue(std::string("Café")));
  EXPECT_EQ(cellAt(book.sheets[0], "B1").value, CellValue(std::string("€5")));
  // The bytes the code page leaves undefined are the control characters of the same number, as in the host.
  writeBytes(dir / "undefined.csv", "\x81\x8D\x8F\x90\x9D\n");
  EXPECT_EQ(cellAt(readWorkbookFile(dir / "undefined.csv").sheets[0], "A1").value,
            CellValue(std::string("\u0081\u008D\u008F\u0090\u009D")));
}

// Both .ods and .xlsx files are ZIP archives, so telling them apart takes a look at what the
// archive holds.
TEST(ReadWorkbookFile, ChoosesTheFormatByContentBeforeExtension) {
  TempDir dir;
  std::filesystem::copy_file(fixture("libreoffice_book.ods"), dir / "renamed.xlsx");
  std::filesystem::copy_file(fixture("excel_style.xlsx"), dir / "renamed.csv");
  EXPECT_EQ(readWorkbookFile(dir / "renamed.xlsx").sheets.size(), 3u);
  // Read as CSV, the sheet would be called "renamed"; "Calc" proves that the workbook inside was
  // read.
  EXPECT_EQ(readWorkbookFile(dir / "renamed.csv").sheets[0].name, "Calc");
}

// A long read asks its stop between pieces of its work: a stop that says so once the read is under way ends it
// there, in every format, with ReadInterrupted naming the file; a stop that never does leaves the read whole.
TEST(ReadWorkbookFile, AStopEndsTheReadWhereItIsAsked) {
  TempDir dir;
  // Large enough that a read asks its stop several times, which the test asserts below.
  constexpr uint32_t kRows = 60000;
  WorkbookFile large;
  SheetRecord& sheet = large.sheets.emplace_back();
  sheet.name = "Large";
  std::string csv;
  for (uint32_t row = 0; row < kRows; ++row) {
    // The record's row counts from zero and the formula's from one: row 0 gets "=A1*2".
    const std::string formula = "=A" + std::to_string(row + 1) + "*2";
    sheet.cells.push_back({row, 0, "", "", CellValue(double(row)), 0});
    sheet.cells.push_back({row, 1, formula, "", CellValue(2.0 * row), 0});
    csv += std::to_string(row) + "," + formula + "\n";
  }
  writeXlsx(large, dir / "large.xlsx");
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(dir / "large.csv") << csv;
  for (const std::filesystem::path& file : {dir / "large.xlsx", dir / "large.csv", fixture("libreoffice_book.ods")}) {
    SCOPED_TRACE(file.filename().string());
    int asked = 0;
    // The comma expression counts the call and then answers false, so this read runs to its end.
    const WorkbookFile whole = readWorkbookFile(file, {}, [&] { return ++asked, false; });
    // With three or more calls, a stop on the second one falls before the read would have asked
    // for the last time.
    ASSERT_GE(asked, 3);
    // The generated files have two cells in each row, 120000 in all; the .ods fixture is a
    // different book.
    if (file.extension() != ".ods") {
      EXPECT_EQ(whole.sheets[0].cells.size(), 2 * kRows);
    }
    asked = 0;
    try {
      // True on the second call alone: a reader that ignored it and asked again would raise the
      // count to 3 and fail the check after the catch.
      readWorkbookFile(file, {}, [&] { return ++asked == 2; });
      ADD_FAILURE() << "read whole";
    } catch (const ReadInterrupted& e) {
      EXPECT_EQ(std::string(e.what()), file.string() + ": the read was interrupted");
    }
    EXPECT_EQ(asked, 2) << "the read went on after its stop said so";
  }
}

}  // namespace
}  // namespace vexa::files::test
