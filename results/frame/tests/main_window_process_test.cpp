// The main window over a real host: this test program serves "VexaResults.Server" itself, so that the host
// (a process of its own, `vexa serve`) creates the server here, as the suite's toolbar in the spreadsheet
// does; the window comes up through Server.init, and a simulation started from its toolbar runs in the host
// while the status panels follow it. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <bit>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/charts/graphics_server.h>
#include <vexa/ui/clipboard.h>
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
#include "results_file.h"
#include "results_program.h"
#include "server.h"

namespace vxkrslts {
namespace {

TEST_F(MainWindowProcessTest, ASimulationStartedFromTheToolbarRunsInTheHostWithItsProgressOnScreen) {
  openBusinessModel();
  // Long enough for the status bar's half-second tick and the presses below to come while the run goes on.
  call(*get(*get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject(), "Names").toObject(), "Add",
       {"VexaNumIterations", "=1000"});

  // The host creates the server here and shows the window: init ran, the window is up.
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowResultsWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 60000));
  MainWindow& window = program_.window();
  EXPECT_NE(program_.EngineHandle, 0);
  EXPECT_EQ(program_.host.addinWorkbookName, "Vexa.xla");
  shoot("vxkrslts_main_window_ready");

  // Run 1: paused, resumed, a stop answered with Cancel; it runs to its end.
  QElapsedTimer runClock;
  runClock.start();
  ASSERT_NO_FATAL_FAILURE(startFromToolbar());
  ASSERT_TRUE(waitUntil([&] { return !panel("PercLabel").empty(); }, 60000));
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
  EXPECT_TRUE(waitUntil([&] { return engineIteration() > pausedAt + 2; }, 60000));
  EXPECT_GE(program_.pausedSeconds, 1.0);

  boxes_.queueAnswer(vexa::win::IDCANCEL);
  const int32_t askedAt = engineIteration();
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_StopSimulation"));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Stop Simulation?");
  EXPECT_TRUE(waitUntil([&] { return engineIteration() > askedAt + 2; }, 60000)) << "Cancel lets the run go on";

  ASSERT_TRUE(waitUntil([&] { return engineIteration() >= 50 || program_.runInProgress == 0; }, 60000));
  shoot("vxkrslts_run_middle");
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 60000));
  // Forty handshakes that nobody answered would have held the run for 10 s each.
  EXPECT_LT(runClock.elapsed(), 120000);
  EXPECT_EQ(runStatus(), Variant(0.0));
  ASSERT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Ready"; }, 60000));
  EXPECT_EQ(panel("IterNum"), "1000 of 1000");
  EXPECT_EQ(panel("SimNum"), "1 of 1");
  EXPECT_FALSE(window.tools().band("RealTimeToolbar")->visible);
  EXPECT_TRUE(window.tools().tool("ID_NewStatisticsWindow")->enabled);
  EXPECT_EQ(window.tree().parentKey("o1_" + program_.lists.outputs.at(1).Name), "Outputs_business_model.xlsx");
  shoot("vxkrslts_run_end");

  // The run's results file, loaded by a program whose counters show nothing yet, shows the run's counters again.
  const std::string saved = (folder_ / "run.vxr").string();
  Server server(program_);
  server.save(saved);
  const std::string runTime = panel("RunTime");
  for (const char* key : {"SimNum", "IterNum", "RunTime"}) window.statusPanels().setText(key, "");
  server.load(saved);
  EXPECT_EQ(panel("IterNum"), "1000 of 1000");
  EXPECT_EQ(panel("SimNum"), "1 of 1");
  EXPECT_EQ(panel("RunTime"), runTime);

  // Run 2: a stop answered with OK ends the run early.
  ASSERT_NO_FATAL_FAILURE(startFromToolbar());
  boxes_.queueAnswer(vexa::win::IDOK);
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_StopSimulation"));
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 60000));
  EXPECT_LT(engineIteration(), 1000);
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

  // The right-click on a summary row header offers graphs of that output, in a pop-up that stays open until an
  // entry is chosen: Graph › Histogram draws that output.
  vexa::ui::Grid& grid = report(kSummaryWindow).grid();
  ASSERT_TRUE(vexa::ui::testing::clickCell(grid, 0, 1));
  QMenu* popup = vexa::ui::testing::rightClickMenu(grid, grid.cellRect(1, 1).center());
  ASSERT_NE(popup, nullptr) << "the pop-up is still open 300 ms later";
  EXPECT_EQ(window.tools().band("EditPopupMenu")->tools.front(), "ID_VexaNewGraph");
  ASSERT_EQ(program_.windows.selectedVariables.size(), 1u);
  EXPECT_TRUE(program_.windows.selectedVariables[0].isOutput);
  shoot("vxkrslts_summary_popup_open");
  ASSERT_TRUE(vexa::ui::testing::chooseMenuEntry(*popup, "Copy"));
  EXPECT_NE(vexa::ui::clipboardText().find(grid.text(1, 1)), std::string::npos) << "the row is copied";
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

// An output at a level of 1E9 that moves with the profit by less than a millionth: its values, kept as
// single-precision numbers, are one number in every iteration. The summary window says so under its list, and
// names that output alone.
TEST_F(MainWindowProcessTest, TheSummaryWindowNotesAnOutputWhoseValuesAreOneNumber) {
  openBookAndShowWindow();
  vexa::automation::put(*get(*excel_, "Range", {"Model!C16"}).toObject(), "Formula",
                        Variant("=VexaOutput(\"Level\")+1E9+B14/1E6"));
  runFromToolbar({});
  ResultWindow& summary = report(kSummaryWindow);
  ASSERT_TRUE(summary.shown());
  const std::string note = summary.report()->note();
  EXPECT_NE(note.find("Level (C16)"), std::string::npos) << note;
  EXPECT_NE(note.find("seven significant digits"), std::string::npos) << note;
  EXPECT_EQ(note.find("NPV"), std::string::npos) << note;
  EXPECT_TRUE(summary.findChild<QLabel*>("NoteLabel")->isVisible());
  summary.showMaximized();
  shoot("vxkrslts_summary_one_value_note");
}

// A model over two workbooks: after the run the tree holds each workbook's outputs and inputs under its own
// group, and an output range under its workbook.
TEST_F(MainWindowProcessTest, TheTreeAfterARunOfTwoWorkbooksGroupsTheVariablesByWorkbook) {
  openBusinessModel();
  const auto costs = folder_ / "costs.csv";
  std::ofstream(costs) << "\"=VexaNormal(100,10,VexaName(\"\"Unit cost\"\"))\","
                       << "\"=VexaOutput(\"\"Cost\"\")+A1*3\"\n";
  call(*get(*excel_, "Workbooks").toObject(), "Open", {costs.string()});
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowResultsWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 60000));
  MainWindow& window = program_.window();
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_VexaSimulate"));
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 60000));
  ASSERT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Ready"; }, 60000));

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
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowResultsWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 60000));
  MainWindow& window = program_.window();

  // Run 1 to its end: the monitor shows every output's statistics at each test.
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_VexaSimulate"));
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 60000));
  EXPECT_EQ(runStatus(), Variant(0.0));
  ASSERT_TRUE(waitUntil([&] { return program_.runInProgress == 0 && program_.NewResultsPending == 0; }, 60000));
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
  // It opened inside the area, every row in sight below its headings.
  ASSERT_TRUE(program_.windows.convergence);
  EXPECT_TRUE(QRect(QPoint(0, 0), window.childArea().size()).contains(program_.windows.convergence->geometry()));
  EXPECT_EQ(views.convergenceWindow->grid().verticalScrollBar()->maximum(), 0) << "rows out of sight";
  EXPECT_EQ(views.convergenceWindow->grid().item(1, 2)->text().toStdString(), program_.lists.outputs[1].Name);
  EXPECT_EQ(views.convergenceWindow->grid().item(1, 8)->text().toStdString(), rows[1].cells[8]);
  shoot("vxkrslts_convergence_after_run");

  // The summary rows hold the engine's statistics of the stored run: a row per output, then one per collected
  // input of the example.
  ASSERT_EQ(program_.lists.InputCount, 6);
  ASSERT_EQ(views.summaryRows.size(), static_cast<std::size_t>(program_.lists.OutputCount + program_.lists.InputCount));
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
  ASSERT_TRUE(waitUntil([&] { return window.timers().convergenceTimer.enabled(); }, 60000));
  // As the user sets them in the convergence window.
  views.convergenceWindow->setSettings(1e6F, true);
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 60000));
  EXPECT_LT(engineIteration(), 100) << "stopped on convergence";
  EXPECT_EQ(rows[1].cells[1], "Smile");
  EXPECT_EQ(views.convergence.headingPicture(), "Tall_Smile");
  EXPECT_FALSE(window.timers().convergenceTimer.enabled());
  shoot("vxkrslts_convergence_auto_stop");
}

// A model of fifty outputs over one input that Latin Hypercube sampling of 100 iterations makes take each of
// the whole numbers 1 to 100 once: output k is k times the input. The summary window fills while the run goes
// on; after it, every cell of the summary, detailed and data windows is the engine's figure and agrees with
// `vexa simulate` of the same model; targets and filters typed into the windows reach the engine, and the
// windows come back from a saved results file as they were.
constexpr int kWideOutputs = 50;

// `vexa simulate BOOK --format tsv`: each output's name and its figures by column name.
std::map<std::string, std::map<std::string, std::string>> SimulateTsv(const std::filesystem::path& book) {
  QProcess simulate;
  simulate.start(VEXA_PROGRAM,
                 {"simulate", QString::fromStdString(book.string()), "--iterations", "100", "--format", "tsv"});
  EXPECT_TRUE(simulate.waitForFinished(60000));
  std::istringstream lines(simulate.readAllStandardOutput().toStdString());
  std::map<std::string, std::map<std::string, std::string>> figures;
  std::vector<std::string> heading;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
    if (heading.empty()) {
      heading = fields;
      continue;
    }
    for (std::size_t k = 0; k < fields.size() && k < heading.size(); ++k) figures[fields[0]][heading[k]] = fields[k];
  }
  return figures;
}

TEST_F(MainWindowProcessTest, TheStatisticsWindowsShowTheRunsFiguresDuringAndAfterIt) {
  const auto book = folder_ / "wide.csv";
  {
    std::ofstream model(book);
    model << "\"=VexaIntUniform(1,100)\"";
    for (int k = 1; k <= kWideOutputs; ++k) model << ",\"=VexaOutput(\"\"Out " << k << "\"\")+A1*" << k << "\"";
    model << "\n";
  }
  excel_ = vexa::automation::createObject("Excel.Application");
  call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});
  giveLiveRunSettings("wide.csv");
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowResultsWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 60000));
  MainWindow& window = program_.window();
  shoot("vxkrslts_statistics_before_run");

  // During the run the summary window shows the statistics of the iterations done so far.
  vexa::ui::Grid& summary = report(kSummaryWindow).grid();
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_VexaSimulate"));
  bool filledDuringRun = false;
  ASSERT_TRUE(waitUntil(
      [&] {
        if (program_.runInProgress != -1 || !report(kSummaryWindow).shown() || summary.maxRows() != kWideOutputs)
          return false;
        const int32_t done = program_.IterationCount;
        filledDuringRun = done > 0 && done < 100 && !summary.text(7, 1).empty() && summary.text(8, 50) != "0";
        return filledDuringRun;
      },
      60000));
  EXPECT_EQ(summary.text(1, 1), "Out 1");
  {
    // No window shows the detailed columns: a live update leaves them to be made when read, each then as the
    // pass's figures give it.
    ResultViews& live = Views(program_);
    EXPECT_NE(std::count(live.detailedColumnStale.begin(), live.detailedColumnStale.end(), true), 0);
    const auto& columns = DetailedColumns(program_);
    ASSERT_EQ(columns.size(), live.statistics.size());
    for (std::size_t k = 0; k < columns.size(); ++k)
      EXPECT_EQ(columns[k], DetailedColumn(program_.lists, live.statistics[k], live.texts, live.detailedShape)) << k;
  }
  shoot("vxkrslts_statistics_during_run");
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 60000));
  ASSERT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Ready" && program_.NewResultsPending == 0; }, 60000));
  ASSERT_EQ(program_.IterationCount, 100);

  ResultViews& views = Views(program_);
  const NumberTexts& texts = views.texts;
  const auto single = [&](double x) { return texts.singleText(static_cast<float>(x)); };
  const auto valueAt = [&](int32_t output, double probability) {
    double value = 0;
    EXPECT_EQ(RESULTS_ENGINE(program_.engine, VXK4_CalcInputOrOutputTarget, int16_t(-1), program_.EngineHandle,
                             int32_t(1), int32_t(0), output - 1, int32_t(1), probability, &value),
              0);
    return value;
  };

  // The summary list: every output's row against the engine and against `vexa simulate` of the model.
  const auto simulated = SimulateTsv(book);
  ASSERT_EQ(summary.maxRows(), kWideOutputs);
  for (int32_t o = 1; o <= kWideOutputs; ++o) {
    SCOPED_TRACE("output " + std::to_string(o));
    const auto [s, mode] = engineStatistics(o);
    const auto& tsv = simulated.at("Out " + std::to_string(o));
    EXPECT_EQ(summary.text(0, o), "Output " + std::to_string(o));
    EXPECT_EQ(summary.text(1, o), "Out " + std::to_string(o));
    EXPECT_EQ(summary.text(6, o), single(s.min));
    EXPECT_EQ(summary.text(7, o), single(s.mean));
    EXPECT_EQ(summary.text(8, o), single(s.max));
    EXPECT_EQ(summary.text(9, o), single(valueAt(o, 0.05)));
    EXPECT_EQ(summary.text(11, o), single(valueAt(o, 0.95)));
    EXPECT_EQ(summary.text(13, o), single(valueAt(o, 0.95) - valueAt(o, 0.05)));
    EXPECT_EQ((std::array{summary.text(10, o), summary.text(12, o), summary.text(14, o)}),
              (std::array<std::string, 3>{"5%", "95%", "90%"}));
    // The same figures as the command line's run of the model.
    EXPECT_EQ(summary.text(6, o), single(std::stod(tsv.at("min"))));
    EXPECT_EQ(summary.text(7, o), single(std::stod(tsv.at("mean"))));
    EXPECT_EQ(summary.text(8, o), single(std::stod(tsv.at("max"))));
    EXPECT_EQ(summary.text(9, o), single(std::stod(tsv.at("p5"))));
    EXPECT_EQ(summary.text(11, o), single(std::stod(tsv.at("p95"))));
    EXPECT_EQ(single(s.stdDev), single(std::stod(tsv.at("sd"))));
  }
  shoot("vxkrslts_summary_after_run");

  // The detailed grid: every statistic and percentile of every output.
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_NewDetailedStatisticsWindow"));
  ASSERT_TRUE(report(kDetailedWindow).shown());
  vexa::ui::Grid& detailed = report(kDetailedWindow).grid();
  ASSERT_EQ(detailed.maxCols(), kWideOutputs);
  EXPECT_EQ(detailed.text(0, 40), "Target #1 (Perc%)");
  for (int32_t o = 1; o <= kWideOutputs; ++o) {
    SCOPED_TRACE("column " + std::to_string(o));
    const auto [s, mode] = engineStatistics(o);
    EXPECT_EQ(detailed.text(o, 1), "Out " + std::to_string(o));
    const double figures[] = {
        s.min, s.max, s.mean, s.stdDev, s.variance, s.skewness, s.kurtosis, static_cast<double>(s.errorCount), mode};
    for (int row = 4; row <= 12; ++row) EXPECT_EQ(detailed.text(o, row), single(figures[row - 4])) << "row " << row;
    for (int row = 13; row <= 31; ++row)
      EXPECT_EQ(detailed.text(o, row), single(valueAt(o, (row - 12) * 0.05))) << "row " << row;
    EXPECT_EQ(detailed.text(o, 35), "0") << "nothing filtered";
    EXPECT_EQ(single(s.stdDev), single(std::stod(simulated.at("Out " + std::to_string(o)).at("sd"))));
  }
  shoot("vxkrslts_detailed_after_run");

  // The data grid: each iteration's value, output k k times the input, the input's values 1 to 100 once each.
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_NewDataWindow"));
  ASSERT_TRUE(report(kDataWindow).shown());
  vexa::ui::Grid& data = report(kDataWindow).grid();
  ASSERT_EQ(data.maxRows(), 3 + 100);
  ASSERT_GE(data.maxCols(), kWideOutputs);
  EXPECT_EQ(data.text(0, 3), "Iteration#  /  Cell  ");
  EXPECT_EQ(data.text(0, 4), "1  ");
  std::vector<int> seen(101, 0);
  for (int32_t row = 4; row <= 103; ++row) {
    const int first = std::stoi(data.text(1, row));
    ASSERT_TRUE(first >= 1 && first <= 100) << data.text(1, row);
    ++seen[static_cast<std::size_t>(first)];
    for (int32_t o = 1; o <= kWideOutputs; ++o) EXPECT_EQ(data.text(o, row), std::to_string(first * o));
  }
  EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), 100) << "each value once";
  EXPECT_EQ(data.text(50, 1), "Out 50");
  EXPECT_EQ(data.text(50, 2), "Output ");
  // A count from a results file larger than what the engine holds gives no more rows than the engine's.
  program_.IterationCount = INT32_MAX;
  FillReportGrid(program_, report(kDataWindow));
  EXPECT_EQ(data.maxRows(), 3 + 100);
  program_.IterationCount = 100;
  shoot("vxkrslts_data_after_run");

  // The summary window above the detailed one and the data window beside them, all in sight, as the user places
  // them.
  const QRect area = window.childArea().viewport()->rect();
  report(kSummaryWindow).setGeometry(0, 0, area.width() * 3 / 4, area.height() / 2);
  report(kDetailedWindow).setGeometry(0, area.height() / 2, area.width() * 3 / 4, area.height() / 2);
  report(kDataWindow).setGeometry(area.width() * 3 / 4, 0, area.width() / 4, area.height());
  // A target typed into the summary list and the detailed grid is answered by the engine.
  ASSERT_TRUE(vexa::ui::testing::activate(report(kSummaryWindow)));
  // Targets typed as users write amounts are read as their numbers: a "p1" as a percentage, an "x1" as a value.
  const auto shareAt = [&](int32_t output, double value) {
    double probability = 0;
    EXPECT_EQ(RESULTS_ENGINE(program_.engine, VXK4_CalcInputOrOutputTarget, int16_t(-1), program_.EngineHandle,
                             int32_t(1), int32_t(0), output - 1, int32_t(0), value, &probability),
              0);
    return probability;
  };
  for (const auto& [column, typed, percent] :
       {std::tuple{10, "$25%", 25.0}, std::tuple{10, "(40)", 40.0}, std::tuple{9, "$10.5", 100 * shareAt(2, 10.5)}}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(vexa::ui::testing::typeIntoCell(summary, column, 2, typed));
    EXPECT_EQ(program_.lists.outputs[2].SimPairs[1].lowPercent, percent);
    if (column == 10) {
      EXPECT_EQ(summary.text(9, 2), single(valueAt(2, percent / 100)));
    }
  }
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(summary, 10, 2, "50"));
  EXPECT_EQ(summary.text(9, 2), single(valueAt(2, 0.5)));
  EXPECT_EQ(program_.lists.outputs[2].SimPairs[1].lowPercent, 50);
  ASSERT_TRUE(vexa::ui::testing::activate(report(kDetailedWindow)));
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(detailed, 1, 40, "$(25)"));
  EXPECT_EQ(detailed.text(1, 39), texts.doubleText(valueAt(1, 0.25)));
  EXPECT_EQ(program_.lists.outputs[1].TargetPercent[1], 0.25F);
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(detailed, 1, 40, "50"));
  EXPECT_EQ(detailed.text(1, 39), texts.doubleText(valueAt(1, 0.5)));
  EXPECT_EQ(program_.lists.outputs[1].TargetKind[1], 1);
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(detailed, 1, 41, "25"));
  EXPECT_EQ(detailed.text(1, 42), "25%");

  // Fill Down of the summary list's "p1": a click on row 3, where 25% was typed, a Shift+click on row 6 (which
  // leaves the active cell there) and Edit › Fill Down fill rows 3 to 6 from the block's first cell. Over the
  // read-only "Minimum" the command is off. (Shift+clicks, as a drag over a list that scrolls each cell to its top
  // would end elsewhere.)
  namespace kit = vexa::ui::testing;
  ASSERT_TRUE(kit::activate(report(kSummaryWindow)));
  ASSERT_TRUE(kit::typeIntoCell(summary, 10, 3, "25%"));
  const std::string minimum = summary.text(6, 3);
  ASSERT_TRUE(kit::clickCell(summary, 6, 1));
  ASSERT_TRUE(kit::clickCell(summary, 6, 3, Qt::LeftButton, Qt::ShiftModifier));
  EXPECT_FALSE(enabled("ID_FillDown"));
  EXPECT_FALSE(kit::chooseMenu(window, "Edit › Fill Down"));
  ASSERT_TRUE(kit::pressKey(QKeySequence(Qt::Key_Escape))) << "the Edit menu left open closes";
  EXPECT_EQ(summary.text(6, 1), single(engineStatistics(1).first.min)) << "no minimum is overwritten";
  EXPECT_EQ(summary.text(6, 3), minimum);
  ASSERT_TRUE(kit::clickCell(summary, 10, 3));
  ASSERT_TRUE(kit::clickCell(summary, 10, 6, Qt::LeftButton, Qt::ShiftModifier));
  EXPECT_TRUE(enabled("ID_FillDown"));
  EXPECT_FALSE(enabled("ID_FillRight"));
  ASSERT_TRUE(kit::chooseMenu(window, "Edit › Fill Down"));
  for (int32_t o = 3; o <= 6; ++o) {
    EXPECT_EQ(program_.lists.outputs[o].SimPairs[1].lowPercent, 25) << o;
    EXPECT_EQ(summary.text(9, o), single(valueAt(o, 0.25))) << o;
    EXPECT_EQ(summary.text(14, o), "70%") << o;
  }
  EXPECT_EQ(program_.lists.outputs[7].SimPairs[1].lowPercent, 5);

  // Paste takes a value as typing does ("p1" answered with its "x1"), and never into a read-only cell.
  vexa::ui::setClipboardText("10%");
  ASSERT_TRUE(kit::clickCell(summary, 10, 2));
  ASSERT_TRUE(kit::chooseMenu(window, "Edit › Paste"));
  EXPECT_EQ(program_.lists.outputs[2].SimPairs[1].lowPercent, 10);
  EXPECT_EQ(summary.text(9, 2), single(valueAt(2, 0.10)));
  const std::string mean = summary.text(7, 2);
  ASSERT_TRUE(kit::clickCell(summary, 7, 2));
  ASSERT_TRUE(kit::chooseMenu(window, "Edit › Paste"));
  EXPECT_EQ(summary.text(7, 2), mean);

  // Fill Right of target 3's percentage from its first column over four.
  ASSERT_TRUE(kit::activate(report(kDetailedWindow)));
  ASSERT_TRUE(kit::typeIntoCell(detailed, 1, 44, "50"));
  ASSERT_TRUE(kit::clickCell(detailed, 1, 44));
  ASSERT_TRUE(kit::clickCell(detailed, 4, 44, Qt::LeftButton, Qt::ShiftModifier));
  EXPECT_TRUE(enabled("ID_FillRight"));
  ASSERT_TRUE(kit::chooseMenu(window, "Edit › Fill Right"));
  for (int32_t o = 1; o <= 4; ++o) {
    EXPECT_EQ(detailed.text(o, 43), texts.doubleText(valueAt(o, 0.5))) << o;
    EXPECT_EQ(program_.lists.outputs[o].TargetPercent[3], 0.5F) << o;
  }
  EXPECT_EQ(detailed.text(5, 43), "");
  ASSERT_TRUE(kit::clickCell(detailed, 1, 6));
  ASSERT_TRUE(kit::clickCell(detailed, 3, 6, Qt::LeftButton, Qt::ShiftModifier));
  EXPECT_FALSE(enabled("ID_FillRight")) << "the means are read-only";

  // Delete over target 3 of outputs 1 and 2 clears its cells; once the active cell moves on, the targets are
  // gone from the records, and a refill brings them back no more. Output 3 keeps its target; the means under a
  // Delete stay.
  detailed.scrollToCell(1, 43);
  ASSERT_TRUE(kit::dragCells(detailed, 1, 43, 2, 44));
  ASSERT_TRUE(kit::pressKey(QKeySequence(Qt::Key_Delete)));
  ASSERT_TRUE(kit::clickCell(detailed, 1, 46));
  for (int32_t o = 1; o <= 2; ++o) {
    EXPECT_EQ(detailed.text(o, 43), "") << o;
    EXPECT_EQ(detailed.text(o, 44), "") << o;
    EXPECT_EQ(program_.lists.outputs[o].TargetValue[3], 0) << o;
    EXPECT_EQ(program_.lists.outputs[o].TargetPercent[3], 0) << o;
  }
  EXPECT_EQ(program_.lists.outputs[3].TargetPercent[3], 0.5F);
  FillReportGrid(program_, report(kDetailedWindow));
  EXPECT_EQ(detailed.text(1, 44), "");
  EXPECT_EQ(detailed.text(3, 44), "50%");
  const std::string means = detailed.text(1, 6) + detailed.text(2, 6);
  detailed.scrollToCell(1, 6);
  ASSERT_TRUE(kit::dragCells(detailed, 1, 6, 2, 6));
  ASSERT_TRUE(kit::pressKey(QKeySequence(Qt::Key_Delete)));
  EXPECT_EQ(detailed.text(1, 6) + detailed.text(2, 6), means);

  // A valid scenario typed into the detailed grid starts the scenario analysis.
  program_.windows.ReportWindowCurrent[kScenariosWindow] = false;
  ASSERT_TRUE(kit::typeIntoCell(detailed, 1, 36, ">80%"));
  EXPECT_EQ(program_.lists.outputs[1].ScenarioText[1], ">80%");
  EXPECT_TRUE(program_.windows.ReportWindowCurrent[kScenariosWindow]) << "the scenarios were worked out";

  // Closed by the user (Ctrl+F4) and shown again, the summary window works its statistics out anew.
  summary.setText(7, 1, "stale");
  ASSERT_TRUE(kit::activate(report(kSummaryWindow)));
  ASSERT_TRUE(kit::pressKey(QKeySequence(Qt::CTRL | Qt::Key_F4)));
  ASSERT_FALSE(report(kSummaryWindow).shown());
  ASSERT_TRUE(kit::clickTool(window.toolbar(), "ID_NewStatisticsWindow"));
  EXPECT_EQ(summary.text(7, 1), single(engineStatistics(1).first.mean));

  // Print of a report window: its table in the printer's PDF file.
  const auto printed = folder_ / "summary.pdf";
  vexa::charts::graphicsServer().setPrinterFile(printed);
  window.childArea().setActiveSubWindow(&report(kSummaryWindow));
  window.onToolClicked("ID_VexaPrint");
  vexa::charts::graphicsServer().setPrinterFile({});
  ASSERT_TRUE(std::filesystem::exists(printed));
  std::ifstream pdf(printed);
  std::string magic(4, ' ');
  pdf.read(magic.data(), 4);
  EXPECT_EQ(magic, "%PDF");

  // The windows come back from a saved results file as they were.
  const auto saved = folder_ / "wide.vxr";
  WriteResultsFile(program_, saved);
  const auto cells = [](vexa::ui::Grid& grid) {
    std::vector<std::string> all;
    for (int32_t row = 0; row <= grid.maxRows(); ++row)
      for (int32_t col = 0; col <= grid.maxCols(); ++col) all.push_back(grid.text(col, row));
    return all;
  };
  const auto summaryBefore = cells(summary), detailedBefore = cells(detailed);
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(summary, 10, 2, "10"));
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(detailed, 1, 41, "30"));
  ReadResultsFile(program_, saved);
  FillReportGrid(program_, report(kSummaryWindow));
  FillReportGrid(program_, report(kDetailedWindow));
  EXPECT_EQ(cells(summary), summaryBefore);
  EXPECT_EQ(cells(detailed), detailedBefore);

  // The file holds no target's kind: a loaded target is a value until a percentage is typed again.
  EXPECT_EQ(program_.lists.outputs[1].TargetKind[1], 0);
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(detailed, 1, 40, "50"));

  // A filter typed into the detailed grid reaches the engine when it is applied: output 1 keeps 51 to 100.
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(detailed, 1, 32, "51"));
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(detailed, 1, 33, "100"));
  EXPECT_EQ(program_.lists.outputs[1].FilterType, 1);
  window.onToolClicked("ID_FilterNow");  // Results › Filter Now
  const auto [filtered, filteredMode] = engineStatistics(1);
  EXPECT_EQ(filtered.count, 50);
  EXPECT_EQ(filtered.min, 51);
  EXPECT_EQ(summary.text(6, 1), "51");
  EXPECT_EQ(detailed.text(1, 4), "51");
  EXPECT_EQ(detailed.text(1, 35), "50") << "values filtered";
  EXPECT_EQ(detailed.text(1, 39), texts.doubleText(valueAt(1, 0.5))) << "target 1 from its percentage again";
  EXPECT_EQ(detailed.text(1, 41), "25") << "target 2 keeps the typed value";
  EXPECT_EQ(report(kDataWindow).caption(), "Simulation Data: Filtered");
  EXPECT_EQ(data.text(0, 4), "  ");
  shoot("vxkrslts_detailed_filtered");
}

// A run followed live (the statistics windows read again every few iterations, each reading taking in only the
// values added since the one before) ends with the figures of the same run made without real-time results, bit
// for bit: the statistics, mode and percentiles of every output.
TEST_F(MainWindowProcessTest, TheFiguresAfterALiveRunAreThoseOfTheSameRunWithoutRealTimeResults) {
  constexpr int32_t kIterations = 4000;
  const auto book = folder_ / "live_figures.csv";
  {
    std::ofstream model(book);
    model << "\"=VexaNormal(10,3)\",\"=VexaUniform(0,1)\",\"=VexaIntUniform(1,6)\"";
    // Continuous outputs, whose mean and spread keep every bit of their sums, and one with ties.
    for (int k = 1; k <= 6; ++k) model << ",\"=VexaOutput(\"\"Out " << k << "\"\")+A1*B1*" << k << "-A1/" << k << "\"";
    model << ",\"=VexaOutput(\"\"Dice\"\")+C1\"\n";
  }
  excel_ = vexa::automation::createObject("Excel.Application");
  call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});
  giveLiveRunSettings("live_figures.csv");
  const auto names = get(*get(*excel_, "Workbooks", {"live_figures.csv"}).toObject(), "Names").toObject();
  for (const auto& [name, formula] : {std::pair<std::string, std::string>{"VexaNumIterations", "=4000"},
                                      {"VexaUseFixedSeed", "=TRUE"},
                                      {"VexaFixedSeed", "=4711"}})
    call(*names, "Add", {name, formula});
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowResultsWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 60000));

  const auto runAndKeepFigures = [&](bool live) {
    ASSERT_NO_FATAL_FAILURE(startFromToolbar());
    if (live) {
      // The summary shows the figures of part of the run while it goes on.
      vexa::ui::Grid& summary = report(kSummaryWindow).grid();
      ASSERT_TRUE(waitUntil(
          [&] {
            const int32_t done = program_.IterationCount;
            return program_.runInProgress == -1 && report(kSummaryWindow).shown() && done > 0 && done < kIterations &&
                   summary.maxRows() >= 7 && !summary.text(7, 1).empty();
          },
          120000));
    }
    ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 300000));
    ASSERT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Ready" && program_.NewResultsPending == 0; }, 60000));
    ASSERT_EQ(program_.IterationCount, kIterations);
  };
  ASSERT_NO_FATAL_FAILURE(runAndKeepFigures(true));
  const std::vector<VariableStatistics> live = Views(program_).statistics;
  for (const char* name : {"VexaRealTimeResults", "VexaMonitorConvergence"}) call(*names, "Add", {name, "=FALSE"});
  ASSERT_NO_FATAL_FAILURE(runAndKeepFigures(false));
  const std::vector<VariableStatistics>& whole = Views(program_).statistics;

  ASSERT_EQ(live.size(), whole.size());
  ASSERT_GE(live.size(), 7u);
  const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
  for (std::size_t k = 0; k < live.size(); ++k) {
    SCOPED_TRACE("entry " + std::to_string(k));
    const SampleStatistics &a = live[k].statistics, &b = whole[k].statistics;
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.errorCount, b.errorCount);
    for (auto field :
         {&SampleStatistics::min, &SampleStatistics::max, &SampleStatistics::mean, &SampleStatistics::stdDev,
          &SampleStatistics::variance, &SampleStatistics::skewness, &SampleStatistics::kurtosis})
      EXPECT_EQ(bits(a.*field), bits(b.*field)) << a.*field << " against " << b.*field;
    EXPECT_EQ(bits(live[k].mode), bits(whole[k].mode));
    for (std::size_t p = 0; p < live[k].percentiles.size(); ++p)
      EXPECT_EQ(bits(live[k].percentiles[p]), bits(whole[k].percentiles[p])) << "percentile " << p;
  }
}

}  // namespace
}  // namespace vxkrslts
