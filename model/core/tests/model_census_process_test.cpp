// The census of the model program's menu and toolbar commands in `vexa open` (command_census.h): the real host,
// add-in, results and model programs on a small book. The host's Show Model Window opens the model window on
// the book's inputs and outputs; every command the model tab enables is pressed as the user presses it and
// shows its effect (a window, a dialog, a run, a chart in the host), the others show disabled.
#include <gtest/gtest.h>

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

class ModelCensusTest : public vxkrslts::testing::OpenBookTest {
 protected:
  std::shared_ptr<vexa::automation::Dispatch> Book() { return get(*excel_, "Workbooks", {int32_t(1)}).toObject(); }
  int32_t SheetCount() { return get(*get(*Book(), "Worksheets").toObject(), "Count").toInt32(); }
  // The explorer's key of the input in cell A1 of the book's sheet.
  std::string InputKey() {
    const auto sheet = get(*get(*Book(), "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
    return "input:1:'[" + get(*Book(), "Name").toString() + "]" + get(*sheet, "Name").toString() + "'!A1";
  }
  Variant RunStatus() { return call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}); }
};

TEST_F(ModelCensusTest, EveryCommandOfTheModelWindowReachesItsHandler) {
  const auto book = environment_.windowsDirectory() / "census.csv";
  std::ofstream(book) << "\"=VexaNormal(100,10,VexaName(\"\"Demand\"\"))\","
                         "\"=VexaOutput(\"\"Total\"\")+A1*2\"\n";
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, kLimitMs));
  auto server = vexa::automation::createObject("VEXAModel.Server");
  CommandCensus census(*probe_, call(*server, "GetProcessID").toInt32(), "mnuWindow", "WindowList_#", kLimitMs);
  server.reset();

  // The window opens on the book's model: its input is a node of the explorer, without List Outputs and Inputs.
  const std::string select = "select\t" + InputKey() + "\n";
  ASSERT_EQ(probe_->act("explorer", select, kLimitMs), "ok") << "the explorer lists the book's input";

  const int32_t sheets = SheetCount();
  const auto runEnded = [&] { return RunStatus() == Variant(0.0); };
  const auto resultsShown = [] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results") != 0; };
  const std::vector<CensusEntry> table = {
      // The menu bar of the model tab.
      {"BuiltInMenu_File", "7.107", Effect::Opens, "mnuFile"},
      {"BuiltInMenu_Edit", "7.107", Effect::Opens, "mnuEdit"},
      {"BuiltInMenu_View", "7.107", Effect::Opens, "mnuView"},
      {"BuiltInMenu_Insert", "7.107", Effect::Opens, "mnuInsert"},
      {"BuiltInMenu_Model", "7.107", Effect::Opens, "mnuModel"},
      {"BuiltInMenu_Simulation", "7.107", Effect::Opens, "mnuSimulation"},
      {"BuiltInMenu_Window", "7.107", Effect::Opens, "mnuWindow"},
      {"BuiltInMenu_Help", "7.107", Effect::Opens, "mnuHelp"},
      // The model commands on the explorer's input.
      {"mnuModel_FunctionProperties", "7.114", Effect::Dialog, "Input Properties", {}, select},
      {"mnuModel_DefineDistribution", "7.114", Effect::Window, "A1", {}, select},
      // The distribution window's graph in the spreadsheet: a new sheet with the chart.
      {"mnuGraph_GraphInExcel", "7.107", Effect::Check, "", [&] { return SheetCount() > sheets; }},
      {"mnuModel_ListOutputsAndInputs", "7.114", Effect::Check, "",
       [&] { return probe_->act("relisted", select, kLimitMs) == "ok"; }},
      // The add-in workbook's commands.
      {"mnuSimulation_StartSimulation", "7.107", Effect::Check, "", runEnded},
      {"mnuResults_ShowResultsWindow", "7.107", Effect::Check, "", resultsShown},
      {"mnuModel_ShowExcelWindow", "7.107", Effect::Field},
      // Dialogs.
      {"mnuSimulation_SimulationSettings", "7.134", Effect::Dialog, "Simulation Settings"},
      {"mnuResults_ReportSettings", "7.134", Effect::Dialog, "VEXA Reports"},
      {"mnuHelp_About", "7.135", Effect::Dialog, "About VEXA"},
      // View.
      {"mnuView_StatusBar", "7.107", Effect::Toggles},
      {"mnuView_LeftPanel", "7.107", Effect::Toggles},
      // Not for the model tab.
      {"mnuEdit_RenameTab", "7.107", Effect::Disabled},
      {"mnuEdit_DeleteTab", "7.107", Effect::Disabled},
      // Everything else of the frame: menus, tools and pop-ups of the other tabs and windows.
      {"mnu*", "7.107", Effect::Field},
      {"BuiltInMenu_*", "7.107", Effect::Field},
      {"WindowList_#*", "7.104", Effect::Field},
  };
  census.ExpectComplete(table);
  census.Run(table);
  census.ExpectNoSuiteFailure();
}

}  // namespace
