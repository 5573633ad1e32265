/*
 * Checks the titles, scale words and labels that a result graph puts on its chart control.
 * SetDistributionTitles fills in the record's main title and returns the axis titles to show,
 * which ApplyGraphTitlesAndLabels then passes to the control; the record keeps the user's own
 * wording throughout. Labels are drawn as texts, so their tests read them back from the graphics
 * server's log. Tests with a control create the application first, then the server, then the
 * control.
 */
#include <gtest/gtest.h>

#include "vexa/ui/testing.h"
#include "vxkrslts/graphs/titles.h"

namespace vxkrslts::graphs {
namespace {

using vexa::charts::DrawKind;

// Holds two outputs and one input function. The second output has an empty name, so its title has
// to fall back on the cell, C3.
GraphData oneOutput(int simulations) {
  GraphData data;
  data.simulations = simulations;
  data.outputs.push_back({"Profit", "B12", "Sheet1", "Book1.xls", {}, {}, {}, 0, {}});
  data.outputs.push_back({"", "C3", "Sheet1", "Book1.xls", {}, {}, {}, 0, {}});
  data.inputFunctions.push_back({"Normal(10,2)", "Sales", "D4"});
  return data;
}

// Power 0 gives no word at all, and a power without a word of its own is written as 10^n, negative
// ones included.
TEST(Titles, ScaleWordsByPower) {
  EXPECT_EQ(xScaleWord(0), "");
  EXPECT_EQ(xScaleWord(3), "Values in Thousands");
  EXPECT_EQ(xScaleWord(5), "Values in Hundred Thousands");
  EXPECT_EQ(xScaleWord(9), "Values in Billions");
  EXPECT_EQ(xScaleWord(-3), "Values in 10^-3");
  EXPECT_EQ(xScaleWord(12), "Values in 10^12");
}

TEST(Titles, MainTitleIsComposedOnceAndLongTitlesAreCutForTheControl) {
  // With several simulations the title names the graph's own, whichever the run ended on.
  struct Case {
    int16_t kind;
    int32_t number;
    int simulations;
    // Counts from 0 while the title counts from 1, so index 1 gives "(Sim#2)". With a single
    // simulation the suffix is left out.
    int32_t simIndex;
    const char* title;
  };
  const Case cases[] = {{kOutputVariable, 1, 1, 0, " Distribution for Profit/B12"},
                        {kOutputVariable, 2, 1, 0, " Distribution for C3"},
                        {kOutputVariable, 1, 3, 1, " Distribution for Profit/B12 (Sim#2)"},
                        {kOutputVariable, 1, 2, 0, " Distribution for Profit/B12 (Sim#1)"},
                        {kOutputVariable, 2, 2, 1, " Distribution for C3 (Sim#2)"},
                        {kInputFunction, 1, 1, 0, "Sales - Normal(10,2)"}};
  for (const Case& c : cases) {
    GraphData data = oneOutput(c.simulations);
    // A fresh record for each case: a title already present is kept, so a reused record would show
    // the first case's title in all the others.
    ResultGraphRecord r;
    r.variableKind = c.kind;
    r.variableNumber = c.number;
    r.simIndex = c.simIndex;
    SetDistributionTitles(r, data);
    EXPECT_EQ(r.mainTitle, c.title) << c.number << " " << c.simIndex;
  }
  ResultGraphRecord r;
  r.variableKind = kOutputVariable;
  r.variableNumber = 1;
  r.mainTitle = "Mine";
  SetDistributionTitles(r, oneOutput(1));
  EXPECT_EQ(r.mainTitle, "Mine");
  // 60 characters still fit. At 61 the text is cut to 57 and three dots bring it back to 60.
  EXPECT_EQ(controlMainTitle(std::string(60, 'a')), std::string(60, 'a'));
  EXPECT_EQ(controlMainTitle(std::string(61, 'a')), std::string(57, 'a') + "...");
}

// The user's X title survives every draw, with or without a scale word shown under it.
TEST(Titles, AUsersAxisTitleIsKeptAndTheScaleWordShownUnderIt) {
  vexa::ui::testing::application();
  vexa::charts::GraphicsServer gs;
  vexa::charts::GraphControl control(gs, 600, 400);
  const GraphData data = oneOutput(1);
  struct Case {
    const char* title;
    float power;
    const char* shown;
  };
  const Case cases[] = {{"Profit", 0, "Profit"},
                        {"Profit", 3, "Profit\nValues in Thousands"},
                        {"", 6, "Values in Millions"},
                        {"", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ResultGraphRecord r;
    r.variableKind = kOutputVariable;
    r.variableNumber = 1;
    r.xAxisTitle = c.title;
    // The scale word is switched on in every case, so where it is missing the power of 0 is the
    // reason.
    r.showXScaleLabel = -1;
    r.xScalePower = c.power;
    r.xMin = 0;
    r.xMax = 1;
    // The second pass catches a composed title written back to the record: "Profit" would then
    // gain the scale word once more with each draw.
    for (int draw = 0; draw < 2; ++draw) {
      const DisplayedTitles shown = SetDistributionTitles(r, data);
      ApplyGraphTitlesAndLabels(r, control, shown, 1, false, '.');
      EXPECT_EQ(control.xAxisTitle, c.shown);
      EXPECT_EQ(r.xAxisTitle, c.title);
    }
  }
}

TEST(Titles, HistogramYScaleWordAndLegendTitle) {
  vexa::ui::testing::application();
  vexa::charts::GraphicsServer gs;
  vexa::charts::GraphControl control(gs, 600, 400);
  ResultGraphRecord r;
  r.variableKind = kOutputVariable;
  r.variableNumber = 1;
  r.yScalePower = -2;
  r.showYScaleLabel = -1;
  r.yAxisTitle = "Density";
  const DisplayedTitles shown = SetDistributionTitles(r, oneOutput(1));
  // The Y scale word has a blank before the exponent, unlike the X word "10^-3". Shown under the
  // user's title here, it is also kept alone in drawnSubtitle.
  EXPECT_EQ(shown.y, "Density\nValues in 10^ -2");
  EXPECT_EQ(r.drawnSubtitle, "Values in 10^ -2");
  ApplyGraphTitlesAndLabels(r, control, shown, 1, true, '.');
  EXPECT_EQ(control.legendTitle, "Legends:" + std::string(20, ' '));
  EXPECT_EQ(r.yAxisTitle, "Density");
}

TEST(Titles, XLabelsInMillionsAndTheSpinSteps) {
  vexa::ui::testing::application();
  vexa::charts::GraphicsServer gs;
  vexa::charts::GraphControl control(gs, 600, 400);
  control.xTickCount = 4;
  control.setDrawMode(2);
  ResultGraphRecord r;
  r.xMin = 0;
  r.xMax = 1000000;
  r.xScalePower = 6;
  // The labels are drawn here without a full graph draw, so the test supplies the plot's left edge
  // itself.
  r.plotLeft = control.plotLeft();
  // Creating the control may already have logged calls, so only entries from this position on are
  // taken as labels.
  const auto before = gs.log(control.viewId()).size();
  DrawXAxisLabels(r, control, 1, '.');
  std::vector<std::string> labels;
  std::vector<double> centres;
  const auto& log = gs.log(control.viewId());
  for (auto i = before; i < log.size(); ++i) {
    ASSERT_EQ(log[i].kind, DrawKind::Text);
    labels.push_back(log[i].text);
    // A text is logged by its left edge, so half its width is added to get the centre, which must
    // stand under its tick.
    centres.push_back(log[i].x + gs.GSGetRTextWid(1, 0, log[i].text) / 2);
    // Heights in the view grow upwards, so a label under the axis has a smaller y than the plot's
    // bottom.
    EXPECT_LT(log[i].y, control.plotBottom());
  }
  // Four ticks divide the axis into four parts and give five labels. 250000 at power 6 becomes
  // ".25" without a leading zero, while the whole numbers carry a leading blank.
  EXPECT_EQ(labels, (std::vector<std::string>{" 0", ".25", ".5", ".75", " 1"}));
  for (int i = 0; i <= 4; ++i) EXPECT_NEAR(centres[i], control.plotLeft() + control.plotWidth() * i / 4, 1e-6);
  EXPECT_EQ(control.pointLabels[1], "  ");
  // 200000 / 10^6 = 0.2, and a tenth of that is 0.02.
  EXPECT_FLOAT_EQ(r.x1Step, 0.02f);  // nice step 200000 in millions, a tenth of it
  EXPECT_EQ(r.x2Step, r.x1Step);
}

// Tick labels on a narrow graph are thinned out so that none runs into its neighbour; a wide graph shows them all.
TEST(Titles, XLabelsDoNotRunTogetherOnANarrowGraph) {
  vexa::ui::testing::application();
  struct Case {
    int width;
    int ticks;
    float xMin, xMax;
    bool all;  // every tick keeps its label
  };
  const Case cases[] = {{420, 16, -400, 1200, false},
                        {420, 12, -400000, 800000, false},
                        {1600, 8, -400, 400, true},
                        {300, 7, -35000, 35000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    vexa::charts::GraphicsServer gs;
    vexa::charts::GraphControl control(gs, c.width, 300);
    control.xTickCount = c.ticks;
    control.setDrawMode(2);
    ResultGraphRecord r;
    r.xMin = c.xMin;
    r.xMax = c.xMax;
    r.plotLeft = control.plotLeft();
    const auto before = gs.log(control.viewId()).size();
    DrawXAxisLabels(r, control, 1, '.');
    const auto& log = gs.log(control.viewId());
    std::vector<std::pair<double, double>> spans;  // left and right edge of each drawn label
    for (auto i = before; i < log.size(); ++i)
      spans.emplace_back(log[i].x, log[i].x + gs.GSGetRTextWid(1, 0, log[i].text));
    // With fewer than two labels the loop below would compare nothing and pass.
    ASSERT_GE(spans.size(), 2u);
    for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LT(spans[i - 1].second, spans[i].first) << i;
    // An axis with 8 ticks has 9 label places. Where all is false, at least one label must have
    // been left out.
    EXPECT_EQ(spans.size() == std::size_t(c.ticks) + 1, c.all);
    // The last label stands under the right end of the axis.
    const double right = control.plotLeft() + control.plotWidth();
    // Thinning may drop labels in between but has to keep the one at the maximum.
    EXPECT_NEAR((spans.back().first + spans.back().second) / 2, right, 1e-6);
    // The tick count differs in every case, so no picture overwrites another.
    gs.GSPicWrite(vexa::charts::kPictureAny,
                  vexa::ui::testing::screenshotDirectory() / ("x-labels-" + std::to_string(c.ticks) + ".png"));
  }
}

TEST(Titles, BarLabelsKeepTheirTailAfterTheLastSlash) {
  // Labels are stored one after another, each ended by "~". A call takes the first one off the
  // string it is given, so the order of the two calls matters and the string ends up empty. Only
  // the part before the last slash is shortened; the cell reference stays whole.
  std::string text = "Unit price of the imported goods/Sheet1!$B$12~Short/C4~";
  EXPECT_EQ(ShortenBarLabel(text), " Unit price of the imported..." + std::string("/Sheet1!$B$12"));
  EXPECT_EQ(ShortenBarLabel(text), " Short/C4");
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace vxkrslts::graphs
