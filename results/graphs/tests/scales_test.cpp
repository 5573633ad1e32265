/*
 * Checks the arithmetic behind the axes with worked examples: rounding a data range to even steps,
 * picking the power of ten to show it in, counting ticks, and writing and reading numbers in
 * Basic's style. Two tests put the pieces together on a graph record, where a new range also
 * changes the scale power and, with it, the axis title or the delimiters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/scales.h"

namespace vxkrslts::graphs {
namespace {

TEST(NiceScale, WorkedExamples) {
  struct Case {
    double a, b, minimum, maximum, step;
  };
  // The ends move outward to whole steps: 12 to 47 in steps of 5 becomes 10 to 50. A range of
  // width zero is opened by the value's own size, so 3 gives 0 to 6 and -3 gives -6 to 0, while 0
  // has no size and gets -1 to 1.
  const Case cases[] = {{0, 31, 0, 35, 5},  {0, 62, 0, 70, 10}, {0, 100, 0, 100, 20},    {3, 3, 0, 6, 1},
                        {-3, -3, -6, 0, 1}, {0, 0, -1, 1, 0.5}, {0, 1000, 0, 1000, 200}, {12, 47, 10, 50, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " to " << c.b);
    const auto range = NiceScale(c.a, c.b);
    ASSERT_TRUE(range);
    EXPECT_DOUBLE_EQ(range->minimum, c.minimum);
    EXPECT_DOUBLE_EQ(range->maximum, c.maximum);
    EXPECT_DOUBLE_EQ(range->step, c.step);
  }
  EXPECT_FALSE(NiceScale(5, 4));
}

TEST(ScalePowerForRange, WorkedExamplesAndWidthZero) {
  EXPECT_EQ(ScalePowerForRange(0, 50000, false), 3.0f);
  EXPECT_EQ(ScalePowerForRange(0, 5, false), 0.0f);
  // The power need not be a multiple of three: a range this small gives -5.
  EXPECT_EQ(ScalePowerForRange(0, 0.0005, false), -5.0f);
  EXPECT_EQ(ScalePowerForRange(0, 5e7, false), 6.0f);
  EXPECT_EQ(ScalePowerForRange(0, 0.35, true), 0.0f);
  EXPECT_FALSE(ScalePowerForRange(4, 4, false));
}

TEST(ChooseScaleFactor, WorkedExamples) {
  struct Case {
    double minimum, maximum;
    int ticks, mode, power;
  };
  // 1e10 is shown with power 9, but 3e13 takes its own exponent, 13. 999.9 already gets 3, just as
  // 1000 does.
  const Case cases[] = {{0, 2500000, 6, 4, 6}, {0, 0.004, 5, 3, -3}, {0, 50, 6, 0, 0},  {0, 999.9, 2, 2, 3},
                        {0, 1000, 2, 2, 3},    {0, 3e13, 4, 1, 13},  {0, 1e10, 6, 6, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.minimum << " to " << c.maximum);
    // The maximum is passed before the minimum.
    const auto factor = ChooseScaleFactor(0, c.maximum, c.minimum, c.ticks);
    ASSERT_TRUE(factor);
    EXPECT_EQ(factor->mode, c.mode);
    EXPECT_EQ(factor->power, c.power);
  }
  EXPECT_FALSE(ChooseScaleFactor(0, 10, 0, 1));  // one tick: no step
}

TEST(AutoXTickCount, WorkedExamples) {
  // This is not the number of steps NiceScale makes: 0 to 100 has five steps of 20 there and gives
  // 4 here.
  EXPECT_EQ(AutoXTickCount(0, 100), 4);
  EXPECT_EQ(AutoXTickCount(-20, 100), 6);
  EXPECT_EQ(AutoXTickCount(0, 7), 7);
  EXPECT_EQ(AutoXTickCount(0, 0.5f), 4);
}

TEST(AutoScaleGraph, TakesTheNiceRangeWidenedWhenTheDataFitItExactly) {
  ResultGraphRecord r;
  r.graphType = kHistogram;
  r.xScalePower = 6;
  r.xAxisTitle = "Profit";
  r.yMax = 3;
  // The power from before the call is returned, as the record's own is overwritten with 0.
  const auto oldPower = AutoScaleGraph(r, 0, 100);
  EXPECT_EQ(oldPower, 6.0f);
  EXPECT_EQ(r.autoScaleX, -1);
  EXPECT_EQ(r.autoScaleY, -1);
  EXPECT_EQ(r.xAxisTitle, "");
  EXPECT_EQ(r.yMax, 0);
  EXPECT_FLOAT_EQ(r.xMin, -20);  // 0 and 100 are nice already: -0.0001 to 100.0001
  EXPECT_FLOAT_EQ(r.xMax, 120);
  // The widened range of 140 in steps of 20.
  EXPECT_EQ(r.xTickCount, 7);
  EXPECT_EQ(r.xScalePower, 0);
  ResultGraphRecord summary;
  summary.graphType = kSummaryGraph;
  EXPECT_FALSE(AutoScaleGraph(summary, 0, 100));
}

// An overlay or a new run takes the axis to millions: a delimiter placed at 150,000,000 stands at 150 on it.
TEST(SetDistributionRange, ANewScaleKeepsTheDelimitersWhereTheyStoodOnTheAxis) {
  ResultGraphRecord r;
  r.graphType = kHistogram;
  r.autoScaleX = -1;
  r.delimiter1Value = 1.5e8;
  r.delimiter2Value = 9e8;
  ASSERT_TRUE(SetDistributionRange(r, 0, 1143643000));
  EXPECT_EQ(r.xScalePower, 6);
  EXPECT_DOUBLE_EQ(r.delimiter1Value, 150);
  EXPECT_DOUBLE_EQ(r.delimiter2Value, 900);
  // Going back to power 0 multiplies by the same million, so 150 becomes 1.5e8 again.
  ASSERT_TRUE(SetDistributionRange(r, 0, 50));
  EXPECT_EQ(r.xScalePower, 0);
  EXPECT_DOUBLE_EQ(r.delimiter1Value, 1.5e8);
}

TEST(SyncScaleFactorCombo, BothDirections) {
  ScaleFactorCombo combo;
  // The last argument gives the direction: -1 shows the power in the combo, 0 reads it from there.
  EXPECT_FALSE(SyncScaleFactorCombo(combo, -6, -1));
  EXPECT_EQ(combo.text, "-6");
  EXPECT_EQ(combo.listIndex, 5);
  SyncScaleFactorCombo(combo, 4, -1);  // not listed: the index stays
  EXPECT_EQ(combo.text, "4");
  EXPECT_EQ(combo.listIndex, 5);
  // The list index wins over the text: index 5 still means -6 although the text says 4. The text
  // counts once the index is -1, as with "12" below.
  EXPECT_EQ(SyncScaleFactorCombo(combo, 0, 0), -6.0f);
  combo.listIndex = -1;
  combo.text = "12";
  EXPECT_EQ(SyncScaleFactorCombo(combo, 0, 0), 12.0f);
}

TEST(BasicNumbers, StrValAndRounding) {
  // A positive number has a space where the minus would stand, and the zero before the point is
  // dropped.
  EXPECT_EQ(Str(0.25), " .25");
  EXPECT_EQ(Str(-0.5), "-.5");
  EXPECT_EQ(Str(1000000), " 1000000");
  EXPECT_EQ(Str(0), " 0");
  EXPECT_EQ(Str(1e20), " 1E+20");
  EXPECT_EQ(Str(std::log10(1000.0)), " 3");
  EXPECT_EQ(StrSingle(103.5f), " 103.5");
  EXPECT_EQ(Val(" 12.5abc"), 12.5);
  EXPECT_EQ(Val("abc"), 0);
  EXPECT_EQ(Val("-.5"), -0.5);
  // A half goes to the even number, so 2.5 gives 2. Int goes down and Fix goes towards zero, which
  // differ below zero: -1.5 gives -2 and -1.
  EXPECT_EQ(CInt(2.5), 2);
  EXPECT_EQ(CInt(10.6), 11);
  EXPECT_EQ(Int(-1.5), -2);
  EXPECT_EQ(Fix(-1.5), -1);
}

// A value kept as a Single is written with the fewest digits that read back as it (the expected texts are those
// of printf at the least precision that reads back), not the Double expansion of its binary value.
TEST(BasicNumbers, ShortestStrWritesTheDigitsOfTheSingle) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1F, " .1"},
      {-0.25F, "-.25"},
      {1.0F / 3, " .33333334"},
      {0.0001234F, " .0001234"},
      {2.5e-5F, " 2.5E-05"},
      {119222.43F, " 119222.43"},
      {-260000.52F, "-260000.52"},
      {15000000.F, " 15000000"},
      {123456789.F, " 123456790"},
      {1e20F, " 1E+20"},
      {3.4028235e38F, " 3.4028235E+38"},
      {1e-45F, " 1E-45"},
      {0.F, " 0"},
  };
  // 123456789 shows the rule at work: the nearest Single is 123456792, but the eight digits
  // 12345679 already read back as it, so the text is 123456790 with a zero filled in.
  for (const auto& c : cases) EXPECT_EQ(ShortestStr(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace vxkrslts::graphs
