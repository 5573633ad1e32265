// Worker spreadsheets driven by automation, with real processes: each worker is a `vexa serve` of its own for
// its starter, which opens a workbook, runs macros with arguments, gives values back and quits; a worker whose
// client is killed ends; a signalled worker ends through its own end; a worker that does not close its workbooks in
// time is ended by its process id.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/member_table.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/host/host.h>
#include <vexa/win/atoms.h>
#include <vexa/win/environment.h>
#include <vexa/win/named_mutex.h>
#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>

#include "excel_automation.h"

namespace kestra {
namespace {

using vexa::automation::Variant;

// Running, and not a zombie (a worker is nobody's child: once it ends, its new parent reaps it).
bool ProcessRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// Waits, with the event loop running, until the process has ended.
bool ProcessEnds(pid_t pid, int limitMs = 60000) {
  for (int waited = 0; waited < limitMs; waited += 20) {
    if (!ProcessRuns(pid)) return true;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return !ProcessRuns(pid);
}

class WorkerExcelTest : public ::testing::Test {
 protected:
  WorkerExcelTest() {
    EXPECT_TRUE(vexa::automation::registerServerProgram("Excel.Application", VEXA_PROGRAM, {"serve"}));
    model_ = (env_.windowsDirectory() / "Model.xlsx").string();
    vexa::host::Host host;
    auto& book = host.addWorkbook("Model.xlsx");
    auto& sheet = book.addSheet("Inputs");
    sheet.setValue(0, 0, vexa::host::Value(20.0));
    sheet.setFormula(0, 1, "=A1*2+1");
    host.saveWorkbook(book, model_);
  }

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::string model_;
};

TEST_F(WorkerExcelTest, AWorkerOfItsOwnOpensAWorkbookRunsMacrosWithArgumentsAndQuits) {
  // The master's add-ins are installed in each worker, whose own list (the host's installed add-ins, as it
  // started) is kept for its end.
  const std::vector<std::string> masterList{"KESTRA32.XLL"};
  std::vector<std::string> ownList{"left over"};
  std::string message;
  auto first = StartWorkerExcel(masterList, ownList, 7, 2, message);
  ASSERT_TRUE(first) << message;
  EXPECT_EQ(ownList, std::vector<std::string>{"KESTRA32.xll"});
  std::vector<std::string> installed;
  ASSERT_TRUE(GetAddinList(*first->application, installed, message));
  EXPECT_EQ(installed, std::vector<std::string>{"KESTRA32.xll"});
  auto second = StartWorkerExcel(masterList, ownList, 7, 3, message);
  ASSERT_TRUE(second) << message;
  EXPECT_NE(first->processId, second->processId) << "every worker is a host process of its own";
  EXPECT_FALSE(vexa::automation::get(*first->application, "Visible").toBool());

  ASSERT_TRUE(OpenWorkbookByAutomation(*first->application, model_));
  EXPECT_EQ(vexa::automation::get(*first->application, "Calculation"), Variant(int32_t(-4135)));
  const auto cell = vexa::automation::get(*first->application, "Range", {"Inputs!B1"}).toObject();
  EXPECT_EQ(vexa::automation::get(*cell, "Value"), Variant(41.0));

  // Macros of the worker's add-in workbooks and registered functions of its add-in, with their arguments.
  int32_t result = 0;
  const Variant three[] = {Variant(3)};
  EXPECT_TRUE(RunExcelMacro(*first->application, "DEND.XLA!DendMessage", three, message, &result)) << message;
  EXPECT_EQ(result, -1);  // true
  // The worker's own add-in runs its commands with their arguments.
  const Variant whatIf[] = {Variant(1)};
  EXPECT_TRUE(RunExcelMacro(*first->application, "xVexaSetApp", whatIf, message, &result)) << message;
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(RunExcelMacro(*first->application, "VexaGetKestraInstanceId", {}, message, &result)) << message;
  EXPECT_NE(result, 0);
  EXPECT_NE(result, 59);
  const Variant none[] = {Variant(1)};
  message.clear();
  EXPECT_FALSE(RunExcelMacro(*second->application, "NoSuchMacro", none, message, &result));
  EXPECT_EQ(result, 59);
  EXPECT_EQ(message, "Could not execute macro NoSuchMacro.");

  for (auto* worker : {&*first, &*second}) {
    const pid_t pid = worker->processId;
    EXPECT_TRUE(ShutWorkerExcel(*worker, ownList, message)) << message;
    EXPECT_FALSE(worker->application);
    EXPECT_TRUE(ProcessEnds(pid));
  }
}

// A host started for one client lists its installed add-in as installed, but opens it (xlAutoOpen adds
// "KESTRA.XLL ok") only once the client needs more than the list: a worker's client that removes every
// add-in first, to load its own, spares the load and unload of the one installed.
TEST_F(WorkerExcelTest, AHostForOneClientOpensItsInstalledAddinOnlyWhenTheClientNeedsIt) {
  const auto opened = [] { return vexa::win::globalFindAtom("KESTRA.XLL ok") != 0; };
  std::string message;
  {
    auto created = vexa::automation::createSingleUseObject("Excel.Application");
    WorkerExcel worker{created.object, created.serverProcess};
    std::vector<std::string> installed;
    ASSERT_TRUE(GetAddinList(*worker.application, installed, message)) << message;
    EXPECT_EQ(installed, std::vector<std::string>{"KESTRA32.xll"});
    ASSERT_TRUE(InstallAddins(*worker.application, {}, 1, message)) << message;
    ASSERT_TRUE(GetAddinList(*worker.application, installed, message)) << message;
    EXPECT_TRUE(installed.empty());
    ASSERT_TRUE(OpenWorkbookByAutomation(*worker.application, model_));
    EXPECT_FALSE(opened()) << "removed before it was needed, the add-in was never opened";
    EXPECT_TRUE(ShutWorkerExcel(worker, {}, message)) << message;
  }
  auto created = vexa::automation::createSingleUseObject("Excel.Application");
  WorkerExcel worker{created.object, created.serverProcess};
  std::vector<std::string> installed;
  ASSERT_TRUE(GetAddinList(*worker.application, installed, message)) << message;
  EXPECT_EQ(installed, std::vector<std::string>{"KESTRA32.xll"});
  EXPECT_FALSE(opened());
  // The add-in's own command needs it open.
  int32_t result = 59;
  const Variant app[] = {Variant(int16_t(0))};
  EXPECT_TRUE(RunExcelMacro(*worker.application, "xVexaSetApp", app, message, &result)) << message;
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(opened());
  EXPECT_TRUE(ShutWorkerExcel(worker, installed, message)) << message;
}

// The accelerator drives each worker from a thread of its own.
TEST_F(WorkerExcelTest, WorkersAreDrivenFromThreadsOfTheirOwn) {
  std::vector<int32_t> results(2, -7);  // -7: the thread did not get that far
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      std::vector<std::string> ownList;
      std::string message;
      auto worker = StartWorkerExcel({"KESTRA32.XLL"}, ownList, 5, uint32_t(i + 1), message);
      if (!worker) return;
      const Variant app[] = {Variant(int16_t(0))};
      RunExcelMacro(*worker->application, "xVexaSetApp", app, message, &results[i]);
      ShutWorkerExcel(*worker, ownList, message);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0}));
}

TEST_F(WorkerExcelTest, AWorkerEndsWithItsKilledClient) {
  // The client: this program again, which starts a worker, tells its process id and waits to be killed.
  const std::string command = std::string("exec ") + TEST_PROGRAM + " --start-worker";
  std::unique_ptr<FILE, int (*)(FILE*)> client(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(client);
  long clientPid = 0, workerPid = 0;
  ASSERT_EQ(std::fscanf(client.get(), "%ld %ld", &clientPid, &workerPid), 2);
  ASSERT_TRUE(ProcessRuns(pid_t(workerPid)));
  ::kill(pid_t(clientPid), SIGKILL);
  EXPECT_TRUE(ProcessEnds(pid_t(workerPid)));
}

// A worker host takes an interrupt, a termination signal or a hang-up as its Quit: it ends through its own end,
// which removes the shared objects its add-in made for its job (named "... for JobId 7, CPU 2").
TEST_F(WorkerExcelTest, ASignalledWorkerEndsThroughItsOwnEndAndLeavesNoSharedObjectOfItsJob) {
  const auto objectsOfTheJob = [&] {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(vexa::win::namespaceObjectFolder(env_.namespaceName()), error))
      if (entry.path().filename().string().find("JobId%207") != std::string::npos)
        found.push_back(entry.path().filename().string());
    return found;
  };
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::vector<std::string> ownList;
    std::string message;
    auto worker = StartWorkerExcel({"KESTRA32.XLL"}, ownList, 7, 2, message);
    ASSERT_TRUE(worker) << message;
    ASSERT_TRUE(OpenWorkbookByAutomation(*worker->application, model_));
    ASSERT_FALSE(objectsOfTheJob().empty()) << "the worker's add-in made no object of its job";
    ::kill(worker->processId, signal);
    EXPECT_TRUE(ProcessEnds(worker->processId));
    EXPECT_EQ(objectsOfTheJob(), std::vector<std::string>{});
  }
}

TEST_F(WorkerExcelTest, AWorkerThatDoesNotCloseItsWorkbooksInTimeIsEnded) {
  std::vector<std::string> ownList;
  std::string message;
  auto worker = StartWorkerExcel({}, ownList, 7, 2, message);
  ASSERT_TRUE(worker) << message;
  ASSERT_TRUE(OpenWorkbookByAutomation(*worker->application, model_));
  ::kill(worker->processId, SIGSTOP);  // a worker that answers nothing any more
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(CloseAllWorkbooks(*worker, std::chrono::milliseconds(300)));
  // Asked to end first, which a stopped one cannot: ended by force after the grace.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWorkerEndGrace + std::chrono::seconds(3));
  EXPECT_TRUE(ProcessEnds(worker->processId));
  // Shutting it down afterwards gives up at once.
  EXPECT_FALSE(ShutWorkerExcel(*worker, ownList, message));
  EXPECT_EQ(message, "Could not shut Excel down");
}

// Driven by automation, a host's window events reach the add-in's hooks there: the distribution viewer of
// this process is kept above the host while the host's workbook window has the focus.
TEST_F(WorkerExcelTest, AWindowActivatedByAutomationBringsTheViewerAboveTheHost) {
  const vexa::win::WindowHandle viewer = vexa::win::registerWindow("ThunderForm", "VEXAview Pro");
  auto excel = vexa::automation::createSingleUseObject("Excel.Application");
  WorkerExcel worker{excel.object, excel.serverProcess};
  excel.object.reset();
  const std::string addin = (env_.binDirectory() / "KESTRA32.xll").string();
  const auto addins = vexa::automation::get(*worker.application, "AddIns").toObject();
  vexa::automation::put(*vexa::automation::call(*addins, "Add", {addin}).toObject(), "Installed", Variant(true));
  vexa::automation::call(*vexa::automation::get(*worker.application, "Workbooks").toObject(), "Add");
  EXPECT_FALSE(vexa::win::windowInfo(viewer)->topmost);
  vexa::automation::call(*vexa::automation::get(*worker.application, "ActiveWindow").toObject(), "Activate");
  EXPECT_TRUE(vexa::win::windowInfo(viewer)->topmost);
  std::string ignored;
  EXPECT_TRUE(ShutWorkerExcel(worker, {}, ignored));
  EXPECT_TRUE(ProcessEnds(excel.serverProcess));
  vexa::win::unregisterWindow(viewer);
}

// Worker spreadsheets shut down one at a time across the namespace: while another process has the turn, a worker
// is not shut; it is once the turn is given back.
TEST_F(WorkerExcelTest, WorkersShutDownOneAtATime) {
  auto excel = vexa::automation::createSingleUseObject("Excel.Application");
  WorkerExcel worker{excel.object, excel.serverProcess};
  excel.object.reset();
  const pid_t host = excel.serverProcess;
  vexa::win::testing::ChildProcess other([host](vexa::win::testing::ChildProcess::Channel& channel) {
    vexa::win::NamedMutex turn("VaWorker - Shutting Excel down");
    if (turn.wait() != vexa::win::WaitResult::Acquired) return 1;
    channel.notifyParent();
    if (!channel.awaitParent()) return 2;
    // No condition shows the wait itself: the shut-down, 0.2 s with the turn free, has not begun 2 s on.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const bool shut = !ProcessRuns(host);
    turn.release();
    return shut ? 3 : 0;
  });
  ASSERT_TRUE(other.awaitChild());
  other.notifyChild();
  std::string message;
  EXPECT_TRUE(ShutWorkerExcel(worker, {}, message)) << message;
  EXPECT_EQ(other.wait(), 0) << "the worker was shut while another process had the turn";
  EXPECT_TRUE(ProcessEnds(host));
}

// A spreadsheet in this process that records what Run receives.
class RecordingExcel : public vexa::automation::Dispatch {
 public:
  Variant invoke(std::string_view member, vexa::automation::CallKind,
                 std::span<vexa::automation::Argument> args) override {
    EXPECT_EQ(member, "Run");
    runs.emplace_back();
    for (const auto& arg : args) runs.back().push_back(arg.value);
    return Variant(int32_t(args.size()) - 1);
  }
  std::vector<std::vector<Variant>> runs;
};

TEST(RunExcelMacroTest, TakesNoneToThreeOrFourteenArgumentsAndRefusesOtherCounts) {
  vexa::win::testing::ScriptedMessageBoxes boxes;
  auto excel = std::make_shared<RecordingExcel>();
  std::string message;
  int32_t result = 0;
  const std::vector<Variant> fourteen(14, Variant(1.5));
  ASSERT_TRUE(RunExcelMacro(*excel, "Worker!Piece", fourteen, message, &result));
  EXPECT_EQ(result, 14);
  ASSERT_EQ(excel->runs.size(), 1u);
  EXPECT_EQ(excel->runs[0].size(), 15u);
  EXPECT_EQ(excel->runs[0][0], Variant("Worker!Piece"));

  for (const std::size_t count : {4u, 13u, 15u}) {
    result = 0;
    const std::vector<Variant> arguments(count, Variant(1));
    EXPECT_FALSE(RunExcelMacro(*excel, "Worker!Piece", arguments, message, &result)) << count;
    EXPECT_EQ(result, 59);
  }
  EXPECT_EQ(excel->runs.size(), 1u) << "nothing more ran";
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[0].text, "RunExcelMacro has unsupported number of arguments.");
  EXPECT_EQ(boxes.shown()[0].caption, "Error");
}

}  // namespace
}  // namespace kestra

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "--start-worker") {
    std::vector<std::string> ownList;
    std::string message;
    auto worker = kestra::StartWorkerExcel({}, ownList, 9, 1, message);
    if (!worker) return 1;
    std::printf("%ld %ld\n", long(getpid()), long(worker->processId));
    std::fflush(stdout);
    QEventLoop untilKilled;
    untilKilled.exec();
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
