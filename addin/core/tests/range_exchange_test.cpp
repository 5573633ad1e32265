// The range exchange in the host: blocks larger than one write call are split into whole rows of at most 256
// cells, read back in the same order, and the write method follows the measured call rate.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>
#include <vexa/xll/host_link.h>

#include "exports.h"
#include "range_exchange.h"

namespace kestra {
namespace {

using vexa::host::Value;

// Counts the host's xlSet calls on their way to the host.
class CountingLink : public vexa::xll::HostLink {
 public:
  CountingLink() : host_(vexa::xll::setHostLink(this)) {}
  ~CountingLink() override { vexa::xll::setHostLink(host_); }
  int call(int function, LPXLOPER result, int count, LPXLOPER* args) override {
    if (function == xlSet) ++sets;
    if (function == xlFree) ++frees;
    return host_->call(function, result, count, args);
  }
  uintptr_t setWindowsHook(int kind, HOOKPROC procedure) override { return host_->setWindowsHook(kind, procedure); }
  int unhookWindowsHook(uintptr_t hook) override { return host_->unhookWindowsHook(hook); }
  int sets = 0;
  int frees = 0;

 private:
  vexa::xll::HostLink* host_;
};

uint32_t fakeNow = 0;
uint32_t FakeTicks() { return fakeNow; }

class RangeExchangeTest : public ::testing::Test {
 protected:
  RangeExchangeTest() {
    auto& book = host_.addWorkbook("Model.xlsx");
    sheet_ = &book.addSheet("Data");
    book.defineName("Inputs", "=Data!$L$1:$L$3");
    SetRangeExchangeTickSource(&FakeTicks);
    fakeNow = 1000;
  }
  ~RangeExchangeTest() override {
    for (int set = 0; set < 3; ++set) KestraSetNumRanges(set, 0);
    SetRangeExchangeTickSource(nullptr);
  }

  vexa::win::testing::TestEnvironment env_;
  vexa::host::Host host_;
  vexa::xll::Application application_{host_};
  vexa::host::Sheet* sheet_ = nullptr;
};

TEST_F(RangeExchangeTest, BlocksLargerThanOneCallAreWrittenInWholeRowsAndReadBackInOrder) {
  ASSERT_EQ(KestraSetNumRanges(1, 2), 0);
  ASSERT_EQ(KestraDefineRangeAddr(1, 0, "[Model.xlsx]Data!A1:J100"), 0);
  ASSERT_EQ(KestraDefineRangeAddr(1, 1, "[Model.xlsx]Inputs"), 0);  // a defined name of a range
  std::vector<double> values(1003);
  std::iota(values.begin(), values.end(), 1.0);

  CountingLink link;
  ASSERT_EQ(KestraGetSetRange(1, 1, values.data()), 0);  // the first write measures the block method
  EXPECT_FALSE(RangeExchangeWritesCellByCell(1));
  EXPECT_EQ(link.sets, 4 + 1) << "10 columns: blocks of 25 rows; the three cells in one block";
  EXPECT_EQ(sheet_->value(0, 0), Value(1.0));
  EXPECT_EQ(sheet_->value(0, 9), Value(10.0));
  EXPECT_EQ(sheet_->value(99, 9), Value(1000.0));
  EXPECT_EQ(sheet_->value(2, 11), Value(1003.0));

  sheet_->setValue(0, 0, Value(true));
  sheet_->setValue(0, 1, Value(std::string("text")));
  std::vector<double> read(1003, 99.0);
  ASSERT_EQ(KestraGetSetRange(1, 0, read.data()), 0);
  values[0] = -1.0;  // true
  values[1] = 0.0;   // anything not a number
  EXPECT_EQ(read, values);
}

TEST_F(RangeExchangeTest, WritingKeepsTheMethodThatMadeMoreCallsPerSecond) {
  ASSERT_EQ(KestraSetNumRanges(0, 1), 0);
  ASSERT_EQ(KestraDefineRangeAddr(0, 0, "[Model.xlsx]Data!A1:B2"), 0);
  std::vector<double> values{1, 2, 3, 4};
  CountingLink link;
  auto writeCalls = [&](int calls, uint32_t millisecondsEach) {
    for (int i = 0; i < calls; ++i) {
      ASSERT_EQ(KestraGetSetRange(0, 1, values.data()), 0);
      fakeNow += millisecondsEach;
    }
  };
  // Set up cell by cell; the first call measures blocks: 10 calls in 5010 ms, faster than nothing yet.
  EXPECT_TRUE(RangeExchangeWritesCellByCell(0));
  writeCalls(10, 501);
  EXPECT_FALSE(RangeExchangeWritesCellByCell(0));
  writeCalls(1, 0);  // more than 5 s after the start: blocks are kept; the next measurement comes at 20 calls
  writeCalls(9, 1);
  EXPECT_FALSE(RangeExchangeWritesCellByCell(0));
  // Call 21 tries cell by cell, which writes no cell that holds its value already.
  writeCalls(1, 1);
  EXPECT_TRUE(RangeExchangeWritesCellByCell(0));
  link.sets = 0;
  writeCalls(1, 6000);
  EXPECT_EQ(link.sets, 0);
  // Two calls in 6 s make fewer calls per millisecond than the blocks made: back to blocks.
  writeCalls(1, 0);
  EXPECT_FALSE(RangeExchangeWritesCellByCell(0));
  EXPECT_EQ(link.sets, 1) << "one block";
}

TEST_F(RangeExchangeTest, CellByCellWritesOnlyTheCellsThatChange) {
  ASSERT_EQ(KestraSetNumRanges(2, 1), 0);
  ASSERT_EQ(KestraDefineRangeAddr(2, 0, "[Model.xlsx]Data!C1:C3"), 0);
  std::vector<double> values{5, 6, 7};
  ASSERT_EQ(KestraGetSetRange(2, 1, values.data()), 0);  // blocks, while measuring
  fakeNow += 6000;
  CountingLink link;
  values[1] = 60;
  ASSERT_EQ(KestraGetSetRange(2, 1, values.data()), 0);  // the measurement ends: blocks are kept
  ASSERT_FALSE(RangeExchangeWritesCellByCell(2));
  // The next measurement (at 2 calls) tries cell by cell.
  link.sets = 0;
  values[2] = 70;
  ASSERT_EQ(KestraGetSetRange(2, 1, values.data()), 0);
  ASSERT_TRUE(RangeExchangeWritesCellByCell(2));
  EXPECT_EQ(link.sets, 1);
  EXPECT_EQ(sheet_->value(1, 2), Value(60.0));
  EXPECT_EQ(sheet_->value(2, 2), Value(70.0));
}

// The spreadsheet made the reference of a range: defined again, the range gives the old one back.
TEST_F(RangeExchangeTest, ARangeDefinedAgainGivesItsOldReferenceBack) {
  ASSERT_EQ(KestraSetNumRanges(0, 1), 0);
  ASSERT_EQ(KestraDefineRangeAddr(0, 0, "[Model.xlsx]Data!A1:B2"), 0);
  CountingLink link;
  ASSERT_EQ(KestraDefineRangeAddr(0, 0, "[Model.xlsx]Data!C1"), 0);
  EXPECT_EQ(link.frees, 1);
  double values[] = {8};
  ASSERT_EQ(KestraGetSetRange(0, 1, values), 0);
  EXPECT_EQ(sheet_->value(0, 2), Value(8.0));
  EXPECT_TRUE(sheet_->value(0, 0).isEmpty());
}

TEST_F(RangeExchangeTest, Errors) {
  double value = 0;
  struct Case {
    const char* what;
    int16_t got;
    int16_t code;
  };
  const Case unallocated[] = {
      {"define in a set never allocated", KestraDefineRangeAddr(0, 0, "[Model.xlsx]Data!A1"), -1},
      {"get from it", KestraGetSetRange(0, 0, &value), -1},
      {"a set index out of the three", KestraSetNumRanges(3, 1), -1},
  };
  for (const Case& c : unallocated) EXPECT_EQ(c.got, c.code) << c.what;
  ASSERT_EQ(KestraSetNumRanges(0, 2), 0);
  const Case allocated[] = {
      {"index = count", KestraDefineRangeAddr(0, 2, "[Model.xlsx]Data!A1"), -3},
      {"negative index", KestraDefineRangeAddr(0, -1, "[Model.xlsx]Data!A1"), -3},
      {"no reference and no name of one", KestraDefineRangeAddr(0, 0, "no such range"), -2},
      {"an undefined range is skipped", KestraGetSetRange(0, 0, &value), 0},
      {"freeing", KestraSetNumRanges(0, 0), 0},
      {"a freed set", KestraGetSetRange(0, 1, &value), -1},
  };
  for (const Case& c : allocated) EXPECT_EQ(c.got, c.code) << c.what;
}

}  // namespace
}  // namespace kestra
