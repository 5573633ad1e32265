#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "vexa/win/clock.h"
#include "vexa/win/process.h"
#include "vexa/win/temp_files.h"
#include "vexa/win/testing.h"

namespace vexa::win {
namespace {

using namespace std::chrono_literals;

TEST(Clock, TickCountAndPerformanceCounterAdvance) {
  const uint32_t ticks = tickCount();
  const int64_t counts = performanceCounter();
  std::this_thread::sleep_for(20ms);
  const uint32_t elapsed = tickCount() - ticks;  // unsigned difference: right across a wrap too
  EXPECT_GE(elapsed, 19u);
  EXPECT_LT(elapsed, 5000u);
  EXPECT_GE(performanceCounter() - counts, performanceFrequency() / 50);
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return status.st_mode & 0777;
}

TEST(TempFiles, AreCreatedExclusivelyAndPrivately) {
  testing::TestEnvironment environment;
  const auto folder = createPrivateFolder(environment.windowsDirectory(), "bfTemp");
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_TRUE(folder.filename().string().starts_with("bfTemp"));

  const auto first = createTempFile(folder, "~VXK");
  const auto second = createTempFile(folder, "~VXK");
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.filename().string().starts_with("~VXK"));
  EXPECT_EQ(first.extension(), ".TMP");
  EXPECT_EQ(modeOf(first), 0600u);

  EXPECT_TRUE(createNewFile(folder / "~VXK1234.TMP"));
  EXPECT_FALSE(createNewFile(folder / "~VXK1234.TMP"));
  std::filesystem::create_symlink(folder / "target", folder / "link");
  EXPECT_FALSE(createNewFile(folder / "link"));  // a planted link is a taken name
  EXPECT_FALSE(std::filesystem::exists(folder / "target"));
  EXPECT_THROW(createTempFile(folder / "missing", "x"), std::system_error);
}

TEST(Process, IdsAndCommandLine) {
  EXPECT_EQ(processId(), static_cast<uint32_t>(getpid()));
  EXPECT_NE(commandLine().find("win_tests"), std::string::npos);
  EXPECT_EQ(moduleDirectory(reinterpret_cast<const void*>(&tickCount)).filename(), "bin");
}

}  // namespace
}  // namespace vexa::win
