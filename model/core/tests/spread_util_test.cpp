// A spreadsheet range read for a window: its values come in chunks of at most 1001 rows, one read of values per
// chunk, over a host of this process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <vexa/automation/variant.h>
#include <vexa/excelserver/excel_server.h>
#include <vexa/host/host.h>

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

}  // namespace
}  // namespace vxkmodel
