// The model program as its clients meet it, in processes of its own on the session bus (the tests run under
// dbus-run-session): started by hand; created by the add-in workbook of a host, attached to the add-in's
// engine instance and the host, shown, and ended with the host; driven member by member by a client and shut
// down; refusing to start without its libraries.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/testing.h>
#include <vexa/win/process.h>
#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>

namespace {

using vexa::automation::AutomationError;
using vexa::automation::call;
using vexa::automation::Dispatch;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

constexpr char kFrameClass[] = "ThunderRT6MDIForm";
constexpr char kFrameTitle[] = "VEXA - Model";

using vexa::ui::testing::application;

bool processEnded(pid_t pid) { return ::kill(pid, 0) != 0; }

class ModelProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    vexa::automation::registerServerProgram("VEXAModel.Server", VXKMODEL_PROGRAM);
    vexa::automation::registerServerProgram("Excel.Application", VEXA_PROGRAM, {"serve"});
  }

  void TearDown() override {
    // A test that stopped half-way still ends the programs it started.
    for (auto* object : {&model_, &excel_}) {
      if (!*object) continue;
      try {
        if (object == &model_)
          call(**object, "ShutDown", {false, false});
        else
          call(**object, "Quit");
      } catch (const AutomationError&) {
      }
    }
  }

  // The host's "Show Model Window" command: the model program's frame window, once its program has
  // registered it.
  std::optional<vexa::win::WindowInfo> showModelWindow() {
    excel_ = vexa::automation::createObject("Excel.Application");
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"}), Variant(true));
    std::optional<vexa::win::WindowInfo> window;
    (void)waitUntil(
        [&] { return (window = vexa::win::windowInfo(vexa::win::findWindow(kFrameClass, kFrameTitle))).has_value(); },
        60000);
    return window;
  }

  vexa::win::testing::TestEnvironment environment_;
  std::shared_ptr<Dispatch> excel_;
  std::shared_ptr<Dispatch> model_;
};

TEST_F(ModelProcessTest, StartedByHandItSaysItBelongsToTheSuiteAndEnds) {
  QProcess program;
  program.start(VXKMODEL_PROGRAM, {});
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  const std::string said = program.readAllStandardError().toStdString();
  EXPECT_NE(said.find("VEXA-Model"), std::string::npos) << said;
  EXPECT_NE(said.find("This application is part of VEXA. \r\nIt can not be run as a standalone application."),
            std::string::npos)
      << said;
}

// Started to serve a client that never asks for its object (one that went away as it started the program).
TEST_F(ModelProcessTest, StartedForAClientThatNeverComesItEnds) {
  QProcess program;
  program.start(VXKMODEL_PROGRAM, {QString::fromStdString(std::string(vexa::automation::AutomationFlag))});
  ASSERT_TRUE(program.waitForStarted(60000));
  EXPECT_FALSE(program.waitForFinished(10000)) << "it waits for its client a while";
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

// A client that sets the program up and goes before it has said which host it serves (a host that quits while
// it shows the model window): the program ends once no client holds it, as one never set up does.
TEST_F(ModelProcessTest, SetUpByAClientThatGoesBeforeItNamesItsHostItEnds) {
  auto model = vexa::automation::createObject("VEXAModel.Server");
  const auto pid = static_cast<pid_t>(call(*model, "GetProcessID").toInt32());
  EXPECT_EQ(call(*model, "Init"), Variant(int16_t(0)));
  model.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 120000));
  if (!processEnded(pid)) ::kill(pid, SIGKILL);
}

// What the suite's "Show Model Window" command does: the host's add-in workbook creates the server, calls
// Init, hands over the add-in's engine instance and the host, and shows the window; the program ends with the
// host.
TEST_F(ModelProcessTest, TheAddinWorkbookShowsTheModelWindowAndTheProgramEndsWithTheHost) {
  const auto window = showModelWindow();
  ASSERT_TRUE(window.has_value());
  const auto model = static_cast<pid_t>(window->processId);
  // Shown once the host has set the program up: until then a second client would meet it half-way.
  ASSERT_TRUE(waitUntil([&] { return vexa::win::windowInfo(window->handle).value_or(vexa::win::WindowInfo{}).visible; },
                        60000));

  // A second client of the same program sees the project that showing the window made.
  model_ = vexa::automation::createObject("VEXAModel.Server");
  EXPECT_EQ(call(*model_, "GetProcessID").toInt32(), model);
  EXPECT_TRUE(get(*model_, "DisplayAlerts").toBool()) << "the program is initialised";
  EXPECT_FALSE(call(*model_, "ShutDown_AskToSave").toBool());
  model_.reset();

  call(*excel_, "Quit");
  excel_.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(model); }, 60000));
}

// A host that quits while it sets the program up, before it has told the program which host it serves.
TEST_F(ModelProcessTest, AHostThatQuitsWhileItStartsTheProgramStillEndsIt) {
  const auto window = showModelWindow();
  ASSERT_TRUE(window.has_value());
  const auto model = static_cast<pid_t>(window->processId);
  call(*excel_, "Quit");
  excel_.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(model); }, 60000));
  if (!processEnded(model)) ::kill(model, SIGKILL);
}

TEST_F(ModelProcessTest, AClientDrivesTheServerAndShutsItDown) {
  model_ = vexa::automation::createObject("VEXAModel.Server");
  auto& server = *model_;
  const pid_t pid = call(server, "GetProcessID").toInt32();
  EXPECT_FALSE(get(server, "DisplayAlerts").toBool()) << "before Init";
  EXPECT_EQ(call(server, "Ping", {int16_t(41)}), Variant(int16_t(42)));
  EXPECT_EQ(call(server, "GetErrorString", {int16_t(-4103)}), Variant("Could not load Tailrix.dll"));

  EXPECT_EQ(call(server, "Init"), Variant(int16_t(0)));
  EXPECT_EQ(call(server, "Init"), Variant(int16_t(0)));
  EXPECT_TRUE(get(server, "DisplayAlerts").toBool());
  EXPECT_EQ(call(server, "SetInstanceID", {int32_t(77)}), Variant(int16_t(0))) << "also for an unknown instance";
  EXPECT_EQ(call(server, "ShowWindow"), Variant(true));
  EXPECT_FALSE(call(server, "ShutDown_AskToSave").toBool());
  call(server, "ForceModelToBeDirty");
  EXPECT_TRUE(call(server, "ShutDown_AskToSave").toBool());
  EXPECT_TRUE(call(server, "CheckIfOKToRescanModel").toBool());

  // A run brackets the program's busy state: members that test it refuse meanwhile.
  EXPECT_EQ(call(server, "SimIsStarting"), Variant(int16_t(0)));
  EXPECT_EQ(call(server, "SimIsStarting"), Variant(int16_t(-4009)));
  EXPECT_FALSE(call(server, "CheckIfOKToRescanModel").toBool());
  EXPECT_EQ(call(server, "SimIsEnding", {true}), Variant(int16_t(0)));
  EXPECT_EQ(call(server, "SimIsStarting"), Variant(int16_t(0)));
  EXPECT_EQ(call(server, "SimIsEnding", {false}), Variant(int16_t(0)));

  // The shut-down answers first; the program ends at the next tick of its poll timer.
  EXPECT_EQ(call(server, "ShutDown", {false, false}), Variant(int16_t(0)));
  model_.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 60000));
}

// Members that answer a list as one text, its items separated by Chr(0), give a client in another process every
// item.
TEST_F(ModelProcessTest, ListsSeparatedByChr0ReachTheClientWhole) {
  using vexa::automation::byRef;
  model_ = vexa::automation::createObject("VEXAModel.Server");
  auto& server = *model_;
  ASSERT_EQ(call(server, "Init"), Variant(int16_t(0)));

  Variant converted, isOutput, outputName, outputStart, outputFunction, inputCount, inputNames, inputStarts,
      inputFunctions;
  EXPECT_EQ(call(server, "IdentifyVexaFunctionsInFormula",
                 {"=VexaNormal(1,2,VexaName(\"A\"))+VexaUniform(0,1)", byRef(converted), byRef(isOutput),
                  byRef(outputName), byRef(outputStart), byRef(outputFunction), byRef(inputCount), byRef(inputNames),
                  byRef(inputStarts), byRef(inputFunctions)}),
            Variant(int16_t(0)));
  EXPECT_EQ(inputCount, Variant(int16_t(2)));
  EXPECT_EQ(inputNames.toString(), std::string("A\0\t\0", 4));
  EXPECT_EQ(inputFunctions.toString(), std::string("VexaNormal(1,2,VexaName(\"A\"))\0VexaUniform(0,1)\0", 47));

  // Three fit tabs, one with a name of the results program's kind; no data range, so no fit.
  auto fit = get(server, "Fit").toObject();
  ASSERT_NE(fit, nullptr);
  for (const char* tab : {"Fit4", "Fit2", "Fit: Sim#1 B7"})
    ASSERT_EQ(call(*fit, "FitFromExcel",
                   {tab, std::shared_ptr<Dispatch>(), int16_t(0), false, false, false, int32_t(0), 0.0, 0.0, 0.0,
                    false}),
              Variant(int16_t(0)))
        << tab;
  Variant names{std::string()};
  EXPECT_EQ(call(*fit, "GetFitTabNames", {byRef(names)}), Variant(int32_t(3)));
  EXPECT_EQ(names.toString(), std::string("Fit4\0Fit2\0Fit: Sim#1 B7", 23));
}

// A spreadsheet of this process without workbooks. The model program asks for them first as it rebuilds its
// model; `whileAsked` runs before the answer, so the calls it makes reach the program while the rebuild waits.
class SpreadsheetOfThisProcess : public Dispatch {
 public:
  Variant invoke(std::string_view member, vexa::automation::CallKind, std::span<vexa::automation::Argument>) override {
    if (member == "Workbooks") {
      if (whileAsked) std::exchange(whileAsked, {})();
      return Variant(std::static_pointer_cast<Dispatch>(books_));
    }
    throw AutomationError(vexa::automation::codes::MemberNotFound);
  }
  std::function<void()> whileAsked;

 private:
  class NoWorkbooks : public Dispatch {
   public:
    Variant invoke(std::string_view member, vexa::automation::CallKind,
                   std::span<vexa::automation::Argument>) override {
      if (member == "Count") return Variant(int32_t(0));
      throw AutomationError(vexa::automation::codes::MemberNotFound);
    }
  };
  std::shared_ptr<NoWorkbooks> books_ = std::make_shared<NoWorkbooks>();
};

// A client's call that would replace the project or end the program, coming in while the program rebuilds its
// model: OpenFile and NewFile are refused as busy, ShutDown answers and ends the program once the rebuild is over.
TEST_F(ModelProcessTest, CallsDuringARebuildOfTheModelAreRefusedAsBusyOrWaitForItsEnd) {
  model_ = vexa::automation::createObject("VEXAModel.Server");
  auto& server = *model_;
  const pid_t pid = call(server, "GetProcessID").toInt32();
  ASSERT_EQ(call(server, "Init"), Variant(int16_t(0)));
  vexa::automation::put(server, "DisplayAlerts", false);
  const auto spreadsheet = std::make_shared<SpreadsheetOfThisProcess>();
  call(server, "SetExcelInfo",
       {static_cast<int32_t>(vexa::win::processId()), int32_t(0),
        Variant(std::static_pointer_cast<Dispatch>(spreadsheet)), "Vexa.xla"});
  const std::string missing = (environment_.windowsDirectory() / "plan.vxk").string();
  std::vector<Variant> answers;
  spreadsheet->whileAsked = [&] {
    answers = {call(server, "OpenFile", {missing}), call(server, "NewFile"), call(server, "ShutDown", {false, false})};
  };
  // The add-in's List Outputs and Inputs: the rebuild ends in a program that is still there.
  EXPECT_EQ(call(server, "ShowIOList"), Variant(true));
  EXPECT_EQ(answers, (std::vector<Variant>{Variant(int16_t(-4009)), Variant(int16_t(-4009)), Variant(int16_t(0))}));
  EXPECT_FALSE(processEnded(pid));
  model_.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 60000));
}

TEST_F(ModelProcessTest, WithoutItsLibrariesInitGivesTheCodeAndShutDownStillEndsTheProgram) {
  const auto folder = environment_.windowsDirectory() / "system";
  std::filesystem::create_directories(folder);
  for (const char* file : {"DENSLIB32.so", "CorvMem.so", "VXKLIB32.so"})
    std::filesystem::create_symlink(environment_.binDirectory() / file, folder / file);
  std::ofstream(environment_.kestraIni()) << "[DIRECTORIES]\nSYSTEM=" << folder.string() << "\n";
  model_ = vexa::automation::createObject("VEXAModel.Server");
  const int16_t code = call(*model_, "Init").toInt16();
  EXPECT_EQ(code, -4103);
  EXPECT_EQ(call(*model_, "GetErrorString", {code}), Variant("Could not load Tailrix.dll"));
  EXPECT_THROW(call(*model_, "ShowWindow"), AutomationError) << "nothing to show without Init";

  // Without the poll timer of an initialised program, the shut-down still ends it.
  const pid_t pid = call(*model_, "GetProcessID").toInt32();
  EXPECT_EQ(call(*model_, "ShutDown", {false, false}), Variant(int16_t(0)));
  model_.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 60000));
}

// The window's tools come from the toolbar definition beside the program; a program without it tells the
// user, answers Init with the code and ends.
TEST_F(ModelProcessTest, WithoutItsToolbarDefinitionTheProgramRefusesToStartItsWindow) {
  const auto folder = environment_.windowsDirectory() / "program";
  std::filesystem::create_directories(folder);
  const auto program = folder / "VxkModel";
  std::filesystem::copy_file(VXKMODEL_PROGRAM, program);
  ASSERT_FALSE(std::filesystem::exists(folder / "VxkModel.tb"));
  vexa::automation::registerServerProgram("VEXAModel.Server", program.string());
  model_ = vexa::automation::createObject("VEXAModel.Server");
  const pid_t pid = call(*model_, "GetProcessID").toInt32();
  EXPECT_EQ(call(*model_, "Init"), Variant(int16_t(-4117)));
  model_.reset();
  EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 60000));
}

}  // namespace
