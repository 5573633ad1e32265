// Attaching processes to engine instances and releasing them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <vexa/win/ini.h>
#include <vexa/win/temp_files.h>

#include "engine_fixture.h"
#include "vxk/lifecycle.h"

namespace vxk::testing {
namespace {

using vexa::win::testing::ChildProcess;

constexpr int32_t kSlot0 = static_cast<int32_t>(0x80000000u);

TEST_F(EngineTest, TheFirstAttachSetsTheDefaultsAndMakesTheTempFile) {
  vexa::win::writeProfileString("DIRECTORIES", "TEMP", "", env_.kestraIni());
  int32_t handle = engine().init(-1);
  EXPECT_EQ(handle, static_cast<int32_t>(0x80000001u));
  EngineInstanceState* state = record(1);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->instanceHandle, handle);
  EXPECT_EQ(state->attachCount, 1);
  EXPECT_STREQ(state->errorCaption, "Error");
  EXPECT_STREQ(state->warningCaption, "Warning");
  EXPECT_STREQ(state->cancelCaption, "Cancel");
  EXPECT_EQ(std::string(&state->englishFormulaChars.listSeparator, 6), ",.{},;");
  EXPECT_STREQ(state->varyDefaultText, "uniform");
  EXPECT_EQ(state->varyDefaultSteps, 3);
  EXPECT_EQ(state->pendingIndepPair, -1);
  EXPECT_EQ(state->pendingDepPair, -1);
  EXPECT_EQ(state->randomState.initPending, 1);
  EXPECT_NE(state->randomState.seed, 0);
  EXPECT_NE(state->correlationPairTable, 0u);
  EXPECT_NE(state->correlationGroupTable, 0u);

  // Without a TEMP setting the user's private temp folder serves, and the setting stays unset.
  EXPECT_EQ(vexa::win::getProfileString("DIRECTORIES", "TEMP", "", env_.kestraIni()), "");
  const std::string temp = vexa::win::privateTempDirectory().string();
  EXPECT_EQ(std::string(state->tempDirectory), temp + "/");
  std::string file = state->tempFileName;
  EXPECT_TRUE(std::regex_match(
      file,
      std::regex(std::regex_replace(temp, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "/~VXK[0-9A-F]{16}\\.TMP")))
      << file;
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::remove(file);
  engine().free(handle);
  std::filesystem::remove(temp);
}

// In a folder that others may write in, someone may take names beforehand: every name of the old four-digit
// kind taken still leaves the engine its results file.
TEST_F(EngineTest, TempFileNamesCannotBeUsedUpByOthers) {
  const std::filesystem::path shared = env_.windowsDirectory() / "shared";
  std::filesystem::create_directory(shared);
  for (unsigned number = 0; number <= 0x7FFF; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "~VXK%4.4X.TMP", number);
    std::ofstream{shared / name};
    // Another user's: not ours to reclaim. CI runs as root, which may give files away; elsewhere this fails.
    ASSERT_EQ(chown((shared / name).c_str(), geteuid() + 4242, static_cast<gid_t>(-1)), 0) << "needs root";
  }
  vexa::win::writeProfileString("DIRECTORIES", "TEMP", shared.string(), env_.kestraIni());
  const int32_t handle = engine().init(-1);
  EngineInstanceState* state = record(1);
  ASSERT_NE(state, nullptr);
  const std::string file = state->tempFileName;
  EXPECT_TRUE(file.starts_with(shared.string() + "/~VXK")) << file;
  EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  engine().free(handle);
  std::filesystem::remove_all(shared);
}

// The ready KESTRA.INI of the build names a temp folder of the user that no one else can reach.
TEST(ReadyIniFile, NamesAPrivateTempFolder) {
  const std::string temp = vexa::win::getProfileString("Directories", "Temp", "", BUILD_KESTRA_INI);
  ASSERT_FALSE(temp.empty());
  struct stat status {};
  ASSERT_EQ(lstat(temp.c_str(), &status), 0) << temp;
  EXPECT_TRUE(S_ISDIR(status.st_mode)) << temp;
  EXPECT_EQ(status.st_uid, geteuid()) << temp;
  EXPECT_EQ(status.st_mode & 077, 0u) << temp;
}

TEST_F(EngineTest, SlotsAreFoundAndRefused) {
  EXPECT_EQ(engine().init(-1), static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(engine().init(-1), static_cast<int32_t>(0x80000002u));
  EXPECT_EQ(engine().init(0), kSlot0);
  EXPECT_EQ(engine().init(static_cast<int32_t>(0x80000100u)), 0);  // slot 256
  int32_t handle = 0;
  EXPECT_EQ(engine().getHandle(&handle), 1);
  EXPECT_EQ(handle, kSlot0);
  // Each instance has a temp file of its own.
  EXPECT_STRNE(record(1)->tempFileName, record(2)->tempFileName);
}

TEST_F(EngineTest, AnAttachThatFailsHalfWayFreesTheRecordItMade) {
  prepareSystemFolder(DensityLibrary::Complete, false);
  std::filesystem::create_symlink(std::filesystem::path(FAKE_CORVMEM_DIR) / "refusing_small" / "CorvMem.so",
                                  systemFolder_ / "CorvMem.so");
  EXPECT_EQ(engine().init(-1), 0);
  EXPECT_EQ(engine().init(0), 0);
  for (int slot : {0, 1}) EXPECT_EQ(slotEntry(slot), 0u) << slot;
}

TEST_F(EngineTest, CallsWhoseMutexNameIsTakenFailInsteadOfRunningUnguarded) {
  {
    const vexa::win::testing::ForeignObject slots("mutex", "VXKLIB32.DLL Find Free instanceList Entry Mutex");
    EXPECT_EQ(engine().init(0), 0);
  }
  const vexa::win::testing::ForeignObject state("mutex", "VXK_RealTimeResultsState mutex");
  const vexa::win::testing::ForeignObject frequency("mutex", "VXK_RealTimeResultsFreq mutex");
  const int32_t handle = engine().init(0);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(engine().bind<::VXK4_RealTimeResultsState>("VXK4_RealTimeResultsState")(handle, 3), 0);
  EXPECT_EQ(record(0)->realTimeResultsState, 0);
  EXPECT_EQ(engine().bind<::VXK4_RealTimeResultsFreq>("VXK4_RealTimeResultsFreq")(handle, 5), 0);
  EXPECT_EQ(record(0)->realTimeResultsFreq, 0);
}

TEST_F(EngineTest, FreeingAFreeSlotIsRefused) {
  EXPECT_EQ(engine().free(static_cast<int32_t>(0x80000005u)), 1);
  EXPECT_EQ(engine().free(static_cast<int32_t>(0x80000300u)), 1);
  int32_t handle = engine().init(0);
  EXPECT_EQ(engine().free(handle), 0);
  EXPECT_EQ(engine().free(handle), 1);
  EXPECT_EQ(engine().getHandle(&handle), 0);
}

TEST_F(EngineTest, TwoProcessesShareOneInstanceAndTheLastFreeReleasesIt) {
  auto mailbox = vexa::win::SharedMemory::create("test mailbox", sizeof(int32_t));
  auto* handleBox = static_cast<int32_t*>(mailbox.data());
  prepareSystemFolder();
  ChildProcess child([&](ChildProcess::Channel& channel) {
    EngineApi childEngine(systemFolder_);
    if (!channel.awaitParent()) return 1;
    if (childEngine.init(*handleBox) != *handleBox) return 2;
    EngineInstanceState* state = record(5);
    if (!state || state->attachCount != 2) return 3;
    int32_t seen = 0;
    if (childEngine.getHandle(&seen) != 1 || seen != *handleBox) return 4;
    state->currentIteration = 41;  // seen by the parent through the same record
    channel.notifyParent();
    if (!channel.awaitParent()) return 5;
    return childEngine.free(*handleBox) == 0 ? 0 : 6;
  });

  int32_t handle = engine().init(static_cast<int32_t>(0x80000005u));
  ASSERT_EQ(handle, static_cast<int32_t>(0x80000005u));
  EngineInstanceState* state = record(5);
  std::string tempFile = state->tempFileName;
  ASSERT_TRUE(std::filesystem::exists(tempFile));
  *handleBox = handle;
  child.notifyChild();
  ASSERT_TRUE(child.awaitChild());
  EXPECT_EQ(state->currentIteration, 41);
  EXPECT_EQ(state->attachCount, 2);

  // The parent frees first: the record stays for the child, which frees last and releases it.
  EXPECT_EQ(engine().free(handle), 0);
  EXPECT_EQ(state->attachCount, 1);
  EXPECT_NE(slotEntry(5), 0u);
  child.notifyChild();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(slotEntry(5), 0u);
  EXPECT_FALSE(std::filesystem::exists(tempFile));

  // The slot then makes a fresh record with a new temp file.
  ASSERT_EQ(engine().init(handle), handle);
  EXPECT_EQ(record(5)->attachCount, 1);
  EXPECT_EQ(record(5)->currentIteration, 0);
}

// The spreadsheet host names its process in VEXA_HOST_PROCESS; only that process counts as the first
// spreadsheet process, which takes slot 0 whatever id it passes.
TEST_F(EngineTest, TheHostProcessTakesSlotZero) {
  prepareSystemFolder();
  // Attaches with -1 in a child whose VEXA_HOST_PROCESS is made from its own id; exits with the slot.
  auto slotInChild = [&](const std::function<std::string(pid_t)>& variable) {
    ChildProcess child([&](ChildProcess::Channel&) {
      const std::string value = variable(getpid());
      if (value.empty())
        unsetenv("VEXA_HOST_PROCESS");
      else
        setenv("VEXA_HOST_PROCESS", value.c_str(), 1);
      EngineApi childEngine(systemFolder_);
      const int32_t handle = childEngine.init(-1);
      if (handle == 0) return 255;
      childEngine.free(handle);
      return static_cast<int>(handle & 0xFF);
    });
    return child.wait();
  };
  const auto self = [](pid_t pid) { return std::to_string(pid); };
  EXPECT_EQ(slotInChild([](pid_t) { return std::string(); }), 1);
  EXPECT_EQ(slotInChild([](pid_t) { return std::to_string(getppid()); }), 1);  // the host is another process
  EXPECT_EQ(slotInChild([](pid_t pid) { return std::to_string(pid) + "x"; }), 1);
  EXPECT_EQ(slotInChild(self), 0);
  // The slot is free again once that host has gone; it is this host's now, and a second host is not first.
  setenv("VEXA_HOST_PROCESS", std::to_string(getpid()).c_str(), 1);
  const int32_t handle = engine().init(-1);
  EXPECT_EQ(handle, kSlot0);
  EXPECT_EQ(slotInChild(self), 1);
  engine().free(handle);
  unsetenv("VEXA_HOST_PROCESS");
}

// Spreadsheet hosts starting at once, each naming itself the host: at most one is the first spreadsheet process
// and takes slot 0; every other has a slot of its own (two hosts on one record share one run's state).
TEST_F(EngineTest, HostsStartingAtOnceTakeSlotsOfTheirOwn) {
  prepareSystemFolder();
  constexpr int kHosts = 8, kRounds = 30;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<ChildProcess>> hosts;
    for (int i = 0; i < kHosts; ++i)
      hosts.push_back(std::make_unique<ChildProcess>([&](ChildProcess::Channel& channel) {
        setenv("VEXA_HOST_PROCESS", std::to_string(getpid()).c_str(), 1);
        EngineApi hostEngine(systemFolder_);
        channel.notifyParent();  // loaded
        if (!channel.awaitParent()) return 254;
        const int32_t handle = hostEngine.init(-1);
        channel.notifyParent();                  // attached
        if (!channel.awaitParent()) return 254;  // until every host has attached
        if (handle == 0) return 255;
        hostEngine.free(handle);
        return static_cast<int>(handle & 0xFF);
      }));
    // Each step once every host has reached it: the attaches all at once, the frees once all have attached.
    for (int step = 0; step < 2; ++step) {
      for (auto& host : hosts) ASSERT_TRUE(host->awaitChild());
      for (auto& host : hosts) host->notifyChild();
    }
    std::set<int> slots;
    for (auto& host : hosts) slots.insert(host->wait());
    EXPECT_FALSE(slots.contains(254) || slots.contains(255)) << "round " << round;
    ASSERT_EQ(slots.size(), std::size_t{kHosts}) << "round " << round << ": two hosts on one slot";
  }
}

}  // namespace
}  // namespace vxk::testing
