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

constexpr int kLimitMs = 60000;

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
      {"BuiltInMenu_File", Effect::Opens, "mnuFile"},
      {"BuiltInMenu_Edit", Effect::Opens, "mnuEdit"},
      {"BuiltInMenu_View", Effect::Opens, "mnuView"},
      {"BuiltInMenu_Insert", Effect::Opens, "mnuInsert"},
      {"BuiltInMenu_Model", Effect::Opens, "mnuModel"},
      {"BuiltInMenu_Simulation", Effect::Opens, "mnuSimulation"},
      {"BuiltInMenu_Window", Effect::Opens, "mnuWindow"},
      {"BuiltInMenu_Help", Effect::Opens, "mnuHelp"},
      // The model commands on the explorer's input.
      {"mnuModel_FunctionProperties", Effect::Dialog, "Input Properties", {}, select},
      {"mnuModel_DefineDistribution", Effect::Window, "A1", {}, select},
      // The distribution window's graph in the spreadsheet: a new sheet with the chart.
      {"mnuGraph_GraphInExcel", Effect::Check, "", [&] { return SheetCount() > sheets; }},
      {"mnuModel_ListOutputsAndInputs", Effect::Check, "",
       [&] { return probe_->act("relisted", select, kLimitMs) == "ok"; }},
      // The add-in workbook's commands.
      {"mnuSimulation_StartSimulation", Effect::Check, "", runEnded},
      {"mnuResults_ShowResultsWindow", Effect::Check, "", resultsShown},
      {"mnuModel_ShowExcelWindow", Effect::Field},
      // Dialogs.
      {"mnuSimulation_SimulationSettings", Effect::Dialog, "Simulation Settings"},
      {"mnuResults_ReportSettings", Effect::Dialog, "VEXA Reports"},
      {"mnuHelp_About", Effect::Dialog, "About VEXA"},
      {"mnuFile_PageSetup", Effect::Box, "Command Not Yet Implemented"},
      // View.
      {"mnuView_StatusBar", Effect::Toggles},
      {"mnuView_LeftPanel", Effect::Toggles},
      // Not for the model tab.
      {"mnuEdit_RenameTab", Effect::Disabled},
      {"mnuEdit_DeleteTab", Effect::Disabled},
      // Everything else of the frame: menus, tools and pop-ups of the other tabs and windows.
      {"mnu*", Effect::Field},
      {"BuiltInMenu_*", Effect::Field},
      {"WindowList_#*", Effect::Field},
  };
  census.ExpectComplete(table);
  census.Run(table);
  census.ExpectNoSuiteFailure();
}

}  // namespace
