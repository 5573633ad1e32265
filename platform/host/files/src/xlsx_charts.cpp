/*
 * Turns chart records into the XML parts of an .xlsx package and reads such parts back into
 * records. For writing, checkChart comes first, since drawingPart relies on every anchor being a
 * valid area; drawingPart then places the charts on the sheet and chartPart builds the XML of one
 * chart. For reading, readDrawingAnchors pairs each chart's cell area with its relationship id,
 * and readChartPart fills a record from the chart's own part. Both directions share one convention
 * for markers: a dashed line, or a place in a group after the first.
 */
#include "xlsx_charts.h"

#include <algorithm>

#include "bad_file.h"
#include "cell_address.h"
#include "number_text.h"
#include "text_encoding.h"
#include "xlsx_text.h"

namespace vexa::files {
namespace {

constexpr std::string_view kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::string_view kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The axes' ids: category (or X) axis, value (or Y) axis.
constexpr std::string_view kXAxisId = "500100";
// The ids matter only within one chart part, but must agree there: a group of series lists both,
// and each axis gives its own and names the other as the one it crosses.
constexpr std::string_view kYAxisId = "500200";

// The value is escaped here; the name goes in as it is and must be a valid element name.
std::string attributeElement(std::string_view name, std::string_view value) {
  return "<c:" + std::string(name) + " val=\"" + escaped(value) + "\"/>";
}

// A title of rich text: the chart's own or an axis's.
std::string titleElement(std::string_view text) {
  std::string out = "<c:title><c:tx><c:rich><a:bodyPr/><a:p>";
  // Each line of the title a paragraph of its own.
  size_t start = 0;
  // Runs at least once, so a title without line breaks gives one paragraph. "Sales\n2020" gives
  // two: after the first, start is 6, and a start above 0 closes the old paragraph and opens the
  // next.
  for (;;) {
    const size_t end = text.find('\n', start);
    if (start > 0) out += "</a:p><a:p>";
    out += "<a:r><a:t>" + escaped(encodeXlsxText(text.substr(start, end - start))) + "</a:t></a:r>";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out + "</a:p></c:rich></c:tx><c:overlay val=\"0\"/></c:title>";
}

// Booleans and errors do not count as numbers, so a reference that holds one as a category is
// cached as text.
bool isNumber(const CellValue& value) { return std::holds_alternative<double>(value); }

// The text of a value as it stands in a cache. Escaping for XML is left to the caller; an empty
// value gives empty text.
std::string cacheText(const CellValue& value) {
  if (const auto* number = std::get_if<double>(&value)) return formatNumber(*number);
  if (const auto* text = std::get_if<Text>(&value)) return encodeXlsxText(text->str());
  if (const auto* truth = std::get_if<bool>(&value)) return *truth ? "TRUE" : "FALSE";
  if (const auto* error = std::get_if<ErrorValue>(&value)) return std::string(errorText(*error));
  return {};
}

// A reference with its cached values: numbers (in their format) unless a cell holds text (category labels).
std::string referenceElement(const std::string& formula, const std::vector<CellValue>& cache, bool numbers,
                             const std::string& format = {}) {
  const std::string kind = numbers ? "num" : "str";
  std::string out = "<c:" + kind + "Ref><c:f>" + escaped(formula) + "</c:f><c:" + kind + "Cache>";
  if (numbers) out += "<c:formatCode>" + escaped(format.empty() ? std::string("General") : format) + "</c:formatCode>";
  // The count covers the whole reference, gaps included, so that the indexes below keep their
  // meaning.
  out += "<c:ptCount val=\"" + std::to_string(cache.size()) + "\"/>";
  for (size_t i = 0; i < cache.size(); ++i) {
    // Points that cannot be shown are left out and not written as zero. A numeric cache of 1,
    // blank, 3 has a count of 3 and points 0 and 2. In a numeric cache, text, booleans and errors
    // are dropped as well.
    if (numbers ? !isNumber(cache[i]) : std::holds_alternative<Empty>(cache[i])) continue;
    out += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + escaped(cacheText(cache[i])) + "</c:v></c:pt>";
  }
  return out + "</c:" + kind + "Cache></c:" + kind + "Ref>";
}

// A series of the chart's own kind, or a marker: a dashed line through its points on an X/Y chart, over
// categories a point whose error bar drops to the axis (a line drawn from the chart's own data, which both
// Excel and LibreOffice draw).
std::string seriesElement(const ChartRecord& chart, const ChartSeries& series, size_t index) {
  const bool scatter = chart.kind == ChartKind::Scatter;
  // Only a marker over categories gets the error bar; on an X/Y chart the marker is an ordinary
  // dashed line.
  const bool dropMarker = series.marker && !scatter;
  // The chart schema fixes the order of a series' children: index, order, name, shape, marker,
  // error bars, categories, values, smoothing. The pieces below are added in that order and have
  // to stay in it.
  std::string out = "<c:ser>" + attributeElement("idx", std::to_string(index)) +
                    attributeElement("order", std::to_string(index));
  // The name is written as literal text and not as a reference to a cell.
  if (!series.name.empty()) out += "<c:tx><c:v>" + escaped(encodeXlsxText(series.name)) + "</c:v></c:tx>";
  // Colours of their own: a package without a theme leaves a reader no automatic colours to draw with.
  static constexpr std::string_view kColours[] = {"1F4E9A", "C0392B", "27AE60", "8E44AD", "E67E22",
                                                  "16A085", "7F8C8D", "D4AC0D", "2C3E50", "E84393"};
  // Ten colours used in turn by the position of the series in the chart, so index 10 has the
  // colour of index 0 again.
  const std::string colour = "<a:solidFill><a:srgbClr val=\"" + std::string(kColours[index % std::size(kColours)]) +
                             "\"/></a:solidFill>";
  // Decides whether the colour goes to the line or to the filled area. A marker over categories
  // counts as a line, because chartPart puts it into a line group.
  const bool lines = scatter || chart.kind == ChartKind::Line || dropMarker;
  if (series.marker) {
    const std::string grey = "<a:solidFill><a:srgbClr val=\"404040\"/></a:solidFill>";
    // The line of a marker over categories is invisible but still carries the dash, which is the
    // sign by which readChartPart recognises a marker.
    out += "<c:spPr><a:ln w=\"15875\">" + (dropMarker ? std::string("<a:noFill/>") : grey) +
           "<a:prstDash val=\"dash\"/></a:ln></c:spPr>";
    // The bar drops by 100 percent of the point's own value, so from a point at 40 it reaches 40 -
    // 40 = 0, the axis, whatever the value is.
    out += dropMarker ? "<c:marker><c:symbol val=\"diamond\"/><c:size val=\"7\"/><c:spPr>" + grey +
                            "</c:spPr></c:marker><c:errBars><c:errDir val=\"y\"/><c:errBarType val=\"minus\"/>"
                            "<c:errValType val=\"percentage\"/><c:noEndCap val=\"1\"/><c:val val=\"100\"/>"
                            "<c:spPr><a:ln w=\"15875\">" + grey + "<a:prstDash val=\"dash\"/></a:ln></c:spPr></c:errBars>"
                      : "<c:marker><c:symbol val=\"none\"/></c:marker>";
  } else {
    // Lines take the colour on the line itself; columns and bars are filled with it and get a thin
    // white outline, which keeps touching columns apart to the eye.
    out += "<c:spPr>" + (lines ? std::string() : colour) + "<a:ln w=\"" + (lines ? "22225" : "6350") + "\">" +
           (lines ? colour : std::string("<a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill>")) +
           "</a:ln></c:spPr>";
    if (lines) out += "<c:marker><c:symbol val=\"none\"/></c:marker>";
    // Negative columns keep the colour of their series. The element belongs to bar series only, so
    // line and X/Y series must not get it.
    if (!lines) out += "<c:invertIfNegative val=\"0\"/>";
  }
  if (!series.categories.empty()) {
    // Blanks do not stand against a numeric cache, and an empty cache counts as numeric. A single
    // text, boolean or error makes all the categories text, except on an X/Y chart, whose X values
    // are always written as numbers.
    const bool numbers = std::all_of(series.categoryCache.begin(), series.categoryCache.end(),
                                     [](const CellValue& v) { return isNumber(v) || std::holds_alternative<Empty>(v); });
    out += scatter ? "<c:xVal>" : "<c:cat>";
    out += referenceElement(series.categories, series.categoryCache, numbers || scatter, series.categoryFormat);
    out += scatter ? "</c:xVal>" : "</c:cat>";
  }
  out += scatter ? "<c:yVal>" : "<c:val>";
  // Values are always cached as numbers, so a cell with text leaves a gap at its index.
  out += referenceElement(series.values, series.valueCache, true);
  out += scatter ? "</c:yVal>" : "</c:val>";
  // Keeps the segments between points straight. Columns and bars have no such element.
  if (lines) out += "<c:smooth val=\"0\"/>";
  return out + "</c:ser>";
}

// An axis; `format` the number format of its labels (empty: the cells' own). A reversed axis runs from its
// maximum; an axis that crosses at the maximum meets the other axis at that axis's last value.
std::string axisElement(bool category, std::string_view id, std::string_view crossId, std::string_view position,
                        const std::string& title, bool gridLines, const std::string& format = {},
                        bool reversed = false, bool crossesAtMaximum = false) {
  std::string out = category ? "<c:catAx>" : "<c:valAx>";
  // As with a series, the schema fixes the order of an axis's children: id, scaling, delete,
  // position, grid lines, title, number format, tick marks, labels, crossing.
  out += attributeElement("axId", id) + "<c:scaling>" + attributeElement("orientation", reversed ? "maxMin" : "minMax") +
         "</c:scaling>" +
         "<c:delete val=\"0\"/>" + attributeElement("axPos", position);
  if (gridLines) out += "<c:majorGridlines/>";
  if (!title.empty()) out += titleElement(title);
  // Without a format the labels follow the source cells; with one, sourceLinked is 0 so that the
  // given format is used.
  out += (format.empty() ? std::string("<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>")
                         : "<c:numFmt formatCode=\"" + escaped(format) + "\" sourceLinked=\"0\"/>") +
         "<c:majorTickMark val=\"out\"/>"
         "<c:minorTickMark val=\"none\"/>" +
         // Labels at the plot's edge: the far end of the other axis when this one crosses there.
         attributeElement("tickLblPos", crossesAtMaximum ? "high" : "low") +
         attributeElement("crossAx", crossId) + attributeElement("crosses", crossesAtMaximum ? "max" : "autoZero");
  // The closing settings differ by type: the first set is valid only on a category axis,
  // crossBetween only on a value axis.
  out += category ? "<c:auto val=\"1\"/><c:lblAlgn val=\"ctr\"/><c:lblOffset val=\"100\"/><c:noMultiLvlLbl val=\"0\"/>"
                  : "<c:crossBetween val=\"between\"/>";
  return out + (category ? "</c:catAx>" : "</c:valAx>");
}

// A reference's text, which a writer may give with or without its "=".
std::string referenceText(std::string_view text) {
  // Removes a single leading "=", so "=Sheet1!A1" and "Sheet1!A1" give the same text.
  if (text.starts_with('=')) text.remove_prefix(1);
  return std::string(text);
}

// The cached values of a reference, and the number format they are cached in ("General" left out).
std::vector<CellValue> readCache(const XmlPart& xml, pugi::xml_node reference, ContentBudget& budget,
                                 std::string* format = nullptr) {
  // Children that are not caches are skipped, and a reference without a cache gives an empty
  // vector. Both the numeric and the text form are read into the same list of values.
  std::vector<CellValue> cache;
  for (auto cacheNode : reference.children()) {
    if (!xml.is(cacheNode, Ns::Chart, "numCache") && !xml.is(cacheNode, Ns::Chart, "strCache")) continue;
    const bool numbers = xml.is(cacheNode, Ns::Chart, "numCache");
    // The format is taken only when the caller asks for it and the cache is numeric. "General"
    // stays out because referenceElement writes it for an empty format anyway.
    if (const std::string code = xml.child(cacheNode, Ns::Chart, "formatCode").child_value();
        format && numbers && code != "General") {
      budget.addText(code.size());
      *format = code;
    }
    const auto count = parseNumber(xml.value(xml.child(cacheNode, Ns::Chart, "ptCount"), Ns::None, "val"));
    // The count says how many points there are; a point index past it, or a count past the grid, is damage.
    if (!count || *count < 0 || *count > kMaxRows) throw BadFile("a chart's cached values have a bad count");
    // Cached points count against the cells a workbook may hold.
    budget.addCells(static_cast<uint64_t>(*count), 0);
    // Sized only after the budget has been charged. Points that the file does not list stay empty:
    // a count of 3 with points 0 and 2 leaves a blank at index 1, which referenceElement leaves
    // out again on writing.
    cache.assign(static_cast<size_t>(*count), Empty{});
    for (auto point : cacheNode.children()) {
      if (!xml.is(point, Ns::Chart, "pt")) continue;
      const auto index = parseNumber(xml.value(point, Ns::None, "idx"));
      if (!index || *index < 0 || *index >= *count) throw BadFile("a chart's cached point lies past its count");
      const std::string text = decodeXlsxText(xml.child(point, Ns::Chart, "v").child_value());
      budget.addText(text.size());
      // Text in a numeric cache that does not parse as a number is kept as text and does not fail
      // the read.
      const auto number = numbers ? parseNumber(text) : std::nullopt;
      cache[static_cast<size_t>(*index)] = number ? CellValue(*number) : CellValue(Text(text));
    }
  }
  return cache;
}

// The reference of a series' element ("cat", "val", "xVal", "yVal") and its cached values.
void readReference(const XmlPart& xml, pugi::xml_node element, std::string& formula, std::vector<CellValue>& cache,
                   ContentBudget& budget, std::string* format = nullptr) {
  // An element that holds literal values in place of a reference matches neither name, and the
  // formula and cache stay as the caller passed them.
  for (auto reference : element.children()) {
    if (!xml.is(reference, Ns::Chart, "numRef") && !xml.is(reference, Ns::Chart, "strRef")) continue;
    formula = referenceText(xml.child(reference, Ns::Chart, "f").child_value());
    cache = readCache(xml, reference, budget, format);
  }
}

// Reads back what titleElement writes: the runs of a paragraph are joined directly and paragraphs
// are separated by line breaks. A title without rich text, such as one taken from a cell, gives an
// empty string.
std::string richText(const XmlPart& xml, pugi::xml_node title) {
  std::string text;
  const pugi::xml_node rich = xml.child(xml.child(title, Ns::Chart, "tx"), Ns::Chart, "rich");
  for (auto paragraph : rich.children()) {
    if (!xml.is(paragraph, Ns::Drawing, "p")) continue;
    if (!text.empty()) text += '\n';
    for (auto run : paragraph.children())
      if (xml.is(run, Ns::Drawing, "r")) text += decodeXlsxText(xml.child(run, Ns::Drawing, "t").child_value());
  }
  return text;
}

// Pairs a kind of chart with the element that holds its series, for reading.
struct KindName {
  ChartKind kind;
  std::string_view element;
};
// Horizontal bars are missing because they share barChart with columns; readChartPart tells the
// two apart by barDir. A plot group whose element is not listed here is skipped on reading.
constexpr KindName kKindNames[] = {{ChartKind::Column, "barChart"},
                                   {ChartKind::Line, "lineChart"},
                                   {ChartKind::Scatter, "scatterChart"}};

}  // namespace

// `where` only completes the messages. Call this before a chart is written, since the functions
// below rely on what it establishes.
void checkChart(const ChartRecord& chart, const std::string& where) {
  // drawingPart uses the parsed anchor without testing it again, so an anchor that is no cell area
  // has to be refused here.
  if (!parseArea(chart.anchor)) throw BadFile("a chart of " + where + " lies over '" + chart.anchor + "', no cell area");
  if (chart.series.empty()) throw BadFile("a chart of " + where + " has no series");
  // Each series needs values; its categories and name may be empty, and seriesElement then leaves
  // their elements out.
  for (const ChartSeries& series : chart.series) {
    if (series.values.empty()) throw BadFile("a series of a chart of " + where + " has no values");
    for (const std::string* text : {&chart.title, &chart.xAxisTitle, &chart.yAxisTitle, &series.name,
                                    &series.categories, &series.values})
      if (!isValidUtf8(*text)) throw BadFile("a chart of " + where + " has text that is not UTF-8");
  }
}

// Charts are numbered by their place in the vector, and the k-th from 0 refers to the relationship
// "rId" plus k + 1. The relationships of the drawing must therefore be numbered in the same order.
std::string drawingPart(const std::vector<ChartRecord>& charts) {
  std::string out(kXmlHeader);
  out += "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" xmlns:a=\"" +
         std::string(kDrawingNs) + "\">";
  for (size_t k = 0; k < charts.size(); ++k) {
    // Dereferenced without a test: every chart must have passed checkChart.
    const CellArea area = *parseArea(charts[k].anchor);
    // One corner of the anchor, with zero offsets, so that it lies exactly on the top left corner
    // of the cell.
    const auto corner = [](std::string_view name, const CellAddress& cell) {
      return "<xdr:" + std::string(name) + "><xdr:col>" + std::to_string(cell.column) +
             "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(cell.row) +
             "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + std::string(name) + ">";
    };
    // Shape ids start at 2, while names and relationship ids start at 1: the first chart has id 2,
    // the name "Chart 1" and rId1.
    const std::string id = std::to_string(k + 2);
    // The "to" corner is exclusive: it is the cell just past the area, where the chart ends at
    // offset 0. For B2:D5 the last cell has row index 4 and column index 3, so "to" is row 5,
    // column 4. readDrawingAnchors takes the one off again.
    out += "<xdr:twoCellAnchor>" + corner("from", area.first) +
           corner("to", {area.last.row + 1, area.last.column + 1}) +
           "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"" + id + "\" name=\"Chart " +
           std::to_string(k + 1) +
           "\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>"
           "<xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm>"
           "<a:graphic><a:graphicData uri=\"" +
           std::string(kChartNs) + "\"><c:chart xmlns:c=\"" + std::string(kChartNs) + "\" xmlns:r=\"" +
           std::string(kRelNs) + "\" r:id=\"rId" + std::to_string(k + 1) +
           "\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>";
  }
  return out + "</xdr:wsDr>";
}

// Puts the part together in the order the schema asks for: title, plot area with its series groups
// and then the axes, legend, display settings. The record is taken as checked and is not tested
// again here.
std::string chartPart(const ChartRecord& chart) {
  std::string out(kXmlHeader);
  out += "<c:chartSpace xmlns:c=\"" + std::string(kChartNs) + "\" xmlns:a=\"" + std::string(kDrawingNs) +
         "\" xmlns:r=\"" + std::string(kRelNs) + "\"><c:chart>";
  if (!chart.title.empty()) out += titleElement(chart.title);
  // With no title the flag is 1, because Excel would otherwise make up a title for a chart with a
  // single series.
  out += "<c:autoTitleDeleted val=\"" + std::string(chart.title.empty() ? "1" : "0") + "\"/><c:plotArea><c:layout/>";
  // Columns and horizontal bars share one element and differ only in the barDir written below.
  const std::string element = chart.kind == ChartKind::Line      ? "lineChart"
                              : chart.kind == ChartKind::Scatter ? "scatterChart"
                                                                 : "barChart";
  out += "<c:" + element + ">";
  if (chart.kind == ChartKind::Column || chart.kind == ChartKind::Bar)
    out += attributeElement("barDir", chart.kind == ChartKind::Bar ? "bar" : "col") + "<c:grouping val=\"clustered\"/>";
  if (chart.kind == ChartKind::Line) out += "<c:grouping val=\"standard\"/>";
  if (chart.kind == ChartKind::Scatter) out += "<c:scatterStyle val=\"lineMarker\"/>";
  out += "<c:varyColors val=\"0\"/>";
  // Markers go with the series of an X/Y chart, and over categories into a line group of their own on the
  // same axes, after the graph's series.
  const bool scatter = chart.kind == ChartKind::Scatter;
  // Counts the series that are not markers, so that a marker beside a single histogram series does
  // not open gaps between its columns.
  size_t graphSeries = 0;
  std::string categoryFormat;
  for (size_t i = 0; i < chart.series.size(); ++i) {
    const ChartSeries& series = chart.series[i];
    if (series.marker && !scatter) continue;
    // The index passed on is the position in chart.series, also for the markers added later, so
    // index, order and colour stay unique across both groups.
    out += seriesElement(chart, series, i);
    if (series.marker) continue;
    ++graphSeries;
    // The category axis takes the first number format found among the graph's series; with none,
    // its labels follow the cells.
    if (categoryFormat.empty()) categoryFormat = series.categoryFormat;
  }
  const bool bars = chart.kind == ChartKind::Column || chart.kind == ChartKind::Bar;
  // Histogram columns touch; bars of several series stand side by side.
  if (bars) out += "<c:gapWidth val=\"" + std::string(graphSeries == 1 ? "0" : "50") + "\"/>";
  // Lets the group show point symbols; its plain series each turn their own off in seriesElement.
  if (chart.kind == ChartKind::Line) out += "<c:marker val=\"1\"/>";
  // Both groups name the same two axes, which is what lays the markers over the graph on one
  // scale.
  const std::string axes = attributeElement("axId", kXAxisId) + attributeElement("axId", kYAxisId);
  out += axes + "</c:" + element + ">";
  // Has to come after the main group: on reading, the first group with series sets the kind of
  // chart and the series of later groups become markers.
  std::string markers;
  for (size_t i = 0; i < chart.series.size(); ++i)
    if (chart.series[i].marker && !scatter) markers += seriesElement(chart, chart.series[i], i);
  if (!markers.empty())
    out += "<c:lineChart><c:grouping val=\"standard\"/><c:varyColors val=\"0\"/>" + markers +
           "<c:marker val=\"1\"/>" + axes + "</c:lineChart>";
  // Horizontal bars have their categories on the left and their values along the bottom.
  const bool horizontal = chart.kind == ChartKind::Bar;
  // Reversed categories keep the value axis at the bottom (or left): it crosses at the last category.
  const bool reversed = chart.categoriesReversed && !scatter;
  // An X/Y chart has two value axes, so its X axis is not written as a category axis, and it is
  // never reversed.
  out += axisElement(!scatter, kXAxisId, kYAxisId, horizontal ? "l" : "b", chart.xAxisTitle, false, categoryFormat,
                     reversed);
  // Grid lines come from the value axis alone. When the categories are reversed, this axis gets
  // "max" as its crossing and "high" as its label position.
  out += axisElement(false, kYAxisId, kXAxisId, horizontal ? "b" : "l", chart.yAxisTitle, true, {}, false, reversed);
  out += "</c:plotArea>";
  // Markers count here as well, so one graph series with one marker already gets a legend.
  if (chart.series.size() > 1) out += "<c:legend><c:legendPos val=\"r\"/><c:overlay val=\"0\"/></c:legend>";
  // Blank cells show as gaps, in line with the points left out of the caches.
  return out + "<c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/></c:chart></c:chartSpace>";
}

// The anchor is the area text from readDrawingAnchors and is stored unchanged, since the chart
// part itself does not say where on the sheet the chart lies. Cached values are charged to the
// caller's budget, so all charts read with the same budget count together.
ChartRecord readChartPart(const XmlPart& xml, std::string anchor, ContentBudget& budget) {
  ChartRecord chart;
  chart.anchor = std::move(anchor);
  const pugi::xml_node body = xml.child(xml.root(), Ns::Chart, "chart");
  if (auto title = xml.child(body, Ns::Chart, "title")) chart.title = richText(xml, title);
  const pugi::xml_node plot = xml.child(body, Ns::Chart, "plotArea");
  for (auto node : plot.children()) {
    // An axis is read for its title and direction only, and may come before or after the groups.
    // Only a category axis has a say in categoriesReversed.
    if (xml.is(node, Ns::Chart, "catAx") || xml.is(node, Ns::Chart, "valAx")) {
      const std::string_view position = xml.value(xml.child(node, Ns::Chart, "axPos"), Ns::None, "val");
      std::string& title = position == "b" || position == "t" ? chart.xAxisTitle : chart.yAxisTitle;
      if (auto axisTitle = xml.child(node, Ns::Chart, "title")) title = richText(xml, axisTitle);
      if (xml.is(node, Ns::Chart, "catAx"))
        chart.categoriesReversed =
            xml.value(xml.child(xml.child(node, Ns::Chart, "scaling"), Ns::Chart, "orientation"), Ns::None, "val") ==
            "maxMin";
      continue;
    }
    // Stays null for children of the plot area that are no known group, such as the layout, and
    // these are skipped.
    const KindName* kind = nullptr;
    for (const KindName& k : kKindNames)
      if (xml.is(node, Ns::Chart, k.element)) kind = &k;
    if (!kind) continue;
    // The first group is the chart's kind; the series of a later group are its markers.
    const bool markerGroup = !chart.series.empty();
    // A group without series leaves the chart's list empty, so the next group sets the kind
    // afresh.
    if (!markerGroup) {
      chart.kind = kind->kind;
      // barChart is listed as Column; a barDir of "bar" turns it into horizontal bars, and any
      // other value, or none, leaves columns.
      if (kind->kind == ChartKind::Column && xml.value(xml.child(node, Ns::Chart, "barDir"), Ns::None, "val") == "bar")
        chart.kind = ChartKind::Bar;
    }
    for (auto ser : node.children()) {
      if (!xml.is(ser, Ns::Chart, "ser")) continue;
      ChartSeries& series = chart.series.emplace_back();
      // A dashed line marks a marker.
      const pugi::xml_node line = xml.child(xml.child(ser, Ns::Chart, "spPr"), Ns::Drawing, "ln");
      // Either sign is enough: a place in a later group, or a dash on the line. An X/Y chart keeps
      // its markers in the one group, so there the dash alone tells.
      series.marker = markerGroup || xml.child(line, Ns::Drawing, "prstDash");
      const pugi::xml_node name = xml.child(ser, Ns::Chart, "tx");
      series.name = decodeXlsxText(xml.child(name, Ns::Chart, "v").child_value());
      if (auto ref = xml.child(name, Ns::Chart, "strRef")) {
        const std::vector<CellValue> cache = readCache(xml, ref, budget);
        if (!cache.empty()) series.name = cacheText(cache.front());
      }
      // cat and xVal fill the same fields, and so do val and yVal. The record does not keep which
      // was used; seriesElement picks the names again from the kind of chart. Only the categories
      // pass on their number format.
      for (auto part : ser.children()) {
        if (xml.is(part, Ns::Chart, "cat") || xml.is(part, Ns::Chart, "xVal"))
          readReference(xml, part, series.categories, series.categoryCache, budget, &series.categoryFormat);
        if (xml.is(part, Ns::Chart, "val") || xml.is(part, Ns::Chart, "yVal"))
          readReference(xml, part, series.values, series.valueCache, budget);
      }
    }
  }
  return chart;
}

// Gives the area and relationship id of each chart in document order. The caller has to resolve
// the id to find the chart part.
std::vector<std::pair<std::string, std::string>> readDrawingAnchors(const XmlPart& xml) {
  std::vector<std::pair<std::string, std::string>> anchors;
  for (auto anchor : xml.root().children()) {
    if (!xml.is(anchor, Ns::SheetDrawing, "twoCellAnchor") && !xml.is(anchor, Ns::SheetDrawing, "oneCellAnchor"))
      continue;
    // Row and column are counted from 0, so an index equal to kMaxRows or kMaxColumns is already
    // outside. A missing corner or an unreadable number gives no cell.
    const auto cellOf = [&](std::string_view corner) -> std::optional<CellAddress> {
      const pugi::xml_node node = xml.child(anchor, Ns::SheetDrawing, corner);
      const auto row = parseNumber(xml.child(node, Ns::SheetDrawing, "row").child_value());
      const auto column = parseNumber(xml.child(node, Ns::SheetDrawing, "col").child_value());
      if (!row || !column || *row < 0 || *column < 0 || *row >= kMaxRows || *column >= kMaxColumns) return std::nullopt;
      return CellAddress{static_cast<uint32_t>(*row), static_cast<uint32_t>(*column)};
    };
    const auto from = cellOf("from");
    // The start cell is required, because without it the chart has no place on the sheet; the end
    // corner is optional.
    if (!from) throw BadFile("a drawing places a chart outside the grid");
    // The "to" corner is the cell where the chart ends; the area it covers stops one cell before.
    CellAddress last = *from;
    // A "to" of row 5, column 4 gives a last cell of row 4, column 3, undoing the step in
    // drawingPart. If there is no such corner, as in a oneCellAnchor, or it is not both below and
    // to the right of the start, the area is the start cell alone.
    if (const auto to = cellOf("to"); to && to->row > from->row && to->column > from->column)
      last = {to->row - 1, to->column - 1};
    const pugi::xml_node data =
        xml.child(xml.child(xml.child(anchor, Ns::SheetDrawing, "graphicFrame"), Ns::Drawing, "graphic"), Ns::Drawing,
                  "graphicData");
    // The lookups are chained without tests because a missing element gives a null node, whose
    // children are null too; the one test below covers the whole path.
    const pugi::xml_node chart = xml.child(data, Ns::Chart, "chart");
    if (!chart) continue;  // a picture or a shape: not kept
    anchors.emplace_back(areaName({*from, last}), std::string(xml.value(chart, Ns::Relationships, "id")));
  }
  return anchors;
}

}  // namespace vexa::files
