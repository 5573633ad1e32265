#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "vexa/win/clock.h"
#include "vexa/win/environment.h"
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

// The default namespace, as a new process finds it (the namespace is read once per process).
std::string DefaultNamespaceOfANewProcess() {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    unsetenv("VEXA_NAMESPACE");
    const std::string name = namespaceName();
    [[maybe_unused]] ssize_t written = write(pipeEnds[1], name.data(), name.size());
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string name;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) name.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return name;
}

// Others cannot guess the default namespace: a random token that the user's folder keeps private.
TEST(Namespace, TheDefaultIsAPrivateTokenOfTheUser) {
  testing::TestEnvironment environment;
  const auto file = environment.windowsDirectory() / "NAMESPACE";
  const std::string first = DefaultNamespaceOfANewProcess();
  const std::string prefix = "u" + std::to_string(getuid()) + "_";
  ASSERT_TRUE(first.starts_with(prefix)) << first;
  EXPECT_EQ(first.size(), prefix.size() + 32);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(DefaultNamespaceOfANewProcess(), first);  // every process of the user meets in it

  chmod(file.c_str(), 0644);  // others could have read it: a new token replaces it
  const std::string second = DefaultNamespaceOfANewProcess();
  EXPECT_NE(second, first);
  EXPECT_TRUE(second.starts_with(prefix));
  EXPECT_EQ(modeOf(file), 0600u);
}

TEST(TempFiles, ThePrivateFolderIsTheUsersOwn) {
  testing::TestEnvironment environment;
  const auto temp = environment.windowsDirectory() / "tmp";
  std::filesystem::create_directory(temp);
  setenv("TMPDIR", temp.c_str(), 1);
  const auto folder = privateTempDirectory();
  // The shared folder shows the user's folder only, never the namespace.
  const auto user = temp / ("vexa-" + std::to_string(geteuid()));
  EXPECT_EQ(folder.parent_path(), user);
  EXPECT_EQ(folder.filename().string(), environment.namespaceName());
  EXPECT_EQ(modeOf(user), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(privateTempDirectory(), folder);

  chmod(folder.c_str(), 0755);  // one others may write in
  try {
    privateTempDirectory();
    ADD_FAILURE() << "a namespace folder others may use was taken";
  } catch (const std::system_error& error) {
    // The namespace's name is the user's secret: never in a message.
    EXPECT_EQ(std::string(error.what()).find(environment.namespaceName()), std::string::npos) << error.what();
  }
  std::filesystem::remove(folder);
  // A user's folder that is not private, or a link, is passed over for one of the user's own, found again.
  chmod(user.c_str(), 0755);
  const auto own = privateTempDirectory();
  EXPECT_EQ(own.parent_path().parent_path(), temp);
  EXPECT_TRUE(own.parent_path().filename().string().starts_with(user.filename().string() + "-"));
  EXPECT_EQ(modeOf(own.parent_path()), 0700u);
  EXPECT_EQ(privateTempDirectory(), own);
  std::filesystem::remove(user);
  std::filesystem::create_directory_symlink(temp, user);
  EXPECT_EQ(privateTempDirectory(), own);
  unsetenv("TMPDIR");
}

// A folder of the user's name made first by another user is refused with its name: here one owned by
// another user id (the tests run as root in CI, which may give a folder away; any other user cannot, and
// then this test fails rather than pass untested).
TEST(TempFiles, AFolderOfAnotherUserIsRefused) {
  testing::TestEnvironment environment;
  const auto folder = environment.windowsDirectory() / "taken";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), geteuid() + 4242, static_cast<gid_t>(-1)), 0)
      << "giving a folder to another user needs root";
  try {
    makePrivateFolder(folder);
    ADD_FAILURE() << "another user's folder was taken";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EACCES);
    EXPECT_NE(std::string(error.what()).find(folder.string() + " is not a private folder of this user"),
              std::string::npos)
        << error.what();
  }
}

TEST(Process, IdsAndCommandLine) {
  EXPECT_EQ(processId(), static_cast<uint32_t>(getpid()));
  EXPECT_NE(commandLine().find("win_tests"), std::string::npos);
  EXPECT_EQ(moduleDirectory(reinterpret_cast<const void*>(&tickCount)).filename(), "bin");
}

}  // namespace
}  // namespace vexa::win
