#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "graph_run.h"
#include "vexa/charts/chart_view.h"
#include "vexa/ui/testing.h"
#include "vexa/win/testing.h"
#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/graph_export.h"
#include "vxkrslts/graphs/scales.h"
#include "vxkrslts/graphs/titles.h"

namespace vxkrslts::graphs::testing {
namespace {

using vexa::charts::DrawCall;
using vexa::charts::DrawKind;
using vxk::testing::Element;

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The first page of a PDF file as an image (through the system's PDF renderer); null when it failed.
QImage pdfPage(const std::filesystem::path& file) {
  const auto stem = file.parent_path() / (file.stem().string() + "_page");
  QProcess render;
  render.start("pdftoppm", {"-r", "40", "-png", "-f", "1", "-l", "1", "-singlefile",
                            QString::fromStdString(file.string()), QString::fromStdString(stem.string())});
  if (!render.waitForFinished(60000) || render.exitCode() != 0) return {};
  return QImage(QString::fromStdString(stem.string() + ".png"));
}
// How many pixels are close to the colour.
int pixelsOf(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 60)
        ++count;
    }
  return count;
}

class DistributionGraphTest : public GraphRunTest {
 protected:
  // The plot area and the X axis of the last draw.
  double L() const { return control_->plotLeft(); }
  double B() const { return control_->plotBottom(); }
  double W() const { return control_->plotWidth(); }
  double H() const { return control_->plotHeight(); }
  double px(const ResultGraphRecord& r, double x) const {
    const double s = std::pow(10.0, -r.xScalePower);
    return L() + W() * (x * s - r.xMin * s) / (r.xMax * s - r.xMin * s);
  }
  std::vector<std::string> textsWhere(bool (*where)(const DrawCall&, double, double), double a, double b) const {
    std::vector<std::string> texts;
    for (const DrawCall& call : callsOf(server_, control_->viewId(), DrawKind::Text))
      if (where(call, a, b)) texts.push_back(call.text);
    return texts;
  }
  // Writes the view as every picture kind and the points as text; returns the stem's directory.
  void exportAll(const ResultGraphRecord& r, const std::string& stem) {
    const auto dir = vexa::ui::testing::screenshotDirectory();
    for (const char* extension : {".png", ".svg", ".pdf", ".BMP", ".TXT"})
      ASSERT_TRUE(ExportGraph(*control_, r, data_, dir / (stem + extension))) << extension;
    EXPECT_EQ(QImage(QString::fromStdString((dir / (stem + ".png")).string())).size(), QSize(800, 500));
    EXPECT_EQ(fileText(dir / (stem + ".BMP")).substr(0, 2), "BM");
    EXPECT_NE(fileText(dir / (stem + ".svg")).find("<svg"), std::string::npos);
    // No format is written under a metafile's name.
    std::filesystem::remove(dir / (stem + ".WMF"));
    EXPECT_FALSE(ExportGraph(*control_, r, data_, dir / (stem + ".WMF")));
    EXPECT_FALSE(std::filesystem::exists(dir / (stem + ".WMF")));
    EXPECT_EQ(fileText(dir / (stem + ".pdf")).substr(0, 5), "%PDF-");
  }
  // The graph drawn, as a program without the engine's values draws it, from the points its control kept after the
  // draw of the engine's values (or, `redrawn`, after a redraw from the cache).
  void DrawFromTheControlsPoints(DistributionGraph& graph, ResultGraphRecord& r, bool redrawn) {
    if (redrawn) graph.draw(window_, false);
    r.curvePoints.clear();
    ASSERT_TRUE(KeepShownCurves(*control_, r));
    graph.draw(window_, false);
  }
  // Each vertex of as many where it was: along X to a millionth of the plot, up to 2 % of its height.
  void ExpectSameVertices(const std::vector<std::pair<double, double>>& shown,
                          const std::vector<std::pair<double, double>>& made) const {
    for (std::size_t k = 0; k < made.size(); ++k) {
      EXPECT_NEAR(shown[k].first, made[k].first, 1e-6 * W()) << k;
      EXPECT_NEAR(shown[k].second, made[k].second, 0.02 * H()) << k;
    }
  }
};

TEST_F(DistributionGraphTest, HistogramBarsTicksLabelsMeanAndCaption) {
  OpenGraphicsServer(server_);
  EXPECT_TRUE(server_.isOpen());
  ResultGraphRecord& r = newOutputGraph(2, 0);
  DistributionGraph graph(*graphEngine_, data_, graphs_);
  graph.draw(window_, true);

  EXPECT_EQ(r.binCount, 10);  // 400 iterations
  SampleStatistics stats;
  ENGINE_EXPORT(VXK4_CalcInputOrOutputStatistics)(handle_, 1, 0, 1, &stats);
  const double lo = std::max<double>(r.xMin, stats.min), hi = std::min<double>(r.xMax, stats.max);
  const SampleResultArray* block = ENGINE_EXPORT(VXK_CalcGraphPoints)(handle_, 0, 1, 0, 10, lo, hi, 1);
  std::vector<double> density;
  for (int k = 1; k <= 10; ++k) density.push_back(Element(block, 2 * k + 3) / ((hi - lo) / 10));
  const double highest = *std::max_element(density.begin(), density.end());
  const double rounded = highest <= 0.5 ? (Int(100 * highest) + 1) / 100 : (Int(100 * highest) + 2) / 100;
  const auto nice = *NiceScale(0, 100 * rounded);
  const double Ymax = nice.maximum / 100;
  EXPECT_DOUBLE_EQ(control_->yMax, Ymax);
  EXPECT_EQ(r.yTickCount, CInt(Int(nice.maximum / nice.step)));
  EXPECT_FLOAT_EQ(r.yMax, static_cast<float>(Ymax));

  std::vector<DrawCall> bars;
  for (const DrawCall& box : callsOf(server_, control_->viewId(), DrawKind::Box2D))
    if (box.colour == r.curveColor) bars.push_back(box);
  ASSERT_EQ(bars.size(), 10u);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    const double left = lo + k * (hi - lo) / 10, right = lo + (k + 1) * (hi - lo) / 10;
    EXPECT_NEAR(bars[k].x, px(r, left), 1e-6);
    EXPECT_NEAR(bars[k].x2, px(r, right) - px(r, left), 1e-6);
    EXPECT_NEAR(bars[k].y, B(), 1e-9);
    EXPECT_NEAR(bars[k].y2, H() * density[k] / Ymax, 1e-6);
    EXPECT_EQ(bars[k].style, 0);
  }

  // X labels under the plot at the ticks, Y labels left of it.
  std::vector<std::string> expectedX;
  for (int i = 0; i <= r.xTickCount; ++i) {
    const double v = r.xMin + double(i) / r.xTickCount * (r.xMax - r.xMin);
    expectedX.push_back(Str(v).find('.') == std::string::npos ? Str(v) : LTrim(Str(Round(v, 4))));
  }
  const auto below = [](const DrawCall& c, double bottom, double left) {
    return c.y < bottom - 30 && c.y > bottom - 80 && c.x > left - 200;
  };
  auto xLabels = textsWhere(below, B(), L());
  ASSERT_GE(xLabels.size(), expectedX.size());
  xLabels.resize(expectedX.size());
  EXPECT_EQ(xLabels, expectedX);
  const auto leftOf = [](const DrawCall& c, double left, double bottom) {
    return c.x + 5 < left && c.y > bottom - 30 && !c.rotated;
  };
  std::vector<std::string> yLabels = textsWhere(leftOf, L(), B());
  ASSERT_EQ(yLabels.size(), static_cast<std::size_t>(r.yTickCount + 1));
  EXPECT_EQ(yLabels.front(), "0");
  EXPECT_EQ(yLabels.back(), vexa::charts::GraphControl::formatTick(Ymax, control_->yLabelFormat));

  // The mean label near the top, its marker under it at the mean.
  const std::string mean = "  Mean=" + LTrim(StrSingle(static_cast<float>(stats.mean)));
  const auto texts = textsWhere([](const DrawCall& c, double top, double) { return c.y > top - 200; }, B() + H(), 0);
  EXPECT_NE(std::find(texts.begin(), texts.end(), mean), texts.end());
  const auto symbols = callsOf(server_, control_->viewId(), DrawKind::Symbol);
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_NEAR(symbols[0].x, px(r, static_cast<float>(stats.mean)), 1e-3);
  EXPECT_EQ(symbols[0].symbol, 5);
  // The label's box holds the whole text as drawn, and the pointer under it (a triangle up from its tip)
  // stays clear of the digits.
  const auto allTexts = callsOf(server_, control_->viewId(), DrawKind::Text);
  const auto label = std::find_if(allTexts.begin(), allTexts.end(), [&](const DrawCall& t) { return t.text == mean; });
  ASSERT_NE(label, allTexts.end());
  std::vector<DrawCall> boxes;
  for (const DrawCall& box : callsOf(server_, control_->viewId(), DrawKind::Box2D))
    if (box.colour == r.labelFillColor && box.style == vexa::charts::kBoxFilledNoBorder && box.y > B() + H() - 200)
      boxes.push_back(box);
  ASSERT_EQ(boxes.size(), 1u);
  // Measured in the label's own font (the draw ends with another one loaded).
  server_.GSLoadRFont(2, 0, std::max(80.0, 65 * sizeFactor(window_.sizeRatio)), 0);
  const double textWidth = server_.GSGetRTextWid(1, 0, mean);
  EXPECT_LE(boxes[0].x + 5, label->x);
  EXPECT_GE(boxes[0].x + boxes[0].x2, label->x + textWidth + 5) << "a margin on either side of the text";
  EXPECT_LE(symbols[0].y + symbols[0].size, boxes[0].y);

  EXPECT_EQ(control_->mainTitle, " Distribution for Noise/C12 (Sim#1)");
  EXPECT_EQ(window_.caption, "Output Graph - Cell C12 - Sim#1");
  EXPECT_EQ(r.windowCaption, window_.caption);
  EXPECT_EQ(window_.tools["ID_P1"], "5%");
  EXPECT_EQ(window_.tools["ID_P2"], "95%");
  EXPECT_EQ(window_.tools["ID_GraphPoints"], "10");
  EXPECT_EQ(control_->pointCount, 10);
  EXPECT_DOUBLE_EQ(control_->value(1, 3), density[2]);

  // A redraw from the cache draws the same picture without asking the engine for points.
  const std::vector<DrawCall> first = server_.log(control_->viewId());
  graph.draw(window_, false);
  EXPECT_EQ(server_.log(control_->viewId()), first);

  exportAll(r, "graphs_histogram");
  vexa::charts::ChartView widget(server_, control_->viewId());
  EXPECT_FALSE(vexa::ui::testing::grabToPng(widget, "graphs_histogram_widget").empty());
  const std::string text = fileText(vexa::ui::testing::screenshotDirectory() / "graphs_histogram.TXT");
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Data Points for " + r.mainTitle + "\r\r\n");
  EXPECT_NE(text.find("\r\n,X Values in ,Y Values in \r\n#1=," + ShortestStr(static_cast<float>(lo)) + "," +
                      ShortestStr(static_cast<float>(density[0])) + "\r\n"),
            std::string::npos);
}

TEST_F(DistributionGraphTest, CumulativeGraphWithTwoOverlaysHasItsCurvesLegendAndMeans) {
  ResultGraphRecord& r = newOutputGraph(2, 0);
  r.graphType = kCumulativeAscending;
  r.variableIndex = 2;
  r.overlayCount = 2;
  r.overlays[1] = {1, 2, 1, 0, 0, 0, kCumulativeAscending, 1};  // the same output in simulation 2
  r.overlays[2] = {1, 1, 0, 0, 0, 0, kCumulativeAscending, 1};  // output 1
  // The X axis takes in every series.
  const auto range = SeriesRange(r, *graphEngine_);
  ASSERT_TRUE(range);
  ASSERT_TRUE(SetDistributionRange(r, range->first, range->second));
  DistributionGraph graph(*graphEngine_, data_, graphs_);
  graph.draw(window_, true);

  EXPECT_DOUBLE_EQ(control_->yMax, 1);
  EXPECT_EQ(r.yTickCount, 5);
  // Over one another the curves are outlines: none is filled over another.
  EXPECT_TRUE(callsOf(server_, control_->viewId(), DrawKind::PolyFill).empty());
  const auto polygons = callsOf(server_, control_->viewId(), DrawKind::PolyVec);
  ASSERT_EQ(polygons.size(), 3u);
  EXPECT_EQ(polygons[0].colour, 4);
  EXPECT_EQ(polygons[1].colour, 2);  // overlay colours by position
  EXPECT_EQ(polygons[2].colour, 0);
  EXPECT_EQ(r.overlays[1].color, 2);
  // Every curve point at the exact probability of values up to its X.
  struct Series {
    int32_t output, sim;
  };
  const Series series[] = {{1, 0}, {1, 1}, {0, 0}};
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    const auto& vertices = polygons[j].vertices;
    ASSERT_GE(vertices.size(), 201u);  // n + 1 and the start
    for (int k : {2, 40, 100, 160, 200}) {
      const double x = r.xMin + (k - 1) * double(r.xMax - r.xMin) / 200;
      double p = 0;
      ENGINE_EXPORT(VXK4_CalcInputOrOutputTarget)(handle_, 1, series[j].sim, series[j].output, 0, x, &p);
      const auto at = std::find_if(vertices.begin(), vertices.end(),
                                   [&](const auto& v) { return std::fabs(v.first - px(r, x)) < 1e-6; });
      if (j == 0 && at == vertices.end()) continue;  // series 1 runs over its values' range only
      ASSERT_NE(at, vertices.end()) << k;
      EXPECT_NEAR(at->second - B(), H() * p, 1e-6) << k;
    }
    // Complete: every curve reaches the share 1 inside the axis.
    EXPECT_NEAR(vertices.back().second, B() + H(), 1e-6);
    EXPECT_LE(vertices.back().first, L() + W() + 1e-6);
  }

  // The legend beside the plot: a line and a colour square per series.
  const double R = L() + W();
  std::vector<std::string> legend;
  for (const DrawCall& t : callsOf(server_, control_->viewId(), DrawKind::Text))
    if (std::fabs(t.x - (R + 50)) < 1e-9 && t.text.find("Legends") == std::string::npos) legend.push_back(t.text);
  EXPECT_EQ(legend, (std::vector<std::string>{"(Sim#1) C12/ Noise", "(Sim#2) C12/ Noise", "(Sim#1) B12/ Total"}));
  std::vector<int32_t> squares;
  for (const DrawCall& box : callsOf(server_, control_->viewId(), DrawKind::Box2D))
    if (box.x > R && box.style == vexa::charts::kBoxSolid) squares.push_back(box.colour);
  EXPECT_EQ(squares, (std::vector<int32_t>{4, 2, 0}));
  EXPECT_EQ(control_->legendTitle, "Legends:" + std::string(20, ' '));

  // Y ticks and the three mean labels, each two text heights below the one before.
  std::vector<std::string> yLabels;
  std::vector<double> meanRows;
  for (const DrawCall& t : callsOf(server_, control_->viewId(), DrawKind::Text)) {
    if (t.x + 5 < L() && t.y > B() - 30 && !t.rotated) yLabels.push_back(t.text);
    if (t.text.find("Mean=") != std::string::npos) meanRows.push_back(t.y);
  }
  EXPECT_EQ(yLabels, (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
  ASSERT_EQ(meanRows.size(), 3u);
  EXPECT_GT(meanRows[0], meanRows[1]);
  EXPECT_NEAR(meanRows[0] - meanRows[1], meanRows[1] - meanRows[2], 1e-9);

  exportAll(r, "graphs_cumulative_overlays");
  // The text of the points: each series under its own heading, with its own points.
  const std::string text = fileText(vexa::ui::testing::screenshotDirectory() / "graphs_cumulative_overlays.TXT");
  const auto main = text.find("Data Points for " + r.mainTitle + "\r\r\n");
  const auto second = text.find("Data Points for C12/ Noise (Sim#2)\r\r\n");
  const auto third = text.find("Data Points for B12/ Total (Sim#1)\r\r\n");
  ASSERT_NE(main, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(main, second);
  EXPECT_LT(second, third);
  for (int set = 1; set <= 3; ++set) {
    const std::string first = "#1=," + ShortestStr(static_cast<float>(control_->xValue(set, 1))) + "," +
                              ShortestStr(static_cast<float>(control_->value(set, 1))) + "\r\n";
    const auto at = text.find(first, set == 1 ? main : set == 2 ? second : third);
    EXPECT_LT(at, set == 1 ? second : set == 2 ? third : text.size()) << set;
  }
  EXPECT_NE(control_->value(1, 100), control_->value(3, 100)) << "the series differ";
  const auto printFile = vexa::ui::testing::screenshotDirectory() / "graphs_cumulative_overlays_print.pdf";
  server_.setPrinterFile(printFile);
  EXPECT_TRUE(PrintGraph(server_, r, {false, 150}));
  EXPECT_EQ(fileText(printFile).substr(0, 5), "%PDF-");
  // The printed page shows the graph: each series' colour is on it.
  const QImage page = pdfPage(printFile);
  ASSERT_FALSE(page.isNull());
  for (const int32_t colour : {4, 2}) EXPECT_GT(pixelsOf(page, vexa::charts::paletteColour(colour)), 20) << colour;
  EXPECT_FALSE(PrintGraph(server_, r, {true, 1}));
}

// A curve over its values' range ends at their largest value with the share 1, whatever the X axis' units: the
// largest value in thousands and back can come out a step lower, which between two close values would read as a
// share below 1.
TEST_F(DistributionGraphTest, ACumulativeCurveEndsAtShareOneInEveryUnitOfTheXAxis) {
  const std::vector<float> values = outputValues(0, 0);
  const float top = *std::max_element(values.begin(), values.end());
  known_.outputs[0][0][0] = std::nextafter(top, 0.0f);
  runSimulations(known_.outputs, known_.inputs);
  for (int16_t power = -8; power <= 8; ++power) {
    SCOPED_TRACE(power);
    ResultGraphRecord& r = newOutputGraph(1, 0);
    r.graphType = kCumulativeAscending;
    r.prevAutoScaleX = 0;  // the units stay as set
    r.xScalePower = power;
    DistributionGraph(*graphEngine_, data_, graphs_).draw(window_, true);
    EXPECT_EQ(graphs_.current().curvePoints.at(1).at(2 * 201), 1.0);
  }
}

// A graph whose values the engine has not got (read from a results file) is drawn from the points its control
// kept, whether they were kept after a draw of the engine's values or after a redraw from the cache: it shows the
// curve the engine's values gave. A descending curve came back rising, and a fitted curve, cut to the graph's
// bins in the control, came back flat; a fitted cumulative curve ran back from its end to the X its bins had left.
TEST_F(DistributionGraphTest, AGraphDrawnFromItsControlsPointsShowsTheCurveOfTheEnginesValues) {
  struct Case {
    const char* name;
    int16_t graphType, histogramLine, curveStyle;
  };
  const Case cases[] = {
      {"descending area", kCumulativeDescending, kLineNone, 4},
      {"descending line", kCumulativeDescending, kLineNone, 2},
      {"ascending area", kCumulativeAscending, kLineNone, 4},
      {"fitted curve", kHistogram, kSplineFit, 0},
      {"fitted ascending area", kCumulativeAscending, kSplineFit, 4},
      {"fitted descending line", kCumulativeDescending, kSplineFit, 2},
  };
  const auto curves = [&] {
    std::vector<DrawCall> polygons = callsOf(server_, control_->viewId(), DrawKind::PolyFill);
    for (const DrawCall& line : callsOf(server_, control_->viewId(), DrawKind::PolyVec)) polygons.push_back(line);
    return polygons;
  };
  for (const Case& c : cases)
    for (const bool redrawn : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (redrawn ? ", kept after a redraw" : ", kept after a draw"));
      ResultGraphRecord& r = newOutputGraph(1, 0);
      r.graphType = c.graphType;
      r.histogramLine = c.histogramLine;
      r.curveStyle = c.curveStyle;
      DistributionGraph graph(*graphEngine_, data_, graphs_);
      graph.draw(window_, true);
      const std::vector<DrawCall> engines = curves();
      ASSERT_EQ(engines.size(), 1u);
      ASSERT_NO_FATAL_FAILURE(DrawFromTheControlsPoints(graph, r, redrawn));
      const std::vector<DrawCall> kept = curves();
      ASSERT_EQ(kept.size(), 1u);
      const auto& shown = kept[0].vertices;
      const auto& made = engines[0].vertices;
      ASSERT_EQ(shown.size(), made.size());
      // Each vertex where it was; the last point of a cumulative curve, past the control's points, at the height
      // of the one before it.
      ExpectSameVertices(shown, made);
    }
}

// The same for the curve of an overlay, of every kind, over a histogram or a cumulative graph: a fitted overlay
// (200 points) kept only the graph's bins' worth of points, its left tail, in the control. Every shape is drawn
// again where the engine's values put it, the graph's own bars among them.
TEST_F(DistributionGraphTest, AnOverlayDrawnFromItsControlsPointsShowsTheCurveOfTheEnginesValues) {
  struct Case {
    const char* name;
    int16_t graphType, graphLine;  // the graph's own, as bars (a histogram) or a line
    int16_t overlayType, overlayLine, overlayStyle;
  };
  const Case cases[] = {
      {"histogram area", kHistogram, kLineNone, kHistogram, kLinkMidpoints, 4},
      {"histogram line", kHistogram, kLineNone, kHistogram, kLinkMidpoints, 2},
      {"histogram bars", kHistogram, kLineNone, kHistogram, kLineNone, 0},
      {"fitted curve", kHistogram, kLineNone, kHistogram, kSplineFit, 0},
      {"fitted line", kHistogram, kLineNone, kHistogram, kSplineFit, 2},
      {"fitted line over a fitted graph", kHistogram, kSplineFit, kHistogram, kSplineFit, 2},
      {"ascending cumulative", kHistogram, kLineNone, kCumulativeAscending, kLineNone, 2},
      {"descending cumulative", kHistogram, kLineNone, kCumulativeDescending, kLineNone, 4},
      {"fitted ascending", kHistogram, kLineNone, kCumulativeAscending, kSplineFit, 2},
      {"fitted descending", kHistogram, kLineNone, kCumulativeDescending, kSplineFit, 4},
      {"fitted curve over a cumulative graph", kCumulativeAscending, kLineNone, kHistogram, kSplineFit, 0},
      {"histogram area over a cumulative graph", kCumulativeAscending, kLineNone, kHistogram, kLinkMidpoints, 4},
      {"ascending over an ascending graph", kCumulativeAscending, kLineNone, kCumulativeAscending, kLineNone, 2},
      {"descending area over a descending graph", kCumulativeDescending, kLineNone, kCumulativeDescending, kLineNone,
       4},
  };
  const auto shapes = [&] {
    std::vector<DrawCall> drawn;
    for (const DrawCall& call : server_.log(control_->viewId()))
      if (call.kind != DrawKind::Text && call.kind != DrawKind::Symbol) drawn.push_back(call);
    return drawn;
  };
  for (const Case& c : cases)
    for (const bool redrawn : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (redrawn ? ", kept after a redraw" : ", kept after a draw"));
      ResultGraphRecord& r = newOutputGraph(2, 0);
      r.graphType = c.graphType;
      r.histogramLine = c.graphLine;
      r.curveStyle = c.graphType == kHistogram && c.graphLine == kLineNone ? 0 : 2;
      r.overlayCount = 1;
      r.overlays[1] = {1, 1, 1, 0, c.overlayStyle, 0, c.overlayType, c.overlayLine};  // output 1 in simulation 2
      const auto range = SeriesRange(r, *graphEngine_);
      ASSERT_TRUE(range);
      ASSERT_TRUE(SetDistributionRange(r, range->first, range->second));
      DistributionGraph graph(*graphEngine_, data_, graphs_);
      graph.draw(window_, true);
      const std::vector<DrawCall> engines = shapes();
      // An overlaid cumulative curve is an open line from left to right, which never runs back.
      for (const DrawCall& line : callsOf(server_, control_->viewId(), DrawKind::PolyVec))
        for (std::size_t k = 1; c.overlayType != kHistogram && k < line.vertices.size(); ++k)
          EXPECT_GE(line.vertices[k].first, line.vertices[k - 1].first - 1e-9) << k;
      ASSERT_NO_FATAL_FAILURE(DrawFromTheControlsPoints(graph, r, redrawn));
      const std::vector<DrawCall> kept = shapes();
      ASSERT_EQ(kept.size(), engines.size());
      for (std::size_t i = 0; i < engines.size(); ++i) {
        SCOPED_TRACE(i);
        const DrawCall &shown = kept[i], &made = engines[i];
        ASSERT_EQ(shown.kind, made.kind);
        EXPECT_EQ(shown.colour, made.colour);
        EXPECT_NEAR(shown.x, made.x, 1e-6 * W());
        EXPECT_NEAR(shown.x2, made.x2, 1e-6 * W());
        EXPECT_NEAR(shown.y, made.y, 0.02 * H());
        EXPECT_NEAR(shown.y2, made.y2, 0.02 * H());
        ASSERT_EQ(shown.vertices.size(), made.vertices.size());
        // The last point of a cumulative curve, past the control's points, at the height of the one before it.
        ExpectSameVertices(shown.vertices, made.vertices);
      }
    }
}

// The text of a graph's points brought back from a file, whose control holds the fitted overlay's 200 points for
// every series: the bars list their bins, the fitted curve its 200 points.
TEST_F(DistributionGraphTest, ThePointsTextListsEachSeriesOwnPoints) {
  ResultGraphRecord& r = newOutputGraph(2, 0);
  r.overlayCount = 1;
  r.overlays[1] = {1, 1, 1, 0, 0, 0, kHistogram, kSplineFit};
  const auto range = SeriesRange(r, *graphEngine_);
  ASSERT_TRUE(range);
  ASSERT_TRUE(SetDistributionRange(r, range->first, range->second));
  DistributionGraph(*graphEngine_, data_, graphs_).draw(window_, true);
  ASSERT_EQ(control_->pointCount, kSplinePoints);
  for (int set = 1; set <= 2; ++set) control_->setPoint(set, kSplinePoints, 1, 0);
  const std::string text = graphPointsText(*control_, r, data_);
  const auto overlay = text.find("Data Points for", 1);
  ASSERT_NE(overlay, std::string::npos);
  const auto points = [&](std::size_t from, std::size_t to) {
    std::size_t count = 0;
    for (std::size_t at = text.find("\r\n#", from); at < to; at = text.find("\r\n#", at + 1)) ++count;
    return static_cast<int>(count);
  };
  EXPECT_EQ(points(0, overlay), r.binCount);
  EXPECT_EQ(points(overlay, text.size()), kSplinePoints);
}

// Every fitted overlay is fitted on the graph's bins: two of the same output draw one curve (the second was
// fitted on the 200 points the first left as the bin count, a jagged line through nearly empty bins).
TEST_F(DistributionGraphTest, FittedOverlaysOfOneOutputDrawOneCurve) {
  ResultGraphRecord& r = newOutputGraph(2, 0);
  r.overlayCount = 2;
  for (int j = 1; j <= 2; ++j) r.overlays[j] = {1, 1, 1, 0, 2, 0, kHistogram, kSplineFit};  // output 1, simulation 2
  const auto range = SeriesRange(r, *graphEngine_);
  ASSERT_TRUE(range);
  ASSERT_TRUE(SetDistributionRange(r, range->first, range->second));
  DistributionGraph(*graphEngine_, data_, graphs_).draw(window_, true);
  const std::vector<DrawCall> curves = callsOf(server_, control_->viewId(), DrawKind::PolyVec);
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_NE(curves[0].colour, curves[1].colour);
  ASSERT_EQ(curves[0].vertices.size(), curves[1].vertices.size());
  for (std::size_t k = 0; k < curves[0].vertices.size(); ++k) {
    EXPECT_NEAR(curves[1].vertices[k].first, curves[0].vertices[k].first, 1e-9) << k;
    EXPECT_NEAR(curves[1].vertices[k].second, curves[0].vertices[k].second, 1e-9) << k;
  }
  EXPECT_EQ(r.binCount, 10);  // 400 iterations
}

TEST_F(DistributionGraphTest, TornadoGraphsHaveNoTextPointsButAMessage) {
  vexa::win::testing::ScriptedMessageBoxes boxes;
  ResultGraphRecord r;
  r.graphType = kSensitivityGraph;
  const auto file = vexa::ui::testing::screenshotDirectory() / "graphs_tornado_points.TXT";
  {
    std::ofstream old(file);
    old << "old";
  }
  EXPECT_TRUE(ExportGraph(*control_, r, data_, file));
  EXPECT_EQ(fileText(file), "");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Data points for Tornado graph are in Sensitivity report....");
}

TEST(PagePlacement, AWideViewFillsEightyPercentOfThePageWidth) {
  const PagePlacement place = fitOnPage(2000, 3000, 3, 1);
  EXPECT_DOUBLE_EQ(place.right - place.left, 1600);
  EXPECT_DOUBLE_EQ(place.bottom - place.top, 1600.0 / 3);
  EXPECT_DOUBLE_EQ(place.left, 200);
  const PagePlacement tall = fitOnPage(2000, 3000, 1, 3);
  EXPECT_DOUBLE_EQ(tall.bottom - tall.top, 2400);
  EXPECT_DOUBLE_EQ(tall.right - tall.left, 800);
}

}  // namespace
}  // namespace vxkrslts::graphs::testing
