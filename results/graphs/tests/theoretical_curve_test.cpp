/*
 * Checks how the text of a distribution function becomes figures, a curve and a drawn graph. The
 * text tests call the parser alone, handing it small lambdas in place of a spreadsheet. The
 * fixture tests start the engine with its density library and compare what the curve object
 * returns with direct engine calls or known figures of N(10, 2). Both routes go through one handle
 * and its sampling word, so a test sets the word before a direct call and reads it back after a
 * call that must restore it. The last test carries the curve through to the bars in the drawing
 * log and the exported files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine_fixture.h"
#include "graph_run.h"
#include "vexa/ui/testing.h"
#include "vxk/distributions.h"
#include "vxkrslts/graphs/graph_export.h"
#include "vxkrslts/graphs/theoretical_curve.h"

namespace vxkrslts::graphs::testing {
namespace {

using vexa::charts::DrawKind;

// The list separator also divides the values inside braces, so both separators must be known
// before a text can be split: with ',' as decimal and ';' as list, "Normal(10,5;2)" gives 10.5 and
// 2, not three arguments.
TEST(FunctionText, ArgumentsArraysAndLocaleSeparators) {
  struct Case {
    const char* text;
    char decimal, list;
    const char* name;
    std::vector<double> values;
    // Expected length of each braced array in order. Plain numbers go to values instead, so the
    // Cumul row has {0, 10} there and two arrays of 2.
    std::vector<std::size_t> arrays;
  };
  const Case cases[] = {
      {"Normal(10,2)", '.', ',', "Normal", {10, 2}, {}},
      {"Normal(10,5;2)", ',', ';', "Normal", {10.5, 2}, {}},
      {"Binomial(10.6,0.5)", '.', ',', "Binomial", {10.6, 0.5}, {}},
      {"Discrete({1,2,3},{0.2,0.5,0.3})", '.', ',', "Discrete", {}, {3, 3}},
      {"Discrete({1;2;3};{0,2;0,5;0,3})", ',', ';', "Discrete", {}, {3, 3}},
      {"Cumul(0,10,{-1,2},{0.5,1})", '.', ',', "Cumul", {0, 10}, {2, 2}},
      // Each array keeps its own length; the engine refuses arrays of different lengths itself.
      {"Discrete({1,2,3},{0.5,0.5})", '.', ',', "Discrete", {}, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedFunction parsed = parseFunctionText(c.text, c.decimal, c.list);
    EXPECT_EQ(parsed.refusal, "");
    EXPECT_EQ(parsed.name, c.name);
    EXPECT_EQ(parsed.values, c.values);
    std::vector<std::size_t> sizes;
    for (const auto& array : parsed.arrays) sizes.push_back(array.size());
    EXPECT_EQ(sizes, c.arrays);
  }
  // The table compares array lengths only, so one text is parsed again to check the contents, a
  // negative value among them.
  const ParsedFunction cumul = parseFunctionText("Cumul(0,10,{-1,2},{0.5,1})", '.', ',');
  EXPECT_EQ(cumul.arrays[0], (std::vector<double>{-1, 2}));
}

TEST(FunctionText, RefusedTextsSayWhy) {
  // The loop writes 0 to 203, which is 204 values and one more than an array may hold.
  std::string many = "Duniform({";
  for (int i = 0; i < 204; ++i) many += (i ? "," : "") + std::to_string(i);
  many += "})";
  // The last comma stands before 203, so the cut drops that value with the closing "})", which is
  // then put back. The two texts sit on either side of the limit.
  std::string most = many.substr(0, many.rfind(',')) + "})";  // 203 values
  struct Case {
    std::string text;
    const char* reason;
  };
  // No spreadsheet callbacks are passed here, so a cell, a formula such as 5-3 and a range are all
  // refused; the parser does no arithmetic of its own.
  const Case cases[] = {{"Normal(10,A1)", "Argument 2 (A1) is not a number."},
                        {"Normal(5-3,1)", "Argument 1 (5-3) is not a number."},
                        {many, "An array holds more than 203 values."},
                        {"Discrete(A1:A3,B1:B3)", "Its cell ranges have no values here."},
                        {"Normal", "The function has no argument list."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseFunctionText(c.text, '.', ',').refusal, std::string("Can't graph this function...\r\r") + c.reason);
  }
  const ParsedFunction full = parseFunctionText(most, '.', ',');
  EXPECT_EQ(full.refusal, "");
  EXPECT_EQ(full.arrays[0].size(), 203u);
  // An exponent is read as part of the number and a blank after the separator is skipped.
  EXPECT_EQ(parseFunctionText("Normal(1E1, 2)", '.', ',').values, (std::vector<double>{10, 2}));
}

// Arguments that are no numbers go to the spreadsheet, cells and formulas alike; ranges give the arrays; a
// reference into another book is never handed over.
TEST(FunctionText, ArgumentsThatAreNoNumbersAreWorkedOutByTheSpreadsheet) {
  std::vector<std::string> asked;
  // Each question is noted before it is answered, so the list also shows those that got no number.
  // An empty optional is the answer for a cell without one.
  const CellValue cells = [&](const std::string& argument) -> std::optional<double> {
    asked.push_back(argument);
    if (argument == "B3" || argument == "$B$3") return 10;
    if (argument == "B4") return 2;
    if (argument == "B3*2") return 20;
    return std::nullopt;
  };
  const RangeValues ranges = [&](const std::string& range) -> std::optional<std::vector<double>> {
    asked.push_back(range);
    if (range == "A1:A3") return std::vector<double>{1, 2, 3};
    if (range == "B1:B3") return std::vector<double>{0.2, 0.5, 0.3};
    return std::nullopt;
  };
  // A leading "=" and the prefix before Normal do not keep the arguments from being read.
  EXPECT_EQ(parseFunctionText("=VexaNormal(B3,B4)", '.', ',', false, cells).values, (std::vector<double>{10, 2}));
  EXPECT_EQ(parseFunctionText("Normal($B$3, 1.5)", '.', ',', false, cells).values, (std::vector<double>{10, 1.5}));
  // A formula is handed over whole: the lambda is asked for "B3*2" and answers 20, with no
  // separate question for B3.
  EXPECT_EQ(parseFunctionText("Normal(B3*2, B4)", '.', ',', false, cells).values, (std::vector<double>{20, 2}));
  const ParsedFunction discrete = parseFunctionText("Discrete(A1:A3, B1:B3)", '.', ',', false, cells, ranges);
  EXPECT_EQ(discrete.refusal, "");
  EXPECT_EQ(discrete.arrays, (std::vector<std::vector<double>>{{1, 2, 3}, {0.2, 0.5, 0.3}}));
  struct Case {
    std::string text;
    std::string reason;
    // The exact questions expected, in order. With C1:C3 the first range is asked for and answered
    // before the second fails; with the other book's range nothing is asked, not even B1:B3,
    // because parsing ends at the first refusal.
    std::vector<std::string> asked;
  };
  const Case refused[] = {
      {"Normal(C1,1)", "Cell C1 holds no number.", {"C1"}},
      {"Normal(Sheet2!B3,1)", "Argument 1 (Sheet2!B3) gives no number in the input's sheet.", {"Sheet2!B3"}},
      {"Normal(Price,1)", "Argument 1 (Price) gives no number in the input's sheet.", {"Price"}},
      {"Normal([Other.xlsx]Sheet1!B3,1)", "Argument 1 ([Other.xlsx]Sheet1!B3) refers to another workbook.", {}},
      {"Discrete(A1:A3,C1:C3)", "The range C1:C3 holds no numbers.", {"A1:A3", "C1:C3"}},
      {"Discrete([Other.xlsx]S!A1:A3,B1:B3)", "The range [Other.xlsx]S!A1:A3 holds no numbers.", {}}};
  for (const Case& c : refused) {
    // The lambdas add to one shared list, so what the previous case asked must go first.
    asked.clear();
    EXPECT_EQ(parseFunctionText(c.text, '.', ',', false, cells, ranges).refusal,
              "Can't graph this function...\r\r" + c.reason)
        << c.text;
    EXPECT_EQ(asked, c.asked) << c.text;
  }
}

// The engine with its real density library; no run.
class TheoreticalCurveTest : public vxk::testing::EngineTest {
 protected:
  // The folder is prepared without a density library because create_symlink throws when the name
  // already exists. The link is in place before init, and the graph engine needs the handle that
  // init returns.
  TheoreticalCurveTest() {
    vexa::ui::testing::application();
    prepareSystemFolder(vxk::testing::DensityLibrary::Missing);
    std::filesystem::create_symlink(env_.binDirectory() / "DENSLIB32.so", systemFolder_ / "DENSLIB32.so");
    handle_ = engine().init(0);
    graphEngine_ = std::make_unique<GraphEngine>(engine().library, handle_);
    // The tests address these from 1: the first can be computed, the second has an argument that
    // is no number, and the third has a name outside the tables.
    data_.inputFunctions = {
        {"Normal(10,2)", "Sales", "D4"}, {"Normal(10,A1)", "Costs", "D5"}, {"Custom(1)", "X", "D6"}};
    theory_ = std::make_unique<TheoreticalCurve>(*graphEngine_, data_);
  }
  ~TheoreticalCurveTest() override { engine().free(handle_); }

  int16_t word() { return ENGINE_EXPORT(VXK4_GetSamplingType)(handle_); }
  void setWord(int16_t w) { ENGINE_EXPORT(VXK_SetSamplingType)(handle_, static_cast<uint16_t>(w)); }

  int32_t handle_ = 0;
  std::unique_ptr<GraphEngine> graphEngine_;
  GraphData data_;
  std::unique_ptr<TheoreticalCurve> theory_;
};

// Each call starts from a different word, so putting back one fixed value would not pass.
TEST_F(TheoreticalCurveTest, StatisticsAndProbabilityAreTheEnginesAndTheWordIsRestoredExactly) {
  setWord(kSamplingLatinHypercube);
  TheoreticalStatistics s;
  double p = 0;
  ASSERT_FALSE(theory_->statistics(1, s));
  EXPECT_EQ(word(), kSamplingLatinHypercube);
  // The call above restored Latin hypercube, so the word must be set to the summary by hand before
  // the engine is asked directly; elements 1 and 2 are then the minimum and maximum.
  setWord(kSamplingSummary);
  const SampleResultArray* direct = ENGINE_EXPORT(Normal)(handle_, 0, 10, 2);
  EXPECT_EQ(s.minimum, vxk::testing::Element(direct, 1));
  EXPECT_EQ(s.maximum, vxk::testing::Element(direct, 2));
  EXPECT_DOUBLE_EQ(s.mean, 10);
  EXPECT_DOUBLE_EQ(s.standardDeviation, 2);
  EXPECT_DOUBLE_EQ(s.variance, 4);
  EXPECT_NEAR(s.skewness, 0, 1e-12);
  EXPECT_NEAR(s.kurtosis, 3, 1e-12);
  // The values at 5 %, 50 % and 95 % of N(10, 2).
  EXPECT_NEAR(s.percentiles[0], 10 - 1.644854 * 2, 1e-5);
  // Entry i stands for 5 * (i + 1) percent: entry 0 is 5 %, entry 9 is 50 % and entry 18 is 95 %.
  EXPECT_NEAR(s.percentiles[9], 10, 1e-9);
  EXPECT_NEAR(s.percentiles[18], 10 + 1.644854 * 2, 1e-5);
  // A name outside the tables leaves the figures as they were.
  TheoreticalStatistics untouched;
  untouched.mean = 7;
  // An unknown name is no refusal: the result is empty just as after success, so a caller can tell
  // only by the figures being unchanged.
  EXPECT_FALSE(theory_->statistics(3, untouched));
  EXPECT_EQ(untouched.mean, 7);
  setWord(kSamplingExpectedValue);
  ASSERT_FALSE(theory_->probability(1, 12, p));
  // 12 lies one standard deviation above the mean, (12 - 10) / 2 = 1, and the normal distribution
  // has 0.8413 of its probability below that.
  EXPECT_NEAR(p, 0.841344746, 1e-6);
  EXPECT_EQ(word(), kSamplingExpectedValue);
  // A name outside the tables calls nothing and changes nothing.
  p = 7;
  EXPECT_FALSE(theory_->probability(3, 12, p));
  EXPECT_EQ(p, 7);
  EXPECT_EQ(word(), kSamplingExpectedValue);
}

TEST_F(TheoreticalCurveTest, RefusedWhileASimulationRunsWithoutTouchingTheWord) {
  setWord(kSamplingMonteCarlo);
  // The flag alone stands for a run. Clearing it below and asking again shows that it was the only
  // cause of the refusal.
  ENGINE_EXPORT(VXK4_BusyFlag)(handle_, 1);
  double p = 7;
  const auto refusal = theory_->probability(1, 12, p);
  // This has to be an ASSERT, since the next line dereferences the result.
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, "Can't graph this function...\r\rA simulation is running.");
  EXPECT_EQ(p, 7);
  EXPECT_EQ(word(), kSamplingMonteCarlo);
  ENGINE_EXPORT(VXK4_BusyFlag)(handle_, 0);
  EXPECT_FALSE(theory_->probability(1, 12, p));
  EXPECT_EQ(word(), kSamplingMonteCarlo);
}

TEST_F(TheoreticalCurveTest, CurvePointsAreTheEnginesCurveOverTheGraphsRange) {
  ResultGraphRecord r;
  r.xMin = 4;
  r.xMax = 16;
  r.binCount = 20;
  r.graphType = kHistogram;
  PointList points;
  ASSERT_FALSE(theory_->curve(1, r, points));
  // The engine answers with a curve only under this word, and the range and bin count must be set
  // before the function is called.
  setWord(kSamplingCurve);
  ENGINE_EXPORT(VXK_SetPdfParms)(handle_, 4, 16, 20, 0);
  const SampleResultArray* direct = ENGINE_EXPORT(Normal)(handle_, 0, 10, 2);
  // Positions and heights are interleaved: point 1 is in elements 2 and 5, point 2 in 4 and 7.
  for (int j = 1; j <= 20; ++j) {
    EXPECT_DOUBLE_EQ(points.x(j), vxk::testing::Element(direct, 2 * j));
    EXPECT_DOUBLE_EQ(points.y(j), vxk::testing::Element(direct, 2 * j + 3));
  }
  // Points 1 to 20 are the left edges of bins 0.6 wide, so point 11 is at 4 + 10 * 0.6 = 10. Point
  // 21 closes the outline at the right end with the last bin's height.
  EXPECT_DOUBLE_EQ(points.x(21), 16);
  EXPECT_DOUBLE_EQ(points.y(21), points.y(20));
  // The probability of each bin: from 10 to 10.6 under N(10, 2).
  EXPECT_NEAR(points.y(11), 0.5 * std::erf(0.3 / std::sqrt(2.0)), 1e-6);
}

TEST_F(TheoreticalCurveTest, TheInputFunctionsGraphShowsTheCurveOrIsRefused) {
  GraphRegistry graphs;
  vexa::charts::GraphicsServer server;
  vexa::charts::GraphControl control(server, 800, 500);
  GraphWindow window;
  window.control = &control;
  const int32_t index = graphs.createGraph();
  ResultGraphRecord& r = graphs.record(index);
  // The defaults come first so that the settings below are not overwritten by them.
  applyDistributionDefaults(r, DisplayDefaults{});
  r.variableKind = kInputFunction;
  r.variableIndex = r.variableNumber = 1;
  r.xMin = 4;
  r.xMax = 16;
  r.xTickCount = 6;
  graphs.commitGraph(index);
  DistributionGraph graph(*graphEngine_, data_, graphs, theory_.get());
  graph.draw(window, true);
  EXPECT_EQ(graph.refusal(), "");
  EXPECT_EQ(control.mainTitle, "Sales - Normal(10,2)");
  EXPECT_EQ(window.caption, "Input Graph - Cell D4");
  EXPECT_DOUBLE_EQ(control.yMax, 0.12);  // the highest bin holds 0.118
  PointList expected;
  theory_->curve(1, r, expected);
  std::vector<vexa::charts::DrawCall> bars;
  // The curve's colour tells its bars from the other boxes in the log.
  for (const auto& box : callsOf(server, control.viewId(), DrawKind::Box2D))
    if (box.colour == r.curveColor) bars.push_back(box);
  ASSERT_EQ(bars.size(), 20u);
  for (int k = 1; k <= 20; ++k) {
    // Bar k starts (k - 1) / 20 along the plot. Its y2 is a height scaled to the axis top: bar 11,
    // at about 0.118 of 0.12, fills some 98 % of the plot.
    EXPECT_NEAR(bars[k - 1].x, control.plotLeft() + control.plotWidth() * (k - 1) / 20, 1e-6);
    EXPECT_NEAR(bars[k - 1].y2, control.plotHeight() * expected.y(k) / 0.12, 1e-6);
  }
  const auto dir = vexa::ui::testing::screenshotDirectory();
  for (const char* extension : {".png", ".svg", ".pdf"})
    EXPECT_TRUE(ExportGraph(control, r, data_, dir / (std::string("graphs_theoretical_curve") + extension)));

  // Only the number changes and variableIndex stays 1, so the number decides which function is
  // drawn.
  r.variableNumber = 2;  // Normal(10,A1): the second argument is no number
  graph.draw(window, true);
  EXPECT_EQ(graph.refusal(), "Can't graph this function...\r\rArgument 2 (A1) is not a number.");
  // After a refusal a box in the curve's colour may remain only with height 0.
  for (const auto& box : callsOf(server, control.viewId(), DrawKind::Box2D))
    EXPECT_TRUE(box.colour != r.curveColor || box.y2 == 0);
}

}  // namespace
}  // namespace vxkrslts::graphs::testing
