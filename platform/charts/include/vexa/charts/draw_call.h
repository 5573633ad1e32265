// One drawing call of a chart view as the view keeps it: the display list that the renderers replay onto a
// widget, an image, SVG or PDF, and that tests read as the log of what was drawn. Coordinates are the view's
// world units, y growing upwards from the bottom edge.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexa::charts {

enum class DrawKind { Line, Box2D, Box3D, Symbol, PolyFill, PolyVec, Text };

struct DrawCall {
  DrawKind kind = DrawKind::Line;
  double x = 0, y = 0;
  double x2 = 0, y2 = 0;  // Line: the other end; Box: width and height; Box3D: depth in x2 as well
  int32_t colour = 0;     // palette index 0 to 15, or an RGB value above 15 (0xBBGGRR)
  int32_t style = 0;      // Box: pattern plus flags; PolyFill: pattern; PolyVec and Line: line style
  int32_t lineKind = 0;   // Line: the first line attribute (4 draws heavy lines)
  int32_t symbol = 0;     // Symbol: its number 0 to 13
  double size = 0;        // Symbol: its size; Text: the font height in world units
  int32_t fontAttributes = 0;
  bool rotated = false;                             // Text: drawn upwards
  int32_t background = 15;                          // Text: the text background in force
  bool opaque = false;                              // Text: its box is filled in the background first
  std::vector<std::pair<double, double>> vertices;  // Poly*: absolute points
  std::string text;
  bool erasable = false;  // drawn in the inverting mode: drawing it again erases it

  bool operator==(const DrawCall&) const = default;
};

// Box styles: a fill pattern 0 to 9 plus one of these flags.
inline constexpr int32_t kBoxFilledNoBorder = 128;  // filled in the colour, no border
inline constexpr int32_t kBoxSolid = 512;           // solid in the colour, whatever the pattern
inline constexpr int32_t kBoxTinted = 1024;         // the colour laid thinly over what lies below, no border

}  // namespace vexa::charts
