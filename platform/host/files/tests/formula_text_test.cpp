/*
 * Checks rewriting of formula text on plain strings: moving references, handling function
 * prefixes, quoting sheet names, and turning OpenDocument formulas into Excel ones. Literal input
 * stands beside literal output and the two are compared exactly, so a changed space or bracket
 * fails. No workbook is opened and the tests share no state.
 */
#include <gtest/gtest.h>

#include "formula_text.h"
#include "ods_formula.h"

namespace vexa::files {
namespace {

struct ShiftCase {
  const char* formula;
  int rows, columns;
  const char* expected;
};

// A part with "$" stays and one without it moves: SUM(A$1:A1) by two rows and one column gives
// SUM(B$1:B3). LOG10 could be a cell in column LOG but for its parenthesis, so it must stay. A
// reference pushed off the grid becomes #REF!, and a range with one such end becomes a single
// #REF!.
TEST(ShiftFormula, MovesRelativePartsOnly) {
  const ShiftCase cases[] = {
      {"A1*2+$A$1", 3, 0, "A4*2+$A$1"},
      {"SUM(A$1:A1)", 2, 1, "SUM(B$1:B3)"},
      {"$A1+A$1", 1, 1, "$A2+B$1"},
      {"Sheet2!B2+'My Sheet'!C3", 1, 1, "Sheet2!C3+'My Sheet'!D4"},
      {"SUM(Sheet1:Sheet3!A1)", 1, 0, "SUM(Sheet1:Sheet3!A2)"},
      {"LEN(\"A1\")&\"B2\"", 5, 5, "LEN(\"A1\")&\"B2\""},
      {"SUM(A:A)+SUM($B:C)+SUM(1:2)", 1, 1, "SUM(B:B)+SUM($B:D)+SUM(2:3)"},
      {"Rate*LOG10(A1)+TRUE", 1, 0, "Rate*LOG10(A2)+TRUE"},
      {"Table1[[#This Row],[A1]]+[1]Sheet1!A1", 1, 0, "Table1[[#This Row],[A1]]+[1]Sheet1!A2"},
      {"{1,2;3,4}+#REF!+#N/A+1.5E+3", 2, 2, "{1,2;3,4}+#REF!+#N/A+1.5E+3"},
      {"A1-1", -1, 0, "#REF!-1"},
      {"SUM(A2:B3)", 0, -1, "SUM(#REF!)"},
      {"XFD1+A1048576", 0, 1, "#REF!+B1048576"},
      {"Sheet1!A1", 1, 0, "Sheet1!A2"},
  };
  for (const auto& c : cases) EXPECT_EQ(shiftFormula(c.formula, c.rows, c.columns), c.expected) << c.formula;
}

TEST(FunctionPrefixes, StrippedOnReadAndAddedOnWrite) {
  EXPECT_EQ(stripFunctionPrefixes("_xlfn.NORM.S.INV(_xlfn.STDEV.S(A1:A3))+_xlfn._xlws.SORT(B1:B2)"),
            "NORM.S.INV(STDEV.S(A1:A3))+SORT(B1:B2)");
  // SORT takes two prefixes where NORM.S.INV takes one; a name inside quotes takes none.
  EXPECT_EQ(addFunctionPrefixes("NORM.S.INV(STDEV.S(A1:A3))+SORT(B1:B2)+SUM(\"NORM.INV(\")"),
            "_xlfn.NORM.S.INV(_xlfn.STDEV.S(A1:A3))+_xlfn._xlws.SORT(B1:B2)+SUM(\"NORM.INV(\")");
  // A name that already has its prefix must not get a second one.
  EXPECT_EQ(addFunctionPrefixes("_xlfn.IFS(A1,1)+NORMSINV(0.5)"), "_xlfn.IFS(A1,1)+NORMSINV(0.5)");
}

TEST(FunctionPrefixes, CellFormulaGetsItsEqualsSignWithPrefixesStripped) {
  const std::pair<const char*, const char*> cases[] = {
      {"A1*2", "=A1*2"},
      {"_xlfn.NORM.S.INV(A1)+_XLFN.STDEV.S(B1:B2)", "=NORM.S.INV(A1)+STDEV.S(B1:B2)"},
      {"Rate_x*2+my_xl", "=Rate_x*2+my_xl"},  // underscores that begin no prefix
      {"\"_xlfn.\"&A1", "=\"_xlfn.\"&A1"},  // a prefix's text inside a string stays
  };
  for (const auto& [file, cell] : cases) {
    std::string formula = file;
    // Rewrites its argument in place, hence the copy of the table's text.
    makeCellFormula(formula);
    EXPECT_EQ(formula, cell) << file;
  }
}

// Unquoted, A1 and R1C1 would read as cells and 2024 as a number; an apostrophe inside the quotes
// is doubled.
TEST(SheetNames, QuotedWhenAReferenceWouldMisreadThem) {
  EXPECT_EQ(quoteSheetName("Sheet1"), "Sheet1");
  EXPECT_EQ(quoteSheetName("My Sheet"), "'My Sheet'");
  EXPECT_EQ(quoteSheetName("Bob's"), "'Bob''s'");
  EXPECT_EQ(quoteSheetName("A1"), "'A1'");
  EXPECT_EQ(quoteSheetName("R1C1"), "'R1C1'");
  EXPECT_EQ(quoteSheetName("2024"), "'2024'");
}

// Semicolons between arguments become commas, but inside braces ";" parts columns and "|" parts
// rows, so {1;2|3;4} becomes {1,2;3,4}. The intersection sign "!" becomes a space.
TEST(OdsFormula, ConvertsToExcelSyntax) {
  const std::pair<const char*, const char*> cases[] = {
      {"of:=[.A1]+[Sheet2.B2:.C3]", "A1+Sheet2!B2:C3"},
      {"of:=SUM([.A1:.B2];[$Data.$A$1])", "SUM(A1:B2,Data!$A$1)"},
      {"of:=[$'My Sheet'.A1]*[$'Bob''s'.B1]", "'My Sheet'!A1*'Bob''s'!B1"},
      {"of:=SUM([$Sheet1.A1:$Sheet3.B2])", "SUM(Sheet1:Sheet3!A1:B2)"},
      {"of:=IF([.A1]>1;\"a;b\";\"[.A1]\")", "IF(A1>1,\"a;b\",\"[.A1]\")"},
      {"of:=SUM({1;2|3;4})", "SUM({1,2;3,4})"},
      {"of:=COM.MICROSOFT.NORM.S.INV(0.5)+LEGACY.NORMSDIST(1)", "NORM.S.INV(0.5)+NORMSDIST(1)"},
      {"of:=SUM([.A:.A])+[.#REF!]+#N/A", "SUM(A:A)+#REF!+#N/A"},
      {"of:=SUM([.A1:.B2]![.B1:.C3])", "SUM(A1:B2 B1:C3)"},
      {"[$Data.$A$1]*2", "Data!$A$1*2"},
      {"msoxl:=SUM(A1,B2)", "SUM(A1,B2)"},
  };
  for (const auto& [ods, excel] : cases) EXPECT_EQ(odsFormulaToExcel(ods), excel) << ods;
  // A bare address has no square brackets, and its second half may leave out the sheet.
  EXPECT_EQ(odsRangeAddressToExcel("$Model.$B$2:.$B$3"), "Model!$B$2:$B$3");
  EXPECT_EQ(odsRangeAddressToExcel("$'Hidden Sheet'.$A$1"), "'Hidden Sheet'!$A$1");
}

}  // namespace
}  // namespace vexa::files
