/*
 * Sends a drawn result graph to the printer, a picture file or a text file of its points. Printing
 * and picture output both go through the graphics server, which works on the view last selected,
 * so GSUseView comes before the other calls. Text output bypasses the server's writer and reads
 * the points from the graph control, with headings taken from the record and the results data.
 */
#include "vxkrslts/graphs/graph_export.h"

#include <vexa/win/message_box.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>

#include "vxkrslts/graphs/basic_numbers.h"
#include "vxkrslts/graphs/curve_points.h"

namespace vxkrslts::graphs {
namespace {

// A summary band's bound in the heading: "-" or "+", the number, and its unit.
std::string bandBound(char sign, float value, int16_t kind, bool inner) {
  // A kind 1 upper bound of 95 gives "+95%" for the outer band and "+95% Perc" for the inner one;
  // LTrim keeps blanks from coming between sign and number.
  const std::string unit = kind == 2 ? "SD" : inner ? "% Perc" : "%";
  return std::string(1, sign) + LTrim(StrSingle(value)) + unit;
}

}  // namespace

bool isGraphExportExtension(std::string_view extension) {
  // Only the argument is folded to upper case, so an entry of kGraphExportExtensions has to be in
  // upper case, with its dot, to match.
  std::string kind(extension);
  for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* written : kGraphExportExtensions)
    if (kind == written) return true;
  return false;
}

// Scales the window to 80% of the page side that limits it, keeps its proportions and centres it.
// A 400 by 300 window on a 200 by 300 page is limited by width: w = 160, h = 120, left = 20, top =
// 90. The window's extents must not be 0.
PagePlacement fitOnPage(double pw, double ph, double wx, double wy) {
  double w, h;
  if (ph / wy < pw / wx) {
    h = 0.8 * ph;
    w = h * wx / wy;
  } else {
    w = 0.8 * pw;
    h = w * wy / wx;
  }
  const double left = (pw - w) / 2, top = (ph - h) / 2;
  return {left, top, left + w, top + h};
}

bool PrintGraph(vexa::charts::GraphicsServer& gs, const ResultGraphRecord& record, const PrintRequest& request) {
  if (request.cancelled) return false;
  gs.GSUseView(record.viewId, 0);
  if (!gs.GSOpenPrn("", "", 0)) return false;
  const PagePlacement place = fitOnPage(gs.GSGetPrnWid(1), gs.GSGetPrnHt(1), gs.GSGetWXExt(0, 1), gs.GSGetWYExt(0, 1));
  gs.GSPrnSetup(place.left, place.top, place.right, place.bottom, 1, 259);
  // A request for more than 100 copies is passed as 0, not cut to 100.
  const int copies = request.copies > 100 ? 0 : request.copies;
  // The result is held until the printer is closed, so a failed print closes it too.
  const bool printed = gs.GSPrnOut(0, copies, 2);
  gs.GSClosePrn();
  return printed;
}

// The points are results kept as Singles: each is written with the digits its Single holds.
std::string graphPointsText(const vexa::charts::GraphControl& control, const ResultGraphRecord& r,
                            const GraphData& data) {
  std::string text;
  const std::string crlf = "\r\n";
  if (r.graphType == kSummaryGraph) {
    const GraphVariable* first = data.output(r.firstCell);
    const GraphVariable* last = data.output(r.lastCell);
    text += "Data Points for Summary Graph - Cells " + (first ? first->cell : "") + " to " + (last ? last->cell : "") +
            "\r" + crlf;
    const bool outer = r.outerBandKind == 1 || r.outerBandKind == 2;
    const bool inner = r.innerBandKind == 1 || r.innerBandKind == 2;
    std::string heading;
    if (outer) heading += bandBound('-', r.outerBandLower, r.outerBandKind, false);
    if (inner) heading += "," + bandBound('-', r.innerBandLower, r.innerBandKind, true);
    heading += ",Mean";
    if (inner) heading += "," + bandBound('+', r.innerBandUpper, r.innerBandKind, true);
    if (outer) heading += "," + bandBound('+', r.outerBandUpper, r.outerBandKind, false);
    text += heading + crlf;
    // The control holds values divided by the power used at the last draw; with a power of 3, a
    // drawn 1.5 is written as 1500.
    const double scale = std::pow(10.0, r.drawnYScalePower);
    for (int i = 1; i <= control.pointCount; ++i) {
      // The sets are taken in the order of the heading: outer lower, inner lower, mean, inner
      // upper, outer upper.
      for (int set : {5, 3, 1, 2, 4}) text += ShortestStr(static_cast<float>(control.value(set, i) * scale)) + ",";
      text += crlf;
    }
    return text;
  }
  // Each series under its own heading: the graph's title, then each overlay's output.
  for (int set = 1; set <= std::max(1, control.setCount); ++set) {
    std::string title = r.mainTitle;
    // Set 1 is the graph's own series and set n is overlay n - 1, so set 2 reads overlays[1].
    // Simulations are stored from 0 and named from 1.
    if (set > 1 && set - 1 <= r.overlayCount) {
      const OverlayEntry& o = r.overlays[set - 1];
      const GraphVariable* v = data.output(o.variableIndex);
      title = v ? v->cell + "/ " + v->name : "Output " + std::to_string(o.variableIndex);
      if (data.simulations > 1) title += " (Sim#" + std::to_string(o.simIndex + 1) + ")";
    }
    if (set > 1) text += crlf;
    text += "Data Points for " + title + "\r" + crlf;
    text += ",X Values in " + r.xAxisTitle + "," + "Y Values in " + r.yAxisTitle + crlf;
    // Points are numbered from 1, so element 0 of a series doesn't count; a set without a series
    // gives 0 and writes its headings only.
    const int points =
        set < static_cast<int>(control.values.size()) ? static_cast<int>(control.values[set].size()) - 1 : 0;
    // A distribution graph's control holds its longest series' count of points for every series (a file brings
    // them all back).
    for (int i = 1; i <= std::min({control.pointCount, points, SeriesPointCount(r, set)}); ++i)
      text += "#" + std::to_string(i) + "=," + ShortestStr(static_cast<float>(control.xValue(set, i))) + "," +
              ShortestStr(static_cast<float>(control.value(set, i))) + crlf;
  }
  return text;
}

bool ExportGraph(const vexa::charts::GraphControl& control, const ResultGraphRecord& r, const GraphData& data,
                 const std::filesystem::path& file) {
  std::string kind = file.extension().string();
  for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Only the formats really written: a name of another kind (a metafile among them) would hold the wrong one.
  if (!isGraphExportExtension(kind)) return false;
  // Emptying the file first reports an unwritable path as an exception before any drawing call.
  // The stream lives only for this if statement, so the file is closed again when the picture
  // writer opens it.
  if (std::ofstream empty(file, std::ios::binary | std::ios::trunc); !empty)
    throw std::system_error(errno, std::generic_category(), "can't write " + file.string());
  vexa::charts::GraphicsServer& gs = control.server();
  gs.GSUseView(control.viewId(), 0);
  if (kind == ".BMP") return gs.GSPicWrite(vexa::charts::kPictureBitmap, file);
  if (kind != ".TXT") return gs.GSPicWrite(vexa::charts::kPictureAny, file);
  if (r.graphType == kSensitivityGraph) {
    vexa::win::messageBox("Data points for Tornado graph are in Sensitivity report....", kProgramTitle,
                          vexa::win::MB_ICONINFORMATION | vexa::win::MB_SYSTEMMODAL);
    return true;
  }
  // Binary mode keeps the line ends exactly as graphPointsText built them.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << graphPointsText(control, r, data);
  return static_cast<bool>(out);
}

}  // namespace vxkrslts::graphs
