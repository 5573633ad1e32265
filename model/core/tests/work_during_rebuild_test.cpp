// Work that arrives while the model is rebuilt from the spreadsheet's scan. The rebuild waits for the
// spreadsheet's answers, and meanwhile the program's automation calls, window events and timers run; what among
// them would close or replace the project, or end the program, must not do so under the rebuild: an automation
// call that answers with its own result is refused as busy, the rest runs once the rebuild is over.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <vexa/automation/objects.h>
#include <vexa/excelserver/excel_server.h>
#include <vexa/host/host.h>
#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>

#include "commands.h"
#include "engine_link.h"
#include "frame_window.h"
#include "model.h"
#include "program_fixture.h"
#include "project.h"
#include "server.h"
#include "spreadsheet_answering_later.h"

namespace vxkmodel {
namespace {

using vexa::automation::call;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

constexpr int kLimitMs = 20000;
// A window handle that names no window: the spreadsheet's main window has gone.
constexpr uint32_t kGoneWindow = 0x7FFFFFF0u;

// What is left once the rebuild is over and the work put off has run.
enum class After { ProjectKept, ProjectClosed, NewProject, SavedProjectOpened, ProgramEnded };

struct Case {
  const char* name;
  // Runs while the model is rebuilt; the answer an automation call gives, else nothing.
  std::function<Variant(ModelProgram&, Server&, const std::filesystem::path& saved)> during;
  std::optional<int16_t> answer;
  After after;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class WorkDuringRebuildTest : public testing::ProgramTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Where a project is packed before it replaces its file.
    std::filesystem::create_directories(folder() / "temp");
    vexa::win::writeProfileString("DIRECTORIES", "Temp", (folder() / "temp").string(), environment_.kestraIni());
  }
  std::filesystem::path folder() const { return environment_.windowsDirectory(); }
  bool ended_ = false;
  // The spreadsheet outlives the program's hold on it, which the program's end in TearDown lets go.
  vexa::host::Host host_;
  vexa::excelserver::NoAddinServices services_;
};

TEST_P(WorkDuringRebuildTest, WaitsUntilTheRebuildIsOverOrIsRefusedAsBusy) {
  const Case& c = GetParam();
  Application& application = initialised();
  program_.endProgram = [this] { ended_ = true; };
  program_.startedByClient = false;  // File > Exit ends the program itself

  // A project saved beside the workbook, and a new one open in its place.
  vexa::host::Workbook& made = host_.addWorkbook("Plan.xlsx");
  made.addSheet("Model");
  host_.saveWorkbook(made, folder() / "Plan.xlsx");
  host_.closeWorkbook(made);
  host_.openWorkbook(folder() / "Plan.xlsx");
  ASSERT_EQ(application.NewProject(false), 0);
  const std::filesystem::path saved = folder() / "Plan.vxk";
  ASSERT_EQ(application.project()->Save(saved.string(), false), 0);
  ASSERT_EQ(application.NewProject(false), 0);
  application.SetDisplayAlerts(false);
  if (c.after == After::SavedProjectOpened) boxes_.queueAnswer(vexa::win::IDYES);  // "Open ...Plan.vxk?"

  const auto spreadsheet = std::make_shared<testing::SpreadsheetAnsweringLater>(
      vexa::excelserver::makeApplication(host_, services_, [] {}), "Workbooks");
  ASSERT_EQ(program_.excel->Attach(spreadsheet, 1, 0, "Vexa.xla"), 0);
  const auto server = std::make_shared<Server>(program_);
  Project* const project = application.project();
  bool ran = false;
  spreadsheet->during = [&] {
    ran = true;
    ASSERT_TRUE(project->model().Constructing());
    const Variant answer = c.during(program_, *server, saved);
    EXPECT_EQ(answer.isEmpty() ? std::nullopt : std::optional(answer.toInt16()), c.answer);
    // Nothing was closed or ended under the rebuild, and the spreadsheet it reads is still there.
    EXPECT_FALSE(ended_);
    ASSERT_TRUE(program_.application);
    EXPECT_EQ(program_.application->project(), project);
    ASSERT_TRUE(program_.excel);
    EXPECT_TRUE(program_.excel->OLEReference());
  };
  // The add-in's road of a rebuild: List Outputs and Inputs has scanned the workbooks and asks for the list.
  EXPECT_EQ(call(*server, "ShowIOList"), Variant(true));
  ASSERT_TRUE(ran);

  switch (c.after) {
    case After::ProjectKept:
      EXPECT_EQ(application.project(), project);
      EXPECT_EQ(project->model().Rebuilds(), 1);
      EXPECT_EQ(project->fileName(true), "");
      break;
    case After::ProjectClosed:
      EXPECT_TRUE(waitUntil([&] { return application.project() == nullptr; }, kLimitMs));
      break;
    case After::NewProject:
      EXPECT_TRUE(
          waitUntil([&] { return application.project() && application.project()->model().Rebuilds() == 0; }, kLimitMs));
      break;
    case After::SavedProjectOpened:
      EXPECT_TRUE(waitUntil(
          [&] { return application.project() && application.project()->fileName(true) == saved.string(); }, kLimitMs));
      break;
    case After::ProgramEnded:
      EXPECT_TRUE(waitUntil([&] { return ended_; }, kLimitMs));
      EXPECT_FALSE(program_.application);
      break;
  }
}

Variant Command(ModelProgram& program, const std::string& tool) {
  Commands::ExecuteCommand(*program.application, tool);
  return Variant();
}

const Case kCases[] = {
    {"automation_OpenFile",
     [](ModelProgram&, Server& server, const std::filesystem::path& saved) {
       return call(server, "OpenFile", {saved.string()});
     },
     -4009, After::ProjectKept},
    {"automation_NewFile",
     [](ModelProgram&, Server& server, const std::filesystem::path&) { return call(server, "NewFile"); }, -4009,
     After::ProjectKept},
    {"automation_ShutDown",
     [](ModelProgram&, Server& server, const std::filesystem::path&) {
       return call(server, "ShutDown", {false, false});
     },
     0, After::ProgramEnded},
    {"menu_File_Close",
     [](ModelProgram& p, Server&, const std::filesystem::path&) { return Command(p, "mnuFile_Close"); }, std::nullopt,
     After::ProjectClosed},
    {"menu_File_New", [](ModelProgram& p, Server&, const std::filesystem::path&) { return Command(p, "mnuFile_New"); },
     std::nullopt, After::NewProject},
    {"menu_File_Exit",
     [](ModelProgram& p, Server&, const std::filesystem::path&) { return Command(p, "mnuFile_Exit"); }, std::nullopt,
     After::ProgramEnded},
    {"poll_after_the_spreadsheet_window_went",
     [](ModelProgram& p, Server&, const std::filesystem::path&) {
       const auto spreadsheet = p.excel->OLEReference();
       EXPECT_EQ(p.excel->Attach(spreadsheet, 1, kGoneWindow, "Vexa.xla"), 0);
       p.application->Poll();
       return Variant();
     },
     std::nullopt, After::ProgramEnded},
    {"workbook_opened_beside_its_project_file",
     [](ModelProgram& p, Server&, const std::filesystem::path&) {
       // The add-in's notification: the workbook's name left in the engine, then the message.
       p.application->SetDisplayAlerts(true);
       char name[] = "Plan.xlsx";
       EXPECT_EQ(Engine().FileName123(1, name), 0);
       p.frame().CommunicationMessage(CommunicationRing::kWorkbookOpened, p.EngineHandle);
       QCoreApplication::processEvents();
       return Variant();
     },
     std::nullopt, After::SavedProjectOpened},
};

INSTANTIATE_TEST_SUITE_P(Cases, WorkDuringRebuildTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxkmodel
