// What the model program's graphs need around the charting library: nice axis ranges, tick counts and tick
// labels, the symbol size, a readable text colour on a palette colour, texts placed by the library's placement
// codes, centred labels, and the copy of a graph to the clipboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::charts {
class GraphControl;
class GraphicsServer;
}  // namespace vexa::charts

namespace vxkmodel {

// A range that covers [lo, hi] in whole steps of 1, 2 or 5 times a power of ten, widened by a 25th of the
// range at the ends asked for. False for hi < lo and for a range that comes out empty.
bool NiceAxisRange(double lo, double hi, double& axisMin, double& axisMax, double& step, bool extendLow,
                   bool extendHigh);
// The tick count of an axis whose range the user fixed: the nice count when the range is already nice,
// otherwise the count from 5 to 12 whose inner ticks have the fewest significant digits. 0 when no range.
int AutoTickCount(double min, double max);
// The power of ten of the value's last significant digit (of 15); high for values with few digits.
int LastDigitExponent(double value);
// `count` labels from min to max, with as many decimals as the ticks need (scientific beyond 1E+5 or below
// 1E-5); empty labels for a range that is not usable.
std::vector<std::string> BuildAxisLabels(double min, double max, int count);
// Gives the control the labels of one axis (0 X, 1 Y) with `ticks` ticks from min to max.
void SetAxisLabels(vexa::charts::GraphControl& control, int axis, double min, double max, int ticks);

void SetSymbolSize(vexa::charts::GraphicsServer& gs, double size);
// White on the dark palette colours, black on the others.
int32_t ContrastColor(int32_t colour);

// Text placements of the drawing calls: at the point, centred on it, or from it and centred in height.
inline constexpr int kTextAtPoint = 256, kTextCentred = 258, kTextMiddleLeft = 322;
double TextWidth(vexa::charts::GraphicsServer& gs, const std::string& text);
double TextHeight(vexa::charts::GraphicsServer& gs, const std::string& text);
void DrawText(vexa::charts::GraphicsServer& gs, double x, double y, int placement, int32_t colour,
              const std::string& text);
// The text centred in the box from (x1, y1) to (x2, y2), when it is narrower than 85 % of the box; whether it was
// drawn.
bool DrawCenteredLabel(vexa::charts::GraphicsServer& gs, const std::string& text, double x1, double y1, double x2,
                       double y2, int32_t colour);

// The graph's picture on the clipboard (a scalable picture). It passes through a file of its own, with a
// name no other copy shares, in the user's private temp folder, removed at once. False when that folder
// cannot be had or the picture not written.
bool CopyGraphToClipboard(const vexa::charts::GraphControl& control);

}  // namespace vxkmodel
