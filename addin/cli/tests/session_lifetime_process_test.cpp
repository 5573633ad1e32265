// How long the programs of a `vexa open` session live, as a user meets it: the host ends (its Exit, an
// interrupt, a kill) while the model program shows a Define Distribution window, a fit tab or a modal dialog,
// and every program of the session ends with it; a program of the session that is killed is reported in a
// message box and on standard error, and `vexa open` then ends with a non-zero status.
#include <gtest/gtest.h>

#include <signal.h>

#include <QProcessEnvironment>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/member_table.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/window_registry.h>

#include "open_book_test.h"

namespace {

using vexa::automation::Arguments;
using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::ended;
using vexa::ui::testing::readFile;
using vexa::ui::testing::waitUntil;

// Generous for a slow machine; the programs themselves end within a few seconds of their host.
constexpr int kEndMs = 60000;

bool ProcessRuns(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// The results program as the add-in starts it, played by this process: `atInit` runs while the add-in waits for
// the answer to init; the program's process is `program`, which ends at ShutDown. Shared: the host may still hold
// the object when the test ends.
class StartingResultsProgram : public vexa::automation::Dispatch {
 public:
  StartingResultsProgram(std::shared_ptr<QProcess> program, std::function<void()> atInit)
      : program_(std::move(program)), atInit_(std::move(atInit)) {}

  Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                 std::span<vexa::automation::Argument> args) override {
    using S = StartingResultsProgram;
    static const auto table =
        vexa::automation::MemberTable<S>()
            .method("init",
                    [](S& s, Arguments&) {
                      s.atInit_();
                      return Variant(int16_t(0));
                    })
            .method("setInstanceID", [](S&, Arguments&) { return Variant(int16_t(0)); })
            .method("SetExcelInfo", [](S&, Arguments&) { return Variant(int16_t(0)); })
            .method("GetProcessID",
                    [](S& s, Arguments&) { return Variant(static_cast<int32_t>(s.program_->processId())); })
            .method("ShowWindow", [](S&, Arguments&) { return Variant(); })
            .method("ShutDown", [](S& s, Arguments&) {
              s.program_->kill();
              return Variant();
            });
    return table.invoke(*this, member, kind, args);
  }

 private:
  std::shared_ptr<QProcess> program_;
  std::function<void()> atInit_;
};

class SessionLifetimeTest : public vxkrslts::testing::OpenBookTest {
 protected:
  // A one-input book.
  std::filesystem::path Book() {
    const auto book = environment_.windowsDirectory() / "demand.csv";
    std::ofstream(book) << "\"=VexaNormal(10,2)\",\"=VexaOutput()+A1*2\"\n";
    return book;
  }

  // `vexa open` of the book, its standard error kept; nothing is awaited but the start.
  void StartOpen() {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("VEXA_UI_PROBE", QString::fromStdString(probe_->folder().string()));
    host_.setProcessEnvironment(variables);
    host_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    host_.setStandardErrorFile(QString::fromStdString(errors_.string()));
    host_.start(VEXA_PROGRAM, {"open", QString::fromStdString(Book().string())});
    ASSERT_TRUE(host_.waitForStarted(kEndMs));
  }

  // `vexa open` of the book with the model window shown, its standard error kept.
  void OpenWithModelWindow() {
    excel_ = vexa::ui::testing::openBook(host_, VEXA_PROGRAM, Book(), probe_->folder(),
                                         "Vexa.xla!VexaCommand_ShowModelWindow", errors_);
    ASSERT_TRUE(excel_);
    ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, kEndMs));
    ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results") != 0; }, kEndMs));
    model_ = vexa::automation::createObject("VEXAModel.Server");
    modelProcess_ = call(*model_, "GetProcessID").toInt32();
    results_ = vexa::automation::createObject("VexaResults.Server");
    resultsProcess_ = call(*results_, "GetProcessID").toInt32();
    // The window shows before its first listing is done; calls that come meanwhile find the program busy.
    ASSERT_TRUE(ModelShows("\tdemand.csv\tdemand\tA1\t"));
  }

  std::string Cell() {
    auto book = get(*excel_, "Workbooks", {int32_t(1)}).toObject();
    auto sheet = get(*get(*book, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
    return "'[" + get(*book, "Name").toString() + "]" + get(*sheet, "Name").toString() + "'!A1";
  }

  // A formula typed into the book: a change a spreadsheet asks about before it is lost.
  void ChangeBook() {
    auto book = get(*excel_, "Workbooks", {int32_t(1)}).toObject();
    auto sheet = get(*get(*book, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
    vexa::automation::put(*get(*sheet, "Range", {std::string("C1")}).toObject(), "Formula", std::string("=B1*3"));
  }

  // Whether the model program's windows show that text: a line of the probe's snapshot, or a part of one.
  bool ModelShows(const std::string& text) {
    std::string shown;
    const bool found = waitUntil(
        [&] {
          shown = probe_->snapshot("shown-" + std::to_string(++snapshots_), modelProcess_).value_or("");
          return shown.find(text) != std::string::npos;
        },
        kEndMs);
    EXPECT_TRUE(found) << shown.substr(0, shown.find("\ntool"));
    return found;
  }

  // The kill of a program of the session is told in a box and on standard error, and `vexa open` fails.
  void ExpectReported(const std::string& program) {
    const std::string text = "The " + program + " program ended unexpectedly.";
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(probe_->folder() / "boxes.txt").find("VEXA\t" + text + "\n") != std::string::npos; },
        kEndMs))
        << readFile(probe_->folder() / "boxes.txt");
    // The session goes on without the model program, until the user ends it.
    if (program == "model") {
      EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true));
    }
    LetGo();
    ASSERT_TRUE(HostEnded());
    EXPECT_EQ(host_.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(host_.exitCode(), 0);
    EXPECT_NE(readFile(errors_).find(text), std::string::npos) << readFile(errors_);
  }

  void LetGo() {
    model_.reset();
    results_.reset();
    excel_.reset();
  }

  bool HostEnded() { return ended(host_, kEndMs); }

  bool ProgramsEnded() {
    return waitUntil([&] { return !ProcessRuns(modelProcess_) && !ProcessRuns(resultsProcess_); }, kEndMs);
  }

  std::filesystem::path errors_ = environment_.windowsDirectory() / "stderr.txt";
  std::shared_ptr<vexa::automation::Dispatch> model_, results_;
  long modelProcess_ = 0, resultsProcess_ = 0;
  int snapshots_ = 0;
};

enum class Shown { DefineDistribution, FitTab, ModalDialog };
enum class HostEnd { Exit, Interrupt, Kill };

struct EndCase {
  const char* name;
  Shown shown;
  HostEnd end;
};

class HostEndTest : public SessionLifetimeTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(HostEndTest, EveryProgramEndsWithTheHost) {
  const EndCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow());
  switch (c.shown) {
    case Shown::DefineDistribution: {
      Variant opened;
      ASSERT_TRUE(waitUntil(
          [&] {
            opened = call(*model_, "PopupDistributionWindow", {Cell(), std::string("=VexaNormal(10,2)")});
            return opened == Variant(int16_t(0));
          },
          kEndMs))
          << opened.toString();
      ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6FormDC", "Define Distribution for A1") != 0; },
                            kEndMs));
      break;
    }
    case Shown::FitTab: ASSERT_EQ(probe_->act("fit", "click\tmnuInsert_FitTab\n", kEndMs), "ok"); break;
    case Shown::ModalDialog: {
      // The click stays in the dialog's loop until the dialog closes: no answer is awaited.
      probe_->post("about", "click\tmnuHelp_About\n");
      ASSERT_TRUE(ModelShows("window\tAbout VEXA\n"));
      break;
    }
  }
  // A changed book is not asked about at an interrupt: no one may be there to answer.
  if (c.end == HostEnd::Interrupt) {
    ChangeBook();
  }
  switch (c.end) {
    case HostEnd::Exit: EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true)); break;
    case HostEnd::Interrupt: host_.terminate(); break;
    case HostEnd::Kill: host_.kill(); break;
  }
  LetGo();
  ASSERT_TRUE(HostEnded());
  EXPECT_TRUE(ProgramsEnded()) << "model " << ProcessRuns(modelProcess_) << ", results "
                               << ProcessRuns(resultsProcess_);
  // An interrupted host says so in its status, as the shells report a command a signal ended.
  if (c.end != HostEnd::Kill) {
    EXPECT_EQ(host_.exitCode(), c.end == HostEnd::Interrupt ? 128 + SIGTERM : 0) << readFile(errors_);
  }
  // Nothing was changed, or the host was interrupted: nothing is asked.
  EXPECT_EQ(readFile(probe_->folder() / "boxes.txt").find("save"), std::string::npos)
      << readFile(probe_->folder() / "boxes.txt");
}

INSTANTIATE_TEST_SUITE_P(Windows, HostEndTest,
                         ::testing::Values(EndCase{"DefineDistributionAtExit", Shown::DefineDistribution,
                                                   HostEnd::Exit},
                                           EndCase{"FitTabAtInterrupt", Shown::FitTab, HostEnd::Interrupt},
                                           EndCase{"ModalDialogAtKill", Shown::ModalDialog, HostEnd::Kill}),
                         [](const auto& info) { return std::string(info.param.name); });

// The names in the session's temporary folders: the programs' work folder and the namespace's private folder.
// The work folder is the user's personal folder too, whose settings (.DEF, .LYT) stay.
std::vector<std::string> TemporaryNames(const std::filesystem::path& work, const std::filesystem::path& privateFolder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const std::filesystem::path& folder : {work, privateFolder})
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".DEF" && extension != ".LYT") names.push_back(entry.path().string());
    }
  std::sort(names.begin(), names.end());
  return names;
}

enum class SessionEnd { Quit, Exit, ClosedWindow, Terminate, HangUp };
constexpr const char* kSessionEndNames[] = {"Quit", "Exit", "ClosedWindow", "Terminate", "HangUp"};

class TemporaryFilesTest : public SessionLifetimeTest, public ::testing::WithParamInterface<SessionEnd> {};

// However the session ends after a run (the spreadsheet's Quit, the suite's Exit, the results window's close
// box, a termination signal, a hang-up), the programs leave no temporary file or folder: the model program's folder of
// defaults, its log and the run's results file go with them, and the namespace's private folder with them.
TEST_P(TemporaryFilesTest, NoneIsLeftByAnEndAfterARun) {
  const std::filesystem::path work = environment_.windowsDirectory() / "work";
  const std::filesystem::path privateFolder = vexa::win::privateTempDirectory();
  const std::vector<std::string> before = TemporaryNames(work, privateFolder);
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow());
  EXPECT_TRUE(waitUntil(
      [&] { return call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}) == Variant(true); }, kEndMs));
  ASSERT_TRUE(
      waitUntil([&] { return call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}) == Variant(0.0); }, kEndMs));
  // The model program learnt of the run: an end that asks about unsaved changes asks about its results, which
  // the user does not save.
  std::ofstream(probe_->folder() / "buttons.txt") << "No\n";
  switch (GetParam()) {
    case SessionEnd::Quit: call(*excel_, "Quit"); break;
    case SessionEnd::Exit: EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true)); break;
    // Its program ends with the window, which may leave no answer to the probe.
    case SessionEnd::ClosedWindow: probe_->post("close", "close\tVEXA - Results\n"); break;
    case SessionEnd::Terminate: host_.terminate(); break;
    case SessionEnd::HangUp: ::kill(static_cast<pid_t>(host_.processId()), SIGHUP); break;
  }
  LetGo();
  ASSERT_TRUE(HostEnded()) << readFile(errors_);
  EXPECT_TRUE(ProgramsEnded());
  EXPECT_EQ(host_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(TemporaryNames(work, privateFolder), before)
      << readFile(errors_) << readFile(probe_->folder() / "boxes.txt");
  EXPECT_FALSE(std::filesystem::exists(privateFolder));
}

INSTANTIATE_TEST_SUITE_P(Ends, TemporaryFilesTest,
                         ::testing::Values(SessionEnd::Quit, SessionEnd::Exit, SessionEnd::ClosedWindow,
                                           SessionEnd::Terminate, SessionEnd::HangUp),
                         [](const auto& info) { return std::string(kSessionEndNames[static_cast<int>(info.param)]); });

// File > Exit asks, as a spreadsheet does, about each change it would lose: the model program's changed project
// and each changed workbook (Save / Don't Save / Cancel, Save the default). A save the user cancels cancels the
// Exit, and every program goes on; saved, everything is on disk when the session has ended.
TEST_F(SessionLifetimeTest, ExitAsksToSaveTheChangedProjectAndWorkbooks) {
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow());
  ChangeBook();
  call(*model_, "ForceModelToBeDirty");
  const auto boxes = [&] { return readFile(probe_->folder() / "boxes.txt"); };
  const std::string projectQuestion = "Do you want to save the changes to the current simulation file?";
  const std::string bookQuestion = "Do you want to save the changes you made to 'demand.csv'?";
  const auto answer = [&](const std::string& lines) { std::ofstream(probe_->folder() / "answers.txt") << lines; };

  // The project's file chosen, then the workbook's name cancelled: nothing ends.
  const auto project = environment_.windowsDirectory() / "demand.vxk";
  const auto saved = environment_.windowsDirectory() / "demand.xlsx";
  answer(project.string() + "\n\n");
  EXPECT_EQ(probe_->act("exit", "click\tID_VexaExit\n", kEndMs), "ok");
  EXPECT_TRUE(waitUntil([&] { return boxes().find("Save As\t") != std::string::npos; }, kEndMs)) << boxes();
  EXPECT_NE(boxes().find(projectQuestion), std::string::npos) << boxes();
  EXPECT_NE(boxes().find(bookQuestion), std::string::npos) << boxes();
  EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(project); }, kEndMs));
  EXPECT_TRUE(ProcessRuns(modelProcess_) && ProcessRuns(resultsProcess_));
  EXPECT_EQ(host_.state(), QProcess::Running);
  EXPECT_FALSE(std::filesystem::exists(saved));
  // The questions as shown (the project's file dialog is the second box).
  Keep("box-1.png", "exit-asks-to-save-project");
  Keep("box-3.png", "exit-asks-to-save-workbook");

  // Saved now; the project, saved before, is not asked about again.
  answer(saved.string() + "\n");
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true));
  LetGo();
  ASSERT_TRUE(HostEnded());
  EXPECT_TRUE(ProgramsEnded());
  const std::string asked = boxes();
  EXPECT_EQ(asked.find(projectQuestion), asked.rfind(projectQuestion)) << asked;
  EXPECT_NE(asked.find(bookQuestion), asked.rfind(bookQuestion)) << asked;
  // Written as a workbook file (a zip archive).
  EXPECT_EQ(readFile(saved).substr(0, 2), "PK");
}

// Without a model program that was told of the run, whose project would keep them, File › Exit after a run asks
// whether to keep the run's results: Cancel ends nothing; Yes writes the results file beside the workbook (where
// File › Open finds it), and the session ends. A model program started after the run has not got them.
class ExitAfterARunTest : public SessionLifetimeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExitAfterARunTest, AsksToSaveTheRunsResultsNoModelProgramKeeps) {
  const bool modelWindowAfterRun = GetParam();
  excel_ = vexa::ui::testing::openBook(host_, VEXA_PROGRAM, Book(), probe_->folder(),
                                       "Vexa.xla!VexaCommand_ShowResultsWindow", errors_);
  ASSERT_TRUE(excel_);
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results") != 0; }, kEndMs));
  EXPECT_EQ(probe_->act("start", "click\tID_VexaSimulate\n", kEndMs), "ok");
  ASSERT_TRUE(
      waitUntil([&] { return call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}) == Variant(0.0); }, kEndMs));
  if (modelWindowAfterRun) {
    EXPECT_EQ(probe_->act("model", "click\tID_ShowModelWindow\n", kEndMs), "ok");
    ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, kEndMs));
    model_ = vexa::automation::createObject("VEXAModel.Server");
    modelProcess_ = call(*model_, "GetProcessID").toInt32();
    ASSERT_TRUE(ModelShows("\tdemand.csv\tdemand\tA1\t"));
  }
  const auto boxes = [&] { return readFile(probe_->folder() / "boxes.txt"); };
  const std::string question = "Do you want to save the results of the simulation in 'demand.vxr'?";
  const auto results = environment_.windowsDirectory() / "demand.vxr";

  std::ofstream(probe_->folder() / "buttons.txt") << "Cancel\n";
  EXPECT_EQ(probe_->act("exit", "click\tID_VexaExit\n", kEndMs), "ok");
  EXPECT_TRUE(waitUntil([&] { return boxes().find(question) != std::string::npos; }, kEndMs)) << boxes();
  EXPECT_EQ(host_.state(), QProcess::Running);
  EXPECT_FALSE(std::filesystem::exists(results));

  std::ofstream(probe_->folder() / "buttons.txt") << "Yes\n";
  probe_->post("exit-again", "click\tID_VexaExit\n");
  LetGo();
  ASSERT_TRUE(HostEnded()) << boxes();
  EXPECT_TRUE(std::filesystem::is_regular_file(results)) << boxes();
  EXPECT_TRUE(std::filesystem::is_regular_file(environment_.windowsDirectory() / "demand.SID"));
}

INSTANTIATE_TEST_SUITE_P(Programs, ExitAfterARunTest, ::testing::Values(false, true), [](const auto& info) {
  return std::string(info.param ? "ModelWindowShownAfterTheRun" : "WithoutTheModelProgram");
});

struct KillCase {
  const char* name;
  bool results;  // else the model program
};

class ProgramKilledTest : public SessionLifetimeTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(ProgramKilledTest, IsReportedAndTheSessionFails) {
  const KillCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenWithModelWindow());
  const long killed = c.results ? resultsProcess_ : modelProcess_;
  // 0 would be this test's own process group.
  ASSERT_GT(killed, 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(killed), SIGKILL), 0);
  ExpectReported(c.results ? "results" : "model");
  EXPECT_TRUE(ProgramsEnded());
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramKilledTest,
                         ::testing::Values(KillCase{"ResultsProgram", true}, KillCase{"ModelProgram", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The results program killed as its window first shows, while the add-in may still be starting it.
TEST_F(SessionLifetimeTest, AResultsProgramKilledAsItStartsIsReported) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  vexa::win::WindowHandle window = 0;
  ASSERT_TRUE(
      waitUntil([&] { return (window = vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Results")) != 0; }, kEndMs));
  const auto shown = vexa::win::windowInfo(window);
  ASSERT_TRUE(shown.has_value());
  resultsProcess_ = static_cast<long>(shown->processId);
  ASSERT_EQ(::kill(static_cast<pid_t>(resultsProcess_), SIGKILL), 0);
  ExpectReported("results");
  // Its end is seen by the others (its connections close) a moment before the process itself has ended.
  EXPECT_TRUE(waitUntil([&] { return !ProcessRuns(resultsProcess_); }, kEndMs));
}

// An Exit that comes while the add-in is still starting the results program (which this process plays, asking
// for the Exit before it answers init) ends that program once it has started, and the session with it.
TEST_F(SessionLifetimeTest, AnExitWhileTheResultsProgramStartsEndsItOnceStarted) {
  const auto program = std::make_shared<QProcess>();
  program->start("sleep", {"600"});
  ASSERT_TRUE(program->waitForStarted(kEndMs));
  const auto exited = std::make_shared<Variant>();
  ASSERT_TRUE(vexa::automation::serveClass("VexaResults.Server", [program, exited] {
    return std::make_shared<StartingResultsProgram>(program, [exited] {
      std::shared_ptr<vexa::automation::Dispatch> excel;
      const bool found = waitUntil(
          [&] {
            try {
              excel = vexa::automation::getObject("Excel.Application");
              return true;
            } catch (const vexa::automation::AutomationError&) {
              return false;
            }
          },
          kEndMs);
      if (found) *exited = call(*excel, "Run", {"Vexa.xla!VexaCommand_Exit"});
    });
  }));
  // Not left at a failed start: the class is served until the end.
  StartOpen();
  // The host's calls to this process are answered while the test waits.
  EXPECT_TRUE(waitUntil([&] { return host_.state() == QProcess::NotRunning; }, kEndMs));
  vexa::automation::stopServingClass("VexaResults.Server");
  EXPECT_EQ(*exited, Variant(true));
  EXPECT_EQ(program->state(), QProcess::NotRunning);
  EXPECT_EQ(host_.exitCode(), 0) << readFile(errors_);
}

}  // namespace
