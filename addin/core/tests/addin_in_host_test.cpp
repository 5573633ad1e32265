// KESTRA32.xll in the host: its registrations reach the host and go at close; with the engine complete,
// the worksheet functions answer in cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <vexa/host/host.h>
#include <vexa/win/atoms.h>
#include <vexa/win/ini.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

namespace {

class AddinInHostTest : public ::testing::Test {
 protected:
  AddinInHostTest() {
    std::filesystem::create_directory(env_.windowsDirectory() / "temp");
    vexa::win::writeProfileString("DIRECTORIES", "TEMP", (env_.windowsDirectory() / "temp").string(),
                                  env_.kestraIni());
  }
  // A system folder with the fake engine that exports every entry the add-in binds.
  void useFakeEngine() {
    const auto system = env_.windowsDirectory() / "system";
    std::filesystem::create_directory(system);
    std::filesystem::create_symlink(std::filesystem::path(FAKE_ENGINE_DIR) / "complete" / "VXKLIB32.so",
                                    system / "VXKLIB32.so");
    for (const char* library : {"CorvMem.so", "DENSLIB32.so"})
      std::filesystem::create_symlink(env_.binDirectory() / library, system / library);
    vexa::win::writeProfileString("Directories", "System", system.string(), env_.kestraIni());
  }
  std::filesystem::path addin() const { return env_.binDirectory() / "KESTRA32.xll"; }

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  vexa::host::Host host_;
};

TEST_F(AddinInHostTest, EveryProvidedRowIsRegisteredAndTheCloseTakesThemAllBack) {
  useFakeEngine();
  vexa::xll::Application application(host_);
  application.openAddin(addin());
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  const auto registrations = application.registrations();
  // 92 + 58 + 41 rows; the five rows whose procedures no part provides are refused.
  EXPECT_EQ(registrations.size(), 191u - 5u);
  std::set<std::string> names;
  for (const auto& r : registrations) names.insert(r.functionText);
  for (const char* refused : {"xVexaFindOutputs", "xVexaTempSheetName", "VexaStress", "VexaCellIsOutput",
                              "VexaCellIsInput"})
    EXPECT_FALSE(names.count(refused)) << refused;
  const auto* normal = application.registration("VexaNormal");
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(normal->module, "VXKLIB32.DLL");
  EXPECT_EQ(normal->typeText, "PPPPPPPPPPP!");
  const auto* twin = application.registration("VexaTriangMulti");
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->procedure, "TriangMulti");
  EXPECT_EQ(twin->category, "Quillon");
  EXPECT_NE(vexa::win::globalFindAtom("KESTRA.XLL ok"), 0);

  EXPECT_TRUE(application.closeAddin("KESTRA32.xll"));
  EXPECT_TRUE(application.registrations().empty());
}

TEST_F(AddinInHostTest, WorksheetFunctionsAnswerOutsideASimulation) {
  vexa::xll::Application application(host_);
  application.openAddin(addin());
  if (!boxes_.shown().empty()) GTEST_SKIP() << "engine incomplete: " << boxes_.shown()[0].text;
  auto& sheet = host_.addWorkbook("Book1.xlsx").addSheet("Sheet1");
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(1, 0, "=VexaTriang(1,2,4)");
  sheet.setFormula(2, 0, "=VexaDiscrete({1,2,3},{1,1,2})");
  sheet.setFormula(3, 0, "=VexaNormal(10,2,VexaShift(5))");
  sheet.setFormula(4, 0, "=VexaNormal(10,\"x\")");
  host_.calculateFull();
  EXPECT_DOUBLE_EQ(sheet.value(0, 0).number(), 10);
  EXPECT_NEAR(sheet.value(1, 0).number(), 7.0 / 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(sheet.value(2, 0).number(), 2);
  EXPECT_DOUBLE_EQ(sheet.value(3, 0).number(), 15);
  EXPECT_TRUE(sheet.value(4, 0).isError());
  EXPECT_TRUE(application.closeAddin("KESTRA32.xll"));
  EXPECT_TRUE(application.registrations().empty());
}

TEST_F(AddinInHostTest, AnIncompleteEngineLeavesTheFailedAtomAndNoRegistration) {
  vexa::xll::Application application(host_);
  application.openAddin(addin());
  if (boxes_.shown().empty()) GTEST_SKIP() << "the engine is complete";
  EXPECT_EQ(boxes_.shown()[0].caption, "KESTRA32.XLL - Error");
  EXPECT_NE(boxes_.shown()[0].text.find("could not be found in"), std::string::npos);
  EXPECT_NE(vexa::win::globalFindAtom("KESTRA.XLL failed"), 0);
  EXPECT_TRUE(application.registrations().empty());
}

}  // namespace
