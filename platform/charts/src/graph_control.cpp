#include "vexa/charts/graph_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace vexa::charts {

GraphControl::GraphControl(GraphicsServer& server, int pixelWidth, int pixelHeight)
    : server_(server), pixelWidth_(pixelWidth), pixelHeight_(pixelHeight) {
  view_ = server_.openView(pixelWidth, pixelHeight);
  textKinds[0].sizePercent = 130;
  textKinds[2].sizePercent = 90;
  layout();
}

GraphControl::~GraphControl() { server_.GSCloseWin(view_); }

void GraphControl::setValue(int set, int point, double value) {
  if (set < 1 || point < 1) return;
  if (values.size() <= static_cast<std::size_t>(set)) values.resize(static_cast<std::size_t>(set) + 1);
  auto& row = values[static_cast<std::size_t>(set)];
  if (row.size() <= static_cast<std::size_t>(point)) row.resize(static_cast<std::size_t>(point) + 1);
  row[static_cast<std::size_t>(point)] = value;
}

void GraphControl::setPoint(int set, int point, double x, double y) {
  setValue(set, point, y);
  if (xValues.size() <= static_cast<std::size_t>(set)) xValues.resize(static_cast<std::size_t>(set) + 1);
  auto& row = xValues[static_cast<std::size_t>(set)];
  if (row.size() <= static_cast<std::size_t>(point)) row.resize(static_cast<std::size_t>(point) + 1);
  row[static_cast<std::size_t>(point)] = x;
}

double GraphControl::xValue(int set, int point) const {
  if (set < 0 || point < 0 || static_cast<std::size_t>(set) >= xValues.size() ||
      static_cast<std::size_t>(point) >= xValues[static_cast<std::size_t>(set)].size())
    return point;
  return xValues[static_cast<std::size_t>(set)][static_cast<std::size_t>(point)];
}

double GraphControl::value(int set, int point) const {
  if (set < 0 || point < 0 || static_cast<std::size_t>(set) >= values.size() ||
      static_cast<std::size_t>(point) >= values[static_cast<std::size_t>(set)].size())
    return 0;
  return values[static_cast<std::size_t>(set)][static_cast<std::size_t>(point)];
}

void GraphControl::setPointLabel(int point, const std::string& label) {
  if (point < 1) return;
  if (pointLabels.size() <= static_cast<std::size_t>(point)) pointLabels.resize(static_cast<std::size_t>(point) + 1);
  pointLabels[static_cast<std::size_t>(point)] = label;
}

std::string GraphControl::formatTick(double value, const std::string& format) {
  const auto point = format.find('.');
  const std::string places = point == std::string::npos ? std::string() : format.substr(point + 1);
  const auto decimals = static_cast<int>(places.size());
  // A "0" place is always written, a "#" place only when its digit is not a trailing zero.
  const auto kept = static_cast<int>(std::count(places.begin(), places.end(), '0'));
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string result = text;
  for (int dropped = 0; dropped < decimals - kept && result.back() == '0'; ++dropped) result.pop_back();
  if (result.back() == '.') result.pop_back();
  if (result[0] == '-' && result.find_first_not_of("-0.") == std::string::npos) result.erase(0, 1);  // no "-0.00"
  return result;
}

std::vector<std::string> GraphControl::yTitleLines() const {
  std::vector<std::string> lines;
  std::string_view rest = yAxisTitle;
  while (!rest.empty()) {
    const auto feed = rest.find('\n');
    if (feed != 0) lines.emplace_back(rest.substr(0, feed));
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
  }
  return lines;
}

void GraphControl::layout() {
  server_.GSUseView(view_, 0);
  const double vx = server_.GSGetVXExt(), vy = server_.GSGetVYExt();
  // A second line of the Y title needs its own room left of the tick labels.
  const double titleLineHeight = GraphicsServer::kFontHeight * textKinds[1].sizePercent / 100 * 0.75;
  // Room for the widest Y tick label between the axis and the Y title.
  server_.GSLoadRFont(2, 0, 70 * textKinds[2].sizePercent / 90, 0);
  double labelWidth = 0;
  const int yTicks = std::max(1, yTickCount);
  for (int j = 0; j <= yTicks; ++j)
    labelWidth = std::max(labelWidth, server_.GSGetRTextWid(1, 0, formatTick(yMin + (yMax - yMin) * j / yTicks, yLabelFormat)));
  // A graph that keeps room of its own left of the plot and has no Y title needs no room for one.
  const double titleLines = double(yTitleLines().size());
  const double titleRoom = titleLines > 0 || leftReserve <= 0 ? 2.2 * titleLineHeight : 0;
  left_ = std::max({130.0, 0.09 * vx, 20 + labelWidth + 35 + titleRoom, leftReserve}) +
          1.2 * titleLineHeight * std::max(0.0, titleLines - 1);
  const double right = vx - std::max(legendTitle.empty() ? 0.05 * vx : std::max(0.3 * vx, 300.0), rightReserve);
  bottom_ = 190 + bottomReserve;
  const double top = vy - (mainTitle.empty() ? 60 : 130);
  width_ = std::max(1.0, right - left_);
  height_ = std::max(1.0, top - bottom_);
}

void GraphControl::setDrawMode(int mode) {
  if (mode != 2) return;
  layout();
  drawFrame();
}

void GraphControl::drawFrame() {
  GraphicsServer& gs = server_;
  gs.GSUseView(view_, 0);
  gs.GSClearView(0);
  const double vx = gs.GSGetVXExt(), vy = gs.GSGetVYExt();
  const double L = left_, B = bottom_, W = width_, H = height_, R = L + W, T = B + H;
  gs.GSBox2D(0, 0, vx, vy, kBoxFilledNoBorder, backgroundColor);
  gs.GSSetBG(backgroundColor);

  // Grid and Y ticks with their labels.
  const int yTicks = std::max(1, yTickCount);
  gs.GSLoadRFont(2, 0, 70 * textKinds[2].sizePercent / 90, 0);
  const double labelHeight = gs.GSGetRTextHt(1, 0, "X");
  for (int j = 0; j <= yTicks; ++j) {
    const double y = B + H * j / yTicks;
    if ((gridStyle == 1 || gridStyle == 3) && j > 0 && j < yTicks) gs.GSLineAbs(L, y, R, y, 0, 2, foregroundColor);
    gs.GSLineAbs(L - 12, y, L, y, 0, 0, foregroundColor);
    const std::string text = formatTick(yMin + (yMax - yMin) * j / yTicks, yLabelFormat);
    gs.GSRText(L - 20 - gs.GSGetRTextWid(1, 0, text), y - labelHeight / 3, 1, 1, foregroundColor, text);
  }
  const int xTicks = std::max(1, xTickCount);
  for (int i = 0; i <= xTicks; ++i) {
    const double x = L + W * i / xTicks;
    if ((gridStyle == 2 || gridStyle == 3) && i > 0 && i < xTicks) gs.GSLineAbs(x, B, x, T, 0, 2, foregroundColor);
    gs.GSLineAbs(x, B - 12, x, B, 0, 0, foregroundColor);
  }
  // Point labels that hold more than blanks (the programs hide them with blanks to draw their own); where they
  // would run together, only every step-th is drawn.
  double widest = 0;
  for (std::size_t p = 1; p < pointLabels.size(); ++p) widest = std::max(widest, gs.GSGetRTextWid(1, 0, pointLabels[p]));
  const double spacing = pointCount > 1 ? W / (pointCount - 1) : W;
  const std::size_t step = spacing > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(1.3 * widest / spacing))) : 1;
  for (std::size_t p = 1; p < pointLabels.size() && pointCount > 0; ++p) {
    if (pointLabels[p].find_first_not_of(' ') == std::string::npos || (p - 1) % step != 0) continue;
    const double x = pointCount > 1 ? L + W * (static_cast<double>(p) - 1) / (pointCount - 1) : L + W / 2;
    gs.GSRText(x - gs.GSGetRTextWid(1, 0, pointLabels[p]) / 2, B - 1.25 * labelHeight, 1, 1, foregroundColor,
               pointLabels[p]);
  }

  // Titles: the main title above the plot, the X title's lines under the labels, the Y title upwards.
  if (!mainTitle.empty()) {
    gs.GSLoadRFont(2, textKinds[0].style & 2 ? 32 : 0, textKinds[0].sizePercent * 0.8, 0);
    // A title wider than the graph is drawn smaller, so that it shows whole.
    if (const double width = gs.GSGetRTextWid(1, 0, mainTitle); width > 0.96 * vx)
      gs.GSLoadRFont(2, textKinds[0].style & 2 ? 32 : 0, textKinds[0].sizePercent * 0.8 * 0.96 * vx / width, 0);
    gs.GSRText((vx - gs.GSGetRTextWid(1, 0, mainTitle)) / 2, T + 45, 1, 1, foregroundColor, mainTitle);
  }
  gs.GSLoadRFont(2, textKinds[1].style & 2 ? 32 : 0, textKinds[1].sizePercent * 0.75, 0);
  const double titleHeight = gs.GSGetRTextHt(1, 0, "X");
  std::string_view rest = xAxisTitle;
  double lineY = B - 1.25 * labelHeight - 1.3 * titleHeight;
  while (!rest.empty()) {
    const auto feed = rest.find('\n');
    const std::string line(rest.substr(0, feed));
    gs.GSRText(L + (W - gs.GSGetRTextWid(1, 0, line)) / 2, lineY, 1, 1, foregroundColor, line);
    lineY -= 1.2 * titleHeight;
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
  }
  // The Y title's lines upwards from the left edge, an empty line taking no place.
  double titleX = std::max(35.0, 1.1 * titleHeight);  // the rotated glyphs rise to the left of their line
  for (const std::string& line : yTitleLines()) {
    gs.GSRText(titleX, B + (H - gs.GSGetRTextWid(1, 0, line)) / 2, 3, 330, foregroundColor, line);
    titleX += 1.2 * titleHeight;
  }
  if (!legendTitle.empty()) {
    gs.GSLoadRFont(2, 32, 65, 0);
    gs.GSRText(R + 50, B + H / 2 + 20, 1, 1, foregroundColor, legendTitle);
  }
  // Axes.
  gs.GSLineAbs(L, B, R, B, 0, 0, foregroundColor);
  gs.GSLineAbs(L, B, L, T, 0, 0, foregroundColor);
  gs.GSLoadRFont(2, 0, 80, 0);
}

}  // namespace vexa::charts
