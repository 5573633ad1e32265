// A second run in `vexa open` with a histogram and the Detailed Statistics window open from the first. A run of
// the same outputs and inputs (another iteration count, another distribution in an input's cell) keeps both
// windows and shows the new run's figures in them; a run whose model changed (the workbook saved under another
// name, another number of simulations) closes them, and the user is told before the run starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <vexa/automation/objects.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>

#include "open_and_simulate.h"
#include "open_book_test.h"
#include "window_run.h"

namespace rerun_windows {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::readFile;
using vexa::ui::testing::waitUntil;
using vxkrslts::testing::EndedRunStatus;

constexpr int kLimitMs = 120000;
constexpr char kTold[] =
    "The outputs and inputs, their workbook or the number of simulations have changed since the last run: this run "
    "closes the graph and report windows of the last results.";
constexpr char kGraph[] = "Output Graph - Cell B15";
constexpr char kDetailed[] = "Detailed Statistics";

class RerunWindowsProcessTest;

// What the user changes between the runs, and whether that makes another model.
struct Change {
  const char* name;
  std::function<void(RerunWindowsProcessTest&)> make;
  bool modelChanged;
};
void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class RerunWindowsProcessTest : public vxkrslts::testing::OpenBookTest, public ::testing::WithParamInterface<Change> {
 public:
  bool act(const std::string& name, const std::string& steps) { return ActUntilDone(name, steps, kLimitMs); }
  std::shared_ptr<vexa::automation::Dispatch> book() { return get(*excel_, "ActiveWorkbook").toObject(); }
  // A defined name's formula in the active book ("=300"); empty while it has none.
  std::string BookName(const std::string& name) {
    try {
      const auto names = get(*book(), "Names").toObject();
      return get(*call(*names, "Item", {name}).toObject(), "RefersTo").toString();
    } catch (const vexa::automation::AutomationError&) {
      return {};
    }
  }
  // The Simulation Settings dialog from the results window's Settings tool, `steps` in it, then OK; the book
  // carries the new settings once the dialog has closed.
  // The model program it starts then asks before the next run whether to save its project: No.
  void Settings(const std::string& steps, const std::string& name, const std::string& formula) {
    ASSERT_EQ(probe_->act("settings", "click\tID_SimSettings\n", kLimitMs), "ok");
    ASSERT_TRUE(act("settings-ok", steps + "press\tCommandOK\n"));
    ASSERT_TRUE(waitUntil([&] { return BookName(name) == formula; }, kLimitMs)) << BookName(name);
    questionBeforeRun_ = true;
  }
  // The input B4 given another distribution in the model window: Show Model Window, the input chosen in its
  // explorer, Define Distribution..., another family, Apply.
  void DefineB4AnotherDistribution() {
    ASSERT_TRUE(act("show-model", "click\tID_ShowModelWindow\n"));
    ASSERT_TRUE(act("define", "select\tinput:1:'[business_model.xlsx]Model'!B4\nclick\tmnuModel_DefineDistribution\n"));
    ASSERT_TRUE(act("family", "choose\tComboDistributions\tUniform\n"));
    ASSERT_TRUE(act("apply", "press\tButtonApply\n"));
    const auto sheet = get(*get(*book(), "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
    const auto cell = get(*sheet, "Range", {std::string("B4")}).toObject();
    ASSERT_TRUE(waitUntil([&] { return get(*cell, "Formula").toString().starts_with("=VexaUniform("); }, kLimitMs))
        << get(*cell, "Formula").toString();
  }
  // File › Save As in the spreadsheet's window, brought up by the results window's Show Excel Window.
  void SaveBookAs(const std::string& name) {
    const auto renamed = book_.parent_path() / name;
    ASSERT_TRUE(act("show-excel", "click\tID_ShowExcelWindow\n"));
    std::ofstream(probe_->folder() / "answers.txt") << renamed.string() << "\n";
    ASSERT_TRUE(act("save-as", "click\tSheetWindow_SaveAs\n"));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(renamed); }, kLimitMs));
  }
  std::string Boxes() { return readFile(probe_->folder() / "boxes.txt"); }
  // The results window as the probe sees it now.
  std::string Shown() {
    const long program = vxkrslts::testing::ProcessOfNamespace("vxkrslts");
    return program == 0 ? std::string() : probe_->snapshot("shown-" + std::to_string(++snapshots_), program).value_or("");
  }
  // The captions the Window menu lists after its fixed entries.
  static std::vector<std::string> Listed(const std::string& snapshot) {
    std::vector<std::string> entries;
    const auto tools = vexa::ui::testing::snapshotTools(snapshot);
    for (const std::string& tool : vexa::ui::testing::snapshotBand(snapshot, "WindowMenu"))
      if (tool.starts_with("ID_Window") && tools.count(tool)) entries.push_back(tools.at(tool).caption);
    return entries;
  }
  static bool Lists(const std::vector<std::string>& listed, const std::string& caption) {
    return std::any_of(listed.begin(), listed.end(), [&](const std::string& entry) {
      return entry.find(caption) != std::string::npos;
    });
  }
  // The histogram's statistics pane as a snapshot shows it, a line a row; empty when the graph is not shown.
  static std::string Pane(const std::string& snapshot) {
    const auto at = snapshot.find(std::string("grid\t") + kGraph);
    if (at == std::string::npos) return {};
    const auto grid = snapshot.find("\tstatsGrid\t", at);
    const auto end = snapshot.find("\ngrid\t", grid);
    return snapshot.substr(grid, end == std::string::npos ? std::string::npos : end - grid);
  }

  std::filesystem::path book_;
  bool questionBeforeRun_ = false;
  int snapshots_ = 0;
};

TEST_P(RerunWindowsProcessTest, TheWindowsOfTheLastRunStayUnlessTheModelChangedAndTheUserIsToldFirst) {
  const Change& change = GetParam();
  book_ = environment_.windowsDirectory() / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book_);
  ASSERT_TRUE(OpenBook(book_, "Vexa.xla!VexaCommand_ShowResultsWindow"));
  ASSERT_TRUE(act("start", "click\tID_VexaSimulate\n"));
  ASSERT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0));
  ASSERT_TRUE(act("windows", "select\to2_NPV\nclick\tID_NewGraphHisto\nclick\tID_NewDetailedStatisticsWindow\n"));
  // Both windows listed and the histogram's pane filled: the same in two looks in a row.
  std::string before, pane;
  ASSERT_TRUE(waitUntil(
      [&] {
        before = Shown();
        const bool filled = Lists(Listed(before), kGraph) && Lists(Listed(before), kDetailed) &&
                            !Pane(before).empty() && Pane(before) == pane;
        pane = Pane(before);
        return filled;
      },
      kLimitMs))
      << before;

  change.make(*this);
  if (HasFatalFailure()) return;

  // The box that tells, when there is one, is held up until the test has seen that the windows were still there
  // and the run had not ended.
  std::ofstream(probe_->folder() / "buttons.txt")
      << (questionBeforeRun_ ? "No\n" : "") << (change.modelChanged ? "hold\n" : "");
  // The box may come while the click is still being taken (the run's start reaches the results program during
  // its call to the host): the click's answer is read once the box was let go.
  probe_->post("again", "click\tID_VexaSimulate\n");
  if (change.modelChanged) {
    const bool told = waitUntil([&] { return Boxes().find(kTold) != std::string::npos; }, kLimitMs);
    const std::string asked = told ? Shown() : std::string();
    const Variant status = call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"});
    // Released whatever was seen: a box held up would keep the session from ending.
    std::ofstream(probe_->folder() / "buttons.txt") << "OK\n";
    ASSERT_TRUE(told) << Boxes();
    EXPECT_TRUE(Lists(Listed(asked), kGraph)) << "closed before the user was told";
    EXPECT_TRUE(status.isEmpty()) << "the run went on";
  }
  ASSERT_EQ(probe_->answer("again", kLimitMs), "ok");
  ASSERT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0));

  std::string after;
  if (change.modelChanged) {
    EXPECT_TRUE(waitUntil(
        [&] {
          after = Shown();
          const auto listed = Listed(after);
          return !after.empty() && !Lists(listed, kGraph) && !Lists(listed, kDetailed);
        },
        kLimitMs))
        << after;
  } else {
    // Both windows stay, the histogram's pane with the new run's figures.
    EXPECT_TRUE(waitUntil(
        [&] {
          after = Shown();
          return Lists(Listed(after), kGraph) && Lists(Listed(after), kDetailed) && !Pane(after).empty() &&
                 Pane(after) != Pane(before);
        },
        kLimitMs))
        << "before:\n" << Pane(before) << "\nafter:\n" << Pane(after) << "\n" << after;
    EXPECT_EQ(Boxes().find(kTold), std::string::npos) << Boxes();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RerunWindowsProcessTest,
    ::testing::Values(
        Change{"iterations",
               [](RerunWindowsProcessTest& t) { t.Settings("type\tComboIterations\t300\n", "VexaNumIterations", "=300"); },
               false},
        Change{"distribution", [](RerunWindowsProcessTest& t) { t.DefineB4AnotherDistribution(); }, false},
        Change{"simulations",
               [](RerunWindowsProcessTest& t) { t.Settings("type\tTextSimulations\t2\n", "VexaNumSimulations", "=2"); },
               true},
        Change{"save_as", [](RerunWindowsProcessTest& t) { t.SaveBookAs("bm-v.xlsx"); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace rerun_windows
