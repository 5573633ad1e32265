// The result windows' commands over the program: Save As of results and of a graph through the file dialog,
// clearing all results, the Filter command's dialog and closing the convergence window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <vexa/ui/dialogs.h>
#include <vexa/ui/testing.h>
#include <vexa/win/message_box.h>

#include "file_size_limit.h"
#include "main_window.h"
#include "program_fixture.h"
#include "result_views.h"
#include "results_file.h"
#include "results_program.h"
#include "server.h"
#include "statistics_windows.h"
#include "variable_tree.h"
#include <vexa/ui/tree_view.h>

namespace vxkrslts {
namespace {

class ResultViewsTest : public testing::ProgramFixture {
 protected:
  ResultViewsTest() {
    EXPECT_EQ(server->init(), 0);
    previousAnswerer = vexa::ui::setFileDialogAnswerer([this](const vexa::ui::FileDialogRequest& request) {
      requests.push_back(request);
      return answer;
    });
    program.lists.outputs.resize(2);
    program.lists.OutputCount = 1;
    program.lists.outputs[1].Name = "Profit";
    program.lists.outputs[1].WorkbookName = "Model.v2.xlsx";
  }
  ~ResultViewsTest() override { vexa::ui::setFileDialogAnswerer(previousAnswerer); }

  vexa::ui::FileDialogAnswerer previousAnswerer;
  std::vector<vexa::ui::FileDialogRequest> requests;
  std::optional<std::string> answer;
};

TEST_F(ResultViewsTest, SaveAsWritesTheResultsUnderTheChosenNameWithSim) {
  answer = (folder / "v1.5" / "run.txt").string();
  std::filesystem::create_directories(folder / "v1.5");
  EXPECT_TRUE(SaveResultsAsCommand(program, nullptr, {}));
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_TRUE(requests[0].save);
  EXPECT_EQ(requests[0].title, "Save Simulation Results");
  EXPECT_EQ(requests[0].filter, "Simulation Files (*.sim)|*.sim|All Files (*.*)|*.*|");
  EXPECT_EQ(requests[0].fileName, "Model.v2.SIM");
  EXPECT_EQ(requests[0].directory, folder.string()) << "the user's own folder";
  ResultsProgram read;
  ReadResultsFile(read, folder / "v1.5" / "run.SIM");
  EXPECT_EQ(read.lists.outputs[1].Name, "Profit");
  EXPECT_FALSE(std::filesystem::exists(folder / "v1.5" / "run.SID")) << "no results, no engine data";

  // Cancel writes nothing.
  answer.reset();
  std::filesystem::remove(folder / "v1.5" / "run.SIM");
  EXPECT_FALSE(SaveResultsAsCommand(program, nullptr, {}));
  EXPECT_FALSE(std::filesystem::exists(folder / "v1.5" / "run.SIM"));
}

// With results, the engine's data go beside the file; a failure to write them is told, not passed over.
TEST_F(ResultViewsTest, SaveAsOfResultsWritesTheEnginesCompanionFile) {
  program.resultsAvailable = 1;
  answer = (folder / "run.sim").string();
  EXPECT_TRUE(SaveResultsAsCommand(program, nullptr, {}));
  EXPECT_TRUE(std::filesystem::exists(folder / "run.sim"));
  EXPECT_TRUE(std::filesystem::exists(folder / "run.SID"));
  EXPECT_TRUE(boxes.shown().empty());

  // A folder in the companion's place: the engine cannot write it.
  std::filesystem::create_directories(folder / "held.SID");
  answer = (folder / "held.SIM").string();
  EXPECT_FALSE(SaveResultsAsCommand(program, nullptr, {}));
  ASSERT_EQ(boxes.shown().size(), 1U);
  EXPECT_EQ(boxes.shown()[0].text, "Can't write the simulation data file " + (folder / "held.SID").string());
}

// A results file that cannot be written is told by the common error reporter: the box of its error number
// with the place of the save, and nothing taken for saved.
TEST_F(ResultViewsTest, AFailedSaveIsToldByTheErrorReportersBox) {
  struct Case {
    const char* what;
    std::filesystem::path file;
    std::size_t sizeLimit;
    std::string text;
  };
  const Case cases[] = {
      {"a full disk", folder / "full.SIM", 16, "Disk full...Free some disk space and re-try!\rCode:  20046:61   "},
      {"no such folder", folder / "gone" / "run.SIM", 0,
       "Bad path or filename...Please try a different name\rCode:  20046:76   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = boxes.shown().size();
    answer = c.file.string();
    std::optional<testing::FileSizeLimit> limit;
    if (c.sizeLimit > 0) limit.emplace(c.sizeLimit);
    EXPECT_FALSE(SaveResultsAsCommand(program, nullptr, {}));
    limit.reset();
    ASSERT_EQ(boxes.shown().size(), before + 1);
    EXPECT_EQ(boxes.shown().back().text, c.text);
    EXPECT_EQ(boxes.shown().back().caption, program.ProgramTitle + " Error");
    EXPECT_FALSE(std::filesystem::exists(c.file) && std::filesystem::file_size(c.file) > 0);
  }
}

TEST_F(ResultViewsTest, SaveAsWithAGraphActiveExportsTheGraph) {
  std::vector<std::filesystem::path> exported;
  const GraphExport graph = [&](const std::filesystem::path& file) {
    exported.push_back(file);
    return true;
  };
  // Each format written keeps its name; any other name (a metafile's among them) becomes a bitmap's.
  for (const char* chosen : {"g.sim", "g.txt", "g.Wmf", "g.bmp", "g", "g.png", "g.Svg", "g.pdf"}) {
    answer = (folder / chosen).string();
    EXPECT_TRUE(SaveResultsAsCommand(program, nullptr, graph)) << chosen;
  }
  EXPECT_EQ(exported, (std::vector<std::filesystem::path>{folder / "g.BMP", folder / "g.txt", folder / "g.BMP",
                                                          folder / "g.bmp", folder / "g.BMP", folder / "g.png",
                                                          folder / "g.Svg", folder / "g.pdf"}));
  EXPECT_EQ(requests.back().filter.find("wmf"), std::string::npos);
  EXPECT_EQ(requests.back().title, "Save VEXA - Results Graph");
  EXPECT_EQ(requests.back().fileName, "*.BMP");
  EXPECT_FALSE(std::filesystem::exists(folder / "g.sim"));

  // A changed name that names another file is asked about again.
  std::ofstream(folder / "k.BMP") << "kept";
  boxes.queueAnswer(vexa::win::IDNO);
  answer = (folder / "k.sim").string();
  EXPECT_FALSE(SaveResultsAsCommand(program, nullptr, graph));
  EXPECT_EQ(exported.size(), 8U);
  ASSERT_EQ(boxes.shown().size(), 1U);

  // An export that fails is told.
  answer = (folder / "h.bmp").string();
  EXPECT_FALSE(SaveResultsAsCommand(program, nullptr, [](const std::filesystem::path&) { return false; }));
  ASSERT_FALSE(boxes.shown().empty());
  EXPECT_EQ(boxes.shown().back().caption, "VEXA - Results Error");
}

TEST_F(ResultViewsTest, ClearAllResultsEmptiesTheRecordsAndRunSettingsButKeepsTheGraphCount) {
  program.resultsAvailable = 1;
  program.graphCount = 3;
  program.settings.RunMacro = 1;
  program.settings.MacroName = "After";
  program.settings.Simulations = 4;
  program.settings.Iterations = 900;
  program.lists.outputs[1].FilterType = 1;
  program.ResultsStamp = -7;
  Views(program).summaryRows.resize(1);

  ClearAllResults(program, 1);
  EXPECT_EQ(program.lists.OutputCount, 1) << "only mode 2 clears";

  ClearAllResults(program, 2);
  EXPECT_EQ(program.lists.OutputCount, 0);
  EXPECT_EQ(program.lists.outputs.size(), 1U);
  EXPECT_EQ(program.resultsAvailable, 0);
  EXPECT_EQ(program.settings.RunMacro, 0);
  EXPECT_EQ(program.settings.MacroName, "");
  EXPECT_EQ(program.settings.Simulations, 1);
  EXPECT_EQ(program.settings.Iterations, 100);
  EXPECT_EQ(program.graphCount, 3);
  EXPECT_GE(program.ResultsStamp, 0);
  EXPECT_TRUE(Views(program).summaryRows.empty());
}

// The Filter command's dialog: what the user applies there is stored and sent on; Cancel changes nothing.
TEST_F(ResultViewsTest, TheFilterCommandAppliesTheDialogsEntry) {
  const auto answerDialog = [](const char* button, const char* minimum) {
    QTimer::singleShot(0, [=] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      if (minimum) vexa::ui::testing::findControl<QLineEdit>(*dialog, "filterMin")->setText(minimum);
      vexa::ui::testing::findControl<QPushButton>(*dialog, button)->click();
    });
  };
  answerDialog("Cancel_Button", "3");
  program.window().onToolClicked("ID_Filter");
  EXPECT_EQ(program.lists.outputs[1].FilterType, 0);
  EXPECT_EQ(Views(program).filters.filtersOn, 0);

  answerDialog("filterNow", "3");
  program.window().onToolClicked("ID_Filter");
  EXPECT_EQ(program.lists.outputs[1].FilterType, 1);
  EXPECT_EQ(program.lists.outputs[1].FilterMinimum, 3);
  EXPECT_EQ(Views(program).filters.filtersOn, -1);

  answerDialog("disableFilter", nullptr);
  program.window().onToolClicked("ID_Filter");
  EXPECT_EQ(Views(program).filters.filtersOn, 0);
  EXPECT_EQ(program.lists.outputs[1].FilterType, 1) << "kept for a later apply";
}

// The Filter dialog starts at the variable selected in the tree (an input after the outputs), else at output 1.
TEST_F(ResultViewsTest, TheFilterDialogStartsAtTheTreesSelectedVariable) {
  program.lists.outputs.resize(3);
  program.lists.OutputCount = 2;
  program.lists.outputs[2].Name = "Cost";
  program.lists.inputs.resize(2);
  program.lists.InputCount = 1;
  program.lists.inputs[1].Name = "Price";
  BuildVariableTree(program);
  vexa::ui::TreeView& tree = program.window().tree();
  struct Selection {
    std::string key;
    int picked;
  };
  const Selection cases[] = {
      {"", 0},                                  // nothing selected: output 1
      {OutputNodeKey(2, "Cost"), 1},            // output 2
      {InputNodeKey(1, "Price"), 2},            // the input, after the two outputs
  };
  for (const Selection& c : cases) {
    SCOPED_TRACE(c.key);
    for (const std::string& key : tree.selectedKeys()) tree.setSelected(key, false);
    if (!c.key.empty()) {
      ASSERT_TRUE(tree.setSelected(c.key, true));
    }
    int picked = -2;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      picked = vexa::ui::testing::findControl<QComboBox>(*dialog, "OutputInputList")->currentIndex();
      vexa::ui::testing::findControl<QPushButton>(*dialog, "Cancel_Button")->click();
    });
    program.window().onToolClicked("ID_Filter");
    EXPECT_EQ(picked, c.picked);
  }
}

// Filter Now applies under the screen-update lock and keeps the detailed grid's active cell; the Filter menu item
// is checked while filters are on; the shown data, sensitivity and scenario windows are computed again through
// what registered them, hidden ones are not.
TEST_F(ResultViewsTest, ApplyingFiltersChecksTheMenuAndComputesTheShownReportWindowsAgain) {
  MainWindow& window = program.window();
  window.show();
  std::vector<std::pair<ResultWindowKind, int16_t>> recomputed;  // the window and the lock's depth then
  for (const ResultWindowKind kind : {kDataWindow, kSensitivityWindow, kScenariosWindow})
    SetFilterRecompute(program, kind, [&recomputed, kind](ResultsProgram& p, ResultWindow& shown) {
      EXPECT_EQ(shown.kind(), kind);
      recomputed.emplace_back(kind, p.screenLock.depth());
    });
  ReportFrame(program, kSensitivityWindow)->show();
  ReportFrame(program, kScenariosWindow)->hide();
  ResultWindow& detailed = *ReportFrame(program, kDetailedWindow);
  detailed.show();
  FillDetailedWindow(program, detailed);
  detailed.grid().setActiveCell(1, 33);

  window.onToolClicked("ID_FilterNow");
  EXPECT_TRUE(window.tools().tool("ID_Filter")->checked);
  EXPECT_EQ((std::vector<std::pair<ResultWindowKind, int16_t>>{{kSensitivityWindow, 1}}), recomputed)
      << "the shown sensitivity window, under the lock";
  EXPECT_EQ(program.screenLock.depth(), 0);
  EXPECT_EQ(detailed.grid().activeCol(), 1);
  EXPECT_EQ(detailed.grid().activeRow(), 33);
  EXPECT_EQ(window.statusPanels().text("ActionLabel"), "Ready");

  recomputed.clear();
  ApplyFilters(program, false);
  EXPECT_FALSE(window.tools().tool("ID_Filter")->checked);
  EXPECT_EQ(recomputed.size(), 1u);
}

// Closing the convergence window during a run ends the monitoring, unless the run is to stop on
// convergence; the window is only hidden.
TEST_F(ResultViewsTest, ClosingTheConvergenceWindowEndsMonitoringUnlessItIsToAutoStop) {
  MainWindow& window = program.window();
  window.show();
  // No tick may come between: with no run, a tick ends the monitoring by itself, whatever the close does.
  window.timers().convergenceTimer.setInterval(3'600'000);
  for (const bool autoStop : {true, false}) {
    program.settings.convergenceInterval = 10;
    program.settings.monitorConvergence = 1;
    program.settings.autoStop = autoStop ? 1 : 0;
    program.settings.convergencePercent = 2;
    window.tools().setEnabled("ID_ConvergenceMonitor", true);
    window.tools().setChecked("ID_ConvergenceMonitor", true);
    window.timers().convergenceTimer.setEnabled(true);
    StartConvergenceMonitor(program);
    ConvergenceWindow* shown = Views(program).convergenceWindow;
    ASSERT_NE(shown, nullptr);
    vexa::ui::testing::settle();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->grid().item(1, 2)->text(), "Profit");
    shown->parentWidget()->close();
    vexa::ui::testing::settle();
    EXPECT_FALSE(shown->isVisible()) << autoStop;
    EXPECT_EQ(Views(program).convergenceWindow, shown) << "kept for the next run";
    EXPECT_EQ(program.settings.monitorConvergence, autoStop ? 1 : 0);
    EXPECT_EQ(window.timers().convergenceTimer.enabled(), autoStop);
  }
}

// The run's tests come many to a frame: the window answers each and draws the monitor's grid at most once a
// frame, without holding the whole main window's drawing (which then drew the whole window again every frame).
TEST_F(ResultViewsTest, ConvergenceTestsWithinAFrameLeaveTheMainWindowDrawing) {
  MainWindow& window = program.window();
  window.show();
  const RunClock::time_point frame = RunClock::now();
  program.clock = [frame] { return frame; };  // every test within one frame
  window.timers().convergenceTimer.setInterval(3'600'000);
  program.settings.convergenceInterval = 10;
  program.settings.monitorConvergence = 1;
  StartConvergenceMonitor(program);
  ASSERT_NE(Views(program).convergenceWindow, nullptr);
  vexa::ui::testing::settle();
  const auto state = [&] {
    return RESULTS_ENGINE(program.engine, VXK_ConvergenceTestState, int16_t(0), int16_t(0), int16_t(0));
  };
  RESULTS_ENGINE(program.engine, VXK4_BusyFlag, int16_t(0), program.EngineHandle, int16_t(1));
  window.timers().convergenceTimer.setEnabled(true);
  for (int test = 0; test < 3; ++test) {
    RESULTS_ENGINE(program.engine, VXK_ConvergenceTestState, int16_t(0), int16_t(1), int16_t(1));
    window.timers().convergenceTimer.setInterval(1);
    QElapsedTimer waited;
    waited.start();
    while (state() != 2 && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ASSERT_EQ(state(), 2) << test;
    window.timers().convergenceTimer.setInterval(3'600'000);
    EXPECT_TRUE(window.updatesEnabled()) << test;
    EXPECT_FALSE(program.liveDrawingHeld) << test;
  }
  RESULTS_ENGINE(program.engine, VXK4_BusyFlag, int16_t(0), program.EngineHandle, int16_t(0));
}

}  // namespace
}  // namespace vxkrslts
