// Work that arrives while the program makes or fills a project. Making a project, and reading the settings an
// opened workbook carries into a new one, wait for the spreadsheet's answers and for pending events, and the
// program's automation calls, window events and timers run meanwhile. What among them would close or replace
// the project, or end the program, must wait until the project is ready (or be refused as busy); a change they
// make to the project in the middle of its making stays.
#include <gtest/gtest.h>

#include <QTimer>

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

#include "commands.h"
#include "program_fixture.h"
#include "project.h"
#include "server.h"
#include "spreadsheet_answering_later.h"
#include "vexa_settings.h"

namespace vxkmodel {
namespace {

using vexa::automation::call;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

constexpr int kReadingLimitMs = 20000;
// A window handle that names no window: the spreadsheet's main window has gone.
constexpr uint32_t kWindowGone = 0x7FFFFFF0u;

// What is left once the workbook's settings are read and the work put off has run.
enum class AfterReading { SettingsTaken, NewProject, ProgramEnded };

struct ReadingCase {
  const char* name;
  // Runs while the settings are read; the answer an automation call gives, else nothing.
  std::function<Variant(ModelProgram&, Server&, const std::filesystem::path& saved)> during;
  std::optional<int16_t> answer;
  AfterReading after;
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.name; }

class OverSpreadsheetTest : public testing::ProgramTest {
 protected:
  std::filesystem::path folder() const { return environment_.windowsDirectory(); }
  bool ended_ = false;
  // The spreadsheet outlives the program's hold on it, which the program's end in TearDown lets go.
  vexa::host::Host host_;
  vexa::excelserver::NoAddinServices services_;
};

class WorkDuringWorkbookSettingsTest : public OverSpreadsheetTest, public ::testing::WithParamInterface<ReadingCase> {};

// The crash this guards against: a call that ended the program, or replaced the project, while the settings were
// read left the reading on a freed spreadsheet wrapper and freed settings.
TEST_P(WorkDuringWorkbookSettingsTest, WaitsUntilTheSettingsAreReadOrIsRefusedAsBusy) {
  const ReadingCase& c = GetParam();
  Application& application = initialised();
  program_.endProgram = [this] { ended_ = true; };
  program_.startedByClient = false;  // File > Exit ends the program itself
  std::filesystem::create_directories(folder() / "temp");
  vexa::win::writeProfileString("DIRECTORIES", "Temp", (folder() / "temp").string(), environment_.kestraIni());

  // A project saved elsewhere, and a workbook that carries settings.
  ASSERT_EQ(application.NewProject(false), 0);
  const std::filesystem::path saved = folder() / "Other.vxk";
  ASSERT_EQ(application.project()->Save(saved.string(), false), 0);
  ASSERT_EQ(application.NewProject(false), 0);
  vexa::host::Workbook& made = host_.addWorkbook("Priced.xlsx");
  made.addSheet("Model");
  made.defineName("VexaHasSettings", "=TRUE");
  made.defineName("VexaNumIterations", "=250");
  made.defineName("VexaNumSimulations", "=3");
  host_.saveWorkbook(made, folder() / "Priced.xlsx");

  const auto spreadsheet = std::make_shared<testing::SpreadsheetAnsweringLater>(
      vexa::excelserver::makeApplication(host_, services_, [] {}), "Evaluate", "VexaNumIterations");
  ASSERT_EQ(program_.excel->Attach(spreadsheet, 1, 0, "Vexa.xla"), 0);
  const auto server = std::make_shared<Server>(program_);
  // By its id: the new project may take the freed place of the one it replaced.
  const int32_t before = application.project()->UniqueID();
  Project* filled = nullptr;
  spreadsheet->during = [&] {
    filled = application.project();
    ASSERT_TRUE(filled);
    ASSERT_NE(filled->UniqueID(), before) << "the settings go into a new project";
    const Variant answer = c.during(program_, *server, saved);
    EXPECT_EQ(answer.isEmpty() ? std::nullopt : std::optional(answer.toInt16()), c.answer);
    // Nothing was closed or ended under the reading, and the spreadsheet it reads is still there.
    EXPECT_FALSE(ended_);
    ASSERT_TRUE(program_.application);
    EXPECT_EQ(program_.application->project(), filled);
    ASSERT_TRUE(program_.excel);
    EXPECT_TRUE(program_.excel->OLEReference());
  };
  // The new project's listing of the model afterwards needs the add-in workbook, which this spreadsheet lacks.
  (void)application.ExcelWorkbookOpened((folder() / "Priced.xlsx").string());
  ASSERT_TRUE(filled);

  switch (c.after) {
    case AfterReading::SettingsTaken:
      ASSERT_EQ(application.project(), filled);
      EXPECT_EQ(filled->Settings().sim.NumIterations, 250);
      EXPECT_EQ(filled->Settings().sim.NumSimulations, 3) << "the names after the call are read too";
      break;
    case AfterReading::NewProject:
      EXPECT_TRUE(
          waitUntil([&] { return application.project() && application.project()->Settings().sim.NumIterations != 250; },
                    kReadingLimitMs));
      break;
    case AfterReading::ProgramEnded:
      EXPECT_TRUE(waitUntil([&] { return ended_; }, kReadingLimitMs));
      EXPECT_FALSE(program_.application);
      break;
  }
}

const ReadingCase kReadingCases[] = {
    {"automation_ShutDown",
     [](ModelProgram&, Server& server, const std::filesystem::path&) {
       return call(server, "ShutDown", {false, false});
     },
     0, AfterReading::ProgramEnded},
    {"automation_NewFile",
     [](ModelProgram&, Server& server, const std::filesystem::path&) { return call(server, "NewFile"); }, -4009,
     AfterReading::SettingsTaken},
    {"automation_OpenFile",
     [](ModelProgram&, Server& server, const std::filesystem::path& saved) {
       return call(server, "OpenFile", {saved.string()});
     },
     -4009, AfterReading::SettingsTaken},
    {"menu_File_New",
     [](ModelProgram& p, Server&, const std::filesystem::path&) {
       Commands::ExecuteCommand(*p.application, "mnuFile_New");
       return Variant();
     },
     std::nullopt, AfterReading::NewProject},
    {"poll_after_the_spreadsheet_window_went",
     [](ModelProgram& p, Server&, const std::filesystem::path&) {
       const auto spreadsheet = p.excel->OLEReference();
       EXPECT_EQ(p.excel->Attach(spreadsheet, 1, kWindowGone, "Vexa.xla"), 0);
       p.application->Poll();
       return Variant();
     },
     std::nullopt, AfterReading::ProgramEnded},
};

INSTANTIATE_TEST_SUITE_P(Cases, WorkDuringWorkbookSettingsTest, ::testing::ValuesIn(kReadingCases),
                         [](const ::testing::TestParamInfo<ReadingCase>& info) {
                           return std::string(info.param.name);
                         });

// A project that an automation call makes first takes the settings of the active workbook; a call that comes in
// while they are read does not replace it under the reading.
TEST_F(OverSpreadsheetTest, TheProjectACallMakesKeepsTheActiveWorkbooksSettingsWhileTheyAreRead) {
  Application& application = initialised();
  ASSERT_FALSE(application.project());
  vexa::host::Workbook& made = host_.addWorkbook("Priced.xlsx");
  made.addSheet("Model");
  made.defineName("VexaHasSettings", "=TRUE");
  made.defineName("VexaNumIterations", "=250");
  made.defineName("VexaNumSimulations", "=3");
  const auto spreadsheet = std::make_shared<testing::SpreadsheetAnsweringLater>(
      vexa::excelserver::makeApplication(host_, services_, [] {}), "Evaluate", "VexaNumIterations");
  ASSERT_EQ(program_.excel->Attach(spreadsheet, 1, 0, "Vexa.xla"), 0);
  const auto server = std::make_shared<Server>(program_);
  Project* filled = nullptr;
  spreadsheet->during = [&] {
    filled = application.project();
    EXPECT_EQ(call(*server, "NewFile"), Variant(int16_t(-4009)));
    EXPECT_EQ(application.project(), filled);
  };
  call(*server, "ForceModelToBeDirty");
  ASSERT_TRUE(filled);
  ASSERT_EQ(application.project(), filled);
  EXPECT_EQ(filled->Settings().sim.NumIterations, 250);
  EXPECT_EQ(filled->Settings().sim.NumSimulations, 3);
}

// Work that does not hold the project (a bracket around changes to the workbooks, say) keeps its pointer to the
// spreadsheet wrapper across a ShutDown that comes in while it waits for the spreadsheet: the shut-down detaches
// the wrapper, which stays until the program ends.
class SpreadsheetHeldAcrossShutDownTest : public OverSpreadsheetTest {};

TEST_F(SpreadsheetHeldAcrossShutDownTest, TheWrapperOutlivesTheShutDownItWaitedThrough) {
  initialised();
  program_.endProgram = [this] { ended_ = true; };
  const auto spreadsheet = std::make_shared<testing::SpreadsheetAnsweringLater>(
      vexa::excelserver::makeApplication(host_, services_, [] {}), "ScreenUpdating", "");
  ASSERT_EQ(program_.excel->Attach(spreadsheet, 1, 0, "Vexa.xla"), 0);
  const auto server = std::make_shared<Server>(program_);
  ExcelApplication* held = program_.excel.get();
  spreadsheet->during = [&] { EXPECT_EQ(call(*server, "ShutDown", {false, false}), Variant(int16_t(0))); };
  { const ProcessBracket bracket(held); }
  EXPECT_FALSE(spreadsheet->during) << "the ShutDown came in during the bracket";
  EXPECT_EQ(program_.excel.get(), held);
  EXPECT_FALSE(held->OLEReference()) << "detached";
  EXPECT_TRUE(waitUntil([&] { return ended_; }, kReadingLimitMs));
}

// Making a project lets pending events run (a tab's activation). A call among them that changes the project keeps
// its change: the making's own steps do not count as changes, the call's do.
struct ChangeCase {
  const char* name;
  const char* member;  // null: no call comes in
  bool dirty;
  bool resultsDirty;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class ChangeDuringProjectMakingTest : public testing::ProgramTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeDuringProjectMakingTest, AChangeACallMakesMeanwhileStays) {
  const ChangeCase& c = GetParam();
  Application& application = initialised();
  const auto server = std::make_shared<Server>(program_);
  bool ranWhileMade = false;
  if (c.member) {
    QTimer::singleShot(0, [&] {
      ranWhileMade = application.ExecutionMode() == kProjectLoading;
      if (std::string(c.member) == "SimIsEnding")
        call(*server, c.member, {true});
      else
        call(*server, c.member);
    });
  }
  ASSERT_EQ(application.NewProject(false), 0);
  ASSERT_EQ(ranWhileMade, c.member != nullptr) << "the call came in while the project was made";
  const Project& project = *application.project();
  EXPECT_EQ(project.FileIsDirty(), c.dirty);
  EXPECT_EQ(project.ResultsAreDirty(), c.resultsDirty);
  EXPECT_EQ(project.InDefaultState(), !c.dirty);
}

const ChangeCase kChangeCases[] = {
    {"no_call", nullptr, false, false},
    {"ForceModelToBeDirty", "ForceModelToBeDirty", true, false},
    {"SimIsEnding_with_results", "SimIsEnding", true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChangeDuringProjectMakingTest, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxkmodel
