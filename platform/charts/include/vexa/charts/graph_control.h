// The charting library's graph control: a view with its chart frame. The control draws the frame, the axes,
// the Y tick labels, the grid, the titles and the legend title into its view; the program draws the series
// and everything else into the same view, from the plot area that the control reports.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "vexa/charts/graphics_server.h"

namespace vexa::charts {

// Text kinds: 0 main title, 1 axis titles, 2 labels, 3 the legend.
struct TextKind {
  std::string font = "Arial";
  double sizePercent = 100;
  int style = 0;  // 0 regular, 1 italic, 2 bold, 3 bold italic, 4 to 7 the same underlined
};

class GraphControl {
 public:
  GraphControl(GraphicsServer& server, int pixelWidth, int pixelHeight);
  ~GraphControl();
  GraphControl(const GraphControl&) = delete;
  GraphControl& operator=(const GraphControl&) = delete;

  GraphicsServer& server() const { return server_; }
  int viewId() const { return view_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }

  // 2 draws the frame into the view (after clearing it); 0 leaves the view as it is.
  void setDrawMode(int mode);

  // Settings.
  int32_t backgroundColor = 15;
  int32_t foregroundColor = 0;
  int setCount = 1;
  int pointCount = 0;
  int xTickCount = 5;  // intervals
  int yTickCount = 5;  // intervals
  double yMin = 0;
  double yMax = 1;
  std::string xLabelFormat = "###0";
  std::string yLabelFormat = "###0";
  int gridStyle = 0;  // 0 none, 1 horizontal lines, 2 vertical lines, 3 both
  double bottomReserve = 0;  // world units kept free under the X axis title for the program's own drawing
  double rightReserve = 0;   // world units at least kept free right of the plot for the program's own controls
  double leftReserve = 0;    // likewise left of the plot (beside the Y labels, and in place of an absent Y title)
  std::string mainTitle, xAxisTitle, yAxisTitle, legendTitle;
  std::array<TextKind, 4> textKinds;
  std::array<int32_t, 8> colourSlots{};
  std::vector<std::string> pointLabels;      // by point, from 1 (entry 0 unused)
  std::vector<std::vector<double>> values;   // Y by set and point, from 1
  std::vector<std::vector<double>> xValues;  // X by set and point, from 1 (the point number unless given)

  void setValue(int set, int point, double value);
  void setPoint(int set, int point, double x, double y);
  double xValue(int set, int point) const;
  double value(int set, int point) const;
  void setPointLabel(int point, const std::string& label);

  // The plot area in world units, as laid out by the last frame.
  double plotLeft() const { return left_; }
  double plotBottom() const { return bottom_; }
  double plotWidth() const { return width_; }
  double plotHeight() const { return height_; }
  double yAxisMax() const { return yMax; }

  // The text of a Y tick value in the control's format.
  static std::string formatTick(double value, const std::string& format);
  // Lays the plot area out for the present reserves and titles, as drawing does.
  void layout();

 private:
  void drawFrame();
  std::vector<std::string> yTitleLines() const;

  GraphicsServer& server_;
  int view_ = 0;
  int pixelWidth_, pixelHeight_;
  double left_ = 0, bottom_ = 0, width_ = 0, height_ = 0;
};

}  // namespace vexa::charts
