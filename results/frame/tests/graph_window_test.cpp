// The graph window's own rules: the redraw owed after a resize, and the display defaults that a new graph
// takes in the graph core's form.
#include <gtest/gtest.h>

#include "graph_data_adapter.h"
#include "graph_window.h"
#include "vxkrslts/result_records.h"

namespace vxkrslts {
namespace {

using namespace std::chrono_literals;

TEST(DeferredRedraw, ComesDueOnceAfterTheWindowKeptItsSizeEvenAcrossMidnight) {
  // A steady clock that has run for a day less 0.2 s: a time of day would wrap to 0 within the delay.
  const DeferredRedraw::Clock::time_point nearMidnight{86399800ms};
  DeferredRedraw redraw;
  EXPECT_FALSE(redraw.takeIfDue(nearMidnight)) << "nothing owed yet";
  redraw.resized(nearMidnight);
  EXPECT_FALSE(redraw.takeIfDue(nearMidnight + 100ms));
  redraw.resized(nearMidnight + 100ms);  // still resizing: the delay starts again
  EXPECT_FALSE(redraw.takeIfDue(nearMidnight + 300ms));
  EXPECT_TRUE(redraw.takeIfDue(nearMidnight + 400ms));
  EXPECT_FALSE(redraw.pending());
  EXPECT_FALSE(redraw.takeIfDue(nearMidnight + 1s)) << "once";
}

TEST(GraphDefaults, NewGraphsTakeTheStyleAndColoursOfTheDisplayDefaults) {
  struct Case {
    int16_t graphType, histogramStyle, cumulativeStyle;
    int16_t curveStyle, histogramLine;
  };
  for (const Case& c : {Case{0, 1, 0, 0, graphs::kLineNone}, Case{0, 2, 0, 4, graphs::kLinkMidpoints},
                        Case{0, 3, 0, 4, graphs::kSplineFit}, Case{1, 1, 2, 2, graphs::kLineNone},
                        Case{2, 1, 4, 4, graphs::kLinkMidpoints}}) {
    DisplayDefaults d;
    d.DefaultGraphType = c.graphType;
    d.DefaultHistogramStyle = c.histogramStyle;
    d.DefaultCumulativeStyle = c.cumulativeStyle;
    const graphs::DisplayDefaults g = GraphDefaultsOf(d);
    SCOPED_TRACE(::testing::Message() << c.graphType << "/" << c.histogramStyle << "/" << c.cumulativeStyle);
    EXPECT_EQ(g.graphType, c.graphType);
    EXPECT_EQ(g.curveStyle, c.curveStyle);
    EXPECT_EQ(g.histogramLine, c.histogramLine);
  }
  DisplayDefaults d;
  d.GraphColour = {15, 0, 14, 4, 13};
  const graphs::DisplayDefaults g = GraphDefaultsOf(d);
  EXPECT_EQ(g.backgroundColor, 15);
  EXPECT_EQ(g.foregroundColor, 0);
  EXPECT_EQ(g.auxColor, 14);
  EXPECT_EQ(g.curveColor, 4);
  EXPECT_EQ(g.labelFillColor, 13);
}

}  // namespace
}  // namespace vxkrslts
