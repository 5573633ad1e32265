// A project saved from the model program in `vexa open` and opened again: after a run, the results window's
// Fit tool gives the model program a fit tab with the run's values, its fits and their Fit Results window;
// the host's menu shows the model window and lists the book into its explorer and inputs and outputs table.
// The project is saved and closed through the model program's server and opened again through it: every
// shown window and grid, the explorer's nodes and the fit tab's data and fits come back as they were saved.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

#include "open_and_simulate.h"
#include "open_book_test.h"

namespace {

using vexa::automation::byRef;
using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::snapshotGrid;
using vexa::ui::testing::waitUntil;

// What the fit tab holds, as the fit server reads it: the data's figures and the best fit.
struct FitFacts {
  int32_t count = 0;
  double mean = 0, sd = 0;
  int16_t validFits = 0;
  std::string best;
  bool operator==(const FitFacts&) const = default;
};

// Two snapshots compared line by line: the first line where they part, as both show it (a whole-text
// comparison's report of two long texts takes minutes to compute).
::testing::AssertionResult SameLines(const std::string& saved, const std::string& reopened) {
  std::istringstream a(saved), b(reopened);
  std::string left, right;
  for (int line = 1;; ++line) {
    const bool moreLeft = static_cast<bool>(std::getline(a, left)),
               moreRight = static_cast<bool>(std::getline(b, right));
    if (!moreLeft && !moreRight) return ::testing::AssertionSuccess();
    if (moreLeft != moreRight || left != right)
      return ::testing::AssertionFailure()
             << "line " << line << " differs:\n  saved:    " << (moreLeft ? left : "(end)")
             << "\n  reopened: " << (moreRight ? right : "(end)");
  }
}

class ProjectReopenProcessTest : public vxkrslts::testing::OpenBookTest {
 protected:
  // The shown windows, grids and tools; the explorer's tree nodes are left out: the explorer is listed by its own
  // test and shows only while the model tab is in front, which the steps here change.
  std::string Snapshot(const std::string& name) {
    const std::optional<std::string> answer = probe_->snapshot(name, modelProcess_);
    EXPECT_TRUE(answer) << name;
    std::istringstream lines(answer.value_or(std::string()));
    std::string kept;
    for (std::string line; std::getline(lines, line);)
      if (!line.starts_with("node\t")) kept += line + "\n";
    return kept;
  }

  bool Run(const std::string& macro) { return call(*excel_, "Run", {"Vexa.xla!" + macro}) == Variant(true); }

  FitFacts Facts(vexa::automation::Dispatch& fit, const std::string& tab) {
    FitFacts facts;
    Variant numData, numErrs, min, max, mean, sd, var, skewness, kurtosis, mode;
    EXPECT_EQ(call(fit, "GetStats",
                   {tab, std::string(), byRef(numData), byRef(numErrs), byRef(min), byRef(max), byRef(mean), byRef(sd),
                    byRef(var), byRef(skewness), byRef(kurtosis), byRef(mode)}),
              Variant(int16_t(0)));
    facts.count = numData.toInt32();
    facts.mean = mean.toDouble();
    facts.sd = sd.toDouble();
    Variant validFits{int16_t(0)};
    EXPECT_EQ(call(fit, "GetNumValidFits", {tab, byRef(validFits)}), Variant(int16_t(0)));
    facts.validFits = validFits.toInt16();
    Variant best{std::string()};
    EXPECT_EQ(call(fit, "GetFunction", {tab, int16_t(0), int16_t(1), int16_t(2), byRef(best)}), Variant(int16_t(0)));
    facts.best = best.toString();
    return facts;
  }

  // The model tab once the inputs and outputs table has its two inputs. Nothing is chosen in the explorer: the
  // choice is the user's, not the project's, and a listing the spreadsheet asks for later clears it.
  std::string Listed(const std::string& name) {
    std::string shown;
    EXPECT_TRUE(waitUntil(
        [&, k = 0]() mutable {
          shown = Snapshot(name + "-" + std::to_string(++k));
          return snapshotGrid(shown, "SpreadInputs").size() == 3;
        },
        60000))
        << shown;
    return shown;
  }

  // The tab `caption` in front, as a click on it brings it, showing the grid `grid`; chosen again when a listing
  // the spreadsheet asked for brought the model tab back in front (as listing does).
  std::string InFront(const std::string& name, const std::string& caption, const std::string& grid) {
    std::string shown;
    EXPECT_TRUE(waitUntil(
        [&, k = 0]() mutable {
          inFrontStep_ = name + "-" + std::to_string(++k);
          if (probe_->act(inFrontStep_, "tab\t" + caption + "\n", 60000) != "ok") return false;
          shown = Snapshot(inFrontStep_);
          return shown.find("grid\t" + grid + "\t") != std::string::npos;
        },
        60000))
        << shown;
    return shown;
  }

  long modelProcess_ = 0;
  std::string inFrontStep_;  // the name of InFront's last snapshot
};

TEST_F(ProjectReopenProcessTest, ASavedProjectOpensAgainWithEveryTabWindowAndTable) {
  const auto book = environment_.windowsDirectory() / "reopen.csv";
  std::ofstream(book) << "\"=VexaNormal(100,10,VexaName(\"\"Demand\"\"))\",\"=VexaOutput(\"\"Total\"\")+A1*2+A2\"\n"
                         "\"=VexaUniform(0,1,VexaName(\"\"Share\"\"))\"\n";
  excel_ = vxkrslts::testing::OpenAndSimulate(host_, book, probe_->folder());
  ASSERT_TRUE(excel_) << "the run in vexa open";

  // The fit tab: the run's values of the output, fitted, with the Fit Results window.
  EXPECT_EQ(probe_->act("fit", "select\to1_Total\nclick\tID_FitInVxkModel\n", 90000), "ok");
  auto model = vexa::automation::createObject("VEXAModel.Server");
  modelProcess_ = call(*model, "GetProcessID").toInt32();
  auto fit = get(*model, "Fit").toObject();
  ASSERT_NE(fit, nullptr);
  Variant names{std::string()};
  ASSERT_EQ(call(*fit, "GetFitTabNames", {byRef(names)}), Variant(int32_t(1)));
  const std::string tab = names.toString();
  const FitFacts fitted = Facts(*fit, tab);
  EXPECT_EQ(fitted.count, 100);
  EXPECT_GT(fitted.validFits, 0);

  // The model tab: the host's menu shows the window and lists the book; the explorer and the table fill.
  ASSERT_TRUE(Run("VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(Run("VexaCommand_ListOutputsAndInputs"));
  const std::string demand = "input:1:'[reopen.csv]reopen'!A1", share = "input:1:'[reopen.csv]reopen'!A2";
  const std::string selectInputs = "select\t" + demand + "\nalso\t" + share + "\n";
  (void)Listed("listed");

  // Saved under a name of the user's, the project is closed and opened again.
  const auto project = environment_.windowsDirectory() / "reopen.vxk";
  ASSERT_EQ(call(*model, "SaveFile", {project.string()}), Variant(int16_t(0)));
  ASSERT_TRUE(std::filesystem::exists(project));
  const std::string saved = Snapshot("saved");
  // The fit tab as the user sees it, then the model tab in front again.
  const std::string savedFit = InFront("saved-fit", tab, "Fit Results");
  (void)InFront("to-model", "Model", "Inputs and Outputs");
  ASSERT_EQ(probe_->act("close", "click\tmnuFile_Close\n", 60000), "ok");
  ASSERT_EQ(call(*fit, "GetFitTabNames", {byRef(names)}), Variant(int32_t(0))) << "closed";
  ASSERT_EQ(call(*model, "OpenFile", {project.string()}), Variant(int16_t(0)));

  // Every shown window and grid as saved: the inputs and outputs table filled again once the spreadsheet
  // lists the model, the explorer with its nodes, the fit tab with its data and fits.
  std::string reopened = Listed("reopened-listed"), last;
  EXPECT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        last = "reopened-" + std::to_string(++k);
        reopened = Snapshot(last);
        return reopened == saved;
      },
      60000));
  EXPECT_TRUE(SameLines(saved, reopened));
  const std::string reopenedFit = InFront("reopened-fit", tab, "Fit Results");
  const std::string reopenedFitPicture = inFrontStep_ + "-1.png";
  EXPECT_TRUE(SameLines(savedFit, reopenedFit));
  (void)InFront("reopened-to-model", "Model", "Inputs and Outputs");
  EXPECT_EQ(probe_->act("explorer", selectInputs, 60000), "ok");
  ASSERT_EQ(call(*fit, "GetFitTabNames", {byRef(names)}), Variant(int32_t(1)));
  EXPECT_EQ(names.toString(), tab);
  EXPECT_EQ(Facts(*fit, tab), fitted);
  Keep("saved-1.png", "vxkmodel_project_saved");
  Keep(last + "-1.png", "vxkmodel_project_reopened");
  Keep(reopenedFitPicture, "vxkmodel_project_reopened_fit");
  fit.reset();
  model.reset();
}

}  // namespace
