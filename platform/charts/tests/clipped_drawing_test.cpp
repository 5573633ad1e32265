/*
 * Checks clipping to a rectangle, first on bare segments and polygons, then on calls that
 * ClippedDrawing passes to a GraphicsServer. The second test reads the server's log, so it sees
 * which calls arrived and with what coordinates. No painting takes place.
 */
#include <gtest/gtest.h>

#include "vexa/charts/clipped_drawing.h"
#include "vexa/charts/graphics_server.h"

namespace vexa::charts {
namespace {

// Given as two corners, while setClip below takes a corner and a size; both cover 100 to 200 each
// way.
const ClipRect kBox{100, 100, 200, 200};

TEST(ClippedDrawing, SegmentsAndPolygonsAreCutAtTheRectangle) {
  struct Case {
    std::pair<double, double> a, b;
    bool visible;
    std::pair<double, double> from, to;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{0, 150}, {300, 150}, true, {100, 150}, {200, 150}},     // across
           {{150, 150}, {160, 170}, true, {150, 150}, {160, 170}},   // inside
           {{0, 0}, {300, 300}, true, {100, 100}, {200, 200}},       // through the corners
           {{0, 0}, {50, 300}, false, {}, {}},                       // beside
           {{150, 250}, {250, 250}, false, {}, {}}}) {               // above
    const auto part = ClipSegment(kBox, c.a, c.b);
    ASSERT_EQ(part.has_value(), c.visible) << c.a.first << "," << c.a.second;
    if (!part) continue;
    EXPECT_EQ(part->first, c.from);
    EXPECT_EQ(part->second, c.to);
  }
  // A triangle over the box's lower edge keeps the part above it.
  const Vertices cut = ClipPolygon(kBox, {{120, 50}, {180, 50}, {150, 150}});
  ASSERT_GE(cut.size(), 3u);
  // The slanted sides cross y = 100 at x = 135 and x = 165, so the cut leaves the part from there
  // up to the tip at 150.
  for (const auto& [x, y] : cut) {
    EXPECT_GE(y, 100);
    EXPECT_LE(y, 150);
  }
  EXPECT_TRUE(ClipPolygon(kBox, {{0, 0}, {50, 0}, {25, 50}}).empty());
}

TEST(ClippedDrawing, DrawingCallsStayInsideTheClip) {
  GraphicsServer gs;
  const int view = gs.openView(600, 400);
  ClippedDrawing drawing(gs);
  drawing.setClip(100, 100, 100, 100);
  // A polyline that leaves and comes back becomes two polylines.
  drawing.polyline({{50, 150}, {150, 150}, {150, 250}, {170, 250}, {170, 150}, {190, 150}}, 0, 0, 1);
  drawing.box(150, 50, 20, 300, 0, 2);   // cut to the box's height
  drawing.symbol(250, 150, 3, 3);        // outside: left out
  drawing.symbol(150, 150, 3, 3);
  drawing.line(0, 120, 500, 120, 0, 0, 4);
  const auto& log = gs.log(view);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].kind, DrawKind::PolyVec);
  // The line leaves through the top on its way to (150, 250), so it ends at y = 200; the second
  // piece starts where it comes back, at (170, 200).
  EXPECT_EQ(log[0].vertices, (Vertices{{100, 150}, {150, 150}, {150, 200}}));
  EXPECT_EQ(log[1].vertices, (Vertices{{170, 200}, {170, 150}, {190, 150}}));
  EXPECT_EQ(log[2].kind, DrawKind::Box2D);
  EXPECT_EQ(log[2].y, 100);
  // y2 is a height here: the box from 50 to 350 is cut to 100 to 200.
  EXPECT_EQ(log[2].y2, 100);
  EXPECT_EQ(log[3].kind, DrawKind::Symbol);
  EXPECT_EQ(log[4].x, 100);
  EXPECT_EQ(log[4].x2, 200);
  drawing.clearClip();
  drawing.symbol(250, 150, 3, 3);
  // The same symbol that was left out before is now recorded as the sixth call.
  EXPECT_EQ(gs.log(view).size(), 6u);
}

}  // namespace
}  // namespace vexa::charts
