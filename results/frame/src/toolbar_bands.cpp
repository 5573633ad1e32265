/*
 * Holds the whole menu and toolbar layout as two constant tables and turns them into the toolbar
 * model's tools and bands. Bands refer to tools by name and tools open bands by name, so a name
 * has to be spelled the same in both tables and in the code that switches tools. BuildToolbarBands
 * copies the tables into lists of Tool and Band, adds two tools the tables leave out, and hands
 * everything to the model in one call.
 */
#include "toolbar_bands.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vxkrslts {
namespace {

using vexa::ui::Band;
using vexa::ui::BandKind;
using vexa::ui::Tool;
using vexa::ui::ToolKind;

// Ids are given out upwards from here in table order: ID_VexaFile gets 20000, ID_VexaEdit 20001,
// and the tenth entry, ID_FileNew, 20009. A tool inserted in the middle shifts the ids of all
// tools behind it, so code should refer to tools by name, not by number.
constexpr int32_t kFirstToolId = 20000;

// One row of the tool table. The rows are filled by position, so a row that sets a later field has
// to spell out the ones before it: {"ID_FileNew", "&New"} is a plain button without tip or band,
// while a label without a tip still needs the empty string before ToolKind::Label.
struct ToolSpec {
  // The key by which bands list the tool and other code enables, checks or retitles it. It has to
  // be unique, since one tool may stand in several bands: ID_NewStatisticsWindow is in a toolbar
  // and two menus but has one row here.
  const char* name;
  // The "&" stands before the letter that serves as the keyboard mnemonic, so "S&tart" answers to
  // T. Letters should differ within one menu. The edit fields of the graph toolbar get their
  // visible title from a separate label tool, not from here.
  const char* caption = "";
  // Left empty for most menu entries; it is copied as it stands, and the caption is not put in its
  // place.
  const char* tip = "";
  // Button serves for commands and for tools that open a band alike. Combo and Edit are the kinds
  // that take a value, and Label is plain text standing beside them.
  ToolKind kind = ToolKind::Button;
  // Name of the band this tool opens, which must occur in the band table; empty for a tool that
  // acts by itself. ID_VexaFile names "FileMenu" here, and ID_HistogramPopup names
  // "GraphDensityPopup", which gives a pop-up inside a pop-up.
  const char* subBand = "";
};

// Every tool once, with its caption, tip and the band it opens.
const std::initializer_list<ToolSpec> kTools = {
    {"ID_VexaFile", "&File", "", ToolKind::Button, "FileMenu"},
    {"ID_VexaEdit", "&Edit", "", ToolKind::Button, "EditMenu"},
    {"ID_View", "&View", "", ToolKind::Button, "ViewMenu"},
    {"ID_Insert", "&Insert", "", ToolKind::Button, "InsertMenu"},
    {"ID_VexaExecute", "&Simulation", "", ToolKind::Button, "SimulateMenu"},
    {"ID_VexaResults", "&Results", "", ToolKind::Button, "ResultsMenu"},
    {"ID_GraphMainMenu", "&Graph", "", ToolKind::Button, "GraphMenu"},
    {"ID_Window", "&Window", "", ToolKind::Button, "WindowMenu"},
    {"MainHelpMenu", "&Help", "", ToolKind::Button, "HelpMenu"},
    {"ID_FileNew", "&New"},
    {"ID_VexaOpen", "&Open", "Open a saved simulation"},
    {"ID_VexaSave", "&Save ", "Save simulation results"},
    {"ID_VexaSaveAs", "Save &As..."},
    {"ID_VexaPrint", "&Print", "Print the active graph"},
    {"ID_VexaExit", "E&xit"},
    {"mnuModel_ListOutputsAndInputs", "List Outputs and Inputs", "Display List of Outputs and Inputs"},
    {"ID_SimSettings", "&Settings...", "Change Simulation Settings"},
    {"mnuResults_ReportSettings", "&Report Settings..."},
    {"ID_ReportsToWorksheet", "&Reports to Worksheet...", "Write the reports to a worksheet"},
    {"ID_VexaSimulate", "S&tart", "Start Simulation"},
    {"ID_ShowExcelWindow", "Show &Excel Window"},
    {"ID_ShowModelWindow", "Show &Model Window"},
    {"ID_NewStatisticsWindow", "&Summary Statistics", "Summary Statistics Window"},
    {"ID_NewDetailedStatisticsWindow", "&Detailed Statistics", "Detailed Statistics Window"},
    {"ID_NewDataWindow", "D&ata", "Data Window"},
    {"ID_NewSensitivityWindow", "S&ensitivities", "Sensitivity Window"},
    {"ID_NewScenariosWindow", "S&cenarios", "Scenarios Window"},
    {"ID_GraphTypeDropdown", "Type", "Change type of active graph, keeping current formats", ToolKind::Combo},
    {"ID_GraphHisto", "&Histogram - Bars", "Format Active Graph as Histogram"},
    {"ID_GraphArea", "Histogram - &Area Graph"},
    {"ID_GraphHistoFitted", "Histogram - &Fitted Curve"},
    {"ID_CumulAscendLine", "A&scending Cumulative - Line"},
    {"ID_CumulDescendLine", "D&escending Cumulative - Line"},
    {"ID_GraphCumulAscendArea", "As&cending Cumulative - Solid"},
    {"ID_GraphCumulDescendArea", "Descending &Cumulative - Solid"},
    {"ID_GraphFormat", "&Format Graph..."},
    {"ID_GraphType", "&Graph Type", "", ToolKind::Button, "GraphTypeMenu"},
    {"ID_GraphInXL", "Graph in E&xcel"},
    {"ID_DelimiterDefaults", "Delimiter Defaults..."},
    {"ID_StartSimulation", "Start Simulation"},
    {"ID_PauseSimulation", "Pause Simulation"},
    {"ID_StopSimulation", "Stop Simulation"},
    {"ID_ConvergenceMonitor", "&Convergence Monitoring", "Turn convergence monitoring on and off"},
    {"ID_rtOnOff", "&Real-Time Results", "Turn real-time results on and off"},
    {"ID_rtIterations", "Update Every", "", ToolKind::Label},
    {"ID_rtIterVal", "", "Set the interval between updates in iterations", ToolKind::Combo},
    {"IterLabel", "Iterations", "", ToolKind::Label},
    {"ID_Copy", "&Copy"},
    {"ID_Paste", "&Paste"},
    {"ID_FillDown", "Fill &Down"},
    {"ID_FillRight", "Fill &Right"},
    {"ID_MoveOrCopyWindow", "&Move or Copy Window..."},
    {"mnuEdit_DeleteTab", "Delete Tab"},
    {"mnuEdit_RenameTab", "Rename Tab"},
    {"ID_ViewExplorer", "&Explorer"},
    {"ID_ViewStatusBar", "&Status Bar"},
    {"ID_ViewToolbars", "&Toolbars", "", ToolKind::Button, "viewToolbars"},
    {"ID_Tab", "&Tab"},
    {"ID_VexaNewGraph", "&Graph", "", ToolKind::Button, "NewGraphMenu"},
    {"ID_Filter", "&Filter...", "Filter simulation results"},
    {"ID_FitInVxkModel", "F&it"},
    {"ID_ProjectResults", "Project Results"},
    {"ID_ShowProjectWindow", "Show Project Window"},
    {"ID_NewGraphHisto", "&Histogram", "Create new histogram of simulation results"},
    {"ID_NewGraphArea", "&Area Graph"},
    {"ID_NewGraphHistoFitted", "&Fitted Distribution"},
    {"ID_NewCumulAscendLine", "A&scending Cumulative - Line"},
    {"ID_NewCumulDescendLine", "&Descending Cumulative - Line"},
    {"ID_NewGraphCumulAscendArea", "As&cending Cumulative - Solid"},
    {"ID_NewGraphCumulDescendArea", "D&escending Cumulative - Solid"},
    {"ID_NewGraphTornado", "&Tornado Graph", "Create tornado graph of simulation sensitivities"},
    {"ID_SummaryGraph", "S&ummary Graph", "Create summary graph for simulation results for an output range"},
    {"ID_AddOverlay", "&Overlay on Active Graph", "Overlay graphs"},
    {"ID_Cascade", "Cascade", "Arrange all open windows"},
    {"ID_Tile", "Tile", "Arrange all open graphs"},
    {"ID_HowDoI", "&How Do I?..."},
    {"mnuHelp_AtVexaHelp", "&VEXA Help"},
    {"mnuHelp_PDFHelp", "&Distribution Help"},
    {"mnuHelp_OnlineManual", "&Online Manual"},
    {"ID_ValueDelimiters", "Move by Value"},
    {"ID_ProbDelimiters", "Move by Probability"},
    {"ID_ProbDelimiterUnits", "Increment..."},
    {"ID_ScaleDelimiterUnits", "Increment..."},
    {"ID_HistogramPopup", "Histogram", "", ToolKind::Button, "GraphDensityPopup"},
    {"ID_CumulativePopup", "Cumulative", "", ToolKind::Button, "GraphCumulativePopup"},
    {"ID_NewGraphDropdown", "New Graph", "", ToolKind::Button, "ID_GraphTypeStandardDist"},
    {"ID_OverlayResultsGraph", "Active Graph"},
    {"ID_OverlayProbabilityDistribution", "Probability Distribution"},
    // The graph windows' scaling and delimiter fields.
    {"ID_XMinLabel", "X-Min=", "", ToolKind::Label},
    {"ID_XMin", "", "", ToolKind::Edit},
    {"ID_XMaxLabel", "X-Max=", "", ToolKind::Label},
    {"ID_XMax", "", "", ToolKind::Edit},
    {"ID_BinsLabel", "Bins=", "", ToolKind::Label},
    {"ID_GraphPoints", "# of Bins", "", ToolKind::Combo},
    {"ID_X1Label", "X1=", "", ToolKind::Label},
    {"ID_X1", "Target X1", "Target X1: the value of the left delimiter", ToolKind::Edit},
    {"ID_P1Label", "P1=", "", ToolKind::Label},
    {"ID_P1", "Target P1", "Target P1: the probability of the left delimiter, in percent", ToolKind::Edit},
    {"ID_X2Label", "X2=", "", ToolKind::Label},
    {"ID_X2", "Target X2", "Target X2: the value of the right delimiter", ToolKind::Edit},
    {"ID_P2Label", "P2=", "", ToolKind::Label},
    {"ID_P2", "Target P2", "Target P2: the probability of the right delimiter, in percent", ToolKind::Edit},
    {"ID_X2-X1Label", "X2-X1=", "", ToolKind::Label},
    {"ID_X2-X1", "", "", ToolKind::Edit},
    {"ID_P2-P1Label", "P2-P1=", "", ToolKind::Label},
    {"ID_P2-P1", "", "", ToolKind::Edit},
};

// One row of the band table. Unlike a tool row it has no default values, so each row gives all
// four fields, with empty braces for a band that starts without tools.
struct BandSpec {
  // Code that opens or refills a band uses this name, as ShowEditPopupMenu does with
  // "EditPopupMenu".
  const char* name;
  // Also decides whether the band is shown from the start; see where the bands are built.
  BandKind kind;
  // A title, not a key: "New Graph" and "Graph Type" each occur on two bands, and TabPopupMenu has
  // none.
  const char* caption;
  // Tool names in display order. Each has to match a tool of the tool table or one of the two
  // added while building.
  std::initializer_list<const char*> tools;
};

// A value field and its label are separate tools, so both must be listed, the label first, as with
// ID_X1Label and ID_X1. The tools of EditPopupMenu are only a starting set, because
// ShowEditPopupMenu empties that band and fills it for each click. GraphListForOverlayPopup and
// viewToolbars start empty and offer nothing until other code inserts tools, yet they need their
// rows so that the names exist.
const std::initializer_list<BandSpec> kBands = {
    {"VexaMenu",
     BandKind::MenuBar,
     "Menu Bar",
     {"ID_VexaFile", "ID_VexaEdit", "ID_View", "ID_Insert", "ID_VexaExecute", "ID_VexaResults", "ID_GraphMainMenu",
      "ID_Window", "MainHelpMenu"}},
    {"MainVexaToolbar",
     BandKind::Toolbar,
     "VEXA",
     {"ID_VexaOpen", "ID_VexaSave", "mnuModel_ListOutputsAndInputs", "ID_SimSettings", "mnuResults_ReportSettings",
      "ID_VexaSimulate", "ID_ShowExcelWindow", "ID_ShowModelWindow"}},
    {"NewReportWindowToolbar",
     BandKind::Toolbar,
     "Insert Window",
     {"ID_NewStatisticsWindow", "ID_NewDetailedStatisticsWindow", "ID_NewDataWindow", "ID_NewSensitivityWindow",
      "ID_NewScenariosWindow"}},
    {"GraphToolbar",
     BandKind::Toolbar,
     "Graph",
     {"ID_GraphTypeDropdown", "ID_GraphHisto", "ID_GraphArea", "ID_GraphHistoFitted", "ID_CumulAscendLine",
      "ID_GraphCumulAscendArea", "ID_GraphFormat", "ID_GraphInXL"}},
    {"RealTimeToolbar",
     BandKind::Toolbar,
     "Real-Time Results",
     {"ID_StartSimulation", "ID_PauseSimulation", "ID_StopSimulation", "ID_ConvergenceMonitor", "ID_rtOnOff",
      "ID_rtIterations", "ID_rtIterVal", "IterLabel"}},
    {"GraphScalingToolbar",
     BandKind::Toolbar,
     "Graph Scaling",
     {"ID_XMinLabel", "ID_XMin", "ID_XMaxLabel", "ID_XMax", "ID_BinsLabel", "ID_GraphPoints", "ID_X1Label", "ID_X1",
      "ID_P1Label", "ID_P1", "ID_X2Label", "ID_X2", "ID_P2Label", "ID_P2", "ID_X2-X1Label", "ID_X2-X1", "ID_P2-P1Label",
      "ID_P2-P1"}},
    {"FileMenu",
     BandKind::Menu,
     "File",
     {"ID_FileNew", "ID_VexaOpen", "ID_VexaSave", "ID_VexaSaveAs", "ID_VexaPrint", "ID_VexaExit"}},
    {"EditMenu",
     BandKind::Menu,
     "Edit",
     {"ID_Copy", "ID_Paste", "ID_FillDown", "ID_FillRight", "ID_MoveOrCopyWindow", "mnuEdit_DeleteTab",
      "mnuEdit_RenameTab"}},
    {"ViewMenu", BandKind::Menu, "View", {"ID_ViewExplorer", "ID_ViewStatusBar", "ID_ViewToolbars"}},
    {"InsertMenu",
     BandKind::Menu,
     "Insert Window",
     {"ID_Tab", "ID_VexaNewGraph", "ID_NewStatisticsWindow", "ID_NewDetailedStatisticsWindow", "ID_NewDataWindow",
      "ID_NewSensitivityWindow", "ID_NewScenariosWindow"}},
    {"SimulateMenu", BandKind::Menu, "Simulate", {"ID_SimSettings", "ID_VexaSimulate"}},
    {"ResultsMenu",
     BandKind::Menu,
     "Results",
     {"ID_rtOnOff", "ID_ConvergenceMonitor", "ID_Filter", "ID_FitInVxkModel", "mnuResults_ReportSettings",
      "ID_ReportsToWorksheet", "ID_ProjectResults"}},
    {"GraphMenu",
     BandKind::Menu,
     "Graph",
     {"ID_GraphNow", "ID_GraphFormat", "ID_GraphType", "ID_GraphInXL", "ID_DelimiterDefaults"}},
    {"GraphTypeMenu",
     BandKind::Menu,
     "Graph Type",
     {"ID_GraphHisto", "ID_GraphArea", "ID_GraphHistoFitted", "ID_CumulAscendLine", "ID_CumulDescendLine",
      "ID_GraphCumulAscendArea", "ID_GraphCumulDescendArea"}},
    {"NewGraphMenu",
     BandKind::Menu,
     "New Graph",
     {"ID_NewGraphHisto", "ID_NewGraphArea", "ID_NewGraphHistoFitted", "ID_NewCumulAscendLine",
      "ID_NewCumulDescendLine", "ID_NewGraphCumulAscendArea", "ID_NewGraphCumulDescendArea", "ID_NewGraphTornado",
      "ID_SummaryGraph", "ID_AddOverlay"}},
    {"NewReportWindowMenu",
     BandKind::Menu,
     "New Report Window",
     {"ID_NewStatisticsWindow", "ID_NewDetailedStatisticsWindow", "ID_NewDataWindow", "ID_NewSensitivityWindow",
      "ID_NewScenariosWindow"}},
    {"WindowMenu",
     BandKind::Menu,
     "Window",
     {"ID_ShowExcelWindow", "ID_ShowModelWindow", "ID_ShowProjectWindow", "ID_Cascade", "ID_Tile"}},
    {"HelpMenu",
     BandKind::Menu,
     "Help",
     {"ID_HowDoI", "mnuHelp_AtVexaHelp", "mnuHelp_PDFHelp", "mnuHelp_OnlineManual"}},
    {"DelimitersTargetsMenu",
     BandKind::Menu,
     "Target Delimiters",
     {"ID_ValueDelimiters", "ID_ProbDelimiters", "ID_ProbDelimiterUnits"}},
    {"DelimitersScalingMenu", BandKind::Menu, "Scaling Delimiters", {"ID_ScaleDelimiterUnits"}},
    {"ID_TreePopupMenu",
     BandKind::Popup,
     "Graph",
     {"ID_HistogramPopup", "ID_CumulativePopup", "ID_GraphTornado", "ID_SummaryGraph", "ID_AddOverlay",
      "ID_FitInVxkModel"}},
    {"GraphDensityPopup",
     BandKind::Popup,
     "Density Graphs",
     {"ID_NewGraphHisto", "ID_NewGraphArea", "ID_NewGraphHistoFitted"}},
    {"GraphCumulativePopup",
     BandKind::Popup,
     "Cumulative Graphs",
     {"ID_NewCumulAscendLine", "ID_NewCumulDescendLine", "ID_NewGraphCumulAscendArea", "ID_NewGraphCumulDescendArea"}},
    {"ID_GraphTypeStandardDist", BandKind::Popup, "Graph Type", {"ID_HistogramPopup", "ID_CumulativePopup"}},
    {"GraphDropDown", BandKind::Popup, "New Graph", {"ID_NewGraphDropdown"}},
    {"ID_GraphPopupMenu",
     BandKind::Popup,
     "Graph Options",
     {"ID_GraphFormat", "ID_GraphType", "ID_GraphInXL", "ID_VexaPrint", "ID_Copy", "ID_Filter", "ID_MoveOrCopyWindow"}},
    {"EditPopupMenu",
     BandKind::Popup,
     "Edit",
     {"ID_Copy", "ID_Paste", "ID_FillDown", "ID_FillRight", "ID_MoveOrCopyWindow"}},
    {"TabPopupMenu", BandKind::Popup, "", {"ID_Tab", "mnuEdit_RenameTab", "mnuEdit_DeleteTab"}},
    {"OverlayPopup", BandKind::Popup, "Overlay", {"ID_OverlayResultsGraph", "ID_OverlayProbabilityDistribution"}},
    {"GraphListForOverlayPopup", BandKind::Popup, "Graph to Overlay", {}},
    {"viewToolbars", BandKind::Menu, "Toolbars", {}},
};

}  // namespace

// Builds everything in local lists first and passes them on by move at the end, so the model is
// touched once and the lists must not be read after that call. Since it replaces tools and bands
// as a whole, captions, texts and enabled states set earlier would not carry over; it belongs
// before any code that switches tools.
void BuildToolbarBands(vexa::ui::ToolbarModel& model) {
  std::vector<Tool> tools;
  // The counter runs on past the table into the two tools added after the loop, so their ids
  // follow directly on the last table entry and cannot collide with one.
  int32_t id = kFirstToolId;
  for (const ToolSpec& spec : kTools) {
    Tool tool;
    tool.name = spec.name;
    // Must advance once per tool, whatever its kind; labels take an id as well.
    tool.id = id++;
    tool.kind = spec.kind;
    tool.caption = spec.caption;
    tool.tip = spec.tip;
    // Only the name is stored, so the band may be built later than the tool that opens it.
    tool.subBand = spec.subBand;
    tools.push_back(std::move(tool));
  }
  // The tornado tool of the tree pop-up is a tool of its own, beside the new-graph one.
  tools.push_back(Tool{.name = "ID_GraphTornado", .id = id++, .caption = "&Tornado Graph"});
  // The summary window's Graph command.
  tools.push_back(Tool{.name = "ID_GraphNow", .id = id++, .caption = "&Graph Now..."});
  // The order of the bands follows the table, with the menu bar first and the toolbars next.
  std::vector<Band> bands;
  for (const BandSpec& spec : kBands) {
    Band band;
    band.name = spec.name;
    band.kind = spec.kind;
    band.caption = spec.caption;
    // Only the menu bar and the five toolbars start visible. Menus and pop-ups start hidden, as
    // they appear only when a tool opens them or code pops them up; a new kind of permanent bar
    // would have to be added to this condition.
    band.visible = spec.kind == BandKind::MenuBar || spec.kind == BandKind::Toolbar;
    // Copies the names in table order, leaving the constant table untouched when tools are later
    // inserted into or removed from the band.
    band.tools.assign(spec.tools.begin(), spec.tools.end());
    bands.push_back(std::move(band));
  }
  // In one change: the view lays its bars out once, not once for every tool and band (a second of the
  // program's start).
  model.replace(std::move(bands), std::move(tools));
}

}  // namespace vxkrslts
