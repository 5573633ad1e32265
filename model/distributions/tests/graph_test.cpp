// The model program's graphs drawn into the charting library's log: axis ranges and labels, the curves'
// points against the density library, P-P and Q-Q plots of a good fit, every draw kind's primitives,
// delimiters dragged, nudged and typed, the graph block and its defaults file, the Graph Format entries, the
// graph sent to the spreadsheet, and the graph copied to the clipboard.
#include <gtest/gtest.h>

#include <denslib32.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/clipboard.h>
#include <vexa/ui/grid.h>
#include <vexa/win/temp_files.h>

#include "binary_record.h"
#include "graph_fixture.h"
#include "graph_in_excel.h"
#include "graph_options.h"
#include "graph_util.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

using vexa::charts::DrawCall;
using vexa::charts::DrawKind;

TEST(GraphUtil, NiceRangesTickCountsAndLabels) {
  struct Range {
    double lo, hi;
    bool extendLow, extendHigh;
    double min, max, step;
  };
  for (const Range& c : std::initializer_list<Range>{
           {3, 3, false, false, 2.4, 3.6, 0.2},     // an empty range widened by one half each way
           {0, 100, false, false, 0, 100, 20},      // already on a step: the maximum stays
           {1, 26, true, false, -5, 30, 5},         // the low end extended lands on 0: one step below
           {0.013, 0.0171, false, false, 0.013, 0.0175, 0.0005}}) {
    double min = 0, max = 0, step = 0;
    ASSERT_TRUE(NiceAxisRange(c.lo, c.hi, min, max, step, c.extendLow, c.extendHigh)) << c.lo << " " << c.hi;
    EXPECT_NEAR(min, c.min, 1e-12) << c.lo << " " << c.hi;
    EXPECT_NEAR(max, c.max, 1e-12) << c.lo << " " << c.hi;
    EXPECT_NEAR(step, c.step, 1e-15) << c.lo << " " << c.hi;
  }
  double min = 0, max = 0, step = 0;
  EXPECT_FALSE(NiceAxisRange(2, 1, min, max, step, false, false));

  // The power of ten of a value's last significant digit.
  for (const auto& [value, exponent] : std::initializer_list<std::pair<double, int>>{
           {123.45, -2}, {1200, 2}, {7, 0}, {0, 0}, {-0.05, -2}, {0.1 + 0.2, -1}, {2.5e-300, -301}}) {
    EXPECT_EQ(LastDigitExponent(value), exponent) << value;
  }

  EXPECT_EQ(AutoTickCount(0, 100), 6);
  EXPECT_EQ(AutoTickCount(0, 7), 8) << "ticks at whole numbers";
  EXPECT_EQ(AutoTickCount(2, 1), 0);

  EXPECT_EQ(BuildAxisLabels(0, 1, 6), (std::vector<std::string>{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
  EXPECT_EQ(BuildAxisLabels(0, 2e6, 5),
            (std::vector<std::string>{"0.0E+00", "5.0E+05", "1.0E+06", "1.5E+06", "2.0E+06"}));
  EXPECT_EQ(BuildAxisLabels(-1, 1, 3), (std::vector<std::string>{"-1", "0", "1"}));
  EXPECT_EQ(BuildAxisLabels(1, kNotAvailable, 3), (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(BuildAxisLabels(0, 1, 1).empty());

  EXPECT_EQ(ContrastColor(1), 15);
  EXPECT_EQ(ContrastColor(7), 0);
}

class GraphDrawingTest : public testing::GraphTest {};

// The Y axis of a density in millionths draws its labels with their common decimal count, as its X axis does:
// 0.0 to 1.4, not 0 to 1.4 with "1" among them.
TEST_F(GraphDrawingTest, TheYAxisLabelsKeepTheirDecimals) {
  Distribution normal;
  Normal(normal, 1000000, 300000);
  auto graph = NewGraph(kDistributionGraph);
  SetSource(*graph, 1, FunctionSource(normal));
  SetSource(*graph, 2, NoSource());
  ASSERT_EQ(graph->UpdateGraph(true), 0);
  const vexa::charts::GraphControl& control = graph->GraphControl();
  // Left of the plot and no lower than its bottom tick's label.
  std::vector<std::pair<double, std::string>> labels;
  for (const vexa::charts::DrawCall& call : Log(*graph))
    if (call.kind == vexa::charts::DrawKind::Text && call.x < control.plotLeft() && call.y > control.plotBottom() - 25 &&
        !call.text.empty() && std::isdigit(static_cast<unsigned char>(call.text[0])))
      labels.emplace_back(call.y, call.text);
  std::sort(labels.begin(), labels.end());
  std::vector<std::string> texts;
  for (const auto& label : labels) texts.push_back(label.second);
  EXPECT_EQ(texts, (std::vector<std::string>{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.4"}));
}

TEST_F(GraphDrawingTest, ANormalDensityCurveHasTheDensityLibrarysValues) {
  const vexa::win::Library densities = vexa::win::Library::load(environment_.binDirectory(), "DENSLIB32.DLL");
  const auto pdfNormal = densities.bind<int16_t(int16_t, double, double, double, double*, void*, int16_t*)>("pdfNormal");
  Distribution normal;
  Normal(normal, 10, 2);
  auto graph = NewGraph(kDistributionGraph);
  SetSource(*graph, 1, FunctionSource(normal));
  SetSource(*graph, 2, NoSource());
  graph->Curves(1).CurveStyle = kStyleLine;
  graph->Curves(1).Color = 13;  // a colour the frame never uses
  graph->DelimitersDisplayMode = kDelimitersOff;  // the bar is in the curve's colour
  ASSERT_EQ(graph->UpdateGraph(true), 0);

  GraphCurve& curve = graph->Curves(1);
  ASSERT_EQ(curve.Status, 0);
  EXPECT_EQ(curve.DrawKind(), 7);
  EXPECT_EQ(graph->CurveType(), kCurveDensity);
  EXPECT_EQ(graph->MainTitleText(), "Normal(10, 2)");
  const GraphPointRecord& points = curve.Points();
  ASSERT_GT(points.numGraphPoints, 100);
  for (int i = 0; i < points.numGraphPoints; ++i) {
    double out[6] = {};
    ASSERT_EQ(pdfNormal(DENS_MODE_DENSITY, 10, 2, points.points[i].x, out, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(points.points[i].y, out[0]) << "at x = " << points.points[i].x;
  }
  // The axes cover the curve: X from its display range widened, Y from 0 with head room over the peak.
  EXPECT_LE(graph->XAxisMin, points.points[0].x);
  EXPECT_GE(graph->XAxisMax, points.points[points.numGraphPoints - 1].x);
  EXPECT_EQ(graph->YAxisMin, 0);
  EXPECT_GT(graph->YAxisMax, 1 / (2 * std::sqrt(2 * M_PI)));

  // The polyline drawn is the points in view units, cut at the plot box.
  const auto calls = CallsIn(*graph, curve.Color);
  ASSERT_FALSE(calls.empty());
  std::size_t vertices = 0;
  for (const DrawCall& call : calls) {
    ASSERT_EQ(call.kind, DrawKind::PolyVec);
    for (const auto& [x, y] : call.vertices) {
      EXPECT_GE(x, graph->PlotLeft() - 1e-9);
      EXPECT_LE(x, graph->PlotRight() + 1e-9);
      const double dataX = graph->GSXToDataX(x);
      double out[6] = {};
      pdfNormal(DENS_MODE_DENSITY, 10, 2, dataX, out, nullptr, nullptr);
      EXPECT_NEAR(y, graph->DataYToGSY(out[0]), 2) << "at x = " << dataX;  // between two points: a chord
    }
    vertices += call.vertices.size();
  }
  EXPECT_GE(vertices, static_cast<std::size_t>(points.numGraphPoints) - 2);

  // The mean marker: its label in the curve's colour inside the plot box.
  graph->DisplayMean = true;
  graph->UpdateGraph(false);
  // Five significant digits measured against an axis of some tens: three decimals.
  EXPECT_TRUE(HasText(*graph, " Mean = 10.000 "));
}

class GraphOfAFitTest : public testing::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    Distribution normal;
    Normal(normal, 10, 2);
    ASSERT_EQ(input().GenerateData(&normal, 1000, 11), 0);
    ASSERT_EQ(tab_->RunFit(0), 0);
    fit_ = tab_->Results().Item("Normal");
    ASSERT_NE(fit_, nullptr);
    ASSERT_TRUE(fit_->Valid());
    handle_ = tab_->Results().fitInputPtr();
  }
  GraphCurveInfo FitSource(int32_t source) { return {source, nullptr, fit_->shared_from_this(), handle_, 0}; }

  fitResult* fit_ = nullptr;
  int32_t handle_ = 0;
};

TEST_F(GraphOfAFitTest, PPAndQQPlotsOfAGoodFitLieOnTheDiagonalWithinTheFitsError) {
  // The K-S statistic is the largest distance between the data's and the fit's cumulative probabilities.
  const double ks = fit_->testValue(kKS);
  ASSERT_GT(ks, 0);
  ASSERT_LT(ks, 0.05);
  const double tolerance = ks + 1e-3;
  Distribution& fitted = fit_->Dist();
  for (int32_t type : {kPPGraph, kQQGraph}) {
    auto graph = NewGraph(type);
    SetSource(*graph, 1, FitSource(type == kPPGraph ? kSourcePPResult : kSourceQQResult));
    graph->Curves(1).CurveStyle = kStylePoints;
    ASSERT_EQ(graph->UpdateGraph(true), 0);
    const GraphCurve& curve = graph->Curves(1);
    ASSERT_EQ(curve.Status, 0) << type;
    EXPECT_EQ(curve.DrawKind(), 1);
    const GraphPointRecord& points = curve.Points();
    ASSERT_GT(points.numGraphPoints, 50) << type;
    for (int i = 0; i < points.numGraphPoints; ++i) {
      const GraphPoint& p = points.points[i];
      // A Q-Q point's two quantiles, seen through the fit's cumulative probabilities.
      const double px = type == kPPGraph ? p.x : fitted.XToP(p.x), py = type == kPPGraph ? p.y : fitted.XToP(p.y);
      EXPECT_NEAR(px, py, tolerance) << (type == kPPGraph ? "P-P" : "Q-Q") << " point " << i;
    }
    // Both axes of a plot cover the same range, and the symbols are drawn at the points.
    EXPECT_EQ(graph->XAxisMin, graph->YAxisMin);
    EXPECT_EQ(graph->XAxisMax, graph->YAxisMax);
    EXPECT_FALSE(CallsIn(*graph, curve.Color).empty());
  }
  // The axis titles of the two plots.
  auto pp = NewGraph(kPPGraph);
  EXPECT_EQ(pp->XAxisTitle, "Input p-value");
  EXPECT_EQ(pp->YAxisTitle, "Fitted p-value");
  auto qq = NewGraph(kQQGraph);
  EXPECT_EQ(qq->XAxisTitle, "Input quantile");
}

TEST_F(GraphOfAFitTest, EveryDrawKindDrawsItsPrimitives) {
  Distribution normal, poisson;
  Normal(normal, 10, 2);
  poisson.Default(31);
  poisson.SetArgs(1, 4);
  struct Case {
    const char* source;
    int32_t style, curveType;
    int32_t kind;
    DrawKind primitive;
    bool onePerPoint;
  };
  const Case cases[] = {
      {"normal", kStylePoints, kCurveCumulativeAscending, 1, DrawKind::Symbol, true},
      {"normal", kStylePoints, kCurveDensity, 2, DrawKind::Symbol, true},
      {"data", kStylePoints, kCurveCumulativeAscending, 3, DrawKind::Symbol, true},
      {"normal", kStyleBars, kCurveDensity, 4, DrawKind::Box2D, true},
      {"poisson", kStyleBars, kCurveCumulativeAscending, 5, DrawKind::Box2D, true},
      {"poisson", kStyleBars, kCurveDensity, 6, DrawKind::Box2D, true},
      {"normal", kStyleLine, kCurveDensity, 7, DrawKind::PolyVec, false},
      {"data", kStyleLine, kCurveDensity, 8, DrawKind::PolyVec, false},
      {"poisson", kStyleLine, kCurveCumulativeAscending, 9, DrawKind::PolyVec, false},
      {"poisson", kStyleLine, kCurveDensity, 10, DrawKind::Line, true},
      {"normal", kStyleSolid, kCurveDensity, 11, DrawKind::PolyFill, false},
      {"data", kStyleSolid, kCurveDensity, 12, DrawKind::PolyFill, false},
      {"poisson", kStyleSolid, kCurveCumulativeAscending, 13, DrawKind::PolyFill, false},
      {"poisson", kStyleSolid, kCurveDensity, 14, DrawKind::Box2D, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " kind " + std::to_string(c.kind));
    auto graph = NewGraph(kDistributionGraph);
    const std::string source = c.source;
    SetSource(*graph, 1, source == "data" ? GraphCurveInfo{kSourceInputData, nullptr, nullptr, handle_, 0}
                                          : FunctionSource(source == "normal" ? normal : poisson));
    SetSource(*graph, 2, NoSource());
    graph->DelimitersDisplayMode = kDelimitersOff;
    graph->CurveTypeIsAuto = false;
    graph->SetCurveType(c.curveType);
    GraphCurve& curve = graph->Curves(1);
    curve.CurveStyle = c.style;
    curve.Color = 13;  // a colour the frame never uses
    ASSERT_EQ(graph->UpdateGraph(true), 0);
    ASSERT_EQ(curve.Status, 0);
    EXPECT_EQ(curve.DrawKind(), c.kind);
    const auto calls = CallsIn(*graph, 13);
    ASSERT_FALSE(calls.empty());
    for (const DrawCall& call : calls) EXPECT_EQ(call.kind, c.primitive);
    int inside = 0;  // points whose X lies on the axis
    for (int i = 0; i < curve.Points().numGraphPoints; ++i) {
      const double x = curve.Points().points[i].x;
      inside += x >= graph->XAxisMin && x <= graph->XAxisMax ? 1 : 0;
    }
    // Vertical lines skip points at 0; the others draw one primitive per point on the axis.
    if (c.onePerPoint && c.kind != 10) {
      EXPECT_EQ(static_cast<int>(calls.size()), inside);
    }
    if (c.kind == 6) {
      EXPECT_EQ(calls[0].style, 0) << "discrete bars with their outline";
    }
    if (c.kind == 14) {
      EXPECT_EQ(calls[0].style, vexa::charts::kBoxFilledNoBorder) << "without it";
    }
  }
}

TEST_F(GraphOfAFitTest, TwoCurvesOverlayAsTheirKindsAsk) {
  auto graph = NewGraph(kComparisonGraph);
  SetSource(*graph, 1, {kSourceInputData, nullptr, nullptr, handle_, 0});
  SetSource(*graph, 2, FitSource(kSourceFitResults));
  ASSERT_EQ(graph->UpdateGraph(true), 0);
  // Data bars under the fitted line: the bars (more cover) first; the X axis follows the data alone.
  EXPECT_EQ(graph->Curves(1).DrawKind(), 4);
  EXPECT_EQ(graph->Curves(2).DrawKind(), 7);
  EXPECT_EQ(graph->DrawOrder(), (std::array<int, 2>{1, 2}));
  double dataMin = 0, dataMax = 0;
  ASSERT_EQ(Tailrix().InputGetDataRange(handle_, &dataMin, &dataMax), 0);
  double min = 0, max = 0, step = 0;
  ASSERT_TRUE(NiceAxisRange(dataMin, dataMax, min, max, step, true, true));
  EXPECT_EQ(graph->XAxisMin, min);
  EXPECT_EQ(graph->XAxisMax, max);
  EXPECT_EQ(graph->MainTitleText(), fit_->Dist().FunctionString(true));
  // 1000 samples: Fix(2 + log2(1000)) = 11 bins.
  EXPECT_EQ(graph->Curves(1).Points().histogram.bins, 11);

  // Two histograms: the second narrowed to three quarters.
  graph->Curves(2).CurveStyle = kStyleBars;
  graph->UpdateGraph(true);
  EXPECT_EQ(graph->Curves(2).DrawKind(), 4);
  EXPECT_EQ(graph->Curves(2).BarSqueezeFraction, 0.75);

  // A curve without a source is neither drawn nor scaled for; a title over 80 characters is cut.
  graph->MainTitleIsAuto = false;
  graph->MainTitle = std::string(90, 'T');
  EXPECT_EQ(graph->MainTitleText().size(), 80u);
  SetSource(*graph, 2, NoSource());
  graph->UpdateGraph(true);
  EXPECT_EQ(graph->Curves(2).Status, errors::BlankCurve);
}

TEST_F(GraphDrawingTest, ADelimiterDraggedToXShowsTheCumulativeProbabilityAtX) {
  Distribution normal;
  Normal(normal, 10, 2);
  vexa::ui::Grid grid;
  grid.setMaxCols(2);
  grid.setMaxRows(8);
  auto graph = NewGraph(kDistributionGraph, &grid);
  SetSource(*graph, 1, FunctionSource(normal));
  SetSource(*graph, 2, NoSource());
  ASSERT_EQ(graph->UpdateGraph(true), 0);
  Delimiters& delimiters = graph->Delimiters();
  delimiters.SetUpGrid();
  delimiters.UpdateGridTexts();
  // New delimiters stand at 5 % and 95 %.
  EXPECT_EQ(grid.text(0, 2), "Left P");
  EXPECT_EQ(grid.text(1, 2), "5.00%");
  EXPECT_EQ(grid.text(1, 4), "95.00%");
  EXPECT_NEAR(delimiters.XValueOf(1), 10 - 1.6448536 * 2, 1e-6);
  EXPECT_TRUE(owner_.spinVisible);
  EXPECT_TRUE(HasText(*graph, "90.0%"));

  // Pixels of view units, and a press, a move and a release of the left button.
  const auto pixelX = [&](double viewX) { return viewX * graph->GraphControl().pixelWidth() / graph->ViewXExtent(); };
  const double pixelY = (1 - (graph->PlotLower() + graph->PlotUpper()) / 2 / graph->ViewYExtent()) *
                        graph->GraphControl().pixelHeight();
  graph->MouseEvent(0, 1, pixelX(delimiters.Handle(1).viewX), pixelY);
  ASSERT_EQ(delimiters.SelectedDelimiter(), 1);
  graph->MouseEvent(1, 1, pixelX(graph->DataXToGSX(11)), pixelY);
  graph->MouseEvent(2, 1, pixelX(graph->DataXToGSX(12)), pixelY);
  EXPECT_EQ(delimiters.SelectedDelimiter(), 0);
  EXPECT_NEAR(delimiters.XValueOf(1), 12, 1e-9);
  const double p = normal.XToP(12);
  EXPECT_NEAR(p, 0.841344746, 1e-8);
  EXPECT_DOUBLE_EQ(delimiters.ProbabilityAt(1, 1), p);
  EXPECT_EQ(grid.text(1, 1), DoubleToText(12));
  EXPECT_EQ(grid.text(1, 2), "84.13%");
  EXPECT_EQ(grid.text(1, 6), "10.87%") << "between the delimiters";
  EXPECT_TRUE(HasText(*graph, "84.1%")) << "the bar's left part";
  EXPECT_GT(owner_.dirtied, 0);

  // Dragged past the other delimiter, the two change places.
  graph->MouseEvent(0, 1, pixelX(delimiters.Handle(1).viewX), pixelY);
  graph->MouseEvent(2, 1, pixelX(graph->DataXToGSX(16)), pixelY);
  EXPECT_NEAR(delimiters.XValueOf(2), 16, 1e-9);
  EXPECT_NEAR(delimiters.ProbabilityAt(1, 1), 0.95, 1e-12);
  // Beyond the plot box: at the edge, probability 1, waiting in the margin.
  graph->MouseEvent(0, 1, pixelX(delimiters.Handle(2).viewX), pixelY);
  graph->MouseEvent(2, 1, pixelX(graph->ViewXExtent() - 5), pixelY);
  EXPECT_EQ(delimiters.XValueOf(2), kPlusInfinity);
  EXPECT_EQ(delimiters.ProbabilityAt(2, 1), 1);
  EXPECT_EQ(delimiters.Handle(2).viewX, graph->ViewXExtent() - 25);

  // Spin steps: from 95 % up by a hundredth; typed percentages; the X axis' maximum handle.
  delimiters.Nudge(1, 0);
  EXPECT_NEAR(delimiters.ProbabilityAt(1, 1), 0.96, 1e-12);
  delimiters.SetFromGridText(2, 1, "25%");
  EXPECT_DOUBLE_EQ(delimiters.ProbabilityAt(1, 1), 0.25);
  delimiters.SetFromGridText(2, 1, "150");
  EXPECT_EQ(delimiters.Handle(1).value, 1) << "typed above 100 %";
  graph->MouseEvent(0, 1, pixelX(graph->PlotRight()), pixelY);
  ASSERT_EQ(delimiters.SelectedDelimiter(), 4);
  graph->MouseEvent(2, 1, pixelX(graph->DataXToGSX(14)), pixelY);
  EXPECT_FALSE(graph->XAxisIsAuto);
  EXPECT_NEAR(graph->XAxisMax, 14, 1e-9);
}

TEST_F(GraphDrawingTest, TheGraphBlockKeepsEverySettingAndServesAsTheKindsDefaults) {
  auto graph = NewGraph(kComparisonGraph);
  RecordWriter blank;
  ASSERT_EQ(graph->WriteToFile(blank), 0);
  EXPECT_EQ(blank.bytes().size(), 208u) << "two curve records, the settings and two delimiter records";

  graph->XAxisIsAuto = false;
  graph->XAxisMin = -3.5;
  graph->XAxisMax = 250;
  graph->XAxisScaleFactorMode = 2;
  graph->XAxisNumericScaleFactor = 3;
  graph->MainTitleIsAuto = false;
  graph->MainTitle = "Costs";
  graph->YAxisTitle = "Probability";
  graph->DelimitersDisplayMode = kDelimitersShaded;
  graph->Curves(2).Color = 9;
  graph->Curves(2).LineStyle = 2;
  graph->Delimiters().Handle(1).value = 0.1;
  ASSERT_EQ(graph->SaveAsDefaults(), 0);
  ASSERT_TRUE(std::filesystem::exists(DefaultsPath("ComparisonGraph.def")));

  auto fromDefaults = NewGraph(kComparisonGraph);
  EXPECT_FALSE(fromDefaults->XAxisIsAuto);
  EXPECT_EQ(fromDefaults->XAxisMin, -3.5);
  EXPECT_EQ(fromDefaults->XAxisMax, 250);
  EXPECT_EQ(fromDefaults->XAxisNumericScaleFactor, 3);
  EXPECT_EQ(fromDefaults->MainTitle, "Costs");
  EXPECT_EQ(fromDefaults->YAxisTitle, "Probability");
  EXPECT_EQ(fromDefaults->DelimitersDisplayMode, kDelimitersShaded);
  EXPECT_EQ(fromDefaults->Curves(2).Color, 9);
  EXPECT_EQ(fromDefaults->Curves(2).LineStyle, 2);
  EXPECT_EQ(fromDefaults->Delimiters().Handle(1).value, 0.1);
  RecordWriter again;
  fromDefaults->WriteToFile(again);
  RecordWriter saved;
  graph->WriteToFile(saved);
  EXPECT_EQ(again.bytes(), saved.bytes());

  // Another kind keeps its own defaults; a cut block is refused.
  EXPECT_TRUE(NewGraph(kDifferenceGraph)->XAxisIsAuto);
  RecordReader cut(saved.bytes().substr(0, 100));
  GraphDefinition damaged;
  EXPECT_EQ(damaged.Init(owner_, kComparisonGraph, nullptr, 1, &cut), errors::ReadError);
  EXPECT_FALSE(damaged.Redraw());
}

TEST_F(GraphDrawingTest, AutomaticAxesChooseTheirScaleFactor) {
  struct Case {
    int32_t type;
    int axis;
    double min, max;
    int ticks;
    int32_t mode;
    int16_t factor;
  };
  for (const Case& c : std::initializer_list<Case>{
           {kDistributionGraph, 0, 0, 5000, 6, 2, 3},        // thousands
           {kDistributionGraph, 0, 0, 20, 11, 0, 0},         // plain numbers
           {kDistributionGraph, 0, 0, 2e7, 5, 4, 6},         // millions
           {kDistributionGraph, 0, 0, 0.0004, 5, 5, -6},     // millionths
           {kDistributionGraph, 1, 0, 0.0004, 5, 1, -4},     // the Y axis: no named mode, a custom factor
           {kPPGraph, 1, 0, 1, 6, 0, 0},
           {kQQGraph, 1, 0, 5000, 6, 2, 3}}) {
    auto graph = NewGraph(c.type);
    int32_t mode = -1;
    int16_t factor = -1;
    graph->ChooseScaleFactor(c.axis, c.max, c.min, c.ticks, mode, factor);
    EXPECT_EQ(mode, c.mode) << c.type << " " << c.axis << " " << c.max;
    EXPECT_EQ(factor, c.factor) << c.type << " " << c.axis << " " << c.max;
  }
}

TEST(GraphOptions, EntriesAreCheckedAndReexpressed) {
  GraphOptionsEntries e;
  e.axes[0].autoScale = false;
  e.axes[0].minimum = "2500";
  e.axes[0].maximum = "10000";
  e.axes[0].scaleFactor = "thousands";
  e.ScaleFactorChanged(0);
  EXPECT_EQ(e.axes[0].minimum, "2.5");
  EXPECT_EQ(e.axes[0].maximum, "10");
  e.axes[0].scaleFactor = "none";
  e.ScaleFactorChanged(0);
  EXPECT_EQ(e.axes[0].minimum, "2500");
  e.axes[0].scaleFactor = "3";
  e.ScaleFactorChanged(0);
  EXPECT_EQ(e.axes[0].exponent, 3) << "a typed number is a custom exponent";
  EXPECT_EQ(e.axes[0].minimum, "2.5");

  struct Case {
    std::function<void(GraphOptionsEntries&)> change;
    const char* control;
    const char* message;
  };
  const Case cases[] = {
      {[](auto& x) { x.bins = "1"; }, "ComboBins", "Specify a number of bins between 2 and 200."},
      {[](auto& x) { x.bins = "201"; }, "ComboBins", "Specify a number of bins between 2 and 200."},
      {[](auto& x) { x.bins = "2.5"; }, "ComboBins", "Invalid number of bins."},
      {[](auto& x) { x.bins = "2"; }, nullptr, nullptr},
      {[](auto& x) { x.bins = "200"; }, nullptr, nullptr},
      {[](auto& x) { x.bins = "AUTO"; }, nullptr, nullptr},
      {[](auto& x) { x.histogramMinimum = "5", x.histogramMaximum = "5"; }, "ComboMaximum",
       "Histogram maximum must be greater than minimum."},
      {[](auto& x) { x.bins = "1", x.curveTypeOption = 1; }, nullptr, nullptr},  // disabled: becomes auto
      {[](auto& x) { x.axes[0].autoScale = false, x.axes[0].minimum = "a"; }, "TextXMin", "Invalid x-axis minimum."},
      {[](auto& x) { x.axes[1].autoScale = false, x.axes[1].minimum = "3", x.axes[1].maximum = "3"; }, "TextYMax",
       "Maximum y-value must be higher than minimum y-value."},
      {[](auto& x) { x.axes[0].autoScale = false, x.axes[0].minimum = "0", x.axes[0].maximum = "1",
                     x.axes[0].ticks = "21"; }, "ComboXTicks", "Number of ticks must be between 1 and 20."},
      {[](auto& x) { x.axes[0].autoScale = false, x.axes[0].minimum = "0", x.axes[0].maximum = "1",
                     x.axes[0].scaleFactor = "101"; }, "ComboXScaleFactor",
       "Numeric x-axis scale factor must be an integer between -100 and 100."},
  };
  for (const Case& c : cases) {
    GraphOptionsEntries entries;
    c.change(entries);
    const auto invalid = entries.Validate();
    if (!c.control) {
      EXPECT_FALSE(invalid) << invalid->message;
      continue;
    }
    ASSERT_TRUE(invalid) << c.control;
    EXPECT_EQ(invalid->control, c.control);
    EXPECT_EQ(invalid->message, c.message);
  }
  GraphOptionsEntries disabled;
  disabled.bins = "1";
  disabled.curveTypeOption = 1;
  disabled.Validate();
  EXPECT_EQ(disabled.bins, "auto");
}

TEST_F(GraphDrawingTest, TheDialogsEntriesComeFromAndGoBackToTheGraph) {
  auto pp = NewGraph(kPPGraph);
  GraphOptionsEntries e;
  pp->FillOptionsDialog(e);
  EXPECT_FALSE(e.typePageEnabled);
  EXPECT_EQ(e.firstPage, kScalingPage);
  EXPECT_FALSE(e.curves[1].visible);
  EXPECT_EQ(e.curves[0].label, "PP");

  auto graph = NewGraph(kDistributionGraph);
  graph->FillOptionsDialog(e);
  EXPECT_TRUE(e.typePageEnabled);
  EXPECT_EQ(e.curves[0].label, "Primary");
  EXPECT_EQ(e.curves[1].label, "Overlay");
  EXPECT_EQ(e.curves[0].style, "Solid");
  e.curveTypeOption = 1;
  e.axes[0].autoScale = false;
  e.axes[0].scaleFactor = "thousands";
  e.axes[0].minimum = "2";
  e.axes[0].maximum = "8";
  e.axes[1].ticks = "Auto";
  e.curves[0].style = "Line";
  e.curves[0].color = 2;
  e.mainTitle = "Auto";
  e.delimiterOption = 0;
  e.saveAsDefault = true;
  EXPECT_TRUE(graph->ReadOptionsDialog(e));
  EXPECT_FALSE(graph->CurveTypeIsAuto);
  EXPECT_EQ(graph->CurveType(), kCurveCumulativeAscending);
  EXPECT_EQ(graph->XAxisMin, 2000);
  EXPECT_EQ(graph->XAxisMax, 8000);
  EXPECT_EQ(graph->XAxisScaleFactorMode, 2);
  EXPECT_TRUE(graph->YAxisTicksIsAuto);
  EXPECT_EQ(graph->Curves(1).CurveStyle, kStyleLine);
  EXPECT_EQ(graph->Curves(1).Color, 2);
  EXPECT_TRUE(graph->MainTitleIsAuto);
  EXPECT_EQ(graph->DelimitersDisplayMode, kDelimitersOff);

  // Without a form the dialog is cancelled and nothing changes.
  EXPECT_EQ(graph->ShowDialog(), errors::Cancelled);
  EXPECT_EQ(graph->XAxisMin, 2000);
}

// The spreadsheet's application object: "Run" of the loader answers a name; "Run" of the chart macro
// records its arguments and how long the caller waits for it.
class FakeSpreadsheet : public vexa::automation::Dispatch {
 public:
  vexa::automation::Variant invoke(std::string_view member, vexa::automation::CallKind,
                                   std::span<vexa::automation::Argument> args) override {
    if (member != "Run" || args.empty()) throw vexa::automation::AutomationError(-1);
    const std::string macro = args[0].value.toString();
    runs.push_back(macro);
    if (macro.ends_with("LoadCorvGraphAddIn")) return vexa::automation::Variant(loaderAnswer);
    chartArguments.clear();
    for (std::size_t k = 1; k < args.size(); ++k) chartArguments.push_back(args[k].value);
    chartCallTimeout = vexa::automation::callTimeout();
    return vexa::automation::Variant(true);
  }
  std::string loaderAnswer = "corvgraph.xla";
  std::vector<std::string> runs;
  std::optional<std::chrono::milliseconds> chartCallTimeout;
  std::vector<vexa::automation::Variant> chartArguments;
};

TEST_F(GraphOfAFitTest, AGraphGoesToTheSpreadsheetAsTheChartAddinsData) {
  auto spreadsheet = std::make_shared<FakeSpreadsheet>();
  auto graph = NewGraph(kComparisonGraph);
  SetSource(*graph, 1, {kSourceInputData, nullptr, nullptr, handle_, 0});
  SetSource(*graph, 2, FitSource(kSourceFitResults));
  ASSERT_EQ(graph->UpdateGraph(true), 0);

  // Without a spreadsheet, and with a loader that answers another workbook, nothing is made.
  EXPECT_EQ(graph->GraphInExcel(), errors::NoSpreadsheet);
  owner_.spreadsheet = spreadsheet;
  spreadsheet->loaderAnswer = "Other.xla";
  EXPECT_EQ(graph->GraphInExcel(), errors::ChartAddinNotLoaded);
  EXPECT_EQ(spreadsheet->runs, (std::vector<std::string>{"Vexa.xla!LoadCorvGraphAddIn"}));
  EXPECT_EQ(owner_.spreadsheetForward, 0);

  // The spreadsheet's window comes forward and may take ten minutes over the chart; the graph's window stays
  // behind it (no cell's pop-up window is open).
  spreadsheet->loaderAnswer = "CorvGraph.xla";
  spreadsheet->runs.clear();
  const auto timeoutBefore = vexa::automation::callTimeout();
  ASSERT_EQ(graph->GraphInExcel(), 0);
  EXPECT_EQ(spreadsheet->runs, (std::vector<std::string>{"Vexa.xla!LoadCorvGraphAddIn", "CorvGraph.xla!createChart"}));
  EXPECT_EQ(owner_.spreadsheetForward, 1);
  EXPECT_EQ(spreadsheet->chartCallTimeout, std::chrono::milliseconds(600000));
  EXPECT_EQ(vexa::automation::callTimeout(), timeoutBefore) << "for the chart's call only";
  EXPECT_EQ(owner_.broughtToFront, 0);
  const auto& a = spreadsheet->chartArguments;
  ASSERT_EQ(a.size(), 11u);
  const auto& chart = a[0].array();
  EXPECT_EQ(chart.at({1}).toInt32(), 200);
  EXPECT_EQ(chart.at({4}).toString(), graph->MainTitleText());
  EXPECT_EQ(chart.at({27}).toInt32(), 2);
  EXPECT_EQ(chart.at({28}).toInt32(), 2) << "two X delimiters";
  const auto& series = a[1].array();
  EXPECT_EQ(series.at({1, 1}).toInt32(), 800) << "histogram bins";
  EXPECT_EQ(series.at({2, 1}).toInt32(), 901) << "as bars";
  EXPECT_EQ(series.at({1, 2}).toInt32(), 803);
  EXPECT_EQ(series.at({2, 2}).toInt32(), 904) << "a line";
  EXPECT_EQ(series.at({3, 2}).toString(), "Normal");
  const int n = series.at({13, 2}).toInt32();
  ASSERT_EQ(n, graph->Curves(2).Points().numGraphPoints);
  EXPECT_EQ(a[4].array().at({n, 2}).toDouble(), graph->Curves(2).Points().points[n - 1].y);
  EXPECT_EQ(a[7].array().at({1}).toString().rfind("X <= ", 0), 0u);

  // One valid curve still sends two series columns; none is refused before the spreadsheet is called.
  SetSource(*graph, 1, NoSource());
  graph->UpdateGraph(true);
  ASSERT_EQ(graph->GraphInExcel(), 0);
  EXPECT_EQ(spreadsheet->chartArguments[1].array().upperBound(1), 2);
  EXPECT_EQ(spreadsheet->chartArguments[0].array().at({27}).toInt32(), 1);
  SetSource(*graph, 2, NoSource());
  graph->UpdateGraph(true);
  spreadsheet->runs.clear();
  EXPECT_EQ(graph->GraphInExcel(), errors::NoCurvesToGraph);
  EXPECT_TRUE(spreadsheet->runs.empty());
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "No curves to graph");
}

TEST_F(GraphDrawingTest, ACopiedGraphPassesThroughAPrivateFileOfItsOwn) {
  Distribution normal;
  Normal(normal, 10, 2);
  auto graph = NewGraph(kDistributionGraph);
  SetSource(*graph, 1, FunctionSource(normal));
  SetSource(*graph, 2, NoSource());
  graph->UpdateGraph(true);
  // Another user holds the old fixed name in the shared temp folder.
  const std::filesystem::path shared = vexa::win::tempDirectory() / "corvgraph.wmf";
  std::error_code ignored;
  const bool madeObstacle = std::filesystem::create_directory(shared, ignored);
  vexa::ui::clearClipboard();
  EXPECT_TRUE(CopyGraphToClipboard(graph->GraphControl()));
  const std::string picture = vexa::ui::clipboardPicture();
  EXPECT_NE(picture.find("<svg"), std::string::npos);
  EXPECT_NE(picture.find("Normal(10, 2)"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(vexa::win::privateTempDirectory()))
    EXPECT_EQ(entry.path().filename().string().rfind("corvgraph", 0), std::string::npos) << "left behind";
  if (madeObstacle) std::filesystem::remove(shared, ignored);
}

}  // namespace
}  // namespace vxkmodel
