// The census of the results program's menu and toolbar commands in `vexa open` (command_census.h): the real
// host, add-in, results and model programs on a small book; before a run the commands that need results show
// disabled; after a run every command is pressed as the user presses it and shows its effect, and the menus
// set their commands up from the tree's selection as they open.
#include <gtest/gtest.h>

#include <QProcess>

#include <fstream>
#include <string>
#include <vector>

#include <vexa/automation/objects.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

#include "command_census.h"
#include "open_book_test.h"

namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;
using vxkrslts::testing::CensusEntry;
using vxkrslts::testing::CommandCensus;
using vxkrslts::testing::Effect;

constexpr int kLimitMs = 30000;
constexpr char kOutput[] = "select\to1_Total\n";
constexpr char kInput[] = "select\tf1_Demand\n";

class ResultsCensusTest : public vxkrslts::testing::OpenBookTest {
 protected:
  int32_t SheetCount() {
    auto book = get(*excel_, "Workbooks", {int32_t(1)}).toObject();
    return get(*get(*book, "Worksheets").toObject(), "Count").toInt32();
  }
};

TEST_F(ResultsCensusTest, EveryCommandOfTheResultsWindowReachesItsHandler) {
  const auto book = environment_.windowsDirectory() / "census.csv";
  std::ofstream(book) << "\"=VexaNormal(100,10,VexaName(\"\"Demand\"\"),VexaCollect())\","
                         "\"=VexaUniform(2,3,VexaName(\"\"Price\"\"),VexaCollect())\","
                         "\"=VexaOutput(\"\"Total\"\")+A1*B1\",\"=VexaOutput(\"\"Margin\"\")+A1*(B1-1)\"\n";
  ASSERT_TRUE(OpenBook(book));
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results") != 0; }, kLimitMs));
  auto server = vexa::automation::createObject("VexaResults.Server");
  CommandCensus census(*probe_, call(*server, "GetProcessID").toInt32(), "WindowMenu", "ID_Window", kLimitMs);
  server.reset();

  // Before a run: nothing to show yet.
  const std::vector<CensusEntry> beforeRun = {
      {"ID_NewStatisticsWindow", "4.122", Effect::Disabled},
      {"ID_NewDataWindow", "4.122", Effect::Disabled},
      {"ID_GraphInXL", "4.122", Effect::Disabled},
  };
  ASSERT_TRUE(waitUntil([&] { return !census.Tools().empty(); }, kLimitMs));
  census.Run(beforeRun);

  // The run, from the Start tool.
  ASSERT_EQ(probe_->act("start", "click\tID_VexaSimulate\n", kLimitMs), "ok");
  ASSERT_TRUE(waitUntil([&] { return !call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}).isEmpty(); }, 120000));
  ASSERT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}), Variant(0.0));

  const auto results = environment_.windowsDirectory() / "census.vxr";
  const int32_t sheets = SheetCount();
  const auto ticked = [&census](const char* tool) { return [&census, tool] { return census.Tools()[tool].checked; }; };
  const std::vector<CensusEntry> afterRun = {
      // The menu bar.
      {"ID_VexaFile", "4.110", Effect::Opens, "FileMenu"},
      {"ID_VexaEdit", "4.110", Effect::Opens, "EditMenu"},
      {"ID_View", "4.110", Effect::Opens, "ViewMenu"},
      {"ID_Insert", "4.110", Effect::Opens, "InsertMenu"},
      {"ID_VexaExecute", "4.110", Effect::Opens, "SimulateMenu"},
      {"ID_VexaResults", "4.110", Effect::Opens, "ResultsMenu"},
      {"ID_GraphMainMenu", "4.110", Effect::Opens, "GraphMenu"},
      {"ID_Window", "4.110", Effect::Opens, "WindowMenu"},
      {"MainHelpMenu", "4.110", Effect::Opens, "HelpMenu"},
      // The menus set up from the tree's selection: Fit for an output, the graph tools for an input.
      {"ID_FitInVxkModel", "4.110", Effect::Check, "",
       [] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; },
       std::string(kOutput) + "open\tResultsMenu\n"},
      {"ID_SummaryGraph", "4.110", Effect::Disabled, "", {}, std::string(kInput) + "open\tInsertMenu\n"},
      {"ID_GraphTornado", "4.110", Effect::Disabled, "", {}, std::string(kInput) + "open\tInsertMenu\n"},
      // Report windows.
      {"ID_NewStatisticsWindow", "4.110", Effect::Window, "Summary Statistics"},
      {"ID_NewDetailedStatisticsWindow", "4.110", Effect::Window, "Detailed Statistics"},
      {"ID_NewDataWindow", "4.110", Effect::Window, "Data"},
      {"ID_NewSensitivityWindow", "4.110", Effect::Window, "Sensitivity Analysis"},
      {"ID_NewScenariosWindow", "4.110", Effect::Window, "Scenario Analysis"},
      // A new graph of the tree's output, then the active graph's format commands, each ticking its tool.
      {"ID_NewGraphHisto", "4.110", Effect::Window, "Graph", {}, kOutput},
      {"ID_GraphArea", "4.110", Effect::Check, "", ticked("ID_GraphArea")},
      {"ID_GraphHistoFitted", "4.110", Effect::Check, "", ticked("ID_GraphHistoFitted")},
      {"ID_CumulAscendLine", "4.110", Effect::Check, "", ticked("ID_CumulAscendLine")},
      {"ID_CumulDescendLine", "4.110", Effect::Check, "", ticked("ID_CumulDescendLine")},
      {"ID_GraphCumulAscendArea", "4.110", Effect::Check, "", ticked("ID_GraphCumulAscendArea")},
      {"ID_GraphCumulDescendArea", "4.110", Effect::Check, "", ticked("ID_GraphCumulDescendArea")},
      {"ID_GraphHisto", "4.110", Effect::Check, "", ticked("ID_GraphHisto")},
      {"ID_GraphFormat", "4.110", Effect::Dialog, "Graph Format"},
      {"ID_DelimiterDefaults", "4.110", Effect::Dialog, "Delimiter Defaults"},
      {"ID_Filter", "4.110", Effect::Dialog, "Filter"},
      {"ID_GraphInXL", "4.110", Effect::Check, "", [&] { return SheetCount() > sheets; }},
      {"ID_MoveOrCopyWindow", "4.110", Effect::Dialog, "Move or Copy"},
      // The other new graphs.
      {"ID_NewGraphArea", "4.110", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewGraphHistoFitted", "4.110", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewCumulAscendLine", "4.110", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewCumulDescendLine", "4.110", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewGraphCumulAscendArea", "4.110", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewGraphCumulDescendArea", "4.110", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewGraphTornado", "4.110", Effect::Window, "Graph", {}, kOutput},
      {"ID_Copy", "4.110", Effect::Field},
      {"ID_VexaPrint", "4.110", Effect::Field},
      // Window arrangement, view.
      {"ID_Cascade", "4.110", Effect::Field},
      {"ID_Tile", "4.110", Effect::Field},
      {"ID_ViewExplorer", "4.110", Effect::Toggles},
      {"ID_ViewStatusBar", "4.110", Effect::Toggles},
      {"ID_ViewToolbars", "4.110", Effect::Toggles},
      // Real-time commands outside a run.
      {"ID_rtOnOff", "4.110", Effect::Disabled},
      {"ID_PauseSimulation", "4.110", Effect::Disabled},
      {"ID_StopSimulation", "4.110", Effect::Disabled},
      {"ID_ConvergenceMonitor", "4.110", Effect::Disabled},
      {"ID_StartSimulation", "4.110", Effect::Field},
      // The add-in workbook's commands.
      {"ID_ShowModelWindow", "4.116", Effect::Check, "",
       [] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }},
      {"mnuModel_ListOutputsAndInputs", "4.116", Effect::Check, "",
       [] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }},
      {"ID_SimSettings", "4.116", Effect::Field},
      {"mnuResults_ReportSettings", "4.116", Effect::Field},
      {"ID_ShowExcelWindow", "4.116", Effect::Field},
      {"ID_VexaSave", "4.116", Effect::Check, "", [&] { return std::filesystem::exists(results); }},
      {"ID_VexaOpen", "4.116", Effect::Field},
      {"ID_ReportsToWorksheet", "4.110", Effect::Field},
      // Help.
      {"ID_HowDoI", "4.110", Effect::Box, "howdoI.chm"},
      {"mnuHelp_AtVexaHelp", "4.110", Effect::Box, "vexa4.chm"},
      {"mnuHelp_PDFHelp", "4.110", Effect::Box, "pdf4.chm"},
      {"mnuHelp_OnlineManual", "4.110", Effect::Box, "vexa4.pdf"},
      // Fields, labels and lists of the bands; the tools the program adds as windows and menus open.
      {"ID_GraphTypeDropdown", "4.110", Effect::Field},
      {"ID_rtIterations", "4.110", Effect::Field},
      {"ID_rtIterVal", "4.110", Effect::Field},
      {"IterLabel", "4.110", Effect::Field},
      {"ID_XMin*", "4.110", Effect::Field},
      {"ID_XMax*", "4.110", Effect::Field},
      {"ID_BinsLabel", "4.110", Effect::Field},
      {"ID_GraphPoints", "4.110", Effect::Field},
      {"ID_X1", "4.110", Effect::Field},
      {"ID_X2*", "4.110", Effect::Field},
      {"ID_P1", "4.110", Effect::Field},
      {"ID_P2*", "4.110", Effect::Field},
      {"ID_Window*", "4.114", Effect::Field},
      // Pressed only in the windows or pop-ups that offer them (their own process tests press them there).
      {"ID_AddOverlay", "4.113", Effect::Field},
      {"ID_HistogramPopup", "4.113", Effect::Field},
      {"ID_CumulativePopup", "4.113", Effect::Field},
      {"ID_NewGraphDropdown", "4.110", Effect::Field},
      {"ID_OverlayResultsGraph", "4.110", Effect::Field},
      {"ID_OverlayProbabilityDistribution", "4.110", Effect::Field},
      {"ID_VexaNewGraph", "4.110", Effect::Field},
      {"ID_GraphType", "4.110", Effect::Field},
      {"ID_GraphNow", "4.110", Effect::Field},
      {"ID_FillDown", "4.124", Effect::Field},
      {"ID_FillRight", "4.124", Effect::Field},
      {"ID_Paste", "4.124", Effect::Field},
      {"ID_ValueDelimiters", "4.110", Effect::Field},
      {"ID_ProbDelimiters", "4.110", Effect::Field},
      {"ID_ProbDelimiterUnits", "4.110", Effect::Field},
      {"ID_ScaleDelimiterUnits", "4.110", Effect::Field},
      {"ID_Tab", "4.111", Effect::Field},
      {"mnuEdit_DeleteTab", "4.111", Effect::Field},
      {"mnuEdit_RenameTab", "4.111", Effect::Field},
      {"ID_ProjectResults", "4.110", Effect::Field},
      {"ID_ShowProjectWindow", "4.110", Effect::Field},
      {"ID_VexaSimulate", "4.116", Effect::Field},
      {"mnuView_Toolbars_*", "4.110", Effect::Field},
      {"ID_RealTimeToolbar*", "4.110", Effect::Field},
      // Last: the commands that clear what the others need.
      {"ID_FileNew", "4.116", Effect::Field},
      {"ID_VexaSaveAs", "4.116", Effect::Field},
      {"ID_VexaExit", "4.116", Effect::Field},
  };
  census.ExpectComplete(afterRun);
  census.Run(afterRun);
  census.ExpectNoSuiteFailure();
}

}  // namespace
