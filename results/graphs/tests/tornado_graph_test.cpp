// The tornado graph from a sensitivity ranking: the bars in the ranking's order with its values (read from
// the charting stand-in's drawing log), their labels and value texts, the inputs a new graph pre-selects and
// the refusal of a graph of fewer than two bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vexa/charts/chart_view.h"
#include "vexa/charts/graph_control.h"
#include "vexa/ui/testing.h"
#include "vxkrslts/graphs/graph_export.h"
#include "vxkrslts/graphs/tornado_graph.h"

namespace vxkrslts::graphs {
namespace {

using vexa::charts::DrawCall;
using vexa::charts::DrawKind;

class TornadoGraphTest : public ::testing::Test {
 protected:
  TornadoGraphTest() : control_(server_, 851, 450) {
    window_.control = &control_;
    window_.sizeRatio = (851.0 / 460) * (450.0 / 250);
    data_.simulations = 1;
    data_.outputs.push_back({"Profit", "F10", "Model", "book.xlsx", {}, {}, {}, 0, {}});
    for (int i = 1; i <= 20; ++i)
      data_.inputs.push_back(
          {"Input number " + std::to_string(i), "B" + std::to_string(i), "Model", "book.xlsx", {}, {}, {}, 0, {}});
  }

  // A ranking in bar order (entry n the first rank) of the given values of inputs 1, 2, ...
  TornadoSource Ranking(const std::vector<double>& valuesByRank) {
    TornadoSource source;
    const int n = static_cast<int>(valuesByRank.size());
    source.bars.resize(static_cast<std::size_t>(n) + 1);
    for (int rank = 1; rank <= n; ++rank) {
      const double v = valuesByRank[static_cast<std::size_t>(rank - 1)];
      source.bars[static_cast<std::size_t>(n - rank + 1)] = {rank, v >= 0 ? float(v) : 0.0F, v < 0 ? float(v) : 0.0F};
    }
    return source;
  }
  std::vector<DrawCall> calls(DrawKind kind) {
    std::vector<DrawCall> found;
    for (const DrawCall& call : server_.log(control_.viewId()))
      if (call.kind == kind) found.push_back(call);
    return found;
  }
  double viewX(double v) {
    return control_.plotLeft() + control_.plotWidth() * (v - record_.xMin) / (record_.xMax - record_.xMin);
  }

  // The control measures its labels' fonts as it is made, so the application comes first.
  QApplication& application_ = vexa::ui::testing::application();
  vexa::charts::GraphicsServer server_;
  vexa::charts::GraphControl control_;
  GraphWindow window_;
  GraphData data_;
  ResultGraphRecord record_ = newGraphRecord();
};

TEST_F(TornadoGraphTest, BarsFollowTheRankingWithItsValuesAndLabels) {
  const std::vector<double> ranking = {0.81, -0.52, 0.33, -0.12};
  TornadoSource source = Ranking(ranking);
  record_.selectedInputs = SelectionList({4, 3, 2, 1});
  int mode = 1;
  std::vector<std::vector<float>> values;
  ASSERT_TRUE(PrepareTornadoGraph(mode, record_, source, data_, values));
  EXPECT_EQ(record_.graphType, kSensitivityGraph);
  EXPECT_EQ(record_.selectedInputs, "4#4-1#3-1#2-1#1-1#");
  EXPECT_EQ(record_.pointCount, 4);
  DrawSensitivityGraph(record_, window_, data_, true, values);

  // Bottom to top: the last rank first. Each bar spans its negative part to its positive part.
  std::vector<DrawCall> bars = calls(DrawKind::Box3D);
  ASSERT_EQ(bars.size(), 4u);
  for (std::size_t b = 0; b < bars.size(); ++b) {
    const double v = ranking[bars.size() - 1 - b];
    SCOPED_TRACE("bar " + std::to_string(b + 1));
    EXPECT_NEAR(bars[b].x, viewX(std::min(v, 0.0)), 1e-3);
    EXPECT_NEAR(bars[b].x2, viewX(std::max(v, 0.0)) - viewX(std::min(v, 0.0)), 1e-3);
    EXPECT_EQ(bars[b].colour, record_.curveColor);
    if (b > 0) {
      EXPECT_GT(bars[b].y, bars[b - 1].y);
    }
  }
  // Labels: on the left of a positive bar, right-aligned at the view's edge for a negative one; value texts.
  const auto text = [&](const std::string& wanted) -> const DrawCall* {
    for (const DrawCall& call : server_.log(control_.viewId()))
      if (call.kind == DrawKind::Text && call.text == wanted) return &call;
    return nullptr;
  };
  const DrawCall* first = text(" Input number 1/B1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->x, 0);
  const DrawCall* second = text(" Input number 2/B2");
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->x, viewX(0));
  ASSERT_NE(text(".81"), nullptr);
  ASSERT_NE(text("-.52"), nullptr);
  for (const DrawCall& call : server_.log(control_.viewId())) {
    if (call.kind != DrawKind::Text || call.text != "0") continue;
    EXPECT_NE(call.y, first->y) << "a value of 0 is not written beside its bar";
  }
  EXPECT_EQ(control_.mainTitle, " Regression Sensitivity for Profit/F10");
  EXPECT_EQ(control_.xAxisTitle, "Std b Coefficients");
  EXPECT_EQ(window_.caption, "Regression Sensitivity Graph - Cell F10");

  // The text of its points lists every bar (a distribution graph's bin count, here fewer, is none of its business).
  record_.binCount = 2;
  const std::string points = graphPointsText(control_, record_, data_);
  for (int bar = 1; bar <= 4; ++bar)
    EXPECT_NE(points.find("\r\n#" + std::to_string(bar) + "=,"), std::string::npos) << bar << "\n" << points;

  // A redraw takes the bars the control keeps.
  const std::vector<DrawCall> drawn = bars;
  DrawSensitivityGraph(record_, window_, data_, false);
  EXPECT_EQ(calls(DrawKind::Box3D), drawn);

  vexa::charts::ChartView widget(server_, control_.viewId());
  widget.resize(851, 450);
  EXPECT_FALSE(vexa::ui::testing::grabToPng(widget, "graphs_tornado").empty());
}

// In a graph as narrow as a small window gives it, the main title is not covered by the box that hides the
// control's own labels, and the value axis labels that would run together are thinned, both ends kept.
TEST_F(TornadoGraphTest, ANarrowGraphKeepsItsTitleAndThinsItsAxisLabels) {
  const struct {
    int width;
    bool thinned;
  } cases[] = {{851, false}, {290, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    vexa::charts::GraphControl narrow(server_, c.width, 350);
    GraphWindow window;
    window.control = &narrow;
    window.sizeRatio = (c.width / 460.0) * (350.0 / 250);
    ResultGraphRecord record = newGraphRecord();
    TornadoSource source = Ranking({0.81, -0.52, 0.33});
    record.selectedInputs = SelectionList({3, 2, 1});
    int mode = 1;
    std::vector<std::vector<float>> values;
    ASSERT_TRUE(PrepareTornadoGraph(mode, record, source, data_, values));
    DrawSensitivityGraph(record, window, data_, true, values);

    const std::vector<DrawCall>& log = server_.log(narrow.viewId());
    const auto title = std::find_if(log.begin(), log.end(), [&](const DrawCall& call) {
      return call.kind == DrawKind::Text && call.text == narrow.mainTitle;
    });
    ASSERT_NE(title, log.end());
    for (auto call = title; call != log.end(); ++call)
      if (call->kind == DrawKind::Box2D) {
        EXPECT_LT(call->y + call->y2, title->y) << "a box drawn over the main title";
      }
    const auto left = std::find_if(
        title, log.end(), [](const DrawCall& call) { return call.kind == DrawKind::Text && call.text == "-1"; });
    ASSERT_NE(left, log.end());
    std::vector<std::string> labels;  // the texts on the axis labels' line, left to right
    for (auto call = left; call != log.end(); ++call)
      if (call->kind == DrawKind::Text && call->y == left->y) labels.push_back(call->text);
    EXPECT_EQ(labels.back(), "1");
    EXPECT_EQ(labels.size() < 9, c.thinned) << labels.size() << " labels";
  }
}

TEST_F(TornadoGraphTest, ANewGraphPreselectsTheFifteenFirstRanksAndDropsEmptyBars) {
  std::vector<double> ranking;
  for (int i = 0; i < 20; ++i) ranking.push_back(0.9 - 0.04 * i);
  ranking[3] = 0;  // no bar for rank 4
  TornadoSource source = Ranking(ranking);
  record_.selectedInputs = SelectionList({});
  int mode = 1;
  std::vector<std::vector<float>> values;
  ASSERT_TRUE(PrepareTornadoGraph(mode, record_, source, data_, values));
  EXPECT_EQ(record_.pointCount, 14);
  for (int input = 1; input <= 20; ++input)
    EXPECT_EQ(HasSelectedInput(record_.selectedInputs, input), input <= 15 && input != 4) << input;
  EXPECT_FALSE(HasSelectedInput("2#12-1#3-1#", 2)) << "whole items only";
  EXPECT_TRUE(HasSelectedInput("2#12-1#3-1#", 12));

  // One bar left: refused.
  record_.selectedInputs = SelectionList({1, 4});
  mode = 0;
  EXPECT_FALSE(PrepareTornadoGraph(mode, record_, source, data_, values));
}

}  // namespace
}  // namespace vxkrslts::graphs
