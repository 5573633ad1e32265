// A spreadsheet range read for a window: its values come in chunks of at most 1001 rows, one read of values per
// chunk, over a host of this process; the texts read loaded into a grid; rows of a grid shown and hidden.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <vexa/automation/variant.h>
#include <vexa/excelserver/excel_server.h>
#include <vexa/host/host.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>

#include "spread_util.h"

namespace vxkmodel {
namespace {

using vexa::automation::Argument;
using vexa::automation::CallKind;
using vexa::automation::Dispatch;
using vexa::automation::Variant;

// The worksheet of the range, writing down the rows of every block of it that is taken.
class WatchedSheet : public Dispatch {
 public:
  WatchedSheet(std::shared_ptr<Dispatch> inner, std::vector<int32_t>& blocks)
      : inner_(std::move(inner)), blocks_(blocks) {}
  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override {
    Variant result = inner_->invoke(member, kind, args);
    if (member == "Range") blocks_.push_back(get(*get(*result.toObject(), "Rows").toObject(), "Count").toInt32());
    return result;
  }

 private:
  std::shared_ptr<Dispatch> inner_;
  std::vector<int32_t>& blocks_;
};

// The range read, counting the cells asked of it (a read cell by cell asks for every one).
class WatchedRange : public Dispatch {
 public:
  explicit WatchedRange(std::shared_ptr<Dispatch> inner) : inner_(std::move(inner)) {}
  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override {
    if (member == "Worksheet")
      return Variant(std::make_shared<WatchedSheet>(inner_->invoke(member, kind, args).toObject(), blocks));
    if (member == "Cells") ++cellsAsked;
    return inner_->invoke(member, kind, args);
  }
  std::vector<int32_t> blocks;
  int cellsAsked = 0;

 private:
  std::shared_ptr<Dispatch> inner_;
};

TEST(SpreadUtilTest, ARangeIsReadInChunksOfAtMost1001RowsRowByRow) {
  vexa::host::Host host;
  vexa::host::Sheet& sheet = host.addWorkbook("Data.xlsx").addSheet("Data");
  for (uint32_t row = 0; row < 2500; ++row) {
    sheet.setValue(row, 1, vexa::host::Value(static_cast<double>(row + 1)));
    sheet.setValue(row, 2, vexa::host::Value("r" + std::to_string(row + 1)));
  }
  vexa::excelserver::NoAddinServices services;
  const auto excel = vexa::excelserver::makeApplication(host, services, [] {});
  const auto data =
      get(*get(*get(*excel, "ActiveWorkbook").toObject(), "Worksheets", {"Data"}).toObject(), "Range", {"B1:C2500"})
          .toObject();
  struct Case {
    const char* what;
    int32_t rows, columns;
    std::vector<int32_t> blocks;
  };
  const Case cases[] = {
      {"2500 rows", 2500, 2, {1001, 1001, 498}},
      {"1001 rows", 1001, 2, {1001}},
      {"1002 rows, the last alone", 1002, 1, {1001, 1}},
      {"one cell", 1, 1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchedRange range(data);
    const std::vector<Variant> values = SpreadUtil::RangeValues(range, c.rows, c.columns);
    EXPECT_EQ(range.blocks, c.blocks);
    EXPECT_EQ(range.cellsAsked, static_cast<int>(2 * c.blocks.size())) << "a chunk's two corners, no cell more";
    ASSERT_EQ(values.size(), static_cast<std::size_t>(c.rows * c.columns));
    for (const int32_t row : {1, 1001, 1002, c.rows}) {
      if (row > c.rows) continue;
      const auto at = static_cast<std::size_t>((row - 1) * c.columns);
      EXPECT_EQ(values[at], Variant(static_cast<double>(row))) << row;
      if (c.columns == 2) {
        EXPECT_EQ(values[at + 1], Variant("r" + std::to_string(row))) << row;
      }
    }
  }
}

// The range's texts row by row, three to a row: the pairs of its first two columns fill the grid's two columns;
// as a list its non-empty texts go column by column into the first; either stops at the grid's last row.
TEST(SpreadUtilTest, ARangeLoadsAsPairsOrAsAListAsFarAsTheGridReaches) {
  vexa::ui::testing::application();
  const std::vector<std::string> texts{"1", "a", "x", "2", "", "y", "", "b", "z", "4", "d", "w"};
  vexa::ui::Grid pairs;
  pairs.setMaxCols(2);
  pairs.setMaxRows(3);
  ASSERT_EQ(SpreadUtil::LoadTwoColumnRange(texts, 3, pairs), 0);
  std::vector<std::string> shown;
  for (int32_t row = 1; row <= 3; ++row)
    for (int32_t col = 1; col <= 2; ++col) shown.push_back(pairs.text(col, row));
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "a", "2", "", "", "b"}));
  vexa::ui::Grid untouched;
  untouched.setMaxCols(2);
  untouched.setMaxRows(3);
  EXPECT_EQ(SpreadUtil::LoadTwoColumnRange({"1", "2"}, 1, untouched), errors::InvalidReference) << "one column";
  EXPECT_EQ(untouched.text(1, 1), "");

  vexa::ui::Grid list;
  list.setMaxCols(1);
  list.setMaxRows(5);
  ASSERT_EQ(SpreadUtil::LoadRangeAsList(texts, 3, list), 0);
  shown.clear();
  for (int32_t row = 1; row <= 5; ++row) shown.push_back(list.text(1, row));
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "4", "a", "b"}));
}

TEST(SpreadUtilTest, RowsAreShownAndHiddenFromFirstToLast) {
  vexa::ui::testing::application();
  vexa::ui::Grid grid;
  grid.setMaxCols(2);
  grid.setMaxRows(6);
  SpreadUtil::ShowRows(grid, 2, 5, false);
  SpreadUtil::ShowRows(grid, 3, 4, true);
  std::vector<bool> hidden;
  for (int32_t row = 1; row <= 6; ++row) hidden.push_back(grid.rowHidden(row));
  EXPECT_EQ(hidden, (std::vector<bool>{false, true, false, false, true, false}));
}

}  // namespace
}  // namespace vxkmodel
