// A run's results kept with the model program's project, as a user meets it in `vexa open` with the model window:
// the add-in workbook tells the model program that a run starts and ends, so that its File > Save writes the
// results program's data into the project; a fresh `vexa open` whose model program opens that project has the
// results program load them, and the results window shows the run's statistics again. Results not yet saved are
// asked about before the next run: Cancel starts no run and leaves the book and the results as they were.
#include <gtest/gtest.h>

#include <signal.h>

#include <QImage>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/compound/compound_file.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

#include "open_and_simulate.h"
#include "open_book_test.h"
#include "window_run.h"

namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::readFile;
using vexa::ui::testing::snapshotGrid;
using vexa::ui::testing::snapshotTools;
using vexa::ui::testing::TrailingTab;
using vexa::ui::testing::waitUntil;
using vxkrslts::testing::EndedRunStatus;
using vxkrslts::testing::ProcessOfNamespace;

constexpr int kLimitMs = 120000;
using Rows = std::vector<std::vector<std::string>>;

class ProjectResultsProcessTest : public vxkrslts::testing::OpenBookTest {
 protected:
  void SetUp() override {
    OpenBookTest::SetUp();
    std::ofstream(book_) << "\"=VexaNormal(100,10,VexaName(\"\"Demand\"\"))\",\"=VexaOutput(\"\"Total\"\")+A1*2+A2\"\n"
                            "\"=VexaUniform(0,1,VexaName(\"\"Share\"\"))\"\n";
  }

  // `vexa open` of the book with the model window up, as the host's menu shows it.
  void OpenWithModelWindow(const std::filesystem::path& book) {
    ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_ShowModelWindow"));
    ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, kLimitMs));
    model_ = vexa::automation::createObject("VEXAModel.Server");
    modelProcess_ = call(*model_, "GetProcessID").toInt32();
    // The window shows before its first listing is done; the user's input meanwhile may be undone by it (a
    // choice in the explorer, which the listing fills anew).
    std::string shown;
    EXPECT_TRUE(waitUntil(
        [&, n = 0]() mutable {
          shown = probe_->snapshot("listed-" + std::to_string(++n), modelProcess_).value_or("");
          return shown.find("\t" + book.filename().string() + "\t") != std::string::npos;
        },
        kLimitMs))
        << shown.substr(0, shown.find("\ntool"));
  }

  // Start from the add-in workbook.
  void Start() {
    EXPECT_TRUE(
        waitUntil([&] { return call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}) == Variant(true); },
                  kLimitMs));
  }

  // The run started and followed to its end: the add-in's status of the run.
  Variant Run() {
    Start();
    return Ended();
  }

  // The add-in's status of the run once it has ended.
  Variant Ended() {
    const Variant status = EndedRunStatus(*excel_, kLimitMs);
    EXPECT_FALSE(status.isEmpty());
    return status;
  }

  // The results window's summary statistics once they show the output (the inputs are not collected), with the
  // picture of the window kept as `picture`.
  Rows Summary(const std::string& name, const std::string& picture) {
    Rows rows;
    EXPECT_TRUE(waitUntil(
        [&, k = 0]() mutable {
          const long results = ProcessOfNamespace("vxkrslts");
          if (results == 0) return false;
          const std::string step = name + "-" + std::to_string(++k);
          rows = snapshotGrid(probe_->snapshot(step, results).value_or(""), "InputList", TrailingTab::EmptyCell);
          if (rows.size() != 2 || rows[1].size() < 9 || rows[1][1] != "Total" || rows[1][7].empty()) return false;
          Keep(step + "-1.png", picture);
          return true;
        },
        kLimitMs))
        << name;
    return rows;
  }

  // A step of the model window's menu that opens the file dialog, answered with `file`.
  void FileCommand(const std::string& name, const std::string& command, const std::filesystem::path& file) {
    std::ofstream(probe_->folder() / "answers.txt") << file.string() << "\n";
    ASSERT_EQ(probe_->act(name, "process\t" + std::to_string(modelProcess_) + "\nclick\t" + command + "\n", kLimitMs),
              "ok");
  }

  // The session ended without questions, and every program of it with it.
  void EndSession() {
    model_.reset();
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit", false}), Variant(true));
    excel_.reset();
    EXPECT_TRUE(host_.waitForFinished(kLimitMs));
    ASSERT_TRUE(
        waitUntil([] { return ProcessOfNamespace("vxkrslts") == 0 && ProcessOfNamespace("VxkModel") == 0; }, kLimitMs));
  }

  std::string Boxes() { return readFile(probe_->folder() / "boxes.txt"); }

  const std::filesystem::path book_ = environment_.windowsDirectory() / "plan.csv";
  const std::filesystem::path project_ = environment_.windowsDirectory() / "plan.vxk";
  std::shared_ptr<vexa::automation::Dispatch> model_;
  long modelProcess_ = 0;
};

TEST_F(ProjectResultsProcessTest, AProjectSavedAfterARunShowsItsResultsInAFreshSession) {
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book_));
  ASSERT_EQ(Run(), Variant(0.0));
  const Rows made = Summary("made", "vxkmodel_project_results_made");
  ASSERT_EQ(made.size(), 2u);
  // The model program learnt of the run: its project has changes to save.
  EXPECT_EQ(call(*model_, "ShutDown_AskToSave"), Variant(true));

  FileCommand("save", "mnuFile_Save", project_);
  ASSERT_TRUE(std::filesystem::exists(project_));
  const auto data = vexa::compound::CompoundFile::open(project_).root().find("VexaResults.dat");
  ASSERT_TRUE(data) << "the results program's data in the project";
  EXPECT_GT(data->size, 0u);
  EXPECT_EQ(call(*model_, "ShutDown_AskToSave"), Variant(false));
  ASSERT_NO_FATAL_FAILURE(EndSession());

  // A fresh session: the model program's File > Open of the project starts the results program's load.
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book_));
  FileCommand("open", "mnuFile_Open", project_);
  const Rows shown = Summary("reopened", "vxkmodel_project_results_reopened");
  EXPECT_EQ(shown, made);
  EXPECT_EQ(Boxes().find("Error"), std::string::npos) << Boxes();

  // The reopened project's window follows the user's clicks: the output chosen in the explorer sets the Model
  // menu for an output.
  ASSERT_EQ(probe_->act("chosen", "process\t" + std::to_string(modelProcess_) + "\nselect\toutput:'[plan.csv]plan'!B1\n",
                        kLimitMs),
            "ok");
  const auto tools = snapshotTools(probe_->snapshot("chosen", modelProcess_).value_or(""));
  ASSERT_TRUE(tools.contains("mnuModel_RemoveFunctions"));
  EXPECT_TRUE(tools.at("mnuModel_RemoveFunctions").enabled);
  EXPECT_FALSE(tools.at("mnuModel_DefineDistribution").enabled);
}

TEST_F(ProjectResultsProcessTest, CancelToTheQuestionBeforeARunStartsNoRun) {
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book_));
  ASSERT_EQ(Run(), Variant(0.0));
  const Rows made = Summary("made", "vxkmodel_project_results_before_cancel");
  ASSERT_EQ(made.size(), 2u);
  auto cell = get(*get(*get(*excel_, "ActiveSheet").toObject(), "Range", {std::string("B1")}).toObject(), "Value");

  // The results of the run are not saved: the next run asks first.
  std::ofstream(probe_->folder() / "buttons.txt") << "Cancel\n";
  EXPECT_EQ(Run(), Variant(-4003.0));
  const std::string boxes = Boxes();
  const auto asked = boxes.find("Save current VEXA model and results before simulating?");
  ASSERT_NE(asked, std::string::npos) << boxes;
  const auto box = std::count(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(asked), '\n') + 1;
  Keep("box-" + std::to_string(box) + ".png", "vxkmodel_save_before_simulating_question");
  EXPECT_EQ(Summary("after", "vxkmodel_project_results_after_cancel"), made);
  EXPECT_EQ(get(*get(*get(*excel_, "ActiveSheet").toObject(), "Range", {std::string("B1")}).toObject(), "Value"), cell);
  EXPECT_EQ(call(*model_, "ShutDown_AskToSave"), Variant(true));

  // No, and the run goes on; the model program is no longer busy with the run then.
  std::ofstream(probe_->folder() / "buttons.txt") << "No\n";
  EXPECT_EQ(Run(), Variant(0.0));
  EXPECT_EQ(call(*model_, "SaveFile", {project_.string()}), Variant(int16_t(0)));
}

// File > Close of a project with a run's results, its changes discarded: the results window no longer shows the
// run, which was the project's.
TEST_F(ProjectResultsProcessTest, ClosingTheProjectClearsItsRunFromTheResultsWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book_));
  ASSERT_EQ(Run(), Variant(0.0));
  ASSERT_EQ(Summary("made", "vxkmodel_project_results_before_close").size(), 2u);
  std::ofstream(probe_->folder() / "buttons.txt") << "Yes\n";
  ASSERT_EQ(probe_->act("close", "process\t" + std::to_string(modelProcess_) + "\nclick\tmnuFile_Close\n", kLimitMs),
            "ok");
  EXPECT_NE(Boxes().find("Are you sure you want to close the active simulation file and discard all its changes?"),
            std::string::npos)
      << Boxes();
  Rows rows;
  EXPECT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        const std::string step = "closed-" + std::to_string(++k);
        rows = snapshotGrid(probe_->snapshot(step, ProcessOfNamespace("vxkrslts")).value_or(""), "InputList",
                            TrailingTab::EmptyCell);
        if (rows.size() > 1) return false;
        Keep(step + "-1.png", "vxkmodel_project_closed_results");
        return true;
      },
      kLimitMs))
      << rows.size() << " rows";
}

// The user's fit kept in a project: a fit tab of typed values, fitted, saved with File > Save; a fresh `vexa open`
// of the example book opens the project with File > Open, and the model program has the tab with its fits again.
TEST_F(ProjectResultsProcessTest, AProjectWithAFittedFitTabOpensInAFreshSession) {
  constexpr int kValues = 300;
  const auto book = environment_.windowsDirectory() / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book));
  const std::string inModel = "process\t" + std::to_string(modelProcess_) + "\n";
  ASSERT_EQ(probe_->act("insert", inModel + "click\tmnuInsert_FitTab\n", kLimitMs), "ok");
  std::string values;
  for (int row = 1; row <= kValues; ++row)  // 10 to 109.5, shuffled
    values += "cell\tSpreadData\t1\t" + std::to_string(row) + "\t" + std::to_string(10 + (row * 37 % 200) / 2.0) + "\n";
  ASSERT_EQ(probe_->act("values", inModel + values, kLimitMs), "ok");
  ASSERT_EQ(probe_->act("fit", inModel + "click\tmnuFitting_RunFitNow\n", kLimitMs), "ok");
  auto fit = get(*model_, "Fit").toObject();
  Variant fitted{int16_t(0)};
  ASSERT_EQ(call(*fit, "GetNumValidFits", {std::string("Fit1"), vexa::automation::byRef(fitted)}), Variant(int16_t(0)));
  ASSERT_GT(fitted.toInt16(), 0);
  fit.reset();
  FileCommand("save", "mnuFile_Save", project_);
  ASSERT_TRUE(std::filesystem::exists(project_));
  ASSERT_NO_FATAL_FAILURE(EndSession());

  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book));
  FileCommand("open", "mnuFile_Open", project_);
  // The fit server answers once the project is open (not while it loads): the tab has its fits again.
  fit = get(*model_, "Fit").toObject();
  Variant reopened{int16_t(0)};
  EXPECT_TRUE(waitUntil(
      [&] {
        return call(*fit, "GetNumValidFits", {std::string("Fit1"), vexa::automation::byRef(reopened)}) ==
               Variant(int16_t(0));
      },
      kLimitMs));
  EXPECT_EQ(reopened.toInt16(), fitted.toInt16());
  const std::string shown = probe_->snapshot("reopened", modelProcess_).value_or("");
  EXPECT_NE(shown.find("window\tVEXA - Model   [plan.vxk]\n"), std::string::npos) << shown.substr(0, 400);
  Keep("reopened-1.png", "vxkmodel_project_fit_tab_reopened");
  EXPECT_EQ(Boxes().find("Error"), std::string::npos) << Boxes();

  // The reopened window follows the user's input (steps for this session's model program, not the first
  // session's): the model tab's input chosen in its explorer sets the Model menu; the fit tab's data takes a
  // right-click that opens its pop-up.
  // The opened project's model is listed again from the workbook a moment after the open, from the host's
  // events: that listing fills the explorer anew and drops a choice made before it, which the user then makes again.
  const std::string inReopened = "process\t" + std::to_string(modelProcess_) + "\n";
  bool defineEnabled = false;
  EXPECT_TRUE(waitUntil(
      [&, n = 0]() mutable {
        const std::string name = "model-tab-" + std::to_string(++n);
        if (probe_->act(name, inReopened + "tab\tModel\nselect\tinput:1:'[business_model.xlsx]Model'!B4\n", kLimitMs) !=
            "ok")
          return false;
        const auto tools = snapshotTools(probe_->snapshot(name, modelProcess_).value_or(""));
        defineEnabled =
            tools.contains("mnuModel_DefineDistribution") && tools.at("mnuModel_DefineDistribution").enabled;
        if (defineEnabled) Keep(name + "-1.png", "vxkmodel_project_fit_tab_reopened_model_tab");
        return defineEnabled;
      },
      kLimitMs));
  EXPECT_TRUE(defineEnabled);
  ASSERT_EQ(probe_->act("fit-tab", inReopened + "tab\tFit1\n", kLimitMs), "ok");
  EXPECT_EQ(probe_->act("fit-data", inReopened + "rightclick\tSpreadData\t1\t1\nkey\tEsc\n", kLimitMs), "ok");
}

// The fit windows in `vexa open` by the user's clicks: a right-click on either grid opens the edit pop-up that
// stays open, and a window activated again after the other keeps its menus.
TEST_F(ProjectResultsProcessTest, TheFitWindowsFollowTheUsersClicks) {
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book_));
  const std::string inModel = "process\t" + std::to_string(modelProcess_) + "\n";
  ASSERT_EQ(probe_->act("insert", inModel + "click\tmnuInsert_FitTab\n", kLimitMs), "ok");
  std::string values;
  for (int row = 1; row <= 60; ++row)
    values += "cell\tSpreadData\t1\t" + std::to_string(row) + "\t" + std::to_string(10 + (row * 37 % 50) / 2.0) + "\n";
  ASSERT_EQ(probe_->act("values", inModel + values, kLimitMs), "ok");
  ASSERT_EQ(probe_->act("fit", inModel + "click\tmnuFitting_RunFitNow\n", kLimitMs), "ok");
  ASSERT_EQ(probe_->act("summary", inModel + "click\tmnuInsert_SummaryWindow\n", kLimitMs), "ok");
  EXPECT_EQ(probe_->act("summary-popup", inModel + "rightclick\tGridSummary\t1\t3\nkey\tEsc\n", kLimitMs), "ok");
  ASSERT_EQ(probe_->act("to-results", inModel + "activate\tFit Results\n", kLimitMs), "ok");
  EXPECT_EQ(probe_->act("results-popup", inModel + "rightclick\tGridStats\t2\t3\nkey\tEsc\n", kLimitMs), "ok");
  ASSERT_EQ(probe_->act("to-summary", inModel + "activate\tFit Summary\n", kLimitMs), "ok");
  const std::string shown = probe_->snapshot("summary-again", modelProcess_).value_or("");
  Keep("summary-again-1.png", "vxkmodel_fit_summary_activated_again");
  const auto tools = snapshotTools(shown);
  ASSERT_TRUE(tools.contains("BuiltInMenu_Fitting"));
  EXPECT_TRUE(tools.at("BuiltInMenu_Fitting").visible);
  EXPECT_TRUE(tools.at("mnuFitting_RunFitNow").enabled);
  EXPECT_EQ(probe_->act("summary-popup-again", inModel + "rightclick\tGridSummary\t1\t3\nkey\tEsc\n", kLimitMs),
            "ok");
}

// The inputs and outputs table in `vexa open`: a right click on an input's row heading selects the row and opens
// the model menu, whose Define Distribution... opens the input's window; one on a cell opens the edit pop-up.
TEST_F(ProjectResultsProcessTest, TheTablesRightClickOpensTheMenuOfWhatItSelects) {
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book_));
  const std::string inModel = "process\t" + std::to_string(modelProcess_) + "\n";
  EXPECT_EQ(probe_->act("cell-popup", inModel + "rightclick\tSpreadInputs\t1\t2\nmenu\tCopy\n", kLimitMs), "ok");
  ASSERT_EQ(
      probe_->act("row-popup", inModel + "rightclick\tSpreadInputs\t0\t2\nmenu\tDefine Distribution...\n", kLimitMs),
      "ok");
  const std::string window = "Define Distribution for A2";
  EXPECT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        const std::string step = "defined-" + std::to_string(++k);
        const std::string shown = probe_->snapshot(step, modelProcess_).value_or("");
        if (shown.find("window\t" + window + "\n") == std::string::npos) return false;
        Keep(shown, step, window, "vxkmodel_io_table_row_define_distribution");
        return true;
      },
      kLimitMs));
}

// The Distribution Artist in `vexa open` by the user's input: activated again after another window it has its
// menu back; its curve cleared from the menu turns its tools off, a curve drawn with the mouse turns them on, and
// Delete then (the drawing has the keys) asks and clears it.
TEST_F(ProjectResultsProcessTest, TheArtistFollowsTheUsersDrawingAndKeys) {
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book_));
  const std::string inModel = "process\t" + std::to_string(modelProcess_) + "\n";
  const auto tools = [&](const std::string& name) {
    auto shown = snapshotTools(probe_->snapshot(name, modelProcess_).value_or(""));
    EXPECT_TRUE(shown.contains("BuiltInMenu_Artist") && shown.contains("mnuArtist_ClearCurve")) << name;
    return shown;
  };
  ASSERT_EQ(probe_->act("insert", inModel + "click\tmnuInsert_FitTab\nclick\tmnuInsert_ArtistWindow\n", kLimitMs),
            "ok");
  ASSERT_EQ(probe_->act("summary", inModel + "click\tmnuInsert_SummaryWindow\n", kLimitMs), "ok");
  EXPECT_FALSE(tools("behind")["BuiltInMenu_Artist"].visible);
  ASSERT_EQ(probe_->act("to-artist", inModel + "activate\tDistribution Artist\n", kLimitMs), "ok");
  auto shown = tools("in-front");
  EXPECT_TRUE(shown["BuiltInMenu_Artist"].visible);
  EXPECT_TRUE(shown["mnuArtist_ClearCurve"].enabled) << "the curve of the tab's Beta";

  std::ofstream(probe_->folder() / "buttons.txt") << "Yes\n";
  ASSERT_EQ(probe_->act("clear", inModel + "menu\tArtist › Clear Curve\n", kLimitMs), "ok");
  EXPECT_FALSE(tools("cleared")["mnuArtist_ClearCurve"].enabled);
  ASSERT_EQ(probe_->act("draw", inModel + "drag\tGraphArtist\t20\t80\t90\t20\n", kLimitMs), "ok");
  shown = tools("drawn");
  Keep("drawn-1.png", "vxkmodel_artist_drawn_in_open");
  EXPECT_TRUE(shown["mnuArtist_ClearCurve"].enabled);
  EXPECT_TRUE(shown["mnuArtist_CreateDistribution"].enabled);
  std::ofstream(probe_->folder() / "buttons.txt") << "Yes\n";
  ASSERT_EQ(probe_->act("delete", inModel + "key\tDel\n", kLimitMs), "ok");
  EXPECT_FALSE(tools("deleted")["mnuArtist_ClearCurve"].enabled);
  const std::string boxes = Boxes();
  std::size_t asked = 0;
  for (std::size_t at = boxes.find("Are you sure you want to erase this curve?"); at != std::string::npos;
       at = boxes.find("Are you sure you want to erase this curve?", at + 1))
    ++asked;
  EXPECT_EQ(asked, 2u) << boxes;
}

// View › Toolbars of the model window in `vexa open`: the list hides a toolbar, Reset asks and brings it back, as
// the window's top (menu bar and toolbars) is drawn.
TEST_F(ProjectResultsProcessTest, TheToolbarsListAndResetOfTheModelWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book_));
  const std::string inModel = "process\t" + std::to_string(modelProcess_) + "\n";
  const auto top = [&](const std::string& name) {
    EXPECT_TRUE(probe_->snapshot(name, modelProcess_)) << name;
    Keep(name + "-1.png", "vxkmodel_toolbars_" + name);
    const QImage picture(QString::fromStdString((probe_->folder() / (name + "-1.png")).string()));
    return picture.copy(0, 0, picture.width(), 80);
  };
  const QImage before = top("before");
  ASSERT_FALSE(before.isNull());
  ASSERT_EQ(probe_->act("hide", inModel + "menu\tView › Toolbars › Standard\n", kLimitMs), "ok");
  EXPECT_NE(top("hidden"), before);
  std::ofstream(probe_->folder() / "buttons.txt") << "Yes\n";
  ASSERT_EQ(probe_->act("reset", inModel + "menu\tView › Toolbars › Reset\n", kLimitMs), "ok");
  EXPECT_EQ(top("reset"), before);
  EXPECT_NE(Boxes().find("This action will reset the VEXA - Model toolbars to their default configuration.  Proceed?"),
            std::string::npos)
      << Boxes();
}

// A run the user halts in the progress window ends with the iterations done: results the model program asks to
// save.
TEST_F(ProjectResultsProcessTest, AHaltedRunLeavesResultsToSave) {
  const auto book = environment_.windowsDirectory() / "long_run.xlsx";
  vxkrslts::testing::ExampleBookWithNames(VEXA_SOURCE, book,
                                          {{"VexaHasSettings", "=TRUE"}, {"VexaNumIterations", "=2000000"}});
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book));
  Start();
  // The model program makes a project of the book's settings after its window shows; a run started meanwhile is
  // refused with its busy message, and the user starts it again.
  const auto refusals = [&] {
    const std::string boxes = Boxes();
    std::size_t count = 0;
    for (std::size_t at = 0; (at = boxes.find("is busy performing another action.", at)) != std::string::npos; ++at)
      ++count;
    return count;
  };
  std::size_t restarted = 0;
  // Asked twice: the first answer may come before the run's first iteration.
  for (int k = 1; k <= 2; ++k) {
    ASSERT_TRUE(waitUntil(
        [&, n = 0]() mutable {
          const std::string step = "progress-" + std::to_string(k) + "-" + std::to_string(++n);
          if (probe_->snapshot(step, host_.processId()).value_or("").find("window\tSimulating...\n") !=
              std::string::npos)
            return true;
          if (refusals() > restarted) {
            ++restarted;
            Start();
          }
          return false;
        },
        kLimitMs))
        << Boxes();
  }
  std::ofstream(probe_->folder() / "buttons.txt") << "Yes\n";
  EXPECT_EQ(probe_->act("cancel", "press\tcancel\n", kLimitMs), "ok");
  // The add-in's status of a run the user halted.
  EXPECT_EQ(Ended(), Variant(44.0));
  EXPECT_EQ(call(*model_, "ShutDown_AskToSave"), Variant(true));
  // Not saved at the session's end.
  std::ofstream(probe_->folder() / "buttons.txt") << "No\n";
}

// A model program that ended (here killed) before the run does not stop it: the run goes on without it.
TEST_F(ProjectResultsProcessTest, ARunGoesOnWhenTheModelProgramHasEnded) {
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book_));
  model_.reset();
  ASSERT_GT(modelProcess_, 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(modelProcess_), SIGKILL), 0);
  ASSERT_TRUE(waitUntil([] { return ProcessOfNamespace("VxkModel") == 0; }, kLimitMs));
  EXPECT_EQ(Run(), Variant(0.0));
  EXPECT_EQ(Summary("run", "vxkmodel_project_results_without_model").size(), 2u);
}

// The book and its project saved under a new name, the project opened with it and run: the results the project
// kept came from the book's old name, so the run's model is a new one and takes their graph windows away. A graph
// made then, its delimiters typed, comes back from the results window's File > Save, New, Open as it was saved:
// its axis and delimiters, and no graph of the project's earlier results with it.
TEST_F(ProjectResultsProcessTest, AGraphSavedAfterARunOfAReopenedProjectComesBackAsSaved) {
  const auto first = environment_.windowsDirectory() / "business_model.xlsx";
  vxkrslts::testing::ExampleBookWithNames(VEXA_SOURCE, first,
                                          {{"VexaHasSettings", "=TRUE"}, {"VexaNumIterations", "=1000"}});
  const auto results = [&] { return ProcessOfNamespace("vxkrslts"); };
  const auto act = [&](const std::string& name, const std::string& steps) {
    return probe_->act(name, "process\t" + std::to_string(results()) + "\n" + steps, kLimitMs);
  };
  // The results window once the summary list shows the run and `shown` holds: its snapshot.
  const auto once = [&](const std::string& name, const std::function<bool(const std::string&)>& shown) {
    std::string snapshot;
    EXPECT_TRUE(waitUntil(
        [&, k = 0]() mutable {
          const std::string step = name + "-" + std::to_string(++k);
          snapshot = probe_->snapshot(step, results()).value_or("");
          if (snapshotGrid(snapshot, "InputList").size() != 9 || !shown(snapshot)) return false;
          Keep(step + "-1.png", "vxkmodel_project_graph_" + name);
          return true;
        },
        kLimitMs))
        << name;
    return snapshot;
  };
  const auto graphWindows = [](const std::string& snapshot) {
    std::vector<std::string> titles;
    std::istringstream lines(snapshot);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("grid\t") && line.find("\tstatsGrid\t") != std::string::npos)
        titles.push_back(line.substr(5, line.find('\t', 5) - 5));
    return titles;
  };
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(first));
  ASSERT_EQ(Run(), Variant(0.0));
  once("first-run", [](const std::string&) { return true; });
  ASSERT_EQ(act("first-graph", "select\to2_NPV\nclick\tID_NewGraphHisto\n"), "ok");
  FileCommand("save-project", "mnuFile_Save", environment_.windowsDirectory() / "business_model.vxk");
  ASSERT_NO_FATAL_FAILURE(EndSession());

  const auto book = environment_.windowsDirectory() / "plan.xlsx";
  std::filesystem::copy_file(first, book);
  std::filesystem::copy_file(environment_.windowsDirectory() / "business_model.vxk", project_);
  // "Open plan.vxk?": Yes.
  std::ofstream(probe_->folder() / "buttons.txt") << "Yes\n";
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow(book));
  ASSERT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        return probe_->snapshot("opened-" + std::to_string(++k), modelProcess_)
                   .value_or("")
                   .find("window\tVEXA - Model   [plan.vxk]\n") != std::string::npos;
      },
      kLimitMs));
  // "Save current VEXA model and results before simulating?": No. The model program lists the book's model again
  // after the open; a run started meanwhile is refused with its busy message, and the user starts it again.
  Variant status;
  EXPECT_TRUE(waitUntil(
      [&] {
        std::ofstream(probe_->folder() / "buttons.txt") << "No\n";
        status = Run();
        return status == Variant(0.0) || Boxes().ends_with("before simulating?\n");
      },
      kLimitMs));
  ASSERT_EQ(status, Variant(0.0)) << Boxes();
  once("run", [](const std::string&) { return true; });
  ASSERT_EQ(act("graph", "select\to2_NPV\nclick\tID_NewGraphHisto\n"), "ok");
  ASSERT_EQ(act("delimiters", "type\tID_P1\t25\nenter\tID_P1\ntype\tID_P2\t75\nenter\tID_P2\n"), "ok");
  const std::string made = once("made", [](const std::string&) { return true; });
  const auto plan = environment_.windowsDirectory() / "plan.vxr";
  ASSERT_EQ(act("save", "click\tID_VexaSave\n"), "ok");
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(plan); }, kLimitMs));
  ASSERT_EQ(act("new", "click\tID_FileNew\n"), "ok");
  ASSERT_EQ(act("open", "click\tID_VexaOpen\n"), "ok");
  const std::string opened = once("opened", [&](const std::string& shown) { return !graphWindows(shown).empty(); });

  EXPECT_EQ(graphWindows(opened), graphWindows(made));
  EXPECT_EQ(graphWindows(made), std::vector<std::string>{"Output Graph - Cell B15"});
  // The graph's statistics with its delimiters, and the axis and delimiters of the toolbar.
  EXPECT_EQ(snapshotGrid(opened, "statsGrid"), snapshotGrid(made, "statsGrid"));
  const auto madeTools = snapshotTools(made), openedTools = snapshotTools(opened);
  for (const char* tool : {"ID_XMin", "ID_XMax", "ID_GraphPoints", "ID_X1", "ID_P1", "ID_X2", "ID_P2"}) {
    ASSERT_TRUE(madeTools.contains(tool) && openedTools.contains(tool)) << tool;
    EXPECT_EQ(openedTools.at(tool).text, madeTools.at(tool).text) << tool;
  }
  EXPECT_EQ(madeTools.at("ID_P1").text, "25%");
  EXPECT_EQ(madeTools.at("ID_P2").text, "75%");
}

}  // namespace
