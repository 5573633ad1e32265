// A run started as a user starts it in `vexa open`, with the results window's Start or the model window's Start
// Simulation, with real-time results and the convergence monitor on: the windows follow the run and end with the
// figures of `vexa simulate` of the same book.
#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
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

// The rows as the summary showed them, a line each, for a failure's message.
std::string ShownRows(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (const auto& cell : row) text += cell + "\t";
    text += "\n";
  }
  return text;
}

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
        // The list may still show a live pass of the run's last iterations: its final figures come with the
        // display at the run's end, a moment after the status bar's last count.
        for (std::size_t row = 1; row <= simulated.size(); ++row) {
          if (rows[row].size() <= 11 || !simulated.count(rows[row][1])) return true;
          const auto& figures = simulated.at(rows[row][1]);
          if (!SameFigure(rows[row][7], figures.at("mean")) || !SameFigure(rows[row][9], figures.at("p5")))
            return false;
        }
        Keep(name + "-1.png",
             GetParam() == StartFrom::ResultsWindow ? "vexa_open_live_run_after" : "vexa_open_model_window_run_after");
        return true;
      },
      60000))
      << ShownRows(rows);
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

// The rows of the statistics pane of the graph window `title` in a snapshot; none when that window is not shown.
std::vector<std::vector<std::string>> PaneRows(const std::string& snapshot, const std::string& title) {
  const std::string heading = "grid\t" + title + "\tstatsGrid\t";
  const std::size_t at = snapshot.find(heading);
  return at == std::string::npos ? std::vector<std::vector<std::string>>()
                                 : snapshotGrid(snapshot.substr(at), "statsGrid", TrailingTab::EmptyCell);
}

// The captions of the graph windows whose statistics panes a snapshot shows.
std::vector<std::string> PaneTitles(const std::string& snapshot) {
  std::vector<std::string> titles;
  std::istringstream lines(snapshot);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t end = line.find("\tstatsGrid\t");
    if (line.starts_with("grid\t") && end != std::string::npos) titles.push_back(line.substr(5, end - 5));
  }
  return titles;
}

// The captions of the windows the Window menu lists after its fixed entries.
std::vector<std::string> WindowMenuEntries(const std::string& snapshot) {
  std::vector<std::string> entries;
  const auto tools = vexa::ui::testing::snapshotTools(snapshot);
  for (const std::string& tool : vexa::ui::testing::snapshotBand(snapshot, "WindowMenu"))
    if (tool.starts_with("ID_Window") && tools.count(tool)) entries.push_back(tools.at(tool).caption);
  return entries;
}

// A histogram of NPV and a cumulative graph of Profit, File > Save, File > New, File > Open: the graphs come
// back with the figures of their statistics panes, and the Window menu lists every window again.
using ReopenedResultsTest = vxkrslts::testing::OpenBookTest;

TEST_F(ReopenedResultsTest, AReopenedResultsFileShowsTheGraphsPanesAndListsItsWindows) {
  const auto book = environment_.windowsDirectory() / "reopen.xlsx";
  vxkrslts::testing::ExampleBookWithNames(VEXA_SOURCE, book, {{"VexaHasSettings", "=TRUE"}, {"VexaNumIterations", "=300"}});
  const vxkrslts::testing::WindowRun run =
      vxkrslts::testing::RunFromWindow(host_, excel_, VEXA_PROGRAM, book, *probe_, 120000, StartFrom::ResultsWindow);
  ASSERT_TRUE(run.ok) << run.failure;
  const long results = vxkrslts::testing::ProcessOfNamespace("vxkrslts");
  ASSERT_NE(results, 0);
  ASSERT_EQ(probe_->act("graphs", "select\to2_NPV\nclick\tID_NewGraphHisto\nselect\to1_Profit year 1\n"
                                  "click\tID_NewCumulAscendLine\n", 60000), "ok");
  // What the windows show once both graphs are drawn with their panes filled.
  const auto shown = [&](const std::string& name, std::string& text) {
    return vexa::ui::testing::waitUntil(
        [&, k = 0]() mutable {
          text = probe_->snapshot(name + "-" + std::to_string(++k), results).value_or(std::string());
          const auto titles = PaneTitles(text);
          if (titles.size() != 2) return false;
          for (const std::string& title : titles) {
            const auto rows = PaneRows(text, title);
            if (rows.size() < 5 || rows[4].size() < 2 || rows[4][1].empty()) return false;
          }
          if (name == "reopened") Keep(text, name + "-" + std::to_string(k), titles[0], "vexa_open_reopened_graph");
          return true;
        },
        60000);
  };
  std::string before, after;
  ASSERT_TRUE(shown("saved", before)) << before;
  const std::vector<std::string> listed = WindowMenuEntries(before), graphs = PaneTitles(before);

  ASSERT_EQ(probe_->act("save", "click\tID_VexaSave\n", 60000), "ok");
  ASSERT_TRUE(vexa::ui::testing::waitUntil(
      [&] { return std::filesystem::exists(environment_.windowsDirectory() / "reopen.vxr"); }, 60000));
  ASSERT_EQ(probe_->act("new", "click\tID_FileNew\n", 60000), "ok");
  ASSERT_TRUE(vexa::ui::testing::waitUntil(
      [&, k = 0]() mutable {
        const auto text = probe_->snapshot("new-" + std::to_string(++k), results).value_or(std::string());
        return !text.empty() && PaneTitles(text).empty();
      },
      60000));
  ASSERT_EQ(probe_->act("open", "click\tID_VexaOpen\n", 60000), "ok");
  EXPECT_TRUE(shown("reopened", after)) << after;

  ASSERT_EQ(graphs.size(), 2u);
  for (const std::string& title : graphs) {
    SCOPED_TRACE(title);
    const auto saved = PaneRows(before, title), reopened = PaneRows(after, title);
    ASSERT_GE(saved.size(), 12u);
    EXPECT_EQ(reopened, saved);
  }
  const auto summary = snapshotGrid(before, "InputList", TrailingTab::EmptyCell);
  EXPECT_GE(summary.size(), 3u);
  EXPECT_EQ(snapshotGrid(after, "InputList", TrailingTab::EmptyCell), summary) << "the summary list";
  EXPECT_GE(listed.size(), 3u);
  EXPECT_EQ(WindowMenuEntries(after), listed);
}

// A run of two simulations started with the results window's Start: the summary list shows every output and
// input once in each simulation, and a histogram of an output in either simulation names that simulation in its
// window's caption, its pane and (the picture shows it) its main title.
using TwoSimulationRunTest = vxkrslts::testing::OpenBookTest;

TEST_F(TwoSimulationRunTest, TheSummaryListsEveryVariableInBothSimulations) {
  const auto book = environment_.windowsDirectory() / "two.xlsx";
  vxkrslts::testing::ExampleBookWithNames(
      VEXA_SOURCE, book, {{"VexaHasSettings", "=TRUE"}, {"VexaNumIterations", "=200"}, {"VexaNumSimulations", "=2"}});
  const vxkrslts::testing::WindowRun run =
      vxkrslts::testing::RunFromWindow(host_, excel_, VEXA_PROGRAM, book, *probe_, 120000, StartFrom::ResultsWindow);
  ASSERT_TRUE(run.ok) << run.failure;
  const long results = vxkrslts::testing::ProcessOfNamespace("vxkrslts");
  ASSERT_NE(results, 0);
  // The names of the list's rows, each with the number of its rows.
  std::map<std::string, int> listed;
  const bool both = vexa::ui::testing::waitUntil(
      [&, k = 0]() mutable {
        const std::string name = "two-" + std::to_string(++k);
        const auto rows =
            snapshotGrid(probe_->snapshot(name, results).value_or(std::string()), "InputList", TrailingTab::EmptyCell);
        listed.clear();
        for (std::size_t row = 1; row < rows.size(); ++row)
          if (rows[row].size() > 1 && !rows[row][1].empty()) ++listed[rows[row][1]];
        if (listed.empty() || listed.begin()->second != 2) return false;
        Keep(name + "-1.png", "vexa_open_two_simulations_summary");
        return true;
      },
      60000);
  EXPECT_TRUE(both) << "the summary list shows " << (listed.empty() ? 0 : listed.begin()->second)
                    << " rows of " << (listed.empty() ? "nothing" : listed.begin()->first);
  EXPECT_GE(listed.size(), 3u);
  for (const auto& [variable, rows] : listed) EXPECT_EQ(rows, 2) << variable;

  // The output NPV (B15) chosen in the tree, Insert's Histogram, and in the dialog that follows both its
  // simulations, then OK; the two graph windows side by side.
  probe_->post("histograms", "select\to2_NPV\nclick\tID_NewGraphHisto\n");
  EXPECT_EQ(probe_->act("simulations",
                        "choose\tgraphVarList\tB15/ NPV (Sim#1)\nchoose\tgraphVarList\tB15/ NPV (Sim#2)\n"
                        "press\tOK_Button\n",
                        60000),
            "ok");
  ASSERT_EQ(probe_->answer("histograms", 60000), "ok");
  ASSERT_EQ(probe_->act("tile", "click\tID_Tile\n", 60000), "ok");
  // Each window's caption and the heading of its pane's column name the simulation of its graph.
  const std::string graphs = probe_->snapshot("graphs", results).value_or(std::string());
  std::map<std::string, std::string> headings;  // by caption
  std::istringstream lines(graphs);
  for (std::string line; std::getline(lines, line);) {
    const auto fields = QString::fromStdString(line).split('\t');
    if (fields.size() < 4 || fields[0] != "grid" || fields[2] != "statsGrid") continue;
    std::string heading;
    for (int row = 0; row <= 1 && std::getline(lines, line); ++row) heading += line + " ";
    headings[fields[1].toStdString()] = heading;
  }
  ASSERT_EQ(headings.size(), 2u) << graphs;
  int simulation = 0;
  for (const auto& [caption, heading] : headings) {
    SCOPED_TRACE(caption);
    const std::string sim = "Sim#" + std::to_string(++simulation);
    EXPECT_NE(caption.find(sim), std::string::npos);
    EXPECT_NE(heading.find(sim), std::string::npos) << heading;
    EXPECT_EQ(heading.find(simulation == 1 ? "Sim#2" : "Sim#1"), std::string::npos) << heading;
  }
  Keep("graphs-1.png", "vexa_open_two_simulations_graphs");
}

// `vexa open` of the example book of 200 iterations, run from the results window.
class ExampleRunTest : public vxkrslts::testing::OpenBookTest {
 protected:
  // The results program's process once the run has ended, or 0.
  long RunTheExample(const std::filesystem::path& book) {
    vxkrslts::testing::ExampleBookWithNames(VEXA_SOURCE, book,
                                            {{"VexaHasSettings", "=TRUE"}, {"VexaNumIterations", "=200"}});
    const vxkrslts::testing::WindowRun run =
        vxkrslts::testing::RunFromWindow(host_, excel_, VEXA_PROGRAM, book, *probe_, 120000, StartFrom::ResultsWindow);
    EXPECT_TRUE(run.ok) << run.failure;
    return run.ok ? vxkrslts::testing::ProcessOfNamespace("vxkrslts") : 0;
  }
};

// In the statistics pane of a histogram in `vexa open` the user types a right probability below the left one:
// the two delimiters swap, the rows "Left P" and "Right P" show them so, and the pane's pop-up menu opens at a
// right-click and stays open.
using GraphPaneProcessTest = ExampleRunTest;

TEST_F(GraphPaneProcessTest, ARightProbabilityTypedBelowTheLeftOneSwapsTheDelimiters) {
  const auto book = environment_.windowsDirectory() / "pane.xlsx";
  const long results = RunTheExample(book);
  ASSERT_NE(results, 0);
  ASSERT_EQ(probe_->act("histogram", "select\to2_NPV\nclick\tID_NewGraphHisto\n", 60000), "ok");
  const auto pane = [&](const std::string& name) {
    return snapshotGrid(probe_->snapshot(name, results).value_or(std::string()), "statsGrid", TrailingTab::EmptyCell);
  };
  const auto before = pane("pane-as-drawn");
  ASSERT_GT(before.size(), 13u);
  ASSERT_GT(before[11].size(), 1u);
  EXPECT_EQ(before[11][0], "Left P");
  EXPECT_EQ(before[11][1], "5%");
  EXPECT_EQ(before[13][1], "95%");
  ASSERT_EQ(probe_->act("typed", "cell\tstatsGrid\t1\t13\t3%\n", 60000), "ok");
  const auto after = pane("pane-typed");
  ASSERT_GT(after.size(), 15u);
  EXPECT_EQ(after[11][1], "3%");
  EXPECT_EQ(after[13][1], "5%");
  EXPECT_EQ(after[15][1], "2%") << "Diff. P";
  EXPECT_EQ(probe_->act("popup", "rightclick\tstatsGrid\t1\t3\n", 60000), "ok");
  Keep("pane-typed-1.png", "vexa_open_graph_pane_typed_delimiters");
}

// A probability target typed into the detailed statistics in `vexa open`: its value, a percentile of the values
// kept as Singles, shows the digits the Single holds (at most nine significant ones), not the binary expansion the
// Double of that Single spells ("119222.4296875"); so also when the window is opened again and fills from what it
// kept.
using TypedTargetProcessTest = ExampleRunTest;

TEST_F(TypedTargetProcessTest, ATargetsValueShowsTheDigitsItsSingleHolds) {
  const auto book = environment_.windowsDirectory() / "target.xlsx";
  const long results = RunTheExample(book);
  ASSERT_NE(results, 0);
  // The first target's value (column 2, NPV; row 39 the value, row 40 the probability) once it is worked out.
  const auto value = [&](const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    vexa::ui::testing::waitUntil(
        [&, k = 0]() mutable {
          rows = snapshotGrid(probe_->snapshot(name + "-" + std::to_string(++k), results).value_or(std::string()),
                              "Stats_Grid", TrailingTab::EmptyCell);
          return rows.size() > 40 && rows[39].size() > 2 && !rows[39][2].empty();
        },
        60000);
    return rows.size() > 40 && rows[39].size() > 2 ? rows[39][2] : std::string("<no target>");
  };
  const auto significantDigits = [](const std::string& text) {
    const std::string digits = text.substr(0, text.find_first_of("Ee"));
    const auto first = digits.find_first_of("123456789");
    const auto last = digits.find_last_of("123456789");
    if (first == std::string::npos) return std::ptrdiff_t{0};
    return std::count_if(digits.begin() + first, digits.begin() + last + 1,
                         [](char c) { return c >= '0' && c <= '9'; });
  };
  ASSERT_EQ(probe_->act("detailed", "click\tID_NewDetailedStatisticsWindow\n", 60000), "ok");
  ASSERT_EQ(probe_->act("typed", "activate\tDetailed Statistics\ncell\tStats_Grid\t2\t40\t37\n", 60000), "ok");
  const std::string typed = value("typed");
  EXPECT_LE(significantDigits(typed), 9) << typed;
  // Closed by Ctrl+F4 in its grid, and opened again.
  ASSERT_EQ(probe_->act("close", "drag\tStats_Grid\t2\t5\t2\t5\nkey\tCtrl+F4\n", 60000), "ok");
  ASSERT_EQ(probe_->act("again", "click\tID_NewDetailedStatisticsWindow\n", 60000), "ok");
  const std::string again = value("again");
  EXPECT_LE(significantDigits(again), 9) << again;
  EXPECT_EQ(again, typed);
}

// The summary list and the detailed grid in `vexa open`, by the user's own input: targets typed and filled down;
// a target dropped by Delete over its cells (gone when the window is shown again); the grids' pop-ups that stay
// open (the data and sensitivity windows' too); a scenario typed into the detailed grid worked out in the open
// scenario window; View › Toolbars › Reset; Ctrl+PgDown from the sheet tabs.
using StatisticsGridsProcessTest = vxkrslts::testing::OpenBookTest;

TEST_F(StatisticsGridsProcessTest, TargetsFilledAndDeletedScenariosTypedAndPopUpsByTheUsersInput) {
  const auto book = environment_.windowsDirectory() / "detailed.xlsx";
  vxkrslts::testing::ExampleBookWithNames(VEXA_SOURCE, book, {{"VexaHasSettings", "=TRUE"}, {"VexaNumIterations", "=200"}});
  const vxkrslts::testing::WindowRun run =
      vxkrslts::testing::RunFromWindow(host_, excel_, VEXA_PROGRAM, book, *probe_, 120000, StartFrom::ResultsWindow);
  ASSERT_TRUE(run.ok) << run.failure;
  const long results = vxkrslts::testing::ProcessOfNamespace("vxkrslts");
  ASSERT_NE(results, 0);
  // The rows of the grid `grid` once `ready` holds for them; the snapshot they were read from is kept in `shot`.
  std::string shot, shotName;
  const auto rowsWhen = [&](const std::string& name, const std::string& grid,
                            const std::function<bool(const std::vector<std::vector<std::string>>&)>& ready) {
    std::vector<std::vector<std::string>> rows;
    vexa::ui::testing::waitUntil(
        [&, k = 0]() mutable {
          shotName = name + "-" + std::to_string(++k);
          shot = probe_->snapshot(shotName, results).value_or(std::string());
          rows = snapshotGrid(shot, grid, TrailingTab::EmptyCell);
          return ready(rows);
        },
        60000);
    return rows;
  };
  const auto cell = [](const std::vector<std::vector<std::string>>& rows, std::size_t row, std::size_t col) {
    return row < rows.size() && col < rows[row].size() ? rows[row][col] : std::string("<none>");
  };

  // The summary list: "25%" typed into "p1" of row 2 and filled down over rows 2 to 4 by a drag and Edit › Fill
  // Down; a drag over the read-only "Minimum" leaves Fill Down off; the list's pop-up stays open.
  ASSERT_EQ(probe_->act("p1", "activate\tSummary Statistics\ncell\tInputList\t10\t2\t25%\n", 60000), "ok");
  ASSERT_EQ(probe_->act("filldown", "drag\tInputList\t10\t2\t10\t4\nmenu\tEdit › Fill Down\n", 60000), "ok");
  auto rows = rowsWhen("filled", "InputList", [&](const auto& r) { return cell(r, 4, 10) == "25%"; });
  for (std::size_t row = 2; row <= 4; ++row) {
    EXPECT_EQ(cell(rows, row, 10), "25%") << row;
    EXPECT_EQ(cell(rows, row, 14), "70%") << row;
  }
  Keep(shot, shotName, "VEXA - Results", "vexa_open_summary_filled_down");
  ASSERT_EQ(probe_->act("minimum", "drag\tInputList\t6\t1\t6\t3\n", 60000), "ok");
  const auto tools = vexa::ui::testing::snapshotTools(probe_->snapshot("minimum", results).value_or(std::string()));
  ASSERT_TRUE(tools.count("ID_FillDown"));
  EXPECT_FALSE(tools.at("ID_FillDown").enabled) << "no Fill Down over the minimums";
  EXPECT_EQ(probe_->act("listpopup", "rightclick\tInputList\t7\t2\nkey\tEsc\n", 60000), "ok");

  // The detailed grid. (Each file of steps is taken by the program that shows all it names: a window is opened by
  // one file and worked in by the next.)
  ASSERT_EQ(probe_->act("detailed", "click\tID_NewDetailedStatisticsWindow\n", 60000), "ok");
  ASSERT_EQ(probe_->act("target", "activate\tDetailed Statistics\ncell\tStats_Grid\t1\t40\t50\n", 60000), "ok");
  rows = rowsWhen("typed", "Stats_Grid", [&](const auto& r) { return cell(r, 40, 1) == "50%"; });
  ASSERT_EQ(cell(rows, 40, 1), "50%");
  ASSERT_NE(cell(rows, 39, 1), "");

  ASSERT_EQ(probe_->act("delete", "drag\tStats_Grid\t1\t39\t1\t40\nkey\tDel\ndrag\tStats_Grid\t1\t46\t1\t46\n"
                                  "key\tCtrl+F4\n", 60000), "ok");
  ASSERT_EQ(probe_->act("again", "click\tID_NewDetailedStatisticsWindow\n", 60000), "ok");
  rows = rowsWhen("deleted", "Stats_Grid", [&](const auto& r) { return r.size() > 40; });
  EXPECT_EQ(cell(rows, 39, 1), "") << "the target is gone";
  EXPECT_EQ(cell(rows, 40, 1), "");

  EXPECT_EQ(probe_->act("popup", "activate\tDetailed Statistics\nrightclick\tStats_Grid\t1\t6\nkey\tEsc\n", 60000), "ok");

  // With the summary window closed, the scenario window's grid is the one "InputList" shown.
  ASSERT_EQ(probe_->act("scenarios", "activate\tSummary Statistics\nkey\tCtrl+F4\nclick\tID_NewScenariosWindow\n", 60000), "ok");
  ASSERT_EQ(probe_->act("scenario", "activate\tDetailed Statistics\ncell\tStats_Grid\t1\t36\t>80%\n", 60000), "ok");
  ASSERT_EQ(probe_->act("shown", "activate\tScenario Analysis\n", 60000), "ok");
  rows = rowsWhen("scenario", "InputList",
                  [&](const auto& r) { return r.size() > 1 && std::count(r[1].begin(), r[1].end(), ">80%") > 0; });
  ASSERT_GT(rows.size(), 1u);
  EXPECT_EQ(std::count(rows[1].begin(), rows[1].end(), ">80%"), 3) << "the three columns of output 1's scenario 1";
  Keep(shot, shotName, "VEXA - Results", "vexa_open_scenario_typed_in_detailed_grid");

  EXPECT_EQ(probe_->act("reset", "menu\tView › Toolbars › Reset\n", 60000), "ok");

  // View › Explorer and View › Status Bar: the first choice hides what they name and clears the tick, the
  // second brings both back.
  const auto statusBars = [](const std::string& snapshot) {
    std::size_t found = 0;
    for (std::size_t at = snapshot.find("status\t"); at != std::string::npos; at = snapshot.find("\nstatus\t", at + 1))
      ++found;
    return found;
  };
  const std::size_t shownBars = statusBars(probe_->snapshot("bars", results).value_or(std::string()));
  ASSERT_GT(shownBars, 0u);
  struct ViewCase {
    const char* path;
    const char* tool;
    std::size_t barsHidden;
  };
  for (const ViewCase& c :
       {ViewCase{"View › Explorer", "ID_ViewExplorer", 0}, ViewCase{"View › Status Bar", "ID_ViewStatusBar", 1}}) {
    SCOPED_TRACE(c.path);
    const std::string name = std::string(c.tool).substr(3);
    ASSERT_EQ(probe_->act(name + "-off", std::string("menu\t") + c.path + "\n", 60000), "ok");
    shot = probe_->snapshot(name + "-hidden", results).value_or(std::string());
    EXPECT_FALSE(vexa::ui::testing::snapshotTools(shot).at(c.tool).checked);
    EXPECT_EQ(statusBars(shot), shownBars - c.barsHidden);
    Keep(shot, name + "-hidden", "VEXA - Results", "vexa_open_" + name + "_hidden");
    ASSERT_EQ(probe_->act(name + "-on", std::string("menu\t") + c.path + "\n", 60000), "ok");
    shot = probe_->snapshot(name + "-shown", results).value_or(std::string());
    EXPECT_TRUE(vexa::ui::testing::snapshotTools(shot).at(c.tool).checked);
    EXPECT_EQ(statusBars(shot), shownBars);
  }

  // The pop-ups of the data and sensitivity windows stay open too (each the one grid of its name shown).
  ASSERT_EQ(probe_->act("data", "activate\tDetailed Statistics\nkey\tCtrl+F4\nclick\tID_NewDataWindow\n", 60000), "ok");
  EXPECT_EQ(probe_->act("datapopup", "activate\tData\nrightclick\tStats_Grid\t1\t2\nkey\tEsc\n", 60000), "ok");
  ASSERT_EQ(probe_->act("sensitivity", "activate\tScenario Analysis\nkey\tCtrl+F4\nclick\tID_NewSensitivityWindow\n",
                        60000), "ok");
  EXPECT_EQ(probe_->act("sensitivitypopup", "activate\tSensitivity Analysis\nrightclick\tInputList\t4\t1\nkey\tEsc\n",
                        60000), "ok");

  // A click on "Tab 2" leaves the windows of tab 1; Ctrl+PgDown from the tab strip (to the lower index) brings them
  // back.
  ASSERT_EQ(probe_->act("tab2", "tab\tTab 2\n", 60000), "ok");
  rows = rowsWhen("tab2", "InputList", [](const auto& r) { return r.empty(); });
  EXPECT_TRUE(rows.empty()) << "the sensitivity window of tab 1 stays in sight";
  ASSERT_EQ(probe_->act("tab1", "key\tCtrl+PgDown\n", 60000), "ok");
  rows = rowsWhen("tab1", "InputList", [](const auto& r) { return !r.empty(); });
  EXPECT_FALSE(rows.empty()) << "the sensitivity window of tab 1 did not come back";

  // The tab strip's pop-up by right-clicks, its entries chosen by their captions: Insert puts "Tab 9" before the
  // active tab, Rename names it as answered, Delete takes it once the question is answered OK.
  ASSERT_EQ(probe_->act("insert", "rightclick\tTab 1\nmenu\tInsert\n", 60000), "ok");
  std::ofstream(probe_->folder() / "answers.txt") << "Costs\n";
  ASSERT_EQ(probe_->act("rename", "rightclick\tTab 9\nmenu\tRename\n", 60000), "ok");
  ASSERT_EQ(probe_->act("renamed", "tab\tCosts\n", 60000), "ok");
  shot = probe_->snapshot("renamed", results).value_or(std::string());
  Keep(shot, "renamed", "VEXA - Results", "vexa_open_tab_renamed");
  std::ofstream(probe_->folder() / "buttons.txt") << "OK\n";
  // (A step after the delete that names the tab finds it gone.)
  EXPECT_EQ(probe_->act("delete-tab", "rightclick\tCosts\nmenu\tDelete\ntab\tCosts\n", 60000),
            "failed: Costs is not shown");
  EXPECT_NE(vexa::ui::testing::readFile(probe_->folder() / "boxes.txt").find("permanently deleted"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(ResultsAndModelWindow, WindowRunProcessTest,
                         ::testing::Values(StartFrom::ResultsWindow, StartFrom::ModelWindow),
                         [](const ::testing::TestParamInfo<StartFrom>& info) {
                           return info.param == StartFrom::ResultsWindow ? "ResultsWindowStart"
                                                                         : "ModelWindowStartSimulation";
                         });

}  // namespace
