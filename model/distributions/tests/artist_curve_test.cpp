// The artist's curve: where its markers sit, the gestures it refuses, conversion between its types, the
// monotone reshaping of a cumulative curve, and the distribution made of a drawn curve; the steps of a
// distribution window's spin arrows and the targets typed into a summary.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "artist.h"
#include "define_distribution.h"
#include "distribution.h"
#include "fitting_fixture.h"
#include "number_text.h"
#include "statistics_display.h"

namespace vxkmodel {
namespace {

// The two helpers hold no state of their own: each test makes its own curve and passes it in.
// Points are numbered from 1 to kPoints.
class ArtistCurveTest : public testing::FittingTest {
 protected:
  // A tent drawn left to right: up to `peak` at point 125, down to 0 at point 249.
  static void DrawTent(ArtistCurve& curve, double peak) {
    // An ASSERT that fails here leaves only this helper, so the calling test would go on with a
    // half-drawn curve.
    ASSERT_TRUE(curve.StartDrawing(2, 0.0));
    // Both slopes meet at point 125: the rising one gives peak * 123 / 123 there, and the falling
    // one would give peak * 124 / 124.
    for (int p = 10; p <= 125; p += 5) ASSERT_TRUE(curve.ContinueDrawing(p, peak * (p - 2) / 123.0));
    for (int p = 130; p <= 249; p += 5) ASSERT_TRUE(curve.ContinueDrawing(p, peak * std::max(0.0, (249.0 - p) / 124)));
    curve.FinishDrawing();
  }
  static std::vector<int> Marks(const ArtistCurve& curve) {
    std::vector<int> marks;
    // Going upwards makes the list ascending, so marks[k - 1] and marks[k + 1] are the neighbours
    // of marks[k].
    for (int i = 1; i <= ArtistCurve::kPoints; ++i)
      if (curve.Marked(i)) marks.push_back(i);
    return marks;
  }
};

TEST_F(ArtistCurveTest, MarkersSitEvenlyWithTheEndsMarked) {
  ArtistCurve curve;
  struct Case {
    int16_t n;
    std::vector<int> marks;
  };
  // One curve takes the counts in turn, so the marks for 5 must replace those for 3. Marks lie 249
  // / (n - 1) points apart, counted from point 1. For n = 5 the offsets 62.25, 124.5 and 186.75
  // give points 63, 125 and 188, so the half goes down here. The counts 2, 100 and -1 give no
  // marks.
  for (const Case& c : {Case{2, {}}, Case{100, {}}, Case{-1, {}}, Case{3, {1, 125, 250}},
                        Case{5, {1, 63, 125, 188, 250}}}) {
    curve.SetNumMarks(c.n);
    EXPECT_EQ(Marks(curve), c.marks) << c.n;
  }
  curve.SetNumMarks(25);
  const std::vector<int> marks = Marks(curve);
  ASSERT_EQ(marks.size(), 25u);
  EXPECT_EQ(marks.front(), 1);
  EXPECT_EQ(marks.back(), 250);
  EXPECT_EQ(marks[1], 11) << "about every 10.375 points";
}

TEST_F(ArtistCurveTest, GesturesOutsideThePlotOrAgainstTheCurvesDirectionAreRefused) {
  ArtistCurve curve;
  EXPECT_FALSE(curve.StartDrawing(1, 0.5)) << "point 1 is the curve's fixed start";
  EXPECT_FALSE(curve.StartDrawing(100, 1.2));
  EXPECT_EQ(curve.state(), ArtistCurve::kEmpty);
  // The refused starts left the curve empty, so the type is chosen before anything is drawn and
  // there is nothing to convert.
  curve.SetCurveType(ArtistCurve::kAscending);
  ASSERT_TRUE(curve.StartDrawing(50, 0.3));
  EXPECT_FALSE(curve.ContinueDrawing(40, 0.5)) << "leftwards";
  EXPECT_FALSE(curve.ContinueDrawing(60, 0.2)) << "an ascending curve does not fall";
  // The two refused moves did not end the gesture: drawing still goes on from point 50.
  ASSERT_TRUE(curve.ContinueDrawing(300, 0.6)) << "past the right edge counts as the last point";
  curve.FinishDrawing();
  EXPECT_EQ(curve.state(), ArtistCurve::kComplete);
  // The ends belong to the curve type, not to the gesture: the last drawn value was 0.6, yet point
  // 250 is 1.
  EXPECT_EQ(curve.Value(1), 0);
  EXPECT_EQ(curve.Value(250), 1);
  // Point 25 lies 24 of the 49 steps from (1, 0) to (50, 0.3), which gives about 0.147.
  EXPECT_NEAR(curve.Value(25), 0.3 * 24 / 49, 1e-12) << "interpolated from point 1";
}

TEST_F(ArtistCurveTest, ADensityTurnedCumulativeAndBackKeepsItsShape) {
  ArtistCurve curve;
  DrawTent(curve, 0.8);
  ASSERT_TRUE(curve.NormalizeCurve());
  // A copy, taken before the conversions below change the curve. It counts from 0, so density[124]
  // is point 125.
  const auto density = curve.values();
  curve.SetCurveType(ArtistCurve::kAscending);
  EXPECT_DOUBLE_EQ(curve.Value(250), 1.0);
  // Equal neighbours pass, since a cumulative curve may be flat where the density is 0.
  for (int i = 2; i <= 250; ++i) EXPECT_GE(curve.Value(i), curve.Value(i - 1));
  curve.SetCurveType(ArtistCurve::kDescending);
  EXPECT_NEAR(curve.Value(1), 1.0, 1e-12);
  EXPECT_NEAR(curve.Value(250), 0.0, 1e-12);
  // The way back starts from the descending form, so the density has gone through both cumulative
  // types. Only its shape is compared, because its height may come back multiplied by a constant.
  curve.SetCurveType(ArtistCurve::kDensity);
  EXPECT_EQ(curve.Value(1), 0);
  // Proportional from point 2 on: the ratio to the first density is the same everywhere.
  const double ratio = curve.Value(125) / density[124];
  for (int i = 2; i <= 250; ++i) EXPECT_NEAR(curve.Value(i), density[static_cast<std::size_t>(i - 1)] * ratio, 1e-9) << i;
}

TEST_F(ArtistCurveTest, DraggingACumulativeMarkerKeepsTheCurveRising) {
  ArtistCurve curve;
  curve.SetCurveType(ArtistCurve::kAscending);
  ASSERT_TRUE(curve.StartDrawing(2, 0.01));
  ASSERT_TRUE(curve.ContinueDrawing(249, 0.99));
  curve.FinishDrawing();
  curve.SetNumMarks(25);
  const std::vector<int> marks = Marks(curve);
  // Index 12 of 25 is the middle marker, with twelve on either side. A straight line from 0.01 to
  // 0.99 is near 0.5 here and about 0.46 at the marker before it, so a drag to 0.1 would break the
  // rising order unless earlier points move too.
  const int mark = marks[12];
  EXPECT_FALSE(curve.PickMarker(mark, curve.Value(mark) + 0.2)) << "too far from the curve";
  // The refused pick has left the curve complete, so the same marker can still be picked.
  ASSERT_TRUE(curve.PickMarker(mark, curve.Value(mark)));
  EXPECT_EQ(curve.state(), ArtistCurve::kDragging);
  curve.MoveMarker(0.1);  // below its left neighbour
  curve.FinishDragging();
  EXPECT_EQ(curve.state(), ArtistCurve::kComplete);
  EXPECT_DOUBLE_EQ(curve.Value(mark), 0.1);
  // Checks every point and not just the markers, because the points between markers are reshaped
  // as well.
  for (int i = 2; i <= 250; ++i) EXPECT_GE(curve.Value(i), curve.Value(i - 1)) << i;
  EXPECT_LE(curve.Value(marks[11]), 0.1) << "the earlier points came down to the marker";
}

TEST_F(ArtistCurveTest, ACurvedDragFollowsTheParabolaThroughTheMarkers) {
  ArtistCurve curve;
  ASSERT_TRUE(curve.StartDrawing(2, 0.5));
  ASSERT_TRUE(curve.ContinueDrawing(249, 0.5));
  curve.FinishDrawing();
  // With three marks the neighbours of the middle one are the curve's ends, so the parabola spans
  // the whole plot.
  curve.SetNumMarks(3);
  curve.MarkerDragStyle = ArtistCurve::kCurved;
  ASSERT_TRUE(curve.PickMarker(125, 0.5));
  curve.MoveMarker(1.0);
  curve.FinishDragging();
  // Through (1, 0), (125, 1), (250, 0): symmetric about its top, clamped to 0..1.
  EXPECT_NEAR(curve.Value(63), curve.Value(187), 0.02);
  // The parabola gives 62 * 187 / (124 * 125), about 0.748, at point 63 and about 0.756 at point
  // 187. Straight lines to the marker would give 0.5 at point 63, so these bounds tell the curved
  // style from a straight one.
  EXPECT_GT(curve.Value(63), 0.7);
  EXPECT_LT(curve.Value(63), 0.8);
}

TEST_F(ArtistCurveTest, ADrawnDensityBecomesAGeneralDistributionThroughItsPoints) {
  ArtistCurve curve;
  curve.xMin = 10;
  curve.xMax = 20;
  DrawTent(curve, 0.9);
  curve.NormalizeCurve();
  Distribution dist;
  // A density gives family 14, while the cumulative curve below gives family 6.
  ASSERT_EQ(curve.MakeDistribution(dist), 0);
  EXPECT_EQ(dist.distID(), 14);
  ASSERT_TRUE(dist.Valid());
  // The density at every drawn point is the drawn value times one constant.
  const double scale = dist.XtoY(curve.X(125)) / curve.Value(125);
  // The tolerance is multiplied by the scale too, so the check is equally strict whatever constant
  // the distribution applies.
  for (int i = 5; i <= 245; i += 10) EXPECT_NEAR(dist.XtoY(curve.X(i)), curve.Value(i) * scale, 1e-6 * scale) << i;
  EXPECT_NEAR(dist.Stats().entries[0].value, 15, 0.05) << "a symmetric tent has its mean in the middle";

  ArtistCurve cumulative;
  // The type comes before the drawing because the direction of each move is checked against it.
  cumulative.SetCurveType(ArtistCurve::kDescending);
  ASSERT_TRUE(cumulative.StartDrawing(2, 0.99));
  ASSERT_TRUE(cumulative.ContinueDrawing(249, 0.01));
  cumulative.FinishDrawing();
  // The same object is filled again, so nothing of the earlier density may remain in it.
  ASSERT_EQ(cumulative.MakeDistribution(dist), 0);
  EXPECT_EQ(dist.distID(), 6);
  EXPECT_NEAR(dist.XToP(cumulative.X(125)), 1 - cumulative.Value(125), 1e-6) << "a descending curve is 1 - P";

  ArtistCurve empty;
  EXPECT_NE(empty.MakeDistribution(dist), 0);
}

TEST(SpinStep, StepsFollowTheNumbersMagnitude) {
  struct Case {
    const char* text;
    bool integer, up;
    double step;
  };
  // The step has no sign, even downwards. From 250 it is 10, but down from exactly 100 it is 1,
  // leading to 99 rather than 90. Infinity and text that is no number give 0, so the arrow has no
  // step to apply.
  for (const Case& c : {Case{"250", false, true, 10}, Case{"100", false, false, 1}, Case{"0", false, true, 0.1},
                        Case{"0.5", false, true, 0.1}, Case{"7", true, false, 1}, Case{"+Infinity", false, true, 0},
                        Case{"abc", false, true, 0}}) {
    EXPECT_DOUBLE_EQ(WinDistribution::SpinStep(c.text, c.integer, c.up), c.step) << c.text;
  }
}

TEST(TargetCells, TypedTargetsAreReadOnTheirRows) {
  struct Case {
    const char* text;
    int row;
    bool accepted;
    int k;
    bool isP;
    double value;
  };
  constexpr int first = 17;
  // Targets take rows 17 to 36, two for each k. Row 21 is offset 4, the percent row of k = 3, and
  // row 22 its X row, where "5" stays 5. Rows 16 and 37 are the nearest ones outside.
  for (const Case& c : {Case{"50", 17, true, 1, true, 0.5}, Case{" 25 % ", 21, true, 3, true, 0.25},
                        Case{"5", 22, true, 3, false, 5}, Case{"x", 18, true, 1, false, kNotAvailable},
                        Case{"5", 16, false, 0, false, 0}, Case{"5", 37, false, 0, false, 0}}) {
    int k = 0;
    bool isP = false;
    double value = 0;
    EXPECT_EQ(DisplayStats::ParseTargetCell(c.text, c.row, first, k, isP, value), c.accepted) << c.text << c.row;
    // The outputs mean something only for an accepted row; the zeros in the refused cases are
    // never compared.
    if (!c.accepted) continue;
    EXPECT_EQ(k, c.k);
    EXPECT_EQ(isP, c.isP);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace vxkmodel
