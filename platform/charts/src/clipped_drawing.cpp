/*
 * Cuts shapes to an optional rectangle by arithmetic, so that the graphics server is handed
 * coordinates that have already been clipped. Lines and polylines share ClipSegment and polygons
 * go through ClipPolygon, while boxes and symbols are compared with the edges directly. Polylines
 * and polygons then pass their points through send, which has to run before the server call that
 * draws them. A point exactly on an edge counts as inside.
 */
#include "vexa/charts/clipped_drawing.h"

#include <algorithm>

#include "vexa/charts/graphics_server.h"

namespace vexa::charts {

using Point = std::pair<double, double>;

std::optional<std::pair<Point, Point>> ClipSegment(const ClipRect& clip, Point a, Point b) {
  // Liang-Barsky: the segment a + t (b - a), t in [0, 1], narrowed by each edge.
  const double dx = b.first - a.first, dy = b.second - a.second;
  // With a clip from 0 to 10 both ways, (-5, 5) to (15, 5) enters at t0 = 5/20 = 0.25 and leaves
  // at t1 = 15/20 = 0.75, giving (0, 5) to (10, 5).
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.first - clip.left, clip.right - a.first, a.second - clip.bottom, clip.top - a.second};
  for (int k = 0; k < 4; ++k) {
    // Parallel to this edge: there is no crossing to divide by, so the segment is either wholly
    // outside it or not limited by it.
    if (p[k] == 0) {
      if (q[k] < 0) return std::nullopt;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return std::nullopt;
  }
  return std::pair<Point, Point>{{a.first + t0 * dx, a.second + t0 * dy}, {a.first + t1 * dx, a.second + t1 * dy}};
}

Vertices ClipPolygon(const ClipRect& clip, const Vertices& polygon) {
  // Sutherland-Hodgman, one edge of the rectangle at a time.
  Vertices out = polygon;
  for (int edge = 0; edge < 4 && !out.empty(); ++edge) {
    const auto inside = [&](const Point& v) {
      switch (edge) {
        case 0: return v.first >= clip.left;
        case 1: return v.first <= clip.right;
        case 2: return v.second >= clip.bottom;
        default: return v.second <= clip.top;
      }
    };
    // Called only when a and b lie on different sides of the edge, so the divisor cannot be zero.
    const auto crossing = [&](const Point& a, const Point& b) {
      const bool vertical = edge < 2;
      const double at = edge == 0 ? clip.left : edge == 1 ? clip.right : edge == 2 ? clip.bottom : clip.top;
      const double t = vertical ? (at - a.first) / (b.first - a.first) : (at - a.second) / (b.second - a.second);
      return vertical ? Point{at, a.second + t * (b.second - a.second)} : Point{a.first + t * (b.first - a.first), at};
    };
    Vertices in = std::move(out);
    out.clear();
    for (std::size_t k = 0; k < in.size(); ++k) {
      const Point& current = in[k];
      // The first vertex is paired with the last, which closes the polygon.
      const Point& previous = in[(k + in.size() - 1) % in.size()];
      if (inside(current)) {
        if (!inside(previous)) out.push_back(crossing(previous, current));
        out.push_back(current);
      } else if (inside(previous)) {
        out.push_back(crossing(previous, current));
      }
    }
  }
  return out;
}

void ClippedDrawing::line(double x1, double y1, double x2, double y2, int lineKind, int lineStyle, int32_t colour) {
  if (!clip_) return gs_.GSLineAbs(x1, y1, x2, y2, lineKind, lineStyle, colour);
  if (const auto part = ClipSegment(*clip_, {x1, y1}, {x2, y2}))
    gs_.GSLineAbs(part->first.first, part->first.second, part->second.first, part->second.second, lineKind, lineStyle,
                  colour);
}

void ClippedDrawing::box(double x, double y, double width, double height, int style, int32_t colour) {
  // A negative extent is turned round first, as the overlap test needs ordered edges: x 10, width
  // -4 becomes x 6, width 4.
  if (width < 0) x += width, width = -width;
  if (height < 0) y += height, height = -height;
  if (clip_) {
    const double left = std::max(x, clip_->left), right = std::min(x + width, clip_->right);
    const double bottom = std::max(y, clip_->bottom), top = std::min(y + height, clip_->top);
    if (left > right || bottom > top) return;
    x = left, y = bottom, width = right - left, height = top - bottom;
  }
  gs_.GSBox2D(x, y, width, height, style, colour);
}

void ClippedDrawing::symbol(double x, double y, int symbol, int32_t colour) {
  if (clip_ && (x < clip_->left || x > clip_->right || y < clip_->bottom || y > clip_->top)) return;
  gs_.GSSymbol(x, y, symbol, colour);
}

void ClippedDrawing::send(const Vertices& vertices) {
  std::vector<double> offsets;
  offsets.reserve(2 * vertices.size());
  for (const auto& [x, y] : vertices) offsets.insert(offsets.end(), {x, y});
  // With the origin at (0, 0) the offsets are the absolute points themselves.
  gs_.GSFixPos(0, 0);
  gs_.GSDataAmp(static_cast<int>(vertices.size()), 2, offsets.data());
}

void ClippedDrawing::polyline(const Vertices& vertices, int lineKind, int lineStyle, int32_t colour) {
  if (vertices.size() < 2) return;
  // Each run of pieces that join inside the clip becomes one polyline.
  Vertices run;
  const auto flush = [&] {
    if (run.size() >= 2) {
      send(run);
      gs_.GSPolyVec(lineKind, lineStyle, colour);
    }
    run.clear();
  };
  for (std::size_t k = 1; k < vertices.size(); ++k) {
    if (!clip_) {
      if (run.empty()) run.push_back(vertices[0]);
      run.push_back(vertices[k]);
      continue;
    }
    const auto part = ClipSegment(*clip_, vertices[k - 1], vertices[k]);
    if (!part) {
      flush();
      continue;
    }
    // A piece that does not start where the run ends begins a new polyline; otherwise a stroke
    // would bridge the gap outside the clip.
    if (run.empty() || run.back() != part->first) {
      flush();
      run.push_back(part->first);
    }
    run.push_back(part->second);
    // The piece was cut before its vertex, so the line leaves the clip here and the run ends.
    if (part->second != vertices[k]) flush();
  }
  flush();
}

void ClippedDrawing::polygon(const Vertices& vertices, int pattern, int32_t colour) {
  const Vertices shape = clip_ ? ClipPolygon(*clip_, vertices) : vertices;
  // Clipping can leave fewer than three points, which enclose no area.
  if (shape.size() < 3) return;
  send(shape);
  gs_.GSPolyFill(pattern, colour);
}

}  // namespace vexa::charts
