// The wrapper of the spreadsheet over a host of this process: the bracket around bulk changes, the spreadsheet
// taken from and given back to the user, brought to the front, a sheet deleted through the add-in, the name
// proposed for a project; and the commands that hand the spreadsheet its work (Start Simulation, Exit).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <vexa/automation/objects.h>
#include <vexa/excelserver/excel_server.h>
#include <vexa/host/host.h>
#include <vexa/win/testing.h>

#include "commands.h"
#include "excel_application.h"
#include "model_program.h"
#include "program_fixture.h"
#include "xl_correlations.h"

namespace vxkmodel {
namespace {

using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;

constexpr int32_t kCalculationAutomatic = -4105, kCalculationManual = -4135;
constexpr int32_t kMinimized = -4140, kNormal = -4143;

// A host with one workbook, its Application object, and the wrapper attached to it.
struct AttachedHost {
  AttachedHost() {
    host.addWorkbook("Plan.xlsx").addSheet("Model");
    application = vexa::excelserver::makeApplication(host, services, [] {});
    excel = std::make_unique<ExcelApplication>();
    EXPECT_EQ(excel->Attach(application, 1, 0, "Vexa.xla"), 0);
  }
  Variant read(const char* member) { return get(*application, member); }

  vexa::host::Host host;
  vexa::excelserver::NoAddinServices services;
  std::shared_ptr<vexa::automation::Dispatch> application;
  std::unique_ptr<ExcelApplication> excel;
};

// Nested brackets give back the state before the outermost one only when the last ends; an end without a
// beginning changes nothing; without a workbook the calculation mode is neither kept nor set.
TEST(ExcelApplicationTest, TheBulkChangeBracketNestsAndAnEndWithoutABeginningDoesNothing) {
  AttachedHost h;
  bool treeRedraw = true;
  h.excel->SetExplorerRedraw([&] { return treeRedraw; }, [&](bool on) { treeRedraw = on; });
  const auto state = [&] {
    return std::make_tuple(h.read("Calculation").toInt32(), h.read("ScreenUpdating").toBool(), treeRedraw);
  };
  const auto before = std::make_tuple(kCalculationAutomatic, true, true);
  const auto during = std::make_tuple(kCalculationManual, false, false);
  ASSERT_EQ(state(), before);
  h.excel->Process(true);
  EXPECT_EQ(state(), before) << "an end without a beginning";
  h.excel->Process(false);
  EXPECT_EQ(state(), during);
  h.excel->Process(false);
  h.excel->Process(true);
  EXPECT_EQ(state(), during) << "the inner end gives back the state the inner beginning found";
  h.excel->Process(true);
  EXPECT_EQ(state(), before);
  h.excel->Process(true);
  EXPECT_EQ(state(), before) << "one end more than beginnings";

  // Without a workbook open the mode is left as it is, also when one opens inside the bracket.
  h.host.closeWorkbook(*h.host.workbook("Plan.xlsx"));
  put(*h.application, "Calculation", kCalculationAutomatic);
  h.excel->Process(false);
  EXPECT_EQ(h.read("Calculation").toInt32(), kCalculationAutomatic);
  EXPECT_FALSE(h.read("ScreenUpdating").toBool());
  h.host.addWorkbook("Later.xlsx").addSheet("Model");
  put(*h.application, "Calculation", kCalculationManual);
  h.excel->Process(true);
  EXPECT_EQ(h.read("Calculation").toInt32(), kCalculationManual) << "no mode was kept to give back";
  EXPECT_TRUE(h.read("ScreenUpdating").toBool());
}

// Taking the spreadsheet from the user and giving it back, un-minimising it when brought to the front, the
// name proposed for a project and a sheet the add-in cannot delete.
TEST(ExcelApplicationTest, TheSpreadsheetIsTakenGivenBackBroughtForwardAndNamedAsTheWrapperSays) {
  AttachedHost h;
  EXPECT_EQ(h.excel->Enable(false), 0);
  EXPECT_FALSE(h.read("Interactive").toBool());
  EXPECT_EQ(h.excel->Enable(true), 0);
  EXPECT_TRUE(h.read("Interactive").toBool());

  put(*h.application, "WindowState", kMinimized);
  h.excel->BringToForeground(false);
  EXPECT_EQ(h.read("WindowState").toInt32(), kMinimized) << "without un-minimising";
  h.excel->BringToForeground(true);
  EXPECT_EQ(h.read("WindowState").toInt32(), kNormal);

  EXPECT_EQ(h.excel->GetDefaultXLSFileName(), "Plan.xlsx") << "a workbook never saved has no folder";
  vexa::win::testing::TestEnvironment environment;
  const std::filesystem::path saved = environment.windowsDirectory() / "Saved.csv";
  std::ofstream(saved) << "1,2\n";
  vexa::automation::call(*get(*h.application, "Workbooks").toObject(), "Open", {saved.string()});
  EXPECT_EQ(h.excel->GetDefaultXLSFileName(), saved.string());

  // The host here has no add-in workbook whose macro deletes sheets.
  EXPECT_EQ(h.excel->DeleteSheet("Saved.xlsx", "Model"), -4912);
  ExcelApplication detached;
  EXPECT_EQ(detached.DeleteSheet("Saved.xlsx", "Model"), -4912);
  EXPECT_EQ(detached.GetDefaultXLSFileName(), "");
  detached.Process(false);  // nothing to keep, nothing to fail
  detached.Process(true);
}

// The Application object as its clients see it, with every property it is given written down ("ScreenUpdating
// false" ...), so that a test sees where a bracket of bulk changes begins and ends among them.
class RecordingApplication : public vexa::automation::Dispatch {
 public:
  explicit RecordingApplication(std::shared_ptr<vexa::automation::Dispatch> inner) : inner_(std::move(inner)) {}
  Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                 std::span<vexa::automation::Argument> args) override {
    if (kind == vexa::automation::CallKind::PropertyPut && (member == "ScreenUpdating" || member == "Calculation"))
      puts.push_back(std::string(member) + " " + args.back().value.toString());
    return inner_->invoke(member, kind, args);
  }
  std::vector<std::string> puts;

 private:
  std::shared_ptr<vexa::automation::Dispatch> inner_;
};

// Writing a matrix into its workbook and deleting it each run inside one bracket of their own, whoever calls
// them (the explorer's Delete Correlation and the import of an old model call them outside any other).
TEST(ExcelApplicationTest, WritingAndDeletingACorrelationMatrixIsOneBulkChangeEach) {
  AttachedHost h;
  const auto recording = std::make_shared<RecordingApplication>(h.application);
  ExcelApplication excel;
  ASSERT_EQ(excel.Attach(recording, 1, 0, "Vexa.xla"), 0);
  const std::vector<std::string> bracket = {"ScreenUpdating False", "Calculation -4135", "Calculation -4105",
                                            "ScreenUpdating True"};
  int k = 0;
  ASSERT_EQ(XLCorrelations::WriteMatrix(&excel, "Plan.xlsx", "Costs", "", 2, {1, 0.5, 0.5, 1}, {"A", "B"}, k), 0);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(recording->puts, bracket);
  recording->puts.clear();
  ASSERT_EQ(XLCorrelations::DeleteMatrix(&excel, "Plan.xlsx", 1, false), 0);
  EXPECT_EQ(recording->puts, bracket);
  recording->puts.clear();
  EXPECT_EQ(XLCorrelations::DeleteMatrix(&excel, "Plan.xlsx", 1, false), -4002) << "no block left";
  EXPECT_EQ(recording->puts, bracket) << "a failure ends its bracket too";
}

// A correlation matrix may take a name in any script (up to 255 characters, however many bytes they take); a
// name that reads as a cell, or holds a character no name holds, is refused; a name the workbook has is in use.
TEST(ExcelApplicationTest, DefinedNamesInAnyScriptAreLegalAndCellsAndPunctuationAreNot) {
  AttachedHost h;
  std::string umlauts;
  for (int k = 0; k < 85; ++k) umlauts += "äöü";
  ASSERT_EQ(umlauts.size(), 510u);  // 255 characters of two bytes each
  const struct {
    std::string name;
    int status;
  } cases[] = {
      {"Größe_ñ", 0}, {"名前", 0},  {"Продажи", 0},     {"المبيعات", 0}, {"_x.y?", 0}, {"\\Weight", 0},
      {"ABCD1", 0},   {umlauts, 0}, {umlauts + "ä", 3}, {"", 3},         {"1st", 3},   {"A1", 3},
      {"XFD99", 3},   {"R1C1", 3},  {"r", 3},           {"C", 3},        {"a b", 3},   {"a-b", 3},
      {"a@b", 3},     {".x", 3},    {"Größe!", 3},      {"Matrix", 2},   {"Größe", 2},
  };
  h.host.workbooks().front()->defineName("Matrix", "=1");
  h.host.workbooks().front()->defineName("Größe", "=2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.excel->CheckWorkbookDefinedName("Plan.xlsx", c.name), c.status);
  }
  EXPECT_EQ(h.excel->CheckWorkbookDefinedName("Other.xlsx", "Größe_ñ"), 4);
  EXPECT_EQ(ExcelApplication().CheckWorkbookDefinedName("Plan.xlsx", "Größe_ñ"), 5);
}

class SpreadsheetCommandsTest : public testing::ProgramTest {};

// Start Simulation and Exit hand their work to the spreadsheet, so it comes to the front, restored when
// minimised, before the add-in's macro runs; Page Setup says it is not there.
TEST_F(SpreadsheetCommandsTest, CommandsThatTheSpreadsheetCarriesOutBringItForward) {
  Application& application = initialised();
  AttachedHost h;
  program_.excel = std::move(h.excel);
  program_.startedByClient = true;
  for (const char* command : {"mnuSimulation_StartSimulation", "mnuFile_Exit"}) {
    SCOPED_TRACE(command);
    put(*h.application, "WindowState", kMinimized);
    Commands::ExecuteCommand(application, command);
    EXPECT_EQ(h.read("WindowState").toInt32(), kNormal);
    ASSERT_FALSE(boxes_.shown().empty());
    EXPECT_EQ(boxes_.shown().back().text.rfind("Error running Excel macro", 0), 0u) << boxes_.shown().back().text;
  }
  Commands::ExecuteCommand(application, "mnuFile_PageSetup");
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Command Not Yet Implemented");
  program_.excel.reset();
}

}  // namespace
}  // namespace vxkmodel
