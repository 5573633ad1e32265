// The add-in's formula rewriting in the host with the real engine: the correlation-function substitution
// around an older-road run (and the faults it must not have: a lost formula when the engine refuses one
// half-way, a group name that injects a call), the precedent walk across sheets, names and ranges with its
// report and automatic vary, the selection of the model's cells, and the sorted string set.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <vexa/addins/addin_workbooks.h>
#include <vexa/host/host.h>
#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>
#include <vexa/xll/application.h>

#include "addin_state.h"
#include "call_excel.h"
#include "cell_precedents.h"
#include "cell_selection.h"
#include "correlation_substitution.h"
#include "engine_binding.h"
#include "exports.h"
#include "spreadsheet_calls.h"
#include "string_set.h"
#include "value_conversion.h"
#include "vxk/vary_tables.h"
#include "workbook_scan.h"

namespace kestra {
namespace {

using vexa::host::Value;

class RewritingInHostTest : public ::testing::Test {
 protected:
  RewritingInHostTest() : application_(host_) {
    book_ = &host_.addWorkbook("Model.xlsx");
    EXPECT_EQ(xlAutoOpen(), 1);
    bound_ = boxes_.shown().empty();
  }
  ~RewritingInHostTest() override { xlAutoClose(); }

  std::map<std::string, std::string> Formulas() {
    std::map<std::string, std::string> all;
    for (auto* sheet : book_->sheets())
      for (uint32_t r = 0; r < 12; ++r)
        for (uint16_t c = 0; c < 4; ++c)
          if (sheet->hasFormula(r, c))
            all[sheet->name() + "!" + std::to_string(r) + "," + std::to_string(c)] = sheet->formula(r, c);
    return all;
  }

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  vexa::host::Host host_;
  vexa::xll::Application application_;
  vexa::host::Workbook* book_ = nullptr;
  bool bound_ = false;
};

// ---- Correlation-function substitution ----------------------------------------------------------------

class CorrelationSubstitutionTest : public RewritingInHostTest {
 protected:
  CorrelationSubstitutionTest() {
    auto& sheet = book_->addSheet("Model");
    sheet.setValue(0, 0, Value(std::string("Grp1")));
    // A group name that would end the quoted text and add a call if it were pasted unescaped.
    sheet.setValue(1, 0, Value(std::string("x\",NOW(),\"")));
    sheet.setFormula(2, 0, "=NA()");
    sheet.setFormula(0, 1, "=VexaIndep(A1)+VexaNormal(10,2)");
    sheet.setFormula(1, 1, "=VexaDep(A1,0.5)+VexaNormal(5,1)");
    sheet.setFormula(2, 1, "=VexaIndep(A2)+VexaUniform(0,1)");
    sheet.setFormula(3, 1, "=VexaDep(A2,0.9)+VexaUniform(0,1)");
    sheet.setFormula(4, 1, "=VexaIndep(A3)+VexaTriang(1,2,3)");
    sheet.setFormula(5, 1, "=VexaIndep(\"Lit\")+VexaExpon(2)");
    sheet.setFormula(6, 1, "=2*B1");
  }

  std::string Cell(uint32_t row, uint16_t column) { return book_->sheet("Model")->formula(row, column); }
};

TEST_F(CorrelationSubstitutionTest, GroupArgumentsBecomeQuotedTextsForTheRunAndTheFormulasComeBackByteForByte) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  const auto before = Formulas();
  SetCalculationMode(3);
  ASSERT_EQ(VexaFindFuncs(), 0);
  ASSERT_EQ(VexaStringSubst(3), 0);
  EXPECT_EQ(SubstitutedFunctionCount(), 6);
  EXPECT_EQ(LastSubstitutedCell(), "'[Model.xlsx]Model'!$B$6");
  // Each call carries the instance and its input number; a correlation call the number of the call before.
  const std::string h = std::to_string(Addin().engineHandle) + ",";
  const struct {
    uint32_t row;
    std::string formula;
  } cases[] = {{0, "=VexaIndep(" + h + "0,\"Grp1\")+VexaNormal(" + h + "0,10,2)"},
               {1, "=VexaDep(" + h + "1,\"Grp1\",0.5)+VexaNormal(" + h + "1,5,1)"},
               // The quotes of the name are doubled: the name stays one text.
               {2, "=VexaIndep(" + h + "2,\"x\"\",NOW(),\"\"\")+VexaUniform(" + h + "2,0,1)"},
               {3, "=VexaDep(" + h + "3,\"x\"\",NOW(),\"\"\",0.9)+VexaUniform(" + h + "3,0,1)"},
               // An error value is pasted in the spreadsheet's own spelling.
               {4, "=VexaIndep(" + h + "4,\"#N/A\")+VexaTriang(" + h + "4,1,2,3)"},
               {5, "=VexaIndep(" + h + "5,\"Lit\")+VexaExpon(" + h + "5,2)"}};
  for (const auto& c : cases) EXPECT_EQ(Cell(c.row, 1), c.formula) << c.row;
  EXPECT_EQ(Cell(6, 1), "=2*B1");
  ASSERT_EQ(VexaStringSubst(4), 0);
  EXPECT_EQ(Formulas(), before);
}

TEST_F(CorrelationSubstitutionTest, ARefusalHalfWayPutsTheUsersFormulaBackAndTheRestoreUndoesTheRest) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  // A correlation function with no distribution call after it: the engine refuses it (16), after its group
  // argument was evaluated in the cell.
  book_->sheet("Model")->setFormula(9, 1, "=1+VexaIndep(A1)");
  const auto before = Formulas();
  SetCalculationMode(3);
  ASSERT_EQ(VexaFindFuncs(), 0);
  EXPECT_EQ(VexaStringSubst(3), 16);
  EXPECT_EQ(SubstitutedFunctionCount(), 6);
  EXPECT_EQ(Cell(9, 1), "=1+VexaIndep(A1)");
  ASSERT_EQ(VexaStringSubst(4), 0);
  EXPECT_EQ(Formulas(), before);
}

TEST_F(CorrelationSubstitutionTest, AWorkerWritesOnlyTheFormulasWhoseGroupsChangedAndRestoresThem) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  const auto before = Formulas();
  SetCalculationMode(3);
  ASSERT_EQ(VexaFindFuncs(), 0);
  Addin().workerMode = true;
  const int16_t setUp = VexaStringSubst(3);
  const std::string literal = Cell(5, 1);
  const std::string grouped = Cell(0, 1);
  const int16_t restored = VexaStringSubst(4);
  Addin().workerMode = false;
  ASSERT_EQ(setUp, 0);
  ASSERT_EQ(restored, 0);
  EXPECT_EQ(literal, "=VexaIndep(\"Lit\")+VexaExpon(2)");
  EXPECT_NE(grouped, before.at("Model!0,1"));
  EXPECT_EQ(Formulas(), before);
}

// ---- Precedents ---------------------------------------------------------------------------------------

class PrecedentTest : public RewritingInHostTest {
 protected:
  PrecedentTest() {
    auto& inputs = book_->addSheet("Inputs");
    inputs.setValue(0, 0, Value(5.0));
    inputs.setFormula(1, 0, "=A1*1.5");
    inputs.setValue(2, 0, Value(7.0));
    inputs.setValue(3, 0, Value(std::string("Year 5")));
    auto& calc = book_->addSheet("Calc");
    calc.setFormula(0, 1, "=SUM(Inputs!A1:A2)+Rate-2+LEN(Inputs!A4)");
    calc.setFormula(1, 1, "=B1+'My Sheet'!C1+IF(FALSE,B2)");
    auto& other = book_->addSheet("My Sheet");
    other.setFormula(0, 2, "=VexaNormal(10,2)");
    other.setFormula(1, 2, "=C1+1");
    book_->defineName("Rate", "=Inputs!$A$3");
    vexa::addins::openAddinWorkbook(application_, "SONDER.XLA");
    const double low = 0.9, high = 1.1;
    ENGINE(VXK4_SetVaryDefaults)(Addin().engineHandle, low, high, 0, 0, 0, nullptr);
  }

  // A report cell's value as text ("" when empty).
  std::string Report(const char* cell) {
    XLOPER value{};
    GetCellValue((std::string("SONDER.XLA!") + cell).c_str(), &value);
    char text[256] = "";
    if ((value.xltype & xltypeMask) != xltypeNil) XloperToText(&value, text, sizeof text);
    FreeXloper(&value);
    return text;
  }
};

TEST_F(PrecedentTest, TheWalkListsEveryPrecedentOnceAcrossSheetsNamesAndRangesWithItsNumbers) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  ASSERT_EQ(VexaGetCellPrec("[Model.xlsx]Calc!B2", 3, 0), 0);
  // Listed: the cells with numbers or a system function, breadth first (Calc!B2 itself has neither).
  EXPECT_EQ(Report("$AA$1"), "6");
  EXPECT_EQ(Report("$AB$1"), "1");
  const struct {
    int row;
    std::string cell;
    const char* count;
    std::vector<const char*> items;
  } listed[] = {{2, "[Model.xlsx]Calc!$B$1: =SUM(Inputs!A1:A2)+Rate-2+LEN(Inputs!A4)", "1", {"250001"}},
                {3, "'[Model.xlsx]My Sheet'!$C$1: =VexaNormal(10,2)", "0", {}},
                {4, "[Model.xlsx]Inputs!$A$1: 5", "1", {"10001"}},
                {5, "[Model.xlsx]Inputs!$A$2: =A1*1.5", "1", {"50003"}},
                {6, "[Model.xlsx]Inputs!$A$3: 7", "1", {"10001"}},
                {7, "[Model.xlsx]Inputs!$A$4: Year 5", "1", {"60001"}}};
  for (const auto& c : listed) {
    const std::string r = std::to_string(c.row);
    EXPECT_EQ(Report(("$AA$" + r).c_str()), c.cell) << r;
    EXPECT_EQ(Report(("$AC$" + r).c_str()), c.count) << r;
    for (std::size_t k = 0; k < c.items.size(); ++k) {
      EXPECT_EQ(Report(("$" + ColumnLetters(static_cast<int16_t>(29 + k)) + "$" + r).c_str()), c.items[k]) << r;
    }
  }
  EXPECT_EQ(Report("$AA$8"), "");
}

TEST_F(PrecedentTest, AutomaticVaryWrapsTheNumbersOnceAndLeavesTextsAlone) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  ASSERT_EQ(VexaGetCellPrec("[Model.xlsx]Calc!B2", 3, 1), 0);
  auto& inputs = *book_->sheet("Inputs");
  EXPECT_EQ(inputs.formula(0, 0), "=VEXAAUTOVARY(5,0.9,1.1)");
  EXPECT_EQ(inputs.formula(1, 0), "=A1*VEXAAUTOVARY(1.5,0.9,1.1)");
  EXPECT_EQ(inputs.formula(2, 0), "=VEXAAUTOVARY(7,0.9,1.1)");
  // A text is no formula: its number is not varied.
  EXPECT_EQ(inputs.value(3, 0), Value(std::string("Year 5")));
  EXPECT_EQ(book_->sheet("Calc")->formula(0, 1), "=SUM(Inputs!A1:A2)+Rate-VEXAAUTOVARY(2,0.9,1.1)+LEN(Inputs!A4)");
  EXPECT_EQ(book_->sheet("My Sheet")->formula(0, 2), "=VexaNormal(10,2)");
  const auto once = Formulas();
  ASSERT_EQ(VexaGetCellPrec("[Model.xlsx]Calc!B2", 3, 1), 0);
  EXPECT_EQ(Formulas(), once);
}

// Names and sheet names in any script are read whole: a name's bytes beyond ASCII never end it, so no cell
// address inside a name (the "B2" of "ñB2") is taken for a reference of its own.
TEST_F(PrecedentTest, NamesAndSheetsOfAnyScriptLeadToTheirCells) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& sales = book_->addSheet("Продажи");
  for (int row = 0; row < 4; ++row) sales.setValue(row, 0, Value(row + 1.0));
  sales.setValue(1, 1, Value(9.0));
  book_->addSheet("Bob's").setValue(0, 0, Value(6.0));
  book_->addSheet("Say \"hi\"").setValue(0, 0, Value(7.0));
  book_->defineName("Größe_ñ", "=Продажи!$A$1");
  book_->defineName("Выручка", "=Продажи!$A$2");
  book_->defineName("名前", "=Продажи!$A$3");
  book_->defineName("الإيرادات", "=Продажи!$A$4");
  book_->defineName("ñB2", "=10");
  book_->defineName("Rate_B2", "=10");
  const std::string a1 = "[Model.xlsx]Продажи!$A$1", a2 = "[Model.xlsx]Продажи!$A$2", a3 = "[Model.xlsx]Продажи!$A$3",
                    a4 = "[Model.xlsx]Продажи!$A$4";
  const struct {
    const char* formula;
    std::vector<std::string> cells;
  } cases[] = {
      {"=Rate+Inputs!A1", {"[Model.xlsx]Inputs!$A$1", "[Model.xlsx]Inputs!$A$3"}},
      {"=Größe_ñ*Выручка", {a1, a2}},
      {"=SUM(名前,الإيرادات)", {a3, a4}},
      {"=-名前/(Größe_ñ)^Выручка", {a1, a2, a3}},
      {"=ñB2+Rate_B2+Größe_ñ", {a1}},
      {"=IF(الإيرادات>0,'Продажи'!A2&Продажи!A3)", {a2, a3, a4}},
      {"='Bob''s'!A1-'Say \"hi\"'!A1", {"'[Model.xlsx]Bob''s'!$A$1", "'[Model.xlsx]Say \"hi\"'!$A$1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    book_->sheet("Calc")->setFormula(0, 4, c.formula);
    ASSERT_EQ(VexaGetCellPrec("[Model.xlsx]Calc!E1", 3, -1), 0);
    std::vector<std::string> cells;
    const int listed = std::stoi(Report("$AA$1"));
    for (int row = 2; row < 2 + listed; ++row) {
      const std::string line = Report(("$AA$" + std::to_string(row)).c_str());
      const std::string cell = line.substr(0, line.rfind(": "));
      if (cell != "[Model.xlsx]Calc!$E$1") cells.push_back(cell);
    }
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, c.cells);
  }
}

// A reference text longer than the spreadsheet's 255 characters names no cell; cut short, this one would
// name A100 instead of A1000.
// A reference text past the 255 bytes of a counted text reaches the spreadsheet whole: cut short, it would
// name another cell (A100 for A1000).
TEST_F(RewritingInHostTest, AReferenceTextLongerThanACountedTextNamesItsOwnCell) {
  const std::string bookName = std::string(237, 'b') + ".xlsx";
  auto& sheet = host_.addWorkbook(bookName).addSheet("Data");
  sheet.setValue(99, 0, Value(1.0));
  sheet.setValue(999, 0, Value(2.0));
  const std::string text = "'[" + bookName + "]Data'!A1000";
  ASSERT_EQ(text.size(), 256u);
  XLOPER value{};
  GetCellValue(text.c_str(), &value);
  ASSERT_EQ(value.xltype & xltypeMask, xltypeNum);
  EXPECT_EQ(value.val.num, 2.0);
  FreeXloper(&value);
}

TEST_F(RewritingInHostTest, FormulaItemsAreNumbersByWhereTheyStand) {
  const struct {
    const char* formula;
    std::vector<std::pair<std::string, int>> numbers;  // text and kind
  } cases[] = {{"=-5", {{"-5", 1}}},
               {"=+5", {{"5", 1}}},
               {"5", {{"5", 1}}},
               {"=3*2", {{"3", 2}, {"2", 2}}},
               {"=SUM(4,2)+1", {{"4", 3}, {"2", 3}, {"1", 2}}},
               {"=VexaNormal(10,2)", {}},
               {"=LOG10(100)", {{"100", 3}}},
               {"=SUM(Inputs!A1:A2)+Rate-2+LEN(Inputs!A4)", {{"2", 2}}},
               // A digit ending a name is no number.
               {"=名前2*3+Größe_ñ1-Rate_2", {{"3", 2}}},
               {"=SUM(Выручка,4)", {{"4", 3}}}};
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, int>> found;
    const std::string formula = c.formula;
    for (const FormulaItem& item : FindFormulaItems(formula, ""))
      if (item.kind != kReferenceItem) found.emplace_back(formula.substr(item.start, item.length), item.kind);
    EXPECT_EQ(found, c.numbers) << c.formula;
  }
}

// ---- Selection ----------------------------------------------------------------------------------------

TEST_F(RewritingInHostTest, SelectingFindsTheAskedKindsAndKeepsTheActiveSheetWhenItHasSome) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& first = book_->addSheet("Sheet1");
  auto& second = book_->addSheet("Sheet2");
  auto& tenth = book_->addSheet("Sheet10");
  first.setFormula(0, 0, "=VexaNormal(1,1)");
  first.setFormula(1, 0, "=VexaUniform(0,1)");
  first.setFormula(2, 1, "=vexaoutput()+A1");
  first.setFormula(3, 1, "=VexaMean(B3)");
  second.setFormula(4, 2, "=VexaTriang(1,2,3)");
  tenth.setFormula(0, 3, "=VexaExpon(1)");
  application_.activate(first);
  // Another program's window over the spreadsheet's: the selection brings the spreadsheet's to the front.
  const auto spreadsheet = static_cast<vexa::win::WindowHandle>(GetExcelHwnd());
  ASSERT_NE(spreadsheet, 0u);
  const vexa::win::WindowHandle results = vexa::win::registerWindow("ThunderRT6MDIForm", "VEXA - Results");
  auto resultsAbove = [&] {
    const auto above = vexa::win::windowsAbove(spreadsheet);
    return std::any_of(above.begin(), above.end(), [&](const auto& w) { return w.handle == results; });
  };
  ASSERT_TRUE(resultsAbove());
  const struct {
    uint32_t kinds;
    int16_t scope;
    uint32_t count;
  } cases[] = {{kSelectInputs | kSelectOutputs, kSelectActiveSheet, 4},  // Sheet1 and Sheet10 by their prefix
               {kSelectOutputs, kSelectActiveSheet, 1},
               {kSelectStatistics, kSelectActiveSheet, 1},
               {kSelectResultsGraphs, 2, 0},
               {kSelectInputs, kSelectActiveWorkbook, 4}};
  for (const auto& c : cases) {
    uint32_t count = 99;
    EXPECT_EQ(VexaSelectInputsAndOutputs(c.kinds, c.scope, &count), 0);
    EXPECT_EQ(count, c.count) << c.kinds << " " << c.scope;
    EXPECT_EQ(application_.activeSheet(), &first);
    EXPECT_FALSE(resultsAbove());
    vexa::win::bringWindowToTop(results);
  }
  // Without a match on the active sheet, the first sheet with one becomes active, at its first cell.
  application_.activate(book_->addSheet("Empty"));
  uint32_t count = 0;
  EXPECT_EQ(VexaSelectInputsAndOutputs(kSelectInputs, kSelectActiveWorkbook, &count), 0);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(application_.activeSheet(), &first);
  (void)second;
}

// ---- String set ---------------------------------------------------------------------------------------

TEST(StringSetTest, KeepsOneSpellingPerTextInOrderOfAdditionWithASortedIndex) {
  ASSERT_EQ(StringSetInit(), 0);
  EXPECT_EQ(StringSetAdd("B", 1), 0);
  EXPECT_EQ(StringSetAdd("A", 2), 0);
  EXPECT_EQ(StringSetAdd("C", 3), 0);
  EXPECT_EQ(StringSetAdd("Sheet1!A1", 4), 0);
  EXPECT_EQ(StringSetAdd("SHEET1!a1", 5), 0);
  ASSERT_EQ(StringSetCount(), 4);
  const std::vector<std::string> inOrder = {"B", "A", "C", "Sheet1!A1"};
  for (uint32_t i = 0; i < 4; ++i) {
    uint16_t tag = 0;
    EXPECT_EQ(StringSetGet(i, &tag), inOrder[i]);
    EXPECT_EQ(tag, i + 1);
  }
  EXPECT_EQ(StringSetSortedEntry(0), 1u);
  EXPECT_EQ(StringSetSortedEntry(1), 0u);
  EXPECT_EQ(StringSetSortedEntry(2), 2u);
  uint16_t tag = 77;
  EXPECT_EQ(StringSetGet(4, &tag), "");
  EXPECT_EQ(tag, 77);
  uint32_t position = 0;
  EXPECT_TRUE(StringSetFind("sheet1!A1", &position));
  EXPECT_FALSE(StringSetFind("AB", &position));
  EXPECT_EQ(position, 1u);  // between A and B
  StringSetFree();
}

TEST(StringSetTest, GrowsByItsStepsAndRefusesMoreThanItCanCount) {
  ASSERT_EQ(StringSetInit(), 0);
  const std::string padding(70, 'x');
  for (int i = 0; i < 257; ++i) ASSERT_EQ(StringSetAdd((std::to_string(i) + padding).c_str(), 0), 0);
  EXPECT_EQ(StringSetCapacity(), 512);
  // 257 texts of 72 to 74 bytes pass 16384 bytes.
  EXPECT_EQ(StringSetStorageSize(), 32768);
  ASSERT_EQ(StringSetInit(), 0);
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(StringSetAdd(std::to_string(i).c_str(), 0), 0);
  EXPECT_EQ(StringSetAdd("one more", 0), 12);
  StringSetFree();
}

}  // namespace
}  // namespace kestra
