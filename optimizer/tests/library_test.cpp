// The library as one process sees it: GxInit, defaults, error texts, debug flags and scratch slots.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include <vexa/win/window_registry.h>

#include "gx_fixture.h"

namespace gx::testing {
namespace {

using LibraryTest = GxTest;

// A plug-in runs with the user's rights: it is loaded only from a folder and a file of the user (or root) that
// nobody else may write, and only when it is a whole shared object.
TEST_F(LibraryTest, PluginsLoadOnlyFromTrustedWholeFiles) {
  namespace fs = std::filesystem;
  const fs::path plugin = fs::path(GX_TEST_PLUGIN_DIR) / "budgettest.SM.so";
  const struct {
    const char* name;
    mode_t folderMode, fileMode;
    bool truncated, otherOwner, link, loaded;
  } cases[] = {
      {"folder 0755, file 0644", 0755, 0644, false, false, false, true},
      {"folder others may write", 0777, 0644, false, false, false, false},
      {"folder the group may write", 0775, 0644, false, false, false, false},
      {"file others may write", 0755, 0666, false, false, false, false},
      {"file cut short", 0755, 0644, true, false, false, false},
      {"file of another user", 0755, 0644, false, true, false, false},
      {"a link in place of the file", 0755, 0644, false, false, true, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    const fs::path folder = env_.env.windowsDirectory() / ("plugins" + std::to_string(index++));
    fs::create_directory(folder);
    const fs::path file = folder / "budgettest.SM.so";
    if (c.link) {
      fs::create_symlink(plugin, file);
    } else {
      fs::copy_file(plugin, file);
      if (c.truncated) fs::resize_file(file, fs::file_size(plugin) / 2);
      ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
      // CI runs as root, which may give a file away; elsewhere this case fails, never passes.
      if (c.otherOwner) {
        ASSERT_EQ(chown(file.c_str(), geteuid() + 4242, static_cast<gid_t>(-1)), 0) << "needs root";
      }
    }
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    env_.write("Directories", "SolvingMethods32", folder.string());
    env_.write("Directories", "Operators32", "");
    // In a process of its own: a plug-in cut short used to end the process when loaded.
    vexa::win::testing::ChildProcess child([&](vexa::win::testing::ChildProcess::Channel&) {
      if (gx().GxInit(0, 0) != 0) return 100;
      return static_cast<int>(gx().GxSmGetCount());
    });
    EXPECT_EQ(child.wait(), c.loaded ? 7 : 6) << c.name;
  }
}

TEST_F(LibraryTest, InitRefusesABadBaseIndexAndKeepsTheFirstOne) {
  EXPECT_EQ(GX_ERR_BAD_BASE_INDEX, gx().GxInit(2, 0));
  EXPECT_EQ(GX_ERR_NOT_INITIALISED, gx().GxPopCreate(5, 1, 0, 0, 1, nullptr));
  EXPECT_EQ(0, gx().GxInit(1, 0));
  EXPECT_EQ(0, gx().GxInit(0, 0));  // only counts
  GxPopulationHandle pop = 0;
  ASSERT_EQ(0, gx().GxPopCreate(5, 1, 0, 0, 1, &pop));
  int32_t p1 = 7, p2 = 7;
  EXPECT_EQ(0, gx().GxPopGetParents(pop, &p1, &p2));
  EXPECT_EQ(0, p1) << "no parents read as base - 1 with base 1";
  EXPECT_EQ(0, p2);
  EXPECT_EQ(1, gx().GxGetUsageCount());
  EXPECT_EQ(0, gx().GxFree());
  EXPECT_EQ(0, gx().GxFree());
  EXPECT_EQ(0, gx().GxFree()) << "a GxFree without GxInit does nothing";
}

TEST_F(LibraryTest, DefaultsComeFromKestraIniAndAreLimited) {
  env_.write("Genivo Defaults", "MutationRate", "1.5");
  env_.write("Genivo Defaults", "CrossoverRate", "-2");
  env_.write("Genivo Defaults", "BacktrackRate", "0.25");
  initialised();
  int16_t mode = -1;
  double rate = -1;
  gx().GxGetDefaultMutationMode(&mode, &rate);
  EXPECT_EQ(0, mode);
  EXPECT_EQ(1.0, rate);
  EXPECT_EQ(0.0, gx().GxGetDefaultCrossoverRate());
  EXPECT_EQ(0.25, gx().GxGetDefaultBacktrackRate());
}

TEST_F(LibraryTest, TextsAreCutToTheBuffer) {
  char text[80];
  EXPECT_EQ(2, gx().GxGetVersion(text, 3));
  EXPECT_STREQ("4.", text);
  EXPECT_EQ(0, gx().GxGetErrorText(0, text, sizeof text));
  EXPECT_STREQ("", text);
  gx().GxGetErrorText(-99, text, sizeof text);
  EXPECT_STREQ("Error number -99", text);
  gx().GxGetErrorText(-43, text, sizeof text);
  EXPECT_STREQ("The mutation mode must be 0 or 1", text);
  gx().GxGetErrorText(-38, text, sizeof text);
  EXPECT_STREQ("Error number -38", text);

  initialised();
  std::string directory = env_.binDirectory().string();
  std::vector<char> exact(directory.size() + 1);
  EXPECT_EQ(static_cast<int16_t>(directory.size()),
            gx().GxGetDllPath(exact.data(), static_cast<int16_t>(exact.size())));
  EXPECT_EQ(directory, exact.data()) << "no room for the separator";
  gx().GxGetDllPath(text, sizeof text);
  EXPECT_EQ(directory + "/", text);
}

TEST_F(LibraryTest, NegativeDebugFlagsCanNoLongerChange) {
  initialised();
  EXPECT_EQ(0, gx().GxSetDebugMode(-1));
  EXPECT_EQ(-1, gx().GxSetDebugMode(0));
  EXPECT_EQ(-1, gx().GxGetDebugMode());
}

// Slots outside the sixteen would reach the rest of the shared section: they are refused.
TEST_F(LibraryTest, TempDataSlotsStayInsideTheirSixteen) {
  initialised(1);
  std::array<uint8_t, 40> data;
  data.fill(0x5A);
  EXPECT_EQ(16, gx().GxWriteTempData(16, data.data(), 40));
  std::array<uint8_t, 40> back{};
  EXPECT_EQ(16, gx().GxReadTempData(16, back.data(), 40));
  EXPECT_EQ(0x5A, back[15]);
  EXPECT_EQ(0, back[16]);

  GxPopulationHandle pop = 0;
  ASSERT_EQ(0, gx().GxPopCreate(5, 1, 0, 0, 1, &pop));
  for (int16_t slot : {int16_t(0), int16_t(17), int16_t(-200), int16_t(400)}) {
    EXPECT_EQ(GX_ERR_BAD_SLOT_NUMBER, gx().GxWriteTempData(slot, data.data(), 16)) << slot;
    EXPECT_EQ(GX_ERR_BAD_SLOT_NUMBER, gx().GxReadTempData(slot, back.data(), 16)) << slot;
  }
  EXPECT_EQ(1, gx().GxGetPopCount());
  EXPECT_EQ(5, gx().GxPopGetOrganismCount(pop));
}

TEST_F(LibraryTest, PopulationsAreListedInTableOrder) {
  initialised();
  GxPopulationHandle first = 0, second = 0, nth = 0;
  ASSERT_EQ(0, gx().GxPopCreate(3, 1, 0, 0, 1, &first));
  ASSERT_EQ(0, gx().GxPopCreate(3, 1, 0, 0, 1, &second));
  EXPECT_EQ(2, gx().GxGetPopCount());
  EXPECT_EQ(0, gx().GxGetNthPopHandle(1, &nth));
  EXPECT_EQ(second, nth);
  EXPECT_EQ(GX_ERR_BAD_POPULATION_NUMBER, gx().GxGetNthPopHandle(2, &nth));
  EXPECT_EQ(GX_ERR_BAD_POPULATION_NUMBER, gx().GxGetNthPopHandle(-1, &nth));
  EXPECT_EQ(0, gx().GxPopDestroy(first));
  EXPECT_EQ(0, gx().GxPopDestroy(second));
  GxPopulationHandle third = 0;
  ASSERT_EQ(0, gx().GxPopCreate(3, 1, 0, 0, 1, &third));
  EXPECT_GT(third, second) << "handles are never reused";
  EXPECT_EQ(0, gx().GxGetNthPopHandle(0, &nth));
  EXPECT_EQ(third, nth);
}

// The repaint hint follows the windows over a window: one that covered it and then moved, changed its
// visibility or closed asks for a repaint once; one that newly covers it, or one that lies beside it, does not.
TEST_F(LibraryTest, AWindowNeedsUpdatingWhenAWindowOverItMovedHidOrClosed) {
  using vexa::win::WindowRect;
  const vexa::win::WindowHandle window = vexa::win::registerWindow("GenivoGraph", "Progress");
  ASSERT_TRUE(vexa::win::setWindowPlacement(window, {0, 0, 400, 300}, true));
  auto needsUpdating = [&] { return gx().GxDoesWindowNeedUpdating(window); };
  EXPECT_EQ(needsUpdating(), 0);
  const vexa::win::WindowHandle cover = vexa::win::registerWindow("Dialog", "Cover");
  const vexa::win::WindowHandle beside = vexa::win::registerWindow("Dialog", "Beside");
  ASSERT_TRUE(vexa::win::setWindowPlacement(cover, {100, 100, 200, 200}, true));
  ASSERT_TRUE(vexa::win::setWindowPlacement(beside, {500, 0, 600, 100}, true));
  EXPECT_EQ(needsUpdating(), 0);  // newly covered
  EXPECT_EQ(needsUpdating(), 0);  // nothing changed
  ASSERT_TRUE(vexa::win::setWindowPlacement(beside, {700, 0, 800, 100}, false));
  EXPECT_EQ(needsUpdating(), 0);  // it never lay over the window
  ASSERT_TRUE(vexa::win::setWindowPlacement(cover, {150, 100, 250, 200}, true));
  EXPECT_EQ(needsUpdating(), 1);  // moved
  EXPECT_EQ(needsUpdating(), 0);
  ASSERT_TRUE(vexa::win::setWindowPlacement(cover, {150, 100, 250, 200}, false));
  EXPECT_EQ(needsUpdating(), 1);  // hidden
  ASSERT_TRUE(vexa::win::bringWindowToTop(window));
  EXPECT_EQ(needsUpdating(), 1);  // no longer over the window
  ASSERT_TRUE(vexa::win::bringWindowToTop(cover));
  EXPECT_EQ(needsUpdating(), 0);
  ASSERT_TRUE(vexa::win::unregisterWindow(cover));
  EXPECT_EQ(needsUpdating(), 1);  // closed
  EXPECT_EQ(needsUpdating(), 0);
}

}  // namespace
}  // namespace gx::testing
