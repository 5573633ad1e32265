// Runs spread over accelerator workers, started from the results window's toolbar over a real host: the host may
// use one processor, so its add-in starts no worker host of its own and runs the pieces itself beside the workers
// that join its job (a test worker process here). What the status bar says of a worker the master dropped, and what
// a stopped run holds.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <vexa/win/ini.h>

#include <kestra/job_statistics.h>
#include "main_window_process_fixture.h"
#include "simulated_figures.h"
#include "vxk/sample_statistics.h"

namespace vxkrslts {
namespace {

class AcceleratedRunProcessTest : public MainWindowProcessTest {
 protected:
  void SetUp() override {
    MainWindowProcessTest::SetUp();
    // Runs spread over workers of this machine, their jobs in a folder of the test's own.
    const std::filesystem::path jobs = folder_ / "jobs";
    std::filesystem::create_directories(jobs);
    std::filesystem::permissions(jobs, std::filesystem::perms::owner_all);
    vexa::win::writeProfileString("VEXAAccelerator Settings", "LocalCommunicationDir", jobs.string(), "KESTRA.INI");
    vexa::win::writeProfileString("VEXAAccelerator Settings", "SubmitTo", "LocalOnly", "KESTRA.INI");
  }

  // The example book in a host that may use one processor (so that its runs start no worker host of their own), with
  // the defined names `names`, and this program's window over it.
  void OpenBookOnOneProcessor(const std::vector<std::pair<std::string, std::string>>& names) {
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    openBusinessModel();
    sched_setaffinity(0, sizeof all, &all);
    const auto defined = get(*get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject(), "Names").toObject();
    for (const auto& [name, formula] : names) call(*defined, "Add", {name, formula});
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowResultsWindow"}), Variant(true));
    ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 60000));
  }

  // Starts a run from the toolbar and waits until its job is open and the master has run iterations of its own:
  // the job's id.
  int32_t StartRunOverWorkers() {
    EXPECT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_VexaSimulate"));
    int32_t job = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
          for (const int32_t listed : kestra::ReadJobList(std::chrono::milliseconds(100)))
            for (const auto& entry : kestra::ReadJobStatistics(listed, std::chrono::milliseconds(100)))
              if (entry.name == "Master Excel" && entry.iterations > 0) job = listed;
          return job != 0;
        },
        120000))
        << "no job of a run over workers";
    return job;
  }

  // Stops the run from the toolbar, answering OK, and waits until its results are shown.
  void StopRun() {
    boxes_.queueAnswer(vexa::win::IDOK);
    ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_StopSimulation"));
    ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 120000));
    ASSERT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Ready" && program_.NewResultsPending == 0; }, 60000));
  }
};

// A worker whose answer does not fit the piece it was sent is dropped by the master: the status bar says so for the
// rest of the run, beside its counters, and the job's statistics name the worker and the reason.
TEST_F(AcceleratedRunProcessTest, AWorkerTheMasterDropsIsSaidInTheStatusBar) {
  // Without live updates, which hold the window's drawing for a moment at each, so that the screenshot shows it.
  OpenBookOnOneProcessor(
      {{"VexaNumIterations", "=1000000"}, {"VexaRealTimeResults", "=FALSE"}, {"VexaMonitorConvergence", "=FALSE"}});
  const int32_t job = StartRunOverWorkers();
  ASSERT_NE(job, 0);
  QProcess worker;
  worker.start(ACCEL_TEST_WORKER, {QString::number(job), "misfit"});
  ASSERT_TRUE(worker.waitForStarted(60000));
  EXPECT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Simulating...   1 worker halted"; }, 120000))
      << panel("ActionLabel");
  // The job's statistics name the worker and the reason.
  const auto entries = kestra::ReadJobStatistics(job, std::chrono::milliseconds(1000));
  const auto halted = std::find_if(entries.begin(), entries.end(), [](const kestra::WorkerStatistics& entry) {
    return entry.state == kestra::kWorkerHalted;
  });
  ASSERT_NE(halted, entries.end());
  EXPECT_EQ(halted->name, "test worker " + std::to_string(worker.processId()));
  EXPECT_EQ(halted->stateText, "Sent results that do not fit its piece");
  EXPECT_EQ(program_.runInProgress, -1);
  EXPECT_FALSE(panel("IterNum").empty()) << "the counters stay beside the text";
  shoot("vxkrslts_halted_worker");

  StopRun();
  EXPECT_TRUE(vexa::ui::testing::ended(worker, 60000))
      << "the worker ends with the run's job";
  EXPECT_EQ(worker.exitCode(), 0);
}

// The user's Stop of an "auto" run over workers ends it within the master's own piece: the run counts the
// iterations it ran, no more and no fewer, and its results hold exactly those: the figures of a run of that many
// iterations with the same seed.
TEST_F(AcceleratedRunProcessTest, AStoppedAutoRunOverWorkersHoldsTheIterationsItRan) {
  OpenBookOnOneProcessor({{"VexaNumIterations", "=-1"},
                          {"VexaAutoStopPercChange", "=0.000001"},
                          {"VexaUseFixedSeed", "=TRUE"},
                          {"VexaFixedSeed", "=5"},
                          {"VexaSamplingType", "=2"},
                          {"VexaResultsUpdateFreq", "=100"}});
  ASSERT_NE(StartRunOverWorkers(), 0);
  // Far into a piece of the master's own (pieces of 90 iterations for the eleven workers a run is sized for).
  ASSERT_TRUE(waitUntil([&] { return engineIteration() >= 250; }, 120000));
  StopRun();
  const int32_t ran = program_.IterationCount;
  ASSERT_GT(ran, 0);
  ASSERT_LT(ran, 10000) << "the run was not stopped";

  const auto alone =
      testing::SimulateTsv(VEXA_PROGRAM, folder_ / "business_model.xlsx",
                           {"--iterations", QString::number(ran), "--seed", "5", "--sampling", "mc", "--workers", "0"});
  ASSERT_EQ(alone.size(), 2u);
  for (int32_t output = 1; output <= 2; ++output) {
    const std::string name = program_.lists.outputs.at(output).Name;
    SCOPED_TRACE(name + " after " + std::to_string(ran) + " iterations");
    const SampleStatistics s = engineStatistics(output).first;
    EXPECT_EQ(s.count + s.errorCount, ran);
    const auto& figures = alone.at(name);
    for (const auto& [figure, value] : {std::pair{"mean", s.mean}, {"sd", s.stdDev}, {"min", s.min}, {"max", s.max}})
      EXPECT_NEAR(value, figures.at(figure), 1e-9 * std::max(1.0, std::fabs(figures.at(figure)))) << figure;
  }
}

}  // namespace
}  // namespace vxkrslts
