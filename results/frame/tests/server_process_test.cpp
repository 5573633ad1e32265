// The results program as its clients meet it, in processes of its own on the session bus (the tests run
// under dbus-run-session): started by hand; created by a client, initialised, driven through a simulation
// by the host's add-in workbook, saved, loaded and shut down; stopped by a fatal start-up message; ended when
// its host is killed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/files/workbook_file.h>
#include <vexa/host/host.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/environment.h>
#include <vexa/win/ini.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>

#include "open_and_simulate.h"
#include "program_folders.h"
#include "same_bytes.h"
#include "simulated_figures.h"

namespace {

using vexa::automation::AutomationError;
using vexa::automation::byRef;
using vexa::automation::call;
using vexa::automation::Dispatch;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::pumpEventsFor;
using vexa::ui::testing::waitUntil;
using vxkrslts::testing::ExpectSameBytes;
using vxkrslts::testing::SameFigure;
using vxkrslts::testing::SimulateTsv;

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
    vexa::automation::registerServerProgram("VexaResults.graphServer", VXKRSLTS_PROGRAM);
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

  // What a user types: `vexa open` of (a copy of) the example book, its run `iterations` long when given;
  // whether the host started.
  bool OpenExampleBook(QProcess& host, int iterations = 0) {
    const auto book = folder_ / "business_model.xlsx";
    vexa::host::Host made;
    vexa::host::Workbook& example = made.openWorkbook(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx");
    if (iterations > 0) {
      example.defineName("VexaHasSettings", "=TRUE");
      example.defineName("VexaNumIterations", "=" + std::to_string(iterations));
    }
    made.saveWorkbook(example, book);
    host.start(VEXA_PROGRAM, {"open", QString::fromStdString(book.string())});
    return host.waitForStarted(60000);
  }

  // The add-in workbook's status of the run started last, once it has ended; empty when it did not end.
  Variant EndedRunStatus() { return vxkrslts::testing::EndedRunStatus(*excel_, 300000); }

  vexa::win::testing::TestEnvironment environment_;
  std::filesystem::path folder_;
  std::shared_ptr<Dispatch> excel_;
  std::shared_ptr<Dispatch> results_;
};

TEST_F(ResultsProcessTest, StartedByHandItSaysItBelongsToTheSuiteAndEnds) {
  QProcess program;
  program.start(VXKRSLTS_PROGRAM, {});
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  const std::string said = program.readAllStandardError().toStdString();
  EXPECT_NE(said.find("This application is part of VEXA for Excel."), std::string::npos) << said;
  EXPECT_NE(said.find("It cannot be run as a stand-alone application."), std::string::npos) << said;
}

// Started to serve a host that never makes itself known (one that went away as it started the program).
TEST_F(ResultsProcessTest, StartedForAHostThatNeverComesItEnds) {
  QProcess program;
  program.start(VXKRSLTS_PROGRAM, {QString::fromStdString(std::string(vexa::automation::AutomationFlag))});
  ASSERT_TRUE(program.waitForStarted(60000));
  EXPECT_FALSE(program.waitForFinished(10000)) << "it waits for its host a while";
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

// A session bus of the test's own, which the test ends.
class OwnSessionBus {
 public:
  OwnSessionBus() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (daemon_.waitForStarted(60000) && daemon_.waitForReadyRead(60000))
      address_ = daemon_.readLine().trimmed().toStdString();
  }
  ~OwnSessionBus() { End(); }
  const std::string& Address() const { return address_; }
  // The names that connections hold on the bus.
  std::string Names() const {
    QProcess ask;
    ask.start("dbus-send", {QString::fromStdString("--bus=" + address_), "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
    ask.waitForFinished(60000);
    return ask.readAllStandardOutput().toStdString();
  }
  void End() {
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.kill();
    daemon_.waitForFinished(60000);
  }

 private:
  QProcess daemon_;
  std::string address_;
};

// A results program whose session bus ends has no client left and ends, host known or not.
TEST_F(ResultsProcessTest, ItEndsWithItsSessionBus) {
  OwnSessionBus bus;
  ASSERT_FALSE(bus.Address().empty());
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.Address()));
  program.setProcessEnvironment(environment);
  program.start(VXKRSLTS_PROGRAM, {QString::fromStdString(std::string(vexa::automation::AutomationFlag))});
  ASSERT_TRUE(program.waitForStarted(60000));
  // Its start is done once it serves the second of its classes, the graph server (a bus that ends before that
  // leaves it not serving, a failed start).
  ASSERT_TRUE(waitUntil([&] { return bus.Names().find("graphserver") != std::string::npos; }, 60000))
      << "it serves its classes on the bus";
  bus.End();
  // Well before it would give up waiting for a host.
  ASSERT_TRUE(program.waitForFinished(std::chrono::milliseconds(vexa::automation::ClientArrivalLimit).count() / 2));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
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
  EXPECT_EQ(EndedRunStatus(), Variant(0.0));

  const std::string results = (folder_ / "run.vxr").string();
  EXPECT_EQ(call(*server, "Save", {results}), Variant(int16_t(0)));
  EXPECT_FALSE(call(*server, "isDirty").toBool());
  EXPECT_EQ(call(*server, "ClearResults"), Variant(int16_t(0)));
  EXPECT_EQ(call(*server, "Load", {results}), Variant(int16_t(0)));
  // A file saved right after a run is saved again as it was read.
  const std::string again = (folder_ / "again.vxr").string();
  EXPECT_EQ(call(*server, "Save", {again}), Variant(int16_t(0)));
  ExpectSameBytes(results, again);

  // What is not a regular file is refused at once, and the program answers the next call.
  const std::string fifo = (folder_ / "pipe.vxr").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Variant out[33];
  auto load35 = [&](const std::string& file) {
    vexa::automation::invokeMember(
        *server, "Load35File", vexa::automation::CallKind::Method,
        {file,           byRef(out[0]),  byRef(out[1]),  byRef(out[2]),  byRef(out[3]),  byRef(out[4]),  byRef(out[5]),
         byRef(out[6]),  byRef(out[7]),  byRef(out[8]),  byRef(out[9]),  byRef(out[10]), byRef(out[11]), byRef(out[12]),
         byRef(out[13]), byRef(out[14]), byRef(out[15]), byRef(out[16]), byRef(out[17]), byRef(out[18]), byRef(out[19]),
         byRef(out[20]), byRef(out[21]), byRef(out[22]), byRef(out[23]), byRef(out[24]), byRef(out[25]), byRef(out[26]),
         byRef(out[27]), byRef(out[28]), byRef(out[29]), byRef(out[30]), byRef(out[31]), byRef(out[32])});
  };
  for (const std::string& file : {fifo, std::string("/dev/zero")}) {
    EXPECT_THROW(call(*server, "Load", {file}), AutomationError) << file;
    EXPECT_THROW(load35(file), AutomationError) << file;
  }
  EXPECT_EQ(call(*server, "Load", {results}), Variant(int16_t(0)));

  // The saved file is of the current version: the version-3.5 reader refuses it with an error.
  EXPECT_THROW(load35(results), vexa::automation::AutomationError);
  EXPECT_EQ(call(*server, "Load", {results}), Variant(int16_t(0))) << "the refusal changed nothing";

  EXPECT_EQ(call(*server, "ShutDown"), Variant(int16_t(0)));
  server.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 60000));
}

// A results file saved after a run with its windows on show, read by a results program started afresh and
// saved again, keeps every byte: the fresh program's windows and records are those the file describes. So does
// a file saved after a client in the spreadsheet had a graph of each type drawn (the work graph of automation
// requests, which no window shows, with the points of its curve).
TEST_F(ResultsProcessTest, AFreshResultsProgramSavesAResultsFileAsItWasSaved) {
  const auto book = folder_ / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  excel_ = vexa::automation::createObject("Excel.Application");
  call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});
  auto startResults = [&] {
    results_ = vexa::automation::createObject("VexaResults.Server");
    EXPECT_EQ(call(*results_, "init"), Variant(int16_t(0)));
    return static_cast<pid_t>(call(*results_, "GetProcessID").toInt32());
  };
  const pid_t ran = startResults();
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}), Variant(true));
  EXPECT_EQ(EndedRunStatus(), Variant(0.0));
  // The run's file, then one per graph type drawn for the spreadsheet: histogram, ascending and descending
  // cumulative, regression and correlation tornado.
  std::vector<std::filesystem::path> saved = {folder_ / "run.vxr"};
  EXPECT_EQ(call(*results_, "Save", {saved.back().string()}), Variant(int16_t(0)));
  const auto graphs = vexa::automation::createObject("VexaResults.graphServer");
  for (int16_t type = 0; type <= 4; ++type) {
    SCOPED_TRACE("graph type " + std::to_string(type));
    // A correlation tornado is refused when the run's correlations leave too few significant inputs (the run's
    // seed is random): the work graph then holds the graph before it.
    const Variant made =
        call(*graphs, "graphSingleResult",
             {true, int32_t(1), int32_t(1), type, int16_t(1), 150.0, 300.0, 0.0, 0.0, 0.0, 0.0, int16_t(0), ""});
    if (type < 4) {
      EXPECT_EQ(made, Variant(true));
    }
    saved.push_back(folder_ / ("graph" + std::to_string(type) + ".vxr"));
    EXPECT_EQ(call(*results_, "Save", {saved.back().string()}), Variant(int16_t(0)));
  }
  EXPECT_EQ(call(*results_, "ShutDown"), Variant(int16_t(0)));
  results_.reset();
  ASSERT_TRUE(waitUntil([&] { return processEnded(ran); }, 60000));

  EXPECT_NE(startResults(), ran);
  for (const auto& file : saved) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(call(*results_, "Load", {file.string()}), Variant(int16_t(0)));
    const auto again = folder_ / ("again-" + file.filename().string());
    EXPECT_EQ(call(*results_, "Save", {again.string()}), Variant(int16_t(0)));
    ExpectSameBytes(file, again);
  }
}

// A client's summary graph of the range an output belongs to (graph type 5) is the range's summary graph: a
// point per member output at its mean between the default bands, as the range's own graph has it.
TEST_F(ResultsProcessTest, TheGraphServersSummaryGraphOfAnOutputShowsItsWholeRange) {
  const auto book = folder_ / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  excel_ = vexa::automation::createObject("Excel.Application");
  call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});
  // The range "Steps": outputs of means 10.5, 20.5 and 30.5.
  const std::pair<const char*, const char*> cells[] = {
      {"Model!C14", "=VexaOutput(\"Step 1\",\"Steps\",1)+10+VexaUniform(0,1)"},
      {"Model!C15", "=VexaOutput(\"Step 2\",\"Steps\",2)+20+VexaUniform(0,1)"},
      {"Model!C16", "=VexaOutput(\"Step 3\",\"Steps\",3)+30+VexaUniform(0,1)"}};
  for (const auto& [cell, formula] : cells)
    vexa::automation::put(*get(*excel_, "Range", {cell}).toObject(), "Formula", Variant(formula));
  const auto names = get(*get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject(), "Names").toObject();
  call(*names, "Add", {"VexaHasSettings", "=TRUE"});
  call(*names, "Add", {"VexaNumIterations", "=1000"});
  results_ = vexa::automation::createObject("VexaResults.Server");
  ASSERT_EQ(call(*results_, "init"), Variant(int16_t(0)));
  ASSERT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}), Variant(true));
  ASSERT_EQ(EndedRunStatus(), Variant(0.0));

  // The outputs B14 and B15 of the book are in no range: graph type 5 refuses them.
  const auto graphs = vexa::automation::createObject("VexaResults.graphServer");
  int32_t member = 1;
  for (; member <= 5; ++member)
    if (call(*graphs, "graphSingleResult", {true, member, int32_t(1), int16_t(5), int16_t(1), 150.0, 300.0, 0.0, 0.0,
                                            0.0, 0.0, int16_t(0), "Steps"}) == Variant(true))
      break;
  ASSERT_LE(member, 5) << "no output of the range";
  Variant data[11];
  call(*graphs, "getExcelFormatGraphData",
       {byRef(data[0]), byRef(data[1]), byRef(data[2]), byRef(data[3]), byRef(data[4]), byRef(data[5]),
        byRef(data[6]), byRef(data[7]), byRef(data[8]), byRef(data[9]), byRef(data[10])});
  ASSERT_EQ(data[2].type(), vexa::automation::VariantType::Array);
  ASSERT_EQ(data[4].type(), vexa::automation::VariantType::Array);
  const auto& series = data[1].array();
  const auto& labels = data[2].array();
  const auto& y = data[4].array();
  // Series: outer lower, inner lower, mean, inner upper, outer upper.
  const char* bands[] = {"-5% Perc", "-1SD", "Mean", "+1SD", "+95% Perc"};
  for (int32_t s = 1; s <= 5; ++s) EXPECT_EQ(series.at({3, s}).toString(), bands[s - 1]) << s;
  for (int32_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(labels.at({k}).toString(), "C" + std::to_string(13 + k));
    EXPECT_NEAR(y.at({k, 3}).toDouble(), 10.0 * k + 0.5, 0.1);
    EXPECT_NEAR(y.at({k, 1}).toDouble(), 10.0 * k + 0.05, 0.03);
    EXPECT_NEAR(y.at({k, 5}).toDouble(), 10.0 * k + 0.95, 0.03);
  }
}

// The host's add-in with stand-ins, served by this test, for the results and model programs: each member answers 0
// once the test has seen the call (as "program:member", kept in order in `calls_`, and "program:member answered"
// after a call the test held).
class StandInProgramsTest : public ResultsProcessTest {
 protected:
  class StandIn : public Dispatch {
   public:
    StandIn(std::string program, StandInProgramsTest& test) : program_(std::move(program)), test_(test) {}
    Variant invoke(std::string_view member, vexa::automation::CallKind, std::span<vexa::automation::Argument>) override {
      const std::string call = program_ + ":" + std::string(member);
      test_.calls_.push_back(call);
      if (const auto held = test_.whenCalled_.find(call); held != test_.whenCalled_.end()) {
        held->second();
        test_.calls_.push_back(call + " answered");
      }
      return Variant(int16_t(0));
    }

   private:
    std::string program_;
    StandInProgramsTest& test_;
  };

  void SetUp() override {
    ResultsProcessTest::SetUp();
    for (const auto& [progId, program] : kPrograms)
      ASSERT_TRUE(vexa::automation::serveClass(progId, [this, program] {
        calls_.push_back(std::string(program) + ":created");
        return std::make_shared<StandIn>(program, *this);
      }));
    excel_ = vexa::automation::createObject("Excel.Application");
  }

  void TearDown() override {
    // The host ends while this process still answers for the stand-ins: Quit returns before the host has ended,
    // and the stand-ins it holds are called as it ends (the stand-ins' calls reach this test's members).
    if (excel_) call(*excel_, "Quit");
    excel_.reset();
    EXPECT_TRUE(waitUntil([] { return vexa::automation::exportedObjectCount() == 0; }, 60000))
        << "the host still holds stand-ins";
    for (const auto& [progId, program] : kPrograms) vexa::automation::stopServingClass(progId);
    ResultsProcessTest::TearDown();
  }

  // Whether `call` came, and came before `later` (when that came at all).
  bool Came(const std::string& call, const std::string& later = {}) const {
    const auto first = std::find(calls_.begin(), calls_.end(), call);
    return first != calls_.end() && (later.empty() || std::find(calls_.begin(), first, later) == first);
  }

  // A start held long enough for what it let in to show: `shown`, or five seconds.
  void Hold(const std::function<bool()>& shown) { waitUntil(shown, 5000); }

  static constexpr std::pair<const char*, const char*> kPrograms[] = {{"VexaResults.Server", "results"},
                                                                      {"VEXAModel.Server", "model"}};
  std::vector<std::string> calls_;
  std::map<std::string, std::function<void()>> whenCalled_;  // run within the call named
};

// The model window asked for while the host's add-in still sets up the results program (on a busy machine, the
// start of a session): the model program starts once that set-up is over. Started sooner, it could open a
// project and hand the results program the project's results before the add-in has attached it to the engine.
TEST_F(StandInProgramsTest, TheModelProgramStartsOnceTheResultsProgramIsSetUp) {
  whenCalled_["results:init"] = [&] {
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"}), Variant(true));
    Hold([&] { return Came("model:created"); });
  };
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowResultsWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return Came("model:created"); }, 60000));
  EXPECT_TRUE(Came("results:SetExcelInfo", "model:created"));
}

// A command that comes while the add-in starts the model program and shows its window for the first time waits
// for that start: a run then tells the model program of it (a program not told would not keep the run's results
// with its project), and an Exit asks the program about its project once it can answer (one ended in its first
// listing leaves its files behind).
struct CommandDuringAStart {
  const char* name;
  const char* heldMember;  // of the model program, held while the command comes
  Variant (*command)(Dispatch& excel);  // the command, as the spreadsheet's menu runs it
  const char* commandsCall;  // the first call the command makes of the model program
};

void PrintTo(const CommandDuringAStart& c, std::ostream* out) { *out << c.name; }

class CommandDuringTheModelProgramsStartTest : public StandInProgramsTest,
                                               public ::testing::WithParamInterface<CommandDuringAStart> {};

TEST_P(CommandDuringTheModelProgramsStartTest, WaitsUntilTheStartIsOver) {
  const CommandDuringAStart& c = GetParam();
  const auto book = folder_ / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});
  const std::string held = std::string("model:") + c.heldMember, command = std::string("model:") + c.commandsCall;
  whenCalled_[held] = [&] {
    EXPECT_EQ(c.command(*excel_), Variant(true));
    Hold([&] { return Came(command); });
  };
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return Came(command); }, 60000));
  EXPECT_TRUE(Came(held + " answered", command));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandDuringTheModelProgramsStartTest,
    ::testing::Values(
        CommandDuringAStart{"Run", "Init",
                            [](Dispatch& excel) { return call(excel, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}); },
                            "SimIsStarting"},
        CommandDuringAStart{"Exit", "ShowWindow",
                            [](Dispatch& excel) { return call(excel, "Run", {"Vexa.xla!VexaCommand_Exit"}); },
                            "QueryShutDown"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a user types: the host with the workbook, and the results program's main window over it.
TEST_F(ResultsProcessTest, VexaOpenShowsTheResultsWindowOverTheHost) {
  QProcess host;
  ASSERT_TRUE(OpenExampleBook(host));
  EXPECT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results") != 0; }, 60000));
  const auto window = vexa::win::windowInfo(vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results"));
  ASSERT_TRUE(window.has_value());
  EXPECT_NE(window->processId, static_cast<uint32_t>(host.processId()));  // the results program's own process

  // The results program's Exit runs through the host's add-in workbook, which ends it; the host, whose
  // window it was, ends with it. The window shows during the server's init, before the add-in holds the
  // server: Exit waits for that.
  excel_ = vexa::automation::getObject("Excel.Application");
  EXPECT_TRUE(waitUntil([&] { return call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}) == Variant(true); }, 60000));
  excel_.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(static_cast<pid_t>(window->processId)); }, 60000));
  host.waitForFinished(60000);
  EXPECT_EQ(host.state(), QProcess::NotRunning) << host.readAllStandardError().toStdString();
}

// An Exit as soon as the add-in has the results program, before the host has seen the program's window:
// the host still ends with it.
TEST_F(ResultsProcessTest, VexaOpenEndsAtAnExitBeforeItSawTheResultsWindow) {
  QProcess host;
  ASSERT_TRUE(OpenExampleBook(host));
  EXPECT_TRUE(waitUntil(
      [&] {
        try {
          if (!excel_) excel_ = vexa::automation::getObject("Excel.Application");
          return call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}) == Variant(true);
        } catch (const AutomationError&) {
          return false;  // the host does not serve yet
        }
      },
      60000));
  excel_.reset();
  host.waitForFinished(60000);
  EXPECT_EQ(host.state(), QProcess::NotRunning) << host.readAllStandardError().toStdString();
}

// The files of the test's namespace among the user's named objects and the engine's temporary files of its runs.
std::vector<std::string> LeftBehind(const vexa::win::testing::TestEnvironment& environment,
                                    const std::filesystem::path& tempFolder) {
  std::vector<std::string> left;
  std::error_code error;
  const std::filesystem::path objects = vexa::win::namespaceObjectFolder(environment.namespaceName());
  if (std::filesystem::exists(objects, error)) left.push_back(objects.string());
  for (const auto& entry : std::filesystem::directory_iterator(objects, error)) left.push_back(entry.path().string());
  for (const std::filesystem::path& folder : {tempFolder, std::filesystem::path(vexa::win::privateTempDirectory())}) {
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
// workbook's Exit), with Ctrl-C, a termination signal or a hang-up: after a run or during one (which then
// stops), every process of the suite ends and nothing of the session is left.
struct Ending {
  int signal;  // 0: the add-in workbook's Exit
  bool midRun;
};

class VexaOpenEnds : public ResultsProcessTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(VexaOpenEnds, EveryProcessEndsAndNothingIsLeft) {
  const auto [signal, midRun] = GetParam();
  QProcess host;
  // Long enough to be under way when signalled; its steps of the progress window (a hundredth of the run), where
  // the host looks at its events and so at an Exit, short enough for a busy machine.
  ASSERT_TRUE(OpenExampleBook(host, midRun ? 5000000 : 0));
  // The results program found by its process, not its window: the window registry's table, once opened
  // here, would stay with this process.
  pid_t results = 0;
  ASSERT_TRUE(waitUntil([&] { return (results = ResultsProgramOf(environment_.namespaceName())) != 0; }, 60000));

  excel_ = vexa::automation::getObject("Excel.Application");
  // The window shows during the server's init, before the add-in holds the server: the run waits for that.
  EXPECT_TRUE(waitUntil(
      [&] { return call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}) == Variant(true); }, 60000));
  if (midRun) {
    // Under way: its results file has taken values.
    ASSERT_TRUE(waitUntil(
        [&] {
          std::error_code error;
          for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
            if (entry.path().filename().string().starts_with("~VXK") && entry.file_size(error) > 0) return true;
          return false;
        },
        60000));
    EXPECT_TRUE(call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}).isEmpty());
  } else {
    EXPECT_EQ(EndedRunStatus(), Variant(0.0));
  }

  if (signal == 0)
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true));
  else
    ::kill(static_cast<pid_t>(host.processId()), signal);
  excel_.reset();
  host.waitForFinished(60000);
  EXPECT_EQ(host.state(), QProcess::NotRunning);
  EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << host.readAllStandardError().toStdString();
  // As the shells report a command a signal ended.
  EXPECT_EQ(host.exitCode(), signal == 0 ? 0 : 128 + signal);
  EXPECT_TRUE(waitUntil([&] { return processEnded(results); }, 60000));
  if (!processEnded(results)) ::kill(results, SIGKILL);
  EXPECT_EQ(LeftBehind(environment_, folder_), std::vector<std::string>{});
}

// A second vexa open in the namespace of a running session says so before it loads anything, and the first goes on.
TEST_F(ResultsProcessTest, ASecondVexaOpenSaysTheSuiteRunsAlready) {
  QProcess first;
  ASSERT_TRUE(OpenExampleBook(first));
  ASSERT_TRUE(waitUntil([&] { return ResultsProgramOf(environment_.namespaceName()) != 0; }, 60000));
  QProcess second;
  second.start(VEXA_PROGRAM, {"open", QString::fromStdString((folder_ / "business_model.xlsx").string())});
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitCode(), 1);
  const std::string said = second.readAllStandardError().toStdString();
  EXPECT_NE(said.find("vexa open: the suite runs already in this namespace"), std::string::npos) << said;
  excel_ = vexa::automation::getObject("Excel.Application");
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true));
  excel_.reset();
  EXPECT_TRUE(first.waitForFinished(60000));
  EXPECT_EQ(first.exitCode(), 0);
}

// A results program started for automation and initialised (its engine instance made, with its temp file), whose
// host has not made itself known: an interrupt, a termination signal or a hang-up ends it and leaves nothing.
TEST_F(ResultsProcessTest, ASignalEndsAProgramStartedForAutomationAndLeavesNothing) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    auto server = vexa::automation::createObject("VexaResults.Server");
    const pid_t pid = call(*server, "GetProcessID").toInt32();
    EXPECT_EQ(call(*server, "init"), Variant(int16_t(0)));
    ::kill(pid, signal);
    server.reset();
    EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 60000));
    if (!processEnded(pid)) ::kill(pid, SIGKILL);
    EXPECT_EQ(LeftBehind(environment_, folder_), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(ByWindowOrSignal, VexaOpenEnds,
                         ::testing::Values(Ending{0, false}, Ending{SIGINT, false}, Ending{SIGTERM, false},
                                           Ending{0, true}, Ending{SIGINT, true}, Ending{SIGTERM, true},
                                           Ending{SIGHUP, true}),
                         [](const auto& info) {
                           const int signal = info.param.signal;
                           return std::string(signal == 0        ? "Exit"
                                              : signal == SIGINT ? "Interrupt"
                                              : signal == SIGTERM ? "Terminate"
                                                                  : "HangUp") +
                                  (info.param.midRun ? "MidRun" : "AfterARun");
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
  QProcess host;
  ASSERT_TRUE(OpenExampleBook(host));
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results") != 0; }, 60000));
  const auto window = vexa::win::windowInfo(vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results"));
  ASSERT_TRUE(window.has_value());
  const auto results = static_cast<pid_t>(window->processId);
  pumpEventsFor(1500);  // the watchdog sees the host alive
  EXPECT_FALSE(processEnded(results));

  ::kill(static_cast<pid_t>(host.processId()), SIGKILL);
  ASSERT_TRUE(host.waitForFinished(60000));
  EXPECT_TRUE(waitUntil([&] { return processEnded(results); }, 60000));
  if (!processEnded(results)) ::kill(results, SIGKILL);  // nothing else would end it
}

// The windows of the programs of vexa open as their probe writes them (vexa/ui/process_probe.h): the
// folder is given to the processes in VEXA_UI_PROBE.
class Probe {
 public:
  explicit Probe(std::filesystem::path folder) : client_(std::move(folder)) {}

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VEXA_UI_PROBE", QString::fromStdString(folder().string()));
    return environment;
  }

  // Asks the results program (the process that shows grids) for a snapshot and reads it; false when none came.
  bool snapshot(const std::string& name) {
    grids_.clear();
    status_.clear();
    std::optional<std::string> answer = client_.snapshot(name, 0, 60000);
    if (!answer) return false;
    text_ = std::move(*answer);
    std::istringstream text(text_);
    std::vector<std::vector<std::string>>* grid = nullptr;
    for (std::string line; std::getline(text, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
      if (line.ends_with('\t')) fields.emplace_back();
      if (!fields.empty() && fields[0] == "window") {
        grid = nullptr;
      } else if (!fields.empty() && fields[0] == "grid" && fields.size() >= 3) {
        grid = &grids_[fields[2]];
        grid->clear();
      } else if (!fields.empty() && fields[0] == "status") {
        status_.insert(status_.end(), fields.begin() + 1, fields.end());
        grid = nullptr;
      } else if (grid) {
        grid->push_back(fields);
      }
    }
    return true;
  }
  // Has the program with the steps' tools do them (see ProbeClient::act); "ok" when it did.
  std::string act(const std::string& name, const std::string& steps, int limitMs) const {
    return client_.act(name, steps, limitMs);
  }
  // The cell of a grid of the last snapshot; empty when the grid or the cell is not there.
  std::string cell(const std::string& grid, std::size_t col, std::size_t row) const {
    const auto found = grids_.find(grid);
    if (found == grids_.end() || row >= found->second.size() || col >= found->second[row].size()) return {};
    return found->second[row][col];
  }
  // The grid's rows below its heading row, -1 when it was not shown.
  int rows(const std::string& grid) const {
    const auto found = grids_.find(grid);
    return found == grids_.end() ? -1 : static_cast<int>(found->second.size()) - 1;
  }
  // The status bar's action text ("Ready" when idle).
  std::string action() const { return status_.empty() ? std::string() : status_.front(); }
  // The panel that follows the label panel `label` in the status bar ("Iter#" gives "40 of 100").
  std::string panelAfter(const std::string& label) const {
    for (std::size_t k = 0; k + 1 < status_.size(); ++k)
      if (status_[k] == label) return status_[k + 1];
    return {};
  }
  // Keeps the snapshot's picture of the main window among the build's screenshots.
  void keepPicture(const std::string& name, const std::string& as) const {
    const auto picture = folder() / (name + "-1.png");
    EXPECT_TRUE(std::filesystem::exists(picture)) << picture;
    std::error_code error;
    std::filesystem::copy_file(picture, vexa::ui::testing::screenshotDirectory() / (as + ".png"),
                               std::filesystem::copy_options::overwrite_existing, error);
  }
  // The lines of the message boxes the probed programs showed: caption, a tab, the text.
  std::vector<std::string> boxes() const {
    std::vector<std::string> lines;
    std::ifstream text(folder() / "boxes.txt");
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  const std::filesystem::path& folder() const { return client_.folder(); }
  // The last snapshot as written.
  const std::string& text() const { return text_; }

 private:
  vexa::ui::testing::ProbeClient client_;
  std::string text_;
  std::map<std::string, std::vector<std::vector<std::string>>> grids_;
  std::vector<std::string> status_;
};

// What a user sees of vexa open: the results program, in its own process, shows the summary list filling while
// a run goes on, and a run's final figures (those of vexa simulate of the same book) after it.
TEST_F(ResultsProcessTest, VexaOpenFillsTheSummaryDuringTheRunAndShowsItsFiguresAfterIt) {
  constexpr int kOutputs = 12;
  const auto book = folder_ / "wide.csv";
  {
    std::ofstream model(book);
    model << "\"=VexaIntUniform(1,100)\"";
    for (int k = 1; k <= kOutputs; ++k) model << ",\"=VexaOutput(\"\"Out " << k << "\"\")+A1*" << k << "\"";
    model << "\n";
  }
  Probe probe(folder_ / "probe");
  QProcess host;
  host.setProcessEnvironment(probe.environment());
  host.start(VEXA_PROGRAM, {"open", QString::fromStdString(book.string())});
  ASSERT_TRUE(host.waitForStarted(60000));
  pid_t results = 0;
  ASSERT_TRUE(waitUntil([&] { return (results = ResultsProgramOf(environment_.namespaceName())) != 0; }, 60000));
  excel_ = vexa::automation::getObject("Excel.Application");
  // Settings as the model program's dialog writes them, with live updates every 10 iterations.
  const auto setIterations = [&](int iterations) {
    return waitUntil(
        [&] {
          try {
            const auto names =
                get(*get(*excel_, "Workbooks", {std::string("wide.csv")}).toObject(), "Names").toObject();
            for (const auto& [name, formula] :
                 {std::pair<std::string, std::string>{"VexaHasSettings", "=TRUE"},
                  {"VexaNumIterations", "=" + std::to_string(iterations)},
                  {"VexaRealTimeResults", "=TRUE"},
                  {"VexaResultsUpdateFreq", "=10"}})
              call(*names, "Add", {name, formula});
            return true;
          } catch (const AutomationError&) {
            return false;
          }
        },
        60000);
  };
  const auto runStatus = [&] { return call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}); };
  const auto startRun = [&] {
    return waitUntil(
        [&] { return call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}) == Variant(true); }, 60000);
  };

  // A run far longer than the test, whatever the machine's speed, until the user stops it: snapshots while it
  // lasts (the host, busy with the run, answers no calls meanwhile; the results program's status bar tells where
  // the run is) until one shows the summary list with the figures of part of the iterations.
  ASSERT_TRUE(setIterations(20000000));
  ASSERT_TRUE(startRun());
  bool filledDuringRun = false;
  for (int during = 1; !filledDuringRun && during <= 400; ++during) {
    const std::string name = "during-" + std::to_string(during);
    ASSERT_TRUE(probe.snapshot(name));
    const std::string iterations = probe.panelAfter("Iter#");
    filledDuringRun = probe.action().starts_with("Simulating") && !iterations.empty() &&
                      !iterations.starts_with("0 of") && probe.rows("InputList") == kOutputs &&
                      !probe.cell("InputList", 7, kOutputs).empty();
    if (filledDuringRun) {
      EXPECT_EQ(probe.cell("InputList", 1, 1), "Out 1");
      EXPECT_EQ(probe.cell("InputList", 1, kOutputs), "Out " + std::to_string(kOutputs));
      probe.keepPicture(name, "vexa_open_summary_during_run");
    }
  }
  EXPECT_TRUE(filledDuringRun) << "no snapshot showed the summary during the run; the last:\n" << probe.text();
  // Stop, and OK to "Stop Simulation?".
  EXPECT_EQ(probe.act("stop", "click\tID_StopSimulation", 60000), "ok");
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 600000));

  // A run to its end. With Latin Hypercube sampling of the 100 whole numbers each comes 200 times in 20,000
  // iterations: the figures do not depend on the seed.
  ASSERT_TRUE(setIterations(20000));
  ASSERT_TRUE(startRun());
  // 2,000 live updates of 12 outputs: minutes on a busy machine of two processors.
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 600000));
  EXPECT_EQ(runStatus(), Variant(0.0));

  // After the run: every row holds the run's figures, the same as the command line's run of the book.
  const auto simulated = SimulateTsv(VEXA_PROGRAM, book, {"--iterations", "20000"});
  ASSERT_EQ(simulated.size(), static_cast<std::size_t>(kOutputs));
  int after = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        return probe.snapshot("after-" + std::to_string(++after)) && probe.panelAfter("Iter#") == "20000 of 20000" &&
               probe.rows("InputList") == kOutputs && SameFigure(probe.cell("InputList", 7, kOutputs),
                                                               simulated.at("Out " + std::to_string(kOutputs)).at("mean"));
      },
      60000))
      << "the last snapshot:\n"
      << probe.text();
  probe.keepPicture("after-" + std::to_string(after), "vexa_open_summary_after_run");
  for (int o = 1; o <= kOutputs; ++o) {
    SCOPED_TRACE("output " + std::to_string(o));
    const auto& figures = simulated.at("Out " + std::to_string(o));
    const auto row = static_cast<std::size_t>(o);
    EXPECT_EQ(probe.cell("InputList", 0, row), "Output " + std::to_string(o));
    EXPECT_EQ(probe.cell("InputList", 1, row), "Out " + std::to_string(o));
    EXPECT_TRUE(SameFigure(probe.cell("InputList", 6, row), figures.at("min")));
    EXPECT_TRUE(SameFigure(probe.cell("InputList", 7, row), figures.at("mean")));
    EXPECT_TRUE(SameFigure(probe.cell("InputList", 8, row), figures.at("max")));
    EXPECT_TRUE(SameFigure(probe.cell("InputList", 9, row), figures.at("p5")));
    EXPECT_TRUE(SameFigure(probe.cell("InputList", 11, row), figures.at("p95")));
    EXPECT_EQ(probe.cell("InputList", 10, row), "5%");
    EXPECT_EQ(probe.cell("InputList", 12, row), "95%");
  }

  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true));
  excel_.reset();
  host.waitForFinished(60000);
  EXPECT_TRUE(waitUntil([&] { return processEnded(results); }, 60000));
  if (!processEnded(results)) ::kill(results, SIGKILL);
}

// A book that cannot be simulated: vexa open shows the user, in a dialog, what vexa simulate prints, and still
// writes it to standard error.
struct UnrunnableBook {
  const char* what;
  const char* contents;  // of a .csv file; empty for the workbook file with a formula that cannot be read
  const char* message;
};

TEST_F(ResultsProcessTest, VexaOpenShowsWhyABookCannotBeSimulatedInADialog) {
  const UnrunnableBook cases[] = {
      {"no outputs", "\"=VexaNormal(10,2)\",=A1*2\n",
       "no_outputs.csv has no outputs: mark result cells with VexaOutput()"},
      {"unreadable formula", "", "The formula in '[unreadable_formula.xlsx]unreadable_formula'!$B$2 cannot be read"},
  };
  for (const UnrunnableBook& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = c.what;
    std::replace(name.begin(), name.end(), ' ', '_');
    const bool typed = *c.contents != '\0';
    const auto book = folder_ / (name + (typed ? ".csv" : ".xlsx"));
    if (typed) {
      std::ofstream(book) << c.contents;
    } else {
      // A workbook file keeps a formula that cannot be read (a .csv file's cell would be its text).
      vexa::files::WorkbookFile file;
      file.sheets.push_back(
          {name, false, {{0, 0, "=VexaNormal(10,2)", {}, {}}, {1, 1, "=VexaOutput()+A1*(2", {}, {}}}, {}});
      vexa::files::writeXlsx(file, book);
    }
    Probe probe(folder_ / ("probe_" + name));
    QProcess host;
    host.setProcessEnvironment(probe.environment());
    host.start(VEXA_PROGRAM, {"open", QString::fromStdString(book.string())});
    ASSERT_TRUE(host.waitForStarted(60000));
    pid_t results = 0;
    ASSERT_TRUE(waitUntil([&] { return (results = ResultsProgramOf(environment_.namespaceName())) != 0; }, 60000));
    excel_ = vexa::automation::getObject("Excel.Application");
    ASSERT_TRUE(waitUntil(
        [&] { return call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}) == Variant(true); }, 60000));
    const Variant status = EndedRunStatus();
    ASSERT_FALSE(status.isEmpty());
    EXPECT_NE(status, Variant(0.0));
    const std::vector<std::string> boxes = probe.boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find(c.message), std::string::npos) << boxes[0];
    EXPECT_TRUE(std::filesystem::exists(probe.folder() / "box-1.png"));
    std::error_code error;
    std::filesystem::copy_file(probe.folder() / "box-1.png",
                               vexa::ui::testing::screenshotDirectory() / ("vexa_open_box_" + name + ".png"),
                               std::filesystem::copy_options::overwrite_existing, error);

    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true));
    excel_.reset();
    host.waitForFinished(60000);
    EXPECT_NE(host.readAllStandardError().toStdString().find(c.message), std::string::npos);
    EXPECT_TRUE(waitUntil([&] { return processEnded(results); }, 60000));
    if (!processEnded(results)) ::kill(results, SIGKILL);
  }
}

// A results program that does not start or answer: vexa open says why its window did not come, in a
// message box, instead of showing nothing.
TEST_F(ResultsProcessTest, VexaOpenSaysWhyTheResultsWindowDidNotCome) {
  // This process serves the results program's class and makes no object: the host's start of it ends here.
  ASSERT_TRUE(vexa::automation::serveClass("VexaResults.Server", []() -> std::shared_ptr<Dispatch> {
    throw AutomationError(vexa::automation::codes::ServerExecFailure, "out of order");
  }));
  const auto book = folder_ / "book.csv";
  std::ofstream(book) << "\"=VexaNormal(10,2)\",=VexaOutput()+A1\n";
  Probe probe(folder_ / "probe");
  QProcess host;
  host.setProcessEnvironment(probe.environment());
  host.start(VEXA_PROGRAM, {"open", QString::fromStdString(book.string())});
  ASSERT_TRUE(host.waitForStarted(60000));
  EXPECT_TRUE(waitUntil([&] { return !probe.boxes().empty(); }, 120000));
  EXPECT_EQ(probe.boxes(), std::vector<std::string>{"VEXA\tThe results window could not be shown: out of order"});
  vexa::automation::stopServingClass("VexaResults.Server");
  excel_ = vexa::automation::getObject("Excel.Application");
  call(*excel_, "Quit");
  excel_.reset();
  if (!host.waitForFinished(60000)) host.kill();
}

TEST_F(ResultsProcessTest, AMissingTempDirectoryEndsTheProgramDuringInit) {
  vexa::win::writeProfileString("DIRECTORIES", "Temp", (folder_ / "gone").string(), environment_.kestraIni());
  auto server = vexa::automation::createObject("VexaResults.Server");
  const pid_t pid = call(*server, "GetProcessID").toInt32();
  EXPECT_THROW(call(*server, "init"), AutomationError);
  EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 60000));
}

}  // namespace
