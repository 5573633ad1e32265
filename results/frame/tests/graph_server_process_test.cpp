// The graph server as a client in the spreadsheet meets it: the results program in a process of its own,
// started by its client and given a stored run, answers on the class "VexaResults.graphServer" (the tests
// run under dbus-run-session).
#include <gtest/gtest.h>

#include <filesystem>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

#include "graph_server.h"
#include "program_folders.h"
#include "results_file.h"
#include "results_program.h"
#include "server.h"

namespace vxkrslts {
namespace {

using vexa::automation::byRef;
using vexa::automation::call;
using vexa::automation::Variant;

// A stored run of one simulation: two outputs in the range "Totals" with scenarios, targets and a filter.
void WriteStoredRun(const std::filesystem::path& file) {
  // A program object filled by hand and written with the program's own writer, so no simulation
  // has to run.
  ResultsProgram run;
  run.resultsAvailable = 1;
  run.settings.Simulations = run.SimulationCount = 1;
  run.settings.Iterations = run.IterationCount = 200;
  ResultLists& l = run.lists;
  l.OutputCount = 2;
  l.InputCount = 2;
  l.OutputRangeCount = 1;
  // Entry 0 is unused; entry 1 lists the members of range 1, outputs 1 and 2, each number followed
  // by "#".
  l.RangeMemberLists = {"", "1#2#"};
  // One more than the count, because records are numbered from 1 and entry 0 stays empty.
  l.outputs.resize(3);
  l.inputs.resize(3);
  for (int i = 1; i <= 2; ++i) {
    OutputResultRecord& o = l.outputs[i];
    o.Name = "Profit " + std::to_string(i);
    o.Cell = "D" + std::to_string(i);
    o.WorkbookName = "model.xlsx";
    o.RangeNumber = 1;
    o.RangeName = "Totals";
    o.PositionInRange = i;
    // The three scenarios stand in slots 1 to 3. The last one differs by output, ">91%" and
    // ">92%", so an answer from the wrong record shows.
    o.ScenarioText = {"", ">75%", "<25%", ">9" + std::to_string(i) + "%"};
    o.TargetValue[4] = 12.5 * i;
    o.TargetPercent[4] = 40;
    // One value for each simulation, from index 1: the 0 only fills the unused first place.
    o.SimMinimum = o.SimMaximum = o.SimMean = {0, 1};
    o.SimPairs.resize(2);
    l.inputs[i].Name = "Price " + std::to_string(i);
    l.inputs[i].Cell = "B" + std::to_string(i);
    l.inputs[i].SimMinimum = l.inputs[i].SimMaximum = l.inputs[i].SimMean = {0, 1};
    l.inputs[i].SimPairs.resize(2);
  }
  l.outputs[2].FilterMinimum = 2;
  l.outputs[2].FilterMaximum = 4.5F;
  l.outputs[2].FilterType = 1;
  WriteResultsFile(run, file);
}

// Registers the results program for both program ids, so that creating either object can start it
// in a process of its own. The test must set server itself, which tells the destructor that there
// is something to shut down.
class GraphServerProcessTest : public ::testing::Test {
 protected:
  GraphServerProcessTest() {
    vexa::ui::testing::application();
    folder = vxkrslts::testing::InstallProgramFolders(environment);
    vexa::automation::registerServerProgram(kServerProgId, VXKRSLTS_PROGRAM);
    vexa::automation::registerServerProgram(kGraphServerProgId, VXKRSLTS_PROGRAM);
  }
  ~GraphServerProcessTest() override {
    if (!server) return;
    // An exception leaving a destructor would end the test program, so a server that no longer
    // answers is ignored.
    try {
      call(*server, "ShutDown");
    } catch (const vexa::automation::AutomationError&) {
    }
  }

  vexa::win::testing::TestEnvironment environment;
  std::filesystem::path folder;
  // Declared last and so released first, while the test environment still exists.
  std::shared_ptr<vexa::automation::Dispatch> server;
};

TEST_F(GraphServerProcessTest, ValueGettersAndChartDataAnswerFromAStoredRun) {
  const auto stored = folder / "run.vxr";
  WriteStoredRun(stored);
  // The order matters: the server is created and initialised, then loads the run, and only then
  // can the graph server answer from it.
  server = vexa::automation::createObject(kServerProgId);
  ASSERT_EQ(call(*server, "init"), Variant(int16_t(0)));
  ASSERT_EQ(call(*server, "Load", {stored.string()}), Variant(int16_t(0)));

  const auto graphs = vexa::automation::createObject(kGraphServerProgId);
  EXPECT_EQ(call(*graphs, "Ping", {int16_t(41)}), Variant(int16_t(42)));
  EXPECT_EQ(call(*graphs, "getNumRanges"), Variant(int32_t(1)));
  // The getters return their values through arguments passed by reference, which the other process
  // fills in.
  Variant scenario[3];
  EXPECT_EQ(
      call(*graphs, "getOutputScenarios", {int32_t(2), byRef(scenario[0]), byRef(scenario[1]), byRef(scenario[2])}),
      Variant(int32_t(0)));
  EXPECT_EQ(scenario[0], Variant(">75%"));
  EXPECT_EQ(scenario[2], Variant(">92%"));
  Variant filter[3];
  // The leading false asks for an output instead of an input; minimum, maximum and type come back
  // in that order.
  call(*graphs, "getInputOutputFilter", {false, int32_t(2), byRef(filter[0]), byRef(filter[1]), byRef(filter[2])});
  EXPECT_EQ(filter[1], Variant(4.5));
  EXPECT_EQ(filter[2], Variant(int16_t(1)));
  Variant target[3];
  // Slot 4 of output 2 gives the percentage first and then the value, 12.5 x 2 = 25.
  call(*graphs, "getInputOutputTarget",
       {false, int32_t(2), int16_t(4), byRef(target[0]), byRef(target[1]), byRef(target[2])});
  EXPECT_EQ(target[0], Variant(40.0));
  EXPECT_EQ(target[1], Variant(25.0));
  EXPECT_EQ(target[2], Variant(int16_t(0)));  // results files keep no target kinds

  // A histogram of output 1 as chart data for the spreadsheet.
  EXPECT_EQ(call(*graphs, "graphSingleResult",
                 {true, int32_t(1), int32_t(1), int16_t(0), int16_t(1), 150.0, 300.0, 0.0, 0.0, 0.0, 0.0, int16_t(0),
                  "Profit in spreadsheet form"}),
            Variant(true));
  // The call answers false although the data arrive, so success has to be read from the arguments
  // and not from the result.
  Variant data[11];
  EXPECT_EQ(call(*graphs, "getExcelFormatGraphData",
                 {byRef(data[0]), byRef(data[1]), byRef(data[2]), byRef(data[3]), byRef(data[4]), byRef(data[5]),
                  byRef(data[6]), byRef(data[7]), byRef(data[8]), byRef(data[9]), byRef(data[10])}),
            Variant(false));
  EXPECT_EQ(data[0].array().at({4}), Variant("Profit in spreadsheet form"));
  EXPECT_EQ(data[9], Variant(int16_t(1)));
  // An input has no sensitivity graph.
  EXPECT_EQ(
      call(*graphs, "graphSingleResult",
           {false, int32_t(1), int32_t(1), int16_t(3), int16_t(1), 150.0, 300.0, 0.0, 0.0, 0.0, 0.0, int16_t(0), ""}),
      Variant(false));
}

}  // namespace
}  // namespace vxkrslts
