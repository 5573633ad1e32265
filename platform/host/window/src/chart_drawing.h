// A chart of a sheet drawn with the charting stand-in: the graph control's frame (titles, value axis with
// its ticks) and the series over it as columns, lines or (X, Y) lines, markers dashed; horizontal bars with
// a frame of their own.
#pragma once

#include "vexa/charts/graph_control.h"
#include "vexa/hostwindow/window_model.h"

namespace vexa::hostwindow {

void drawChart(charts::GraphControl& control, const ChartPicture& chart);

}  // namespace vexa::hostwindow
