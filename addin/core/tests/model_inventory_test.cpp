// The inventory of input and output cells: tree building, shared range names, the order of inputs and
// outputs, and the index markers of working formulas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_formulas.h"
#include "data_sources.h"
#include "model_inventory.h"

namespace kestra {
namespace {

// Row and column count from zero, so (6, 1) is the cell written $B$7. The second member is 7 for
// each place made here, which leaves the sheet text, row and column to tell cells apart.
CellPlace Place(const std::string& sheet, uint32_t row, uint32_t column) { return {sheet, 7, row, column}; }

// A null name stands for an input without one. The properties keep the pointer and not a copy, so
// the string must still exist when they are passed to AddInput.
InputProperties Named(const std::string* name, bool collect = false) {
  InputProperties p;
  p.name = name;
  p.collect = collect;
  return p;
}

// GoogleTest builds a new fixture for each test, so the inventory starts empty and creation
// indexes start again at 0.
class InventoryTest : public ::testing::Test {
 protected:
  ModelInventory inventory_;
};

TEST_F(InventoryTest, OneCellWithTwoInputsAndAnOutputIsOneRecord) {
  const auto place = Place("[Book1.xls]Sheet1", 6, 1);
  inventory_.AddInput(place, {1, 17}, Named(nullptr), "=f", "=f");
  const std::string name = "Cost";
  inventory_.AddInput(place, {18, 30}, Named(&name), "=f", "=f");
  inventory_.AddOutput({31, 43}, place, nullptr, nullptr, "", "=f", "=f");
  // Three additions at an equal place give one cell, and the cell counts once under inputs
  // although it holds two of them.
  EXPECT_EQ(inventory_.cellCount, 1);
  EXPECT_EQ(inventory_.cellsWithInputs, 1);
  EXPECT_EQ(inventory_.cellsWithOutputs, 1);
  const InventoryCell& cell = inventory_.LastCell();
  ASSERT_EQ(cell.inputs.size(), 2u);
  EXPECT_TRUE(cell.inputs[0]->hasNoName);
  EXPECT_FALSE(cell.inputs[1]->hasNoName);
  // Creation indexes run through the whole inventory from 0 and do not restart per cell; this is
  // the second input added.
  EXPECT_EQ(cell.inputs[1]->creationIndex, 1);
  // The sheet text went in without quotes, and the full address adds them.
  EXPECT_EQ(CellFullAddress(cell), "'[Book1.xls]Sheet1'!$B$7");
  EXPECT_EQ(cell.sheet->workbook->name, "Book1.xls");
}

TEST_F(InventoryTest, QuotedSheetNamesAndSheetOrderFollowTheScan) {
  inventory_.AddInput(Place("'[My Book.xls]Z sheet'", 0, 0), {1, 5}, Named(nullptr), "", "");
  inventory_.AddInput(Place("'[My Book.xls]A sheet'", 0, 0), {1, 5}, Named(nullptr), "", "");
  inventory_.AddInput(Place("[Other.xls]S", 0, 0), {1, 5}, Named(nullptr), "", "");
  // A workbook met again after another gets a second record.
  inventory_.AddInput(Place("'[My Book.xls]A sheet'", 3, 0), {1, 5}, Named(nullptr), "", "");
  const auto& books = inventory_.workbooks();
  ASSERT_EQ(books.size(), 3u);
  EXPECT_EQ(books[0]->name, "My Book.xls");
  // The first two additions follow each other in one workbook, so they share its record, with a
  // sheet record for each.
  ASSERT_EQ(books[0]->sheets.size(), 2u);
  // Z stays ahead of A: sheets keep the order in which they were met and are not sorted by name.
  EXPECT_EQ(books[0]->sheets[0]->name, "Z sheet");
  EXPECT_EQ(books[0]->sheets[1]->name, "A sheet");
  EXPECT_EQ(books[0]->sheets[1]->index, 1);
  EXPECT_EQ(books[2]->name, "My Book.xls");
}

TEST_F(InventoryTest, PositionTexts) {
  const std::string range = "R";
  // The leading integer of the text counts and whatever follows it is dropped, so "12ab" gives 12.
  // Text with no leading number gives kNoPositionInRange, a number too large for int32_t stops at
  // 2147483647, and without a range name the position is 0 whatever the text says.
  const struct {
    const char* text;
    bool inRange;
    int32_t position;
  } cases[] = {{"3", true, 3},
               {"12ab", true, 12},
               {" -4", true, -4},
               {"", true, kNoPositionInRange},
               {"x1", true, kNoPositionInRange},
               {"3", false, 0},
               {"99999999999", true, 2147483647}};
  for (const auto& c : cases) {
    const InventoryOutput& output =
        inventory_.AddOutput({0, 1}, Place("[B]S", 0, 0), nullptr, c.inRange ? &range : nullptr, c.text, "", "");
    EXPECT_EQ(output.positionInRange, c.position) << c.text;
  }
}

TEST_F(InventoryTest, RangeNamesSharedAcrossWorkbooksAreMarkedAndSortFirst) {
  // "Profit" and "profit" differ only in case and must count as one shared name.
  const std::string profit = "Profit", profitLower = "profit", cost = "Cost", a = "A", b = "B", c = "C";
  inventory_.AddOutput({0, 1}, Place("[Book1]S", 0, 0), nullptr, nullptr, "", "", "");  // plain
  inventory_.AddOutput({0, 1}, Place("[Book1]S", 1, 0), nullptr, &cost, "2", "", "");
  // Position 1 is added after position 2, so the expected order of the Cost outputs can't come
  // from the order of creation.
  inventory_.AddOutput({0, 1}, Place("[Book1]S", 2, 0), nullptr, &cost, "1", "", "");
  inventory_.AddOutput({0, 1}, Place("[Book1]S", 3, 0), nullptr, &profit, "1", "", "");
  for (const std::string* name : {&a, &b, &c})
    inventory_.AddOutput({0, 1}, Place("[Book1]S", 4, 0), nullptr, name, "", "", "");
  inventory_.AddOutput({0, 1}, Place("[Book2]S", 0, 0), nullptr, &profitLower, "2", "", "");
  // Book2 gets the three names in reverse, so A, B, C in the result shows sorting by name.
  for (const std::string* name : {&c, &b, &a})
    inventory_.AddOutput({0, 1}, Place("[Book2]S", 1, 0), nullptr, name, "", "", "");
  // Marking comes before the sort, because names found in several workbooks have to lead the
  // order.
  ASSERT_EQ(inventory_.MarkSharedRangeNames(), 0);
  inventory_.SortAndNumber(false);
  const auto& outputs = inventory_.outputs();
  std::vector<std::string> order;
  for (const InventoryOutput* o : outputs) {
    order.push_back(o->cell->sheet->workbook->name + ":" + (o->inRange ? o->rangeName : "-") + ":" +
                    std::to_string(o->positionInRange));
    // The name was pushed just above, so size() - 1 is this output's own place in the sorted list.
    EXPECT_EQ(o->index, static_cast<int32_t>(order.size() - 1));
  }
  // Shared names come first, by name and then by workbook; next the names of a single workbook, by
  // position; last the output without a range, though it was added first. 2147483647 is the value
  // of kNoPositionInRange, given here by the empty position texts.
  const std::vector<std::string> expected = {"Book1:A:2147483647", "Book2:A:2147483647", "Book1:B:2147483647",
                                             "Book2:B:2147483647", "Book1:C:2147483647", "Book2:C:2147483647",
                                             "Book1:Profit:1",     "Book2:profit:2",     "Book1:Cost:1",
                                             "Book1:Cost:2",       "Book1:-:0"};
  EXPECT_EQ(order, expected);
  // Place 8 is Book1:Cost:1. Cost occurs twice, but within one workbook, which does not make it
  // shared.
  EXPECT_FALSE(outputs[8]->rangeNameInSeveralWorkbooks);
}

TEST_F(InventoryTest, CollectInputsComeFirstOnlyWhenAsked) {
  inventory_.AddInput(Place("[B]S", 5, 0), {0, 1}, Named(nullptr), "", "");
  inventory_.AddInput(Place("[B]S", 9, 0), {0, 1}, Named(nullptr, true), "", "");
  inventory_.AddInput(Place("[A]S", 0, 0), {0, 1}, Named(nullptr), "", "");
  inventory_.SortAndNumber(false);
  // Without the flag the collect property has no effect on the order: the [A]S input, created
  // last, leads because of its cell's place.
  EXPECT_EQ(inventory_.inputs()[0]->creationIndex, 2);
  // Sorting again is allowed and numbers the inputs anew. The collect input (1) now leads, and the
  // others follow by place: 2, then 0.
  inventory_.SortAndNumber(true);
  EXPECT_EQ(inventory_.inputs()[0]->creationIndex, 1);
  EXPECT_EQ(inventory_.inputs()[1]->creationIndex, 2);
  EXPECT_EQ(inventory_.inputs()[2]->index, 2);
}

TEST_F(InventoryTest, ClearEmptiesEverything) {
  inventory_.AddInput(Place("[B]S", 5, 0), {0, 1}, Named(nullptr), "", "");
  inventory_.ClearInventory();
  EXPECT_TRUE(inventory_.workbooks().empty() && inventory_.inputs().empty() && inventory_.outputs().empty());
  // None of these counts can be negative, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(inventory_.cellCount + inventory_.cellsWithInputs + inventory_.cellsWithOutputs, 0);
  int calls = 0;
  // The comma expression counts the call and then returns 0.
  inventory_.ForEachCell([&](ModelInventory&, InventoryCell&) -> int16_t { return ++calls, 0; });
  EXPECT_EQ(calls, 0);
}

TEST(IndexMarkerTest, MarkersAreReplacedWholeAndEveryTime) {
  InventoryCell cell;
  // A marker is the character \x01 followed by the index. The literals are split after \x01
  // because a hex escape takes in every hex digit that follows, so "\x011" would be read as one
  // character.
  cell.workingFormula =
      "=f(\x01"
      "1,x)+f(\x01"
      "10,y)+g(\x01"
      "1,z)";
  // Index 1 must not match the start of the marker for 10, which would leave a stray 0 behind.
  ReplaceIndexMarker(cell, 1, 10);
  EXPECT_EQ(cell.workingFormula,
            "=f(10,x)+f(\x01"
            "10,y)+g(10,z)");
  // The 10s written by the first replacement carry no \x01 any more, so only the marker still open
  // in the second call becomes 3.
  ReplaceIndexMarker(cell, 10, 3);
  EXPECT_EQ(cell.workingFormula, "=f(10,x)+f(3,y)+g(10,z)");
}

TEST(NormalizedAddressTest, OneCellWhateverItsSpelling) {
  // The normal form is upper case, with quotes around the sheet, no dollar signs and no leading
  // zeros in the row.
  const std::string expected = "'[PLAN.XLS]MODEL'!B7";
  for (const char* text :
       {"[Plan.xls]Model!$B$7", "'[PLAN.XLS]MODEL'!B7", "[plan.xls]model!b7", "'[Plan.xls]Model'!B$07"})
    EXPECT_EQ(NormalizedAddress(text), expected) << text;
  // A doubled quote inside the quoted sheet name comes out as a single one.
  EXPECT_EQ(NormalizedAddress("'[A b.xls]It''s'!$C$10"), "'[A B.XLS]IT'S'!C10");
  // A range, a defined name and a row without a column are not single cells, and each gives an
  // empty text.
  for (const char* text : {"[Plan.xls]Model!B7:C8", "[Plan.xls]Model!Total", "[Plan.xls]Model!7"})
    EXPECT_EQ(NormalizedAddress(text), "") << text;
}

TEST(TextSliceTest, ClampsToTheText) {
  // The end is exclusive: characters 1 to 10 are the name, and 11 is the parenthesis.
  EXPECT_EQ(TextSlice("=VexaNormal(1,2)", 1, 11), "VexaNormal");
  EXPECT_EQ(TextSlice("abc", 2, 99), "c");
  // A start past the text, here also past the end asked for, gives an empty slice.
  EXPECT_EQ(TextSlice("abc", 5, 1), "");
}

}  // namespace
}  // namespace kestra
