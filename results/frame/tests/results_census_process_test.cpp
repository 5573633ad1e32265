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

constexpr int kLimitMs = 60000;
constexpr char kOutput[] = "select\to1_Total\n";
constexpr char kInput[] = "select\ti1_Demand\n";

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
      {"ID_NewStatisticsWindow", Effect::Disabled},
      {"ID_NewDataWindow", Effect::Disabled},
      {"ID_GraphInXL", Effect::Disabled},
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
      {"ID_VexaFile", Effect::Opens, "FileMenu"},
      {"ID_VexaEdit", Effect::Opens, "EditMenu"},
      {"ID_View", Effect::Opens, "ViewMenu"},
      {"ID_Insert", Effect::Opens, "InsertMenu"},
      {"ID_VexaExecute", Effect::Opens, "SimulateMenu"},
      {"ID_VexaResults", Effect::Opens, "ResultsMenu"},
      {"ID_GraphMainMenu", Effect::Opens, "GraphMenu"},
      {"ID_Window", Effect::Opens, "WindowMenu"},
      {"MainHelpMenu", Effect::Opens, "HelpMenu"},
      // The menus set up from the tree's selection: Fit for an output, the graph tools for an input.
      {"ID_FitInVxkModel", Effect::Check, "",
       [] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; },
       std::string(kOutput) + "open\tResultsMenu\n"},
      {"ID_SummaryGraph", Effect::Disabled, "", {}, std::string(kInput) + "open\tInsertMenu\n"},
      {"ID_GraphTornado", Effect::Disabled, "", {}, std::string(kInput) + "open\tInsertMenu\n"},
      // Report windows.
      {"ID_NewStatisticsWindow", Effect::Window, "Summary Statistics"},
      {"ID_NewDetailedStatisticsWindow", Effect::Window, "Detailed Statistics"},
      {"ID_NewDataWindow", Effect::Window, "Data"},
      {"ID_NewSensitivityWindow", Effect::Window, "Sensitivity Analysis"},
      {"ID_NewScenariosWindow", Effect::Window, "Scenario Analysis"},
      // A new graph of the tree's output, then the active graph's format commands, each ticking its tool.
      {"ID_NewGraphHisto", Effect::Window, "Graph", {}, kOutput},
      {"ID_GraphArea", Effect::Check, "", ticked("ID_GraphArea")},
      {"ID_GraphHistoFitted", Effect::Check, "", ticked("ID_GraphHistoFitted")},
      {"ID_CumulAscendLine", Effect::Check, "", ticked("ID_CumulAscendLine")},
      {"ID_CumulDescendLine", Effect::Check, "", ticked("ID_CumulDescendLine")},
      {"ID_GraphCumulAscendArea", Effect::Check, "", ticked("ID_GraphCumulAscendArea")},
      {"ID_GraphCumulDescendArea", Effect::Check, "", ticked("ID_GraphCumulDescendArea")},
      {"ID_GraphHisto", Effect::Check, "", ticked("ID_GraphHisto")},
      {"ID_GraphFormat", Effect::Dialog, "Graph Format"},
      {"ID_DelimiterDefaults", Effect::Dialog, "Delimiter Defaults"},
      {"ID_Filter", Effect::Dialog, "Filter"},
      {"ID_GraphInXL", Effect::Check, "", [&] { return SheetCount() > sheets; }},
      {"ID_MoveOrCopyWindow", Effect::Dialog, "Move or Copy"},
      // The other new graphs.
      {"ID_NewGraphArea", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewGraphHistoFitted", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewCumulAscendLine", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewCumulDescendLine", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewGraphCumulAscendArea", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewGraphCumulDescendArea", Effect::Window, "Graph", {}, kOutput},
      {"ID_NewGraphTornado", Effect::Window, "Graph", {}, kOutput},
      {"ID_Copy", Effect::Field},
      {"ID_VexaPrint", Effect::Field},
      // Window arrangement, view.
      {"ID_Cascade", Effect::Field},
      {"ID_Tile", Effect::Field},
      {"ID_ViewExplorer", Effect::Toggles},
      {"ID_ViewStatusBar", Effect::Toggles},
      {"ID_ViewToolbars", Effect::Toggles},
      // Real-time commands outside a run: a run's end disables them until the next run starts.
      {"ID_PauseSimulation", Effect::Disabled},
      {"ID_StopSimulation", Effect::Disabled},
      {"ID_rtOnOff", Effect::Disabled},
      {"ID_ConvergenceMonitor", Effect::Disabled},
      // It only ends a pause.
      {"ID_StartSimulation", Effect::Field},
      // The add-in workbook's commands.
      {"ID_ShowModelWindow", Effect::Check, "",
       [] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }},
      {"mnuModel_ListOutputsAndInputs", Effect::Check, "",
       [] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }},
      {"ID_SimSettings", Effect::Field},
      {"mnuResults_ReportSettings", Effect::Field},
      {"ID_ShowExcelWindow", Effect::Field},
      {"ID_VexaSave", Effect::Check, "", [&] { return std::filesystem::exists(results); }},
      {"ID_VexaOpen", Effect::Field},
      {"ID_ReportsToWorksheet", Effect::Field},
      // Help.
      {"ID_HowDoI", Effect::Box, "user's guide"},
      {"mnuHelp_AtVexaHelp", Effect::Box, "user's guide"},
      {"mnuHelp_PDFHelp", Effect::Box, "user's guide"},
      {"mnuHelp_OnlineManual", Effect::Box, "user's guide"},
      // Fields, labels and lists of the bands; the tools the program adds as windows and menus open.
      {"ID_GraphTypeDropdown", Effect::Field},
      {"ID_rtIterations", Effect::Field},
      {"ID_rtIterVal", Effect::Field},
      {"IterLabel", Effect::Field},
      {"ID_XMin*", Effect::Field},
      {"ID_XMax*", Effect::Field},
      {"ID_BinsLabel", Effect::Field},
      {"ID_GraphPoints", Effect::Field},
      {"ID_X1", Effect::Field},
      {"ID_X1Label", Effect::Field},
      {"ID_X2Label", Effect::Field},
      {"ID_P1Label", Effect::Field},
      {"ID_P2Label", Effect::Field},
      {"ID_X2*", Effect::Field},
      {"ID_P1", Effect::Field},
      {"ID_P2*", Effect::Field},
      {"ID_Window*", Effect::Field},
      // Pressed only in the windows or pop-ups that offer them (their own process tests press them there).
      {"ID_AddOverlay", Effect::Field},
      {"ID_HistogramPopup", Effect::Field},
      {"ID_CumulativePopup", Effect::Field},
      {"ID_NewGraphDropdown", Effect::Field},
      {"ID_OverlayResultsGraph", Effect::Field},
      {"ID_OverlayProbabilityDistribution", Effect::Field},
      {"ID_VexaNewGraph", Effect::Field},
      {"ID_GraphType", Effect::Field},
      {"ID_GraphNow", Effect::Field},
      {"ID_FillDown", Effect::Field},
      {"ID_FillRight", Effect::Field},
      {"ID_Paste", Effect::Field},
      {"ID_ValueDelimiters", Effect::Field},
      {"ID_ProbDelimiters", Effect::Field},
      {"ID_ProbDelimiterUnits", Effect::Field},
      {"ID_ScaleDelimiterUnits", Effect::Field},
      {"ID_Tab", Effect::Field},
      {"mnuEdit_DeleteTab", Effect::Field},
      {"mnuEdit_RenameTab", Effect::Field},
      {"ID_ProjectResults", Effect::Field},
      {"ID_ShowProjectWindow", Effect::Field},
      {"ID_VexaSimulate", Effect::Field},
      {"mnuView_Toolbars_*", Effect::Field},
      {"ID_RealTimeToolbar*", Effect::Field},
      // Last: the commands that clear what the others need.
      {"ID_FileNew", Effect::Field},
      {"ID_VexaSaveAs", Effect::Field},
      {"ID_VexaExit", Effect::Field},
  };
  census.ExpectComplete(afterRun);
  census.Run(afterRun);
  census.ExpectNoSuiteFailure();
}

}  // namespace
