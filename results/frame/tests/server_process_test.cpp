// The results program as its clients meet it, in processes of its own on the session bus (the tests run
// under dbus-run-session): started by hand; created by a client, initialised, driven through a simulation
// by the host's add-in workbook, saved, loaded and shut down; stopped by a fatal start-up message; ended when
// its host is killed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/testing.h>
#include <vexa/win/environment.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/ini.h>
#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>

#include "program_folders.h"

namespace {

using vexa::automation::AutomationError;
using vexa::automation::byRef;
using vexa::automation::call;
using vexa::automation::Dispatch;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::pumpEventsFor;
using vexa::ui::testing::waitUntil;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "vxkrslts_process_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

bool processEnded(pid_t pid) { return ::kill(pid, 0) != 0; }

class ResultsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    folder_ = vxkrslts::testing::InstallProgramFolders(environment_);
    vexa::automation::registerServerProgram("VexaResults.Server", VXKRSLTS_PROGRAM);
    vexa::automation::registerServerProgram("Excel.Application", VEXA_PROGRAM, {"serve"});
  }

  void TearDown() override {
    // A test that stopped half-way still ends the results program: nothing else would.
    if (results_) {
      try {
        call(*results_, "ShutDown");
      } catch (const AutomationError&) {
      }
    }
    if (excel_) {
      try {
        call(*excel_, "Quit");
      } catch (const AutomationError&) {
      }
    }
  }

  vexa::win::testing::TestEnvironment environment_;
  std::filesystem::path folder_;
  std::shared_ptr<Dispatch> excel_;
  std::shared_ptr<Dispatch> results_;
};

TEST_F(ResultsProcessTest, StartedByHandItSaysItBelongsToTheSuiteAndEnds) {
  QProcess program;
  program.start(VXKRSLTS_PROGRAM, {});
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  const std::string said = program.readAllStandardError().toStdString();
  EXPECT_NE(said.find("This application is part of VEXA for Excel."), std::string::npos) << said;
  EXPECT_NE(said.find("It cannot be run as a stand-alone application."), std::string::npos) << said;
}

TEST_F(ResultsProcessTest, ClientRunsASimulationThroughTheServerSavesLoadsAndShutsDown) {
  const auto book = folder_ / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  excel_ = vexa::automation::createObject("Excel.Application");
  call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});

  results_ = vexa::automation::createObject("VexaResults.Server");
  auto& server = results_;
  EXPECT_EQ(call(*server, "init"), Variant(int16_t(0)));
  const pid_t pid = call(*server, "GetProcessID").toInt32();
  EXPECT_TRUE(call(*server, "isDirty").toBool());

  // The results program's Simulate tool runs this macro; the add-in workbook then reports the run.
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}), Variant(true));
  Variant status;
  ASSERT_TRUE(waitUntil(
      [&] {
        status = call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"});
        return !status.isEmpty();
      },
      30000));
  EXPECT_EQ(status, Variant(0.0));

  const std::string results = (folder_ / "run.vxr").string();
  EXPECT_EQ(call(*server, "Save", {results}), Variant(int16_t(0)));
  EXPECT_FALSE(call(*server, "isDirty").toBool());
  EXPECT_EQ(call(*server, "ClearResults"), Variant(int16_t(0)));
  EXPECT_EQ(call(*server, "Load", {results}), Variant(int16_t(0)));

  // The saved file is of the current version: the version-3.5 reader refuses it with an error.
  Variant out[33];
  EXPECT_THROW(vexa::automation::invokeMember(
                   *server, "Load35File", vexa::automation::CallKind::Method,
                   {results,        byRef(out[0]),  byRef(out[1]),  byRef(out[2]),  byRef(out[3]),  byRef(out[4]),
                    byRef(out[5]),  byRef(out[6]),  byRef(out[7]),  byRef(out[8]),  byRef(out[9]),  byRef(out[10]),
                    byRef(out[11]), byRef(out[12]), byRef(out[13]), byRef(out[14]), byRef(out[15]), byRef(out[16]),
                    byRef(out[17]), byRef(out[18]), byRef(out[19]), byRef(out[20]), byRef(out[21]), byRef(out[22]),
                    byRef(out[23]), byRef(out[24]), byRef(out[25]), byRef(out[26]), byRef(out[27]), byRef(out[28]),
                    byRef(out[29]), byRef(out[30]), byRef(out[31]), byRef(out[32])}),
               vexa::automation::AutomationError);
  EXPECT_EQ(call(*server, "Load", {results}), Variant(int16_t(0))) << "the refusal changed nothing";

  EXPECT_EQ(call(*server, "ShutDown"), Variant(int16_t(0)));
  server.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 5000));
}

// What a user types: the host with the workbook, and the results program's main window over it.
TEST_F(ResultsProcessTest, VexaOpenShowsTheResultsWindowOverTheHost) {
  const auto book = folder_ / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  QProcess host;
  host.start(VEXA_PROGRAM, {"open", QString::fromStdString(book.string())});
  ASSERT_TRUE(host.waitForStarted(5000));
  EXPECT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results") != 0; }, 20000));
  const auto window = vexa::win::windowInfo(vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results"));
  ASSERT_TRUE(window.has_value());
  EXPECT_NE(window->processId, static_cast<uint32_t>(host.processId()));  // the results program's own process

  // The results program's Exit runs through the host's add-in workbook, which ends it; the host, whose
  // window it was, ends with it. The window shows during the server's init, before the add-in holds the
  // server: Exit waits for that.
  excel_ = vexa::automation::getObject("Excel.Application");
  EXPECT_TRUE(waitUntil([&] { return call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}) == Variant(true); }, 10000));
  excel_.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(static_cast<pid_t>(window->processId)); }, 5000));
  host.waitForFinished(10000);
  EXPECT_EQ(host.state(), QProcess::NotRunning);
}

// The files of the test's namespace among the user's named objects and the engine's temporary files of its runs.
std::vector<std::string> LeftBehind(const vexa::win::testing::TestEnvironment& environment,
                                    const std::filesystem::path& tempFolder) {
  std::vector<std::string> left;
  const std::string prefix = "vexa." + environment.namespaceName() + ".";
  for (const auto& entry : std::filesystem::directory_iterator(vexa::win::namedObjectDirectory()))
    if (entry.path().filename().string().starts_with(prefix)) left.push_back(entry.path().string());
  for (const std::filesystem::path& folder : {tempFolder, std::filesystem::path(vexa::win::privateTempDirectory())}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      if (entry.path().filename().string().starts_with("~VXK")) left.push_back(entry.path().string());
  }
  return left;
}

// The process of the results program of the namespace; 0 when there is none.
pid_t ResultsProgramOf(const std::string& ns) {
  const std::string wanted = "VEXA_NAMESPACE=" + ns;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::filesystem::read_symlink(entry.path() / "exe", error) != VXKRSLTS_PROGRAM) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(environ, variable, '\0');)
      if (variable == wanted) return static_cast<pid_t>(std::stoi(name));
  }
  return 0;
}

// A user ends vexa open from the results window (File > Exit and its close box both run the add-in
// workbook's Exit), with Ctrl-C or with a termination signal: after a run, every process of the suite ends
// and nothing of the session is left.
class VexaOpenEnds : public ResultsProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(VexaOpenEnds, EveryProcessEndsAndNothingIsLeft) {
  const auto book = folder_ / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  QProcess host;
  host.start(VEXA_PROGRAM, {"open", QString::fromStdString(book.string())});
  ASSERT_TRUE(host.waitForStarted(5000));
  // The results program found by its process, not its window: the window registry's table, once opened
  // here, would stay with this process.
  pid_t results = 0;
  ASSERT_TRUE(waitUntil([&] { return (results = ResultsProgramOf(environment_.namespaceName())) != 0; }, 20000));

  excel_ = vexa::automation::getObject("Excel.Application");
  // The window shows during the server's init, before the add-in holds the server: the run waits for that.
  EXPECT_TRUE(waitUntil([&] { return call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}) == Variant(true); }, 10000));
  Variant status;
  ASSERT_TRUE(waitUntil(
      [&] {
        status = call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"});
        return !status.isEmpty();
      },
      30000));
  EXPECT_EQ(status, Variant(0.0));

  const int signal = GetParam();
  if (signal == 0)
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true));
  else
    ::kill(static_cast<pid_t>(host.processId()), signal);
  excel_.reset();
  host.waitForFinished(15000);
  EXPECT_EQ(host.state(), QProcess::NotRunning);
  EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
  EXPECT_TRUE(waitUntil([&] { return processEnded(results); }, 5000));
  if (!processEnded(results)) ::kill(results, SIGKILL);
  EXPECT_EQ(LeftBehind(environment_, folder_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(ByWindowOrSignal, VexaOpenEnds, ::testing::Values(0, SIGINT, SIGTERM),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("Exit") : info.param == SIGINT ? "Interrupt" : "Terminate";
                         });

// The installed layout lies beside the program, and a user layout saved before it is dropped at start.
TEST_F(ResultsProcessTest, AUserLayoutOlderThanTheInstalledOneIsDroppedAtStart) {
  const auto installed = std::filesystem::path(VXKRSLTS_PROGRAM).parent_path() / "VxkResTB.LYT";
  ASSERT_TRUE(std::filesystem::exists(installed));
  const auto userLayout = folder_ / "UsrResTB.LYT";
  std::filesystem::copy_file(installed, userLayout);
  std::filesystem::last_write_time(userLayout, std::filesystem::last_write_time(installed) - std::chrono::hours(24));
  results_ = vexa::automation::createObject("VexaResults.Server");
  EXPECT_EQ(call(*results_, "init"), Variant(int16_t(0)));
  EXPECT_FALSE(std::filesystem::exists(userLayout));
}

// A results program whose host is killed ends by itself rather than wait for a shut-down that never comes.
TEST_F(ResultsProcessTest, KillingTheHostEndsTheResultsProgram) {
  const auto book = folder_ / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  QProcess host;
  host.start(VEXA_PROGRAM, {"open", QString::fromStdString(book.string())});
  ASSERT_TRUE(host.waitForStarted(5000));
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results") != 0; }, 20000));
  const auto window = vexa::win::windowInfo(vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results"));
  ASSERT_TRUE(window.has_value());
  const auto results = static_cast<pid_t>(window->processId);
  pumpEventsFor(1500);  // the watchdog sees the host alive
  EXPECT_FALSE(processEnded(results));

  ::kill(static_cast<pid_t>(host.processId()), SIGKILL);
  ASSERT_TRUE(host.waitForFinished(5000));
  EXPECT_TRUE(waitUntil([&] { return processEnded(results); }, 5000));
  if (!processEnded(results)) ::kill(results, SIGKILL);  // nothing else would end it
}

TEST_F(ResultsProcessTest, AMissingTempDirectoryEndsTheProgramDuringInit) {
  vexa::win::writeProfileString("DIRECTORIES", "Temp", (folder_ / "gone").string(), environment_.kestraIni());
  auto server = vexa::automation::createObject("VexaResults.Server");
  const pid_t pid = call(*server, "GetProcessID").toInt32();
  EXPECT_THROW(call(*server, "init"), AutomationError);
  EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 5000));
}

}  // namespace
