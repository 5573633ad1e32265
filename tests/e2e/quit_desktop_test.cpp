// The end of a `vexa open` session asked by another process over the bus, on a desktop where the session's windows
// are shown as a user has them: the spreadsheet's Application.Quit ends the host and every program of its session,
// with their windows and dialogs open; the model program's own ShutDown ends that program.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <vexa/automation/objects.h>
#include <vexa/ui/testing.h>

#include "desktop_book_test.h"
#include "open_and_simulate.h"

namespace vexa::e2e {
namespace {

using vexa::automation::call;
using vexa::automation::processRuns;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

constexpr char kResultsCaption[] = "VEXA - Results";
constexpr char kModelCaption[] = "VEXA - Model";
constexpr char kSheetCaption[] = "Vexa - business_model.xlsx";
constexpr char kSettingsCaption[] = "Simulation Settings";

class QuitDesktopTest : public DesktopBookTest {
 protected:
  // The example book opened with the model window, and a run of it started by the results window's Start and
  // gone through.
  void OpenAndRun() {
    ASSERT_TRUE(OpenBook(ExampleBook(), "Vexa.xla!VexaCommand_ShowModelWindow"));
    ASSERT_TRUE(desktop_->waitForWindow(kModelCaption, kLimitMs)) << desktop_->describe();
    ASSERT_TRUE(desktop_->waitForWindow(kResultsCaption, kLimitMs)) << desktop_->describe();
    ASSERT_TRUE(Click("tool\tID_VexaSimulate"));
    ASSERT_EQ(vxkrslts::testing::EndedRunStatus(*excel_, kLimitMs), Variant(0.0));
  }
  // The processes of the session: the host and those that show its windows.
  std::set<pid_t> SessionProcesses() const {
    std::set<pid_t> processes{static_cast<pid_t>(host_.processId())};
    for (const auto& window : desktop_->windows()) processes.insert(static_cast<pid_t>(window.pid));
    return processes;
  }
  bool Ended(const std::set<pid_t>& processes) const {
    return waitUntil(
        [&] {
          for (const pid_t pid : processes)
            if (processRuns(pid)) return false;
          return true;
        },
        kLimitMs);
  }
};

// After a run, with the results and model windows shown, a graph of the results open, the model program's
// Simulation Settings dialog open and the spreadsheet window active, Application.Quit ends `vexa open` and every
// program of its session.
TEST_F(QuitDesktopTest, QuitEndsTheSessionWithItsWindowsOpen) {
  ASSERT_NO_FATAL_FAILURE(OpenAndRun());
  ASSERT_TRUE(ActUntilDone("graph", "click\tID_NewGraphHisto\n"));
  ASSERT_TRUE(Click("tool\tID_SimSettings"));
  ASSERT_TRUE(desktop_->waitForWindow(kSettingsCaption, kLimitMs)) << desktop_->describe();
  ASSERT_TRUE(Click("tool\tID_ShowExcelWindow"));
  ASSERT_TRUE(desktop_->waitForWindow(kSheetCaption, kLimitMs)) << desktop_->describe();
  ASSERT_TRUE(Activate(kSheetCaption)) << desktop_->describe();
  KeepScreen("quit-with-windows-open");
  const std::set<pid_t> session = SessionProcesses();
  ASSERT_EQ(session.size(), 3u) << desktop_->describe();  // the host, the results and the model program

  call(*excel_, "Quit");
  excel_.reset();
  EXPECT_TRUE(host_.waitForFinished(kLimitMs)) << desktop_->describe();
  EXPECT_EQ(host_.exitStatus(), QProcess::NormalExit);
  EXPECT_TRUE(Ended(session)) << desktop_->describe();
  EXPECT_TRUE(desktop_->windows().empty()) << desktop_->describe();
}

// The model program's ShutDown, sent as a client sends it, ends that program once the call has been answered.
TEST_F(QuitDesktopTest, TheModelProgramsShutDownEndsIt) {
  ASSERT_NO_FATAL_FAILURE(OpenAndRun());
  const auto model = vexa::automation::createObject("VEXAModel.Server");
  const auto pid = static_cast<pid_t>(call(*model, "GetProcessID").toInt32());
  EXPECT_EQ(call(*model, "ShutDown", {false, false}), Variant(int16_t(0)));
  EXPECT_TRUE(Ended({pid}));
  EXPECT_TRUE(waitUntil([&] { return !desktop_->window(kModelCaption); }, kLimitMs)) << desktop_->describe();
}

}  // namespace
}  // namespace vexa::e2e
