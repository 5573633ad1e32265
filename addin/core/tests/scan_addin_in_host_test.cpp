// KESTRA32.xll's scan in the host: a correlation matrix that VexaCDS rejects while the run is prepared
// stops the scan with 44 after the message, and the workbook is left as it was (no CDS sheet, the user's
// formulas back in every cell).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include <vexa/host/host.h>
#include <vexa/win/ini.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

namespace {

TEST(ScanAddinInHostTest, ARejectedCorrelationMatrixStopsTheRunScanAndLeavesTheBookAsItWas) {
  vexa::win::testing::TestEnvironment env;
  vexa::win::testing::ScriptedMessageBoxes boxes;
  vexa::host::Host host;
  vexa::xll::Application application(host);
  const auto addin = env.binDirectory() / "KESTRA32.xll";
  application.openAddin(addin);
  ASSERT_TRUE(boxes.shown().empty()) << "the add-in did not open: " << boxes.shown()[0].text;
  void* library = dlopen(addin.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto scan = reinterpret_cast<int16_t (*)(int16_t, int16_t)>(dlsym(library, "VexaFindInputsAndOutputs"));
  ASSERT_NE(scan, nullptr);

  auto& book = host.addWorkbook("Corr.xlsx");
  auto& sheet = book.addSheet("Model");
  const double matrix[2][2] = {{1, 0.5}, {0.6, 1}};
  for (uint32_t r = 0; r < 2; ++r)
    for (uint16_t c = 0; c < 2; ++c) sheet.setValue(r, uint16_t(c + 3), vexa::host::Value(matrix[r][c]));
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(1, 0, "=1+VexaNormal(0,1,VexaCorrmat(D1:E2,1))");
  sheet.setFormula(2, 0, "=VexaOutput()+A1+A2");
  EXPECT_EQ(scan(1, 0), 44);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "The correlation matrix '[Corr.xlsx]Model'!D1:E2 is not symmetric at E1.");
  EXPECT_EQ(book.sheets().size(), 1u);
  EXPECT_EQ(sheet.formula(0, 0), "=VexaNormal(10,2)");
  EXPECT_EQ(sheet.formula(1, 0), "=1+VexaNormal(0,1,VexaCorrmat(D1:E2,1))");

  // Symmetric now: the same scan prepares the run.
  sheet.setValue(1, 3, vexa::host::Value(0.5));
  EXPECT_EQ(scan(0, 0), 0);
  dlclose(library);
  EXPECT_TRUE(application.closeAddin("KESTRA32.xll"));
}

}  // namespace
