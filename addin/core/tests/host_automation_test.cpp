// The add-in's automation of its own host: the connection takes the Application this process serves, formulas
// go through FormulaLocal or, when long, by name through Formula, and copies of the open workbooks are saved
// for worker spreadsheets without a recalculation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/excelserver/excel_server.h>
#include <vexa/host/host.h>
#include <vexa/win/ini.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "addin_state.h"
#include "call_excel.h"
#include "dispatch_by_name.h"
#include "exports.h"
#include "host_automation.h"
#include "recording_dispatch.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"

namespace kestra {
namespace {

using vexa::automation::Variant;

using kestra::testing::RecordingDispatch;

class HostAutomationTest : public ::testing::Test {
 protected:
  HostAutomationTest() {
    auto& book = host_.addWorkbook("Model.xlsx");
    sheet_ = &book.addSheet("Inputs");
    sheet_->setValue(0, 0, vexa::host::Value(4.0));
    application_ = vexa::excelserver::makeApplication(host_, addins_, [] {});
    vexa::automation::setActiveObject("Excel.Application", application_);
    Addin().excelVersion = 9;
  }
  ~HostAutomationTest() override {
    vexa::automation::setActiveObject("Excel.Application", nullptr);
    Host() = {};
  }

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  vexa::host::Host host_;
  vexa::xll::Application xll_{host_};
  vexa::excelserver::NoAddinServices addins_;
  ExcelObject application_;
  vexa::host::Sheet* sheet_ = nullptr;
};

TEST_F(HostAutomationTest, ConnectsToTheApplicationThisProcessServesAndReadsAndWritesFormulas) {
  ConnectHostExcel();
  ASSERT_EQ(Host().hostApplication, application_);
  EXPECT_TRUE(Host().hostDispatchSet);

  ASSERT_TRUE(SetCellFormulaByAutomation("[Model.xlsx]Inputs!B1", "=A1*2"));
  std::string formula;
  ASSERT_TRUE(GetCellFormulaByAutomation("[Model.xlsx]Inputs!B1", formula));
  EXPECT_EQ(formula, "=A1*2");
  ASSERT_TRUE(GetCellFormulaByAutomation("[Model.xlsx]Inputs!C1", formula));
  EXPECT_EQ(formula, "") << "an empty cell";
  // Without a connection nothing is read.
  Host() = {};
  vexa::automation::setActiveObject("Excel.Application", nullptr);
  EXPECT_FALSE(GetCellFormulaByAutomation("[Model.xlsx]Inputs!B1", formula));
  EXPECT_EQ(formula, "");
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(HostAutomationTest, LongFormulasAreWrittenByNameThroughFormula) {
  std::vector<std::string> log;
  ExcelObject recording = std::make_shared<RecordingDispatch>(application_, log);
  vexa::automation::Dispatch* handed = recording.get();
  EXPECT_EQ(SetExcelIDispatch(&handed), handed);
  const std::string shortFormula = "=A1+" + std::string(1018, '0') + "1";  // 1023 characters
  const std::string longFormula = "=A1+" + std::string(1019, '0') + "1";   // 1024
  ASSERT_TRUE(SetCellFormulaByAutomation("[Model.xlsx]Inputs!B1", shortFormula.c_str()));
  ASSERT_TRUE(SetCellFormulaByAutomation("[Model.xlsx]Inputs!B2", longFormula.c_str()));
  EXPECT_EQ(log, (std::vector<std::string>{"Range('[Model.xlsx]Inputs'!B1)", "FormulaLocal=",
                                            "Range('[Model.xlsx]Inputs'!B2)", "Formula="}));
  host_.calculateFull();
  EXPECT_EQ(sheet_->value(0, 1), vexa::host::Value(5.0));
  EXPECT_EQ(sheet_->value(1, 1), vexa::host::Value(5.0));
  EXPECT_EQ(SetExcelIDispatch(nullptr), nullptr);
  EXPECT_FALSE(Host().hostDispatchSet);
}

TEST_F(HostAutomationTest, WorkbookCopiesAreSavedForTheWorkersWithoutARecalculation) {
  const std::string folder = (env_.windowsDirectory() / "copies").string() + "/";
  std::filesystem::create_directory(folder);
  std::ofstream(folder + "Model.xlsx") << "an older copy";
  host_.addWorkbook("Other.xlsx").addSheet("Sheet1");
  ASSERT_EQ(vexa::automation::get(*application_, "Calculation"), Variant(int32_t(-4105)));
  std::vector<std::string> copies{"stale"};
  ASSERT_TRUE(SaveWorkbookCopies(folder, copies));
  EXPECT_EQ(copies, (std::vector<std::string>{folder + "Model.xlsx", folder + "Other.xlsx"}));
  vexa::host::Host reader;
  EXPECT_EQ(reader.openWorkbook(folder + "Model.xlsx").sheet("Inputs")->value(0, 0), vexa::host::Value(4.0));
  EXPECT_EQ(vexa::automation::get(*application_, "Calculation"), Variant(int32_t(-4105))) << "restored";
  EXPECT_TRUE(vexa::automation::get(*application_, "CalculateBeforeSave").toBool());
  EXPECT_FALSE(Excel4WorkbookOpen());
}

// The value of one cell, read through the spreadsheet; a reference to more than one cell gives nothing and
// leaves the result as it was.
TEST_F(HostAutomationTest, ReadCellValueReadsOneCellAndRefusesARange) {
  sheet_->setValue(1, 0, vexa::host::Value(std::string("Sales")));
  const uint32_t sheet = GetSheetId("[Model.xlsx]Inputs");
  ASSERT_NE(sheet, 0u);
  ConnectHostExcel();
  std::vector<std::string> log;
  Host().hostApplication = std::make_shared<RecordingDispatch>(application_, log);
  // Version 8 reads a text through the Application while the host is busy (a command cannot run); a number,
  // any cell at version 9 and any cell of an idle host are read through the spreadsheet's own call.
  const struct {
    int version;
    bool busy;
    bool textThroughApplication;
  } cases[] = {{9, false, false}, {9, true, false}, {8, false, false}, {8, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + (c.busy ? ", busy" : ""));
    Addin().excelVersion = c.version;
    xll_.setBusy(c.busy);
    log.clear();
    XLOPER value{};
    ASSERT_TRUE(ReadCellValue(SheetCellReference(sheet, 0, 0).get(), &value));
    ASSERT_EQ(TypeOf(value), xltypeNum);
    EXPECT_EQ(value.val.num, 4.0);
    FreeXloper(&value);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(ReadCellValue(SheetCellReference(sheet, 1, 0).get(), &value));
    char text[32] = "";
    XloperToCString(&value, text, sizeof text);
    EXPECT_STREQ(text, "Sales");
    FreeXloper(&value);
    const std::vector<std::string> throughApplication{"Range('[Model.xlsx]Inputs'!A2)", "Value"};
    EXPECT_EQ(log, c.textThroughApplication ? throughApplication : std::vector<std::string>());

    SheetCellReference range(sheet, 0, 0);
    range.areas.reftbl[0].rwLast = 1;
    XLOPER untouched{};
    untouched.xltype = xltypeInt;
    untouched.val.w = 7;
    EXPECT_FALSE(ReadCellValue(range.get(), &untouched));
    EXPECT_EQ(untouched.xltype, xltypeInt);
    EXPECT_EQ(untouched.val.w, 7);
  }
  xll_.setBusy(false);
}

// The connection leaves the host's window in the state it found it in (switching to the host shows a minimized
// window restored, so the connection minimizes it again); when the host cannot tell its window's state, the
// host's "Maximized" setting (a number or nothing) decides whether the active window is maximized.
TEST_F(HostAutomationTest, TheConnectionLeavesTheWindowAsItWasAndReadsTheMaximizedSetting) {
  // After APP.ACTIVATE, the connection's last command puts the window back as it was.
  constexpr int kPutBack[] = {0, xlcAppRestore, xlcAppMinimize, xlcAppMaximize};
  for (const int state : {2, 1, 3}) {
    SCOPED_TRACE(state);
    Host() = {};
    xll_.setWindowState(state);
    const auto before = static_cast<std::ptrdiff_t>(xll_.commandsRun().size());
    ConnectHostExcel();
    EXPECT_EQ(Host().hostApplication, application_);
    EXPECT_EQ(xll_.windowState(), state);
    EXPECT_EQ(std::vector<int>(xll_.commandsRun().begin() + before, xll_.commandsRun().end()),
              (std::vector<int>{xlcAppActivate, kPutBack[state]}));
  }

  const std::string key = "Software\\Microsoft\\Office\\8.0\\Excel\\Microsoft Excel";
  EXPECT_EQ(ReadExcelMaximized(), 0u) << "no setting";
  const ExcelObject window = vexa::automation::get(*application_, "ActiveWindow").toObject();
  constexpr int32_t kMaximized = -4137;
  constexpr int32_t kNormal = -4143;
  const struct {
    const char* value;
    uint32_t read;
    int windowState;  // as the host tells it before the connection
    int32_t activeWindow;
  } settings[] = {{"2", 2, 0, kMaximized}, {"3", 3, 0, kMaximized}, {"1", 1, 0, kNormal},  {"0", 0, 0, kNormal},
                  {"yes", 0, 0, kNormal},  {"", 0, 0, kNormal},     {"2", 2, 1, kNormal}};
  for (const auto& setting : settings) {
    SCOPED_TRACE(std::string(setting.value) + ", window state " + std::to_string(setting.windowState));
    ASSERT_TRUE(vexa::win::writeProfileString(key, "Maximized", setting.value, "WIN.INI"));
    EXPECT_EQ(ReadExcelMaximized(), setting.read);
    vexa::automation::put(*window, "WindowState", Variant(kNormal));
    Host() = {};
    xll_.setWindowState(setting.windowState);
    ConnectHostExcel();
    EXPECT_EQ(Host().hostApplication, application_);
    EXPECT_EQ(vexa::automation::get(*window, "WindowState"), Variant(setting.activeWindow));
  }
}

// Calls by name that fail show the add-in's box, unless asked to be silent.
TEST_F(HostAutomationTest, FailedCallsByNameShowTheirBox) {
  ClearDispatchArgs();
  EXPECT_FALSE(InvokeByName(*application_, "NoSuchMember", nullptr, vexa::automation::CallKind::PropertyGet,
                            kClearArguments | kSilent));
  EXPECT_TRUE(boxes_.shown().empty());
  AddStringArg(nullptr, 0, "not a number");
  EXPECT_FALSE(
      InvokeByName(*application_, "NoSuchMember", nullptr, vexa::automation::CallKind::PropertyGet, kClearArguments));
  AddStringArg(nullptr, 0, "12");
  EXPECT_FALSE(
      InvokeByName(*application_, "Calculation", nullptr, vexa::automation::CallKind::PropertyPut, kClearArguments));
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[0].text, "NoSuchMember: method or property not found.");
  EXPECT_EQ(boxes_.shown()[0].caption, "KESTRA.XLL Error");
  EXPECT_EQ(boxes_.shown()[1].text.rfind("Calculation: Error -2146827284: ", 0), 0u) << boxes_.shown()[1].text;
}

}  // namespace
}  // namespace kestra
