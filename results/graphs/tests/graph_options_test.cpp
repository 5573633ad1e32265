#include <gtest/gtest.h>

#include "vxkrslts/graphs/graph_options.h"

namespace vxkrslts::graphs {
namespace {

ResultGraphRecord histogram() {
  ResultGraphRecord r = newGraphRecord();
  applyDistributionDefaults(r, DisplayDefaults{});
  r.xMin = 2000;
  r.xMax = 8000;
  r.xScalePower = 3;
  r.yMax = 0.5F;
  r.overlayCount = 1;
  return r;
}

ResultGraphRecord summary() {
  ResultGraphRecord r = histogram();
  r.graphType = kSummaryGraph;
  r.overlayCount = 0;
  r.innerBandKind = 2;
  r.innerBandUpper = r.innerBandLower = 1;
  r.outerBandKind = 1;
  r.outerBandUpper = 95;
  r.outerBandLower = 5;
  return r;
}

TEST(GraphOptionsTest, EachCheckRefusesWithItsMessageAndResetsItsEntry) {
  struct Case {
    const char* name;
    ResultGraphRecord (*graph)();
    void (*type)(GraphOptionsEntries&);
    const char* message;
    bool (*reset)(const GraphOptionsEntries&);
  };
  const Case cases[] = {
      {"X range upside down", histogram, [](GraphOptionsEntries& e) { e.xMax = "1"; },
       "X axis maximum must be greater than X axis minimum!", [](const GraphOptionsEntries& e) { return e.xMax == "8"; }},
      {"Y range upside down", histogram, [](GraphOptionsEntries& e) { e.yMin = "2", e.yMax = "1"; },
       "Y axis maximum must be greater than Y axis minimum!", [](const GraphOptionsEntries& e) { return e.yMin == "0"; }},
      {"too many Y ticks", histogram, [](GraphOptionsEntries& e) { e.yTicks = "21"; },
       "Ticks entry must be >= 1 and <= 20!", [](const GraphOptionsEntries& e) { return e.yTicks == "8"; }},
      {"no X ticks", histogram, [](GraphOptionsEntries& e) { e.xTicks = "0"; }, "Ticks entry must be >= 1 and <= 20!",
       [](const GraphOptionsEntries& e) { return e.xTicks == "8"; }},
      {"bins beyond 200", histogram, [](GraphOptionsEntries& e) { e.bins = "250"; },
       "Number of classes must be >= 1 and <= 200!", [](const GraphOptionsEntries& e) { return e.bins == "20"; }},
      {"a percentile above 100", summary, [](GraphOptionsEntries& e) { e.outerTop = "101"; },
       "Percentile entry must be >= 1 and <= 100!", [](const GraphOptionsEntries& e) { return e.outerTop == "95"; }},
      {"six standard deviations", summary, [](GraphOptionsEntries& e) { e.innerTop = "6"; },
       "Standard deviation entry must be >0 and <6!", [](const GraphOptionsEntries& e) { return e.innerTop == "1"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResultGraphRecord r = c.graph();
    GraphOptionsEntries e = FillGraphOptions(r);
    c.type(e);
    const auto refusal = CheckGraphOptions(e, r);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->message, c.message);
    EXPECT_TRUE(c.reset(e));
  }
}

TEST(GraphOptionsTest, EntriesAreWrittenOnlyWhenEveryCheckPasses) {
  // A tornado graph with one input chosen and new colours and styles: refused before anything is written,
  // so that a Cancel afterwards leaves the whole definition as it was.
  ResultGraphRecord tornado = histogram();
  tornado.graphType = kSensitivityGraph;
  tornado.selectedInputs = "1#3-A#";
  GraphOptionsEntries e = FillGraphOptions(tornado);
  e.curveColour = 9;
  e.curveStyle = 4;
  const auto refusal = CheckGraphOptions(e, tornado);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->message, "Tornado graph must have at least two inputs selected!");

  // A histogram's entries written: the X range in its scale, ticks, titles, type and bins.
  ResultGraphRecord r = histogram();
  e = FillGraphOptions(r);
  EXPECT_EQ(e.xMin, "2");
  e.autoX = false;
  e.xMin = "1.5";
  e.xMax = "9";
  e.yTicks = "6";
  e.mainTitle = "Profit";
  e.xAxisTitle = std::string(50, 'x');
  e.displayAs = kCumulativeAscending;
  e.bins = "40";
  e.delimiters = 0;
  e.showMeans = false;
  ASSERT_FALSE(CheckGraphOptions(e, r).has_value());
  ApplyGraphOptions(e, r);
  EXPECT_FLOAT_EQ(r.xMin, 1500);
  EXPECT_FLOAT_EQ(r.xMax, 9000);
  EXPECT_EQ(r.autoScaleX, 0);
  EXPECT_EQ(r.yTickCount, 5);
  EXPECT_EQ(r.autoTicksY, 0);
  EXPECT_EQ(r.mainTitle, "Profit");
  EXPECT_EQ(r.autoMainTitle, 0);
  EXPECT_EQ(r.xAxisTitle.size(), 40u);
  EXPECT_EQ(r.graphType, kCumulativeAscending);
  EXPECT_EQ(r.overlays[1].graphType, kCumulativeAscending);
  EXPECT_EQ(r.binCount, 40);
  EXPECT_EQ(r.delimiterDisplay, 0);
  EXPECT_EQ(r.showMeans, 0);
  // Filled again, the dialog shows what was written.
  const GraphOptionsEntries again = FillGraphOptions(r);
  EXPECT_EQ(again.xMin, "1.5");
  EXPECT_EQ(again.yTicks, "6");
  EXPECT_EQ(again.mainTitle, "Profit");

  // A summary graph's changed band asks for its statistics again.
  ResultGraphRecord s = summary();
  e = FillGraphOptions(s);
  EXPECT_FALSE(ApplyGraphOptions(e, s).setUpAgain);
  e.innerBandKind = 1;
  e.innerTop = "75";
  e.innerBottom = "25";
  e.tickUnits = "Month";
  e.tickStart = "3";
  ASSERT_FALSE(CheckGraphOptions(e, s).has_value());
  EXPECT_TRUE(ApplyGraphOptions(e, s).setUpAgain);
  EXPECT_EQ(s.innerBandKind, 1);
  EXPECT_FLOAT_EQ(s.innerBandUpper, 75);
  EXPECT_EQ(s.summaryTickStart, "3");
}

}  // namespace
}  // namespace vxkrslts::graphs
