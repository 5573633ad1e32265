// References: A1 and R1C1, absolute and relative, whole rows and columns, sheet- and workbook-qualified,
// quoted sheet names, defined names, and reference text.
#include <gtest/gtest.h>

#include "test_support.h"
#include "vexa/host/host.h"

namespace vexa::host {
namespace {

class ReferenceTest : public ::testing::Test {
 protected:
  ReferenceTest()
      : book(host.addWorkbook("Book1.xlsx")),
        sheet1(book.addSheet("Sheet1")),
        mySheet(book.addSheet("My Sheet")),
        other(host.addWorkbook("Other.xlsx")),
        data(other.addSheet("Data")) {
    host.setCalculationMode(CalculationMode::Manual);
    for (uint32_t r = 0; r < 4; ++r)
      for (uint16_t c = 0; c < 3; ++c) sheet1.setValue(r, c, Value(double(r * 10 + c)));  // A1:C4
    mySheet.setValue(1, 1, Value(7.0));                                                   // 'My Sheet'!B2
    data.setValue(0, 0, Value(100.0));                                                    // [Other.xlsx]Data!A1
  }
  std::string eval(const std::string& text, FormulaSyntax syntax = {}) {
    return displayText(host.evaluate(text, CellAddress{sheet1.id(), 9, 4}, syntax));  // from E10
  }
  Host host;
  Workbook& book;
  Sheet& sheet1;
  Sheet& mySheet;
  Workbook& other;
  Sheet& data;
};

TEST_F(ReferenceTest, A1Forms) {
  struct Case {
    const char* formula;
    const char* expected;
  } cases[] = {
      {"=B2", "11"},
      {"=$B$2+B$2+$B2", "33"},
      {"=SUM(A1:C4)", "192"},
      {"=SUM(C4:A1)", "192"},  // corners in any order
      {"=SUM(B:B)", "64"},
      {"=SUM($B:$C)", "132"},
      {"=SUM(2:3)", "96"},
      {"=SUM(Sheet1!A1:A4)", "60"},
      {"='My Sheet'!B2*2", "14"},
      {"=SUM('My Sheet'!A:IV)", "7"},
      {"=[Other.xlsx]Data!A1+1", "101"},
      {"='[Other.xlsx]Data'!$A$1", "100"},
      {"=[Other]Data!A1", "100"},  // workbook named without its extension
      {"=Nowhere!A1", "#REF!"},
      {"=[Closed.xlsx]Data!A1", "#REF!"},
      {"=Sheet1!#REF!", "#REF!"},
      {"=IV65536", ""},  // last cell of the grid, empty
      {"=ROWS(A:A)", "65536"},
      {"=COLUMNS(1:1)", "256"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.formula), c.expected) << c.formula;
}

TEST_F(ReferenceTest, OutOfGridTextIsANameNotAReference) {
  // IW1 and A65537 are beyond the grid: they read as names, and unknown names give #NAME?.
  EXPECT_EQ(eval("=IW1"), "#NAME?");
  EXPECT_EQ(eval("=A65537"), "#NAME?");
}

TEST_F(ReferenceTest, R1C1Forms) {
  FormulaSyntax r1c1{ReferenceStyle::R1C1};
  struct Case {
    const char* formula;
    const char* expected;
  } cases[] = {
      {"=R2C2", "11"},
      {"=R[-8]C[-3]", "11"},  // from E10 to B2
      {"=SUM(R1C1:R4C3)", "192"},
      {"=SUM(C2)", "64"},
      {"=SUM(R2:R3)", "96"},
      {"=SUM(C[-3])", "64"},
      {"=RC", ""},  // E10 itself, empty
      {"='My Sheet'!R2C2", "7"},
      {"=R[-10]C", "#REF!"},  // above row 1
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.formula, r1c1), c.expected) << c.formula;
}

TEST_F(ReferenceTest, DefinedNamesAtWorkbookAndSheetLevel) {
  book.defineName("Rate", "=Sheet1!$B$1");
  book.defineName("Table", "=Sheet1!$A$1:$C$4");
  book.defineName("Double", "=Rate*2");
  book.defineName("Rate", "=0.5", "My Sheet");  // a sheet-level name hides the workbook's
  other.defineName("Outside", "=Data!$A$1");
  EXPECT_EQ(eval("=Rate"), "1");
  EXPECT_EQ(eval("=SUM(Table)"), "192");
  EXPECT_EQ(eval("=Double+1"), "3");
  EXPECT_EQ(eval("='My Sheet'!Rate"), "0.5");
  EXPECT_EQ(displayText(host.evaluate("=Rate", CellAddress{mySheet.id(), 0, 0})), "0.5");
  EXPECT_EQ(eval("=[Other.xlsx]Outside"), "100");
  EXPECT_EQ(eval("=Missing"), "#NAME?");

  sheet1.setFormula(5, 0, "=Rate*10");
  host.calculate();
  EXPECT_EQ(sheet1.value(5, 0), Value(10.0));
  book.defineName("Rate", "=Sheet1!$C$1");  // redefining recompiles what uses the name
  host.calculate();
  EXPECT_EQ(sheet1.value(5, 0), Value(20.0));
}

TEST_F(ReferenceTest, NamesThatReferToThemselvesGiveNameError) {
  book.defineName("Loop", "=Loop+1");
  EXPECT_EQ(eval("=Loop"), "#NAME?");
}

TEST_F(ReferenceTest, ParseAndWriteReferenceText) {
  CellAddress at{sheet1.id(), 9, 4};
  Value ref = host.parseReference("'My Sheet'!B2:C3", at);
  ASSERT_TRUE(ref.isReference());
  EXPECT_EQ(ref.areas().front(), (RangeRef{mySheet.id(), 1, 2, 1, 2}));
  EXPECT_EQ(host.referenceText(ref.areas().front()), "'My Sheet'!$B$2:$C$3");
  EXPECT_EQ(host.referenceText(ref.areas().front(), ReferenceStyle::R1C1, true), "'[Book1.xlsx]My Sheet'!R2C2:R3C3");
  EXPECT_EQ(host.referenceText(RangeRef{sheet1.id(), 0, kRowCount - 1, 1, 1}, ReferenceStyle::A1, false, &at), "$B:$B");
  Value relative = host.parseReference("R[-1]C[1]", at, ReferenceStyle::R1C1);
  ASSERT_TRUE(relative.isReference());
  EXPECT_EQ(relative.areas().front(), (RangeRef{sheet1.id(), 8, 8, 5, 5}));
  for (const char* bad : {"", "Sheet9!A1", "A1+1", "1:", "#REF!"})
    EXPECT_FALSE(host.parseReference(bad, at).isReference()) << bad;
}

TEST_F(ReferenceTest, ClosingAWorkbookTurnsItsReferencesIntoRefErrors) {
  sheet1.setFormula(6, 0, "=[Other.xlsx]Data!A1*2");
  host.calculate();
  EXPECT_EQ(sheet1.value(6, 0), Value(200.0));
  host.closeWorkbook(other);
  host.calculate();
  EXPECT_EQ(sheet1.value(6, 0), Value(ErrorCode::Ref));
  EXPECT_EQ(sheet1.formula(6, 0), "=[Other.xlsx]Data!A1*2");
}

// A workbook given another name (as Save As does) is still read by the formulas and names that named it: each
// names it by its new name and keeps its value; formulas that do not read it are left as they were.
TEST_F(ReferenceTest, RenamingAWorkbookCarriesTheReferencesToItToItsNewName) {
  other.defineName("Total", "=Data!$A$1");
  book.defineName("Linked", "=[Other.xlsx]Data!$A$1");
  data.setFormula(1, 0, "=[Other.xlsx]Data!A1+5");
  const struct {
    const char* formula;
    double value;
    const char* renamed;
  } cases[] = {
      {"=[Other.xlsx]Data!A1*2", 200, "=[Renamed.xlsx]Data!A1*2"},
      {"='[Other.xlsx]Data'!$A$1+1", 101, "=[Renamed.xlsx]Data!$A$1+1"},
      {"=SUM([other]Data!A1:A2)", 205, "=SUM([Renamed.xlsx]Data!A1:A2)"},
      {"=[Other.xlsx]Total/4", 25, "=[Renamed.xlsx]Total/4"},
      {"=[Other.xlsx]Data!Total-1", 99, "=[Renamed.xlsx]Data!Total-1"},
      {"=Other.xlsx!Total+2", 102, "=Renamed.xlsx!Total+2"},
      {"=Linked*3", 300, "=Linked*3"},
      {"=LEN(\"[Other.xlsx]\")+A2", 22, "=LEN(\"[Other.xlsx]\")+A2"},
  };
  uint32_t row = 10;
  for (const auto& c : cases) sheet1.setFormula(row++, 5, c.formula);
  host.calculate();
  row = 10;
  for (const auto& c : cases) EXPECT_EQ(sheet1.value(row++, 5), Value(c.value)) << c.formula;

  host.renameWorkbook(other, "Renamed.xlsx");
  host.calculate();
  row = 10;
  for (const auto& c : cases) {
    EXPECT_EQ(sheet1.value(row, 5), Value(c.value)) << c.formula;
    EXPECT_EQ(sheet1.formula(row++, 5), c.renamed) << c.formula;
  }
  EXPECT_EQ(book.findName("Linked")->formula, "=[Renamed.xlsx]Data!$A$1");
  EXPECT_EQ(data.formula(1, 0), "=[Renamed.xlsx]Data!A1+5");
  EXPECT_EQ(data.value(1, 0), Value(105.0));
}

// A reference through a span of sheets covers every sheet between the two in the workbook's order.
TEST(ThreeDReferenceTest, SpansTheSheetsBetween) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Workbook& book = host.addWorkbook("Book1.xlsx");
  Sheet& jan = book.addSheet("Jan");
  Sheet& feb = book.addSheet("Feb");
  Sheet& mar = book.addSheet("Mar 1");
  Sheet& q1 = book.addSheet("Q1");
  Sheet& summary = book.addSheet("Summary");
  double value = 1;
  for (Sheet* s : {&jan, &feb, &mar, &q1})
    for (uint32_t r = 0; r < 2; ++r) s->setValue(r, 1, Value(value++));  // B1:B2: 1..8
  struct Case {
    const char* formula;
    const char* expected;
  } cases[] = {
      {"=SUM(Jan:Feb!B1)", "4"},         {"=SUM(Jan:Feb!B1:B2)", "10"},
      {"=SUM(Feb:Jan!B1:B2)", "10"},                                   // either order
      {"=SUM('Jan:Mar 1'!B2)", "12"},    {"=SUM('Q1:Jan'!B1)", "16"},  // a sheet name that reads as a cell
      {"=COUNT(Jan:Q1!A1:B2)", "8"},     {"=AVERAGE(Jan:Feb!B1,10)", "4.66666666666667"},
      {"=MAX(Jan:Q1!B:B)", "8"},         {"=SUM(Jan:Jan!B1:B2)", "3"},
      {"=Jan:Feb!B1+0", "#VALUE!"},  // one value wanted: no single cell
      {"=SUM(Jan:Nowhere!B1)", "#REF!"}, {"=SUM(INDIRECT(\"Jan:Feb!B1\"))", "#REF!"},  // INDIRECT names one sheet
      {"=AREAS(Jan:Q1!B1)", "4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(displayText(host.evaluate(c.formula, CellAddress{summary.id(), 0, 0})), c.expected) << c.formula;

  // Written back as read; recalculated when a cell of a middle sheet changes.
  summary.setFormula(0, 0, "=SUM(Jan:Q1!B1)+SUM('Jan:Mar 1'!B2)");
  EXPECT_EQ(summary.formula(0, 0), "=SUM(Jan:Q1!B1)+SUM('Jan:Mar 1'!B2)");
  FormulaSyntax r1c1;
  r1c1.style = ReferenceStyle::R1C1;
  EXPECT_EQ(summary.formula(0, 0, r1c1), "=SUM('Jan:Q1'!RC[1])+SUM('Jan:Mar 1'!R[1]C[1])");  // Q1 reads as a cell
  host.calculate();
  EXPECT_EQ(displayText(summary.value(0, 0)), "28");
  feb.setValue(0, 1, Value(103.0));
  host.calculate();
  EXPECT_EQ(displayText(summary.value(0, 0)), "128");
}

}  // namespace
}  // namespace vexa::host
