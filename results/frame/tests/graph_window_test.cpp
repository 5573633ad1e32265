// The graph window's own rules: the redraw owed after a resize, the display defaults that a new graph takes
// in the graph core's form, the delimiter defaults' checks and where the style popup goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <memory>

#include <vexa/ui/windows.h>
#include <vxkrslts/stats/number_text.h>

#include "graph_data_adapter.h"
#include "graph_delimiter_defaults.h"
#include "graph_style_picker.h"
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

// A fixed X or Y scale or histogram limit saved as the default reaches a new graph; the defaults file keeps only
// the flags, so a flag read from it without a value kept this session leaves the axis or limit automatic.
TEST(GraphDefaults, AFixedScaleReachesANewGraphOnlyWhileTheDefaultsHoldItsRange) {
  struct Case {
    int16_t autoScale;
    float minimum, maximum;
    bool fixed;
  };
  for (const Case& c : {Case{0, -400, 800, true}, Case{0, 0, 0, false}, Case{-1, -400, 800, false}}) {
    SCOPED_TRACE(::testing::Message() << c.autoScale << " " << c.minimum << ".." << c.maximum);
    DisplayDefaults d;
    d.AutoScaleX = d.AutoScaleY = c.autoScale;
    d.XScalePower = 2;
    d.XMin = c.minimum;
    d.XMax = c.maximum;
    d.YMin = c.minimum / 1000;
    d.YMax = c.maximum / 1000;
    d.YScalePower = -6;
    d.AutoMinimum = c.autoScale;
    if (c.maximum > c.minimum) d.HistogramMin = -300;
    graphs::ResultGraphRecord r;
    r.xMin = 5;
    r.xMax = 6;
    graphs::applyDistributionDefaults(r, GraphDefaultsOf(d));
    EXPECT_EQ(r.autoScaleX, c.fixed ? 0 : -1);
    EXPECT_EQ(r.autoScaleY, c.fixed ? 0 : -1);
    EXPECT_EQ(r.xMin, c.fixed ? -400 : 5);
    EXPECT_EQ(r.xMax, c.fixed ? 800 : 6);
    EXPECT_EQ(r.xScalePower, c.fixed ? 2 : 0);
    EXPECT_FLOAT_EQ(r.yMax, c.fixed ? 0.8F : 0);
    EXPECT_EQ(r.yScalePower, c.fixed ? -6 : 0);
    EXPECT_EQ(r.autoHistogramMin, c.fixed ? 0 : -1);
    EXPECT_EQ(r.histogramMin, c.fixed ? -300 : 0);
  }
}

TEST(DelimiterDefaults, OnlyTwoProbabilitiesInOrderAreTaken) {
  const NumberTexts texts(",");
  struct Case {
    const char *left, *right, *message;
    bool right_;
  };
  const Case cases[] = {{"0", "100", "", false},
                        {"2,5", "97,5", "", false},
                        {"abc", "95", "Invalid probability.", false},
                        {"-1", "95", "Probability must be between 0 and 100.", false},
                        {"5", "xyz", "Invalid Probability.", true},
                        {"5", "100,5", "Probability must be between 0 and 100.", true},
                        {"50", "50", "Right delimiter probability must be greater than left delimiter probability.", true},
                        {"60", "40", "Right delimiter probability must be greater than left delimiter probability.", true}};
  for (const Case& c : cases) {
    const auto refusal = ValidateDelimiterDefaults(c.left, c.right, texts);
    EXPECT_EQ(refusal ? refusal->message : "", c.message) << c.left << " " << c.right;
    if (refusal) {
      EXPECT_EQ(refusal->right, c.right_) << c.left << " " << c.right;
    }
  }
}

TEST(StylePopup, StaysHalfAScreenInchInsideTheScreen) {
  const QSize popup(100, 200), screen(1000, 800);
  const int margin = vexa::ui::twipsToPixels(500), below = vexa::ui::twipsToPixels(300);
  // Beside the field, a little below its top.
  EXPECT_EQ(PopupPlace(QRect(100, 100, 40, 20), popup, screen), QPoint(140, 100 + below));
  // At the lower right corner: moved up and left.
  EXPECT_EQ(PopupPlace(QRect(950, 750, 40, 20), popup, screen),
            QPoint(screen.width() - margin - popup.width(), screen.height() - margin - popup.height()));
  // Above or left of the screen: at its edge.
  EXPECT_EQ(PopupPlace(QRect(-300, -400, 40, 20), popup, screen), QPoint(0, 0));
}

TEST(StylePopup, EachStyleHasAPictureOfItsOwn) {
  // Pictures need the application's graphics; a test run on its own has none yet.
  int argc = 1;
  char name[] = "graph_window_test";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> application;
  if (!QApplication::instance()) application = std::make_unique<QApplication>(argc, argv);
  for (const StyleMode mode : {StyleMode::Colour, StyleMode::Pattern, StyleMode::Symbol, StyleMode::Line}) {
    std::vector<QImage> seen;
    for (int index = 0; index < StyleCount(mode); ++index) {
      const QImage sample = StyleSample(mode, index, QSize(40, 24)).toImage();
      int marked = 0;
      for (int y = 0; y < sample.height(); ++y)
        for (int x = 0; x < sample.width(); ++x) marked += sample.pixelColor(x, y) != QColor(Qt::white);
      if (!(mode == StyleMode::Colour && index == 15)) {
        EXPECT_GT(marked, 0) << static_cast<int>(mode) << " " << index;
      }
      // The drawing itself has a look of its own for each colour and pattern (some of its line styles and
      // hollow symbols look alike, and so do their samples).
      if (mode == StyleMode::Colour || mode == StyleMode::Pattern) {
        for (const QImage& other : seen) EXPECT_NE(sample, other) << static_cast<int>(mode) << " " << index;
      }
      seen.push_back(sample);
    }
  }
}

}  // namespace
}  // namespace vxkrslts
