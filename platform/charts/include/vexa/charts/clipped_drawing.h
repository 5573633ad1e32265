// Drawing calls kept inside a rectangle of the current view, as a view clip does: lines and polylines are cut
// at its edges, boxes and polygons cut to it, and symbols whose spot lies outside it left out. Without a clip
// every call goes to the server as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vexa::charts {

class GraphicsServer;

using Vertices = std::vector<std::pair<double, double>>;

struct ClipRect {
  double left = 0, bottom = 0, right = 0, top = 0;
};

class ClippedDrawing {
 public:
  explicit ClippedDrawing(GraphicsServer& server) : gs_(server) {}

  // The clip rectangle (x, y of its lower left corner, width, height); clearClip draws everywhere again.
  void setClip(double x, double y, double width, double height) { clip_ = ClipRect{x, y, x + width, y + height}; }
  void clearClip() { clip_.reset(); }

  void line(double x1, double y1, double x2, double y2, int lineKind, int lineStyle, int32_t colour);
  void box(double x, double y, double width, double height, int style, int32_t colour);
  void symbol(double x, double y, int symbol, int32_t colour);
  void polyline(const Vertices& vertices, int lineKind, int lineStyle, int32_t colour);
  void polygon(const Vertices& vertices, int pattern, int32_t colour);

  GraphicsServer& server() { return gs_; }

 private:
  void send(const Vertices& vertices);

  GraphicsServer& gs_;
  std::optional<ClipRect> clip_;
};

// The part of the segment inside the rectangle; none when it misses it.
std::optional<std::pair<std::pair<double, double>, std::pair<double, double>>> ClipSegment(
    const ClipRect& clip, std::pair<double, double> a, std::pair<double, double> b);
// The polygon cut to the rectangle (empty when nothing of it lies inside).
Vertices ClipPolygon(const ClipRect& clip, const Vertices& polygon);

}  // namespace vexa::charts
