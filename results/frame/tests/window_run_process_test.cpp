// A run started as a user starts it in `vexa open`, with the results window's Start or the model window's Start
// Simulation, with real-time results and the convergence monitor on: the windows follow the run and end with the
// figures of `vexa simulate` of the same book.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

#include "open_book_test.h"
#include "simulated_figures.h"
#include "window_run.h"

namespace {

using vexa::ui::testing::snapshotGrid;
using vexa::ui::testing::TrailingTab;
using vxkrslts::testing::SameFigure;
using vxkrslts::testing::StartFrom;

class WindowRunProcessTest : public vxkrslts::testing::OpenBookTest, public ::testing::WithParamInterface<StartFrom> {};

// 2,000 iterations with a live update and a convergence test every 5 iterations: 400 handshakes of each kind,
// each answered when asked (bench/window_run_bench measures how fast against the command line).
TEST_P(WindowRunProcessTest, StartRunsA2000IterationBookWithLiveUpdatesAndShowsVexaSimulatesFigures) {
  const auto book = environment_.windowsDirectory() / "live.xlsx";
  vxkrslts::testing::ExampleBookWithNames(VEXA_SOURCE, book,
                                          {{"VexaHasSettings", "=TRUE"},
                                           {"VexaNumIterations", "=2000"},
                                           {"VexaUseFixedSeed", "=TRUE"},
                                           {"VexaFixedSeed", "=4711"},
                                           {"VexaResultsUpdateFreq", "=5"},
                                           {"VexaRealTimeResults", "=TRUE"},
                                           {"VexaMonitorConvergence", "=TRUE"}});
  const vxkrslts::testing::WindowRun run =
      vxkrslts::testing::RunFromWindow(host_, excel_, VEXA_PROGRAM, book, *probe_, 120000, GetParam());
  ASSERT_TRUE(run.ok) << run.failure;
  EXPECT_NE(run.statusBar.find("Iter#\t2000 of 2000"), std::string::npos) << run.statusBar;

  // The summary window after the run holds the command line's figures of the same book and seed: its output
  // rows, above a row for each of the example's six collected inputs.
  const auto simulated = vxkrslts::testing::SimulateTsv(VEXA_PROGRAM, book);
  ASSERT_FALSE(simulated.empty());
  constexpr std::size_t kCollectedInputs = 6;
  const long results = vxkrslts::testing::ProcessOfNamespace("vxkrslts");
  ASSERT_NE(results, 0);
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(vexa::ui::testing::waitUntil(
      [&, k = 0]() mutable {
        const std::string name = "summary-" + std::to_string(++k);
        rows =
            snapshotGrid(probe_->snapshot(name, results).value_or(std::string()), "InputList", TrailingTab::EmptyCell);
        if (rows.size() != simulated.size() + kCollectedInputs + 1) return false;
        Keep(name + "-1.png",
             GetParam() == StartFrom::ResultsWindow ? "vexa_open_live_run_after" : "vexa_open_model_window_run_after");
        return true;
      },
      60000));
  for (std::size_t row = 1; row <= simulated.size(); ++row) {
    ASSERT_GT(rows[row].size(), 11u);
    const std::string& name = rows[row][1];
    SCOPED_TRACE(name);
    ASSERT_TRUE(simulated.count(name));
    const auto& figures = simulated.at(name);
    EXPECT_TRUE(SameFigure(rows[row][6], figures.at("min")));
    EXPECT_TRUE(SameFigure(rows[row][7], figures.at("mean")));
    EXPECT_TRUE(SameFigure(rows[row][8], figures.at("max")));
    EXPECT_TRUE(SameFigure(rows[row][9], figures.at("p5")));
    EXPECT_TRUE(SameFigure(rows[row][11], figures.at("p95")));
  }
}

// The model window's Start Simulation brings the spreadsheet forward, where the run shows its progress, and with
// the book's "show the results window at the end" (on unless the book's settings turn it off) the results window
// comes in front of the model window with the run's results.
class ModelWindowStartTest : public vxkrslts::testing::OpenBookTest {};

TEST_F(ModelWindowStartTest, ShowsTheSpreadsheetThenTheResultsInFront) {
  // The example book as it comes carries no settings: the results window shows at the end by default.
  const auto book = environment_.windowsDirectory() / "front.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  const vxkrslts::testing::WindowRun run =
      vxkrslts::testing::RunFromWindow(host_, excel_, VEXA_PROGRAM, book, *probe_, 120000, StartFrom::ModelWindow);
  ASSERT_TRUE(run.ok) << run.failure;
  // The spreadsheet's window shows the book, its values back after the run (the market size, 100000).
  std::string shown;
  const bool showsBook = vexa::ui::testing::waitUntil(
      [&, k = 0]() mutable {
        const std::string name = "spreadsheet-" + std::to_string(++k);
        shown = probe_->snapshot(name, static_cast<long>(host_.processId()), 20000).value_or(std::string());
        if (shown.find("window\t") == std::string::npos || shown.find("100000") == std::string::npos) return false;
        Keep(name + "-1.png", "vexa_open_model_window_start_spreadsheet");
        return true;
      },
      40000);
  EXPECT_TRUE(showsBook) << "the spreadsheet window does not show the book:\n" << shown;

  const long results = vxkrslts::testing::ProcessOfNamespace("vxkrslts");
  const auto frameOf = [](long process) -> vexa::win::WindowHandle {
    for (const auto& window : vexa::win::topLevelWindows())
      if (window.className == "ThunderRT6MDIForm" && window.processId == static_cast<uint32_t>(process))
        return window.handle;
    return 0;
  };
  const vexa::win::WindowHandle model = vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model");
  ASSERT_NE(model, 0u);
  EXPECT_TRUE(vexa::ui::testing::waitUntil(
      [&] {
        const vexa::win::WindowHandle shown = frameOf(results);
        if (shown == 0) return false;
        for (const auto& above : vexa::win::windowsAbove(shown))
          if (above.handle == model) return false;
        return true;
      },
      60000))
      << "the results window stays behind the model window";
}

INSTANTIATE_TEST_SUITE_P(ResultsAndModelWindow, WindowRunProcessTest,
                         ::testing::Values(StartFrom::ResultsWindow, StartFrom::ModelWindow),
                         [](const ::testing::TestParamInfo<StartFrom>& info) {
                           return info.param == StartFrom::ResultsWindow ? "ResultsWindowStart"
                                                                         : "ModelWindowStartSimulation";
                         });

}  // namespace
