// The binding of the optimizer library: its load by path, the boxes of a library that does not load or
// lacks an entry, and GxFree called only through slots that are bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>

#include "optimizer_binding.h"

namespace kestra {
namespace {

const std::filesystem::path kFakes = FAKE_OPTIMIZER_DIR;

class OptimizerBindingTest : public ::testing::Test {
 protected:
  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
};

TEST_F(OptimizerBindingTest, ALibraryThatDoesNotLoadIsNamedAndNothingIsFreed) {
  const std::string missing = (env_.binDirectory() / "nowhere").string();
  EXPECT_EQ(kOptimizerNotLoadable, LoadOptimizerLibrary(missing.c_str(), 1, 0));
  ASSERT_EQ(1u, boxes_.shown().size());
  EXPECT_EQ(0u, boxes_.shown()[0].text.find("Could not load " + missing + "/GXLIB32.DLL (error code = "));
  EXPECT_EQ("Error", boxes_.shown()[0].caption);
  EXPECT_FALSE(OptimizerBound());
  EXPECT_EQ(0, UnloadOptimizerLibrary());  // no slot was bound: nothing is called
}

TEST_F(OptimizerBindingTest, AMissingEntryIsNamedAndGxFreeIsNotCalledThroughTheHalfBoundTable) {
  const std::filesystem::path lacking = kFakes / "lacking";
  EXPECT_EQ(kOptimizerEntryMissing, LoadOptimizerLibrary(lacking.string().c_str(), 1, 0));
  ASSERT_EQ(1u, boxes_.shown().size());
  EXPECT_EQ(
      "The function GxOperIsCompatibleWithSolvingMethod could not be found in " + lacking.string() + "/GXLIB32.DLL",
      boxes_.shown()[0].text);
  vexa::win::Library held = vexa::win::Library::load(lacking, "GXLIB32.DLL");  // keeps the counts alive
  auto count = held.bind<int(const char*)>("FakeOptimizerCalls");
  EXPECT_EQ(0, count("GxInit"));
  EXPECT_EQ(0, UnloadOptimizerLibrary());
  EXPECT_EQ(0, count("GxFree"));
}

TEST_F(OptimizerBindingTest, ABoundLibraryIsStartedAndFreedOnce) {
  const std::filesystem::path complete = kFakes / "complete";
  // With or without the trailing separator the path is the same.
  for (std::string directory : {complete.string(), complete.string() + "/"}) {
    ASSERT_EQ(0, LoadOptimizerLibrary(directory.c_str(), 1, 0));
    EXPECT_EQ(complete.string() + "/GXLIB32.DLL", OptimizerLibraryPath());
    EXPECT_TRUE(OptimizerBound());
    vexa::win::Library held = vexa::win::Library::load(complete, "GXLIB32.DLL");  // keeps the counts alive
    auto count = held.bind<int(const char*)>("FakeOptimizerCalls");
    const int frees = count("GxFree");
    EXPECT_EQ(0, UnloadOptimizerLibrary());
    EXPECT_EQ(frees + 1, count("GxFree"));
    EXPECT_EQ(0, UnloadOptimizerLibrary()) << "a second unload calls nothing";
    EXPECT_EQ(frees + 1, count("GxFree"));
  }
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(OptimizerBindingTest, WithoutADirectoryTheSystemDirectoryOfTheIniFileIsUsed) {
  vexa::win::writeProfileString("Directories", "System", (kFakes / "complete").string(), env_.kestraIni());
  EXPECT_EQ(0, LoadOptimizerLibrary(nullptr, 1, 0));
  EXPECT_EQ((kFakes / "complete").string() + "/GXLIB32.DLL", OptimizerLibraryPath());
  UnloadOptimizerLibrary();
}

}  // namespace
}  // namespace kestra
