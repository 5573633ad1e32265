// The delimiters of a drawn distribution graph over a stored run: placed from the percentages, dragged with
// snapping, spun and typed, each share the engine's cumulative value at the delimiter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "graph_run.h"
#include "vexa/ui/testing.h"
#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/delimiters.h"

namespace vxkrslts::graphs::testing {
namespace {

using vexa::charts::DrawCall;
using vexa::charts::DrawKind;

class DelimitersTest : public GraphRunTest {
 protected:
  // A histogram of output 2 in simulation 1, drawn, with its delimiters placed.
  ResultGraphRecord& drawGraph(int16_t stepMode) {
    ResultGraphRecord& r = newOutputGraph(2, 0);
    r.stepMode = stepMode;
    r.probabilityStep = 5;
    r.x1Step = 1;
    DistributionGraph(*graphEngine_, data_, graphs_).draw(window_, true);
    delimiters_.DelimiterRedraw(r, *control_);
    return r;
  }
  // The engine's share (0 to 1) of output 2's values at or below x, and its value at a share.
  double share(double x) {
    double p = 0;
    ENGINE_EXPORT(VXK4_CalcInputOrOutputTarget)(handle_, 1, 0, 1, 0, x, &p);
    return p;
  }
  double valueAt(double p) {
    double x = 0;
    ENGINE_EXPORT(VXK4_CalcInputOrOutputTarget)(handle_, 1, 0, 1, 1, p, &x);
    return x;
  }
  // The solid delimiter lines in the view, by their X.
  std::vector<double> lines() const {
    std::vector<double> xs;
    for (const DrawCall& call : callsOf(server_, control_->viewId(), DrawKind::Line))
      if (call.erasable && call.x == call.x2) xs.push_back(call.x);
    return xs;
  }
  double drag(ResultGraphRecord& r, int d, double toValue, bool ctrl = false) {
    EXPECT_EQ(delimiters_.mouseDown(r, *control_, delimiters_.entry(d).viewX), d);
    delimiters_.mouseMove(r, *control_, delimiters_.valueToViewX(r, *control_, toValue), ctrl);
    delimiters_.mouseUp(r, *control_);
    return delimiters_.entry(d).percent;
  }

  Delimiters delimiters_{*graphEngine_, data_};
};

TEST_F(DelimitersTest, NewGraphsPlaceThemAtTheDefaultPercentagesWithTheEnginesValues) {
  ResultGraphRecord& r = drawGraph(1);
  const DelimiterEntry& left = delimiters_.entry(1);
  const DelimiterEntry& right = delimiters_.entry(2);
  EXPECT_EQ(left.kind, kAtValue);
  EXPECT_DOUBLE_EQ(left.percent, 5);
  EXPECT_DOUBLE_EQ(left.x, valueAt(0.05));
  EXPECT_DOUBLE_EQ(right.x, valueAt(0.95));
  EXPECT_DOUBLE_EQ(r.delimiter1Value, left.x);
  EXPECT_NEAR(left.viewX, control_->plotLeft() + control_->plotWidth() * (left.x - r.xMin) / (r.xMax - r.xMin), 1e-9);
  // Both lines and the two axis-end markers, in the inverting mode; the bar's three shares under the plot.
  EXPECT_EQ(lines(), (std::vector<double>{left.viewX, right.viewX}));
  std::vector<std::string> shares;
  for (const DrawCall& t : callsOf(server_, control_->viewId(), DrawKind::Text))
    if (t.y < control_->plotBottom() - 150) shares.push_back(t.text);
  EXPECT_NE(std::find(shares.begin(), shares.end(), "90%"), shares.end());
  EXPECT_EQ(std::count(shares.begin(), shares.end(), "5%"), 2);
  const auto rows = delimiters_.statsRows(r);
  EXPECT_EQ(rows[1], "5%");
  EXPECT_EQ(rows[3], "95%");
  EXPECT_EQ(rows[5], "90%");
  EXPECT_EQ(rows[0], LTrim(StrSingle(static_cast<float>(left.x))));
  EXPECT_EQ(delimiters_.texts().at("ID_P2"), "95%");
}

TEST_F(DelimitersTest, ADragTakesTheEnginesShareAtTheSnappedPlace) {
  // By value: the X snaps to the step (1), the share is the engine's there.
  ResultGraphRecord& r = drawGraph(1);
  const double target = (r.xMin + r.xMax) / 2 + 0.37;
  const double percent = drag(r, 1, target);
  const double snapped = Int(Round(target, 1));
  EXPECT_DOUBLE_EQ(delimiters_.entry(1).x, snapped);
  EXPECT_DOUBLE_EQ(percent, 100 * share(snapped));
  EXPECT_DOUBLE_EQ(r.delimiter1Value, snapped);
  EXPECT_EQ(delimiters_.entry(1).placedByValue, 1);
  EXPECT_EQ(lines().size(), 2u) << "the dashed line became solid again, the old one was erased";
  // A redraw keeps the dragged value and takes the share again.
  DistributionGraph(*graphEngine_, data_, graphs_).draw(window_, true);
  delimiters_.DelimiterRedraw(r, *control_);
  EXPECT_DOUBLE_EQ(delimiters_.entry(1).x, snapped);
  EXPECT_DOUBLE_EQ(delimiters_.entry(1).percent, 100 * share(snapped));
}

TEST_F(DelimitersTest, ByPercentageADragShowsWholeStepsOrHundredthsWithCtrl) {
  ResultGraphRecord& r = drawGraph(2);
  const double q = drag(r, 2, valueAt(0.62));
  EXPECT_EQ(std::fmod(q, 5), 0) << q;
  EXPECT_NEAR(q, 60, 5);
  EXPECT_DOUBLE_EQ(delimiters_.entry(2).x, valueAt(q / 100));
  const double fine = drag(r, 2, valueAt(0.427), true);
  EXPECT_EQ(fine, std::round(fine)) << "snapped to 0.05 %, then to a whole number";
}

TEST_F(DelimitersTest, TheLeftOnePassingTheRightStopsOnceThenSwaps) {
  ResultGraphRecord& r = drawGraph(1);
  const double rightView = delimiters_.entry(2).viewX;
  ASSERT_EQ(delimiters_.mouseDown(r, *control_, delimiters_.entry(1).viewX), 1);
  delimiters_.mouseMove(r, *control_, rightView + 40, false);
  EXPECT_EQ(delimiters_.selected(), 1);
  EXPECT_NEAR(delimiters_.entry(1).viewX, rightView, 30) << "stopped on the right one";
  delimiters_.mouseMove(r, *control_, rightView + 60, false);
  EXPECT_EQ(delimiters_.selected(), 2) << "the drag goes on as the right delimiter";
  EXPECT_LE(delimiters_.entry(1).x, delimiters_.entry(2).x);
  delimiters_.mouseUp(r, *control_);
}

// A redraw while a line is held (a live update, the window resized) keeps both lines where the drag has them,
// also once the dragged line passed the other and the two swapped; the drop keeps them too.
TEST_F(DelimitersTest, ARedrawWhileALineIsHeldKeepsTheDrag) {
  for (const bool past : {false, true}) {
    SCOPED_TRACE(past ? "past the right one" : "short of the right one");
    ResultGraphRecord& r = drawGraph(1);
    const double leftView = delimiters_.entry(1).viewX, rightView = delimiters_.entry(2).viewX;
    ASSERT_EQ(delimiters_.mouseDown(r, *control_, leftView), 1);
    for (const double to :
         past ? std::vector<double>{rightView + 40, rightView + 60} : std::vector<double>{(leftView + rightView) / 2})
      delimiters_.mouseMove(r, *control_, to, false);
    ASSERT_EQ(delimiters_.selected(), past ? 2 : 1);
    const double one = delimiters_.entry(1).x, two = delimiters_.entry(2).x;
    DistributionGraph(*graphEngine_, data_, graphs_).draw(window_, true);
    delimiters_.DelimiterRedraw(r, *control_);
    EXPECT_DOUBLE_EQ(delimiters_.entry(1).x, one);
    EXPECT_DOUBLE_EQ(delimiters_.entry(2).x, two);
    delimiters_.mouseUp(r, *control_);
    EXPECT_DOUBLE_EQ(r.delimiter1Value, one);
    EXPECT_DOUBLE_EQ(r.delimiter2Value, two);
  }
}

TEST_F(DelimitersTest, SpinsStepByThePercentageStepWithinNoughtAndAHundred) {
  ResultGraphRecord& r = drawGraph(2);
  struct Case {
    double from;
    bool up, ctrl;
    double expected;
    bool moved;
  };
  for (const Case& c : {Case{10, true, false, 15, true}, Case{97, true, false, 97, false},
                        Case{10, true, true, 10.05, true}, Case{3, false, false, 3, false}}) {
    SCOPED_TRACE(c.from);
    delimiters_.SetDelimitersUsingToolTargets(r, *control_, 1, c.from, 2);
    EXPECT_EQ(delimiters_.moveSpinner(r, *control_, 1, c.up, c.ctrl), c.moved);
    EXPECT_NEAR(delimiters_.entry(1).percent, c.expected, 1e-9);
    EXPECT_DOUBLE_EQ(delimiters_.entry(1).x, valueAt(c.expected / 100));
  }
}

TEST_F(DelimitersTest, ATypedValueOutsideTheAxisStandsAtTheEdgeAsInfinity) {
  ResultGraphRecord& r = drawGraph(1);
  delimiters_.SetDelimitersUsingToolTargets(r, *control_, 1, r.xMin - 10, 1);
  EXPECT_EQ(delimiters_.entry(1).kind, kLeftEdge);
  EXPECT_DOUBLE_EQ(delimiters_.entry(1).viewX, Delimiters::kEdgeMargin);
  const auto rows = delimiters_.statsRows(r);
  EXPECT_EQ(rows[0], "-Infinity");
  EXPECT_EQ(rows[1], "0%");
  EXPECT_EQ(rows[4], "Infinity");
  // A typed value inside: the engine's share there.
  delimiters_.SetDelimitersUsingToolTargets(r, *control_, 2, (r.xMin + r.xMax) / 2, 1);
  EXPECT_DOUBLE_EQ(delimiters_.entry(2).percent, 100 * share((r.xMin + r.xMax) / 2));
}

// Two close delimiters: the share between them is wider than their band, and reads whole on the band's colour.
TEST_F(DelimitersTest, TheMiddleShareOfANarrowBandReadsWhole) {
  ResultGraphRecord& r = drawGraph(1);
  const double middle = (r.xMin + r.xMax) / 2;
  delimiters_.SetDelimitersUsingToolTargets(r, *control_, 1, middle, 1);
  delimiters_.SetDelimitersUsingToolTargets(r, *control_, 2, middle + (r.xMax - r.xMin) / 100, 1);
  delimiters_.DelimiterRedraw(r, *control_);
  std::optional<DrawCall> shown;
  for (const DrawCall& call : callsOf(server_, control_->viewId(), DrawKind::Text))
    if (call.background == r.curveColor && !call.text.empty() && call.text.back() == '%') shown = call;
  ASSERT_TRUE(shown);
  const double share = delimiters_.entry(2).percent - delimiters_.entry(1).percent;
  EXPECT_EQ(shown->text, DecimalsText(2, share) + "%");
  const double band = delimiters_.entry(2).viewX - delimiters_.entry(1).viewX;
  server_.GSLoadRFont(2, 0, 65, 0);
  EXPECT_GT(server_.GSGetRTextWid(1, 0, shown->text), band);  // the case at hand: the text overhangs its band
  EXPECT_TRUE(shown->opaque);
  server_.GSUseView(control_->viewId(), 0);
  server_.GSPicWrite(vexa::charts::kPictureAny, vexa::ui::testing::screenshotDirectory() / "narrow-band.png");
}

TEST_F(DelimitersTest, AStatsRowEntryPastTheOtherDelimiterSwapsTheTwo) {
  ResultGraphRecord& r = drawGraph(2);
  struct Case {
    int row;
    double entered;
    double left, right;  // percentages afterwards
    int shownIn;         // the row that shows the entry; 0 refused
  };
  // From 30 % and 60 %: in place, past the other one (both ways), as a value, and refused percentages.
  const double at70 = valueAt(0.7);
  for (const Case& c : {Case{11, 40, 40, 60, 11}, Case{11, 80, 60, 80, 13}, Case{13, 10, 10, 30, 11},
                        Case{12, at70, 30, 100 * share(at70), 12}, Case{13, 120, 30, 60, 0}, Case{11, -1, 30, 60, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.row << " " << c.entered);
    delimiters_.SetDelimitersUsingToolTargets(r, *control_, 1, 30, 2);
    delimiters_.SetDelimitersUsingToolTargets(r, *control_, 2, 60, 2);
    EXPECT_EQ(delimiters_.enterStatsRow(r, *control_, c.row, c.entered), c.shownIn);
    EXPECT_NEAR(delimiters_.entry(1).percent, c.left, 1e-9);
    EXPECT_NEAR(delimiters_.entry(2).percent, c.right, 1e-9);
    EXPECT_DOUBLE_EQ(r.delimiter1Percent, delimiters_.entry(1).percent);
    std::vector<double> drawn = lines();
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<double>{delimiters_.entry(1).viewX, delimiters_.entry(2).viewX}));
  }
}

}  // namespace
}  // namespace vxkrslts::graphs::testing
