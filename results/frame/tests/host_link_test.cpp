// The road to the spreadsheet: the add-in workbook's macros run by name, the graph workbook, and values the
// spreadsheet computes for an input's ranges and formulas (through the host's object model in this process).
#include <gtest/gtest.h>

#include <QApplication>

#include <vexa/automation/errors.h>
#include <vexa/automation/member_table.h>
#include <vexa/automation/server.h>
#include <vexa/excelserver/excel_server.h>
#include <vexa/host/host.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

#include "host_link.h"

namespace vxkrslts {
namespace {

using vexa::automation::Argument;
using vexa::automation::Arguments;
using vexa::automation::AutomationError;
using vexa::automation::CallKind;
using vexa::automation::Variant;

// A spreadsheet that knows one macro and one open workbook, and records what it is asked.
class FakeSpreadsheet : public vexa::automation::Dispatch {
 public:
  // Holds each name passed to Run, including those whose call then throws, so an empty list proves
  // that the spreadsheet was never asked.
  std::vector<std::string> runs;
  bool visible = false;
  // The one name Item accepts. Cleared, it makes a lookup of the graph workbook fail, as if that
  // workbook were not open.
  std::string openWorkbook = "CorvGraph.xls";

  // The table is built once and shared by all instances, so its handlers must reach state through
  // the object they are given, never through a captured one.
  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override {
    static const auto table =
        vexa::automation::MemberTable<FakeSpreadsheet>()
            .method("Run",
                    [](FakeSpreadsheet& s, Arguments& a) {
                      // Recorded before the check below, because the tests also compare the names
                      // of macros that fail.
                      s.runs.push_back(a.text(0));
                      if (a.text(0) != "Vexa.xla!VexaCommand_Open")
                        throw AutomationError(int32_t(0x800A03EC), "The macro may not be available.");
                      return Variant(true);
                    })
            .property(
                "Visible", [](FakeSpreadsheet& s, Arguments&) { return Variant(s.visible); },
                [](FakeSpreadsheet& s, Arguments&, const Variant& v) { s.visible = v.toBool(); })
            .property("Workbooks", [](FakeSpreadsheet& s, Arguments&) { return Variant(s.shared_from_this()); })
            .property("Item", [](FakeSpreadsheet& s, Arguments& a) {
              // Workbooks and Item both give back this same object, so one class plays the
              // application, its collection and the workbook found in it.
              if (a.text(0) != s.openWorkbook) throw AutomationError(vexa::automation::codes::BadIndex);
              return Variant(s.shared_from_this());
            });
    return table.invoke(*this, member, kind, args);
  }
};

// The spreadsheet is declared before the host because the host's initializer copies the pointer,
// and members are initialized in declaration order. Both then refer to one fake, so a test can
// read there what a call through the host did.
class HostLinkTest : public ::testing::Test {
 protected:
  QApplication& application = vexa::ui::testing::application();
  vexa::win::testing::TestEnvironment environment;
  vexa::win::testing::ScriptedMessageBoxes boxes;
  std::shared_ptr<FakeSpreadsheet> spreadsheet = std::make_shared<FakeSpreadsheet>();
  HostInfo host{1, 0, spreadsheet, "Vexa.xla", 0, {}};
};

TEST_F(HostLinkTest, RunsTheMacroOfTheAddinWorkbookByName) {
  EXPECT_TRUE(RunHostCommand(host, "VexaCommand_Open", true, "VEXA - Results"));
  EXPECT_EQ(spreadsheet->runs, std::vector<std::string>{"Vexa.xla!VexaCommand_Open"});
  EXPECT_TRUE(boxes.shown().empty());
}

// The third argument decides whether a failure is shown: the second call fails too, but with false
// the box count stays at 1.
TEST_F(HostLinkTest, AFailingMacroShowsOneBoxAndGivesFalse) {
  EXPECT_FALSE(RunHostCommand(host, "VexaCommand_Missing", true, "VEXA - Results"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Error running Excel macro\r\nThe macro may not be available.");
  EXPECT_FALSE(RunHostCommand(host, "VexaCommand_Missing", false, "VEXA - Results"));
  EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(HostLinkTest, CommandsRunTheirMacros) {
  int16_t startRequested = 0;
  spreadsheet->runs.clear();
  RunHostCommand(host, HostCommand::AsyncStartSimulation, startRequested, "VEXA - Results");
  RunHostCommand(host, HostCommand::ReportSettings, startRequested, "VEXA - Results");
  // The macro name is not simply the command's name: ReportSettings runs one ending in _Async
  // here.
  EXPECT_EQ(spreadsheet->runs, (std::vector<std::string>{"Vexa.xla!VexaCommand_AsyncStartSimulation",
                                                         "Vexa.xla!VexaCommand_ReportSettings_Async"}));
  EXPECT_EQ(startRequested, -1);        // the main window comes to the front when the run starts
  EXPECT_EQ(boxes.shown().size(), 2u);  // this spreadsheet knows neither macro
}

TEST_F(HostLinkTest, OnlyTheSuitesAddinWorkbookRunsMacros) {
  // Besides a foreign and an empty name, these include the accepted name with something before or
  // after it, so a prefix or substring match would not do. "Vexa.xlam" differs by one last letter.
  for (const char* name : {"Other.xla", "Vexa.xla!Evil", "'[Vexa.xla]x'", "", "Vexa.xlam"}) {
    host.addinWorkbookName = name;
    EXPECT_FALSE(RunHostCommand(host, "VexaCommand_Open", false, "VEXA - Results")) << name;
  }
  // The fake records even failing calls, so this shows that the refusal comes before the
  // spreadsheet is reached.
  EXPECT_TRUE(spreadsheet->runs.empty());
  // Letter case does not count in the comparison.
  host.addinWorkbookName = "VEXA.XLA";
  EXPECT_TRUE(IsSuiteAddinWorkbook(host.addinWorkbookName));
}

TEST_F(HostLinkTest, TheGraphWorkbookStaysInTheSpreadsheetTheProgramHolds) {
  const auto running = std::make_shared<FakeSpreadsheet>();
  vexa::automation::setActiveObject("Excel.Application", running);
  // While this window is registered, the program's own spreadsheet counts as still there and is
  // kept, although another one is registered as the active object.
  host.spreadsheetWindow = vexa::win::registerWindow("XLMAIN", "Vexa");
  EXPECT_TRUE(OpenGraphWorkbook(host, environment.binDirectory(), "VEXA - Results"));
  EXPECT_EQ(host.application, spreadsheet);
  EXPECT_TRUE(spreadsheet->visible);
  EXPECT_TRUE(spreadsheet->runs.empty());  // the graph workbook is open: nothing to run

  // The spreadsheet the program was started from has gone: the running one is taken.
  vexa::win::unregisterWindow(host.spreadsheetWindow);
  // With no workbook to be found, the macro has to be run. The fake throws for that macro as well,
  // yet the call is still expected to give true.
  running->openWorkbook.clear();
  EXPECT_TRUE(OpenGraphWorkbook(host, environment.binDirectory(), "VEXA - Results"));
  EXPECT_EQ(host.application, running);
  EXPECT_EQ(running->runs, std::vector<std::string>{"CorvGraph.xla!ConfirmCorvGraphLoaded"});
  // Takes the registration back, so that the next test finds no running spreadsheet.
  vexa::automation::setActiveObject("Excel.Application", nullptr);
}

TEST_F(HostLinkTest, NoSpreadsheetToBeHadSaysSo) {
  host.application.reset();
  EXPECT_FALSE(OpenGraphWorkbook(host, environment.binDirectory(), "VEXA - Results"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Can't launch Excel");
}

TEST_F(HostLinkTest, RangesAndFormulasAreEvaluatedByTheSpreadsheet) {
  vexa::host::Host spreadsheetHost;
  vexa::host::Workbook& book = spreadsheetHost.addWorkbook("Model.xlsx");
  book.addSheet("Inputs");
  vexa::host::Sheet& sheet = *book.sheet("Inputs");
  // Row and column count from 0: A1 is 1, B1 is 2.5, A2 is the text, and B2 becomes 1 + 2.5 = 3.5.
  sheet.setValue(0, 0, vexa::host::Value(1.0));
  sheet.setValue(0, 1, vexa::host::Value(2.5));
  sheet.setValue(1, 0, vexa::host::Value(std::string("x y\n")));
  sheet.setFormula(1, 1, "=A1+B1");
  spreadsheetHost.calculateFull();
  vexa::excelserver::NoAddinServices services;
  host.application = vexa::excelserver::makeApplication(spreadsheetHost, services, [] {});

  // Cells are read row by row, with the separator after each one, the last included. The space and
  // the line break inside A2's text are dropped, which leaves "xy".
  EXPECT_EQ(RequestRangeText(host, "[Model.xlsx]Inputs", "A1:B2", ";"), "1;2.5;xy;3.5;");
  EXPECT_EQ(RequestRangeText(host, "'[Model.xlsx]Inputs'", "B2", ","), "3.5,");
  // 1 * 4 + (1 + 2.5) = 7.5; the references are resolved on the sheet named in the second
  // argument.
  EXPECT_EQ(EvaluateFormulaInHost(host, "[Model.xlsx]Inputs", "=A1*4+SUM(A1,B1)"), "7.5");
  // A workbook that is not open gives an empty text, not an error.
  EXPECT_EQ(RequestRangeText(host, "[Other.xlsx]Inputs", "A1", ","), "");
  host.application.reset();  // no link: nothing to read
  EXPECT_EQ(EvaluateFormulaInHost(host, "[Model.xlsx]Inputs", "=A1"), "");
}

}  // namespace
}  // namespace vxkrslts
