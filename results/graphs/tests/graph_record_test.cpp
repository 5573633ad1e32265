/*
 * Checks the data side of graphs, with no drawing: a record's starting values, the display
 * defaults laid over it, the colour scheme and curve style helpers, the registry that numbers
 * graphs, and the automatic class count. A record starts from newGraphRecord and then takes its
 * defaults. The registry keeps records under indexes that are not given out again after a graph is
 * closed.
 */
#include <gtest/gtest.h>

#include "vxkrslts/graphs/distribution_graph.h"
#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {
namespace {

TEST(GraphRecord, NewRecordHasNoLinksAndZeroElsewhere) {
  const ResultGraphRecord r = newGraphRecord();
  // -1 stands for no link, as 0 is itself an index: the registry gives it to the scratch graph.
  EXPECT_EQ(r.linkedGraph1, -1);
  EXPECT_EQ(r.linkedGraph2, -1);
  EXPECT_EQ(r.linkedGraph3, -1);
  EXPECT_EQ(r.binCount, 0);
  EXPECT_EQ(r.curveColor, 0);
  EXPECT_EQ(r.overlayCount, 0);
  EXPECT_TRUE(r.xAxisTitle.empty());
}

TEST(GraphRecord, DistributionDefaultsFromTheBuiltInDisplayDefaults) {
  ResultGraphRecord r = newGraphRecord();
  applyDistributionDefaults(r, DisplayDefaults{});
  EXPECT_EQ(r.binCount, 20);
  EXPECT_EQ(r.autoBins, -1);
  EXPECT_EQ((std::vector<int32_t>{r.backgroundColor, r.labelFillColor, r.foregroundColor, r.auxColor, r.curveColor,
                                  r.shadingColor}),
            (std::vector<int32_t>{15, 15, 0, 15, 4, 7}));
  EXPECT_EQ(r.delimiter1Percent, 5);
  EXPECT_EQ(r.delimiter2Percent, 95);
  EXPECT_EQ(r.prevAutoScaleX, -1);
  EXPECT_EQ(r.curveStyleDetail, 0);
  // Background, label fill and aux are 15 and the foreground is 0, as the scheme wants, but the
  // curve is 4, and that one colour is enough to fail it.
  EXPECT_FALSE(isMonochrome(r));

  DisplayDefaults lines;
  lines.curveStyle = 2;
  lines.autoScaleX = 0;
  lines.scalePower = 3;
  lines.scaleMin = 1000;
  lines.scaleMax = 5000;
  lines.autoMainTitle = 0;
  lines.mainTitle = "Fixed";
  // The same record takes defaults a second time, and the new ones replace the first. Curve style
  // 2 brings detail 5 with it, the pair that tool code 2 gives in the next test.
  applyDistributionDefaults(r, lines);
  EXPECT_EQ(r.curveStyleDetail, 5);
  EXPECT_EQ(r.xScalePower, 3);
  EXPECT_EQ(r.xMax, 5000);
  EXPECT_EQ(r.mainTitle, "Fixed");
}

TEST(GraphRecord, MonochromeSchemeAndToolStyles) {
  // The scheme is palette indexes like every colour field, so that a results file keeps it and the inverting
  // delimiters (15 - c) draw in a palette colour.
  ResultGraphRecord r;
  r.backgroundColor = r.labelFillColor = r.auxColor = 15;
  r.curveColor = r.foregroundColor = 0;
  EXPECT_TRUE(isMonochrome(r));
  for (int32_t colour : {r.backgroundColor, r.labelFillColor, r.auxColor, r.curveColor, r.foregroundColor}) {
    EXPECT_GE(colour, 0);
    EXPECT_LE(colour, 15);
  }
  r.backgroundColor = r.labelFillColor = r.auxColor = 0xFFFFFF;
  EXPECT_FALSE(isMonochrome(r)) << "an RGB white is no palette index";
  r.backgroundColor = r.labelFillColor = r.auxColor = 15;
  r.curveColor = 4;
  EXPECT_FALSE(isMonochrome(r));
  struct Case {
    int code;
    CurveStyle style;
  };
  // Codes 4 and 3 share curve style 4 and differ only in the histogram line, 2 and 3, so the three
  // values have to be set together.
  for (const Case& c : {Case{0, {0, 0, 1}}, Case{4, {4, 0, 2}}, Case{2, {2, 5, 0}}, Case{3, {4, 0, 3}}}) {
    CurveStyle style{};
    ASSERT_TRUE(styleForToolCode(c.code, style));
    EXPECT_EQ(style.curveStyle, c.style.curveStyle);
    EXPECT_EQ(style.curveStyleDetail, c.style.curveStyleDetail);
    EXPECT_EQ(style.histogramLine, c.style.histogramLine);
  }
  CurveStyle style{};
  EXPECT_FALSE(styleForToolCode(1, style));
}

TEST(GraphRegistry, ClosedSlotsAreKeptAndSkippedAndNeverReused) {
  GraphRegistry graphs;
  for (int i = 1; i <= 5; ++i) {
    const int32_t index = graphs.createGraph();
    EXPECT_EQ(index, i);
    EXPECT_EQ(graphs.currentGraph(), i);
    graphs.commitGraph(index);
  }
  graphs.closeGraph(3);
  // A closed graph still counts, which keeps the later indexes valid: with 3 closed the count is 5
  // and the next graph is 6.
  EXPECT_EQ(graphs.graphCount(), 5);
  EXPECT_EQ(graphs.record(3).isClosed, 1);
  EXPECT_EQ(graphs.liveGraphs(), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(graphs.createGraph(), 6);
  EXPECT_EQ(graphs.createGraph(0), 0);  // the scratch graph: current graph unchanged
  EXPECT_EQ(graphs.currentGraph(), 6);
  graphs.reset();
  EXPECT_EQ(graphs.graphCount(), 0);
  EXPECT_THROW(graphs.record(1), std::out_of_range);
}

}  // namespace
}  // namespace vxkrslts::graphs

namespace vxkrslts::graphs {
namespace {

TEST(AutoBins, GrowWithTheLogarithmOfTheIterations) {
  // The results agree with 1 + log2(n) rounded up: 7.64 gives 8, 10.97 gives 11 and 14.29 gives
  // 15, where rounding to the nearest would give 14. The second argument is the count to fall back
  // on.
  EXPECT_EQ(autoBinCount(100, 20), 8);
  EXPECT_EQ(autoBinCount(1000, 20), 11);
  EXPECT_EQ(autoBinCount(10000, 20), 15);
  EXPECT_EQ(autoBinCount(0, 20), 20);  // a run that stops by itself keeps the count
}

}  // namespace
}  // namespace vxkrslts::graphs
