// The main window over a real host: this test program serves "VexaResults.Server" itself, so that the host
// (a process of its own, `vexa serve`) creates the server here, as the suite's toolbar in the spreadsheet
// does; the window comes up through Server.init, and a simulation started from its toolbar runs in the host
// while the status panels follow it. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMenu>
#include <QTableWidget>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>
#include <vexa/win/testing.h>

#include <vexa/ui/grid.h>

#include "host_link.h"
#include "main_window.h"
#include "main_window_process_fixture.h"
#include "program_folders.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "server.h"

namespace vxkrslts {
namespace {

TEST_F(MainWindowProcessTest, ASimulationStartedFromTheToolbarRunsInTheHostWithItsProgressOnScreen) {
  openBusinessModel();

  // The host creates the server here and shows the window: init ran, the window is up.
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaShowResultsWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 20000));
  MainWindow& window = program_.window();
  EXPECT_NE(program_.EngineHandle, 0);
  EXPECT_EQ(program_.host.addinWorkbookName, "Vexa.xla");
  shoot("vxkrslts_main_window_ready");

  // Run 1: paused, resumed, a stop answered with Cancel; it runs to its end.
  QElapsedTimer runClock;
  runClock.start();
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_VexaSimulate"));
  ASSERT_TRUE(waitUntil([&] { return program_.runInProgress == -1 && engineIteration() >= 5; }, 20000));
  ASSERT_TRUE(waitUntil([&] { return !panel("PercLabel").empty(); }, 5000));
  EXPECT_TRUE(window.tools().band("RealTimeToolbar")->visible);
  EXPECT_FALSE(window.tools().tool("ID_VexaSimulate")->enabled);
  shoot("vxkrslts_run_start");

  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_PauseSimulation"));
  EXPECT_EQ(panel("ActionLabel"), "Paused...");
  const int32_t pausedAt = engineIteration();
  pumpEventsFor(1500);
  EXPECT_LE(engineIteration(), pausedAt + 1) << "a paused run waits for the resume";
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_PauseSimulation"));
  EXPECT_EQ(panel("ActionLabel"), "Simulating...  ");
  EXPECT_TRUE(waitUntil([&] { return engineIteration() > pausedAt + 2; }, 5000));
  EXPECT_GE(program_.pausedSeconds, 1.0);

  boxes_.queueAnswer(vexa::win::IDCANCEL);
  const int32_t askedAt = engineIteration();
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_StopSimulation"));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Stop Simulation?");
  EXPECT_TRUE(waitUntil([&] { return engineIteration() > askedAt + 2; }, 5000)) << "Cancel lets the run go on";

  ASSERT_TRUE(waitUntil([&] { return engineIteration() >= 50 || program_.runInProgress == 0; }, 20000));
  shoot("vxkrslts_run_middle");
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 30000));
  // Forty handshakes that nobody answered would have held the run for 10 s each.
  EXPECT_LT(runClock.elapsed(), 30000);
  EXPECT_EQ(runStatus(), Variant(0.0));
  ASSERT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Ready"; }, 5000));
  EXPECT_EQ(panel("IterNum"), "100 of 100");
  EXPECT_EQ(panel("SimNum"), "1 of 1");
  EXPECT_FALSE(window.tools().band("RealTimeToolbar")->visible);
  EXPECT_TRUE(window.tools().tool("ID_NewStatisticsWindow")->enabled);
  EXPECT_EQ(window.tree().parentKey("o1_" + program_.lists.outputs.at(1).Name), "Outputs_business_model.xlsx");
  shoot("vxkrslts_run_end");

  // Run 2: a stop answered with OK ends the run early.
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_VexaSimulate"));
  ASSERT_TRUE(waitUntil([&] { return program_.runInProgress == -1 && engineIteration() >= 5; }, 20000));
  boxes_.queueAnswer(vexa::win::IDOK);
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_StopSimulation"));
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 30000));
  EXPECT_LT(engineIteration(), 100);
  EXPECT_EQ(program_.runInProgress, 0);
  shoot("vxkrslts_run_stopped");
}

// Every command of the toolbar that the add-in workbook carries out reaches a macro of it without an error.
TEST_F(MainWindowProcessTest, TheCommandPathReachesEveryMacroOfTheAddinWorkbook) {
  const auto book = openBookAndShowWindow();
  ASSERT_EQ(program_.host.addinWorkbookName, "Vexa.xla");
  for (HostCommand command :
       {HostCommand::New, HostCommand::Open, HostCommand::Save, HostCommand::SaveAs, HostCommand::SimulationSettings,
        HostCommand::ListOutputsAndInputs, HostCommand::ShowExcelWindow, HostCommand::ShowModelWindow,
        HostCommand::ReportSettings}) {
    SCOPED_TRACE(std::string(HostCommandMacro(command)));
    EXPECT_TRUE(RunHostCommand(program_.host, HostCommandMacro(command), true, program_.ProgramTitle));
  }
  EXPECT_TRUE(boxes_.shown().empty()) << boxes_.shown().front().text;

  // Save writes the workbook's results file through this program's server; Open reads it back.
  auto path = book;
  const auto results = path.replace_extension(".vxr");
  EXPECT_TRUE(std::filesystem::exists(results));
  program_.SavedFlag = 0;
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_VexaOpen"));
  EXPECT_EQ(program_.SavedFlag, 1);
  EXPECT_TRUE(boxes_.shown().empty());
}

// The result windows through two runs started from the toolbar: the summary window of a real-time run, the Window
// menu and its entries, the data window that leaves for the next run and comes back, the tool states, and the
// grid pop-up.
TEST_F(MainWindowProcessTest, TheResultWindowsFollowTheRunsAndTheWindowMenu) {
  openBookAndShowWindow();
  MainWindow& window = program_.window();
  runFromToolbar([&] {
    // A real-time run shows the summary window at its start; the model's tools wait for the end.
    EXPECT_TRUE(report(kSummaryWindow).shown());
    EXPECT_FALSE(enabled("ID_VexaSimulate"));
    EXPECT_FALSE(enabled("ID_NewDataWindow"));
    EXPECT_TRUE(enabled("ID_PauseSimulation"));
  });
  EXPECT_TRUE(enabled("ID_NewDataWindow"));
  EXPECT_TRUE(enabled("ID_Copy"));
  EXPECT_FALSE(enabled("ID_PauseSimulation"));
  // The run showed its convergence window too, a result window of the menu like the others.
  EXPECT_EQ(windowEntries(), (std::vector<std::string>{"&1 Summary Statistics", "&2 Convergence Monitor"}));

  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_NewDataWindow"));
  ASSERT_TRUE(report(kDataWindow).shown());
  EXPECT_EQ(windowEntries(), (std::vector<std::string>{"&1 Summary Statistics", "&2 Data", "&3 Convergence Monitor"}));
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_Window1"));
  EXPECT_EQ(window.childArea().activeSubWindow(), &report(kSummaryWindow));
  EXPECT_TRUE(window.tools().tool("ID_Window1")->checked);
  EXPECT_FALSE(window.tools().tool("ID_Window2")->checked);
  QMenu* menu = window.toolbar().menu("WindowMenu");
  ASSERT_NE(menu, nullptr);
  menu->popup(window.mapToGlobal(QPoint(420, 20)));
  vexa::ui::testing::settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(*menu, "vxkrslts_window_menu_open").empty());
  menu->hide();

  // The right-click on a summary row header offers graphs of that output.
  vexa::ui::Grid& grid = report(kSummaryWindow).grid();
  grid.selectBlock(-1, 1, -1, 1);
  ASSERT_TRUE(vexa::ui::testing::clickCell(grid, 1, 1, Qt::RightButton));
  EXPECT_EQ(window.tools().band("EditPopupMenu")->tools.front(), "ID_VexaNewGraph");
  ASSERT_EQ(program_.windows.selectedVariables.size(), 1u);
  EXPECT_TRUE(program_.windows.selectedVariables[0].isOutput);
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  shoot("vxkrslts_windows_after_run");

  // The data window showed the results: it leaves for the next run and comes back after it.
  runFromToolbar([&] {
    EXPECT_FALSE(report(kDataWindow).shown());
    for (const auto& entry : program_.windows.activation) EXPECT_NE(entry->caption(), "Data");
    shoot("vxkrslts_windows_during_run");
  });
  EXPECT_TRUE(report(kDataWindow).shown());
  EXPECT_EQ(windowEntries().size(), 3u);
  shoot("vxkrslts_windows_after_second_run");
}

// A model over two workbooks: after the run the tree holds each workbook's outputs and inputs under its own
// group, and an output range under its workbook.
TEST_F(MainWindowProcessTest, TheTreeAfterARunOfTwoWorkbooksGroupsTheVariablesByWorkbook) {
  openBusinessModel();
  const auto costs = folder_ / "costs.csv";
  std::ofstream(costs) << "\"=VexaNormal(100,10,VexaName(\"\"Unit cost\"\"))\","
                       << "\"=VexaOutput(\"\"Cost\"\")+A1*3\"\n";
  call(*get(*excel_, "Workbooks").toObject(), "Open", {costs.string()});
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaShowResultsWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 20000));
  MainWindow& window = program_.window();
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_VexaSimulate"));
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 30000));
  ASSERT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Ready"; }, 5000));

  vexa::ui::TreeView& tree = window.tree();
  EXPECT_EQ(tree.text("Outputs_business_model.xlsx"), "Outputs: business_model.xlsx");
  EXPECT_EQ(tree.text("Outputs_costs.csv"), "Outputs: costs.csv");
  const ResultLists& lists = program_.lists;
  ASSERT_GE(lists.OutputCount, 2);
  for (int32_t i = 1; i <= lists.OutputCount; ++i) {
    const OutputResultRecord& output = lists.outputs[i];
    const std::string key = "o" + std::to_string(i) + "_" + output.Name;
    const std::string group =
        output.RangeNumber != 0 ? "r" + std::to_string(output.RangeNumber) : "Outputs_" + output.WorkbookName;
    EXPECT_EQ(tree.parentKey(key), group) << key;
    EXPECT_EQ(tree.text(key).rfind(output.SheetName + "!" + output.Cell, 0), 0u) << tree.text(key);
  }
  EXPECT_EQ(tree.text("o" + std::to_string(lists.OutputCount) + "_Cost"), "costs!B1- Cost");
  for (int32_t i = 1; i <= lists.InputCount; ++i)
    EXPECT_EQ(tree.parentKey("i" + std::to_string(i) + "_" + lists.inputs[i].Name),
              "Inputs_" + lists.inputs[i].WorkbookName);
  shoot("vxkrslts_two_workbook_tree");
}

// The result windows' logic against the engine of a real run: the convergence monitor answers the run's
// tests and, told to stop on convergence, stops it; after the run the summary statistics come from the
// engine, and filters set in the program reach it.
TEST_F(MainWindowProcessTest, TheConvergenceMonitorStatisticsAndFiltersWorkOnTheRunsEngine) {
  openBusinessModel();
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaShowResultsWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 20000));
  MainWindow& window = program_.window();

  // Run 1 to its end: the monitor shows every output's statistics at each test.
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_VexaSimulate"));
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 30000));
  EXPECT_EQ(runStatus(), Variant(0.0));
  ASSERT_TRUE(waitUntil([&] { return program_.runInProgress == 0 && program_.NewResultsPending == 0; }, 5000));
  ResultViews& views = Views(program_);
  const auto& rows = views.convergence.rows();
  ASSERT_GE(program_.lists.OutputCount, 1);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(program_.lists.OutputCount) + 1);
  EXPECT_EQ(rows[1].cells[2], program_.lists.outputs[1].Name);
  EXPECT_NE(rows[1].cells[8], "") << "the mean of the last test";
  ASSERT_FALSE(rows[1].cells[4].empty());
  EXPECT_EQ(rows[1].cells[4].back(), '%') << "the change of the mean since the test before";
  EXPECT_FALSE(window.timers().convergenceTimer.enabled());
  ASSERT_TRUE(views.convergenceWindow);
  EXPECT_TRUE(views.convergenceWindow->isVisible());
  EXPECT_EQ(views.convergenceWindow->grid().item(1, 2)->text().toStdString(), program_.lists.outputs[1].Name);
  EXPECT_EQ(views.convergenceWindow->grid().item(1, 8)->text().toStdString(), rows[1].cells[8]);
  shoot("vxkrslts_convergence_after_run");

  // The summary rows hold the engine's statistics of the stored run.
  ASSERT_EQ(views.summaryRows.size(), static_cast<std::size_t>(program_.lists.OutputCount));
  SampleStatistics engine{};
  double mode = 0;
  ASSERT_EQ(RESULTS_ENGINE(program_.engine, VXK4_CalcAllInputOrOutputStatistics, int16_t(-1), program_.EngineHandle,
                           int32_t(1), int32_t(0), int32_t(0), &engine, &mode, int32_t(0), nullptr, nullptr, int32_t(0),
                           nullptr, nullptr),
            0);
  const VariableStatistics& first = views.statistics.at(0);
  EXPECT_EQ(first.statistics.count, engine.count);
  EXPECT_EQ(first.statistics.mean, engine.mean);
  EXPECT_EQ(views.summaryRows[0][7], views.texts.errorMarkerText(views.texts.singleText(float(engine.mean))));
  EXPECT_EQ(views.summaryRows[0][10], "5%");
  ASSERT_EQ(views.detailedColumns.size(), views.summaryRows.size());
  EXPECT_EQ(views.detailedColumns[0][1], program_.lists.outputs[1].Name);
  EXPECT_EQ(views.detailedColumns[0][6], views.summaryRows[0][7]) << "the mean in both";

  // A filter on output 1 above its mean reaches the engine; switched off, every value counts again.
  OutputResultRecord& output = program_.lists.outputs[1];
  output.FilterType = 1;
  output.FilterMinimum = static_cast<float>(engine.mean);
  output.FilterMaximum = 1e38F;
  window.onToolClicked("ID_FilterNow");
  const SampleStatistics& filtered = views.statistics.at(0).statistics;
  EXPECT_LT(filtered.count, engine.count);
  EXPECT_GE(filtered.min, static_cast<double>(output.FilterMinimum));
  EXPECT_EQ(output.ValueCount, program_.IterationCount - filtered.count - filtered.errorCount);
  ApplyFilters(program_, false);
  EXPECT_EQ(views.statistics.at(0).statistics.count, engine.count);
  shoot("vxkrslts_statistics_after_run");

  // Run 2: every change counts as settled, auto-stop on: the monitor stops the run after two tests.
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_VexaSimulate"));
  // The run has started once the monitor follows it.
  ASSERT_TRUE(waitUntil([&] { return window.timers().convergenceTimer.enabled(); }, 20000));
  // As the user sets them in the convergence window.
  views.convergenceWindow->setSettings(1e6F, true);
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 30000));
  EXPECT_LT(engineIteration(), 100) << "stopped on convergence";
  EXPECT_EQ(rows[1].cells[1], "Smile");
  EXPECT_EQ(views.convergence.headingPicture(), "Tall_Smile");
  EXPECT_FALSE(window.timers().convergenceTimer.enabled());
  shoot("vxkrslts_convergence_auto_stop");
}

}  // namespace
}  // namespace vxkrslts
