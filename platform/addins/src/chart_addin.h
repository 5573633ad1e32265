// The chart add-in workbook "corvgraph.xla": its macro "createChart" turns a result graph, described by the
// results program's chart data set (eleven arguments: chart attributes, series attributes, category labels,
// X values, Y values, the marker values and texts, start row and column), into a chart of the active
// workbook: a new worksheet "Chart<n>" holds the chart over its first cells and the data below it. A
// distribution graph's X labels take a number format fitted to their spacing, and its X markers (the
// delimiters) are drawn where they lie on the X axis; the other markers sit at fixed places that belong to no
// axis of these charts and are not drawn. The main add-in workbook's "loadCorvGraphAddin" opens this workbook
// and answers its name.
#pragma once

#include "vexa/host/workbook.h"
#include "vexa/xll/application.h"

namespace vexa::addins {

inline constexpr char kChartAddinName[] = "corvgraph.xla";

// Adds "createChart" (and "loadCorvGraphAddin", which answers this workbook's name) to the workbook.
void buildChartAddin(xll::Application& application, host::Workbook& book);

// Adds "loadCorvGraphAddin" to the main add-in workbook: opens the chart add-in workbook, answers its name.
void defineChartLoader(xll::Application& application, host::Workbook& book);

}  // namespace vexa::addins
