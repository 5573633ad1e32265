// Printing a graph (to the charting library's printer, a PDF file here) and saving it as a picture or as a
// text file of its points.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <vexa/charts/graph_control.h>

#include "vxkrslts/graphs/graph_data.h"
#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

inline constexpr const char* kProgramTitle = "VEXA - Results";

// Where a view of world extents wx x wy goes on a page pw x ph: centred, 80 % of the limiting side.
struct PagePlacement {
  double left, top, right, bottom;
};
PagePlacement fitOnPage(double pw, double ph, double wx, double wy);

// What the printer dialog answered.
struct PrintRequest {
  bool cancelled = false;
  int copies = 1;
};

// Prints the graph's view (the caller has drawn the mean markers again); false when cancelled or failed.
bool PrintGraph(vexa::charts::GraphicsServer& gs, const ResultGraphRecord& record, const PrintRequest& request);

// The extensions a graph is exported under, each in its own format: pictures (PNG, bitmap, SVG, PDF) and
// the text of its points.
inline constexpr const char* kGraphExportExtensions[] = {".PNG", ".BMP", ".SVG", ".PDF", ".TXT"};
// Whether a graph is exported under the extension (in any case).
bool isGraphExportExtension(std::string_view extension);

// Saves the graph under `file`, by its extension: ".BMP" a bitmap, ".TXT" the text of its points, ".PNG",
// ".SVG" and ".PDF" their pictures. The file is emptied first. Throws std::system_error when the file cannot
// be made (its folder missing, no permission); returns false when the picture could not be written, and for
// another extension (nothing is then written).
bool ExportGraph(const vexa::charts::GraphControl& control, const ResultGraphRecord& record, const GraphData& data,
                 const std::filesystem::path& file);

// The text of a graph's points (CR LF lines) as the ".TXT" export writes it.
std::string graphPointsText(const vexa::charts::GraphControl& control, const ResultGraphRecord& record,
                            const GraphData& data);

}  // namespace vxkrslts::graphs
