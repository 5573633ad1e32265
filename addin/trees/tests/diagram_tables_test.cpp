// A diagram node's table edited on a table sheet: laid out with its calls as cell references, read back
// into calls and stored again unchanged, entries checked as they are typed, and stored state sets kept in
// step with removed nodes and changed states.
#include <map>
#include <string>
#include <utility>

#include "tree_fixture.h"

namespace trees_test {
namespace {

using MakeTable = int16_t(const char*, int16_t, int16_t, const char*, int32_t, int32_t*, uint16_t*, int16_t*);
using SaveTable = int16_t(const char*, int16_t, int16_t, const char*);
using EntryValid = int16_t(const char*, int16_t, int16_t, int16_t);
using Changed = int16_t(const char*, int16_t, uint16_t, uint8_t, uint8_t, const uint8_t*);

constexpr uint16_t kTestColumn = 5;  // column F: node 2

// The test-and-treat diagram with formulas in the test's table (dimensions Test, Disease): short and long
// calls, the long ones with every combination of "$" marks.
DiagramSheet WithFormulas() {
  DiagramSheet d = MedicalDiagram(1);
  d.nodes[1].table.skip = "=BranchVal(1)";
  d.nodes[1].table.values = {"=BranchVal(1)*2", "=BranchVal(2,\"10\",{2,1;1,2})+1", "=BranchProb(2,\"01\",{2,2;1,1})",
                             "5"};
  d.nodes[1].table.probabilities = {"0.9", "=BranchProb(2,\"11\",{2,1;1,1})/9", "=1-BranchProb(2,\"00\",{2,2;1,2})",
                                    "0.8"};
  return d;
}

class DiagramTableTest : public TreeTest {
 protected:
  DiagramTableTest() {
    WriteDiagram(WithFormulas());
    table_ = &Book("Decisions.xlsx").addSheet("Table");
  }

  // Every cell of a column from row 46 down, as formula or display text.
  std::map<uint32_t, std::string> Column(uint16_t column) {
    std::map<uint32_t, std::string> cells;
    const vexa::host::Sheet& sheet = *Book("Decisions.xlsx").sheet("inflCalc_1");
    for (uint32_t row = 45; row < 80; ++row) {
      if (sheet.hasFormula(row, column))
        cells[row] = sheet.formula(row, column);
      else if (!sheet.value(row, column).isEmpty())
        cells[row] = vexa::host::displayText(sheet.value(row, column));
    }
    return cells;
  }

  std::string TableCell(uint32_t row, uint16_t column) {
    return table_->hasFormula(row, column) ? table_->formula(row, column)
                                           : vexa::host::displayText(table_->value(row, column));
  }

  int16_t Make(int16_t node, int32_t capacity = 100) {
    int32_t cells = -1;
    uint16_t dimensions = 0;
    marks_.assign(std::size_t(capacity), -1);
    const int16_t result = Export<MakeTable>("InflMakeTable")("Decisions.xlsx", 1, node, "[Decisions.xlsx]Table",
                                                              capacity, &cells, &dimensions, marks_.data());
    cells_ = cells;
    dimensions_ = dimensions;
    return result;
  }

  vexa::host::Sheet* table_ = nullptr;
  std::vector<int16_t> marks_;
  int32_t cells_ = 0;
  uint16_t dimensions_ = 0;
};

TEST_F(DiagramTableTest, CallsBecomeCellReferencesAndComeBackUnchanged) {
  ASSERT_EQ(Make(2), 0);
  EXPECT_EQ(cells_, 4);
  EXPECT_EQ(dimensions_, 2);
  // Row 2 the headers, row 3 the skip entry, rows 4 to 7 the combinations (the test's state fastest).
  const struct {
    uint32_t row;
    uint16_t column;
    const char* text;
  } cells[] = {
      {1, 0, "Test"},     {1, 1, "Value"},    {1, 2, "Probability"}, {1, 3, "Disease"},  {2, 0, "Value when skipped"},
      {2, 1, "=D3"},      {3, 0, "Positive"}, {3, 1, "=D4*2"},       {3, 2, "0.9"},      {3, 3, "Sick"},
      {4, 0, "Negative"}, {4, 1, "=$B6+1"},   {4, 2, "=$C$4/9"},     {4, 3, ""},         {5, 0, "Positive"},
      {5, 1, "=C$5"},     {5, 2, "=1-C7"},    {5, 3, "Healthy"},     {6, 0, "Negative"}, {6, 1, "5"},
      {6, 2, "0.8"},
  };
  for (const auto& c : cells) EXPECT_EQ(TableCell(c.row, c.column), c.text) << c.row + 1 << "," << c.column + 1;

  const auto before = Column(kTestColumn);
  ASSERT_EQ(Export<SaveTable>("InflSaveTable")("Decisions.xlsx", 1, 2, "[Decisions.xlsx]Table"), 1);
  EXPECT_EQ(Column(kTestColumn), before);
  // Laid out again, every reference keeps its "$" marks.
  ASSERT_EQ(Make(2), 0);
  for (const auto& c : cells) EXPECT_EQ(TableCell(c.row, c.column), c.text) << c.row + 1 << "," << c.column + 1;
}

TEST_F(DiagramTableTest, EditedEntriesAreStoredAsCalls) {
  ASSERT_EQ(Make(2), 0);
  table_->setFormula(5, 1, "=D6*2+B4");
  table_->setFormula(6, 2, "=0.75");
  ASSERT_EQ(Export<SaveTable>("InflSaveTable")("Decisions.xlsx", 1, 2, "[Decisions.xlsx]Table"), 1);
  const auto column = Column(kTestColumn);
  // Version, skip, the set of two dimensions, then values (rows 51 to 54) and probabilities (55 to 58).
  EXPECT_EQ(column.at(47), "2,2,1,");
  EXPECT_EQ(column.at(52), "=BranchVal(1)*2+BranchVal(2,\"00\",{2,1;1,1})");
  EXPECT_EQ(column.at(57), "=0.75");
}

TEST_F(DiagramTableTest, TypedEntriesAreCheckedAgainstTheTable) {
  ASSERT_EQ(Make(2), 0);
  auto valid = Export<EntryValid>("InflIsTableEntryValid");
  const struct {
    uint32_t row;
    uint16_t column;
    const char* formula;
    int16_t verdict;
  } entries[] = {
      {4, 1, "=D5*2", 0}, {4, 1, "=B4+B6", 0}, {4, 1, "=Report!A1", 0}, {4, 1, "=7", 0},     {4, 1, "=B4:B6", 1},
      {4, 1, "=C5", 2},   {4, 1, "=C4", 2},    {4, 1, "=E5", 2},        {4, 2, "=B5+D5", 2}, {4, 2, "=C4*2", 0},
      {2, 1, "=D3", 0},   {2, 1, "=B4", 2},    {4, 1, "=B2", 2},
  };
  for (const auto& e : entries) {
    table_->setFormula(e.row, e.column, e.formula);
    EXPECT_EQ(valid("[Decisions.xlsx]Table", int16_t(e.column + 1), int16_t(e.row + 1), 4), e.verdict) << e.formula;
  }
  table_->setValue(4, 1, vexa::host::Value(3.0));
  EXPECT_EQ(valid("[Decisions.xlsx]Table", 2, 5, 4), 0);
  // A value node's entries may not name their own column.
  ASSERT_EQ(Make(4), 0);
  table_->setFormula(4, 1, "=B4");
  EXPECT_EQ(valid("[Decisions.xlsx]Table", 2, 5, 4), 3);
}

TEST_F(DiagramTableTest, ATableLargerThanTheRowsOfferedIsNotLaidOut) {
  EXPECT_EQ(Make(2, 3), 1);
  EXPECT_TRUE(table_->value(3, 1).isEmpty());
}

TEST_F(DiagramTableTest, StoredSetsFollowChangedStatesAndRemovedNodes) {
  auto changed = Export<Changed>("InflChanged");
  // The disease's two states swap and a third comes: the test's stored set lists them in their new places.
  const uint8_t states[] = {2, 0, 1, 0, 0, 0};
  EXPECT_EQ(changed("Decisions.xlsx", 1, 1, 1, 3, states), 0);
  EXPECT_EQ(Column(kTestColumn).at(49), "2,2,1,");
  EXPECT_EQ(Column(4).at(48), "2,2,1,");
  // The disease is removed: its own stored table goes, the others name node 0 in its place.
  EXPECT_EQ(changed("Decisions.xlsx", 1, 0, 1, 0, nullptr), 0);
  EXPECT_EQ(Column(kTestColumn).at(47), "2,2,0,");
  EXPECT_EQ(Column(4).count(47), 0u);
  EXPECT_EQ(Column(4).count(48), 0u);
}

TEST_F(DiagramTableTest, TheTableFormulaReaderWritesNowhereWhenCalledFromACell) {
  EXPECT_EQ(Number("=DendGetTableFormulas(1,5,50,8)"), 0);
  ASSERT_EQ(Make(2), 0);
  EXPECT_EQ(TableCell(3, 1), "=D4*2");
}

// A table stored before versions were written: its state set at row 46, no skip value. It is read as it is
// and saved as version 1.
TEST_F(TreeTest, AVersionZeroTableIsReadAndSavedAsVersionOne) {
  WriteDiagram(MedicalDiagram(1));
  const double expected = DiagramResult(1, 1).number();
  vexa::host::Sheet& sheet = *Book("Decisions.xlsx").sheet("inflCalc_1");
  const char* versionZero[] = {"1,1,", "2,1,2,", "0", "0", "0.1", "0.9"};
  for (uint32_t row = 45; row < 60; ++row) sheet.clear(row, 4);
  for (uint32_t i = 0; i < 6; ++i) sheet.setFormula(45 + i, 4, versionZero[i]);
  host_.calculateFull();
  EXPECT_NEAR(DiagramResult(1, 1).number(), expected, 1e-12);

  vexa::host::Sheet& table = Book("Decisions.xlsx").addSheet("Table");
  int32_t cells = 0;
  uint16_t dimensions = 0;
  int16_t marks[2];
  ASSERT_EQ(Export<MakeTable>("InflMakeTable")("Decisions.xlsx", 1, 1, "[Decisions.xlsx]Table", 2, &cells, &dimensions,
                                               marks),
            0);
  EXPECT_TRUE(table.value(2, 1).isEmpty());
  EXPECT_EQ(vexa::host::displayText(table.value(4, 2)), "0.9");
  ASSERT_EQ(Export<SaveTable>("InflSaveTable")("Decisions.xlsx", 1, 1, "[Decisions.xlsx]Table"), 1);
  EXPECT_EQ(vexa::host::displayText(sheet.value(45, 4)), "Version 1");
  EXPECT_TRUE(sheet.value(46, 4).isEmpty());
  EXPECT_EQ(vexa::host::displayText(sheet.value(47, 4)), "1,1,");
  EXPECT_EQ(vexa::host::displayText(sheet.value(52, 4)), "0.9");
  host_.calculateFull();
  EXPECT_NEAR(DiagramResult(1, 1).number(), expected, 1e-12);
}

// The survey's structure rule skips the result without a survey: those rows of the result's table are marked
// and their result column is blank.
TEST_F(TreeTest, StructureRulesMarkTheRowsTheyMakeSuperfluous) {
  WriteDiagram(OilDrillingDiagram(1, false));
  vexa::host::Sheet& table = Book("Decisions.xlsx").addSheet("Table");
  int32_t cells = 0;
  uint16_t dimensions = 0;
  int16_t marks[8];
  ASSERT_EQ(Export<MakeTable>("InflMakeTable")("[Decisions.xlsx]", 1, 2, "[Decisions.xlsx]Table", 8, &cells,
                                               &dimensions, marks),
            0);
  ASSERT_EQ(cells, 8);
  EXPECT_EQ(dimensions, 3);
  // Dimensions Result, Oil, Survey?: the first four rows are those without a survey.
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(marks[c], c < 4 ? 1 : 0);
    EXPECT_EQ(vexa::host::displayText(table.value(uint32_t(3 + c), 0)).empty(), c < 4);
  }
  EXPECT_EQ(vexa::host::displayText(table.value(3, 4)), "No survey");
  EXPECT_EQ(vexa::host::displayText(table.value(7, 4)), "Survey");
  EXPECT_EQ(vexa::host::displayText(table.value(5, 3)), "Dry");
}

}  // namespace
}  // namespace trees_test
