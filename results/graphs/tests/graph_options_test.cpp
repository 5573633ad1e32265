/*
 * Checks the round trip of the graph options dialog without a window. FillGraphOptions turns a
 * graph record into text entries, a test edits them as a user would, CheckGraphOptions passes them
 * or refuses with a message, and ApplyGraphOptions writes them back and reports what has to be
 * redone. The check comes before the write, so that a refused dialog leaves the record as it was.
 * Two small builders give a histogram and a summary graph with known values, from which the
 * expected texts follow. Filling again from the written record shows that stored values and shown
 * texts agree.
 */
#include <gtest/gtest.h>

#include "vxkrslts/graphs/graph_options.h"

namespace vxkrslts::graphs {
namespace {

// The X range is stored in plain units and shown in the graph's scale: with power 3, 2000 and 8000
// fill the entries as "2" and "8".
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

// Band kind 2 reads the limits as standard deviations and kind 1 as percentiles. Here the inner
// band is 1 deviation either side of the mean and the outer one runs from the 5th to the 95th
// percentile, and the kind decides which limit check an entry meets.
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
    // The record is const and the entries are not: a refusal puts the entry back to the record's
    // value. In the first case xMax "1" lies below the shown minimum "2", so the message comes
    // back and xMax reads "8" again.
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
  // The list begins with its count, here 1, followed by the input 3-A closed by #. One input is
  // below the two that a tornado graph needs, whatever else was entered.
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
  // With automatic scaling off the typed range counts. It is read in thousands, so 1.5 becomes
  // 1500 and 9 becomes 9000.
  e.autoX = false;
  e.xMin = "1.5";
  e.xMax = "9";
  e.yTicks = "6";
  e.mainTitle = "Profit";
  // Ten characters over the limit: the axis title is stored cut to 40.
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
  // The record holds one less than the entry, 5 for "6", and filling again adds it back.
  EXPECT_EQ(r.yTickCount, 5);
  EXPECT_EQ(r.autoTicksY, 0);
  EXPECT_EQ(r.mainTitle, "Profit");
  EXPECT_EQ(r.autoMainTitle, 0);
  EXPECT_EQ(r.xAxisTitle.size(), 40u);
  EXPECT_EQ(r.graphType, kCumulativeAscending);
  // The overlay takes the main curve's new type as well, so the two are drawn alike.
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
  // Writing back untouched entries must not ask for a new set-up; without this the true result
  // further down would prove nothing about the changed band.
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

TEST(GraphOptionsTest, ScaleFactorsShowAndReadTheirPowers) {
  struct Case {
    float power;
    const char* text;
  };
  // A power with a name shows the name, and one without, such as 2, shows its digits. Reading
  // either text back must give the same power.
  for (const Case c : {Case{0, "none"}, Case{3, "thousands"}, Case{-6, "millionths"}, Case{2, "2"}}) {
    EXPECT_EQ(ScaleFactorText(c.power), c.text);
    EXPECT_FLOAT_EQ(ScaleFactorPower(c.text), c.power);
  }
  // A shown minimum of 2500 is 2.5 in thousands.
  EXPECT_EQ(Rescaled("2500", 0, 3), "2.5");

  // A new X scale takes the typed range in it and moves the delimiters' values; a new Y scale drops the Y
  // title, which the draw makes again with its scale.
  ResultGraphRecord r = histogram();
  r.yAxisTitle = "Share";
  GraphOptionsEntries e = FillGraphOptions(r);
  EXPECT_EQ(e.xScale, "thousands");
  e.autoX = false;
  e.xScale = "millions";
  // In millions, 0.002 and 0.008 are the same 2000 and 8000 that showed as 2 and 8 in thousands,
  // so the stored range stays put while the power goes from 3 to 6.
  e.xMin = "0.002";
  e.xMax = "0.008";
  e.yScale = "thousandths";
  // A histogram limit is typed in plain units, not in the axis scale: "2100" is stored as 2100
  // although X is now in millions.
  e.histogramMin = "2100";
  ASSERT_FALSE(CheckGraphOptions(e, r).has_value());
  const GraphOptionsEffect effect = ApplyGraphOptions(e, r);
  // By now the record holds the new power 6, so the old one has to come from the returned effect.
  EXPECT_FLOAT_EQ(effect.oldXScalePower, 3);
  EXPECT_FLOAT_EQ(r.xScalePower, 6);
  EXPECT_FLOAT_EQ(r.xMin, 2000);
  EXPECT_FLOAT_EQ(r.xMax, 8000);
  EXPECT_EQ(r.yScalePower, -3);
  EXPECT_EQ(r.yAxisTitle, "");
  EXPECT_EQ(r.autoHistogramMin, 0);
  EXPECT_FLOAT_EQ(r.histogramMin, 2100);
  // The maximum was left alone, so it stays automatic (-1 is on, 0 is off) and its entry shows
  // "auto".
  EXPECT_EQ(r.autoHistogramMax, -1);
  const GraphOptionsEntries again = FillGraphOptions(r);
  EXPECT_EQ(again.histogramMin, "2100");
  EXPECT_EQ(again.histogramMax, "auto");
  EXPECT_EQ(again.yScale, "thousandths");
}

TEST(GraphOptionsTest, OverlaysComeFromTheVariablesListWithTheirOwnStyles) {
  ResultGraphRecord r = histogram();
  r.variableKind = kOutputVariable;
  r.variableNumber = r.variableIndex = 1;
  r.overlayCount = 1;
  // The fields go by position: output 2, colour 11 and style detail 5 are the values looked for
  // below. The record counts its overlays from 1 and the entries count from 0, so this one becomes
  // e.overlays[0].
  r.overlays[1] = {kOutputVariable, 2, 0, 11, 2, 5, kHistogram, 1};
  GraphOptionsEntries e = FillGraphOptions(r);
  ASSERT_EQ(e.overlays.size(), 1u);
  EXPECT_EQ(e.overlays[0].curve.colour, 11);

  // Rows: the graphed output (passed over), a new one, and the present overlay (kept with its style).
  e.overlays = OverlaysOfRows(r, e.overlays, {{1, 0}, {3, 0}, {2, 0}});
  ASSERT_EQ(e.overlays.size(), 2u);
  EXPECT_EQ(e.overlays[0].output, 3);
  EXPECT_EQ(e.overlays[0].curve.colour, kOverlayColours[2]) << "the colour of its place";
  EXPECT_EQ(e.overlays[0].curve.style, r.curveStyle);
  EXPECT_EQ(e.overlays[1].curve.colour, 11);
  EXPECT_EQ(e.overlays[1].curve.detail, 5);
  // Each overlay's own style from the "Selected Overlay" row.
  e.overlays[0].curve = {13, 1, 6};
  e.overlays[0].histogramLine = kSplineFit;
  ASSERT_FALSE(CheckGraphOptions(e, r).has_value());
  GraphOptionsEffect effect = ApplyGraphOptions(e, r);
  EXPECT_TRUE(effect.overlaysChanged);
  ASSERT_EQ(r.overlayCount, 2);
  EXPECT_EQ(r.overlays[1].variableIndex, 3);
  EXPECT_EQ(r.overlays[1].color, 13);
  EXPECT_EQ(r.overlays[1].curveStyle, 1);
  EXPECT_EQ(r.overlays[1].curveStyleDetail, 6);
  EXPECT_EQ(r.overlays[1].histogramLine, kSplineFit);
  EXPECT_EQ(r.overlays[2].variableIndex, 2);
  EXPECT_EQ(r.overlays[2].color, 11);
  EXPECT_EQ(r.showMeans, -1);

  // Eleven chosen besides the graphed output: the first ten are overlaid, with the warning; the mean labels go.
  std::vector<std::pair<int32_t, int32_t>> rows;
  // Output 1 is the graphed one and is passed over, so outputs 2 to 11 fill the ten places and 12
  // is left out.
  for (int32_t output = 1; output <= 12; ++output) rows.emplace_back(output, 0);
  e.overlays = OverlaysOfRows(r, e.overlays, rows);
  ASSERT_EQ(e.overlays.size(), 10u);
  // OverlaysOfRows has already stopped at ten, so an eleventh is added by hand to make
  // ApplyGraphOptions meet the limit itself, cut the list and give the warning.
  e.overlays.push_back({12, 0, {}, 1});
  effect = ApplyGraphOptions(e, r);
  EXPECT_EQ(effect.warning, kTooManyOverlays);
  EXPECT_EQ(r.overlayCount, 10);
  EXPECT_EQ(r.overlays[10].variableIndex, 11);
  EXPECT_EQ(r.showMeans, 0);
  // None chosen: no overlays.
  e = FillGraphOptions(r);
  e.overlays.clear();
  EXPECT_TRUE(ApplyGraphOptions(e, r).overlaysChanged);
  EXPECT_EQ(r.overlayCount, 0);
  // The slot has to be emptied as well as the count, or the old overlay would linger in the
  // record.
  EXPECT_EQ(r.overlays[1].variableIndex, 0);
}

TEST(GraphOptionsTest, SummaryItemsAndTornadoInputsAreWritten) {
  ResultGraphRecord s = summary();
  s.outerBandCurveStyle = 4;
  GraphOptionsEntries e = FillGraphOptions(s);
  EXPECT_EQ(e.outerBand.style, 3) << "solid shows as the list's third entry";
  // The order is colour, style, detail. Style 3 of the list is stored as 4, the reverse of the
  // fill above, while the mean line's style 1 is stored unchanged.
  e.outerBand = {12, 3, 2};
  e.meanLine = {1, 1, 7};
  ASSERT_FALSE(CheckGraphOptions(e, s).has_value());
  ApplyGraphOptions(e, s);
  EXPECT_EQ(s.outerBandColor, 12);
  EXPECT_EQ(s.outerBandCurveStyle, 4);
  EXPECT_EQ(s.outerBandStyleDetail, 2);
  EXPECT_EQ(s.meanLineColor, 1);
  EXPECT_EQ(s.meanLineCurveStyle, 1);
  EXPECT_EQ(s.meanLineStyleDetail, 7);

  ResultGraphRecord t = histogram();
  t.graphType = kSensitivityGraph;
  // Candidates and choices have the same form, a count and then names closed by #. The fill splits
  // the candidates into names and marks those that also stand among the choices: 4-1 and 7-1 are
  // marked, 2-1 is not.
  t.candidateInputs = "3#4-1#2-1#7-1#";
  t.selectedInputs = "2#4-1#7-1#";
  e = FillGraphOptions(t);
  EXPECT_EQ(e.tornadoInputs, (std::vector<std::string>{"4-1", "2-1", "7-1"}));
  EXPECT_EQ(e.tornadoChosen, (std::vector<bool>{true, false, true}));
  e.inputListTouched = true;
  e.tornadoChosen = {false, true, false};
  const auto refusal = CheckGraphOptions(e, t);
  ASSERT_TRUE(refusal.has_value()) << "one input chosen";
  e.tornadoChosen = {true, true, false};
  ASSERT_FALSE(CheckGraphOptions(e, t).has_value());
  EXPECT_TRUE(ApplyGraphOptions(e, t).tornadoAgain);
  // The choices are rebuilt from the marks in the candidates' order, with a new count of 2 in
  // front.
  EXPECT_EQ(t.selectedInputs, "2#4-1#2-1#");
}

}  // namespace
}  // namespace vxkrslts::graphs
