// The add-in's links to the suite's other programs in the host, with the add-in workbooks: the fitting
// link's update of fitted distributions and the command macros' hand-over to the front end.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <vexa/addins/addin_workbooks.h>
#include <vexa/host/host.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>
#include <vexa/xll/application.h>

#include "addin_in_host_test.h"
#include "vexa/cli/engine_probe.h"
#include "vexa/cli/simulation_session.h"
#include "vxk/lifecycle.h"

namespace {

using namespace vexa;

class LinksTest : public e2e::AddinInHostTest {
 protected:
  LinksTest() {
    openAddin();
    addins::openAddinWorkbooks(application_);
    addin_.emplace(win::Library::load(env_.binDirectory(), "KESTRA32.XLL"));
  }

  std::optional<win::Library> addin_;
};

// The model program's side of an update, as the macro UpdateVexaFit reaches it: the fit's cell and call,
// answered with a new call where the test has one.
class ModelProgram {
 public:
  ModelProgram(xll::Application& application, const win::Library& engine, std::map<std::string, std::string> refits)
      : refits_(std::move(refits)) {
    auto data = engine.bind<decltype(VXK4_SetGetVexaFitCellData)>("VXK4_SetGetVexaFitCellData");
    application.defineMacro(*application.host().workbook("Vexa.xla"), "Pub!UpdateVexaFit",
                            [this, data](xll::Application&, std::span<host::Value>) {
                              std::vector<char> cell(1100), call(4400);
                              data(1, cell.data(), call.data());
                              calls.push_back(std::string(cell.data()) + " " + call.data());
                              if (auto it = refits_.find(call.data()); it != refits_.end()) {
                                std::string replacement = it->second;
                                data(0, cell.data(), replacement.data());
                              }
                              return host::Value(0.0);
                            });
  }
  std::vector<std::string> calls;

 private:
  std::map<std::string, std::string> refits_;
};

TEST_F(LinksTest, TheFittingLinkRewritesOnlyTheCellsWhoseFitsChanged) {
  host::Sheet& sheet = host_.addWorkbook("Fits.xlsx").addSheet("Data");
  const std::string refitted = "=VexaNormal(10,2,VexaFit(1,2,\"a\"))*3";
  const std::string kept = "=VexaTriang( 1, 2,4,vexaFit(1,3,\"b\") )+1";
  const std::string both = "=VexaNormal(1,1,VexaFit(1,4,\"c\"))+VexaUniform(0,1,VexaFit(1,5,\"d\"))";
  sheet.setFormula(0, 0, refitted);
  sheet.setFormula(1, 0, kept);
  sheet.setFormula(2, 0, both);
  ASSERT_EQ(sheet.formula(1, 0), kept);
  ModelProgram model(application_, engine_->library(),
                     {{"VexaNormal(10,2,VexaFit(1,2,\"a\"))", "VexaNormal(11,3,VexaFit(1,2,\"a\"))"},
                      {"VexaUniform(0,1,VexaFit(1,5,\"d\"))", "VexaUniform(0,2,VexaFit(1,5,\"d\"))"}});

  ASSERT_EQ(addin_->bind<int16_t()>("VexaFindAndUpdateVexaFits")(), 0);
  EXPECT_TRUE(boxes_.shown().empty());
  // Each fit is offered once, the second of a cell after the first.
  ASSERT_EQ(model.calls.size(), 4u);
  EXPECT_EQ(model.calls[2], "'[Fits.xlsx]Data'!$A$3 VexaNormal(1,1,VexaFit(1,4,\"c\"))");
  EXPECT_EQ(model.calls[3], "'[Fits.xlsx]Data'!$A$3 VexaUniform(0,1,VexaFit(1,5,\"d\"))");
  EXPECT_EQ(sheet.formula(0, 0), "=VexaNormal(11,3,VexaFit(1,2,\"a\"))*3");
  EXPECT_EQ(sheet.formula(1, 0), kept);  // byte for byte: its fit came back as it was
  EXPECT_EQ(sheet.formula(2, 0), "=VexaNormal(1,1,VexaFit(1,4,\"c\"))+VexaUniform(0,2,VexaFit(1,5,\"d\"))");
}

TEST_F(LinksTest, FitLinkTellsTheMainWorkbookOfItsDataByChecksum) {
  host::Sheet& sheet = host_.addWorkbook("Fits.xlsx").addSheet("Data");
  sheet.setValue(0, 1, host::Value(1.5));
  sheet.setValue(1, 1, host::Value(2.0));
  sheet.setFormula(0, 0, "=FitLink(B1:B2,7,8,9)");
  host_.calculateFull();
  EXPECT_EQ(sheet.value(0, 0), host::Value("_7_8_9"));
  host::Sheet* pub = host_.workbook("Vexa.xla")->sheet("Pub");
  EXPECT_EQ(pub->value(0, 0), host::Value(7.0));
  const host::Value first = pub->value(0, 3);
  host_.calculateFull();
  EXPECT_EQ(pub->value(0, 3), first);  // the same data, the same checksum
  sheet.setValue(1, 1, host::Value(2.5));
  host_.calculateFull();
  EXPECT_NE(pub->value(0, 3), first);
}

TEST_F(LinksTest, DataGoIntoARangeOfTheirSizeWithTheErrorMarkerAsText) {
  host::Sheet& sheet = host_.addWorkbook("Fits.xlsx").addSheet("Data");
  auto put = addin_->bind<int16_t(const char*, int32_t, const double*)>("KestraPutDataInRange");
  double error;
  const uint64_t allBits = ~uint64_t{0};
  std::memcpy(&error, &allBits, sizeof error);
  const double values[4] = {1.5, error, -2, 4};
  EXPECT_EQ(put("[Fits.xlsx]Data!B2:C3", 3, values), 5);
  EXPECT_TRUE(sheet.value(1, 1).isEmpty());
  EXPECT_EQ(put("[Fits.xlsx]Data!B2:C3", 4, values), 0);
  EXPECT_EQ(sheet.value(1, 1), host::Value(1.5));
  EXPECT_EQ(sheet.value(1, 2), host::Value("Error"));
  EXPECT_EQ(sheet.value(2, 1), host::Value(-2.0));
  EXPECT_EQ(put("NoSuchPlace", 4, values), 0);  // nothing to write into
}

class CommandMacroTest : public LinksTest {
 protected:
  CommandMacroTest() {
    // Command cells run when their macro runs, not when the hand-over cells change.
    host_.setCalculationMode(host::CalculationMode::Manual);
    macros_ = &host_.addWorkbook("Macros.xlsm").addSheet("Macro1", host::SheetKind::MacroSheet);
    macros_->setValue(4, 0, host::Value("C:\\runs\\it's \"final\".vxr\")+HALT()+(\""));
    macros_->setValue(5, 0, host::Value(42.0));
  }
  // The text in SONDER.XLA!Z1 (row 0), Z2 or Z3, without the apostrophe that made the host keep it as text.
  std::string handOver(uint32_t row) {
    const host::Value value = host_.workbook("SONDER.XLA")->sheet("SONDER")->value(row, 25);
    if (!value.isText()) return "";
    std::string text(value.text());
    return text.starts_with('\'') ? text.substr(1) : text;
  }
  host::Sheet* macros_ = nullptr;
};

TEST_F(CommandMacroTest, WithoutAReceiverNothingIsHandedOver) {
  macros_->setFormula(0, 0, "=Vexa.Open(A5)");
  application_.runMacro("[Macros.xlsm]Macro1!$A$1");
  EXPECT_EQ(handOver(0), "");
}

TEST_F(CommandMacroTest, ACommandsTextArgumentArrivesIntactAndInert) {
  const win::WindowHandle receiver = win::registerWindow("ThunderRT6FormDC", "VEXA");
  macros_->setFormula(0, 0, "=Vexa.Open(A5)");
  macros_->setFormula(1, 0, "=RETURN()");
  application_.runMacro("[Macros.xlsm]Macro1!$A$1");
  const std::string z1 = handOver(0);
  EXPECT_EQ(z1, "=Vexa.Open(\"C:\\runs\\it's \"\"final\"\".vxr\"\")+HALT()+(\"\"\")");
  EXPECT_EQ(handOver(1), "[Macros.xlsm]Macro1!$A$2");
  EXPECT_EQ(handOver(2), "=RETURN()");
  // The receiver evaluates the call's argument: it is the cell's text, nothing more.
  const std::size_t open = z1.find('(');
  EXPECT_EQ(host_.evaluate(z1.substr(open + 1, z1.size() - open - 2), {macros_->id(), 0, 0}),
            host::Value("C:\\runs\\it's \"final\".vxr\")+HALT()+(\""));

  // Numbers by reference and as written; the blank after a separator goes.
  macros_->setFormula(0, 0, "=Vexa.Report(A6, 1,0)");
  application_.runMacro("[Macros.xlsm]Macro1!$A$1");
  EXPECT_EQ(handOver(0), "=Vexa.Report(42,1,0)");
  win::unregisterWindow(receiver);
}

TEST_F(CommandMacroTest, ATextWithALineBreakIsNotHandedOver) {
  const win::WindowHandle receiver = win::registerWindow("ThunderRT6FormDC", "Quillon");
  macros_->setValue(4, 0, host::Value("a\nb"));
  macros_->setFormula(0, 0, "=Quin.Open(A5)");
  macros_->setFormula(1, 0, "=RETURN()");
  application_.runMacro("[Macros.xlsm]Macro1!$A$1");
  EXPECT_EQ(handOver(0), "");
  win::unregisterWindow(receiver);
}

}  // namespace
