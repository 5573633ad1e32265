// A results file with graph windows of every kind, saved after a run in `vexa open` (File > Save: the file and
// the engine's data of the run beside it), opened by a results program started afresh (File > Open of the book's
// results file), and saved again: the second file holds the bytes of the first, also after OK, unchanged, in each
// graph's format dialog. The reopened windows show what they showed when the file was saved: every grid's
// figures, the graphs' delimiters and statistics. A file whose engine data are gone is shown as far as its own
// figures go, and saved again as it was.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>

#include "open_and_simulate.h"
#include "open_book_test.h"
#include "same_bytes.h"
#include "window_run.h"

namespace {

using vexa::automation::call;
using vexa::automation::Variant;
using vexa::ui::testing::snapshotGrid;
using vexa::ui::testing::snapshotTools;
using vexa::ui::testing::TrailingTab;
using vexa::ui::testing::waitUntil;
using vxkrslts::testing::ExpectSameBytes;

// The book's cells as a CSV text: three collected inputs, an output of its own and two of a range ("Years").
std::string BookText() {
  return "\"=VexaNormal(100,10,VexaName(\"\"Demand\"\"),VexaCollect())\","
         "\"=VexaUniform(2,4,VexaName(\"\"Price\"\"),VexaCollect())\","
         "\"=VexaTriang(10,20,40,VexaName(\"\"Cost\"\"),VexaCollect())\"\n"
         "\"=VexaOutput(\"\"Profit\"\")+A1*B1-C1\","
         "\"=VexaOutput(\"\"Year 1\"\",\"\"Years\"\",1)+A1*B1\","
         "\"=VexaOutput(\"\"Year 2\"\",\"\"Years\"\",2)+A1*B1*1.1\"\n";
}

// The grids of the windows on show, by the title of their window and their own name, with their cells.
using Grids = std::map<std::pair<std::string, std::string>, std::vector<QStringList>>;

// A program that read the engine's data with the file shows every grid as it was when the file was saved: the
// summary and detailed statistics, the graphs' statistics panes with their delimiters, the data and scenario
// windows. The sensitivity window ranks the inputs for the output selected when it is filled, which the file
// does not keep: its inputs come back with figures.
void ExpectTheSavedGrids(const Grids& made, const Grids& opened) {
  for (const auto& [window, rows] : made) {
    SCOPED_TRACE(window.first + " " + window.second);
    const auto again = opened.find(window);
    ASSERT_NE(again, opened.end()) << "a grid the reopened windows do not show";
    ASSERT_EQ(again->second.size(), rows.size());
    if (window.first == "Sensitivity Analysis") {
      for (std::size_t row = 1; row < rows.size(); ++row)
        EXPECT_TRUE(again->second[row].size() > 4 && !again->second[row][4].isEmpty()) << "row " << row;
      continue;
    }
    for (std::size_t row = 0; row < rows.size(); ++row)
      EXPECT_EQ(again->second[row].join('\t').toStdString(), rows[row].join('\t').toStdString()) << "row " << row;
  }
  EXPECT_EQ(opened.size(), made.size());
}

// The engine of a program that read the file without the engine's data has not got the run's values: its windows
// show no figure that is not the run's. Every figure in a grid the reopened windows show (graphs' statistics
// panes, the tornado's Sens. page, the report windows) is one the same column of that window showed when the file
// was saved; the statistics of the graphs' panes are empty; the report windows the tabs show are filled, as far as
// the file's figures go.
void ExpectOnlyTheRunsFigures(const Grids& made, const Grids& opened) {
  for (const auto& [window, rows] : opened) {
    SCOPED_TRACE(window.first + " " + window.second);
    const auto before = made.find(window);
    ASSERT_NE(before, made.end()) << "a grid the saved windows did not show";
    for (std::size_t row = 0; row < rows.size(); ++row)
      for (qsizetype col = 0; col < rows[row].size(); ++col) {
        // Texts that are no figure (names, cells, headings) are free; a figure is one of the same column when the
        // file was saved (a ranking may list the rows in another order).
        static const QRegularExpression figure("^[-+]?[0-9.,]+(E[-+]?[0-9]+)?%?$|Infinity|Calc|Error");
        const QString& cell = rows[row][col];
        if (!figure.match(cell).hasMatch()) continue;
        const bool same = std::any_of(before->second.begin(), before->second.end(),
                                      [&](const QStringList& saved) { return col < saved.size() && saved[col] == cell; });
        EXPECT_TRUE(same) << "row " << row << " column " << col << ": " << cell.toStdString();
      }
    // The scenario window lists its definitions and inputs again, without figures.
    if (window.first == "Scenario Analysis") {
      EXPECT_EQ(rows.size(), before->second.size());
    }
    // The pane's Minimum, Mean and Maximum (rows 2 to 4) of each variable's column.
    if (window.second == "statsGrid" && rows.size() > 4 && rows[2].size() > 1 && rows[2][0] == "Minimum") {
      for (std::size_t row = 2; row <= 4; ++row) EXPECT_EQ(rows[row][1], "") << rows[row][0].toStdString();
    }
  }
}

// A graph drawn again from the points the file kept shows the curve it showed when the file was saved: in the
// two pictures of its window, the curve's colour (the default curve colour of a filled curve, an overlay's own of
// its line) covers the same pixels, apart from what only the saved one shows in that colour (the mean marker's
// text, the delimiters' probability bar) and what its mean markers' labels cover: a thin line that runs under a
// label box loses up to half of its pixels in one picture (the label's own text adds more), where a curve drawn
// from other points (its tail alone, another scale) loses nearly all of them.
void ExpectTheSameCurve(const std::filesystem::path& saved, const std::filesystem::path& again, QColor wanted,
                        int leastPixels) {
  const QImage made(QString::fromStdString(saved.string())), shown(QString::fromStdString(again.string()));
  ASSERT_FALSE(made.isNull());
  ASSERT_EQ(shown.size(), made.size());
  const auto curve = [&](const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    const int distance = std::abs(c.red() - wanted.red()) + std::abs(c.green() - wanted.green()) +
                         std::abs(c.blue() - wanted.blue());
    return distance < 60;
  };
  int inMade = 0, inShown = 0, inBoth = 0;
  for (int y = 0; y < made.height(); ++y)
    for (int x = 0; x < made.width(); ++x) {
      const bool m = curve(made, x, y), s = curve(shown, x, y);
      inMade += m;
      inShown += s;
      inBoth += m && s;
    }
  ASSERT_GT(inMade, leastPixels) << "the curve in the saved graph";
  EXPECT_GT(inBoth, 0.45 * inMade) << inBoth << " of " << inMade << " pixels of the saved curve shown again";
  EXPECT_GT(inBoth, 0.65 * inShown) << inBoth << " of " << inShown << " pixels shown again where the saved curve was";
}

// The colours the graphs draw in: the display defaults' curve colour and the first overlay's.
const QColor kCurveColour(0x80, 0, 0), kFirstOverlayColour(0, 0x80, 0);

class ResultsFileProcessTest : public vxkrslts::testing::OpenBookTest {
 protected:
  // The results program of the present `vexa open`, once it shows its window.
  long ResultsProgram() {
    long pid = 0;
    waitUntil([&] { return (pid = vxkrslts::testing::ProcessOfNamespace("vxkrslts")) != 0; }, 60000);
    return pid;
  }
  // A snapshot of the results program's windows; its picture kept as `picture` when one is named.
  std::string Snapshot(const std::string& name, const std::string& picture = {}) {
    const std::string text = probe_->snapshot(name, results_).value_or(std::string());
    if (!picture.empty()) Keep(name + "-1.png", picture);
    return text;
  }
  // The tree's node of each output and input by name, from the summary window's list ("Output 1", "Profit").
  std::map<std::string, std::string> NodesByName() {
    std::map<std::string, std::string> nodes;
    waitUntil(
        [&, k = 0]() mutable {
          const auto rows =
              snapshotGrid(Snapshot("summary-" + std::to_string(++k)), "InputList", TrailingTab::EmptyCell);
          nodes.clear();
          for (const auto& row : rows) {
            if (row.size() < 2) continue;
            for (const auto& [label, prefix] : {std::pair<std::string, std::string>{"Output ", "o"}, {"Input ", "i"}})
              if (row[0].starts_with(label)) nodes[row[1]] = prefix + row[0].substr(label.size()) + "_" + row[1];
          }
          return nodes.size() == 6;
        },
        60000);
    return nodes;
  }
  std::string Act(const std::string& name, const std::string& steps) { return probe_->act(name, steps, 60000); }
  // The cells of every grid on show in a snapshot, by the title of its window and its own name.
  static Grids GridsOf(const std::string& snapshot) {
    Grids grids;
    std::istringstream lines(snapshot);
    for (std::string line; std::getline(lines, line);) {
      const auto fields = QString::fromStdString(line).split('\t');
      if (fields.size() < 4 || fields[0] != "grid") continue;
      auto& rows = grids[{fields[1].toStdString(), fields[2].toStdString()}];
      for (int row = 0; row <= fields[3].toInt() && std::getline(lines, line); ++row)
        rows.push_back(QString::fromStdString(line).split('\t'));
    }
    return grids;
  }
  // The titles of the graph windows on show, each with its statistics pane, in the snapshot `name`; the grids
  // on show kept in `grids`.
  std::vector<std::string> GraphTitles(const std::string& name, const std::string& picture, Grids& grids) {
    std::vector<std::string> titles;
    const std::string snapshot = Snapshot(name, picture);
    std::istringstream lines(snapshot);
    for (std::string line; std::getline(lines, line);) {
      const auto fields = QString::fromStdString(line).split('\t');
      if (fields.size() > 2 && fields[0] == "grid" && fields[2] == "statsGrid")
        titles.push_back(fields[1].toStdString());
    }
    grids.merge(GridsOf(snapshot));
    return titles;
  }
  // Saves the results with File > Save of the results window: the book's results file, written anew.
  void SaveFromFileMenu(const std::string& name, const std::filesystem::path& results) {
    std::error_code error;
    std::filesystem::remove(results, error);
    ASSERT_EQ(Act(name, "click\tID_VexaSave\n"), "ok");
    ASSERT_TRUE(
        waitUntil([&] { return std::filesystem::exists(results) && std::filesystem::file_size(results) > 0; }, 60000));
  }
  // A fresh `vexa open` of the book, with no run, whose File > Open reads the book's results file: saved again,
  // the file holds the bytes of `saved`.
  void OpenAndSaveAgain(const std::string& name, const std::filesystem::path& book,
                        const std::filesystem::path& results, const std::filesystem::path& saved) {
    ASSERT_TRUE(OpenBook(book));
    results_ = ResultsProgram();
    ASSERT_NE(results_, 0);
    // The fresh programs may take minutes to show their windows on a busy machine.
    ASSERT_TRUE(waitUntil([&] { return Act(name + "-open", "click\tID_VexaOpen\n") == "ok"; }, 300000));
    ASSERT_NO_FATAL_FAILURE(SaveFromFileMenu(name + "-save", results));
    SCOPED_TRACE("saved unchanged");
    ExpectSameBytes(saved, results);
  }
  void Exit() {
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit", false}), Variant(true));
    excel_.reset();
    EXPECT_TRUE(host_.waitForFinished(60000));
    ASSERT_TRUE(waitUntil([] { return vxkrslts::testing::ProcessOfNamespace("vxkrslts") == 0; }, 60000));
  }

  long results_ = 0;
};

TEST_F(ResultsFileProcessTest, AFreshResultsProgramSavesAFileWithGraphWindowsAsItWasSaved) {
  const auto book = environment_.windowsDirectory() / "plan.csv";
  std::ofstream(book) << BookText();
  const auto results = environment_.windowsDirectory() / "plan.vxr";
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_AsyncStartSimulation"));
  ASSERT_TRUE(waitUntil([&] { return !call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}).isEmpty(); }, 300000));
  ASSERT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}), Variant(0.0));
  results_ = ResultsProgram();
  ASSERT_NE(results_, 0);
  const std::map<std::string, std::string> nodes = NodesByName();
  ASSERT_EQ(nodes.size(), 6u);

  // Graphs of each kind the Insert menu offers, made from the tree's selection, and the report windows, on two
  // sheet tabs; some of the graphs changed as their windows allow: a typed axis range, delimiters moved to typed
  // probabilities.
  struct Window {
    const char* variable;
    const char* tool;
    const char* changes;
    const char* overlay = "";  // a variable put over the graph from the tree's pop-up menu
    // Steps in the graph's format dialog, then OK: each line on its own, as a page chosen shows its controls.
    std::vector<std::string> format = {};
  };
  const std::vector<Window> tabs[] = {
      {
          {"Profit", "ID_NewGraphHisto", "type\tID_XMin\t100\nenter\tID_XMin\ntype\tID_XMax\t500\nenter\tID_XMax\n"},
          {"Profit", "ID_NewCumulAscendLine", "type\tID_P1\t10\nenter\tID_P1\ntype\tID_P2\t80\nenter\tID_P2\n"},
          {"Profit", "ID_NewCumulDescendLine", ""},
          {"Year 1", "ID_NewGraphArea", ""},
          {"Year 2", "ID_NewGraphHistoFitted", ""},
          // Bars with a fitted curve over them, whose 200 points are more than the bars'; without the mean labels,
          // which a file without its engine data does not show.
          {"Year 1",
           "ID_NewGraphHisto",
           "",
           "Year 2",
           {"tab\tStyle", "choose\tComboHistoOptions(2)\tSpline Fit", "tab\tTitles",
            "press\tCheckDisplayExpectedValue"}},
          {"Year 1", "ID_NewGraphCumulAscendArea", ""},
          {"Year 2", "ID_NewGraphCumulDescendArea", ""},
      },
      {
          {"Demand", "ID_NewGraphHisto", ""},
          {"Profit", "ID_NewGraphTornado", ""},
          {"Year 1", "ID_SummaryGraph", ""},
          {"Profit", "ID_NewDetailedStatisticsWindow", ""},
          {"Profit", "ID_NewDataWindow", ""},
          {"Profit", "ID_NewSensitivityWindow", ""},
          {"Profit", "ID_NewScenariosWindow", ""},
      },
  };
  const char* const tabCaptions[] = {"Tab 1", "Tab 2"};
  // The graphs drawn as filled curves or bars.
  const std::set<std::string> filledTools = {"ID_NewGraphHisto", "ID_NewGraphArea", "ID_NewGraphHistoFitted",
                                             "ID_NewGraphCumulAscendArea", "ID_NewGraphCumulDescendArea"};
  std::vector<std::vector<std::string>> graphTitles;
  Grids madeGrids[2];
  for (int tab = 0; tab < 2; ++tab) {
    ASSERT_EQ(Act("tab-" + std::to_string(tab), std::string("tab\t") + tabCaptions[tab] + "\n"), "ok");
    for (const Window& w : tabs[tab]) {
      SCOPED_TRACE(w.tool);
      const std::string name = std::string(w.tool) + "-" + w.variable;
      EXPECT_EQ(Act("make-" + name, "select\t" + nodes.at(w.variable) + "\nclick\t" + w.tool + "\n"), "ok");
      if (*w.changes) {
        EXPECT_EQ(Act("change-" + name, w.changes), "ok");
      }
      if (*w.overlay) {
        EXPECT_EQ(Act("overlay-" + name, "popup\t" + nodes.at(w.overlay) + "\nclick\tID_AddOverlay\n"), "ok");
      }
      if (!w.format.empty()) {
        probe_->post("format-" + name, "click\tID_GraphFormat\n");
        for (std::size_t k = 0; k < w.format.size(); ++k)
          EXPECT_EQ(Act("format-" + std::to_string(k) + "-" + name, w.format[k] + "\n"), "ok") << w.format[k];
        EXPECT_EQ(Act("format-ok-" + name, "press\tCommandOK\n"), "ok");
        EXPECT_EQ(probe_->answer("format-" + name, 60000), "ok");
      }
    }
    const std::vector<std::string> titles = GraphTitles(
        "made-" + std::to_string(tab), "vxkrslts_results_file_graphs_saved_" + std::to_string(tab + 1), madeGrids[tab]);
    graphTitles.push_back(titles);
    // The graphs of the first tab pictured as they were made (activated in the order they were made, which the
    // tab keeps).
    for (std::size_t k = 0; tab == 0 && k < titles.size(); ++k) {
      ASSERT_EQ(Act("made-activate-" + titles[k], "activate\t" + titles[k] + "\n"), "ok");
      Snapshot("made-shown-" + titles[k], "vxkrslts_results_file_made_graph_" + std::to_string(k));
    }
    // The last of them (a descending cumulative area) drawn again from the engine's values by OK in its format
    // dialog: its control holds the points of that draw, not of a redraw, when the file is saved.
    if (tab == 0) {
      probe_->post("made-format", "click\tID_GraphFormat\n");
      EXPECT_EQ(Act("made-ok", "press\tCommandOK\n"), "ok");
      EXPECT_EQ(probe_->answer("made-format", 60000), "ok");
    }
  }
  ASSERT_EQ(graphTitles[0].size() + graphTitles[1].size(), 11u) << "the graph windows, each on its tab";
  ASSERT_NO_FATAL_FAILURE(SaveFromFileMenu("save", results));
  const auto saved = environment_.windowsDirectory() / "saved.vxr";
  std::filesystem::copy_file(results, saved);
  const auto engineData = environment_.windowsDirectory() / "plan.SID";
  {
    SCOPED_TRACE("a save whose engine data cannot be written leaves the file and the data saved before");
    const auto savedData = environment_.windowsDirectory() / "saved.SID";
    std::filesystem::copy_file(engineData, savedData);
    const auto passing = environment_.windowsDirectory() / "plan.SID.saving";
    std::filesystem::create_directory(passing);
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Save", results.string()}), Variant(false));
    std::filesystem::remove(passing);
    ExpectSameBytes(saved, results);
    ExpectSameBytes(savedData, engineData);
  }
  ASSERT_NO_FATAL_FAILURE(Exit());

  // A fresh vexa open of the book, with no run: File > Open reads the book's results file and the engine's data.
  ASSERT_NO_FATAL_FAILURE(OpenAndSaveAgain("again", book, results, saved));

  // Each tab shows its graphs and report windows again as they were saved.
  const auto shownAgain = [&](const std::string& step, bool withEngineData) {
    int formatted = 0;
    const std::vector<std::string> reportsAfterGraphs[] = {
        {}, {"Detailed Statistics", "Data", "Sensitivity Analysis", "Scenario Analysis"}};
    for (int tab = 0; tab < 2; ++tab) {
      ASSERT_EQ(Act(step + "-tab-" + std::to_string(tab), std::string("tab\t") + tabCaptions[tab] + "\n"), "ok");
      Grids openedGrids;
      const std::vector<std::string> titles =
          GraphTitles(step + "-" + std::to_string(tab),
                      "vxkrslts_results_file_" + step + "_graphs_" + std::to_string(tab + 1), openedGrids);
      EXPECT_EQ(titles, graphTitles[tab]) << tabCaptions[tab];
      if (withEngineData)
        ExpectTheSavedGrids(madeGrids[tab], openedGrids);
      else
        ExpectOnlyTheRunsFigures(madeGrids[tab], openedGrids);
      for (const std::string& title : titles) {
        SCOPED_TRACE(title);
        ASSERT_EQ(Act(step + "-activate-" + title, "activate\t" + title + "\n"), "ok");
        // Each graph pictured as it came back.
        const std::string picture = "vxkrslts_results_file_" + step + "_graph_" + std::to_string(formatted);
        Snapshot(step + "-shown-" + title, picture);
        // The filled curves and the overlay's line of the first tab as they were made.
        if (tab == 0 && std::size_t(formatted) < tabs[0].size()) {
          const auto dir = vexa::ui::testing::screenshotDirectory();
          const auto made = dir / ("vxkrslts_results_file_made_graph_" + std::to_string(formatted) + ".png");
          const Window& w = tabs[0][static_cast<std::size_t>(formatted)];
          if (filledTools.contains(w.tool)) ExpectTheSameCurve(made, dir / (picture + ".png"), kCurveColour, 2000);
          if (*w.overlay) ExpectTheSameCurve(made, dir / (picture + ".png"), kFirstOverlayColour, 150);
        }
        ++formatted;
        // Without the engine's data OK, unchanged, in the format dialog of each leaves the file as it was.
        if (withEngineData) continue;
        probe_->post(step + "-format-" + title, "click\tID_GraphFormat\n");
        EXPECT_EQ(Act(step + "-ok-" + title, "press\tCommandOK\n"), "ok");
        EXPECT_EQ(probe_->answer(step + "-format-" + title, 60000), "ok");
      }
      // The report windows made after the graphs activated again after them: a tab keeps its windows in the order
      // they were activated.
      for (const std::string& title : reportsAfterGraphs[tab])
        ASSERT_EQ(Act(step + "-activate-" + title, "activate\t" + title + "\n"), "ok");
    }
  };
  shownAgain("opened", true);
  ASSERT_NO_FATAL_FAILURE(Exit());

  // The same file without the engine's data beside it: its windows show the figures the file holds.
  std::filesystem::remove(engineData);
  ASSERT_NO_FATAL_FAILURE(OpenAndSaveAgain("alone", book, results, saved));
  shownAgain("alone", false);
  Snapshot("formatted", "vxkrslts_results_file_graphs_formatted");
  ASSERT_NO_FATAL_FAILURE(SaveFromFileMenu("formatted-save", results));
  {
    SCOPED_TRACE("saved after OK in each format dialog");
    ExpectSameBytes(saved, results);
  }
  EXPECT_TRUE(std::filesystem::exists(engineData));
  EXPECT_FALSE(std::filesystem::exists(environment_.windowsDirectory() / "plan.SID.saving"));
  Exit();
}

// File > New after a run with a graph, and a run of the book again: the graph made then, its delimiters typed,
// comes back from File > Save, New, Open as it was saved, alone: the graph of the results cleared by New, whose
// window and caption it had, does not come back in its place.
TEST_F(ResultsFileProcessTest, AGraphMadeAfterNewComesBackAloneAsSaved) {
  const auto book = environment_.windowsDirectory() / "plan.csv";
  std::ofstream(book) << BookText();
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_AsyncStartSimulation"));
  ASSERT_TRUE(waitUntil([&] { return !call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}).isEmpty(); }, 300000));
  results_ = ResultsProgram();
  ASSERT_NE(results_, 0);
  ASSERT_EQ(Act("first", "select\t" + NodesByName().at("Profit") + "\nclick\tID_NewGraphHisto\n"), "ok");
  ASSERT_EQ(Act("new", "click\tID_FileNew\n"), "ok");
  // The click returns once the add-in workbook has cleared the run's status; the run's results are on show once
  // it is there again. (The tree lists the run's variables from the run's start: a graph made before the run's
  // end shows no statistics until then.)
  ASSERT_EQ(Act("start", "click\tID_VexaSimulate\n"), "ok");
  ASSERT_EQ(vxkrslts::testing::EndedRunStatus(*excel_, 300000), Variant(0.0));
  const std::map<std::string, std::string> nodes = NodesByName();
  ASSERT_EQ(nodes.size(), 6u);
  ASSERT_EQ(Act("graph", "select\t" + nodes.at("Profit") + "\nclick\tID_NewGraphHisto\n"), "ok");
  ASSERT_EQ(Act("delimiters", "type\tID_P1\t25\nenter\tID_P1\ntype\tID_P2\t75\nenter\tID_P2\n"), "ok");
  Grids madeGrids, openedGrids;
  const std::vector<std::string> made = GraphTitles("made", "vxkrslts_graph_after_new_made", madeGrids);
  const auto madeTools = snapshotTools(Snapshot("made-tools"));
  ASSERT_NO_FATAL_FAILURE(SaveFromFileMenu("save", environment_.windowsDirectory() / "plan.vxr"));
  ASSERT_EQ(Act("new-again", "click\tID_FileNew\n"), "ok");
  ASSERT_EQ(Act("open", "click\tID_VexaOpen\n"), "ok");
  std::vector<std::string> opened;
  ASSERT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        openedGrids.clear();
        opened = GraphTitles("opened-" + std::to_string(++k), "vxkrslts_graph_after_new_opened", openedGrids);
        return !opened.empty();
      },
      60000));
  EXPECT_EQ(made, std::vector<std::string>{"Output Graph - Cell A2"});
  EXPECT_EQ(opened, made);
  ExpectTheSavedGrids(madeGrids, openedGrids);
  // The axis and the delimiters in the toolbar.
  const auto openedTools = snapshotTools(Snapshot("opened-tools"));
  for (const char* tool : {"ID_XMin", "ID_XMax", "ID_GraphPoints", "ID_X1", "ID_P1", "ID_X2", "ID_P2"}) {
    ASSERT_TRUE(madeTools.contains(tool) && openedTools.contains(tool)) << tool;
    EXPECT_EQ(openedTools.at(tool).text, madeTools.at(tool).text) << tool;
  }
  EXPECT_EQ(madeTools.at("ID_P1").text, "25%");
  Exit();
}

// A file command that cannot write its file says so in the common error box, with its place and the reason's
// number, instead of leaving the user to think it was written: File › Save when the book's results file is a
// folder, File › Save As of a graph under a path whose folder is a plain file.
TEST_F(ResultsFileProcessTest, AFileThatCannotBeWrittenIsReportedWithItsPlaceAndReason) {
  const auto book = environment_.windowsDirectory() / "plan.csv";
  std::ofstream(book) << BookText();
  const auto results = environment_.windowsDirectory() / "plan.vxr";
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_AsyncStartSimulation"));
  ASSERT_TRUE(waitUntil([&] { return !call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}).isEmpty(); }, 300000));
  ASSERT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}), Variant(0.0));
  results_ = ResultsProgram();
  ASSERT_NE(results_, 0);
  const std::map<std::string, std::string> nodes = NodesByName();
  ASSERT_EQ(nodes.size(), 6u);
  const auto boxes = [&] {
    std::vector<std::string> lines;
    std::ifstream text(probe_->folder() / "boxes.txt");
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  };
  const std::string badPath =
      "VEXA - Results Error\tBad path or filename...Please try a different name\\nCode:  20046:76   ";

  std::filesystem::create_directory(results);
  ASSERT_EQ(Act("save", "click\tID_VexaSave\n"), "ok");
  ASSERT_TRUE(waitUntil([&] { return !boxes().empty(); }, 60000)) << "File › Save told nothing";
  EXPECT_EQ(boxes(), std::vector<std::string>{badPath});
  EXPECT_TRUE(std::filesystem::is_directory(results));

  ASSERT_EQ(Act("graph", "select\t" + nodes.at("Profit") + "\nclick\tID_NewGraphHisto\n"), "ok");
  const auto plainFile = environment_.windowsDirectory() / "afile";
  std::ofstream(plainFile) << "not a folder";
  std::ofstream(probe_->folder() / "answers.txt") << (plainFile / "g.bmp").string() << "\n";
  ASSERT_EQ(Act("export", "click\tID_VexaSaveAs\n"), "ok");
  ASSERT_TRUE(waitUntil([&] { return boxes().size() >= 3; }, 60000)) << "the file dialog and the error box";
  EXPECT_EQ(boxes().back(), badPath);
  Snapshot("after-export", "vxkrslts_graph_export_refused");
  Exit();
}

}  // namespace
