// Charts in .xlsx packages (DrawingML): a sheet's drawing part places its charts over cells, and each chart
// part holds the chart's kind, titles and series with their cell references and cached values.
#pragma once

#include <string>
#include <vector>

#include "bad_file.h"
#include "vexa/files/workbook_file.h"
#include "xml_part.h"

namespace vexa::files {

// Throws BadFile for a chart that no reader would take (an anchor that is no cell area, a series without
// values); `where` names the sheet for the message.
void checkChart(const ChartRecord& chart, const std::string& where);

// The drawing part of a sheet: chart k (from 0) of `charts` is the drawing's relationship "rId<k + 1>".
std::string drawingPart(const std::vector<ChartRecord>& charts);
std::string chartPart(const ChartRecord& chart);

// A chart part read back; `anchor` is the cell area the drawing placed it over. Its cached values count
// against the budget of the workbook's cells and text.
ChartRecord readChartPart(const XmlPart& xml, std::string anchor, ContentBudget& budget);
// The anchors of a drawing part with the relationship ids of their charts, in drawing order.
std::vector<std::pair<std::string, std::string>> readDrawingAnchors(const XmlPart& xml);

}  // namespace vexa::files
