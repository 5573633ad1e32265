// Developer's-kit mode as a kit program reaches it: the program of results/frame/tests/kit_model_program.cpp
// runs in a process of its own, opens this process's "VexaResults.Server", switches it into developer's-kit
// mode and runs its model through the kit. The results program answers the kit's start request from its
// summary window's timer, follows the run with its convergence monitor and shows the results by name.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <string>

#include <vexa/automation/server.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/windows.h>
#include <vexa/win/testing.h>

#include "main_window.h"
#include "program_folders.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "server.h"
#include "vxk/developer_kit.h"

namespace vxkrslts {
namespace {

using vexa::ui::testing::waitUntil;

class DeveloperKitProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexa::ui::testing::application();
    folder_ = testing::InstallProgramFolders(environment_);
    program_.endAtOnce = [] {};
    ASSERT_TRUE(vexa::automation::serveClass(kServerProgId, [this] { return std::make_shared<Server>(program_); }));
  }
  void TearDown() override {
    vexa::automation::stopServingClass(kServerProgId);
    vexa::ui::lockWindowUpdate(nullptr);
  }

  // Runs the kit program to its end while this process serves it; its exit code.
  int runKitProgram(int simulations, int iterations) {
    QProcess kit;
    kit.setProcessChannelMode(QProcess::ForwardedChannels);
    kit.start(KIT_MODEL_PROGRAM, {QString::fromStdString(ReadIniString(kSuiteIni, "DIRECTORIES", "System")),
                                  QString::number(simulations), QString::number(iterations)});
    EXPECT_TRUE(kit.waitForStarted(60000));
    EXPECT_TRUE(waitUntil([&] { return kit.state() == QProcess::NotRunning; }, 60000));
    return kit.exitStatus() == QProcess::NormalExit ? kit.exitCode() : -1;
  }
  ResultWindow& report(ResultWindowKind kind) { return *program_.windows.reports[static_cast<int>(kind)]; }

  vexa::win::testing::TestEnvironment environment_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::filesystem::path folder_;
  ResultsProgram program_;
};

TEST_F(DeveloperKitProcessTest, AKitProgramsRunIsFollowedAndShownByName) {
  ASSERT_EQ(runKitProgram(1, 400), 0);
  ASSERT_TRUE(waitUntil([&] { return program_.runInProgress == 0 && !Views(program_).statistics.empty(); }, 60000));
  EXPECT_TRUE(Views(program_).developerKit);
  EXPECT_TRUE(boxes_.shown().empty()) << boxes_.shown().front().text;

  // Every cell of an output is an output; the labelled functions are the inputs.
  const ResultLists& lists = program_.lists;
  ASSERT_EQ(lists.OutputCount, 3);
  EXPECT_EQ(lists.outputs[1].Name, "Sum");
  EXPECT_EQ(lists.outputs[2].Name, "Pair(1)");
  EXPECT_EQ(lists.outputs[3].RangeName, "Pair");
  ASSERT_EQ(lists.InputCount, 2);
  EXPECT_EQ(lists.inputs[1].Name, "Demand");
  EXPECT_EQ(lists.inputs[2].Name, "Noise");
  EXPECT_EQ(program_.IterationCount, 400);

  // The summary list by name, without the cell column, with the engine's figures.
  ResultWindow& summary = report(kSummaryWindow);
  ASSERT_TRUE(summary.shown());
  vexa::ui::Grid& grid = summary.grid();
  EXPECT_TRUE(grid.colHidden(4));
  EXPECT_EQ(grid.text(4, 0), "");
  ASSERT_EQ(grid.maxRows(), 5);
  LinkedEngine& engine = Views(program_).engine;
  const auto probabilities = PercentileProbabilities();
  for (int32_t row = 1; row <= 5; ++row) {
    const bool input = row > 3;
    const int32_t index = input ? row - 4 : row - 1;
    SampleStatistics s{};
    double mode = 0;
    std::array<double, kPercentileCount> percentiles{};
    ASSERT_TRUE(engine.statistics(input ? 0 : 1, 0, index, s, mode, probabilities, percentiles));
    EXPECT_NEAR(Views(program_).texts.textToDouble(grid.text(7, row)), s.mean, 1e-5 * std::abs(s.mean)) << row;
    EXPECT_EQ(grid.text(1, row), input ? lists.inputs[index + 1].Name : lists.outputs[index + 1].Name);
  }
  // The model's means: Sum = Demand + 2 Noise, sampled (Latin Hypercube), not fixed.
  EXPECT_NEAR(Views(program_).texts.textToDouble(grid.text(7, 1)), 11, 0.4);
  EXPECT_LT(Views(program_).texts.textToDouble(grid.text(6, 1)) + 4, Views(program_).texts.textToDouble(grid.text(8, 1)));

  // The convergence monitor followed the run and names where it was.
  ConvergenceWindow* convergence = Views(program_).convergenceWindow;
  ASSERT_NE(convergence, nullptr);
  const QString caption = ChildFrame(*convergence)->windowTitle();
  EXPECT_TRUE(QRegularExpression("^VEXA Convergence: Simulation #[12]- Iteration [1-9][0-9]*$").match(caption).hasMatch())
      << caption.toStdString();

  // The kit's start word is idle again, ready for its next request.
  const auto word = program_.engine.library()->bind<decltype(VDK_SimShouldStart)>("VDK_SimShouldStart");
  EXPECT_EQ(word(-1), 0);
  program_.window().resize(1000, 700);
  vexa::ui::testing::settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.window(), "vxkrslts_developer_kit_results").empty());

  // A second run of the kit program, of two simulations: the same program follows it, and the convergence
  // window, which shows, keeps the place and size the user gave it.
  ResultWindow& convergenceFrame = *ChildFrame(*convergence);
  convergenceFrame.show();
  // (as wide as it made itself to show its figures)
  convergenceFrame.setGeometry(40, 30, convergenceFrame.width(), 180);
  const QRect kept = convergenceFrame.geometry();
  ASSERT_EQ(runKitProgram(2, 150), 0);
  ASSERT_TRUE(waitUntil([&] { return program_.runInProgress == 0 && program_.SimulationCount == 2; }, 60000));
  EXPECT_EQ(grid.text(5, 0), "Sim#");
  // Only its width may grow, for wider figures.
  EXPECT_EQ(convergenceFrame.geometry().topLeft(), kept.topLeft());
  EXPECT_EQ(convergenceFrame.height(), kept.height());
  EXPECT_GE(convergenceFrame.width(), kept.width());
}

}  // namespace
}  // namespace vxkrslts
