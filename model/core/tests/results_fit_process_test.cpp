// The results program's fit request as a user makes it in `vexa open`: after a run, an output chosen in the
// results window's tree and its Fit tool; the model program, started by the add-in workbook for it, opens a
// fit tab with the simulated values of that output and fits them. The windows of the programs are reached
// through their probe (vexa/ui/process_probe.h); the fit tab is read through the model program's fit server.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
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
using vexa::ui::testing::TrailingTab;
using vexa::ui::testing::waitUntil;

class ResultsFitProcessTest : public vxkrslts::testing::OpenBookTest {
 protected:
  // Has the process with the windows (or the one of `pid`) describe and picture them; the description.
  std::string Snapshot(const std::string& name, long pid = 0) {
    const std::optional<std::string> answer = probe_->snapshot(name, pid);
    EXPECT_TRUE(answer) << name;
    return answer.value_or(std::string());
  }
};

TEST_F(ResultsFitProcessTest, TheResultsWindowsFitToolOpensAFitTabWithTheSimulatedOutput) {
  const auto book = environment_.windowsDirectory() / "fit.csv";
  std::ofstream(book) << "\"=VexaNormal(100,10)\",\"=VexaOutput(\"\"Total\"\")+A1*2\"\n";
  QProcess host;
  auto excel = vxkrslts::testing::OpenAndSimulate(host, book, probe_->folder());
  ASSERT_TRUE(excel) << "the run in vexa open";

  // The run's figures of the output as the results window shows them.
  std::vector<std::vector<std::string>> summary;
  ASSERT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        summary = snapshotGrid(Snapshot("summary-" + std::to_string(++k)), "InputList", TrailingTab::EmptyCell);
        return summary.size() == 2 && summary[1].size() > 8 && !summary[1][7].empty();
      },
      60000));
  const double shownMean = std::stod(summary[1][7]);

  // The user's fit: the output in the tree, then Fit. No model program runs yet: the add-in workbook starts it.
  EXPECT_EQ(probe_->act("fit", "select\to1_Total\nclick\tID_FitInVxkModel\n", 90000), "ok");

  auto model = vexa::automation::createObject("VEXAModel.Server");
  auto fit = get(*model, "Fit").toObject();
  ASSERT_NE(fit, nullptr);
  Variant names{std::string()};
  ASSERT_EQ(call(*fit, "GetFitTabNames", {byRef(names)}), Variant(int32_t(1)));
  const std::string tab = names.toString();
  EXPECT_TRUE(tab.starts_with("Fit: Sim#1 ")) << tab;

  // The tab holds the run's 100 values of the output (their mean is the one the results window shows), and
  // distributions were fitted to them.
  Variant numData, numErrs, min, max, mean, sd, var, skewness, kurtosis, mode;
  ASSERT_EQ(call(*fit, "GetStats",
                 {tab, std::string(), byRef(numData), byRef(numErrs), byRef(min), byRef(max), byRef(mean), byRef(sd),
                  byRef(var), byRef(skewness), byRef(kurtosis), byRef(mode)}),
            Variant(int16_t(0)));
  EXPECT_EQ(numData.toInt32(), 100);
  EXPECT_NEAR(mean.toDouble(), shownMean, 1e-6 * std::abs(shownMean));
  EXPECT_NEAR(sd.toDouble(), 20, 6) << "twice a Normal of standard deviation 10";
  Variant validFits{int16_t(0)};
  ASSERT_EQ(call(*fit, "GetNumValidFits", {tab, byRef(validFits)}), Variant(int16_t(0)));
  EXPECT_GT(validFits.toInt16(), 0);
  Variant best{std::string()};
  EXPECT_EQ(call(*fit, "GetFunction", {tab, int16_t(0), int16_t(1), int16_t(2), byRef(best)}), Variant(int16_t(0)));
  EXPECT_FALSE(best.toString().empty());

  // The model window with the new tab and its data, pictured by the model program itself.
  const long modelProcess = call(*model, "GetProcessID").toInt32();
  const std::string window = Snapshot("model", modelProcess);
  EXPECT_NE(window.find("window\tVEXA - Model"), std::string::npos) << window.substr(0, 400);
  EXPECT_NE(window.find("\tSpreadData\t"), std::string::npos) << "the new fit tab is not in front";
  Keep("model-1.png", "vxkmodel_fit_from_results");
  fit.reset();
  model.reset();

  // The new fit tab is unsaved work: Exit asks to save the project (its file chosen here), then ends.
  const auto project = probe_->folder().parent_path() / "fitted.vxk";
  std::ofstream(probe_->folder() / "answers.txt") << project.string() << "\n";
  // An Exit while the model window's first listing is still under way asks once it is over.
  EXPECT_EQ(call(*excel, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true));
  EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(project); }, 60000));
  excel.reset();
  EXPECT_TRUE(host.waitForFinished(60000));
  if (host.state() != QProcess::NotRunning) host.kill();
}

}  // namespace
