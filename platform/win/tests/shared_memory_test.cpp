#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/win/atoms.h"
#include "vexa/win/environment.h"
#include "vexa/win/library.h"
#include "vexa/win/process.h"
#include "vexa/win/shared_memory.h"
#include "vexa/win/temp_files.h"
#include "vexa/win/testing.h"

namespace vexa::win {
namespace {

using testing::ChildProcess;
using testing::TestEnvironment;

TEST(SharedMemory, TwoProcessesSeeEachOthersBytes) {
  TestEnvironment environment;
  SharedMemory memory = SharedMemory::create("Tell VXKLIB.DLL Job and Slave numbers", 8);
  ASSERT_TRUE(memory.created());
  auto* words = static_cast<uint32_t*>(memory.data());
  EXPECT_EQ(words[0], 0u);  // zero-filled
  words[0] = 7;

  ChildProcess child([](ChildProcess::Channel& channel) {
    auto opened = SharedMemory::open("Tell VXKLIB.DLL Job and Slave numbers");
    if (!opened || opened->created() || opened->size() != 8) return 1;
    auto* shared = static_cast<uint32_t*>(opened->data());
    if (shared[0] != 7) return 2;
    shared[1] = 42;
    channel.notifyParent();
    return 0;
  });
  ASSERT_TRUE(child.awaitChild());
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(words[1], 42u);
}

TEST(SharedMemory, CreateOpensAnExistingMappingWithItsSize) {
  TestEnvironment environment;
  SharedMemory first = SharedMemory::create("Map", 100);
  SharedMemory second = SharedMemory::create("Map", 4096);
  EXPECT_TRUE(first.created());
  EXPECT_FALSE(second.created());
  EXPECT_EQ(second.size(), 100u);
  static_cast<char*>(first.data())[99] = 'x';
  EXPECT_EQ(static_cast<char*>(second.data())[99], 'x');
}

TEST(SharedMemory, ExistsWhileHeldAndIsDiscardedWithTheLastHolder) {
  TestEnvironment environment;
  EXPECT_FALSE(SharedMemory::exists("Heap"));
  EXPECT_FALSE(SharedMemory::open("Heap").has_value());
  {
    SharedMemory a = SharedMemory::create("Heap", 64);
    SharedMemory b = *SharedMemory::open("Heap");
    static_cast<char*>(a.data())[0] = 'a';
    a.close();
    EXPECT_TRUE(SharedMemory::exists("Heap"));
  }
  EXPECT_FALSE(SharedMemory::exists("Heap"));
  SharedMemory again = SharedMemory::create("Heap", 64);
  EXPECT_TRUE(again.created());
  EXPECT_EQ(static_cast<char*>(again.data())[0], 0);  // a fresh object, not the old bytes
}

// The folder of the namespace's objects in the user's folder of named objects.
std::filesystem::path ObjectFolder(const TestEnvironment& environment) {
  return namespaceObjectFolder(environment.namespaceName());
}

// Every file of the namespace, its lock included; none when its folder is gone.
std::vector<std::string> NamespaceFiles(const TestEnvironment& environment) {
  std::vector<std::string> found;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(ObjectFolder(environment), missing))
    found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

// A process whose namespace was removed while it held the namespace's objects ends without bringing any of
// it back, the namespace's lock included: test namespaces and removed sessions leave nothing behind.
TEST(SharedMemory, ARemovedNamespaceStaysEmptyWhenItsLastHolderExits) {
  struct Case {
    const char* what;
    std::function<void(const std::string& ns)> act;
  };
  const Case cases[] = {
      {"the session's atom table held until a normal end",
       [](const std::string& ns) {
         if (globalAddAtom("held table") == 0) std::_Exit(1);
         removeNamespaceObjects(ns);
         std::exit(0);  // runs the exit handlers, as a normal end does
       }},
      {"a block closed while another stays held to an abrupt end",
       [](const std::string& ns) {
         new SharedMemory(SharedMemory::create("Held", 64));
         SharedMemory closed = SharedMemory::create("Closed", 64);
         removeNamespaceObjects(ns);
         closed.close();
         std::_Exit(0);
       }},
  };
  for (const Case& c : cases) {
    TestEnvironment environment;
    ChildProcess child([&](ChildProcess::Channel&) {
      c.act(environment.namespaceName());
      return 2;
    });
    ASSERT_EQ(child.wait(), 0) << c.what;
    EXPECT_EQ(NamespaceFiles(environment), std::vector<std::string>{}) << c.what;
    EXPECT_FALSE(std::filesystem::exists(ObjectFolder(environment))) << c.what;
  }
}

// An object removed with its namespace while held and then made again under its name is the new holders': the
// old holder letting go leaves the new one in place.
TEST(SharedMemory, LettingGoOfARemovedObjectLeavesTheOneMadeAgainUnderItsName) {
  TestEnvironment environment;
  SharedMemory old = SharedMemory::create("Reused", 64);
  removeNamespaceObjects(environment.namespaceName());
  SharedMemory made = SharedMemory::create("Reused", 64);
  ASSERT_TRUE(made.created());
  static_cast<char*>(made.data())[0] = 'n';
  old.close();
  ASSERT_TRUE(SharedMemory::exists("Reused"));
  made.close();
  EXPECT_FALSE(SharedMemory::exists("Reused"));
}

// The user's folder removed by another process (its last holder of the user's objects) and made again: what
// this process makes and looks for afterwards is in the folder of that name, where other processes find it.
TEST(SharedMemory, ObjectsFollowTheUsersFolderMadeAgain) {
  TestEnvironment environment;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  const auto runtime = environment.windowsDirectory() / "runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const auto user = runtime / ("vexa-" + std::to_string(geteuid()));
  SharedMemory first = SharedMemory::create("First", 64);
  // Another namespace's folder keeps the user's folder when this process lets go of its last object there.
  ASSERT_EQ(mkdir((user / "other").c_str(), 0700), 0);
  first.close();
  ASSERT_FALSE(std::filesystem::exists(ObjectFolder(environment)));
  std::filesystem::remove_all(user);  // as that namespace's last holder removes it with the user's folder
  {
    ChildProcess child([](ChildProcess::Channel& channel) {
      SharedMemory made = SharedMemory::create("Second", 64);
      static_cast<char*>(made.data())[0] = 's';
      channel.notifyParent();
      channel.awaitParent();
      return 0;
    });
    ASSERT_TRUE(child.awaitChild());
    auto opened = SharedMemory::open("Second");
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(static_cast<char*>(opened->data())[0], 's');
    child.notifyChild();
    EXPECT_EQ(child.wait(), 0);
  }
  std::filesystem::remove_all(user);
  SharedMemory third = SharedMemory::create("Third", 64);
  EXPECT_TRUE(std::filesystem::exists(user / ObjectFolder(environment).filename() / "mem.Third"));
  third.close();
  if (saved) {
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

// A test's namespace, and those it makes from its own for other machines, go with its environment, even
// when a process killed in the middle left their objects.
TEST(SharedMemory, ATestEnvironmentLeavesNoObjectsBehind) {
  std::string ns;
  {
    TestEnvironment environment;
    ns = environment.namespaceName();
    ChildProcess killed([&](ChildProcess::Channel& channel) {
      SharedMemory own = SharedMemory::create("Own", 64);
      setenv("VEXA_NAMESPACE", (ns + "-first-machine").c_str(), 1);
      SharedMemory other = SharedMemory::create("Other machine's", 64);
      channel.notifyParent();
      channel.awaitParent();
      return 0;
    });
    ASSERT_TRUE(killed.awaitChild());
    killed.kill(SIGKILL);
    killed.wait();
    EXPECT_TRUE(std::filesystem::exists(namespaceObjectFolder(ns + "-first-machine")));
  }
  EXPECT_FALSE(std::filesystem::exists(namespaceObjectFolder(ns)));
  EXPECT_FALSE(std::filesystem::exists(namespaceObjectFolder(ns + "-first-machine")));
}

// The namespace's lock goes with its last object, and an open that finds nothing leaves none; a process
// that held the session's tables and ends normally leaves the namespace empty. While an object is held,
// the lock stays and keeps working.
TEST(SharedMemory, ANamespaceWithoutObjectsLeavesNoLock) {
  TestEnvironment environment;
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"an open of a missing object", [] { EXPECT_FALSE(SharedMemory::open("Missing").has_value()); }},
      {"a test for a missing object", [] { EXPECT_FALSE(SharedMemory::exists("Missing")); }},
      {"an object made and closed", [] { SharedMemory::create("Block", 64).close(); }},
      {"a process that held the session's atom table",
       [] {
         ChildProcess child([](ChildProcess::Channel&) {
           if (globalAddAtom("held table") == 0) return 1;
           std::exit(0);  // runs the exit handlers, as a normal end does
         });
         EXPECT_EQ(child.wait(), 0);
       }},
      {"a process that held the atom table while it made and closed a block",
       [&] {
         ChildProcess child([&](ChildProcess::Channel&) {
           if (globalAddAtom("held table") == 0) return 1;
           SharedMemory::create("Block", 64).close();
           // The table still held: the lock stays beside it.
           if (NamespaceFiles(environment).size() != 2) return 2;
           std::exit(0);
         });
         EXPECT_EQ(child.wait(), 0);
       }},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_FALSE(std::filesystem::exists(ObjectFolder(environment))) << c.what;
  }
  SharedMemory held = SharedMemory::create("Block", 64);
  SharedMemory second = SharedMemory::create("Other", 64);
  second.close();
  const std::vector<std::string> left = NamespaceFiles(environment);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_NE(std::find(left.begin(), left.end(), "lock"), left.end());
  EXPECT_FALSE(SharedMemory::create("Block", 64).created());
}

// Processes that make and drop the namespace's only object over and over, each time removing the lock with
// it, still take turns: an object made by one is never emptied while another holds it.
TEST(SharedMemory, TheLockExcludesWhileItComesAndGoes) {
  TestEnvironment environment;
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int child = 0; child < 4; ++child) {
    children.push_back(std::make_unique<ChildProcess>([](ChildProcess::Channel&) {
      for (int round = 0; round < 300; ++round) {
        SharedMemory memory = SharedMemory::create("Turns", sizeof(int));
        if (memory.data() == nullptr || memory.size() != sizeof(int)) return 2;  // seen before it was made
        auto* holders = static_cast<std::atomic<int>*>(memory.data());
        holders->fetch_add(1);
        for (int spin = 0; spin < 100; ++spin) {
          if (holders->load() <= 0) return 1;  // emptied under a holder
        }
        holders->fetch_sub(1);
      }
      return 0;
    }));
  }
  for (auto& child : children) EXPECT_EQ(child->wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(ObjectFolder(environment)));
}

// The last holder is a child that exits normally or is killed; either way the mapping goes with it.
class LastHolderEnds : public ::testing::TestWithParam<bool> {};

TEST_P(LastHolderEnds, MappingDisappears) {
  const bool killed = GetParam();
  TestEnvironment environment;
  auto memory = std::make_optional(SharedMemory::create("Vexa results MMF for 0000ABCD", 4096));
  ChildProcess child([](ChildProcess::Channel& channel) {
    auto opened = SharedMemory::open("Vexa results MMF for 0000ABCD");
    if (!opened) return 1;
    channel.notifyParent();
    channel.awaitParent();
    return 0;  // ends without closing: the process end lets go
  });
  ASSERT_TRUE(child.awaitChild());
  memory.reset();
  EXPECT_TRUE(SharedMemory::exists("Vexa results MMF for 0000ABCD"));
  if (killed) {
    child.kill(SIGKILL);
  } else {
    child.notifyChild();
  }
  EXPECT_EQ(child.wait(), killed ? 128 + SIGKILL : 0);
  EXPECT_FALSE(SharedMemory::exists("Vexa results MMF for 0000ABCD"));
  EXPECT_TRUE(SharedMemory::create("Vexa results MMF for 0000ABCD", 16).created());
}

INSTANTIATE_TEST_SUITE_P(ExitOrKill, LastHolderEnds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Killed" : "Exited"; });

// The objects of the namespace, but for its lock.
std::vector<std::string> NamespaceObjects(const TestEnvironment& environment) {
  std::vector<std::string> found = NamespaceFiles(environment);
  std::erase(found, "lock");
  return found;
}

// A killed run leaves a heap mapping (new names each run, never opened again) and the session's atom
// table; the next process to start in the namespace removes both, and keeps what a live process holds.
TEST(SharedMemory, TheNextStartReclaimsWhatNoLiveProcessHolds) {
  TestEnvironment environment;
  ChildProcess live([](ChildProcess::Channel& channel) {
    SharedMemory held = SharedMemory::create("Held by a live process", 64);
    channel.notifyParent();
    channel.awaitParent();
    return 0;
  });
  ASSERT_TRUE(live.awaitChild());
  ChildProcess run([](ChildProcess::Channel& channel) {
    SharedMemory heap = SharedMemory::create("ShrMemHeapArray0000ABCD[0000]", 4096);
    globalAddAtom("Vexa");
    channel.notifyParent();
    channel.awaitParent();
    return 0;
  });
  ASSERT_TRUE(run.awaitChild());
  run.kill(SIGKILL);
  run.wait();
  EXPECT_EQ(NamespaceObjects(environment).size(), 3u);

  SharedMemory started = SharedMemory::create("Of the next start", 64);
  const std::vector<std::string> left = NamespaceObjects(environment);
  EXPECT_EQ(left.size(), 2u);
  for (const std::string& name : left)
    EXPECT_TRUE(name.ends_with("Held%20by%20a%20live%20process") || name.ends_with("Of%20the%20next%20start")) << name;
  live.notifyChild();
  EXPECT_EQ(live.wait(), 0);
}

TEST(SharedMemory, NamespacesNeverMeet) {
  TestEnvironment first;
  SharedMemory memory = SharedMemory::create("ShrMemHeapArray0000ABCD[0000]", 64);
  {
    TestEnvironment second;
    EXPECT_FALSE(SharedMemory::exists("ShrMemHeapArray0000ABCD[0000]"));
    EXPECT_TRUE(SharedMemory::create("ShrMemHeapArray0000ABCD[0000]", 64).created());
  }
  EXPECT_TRUE(SharedMemory::exists("ShrMemHeapArray0000ABCD[0000]"));
}

TEST(SharedMemory, IsPrivateToTheUser) {
  TestEnvironment environment;
  SharedMemory memory = SharedMemory::create("VexaAccelerator: Temp file name MMF for JobId 12", 1029);
  bool found = false;
  struct stat status {};
  ASSERT_EQ(stat(ObjectFolder(environment).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  for (const auto& entry : std::filesystem::directory_iterator(ObjectFolder(environment))) {
    ASSERT_EQ(stat(entry.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << entry.path();
    found = true;
  }
  EXPECT_TRUE(found);
}

// Objects live in a folder of the user's own that no one else can list or write in: the runtime folder when
// it is private, else /dev/shm. A folder of that name that is not the user's private one is passed over for
// one of the user's own with an unpredictable name, which every process of the user finds again; no message
// names the namespace, whose name is the user's secret.
TEST(SharedMemory, ObjectsLiveInTheUsersPrivateFolder) {
  TestEnvironment environment;
  const std::string user = "vexa-" + std::to_string(geteuid());
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  const auto runtime = environment.windowsDirectory() / "runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  {
    SharedMemory memory = SharedMemory::create("Private", 64);
    EXPECT_EQ(namedObjectDirectory(), runtime / user);
    struct stat status {};
    ASSERT_EQ(lstat((runtime / user).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
  }
  // The last object gone, the user's folder goes too.
  EXPECT_FALSE(std::filesystem::exists(runtime / user));
  ASSERT_EQ(mkdir((runtime / user).c_str(), 0777), 0);
  chmod((runtime / user).c_str(), 0777);  // as if someone else had made it for everyone
  {
    SharedMemory memory = SharedMemory::create("Private", 64);
    const auto folder = namedObjectDirectory();
    EXPECT_EQ(folder.parent_path(), runtime);
    EXPECT_TRUE(folder.filename().string().starts_with(user + "-")) << folder;
    struct stat status {};
    ASSERT_EQ(lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(namespaceObjectFolder(environment.namespaceName())));
    EXPECT_TRUE(namespaceObjectFolder(environment.namespaceName()).string().starts_with(folder.string()));
    EXPECT_EQ(namedObjectDirectory(), folder);  // found again
    // An object of the namespace that others may use is refused without naming the namespace.
    const auto object = namespaceObjectFolder(environment.namespaceName()) / "mem.Foreign";
    ASSERT_TRUE(std::filesystem::exists(object.parent_path()));
    { std::ofstream(object.string()) << "x"; }
    chmod(object.c_str(), 0666);
    try {
      SharedMemory::open("Foreign");
      ADD_FAILURE() << "an object others may write was opened";
    } catch (const std::system_error& error) {
      EXPECT_EQ(std::string(error.what()).find(environment.namespaceName()), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("belongs to another user or others may use it"), std::string::npos)
          << error.what();
    }
    std::filesystem::remove(object);
  }
  std::filesystem::remove(runtime / user);
  chmod(runtime.c_str(), 0755);  // a runtime folder that is not private is not used
  EXPECT_EQ(namedObjectDirectory(), std::filesystem::path("/dev/shm") / user);
  if (saved) {
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

// Run by the next test as another user: makes an object and a temp folder and says where they are.
TEST(SharedMemory, DISABLED_AnotherUserMakesAnObject) {
  SharedMemory memory = SharedMemory::create("Victim", 64);
  std::printf("OBJECTS=%s\nTEMP=%s\n", namedObjectDirectory().c_str(), privateTempDirectory().c_str());
}

// Another local user who makes the user's folder first in /dev/shm and in the temp folder (where there is no
// private runtime folder: cron, ssh without a session, containers) blocks nothing: the user's processes pass
// it over for folders of their own, and find them again. Here the user is a throw-away user id, which the
// test (run as root, as CI runs it; any other user cannot, and then this test fails rather than pass
// untested) takes with setpriv.
TEST(SharedMemory, FoldersTakenByAnotherUserArePassedOverForTheUsersOwn) {
  ASSERT_EQ(geteuid(), 0u) << "acting as two other users needs root";
  TestEnvironment environment;
  const uid_t victim = 2000000000u + static_cast<uid_t>(getpid() % 1000000), squatter = victim + 1;
  const std::string user = "vexa-" + std::to_string(victim);
  const auto shared = environment.windowsDirectory() / "shared temp";
  const auto home = environment.windowsDirectory() / "home";
  for (const auto& folder : {shared, home}) ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  chmod(environment.windowsDirectory().c_str(), 0755);
  chmod(shared.c_str(), 01777);
  ASSERT_EQ(chown(home.c_str(), victim, victim), 0);
  const std::filesystem::path taken[] = {std::filesystem::path("/dev/shm") / user, shared / user};
  // The folders of the user id in /dev/shm go with the test, however it ends.
  struct Cleanup {
    std::string prefix;
    ~Cleanup() {
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored))
        if (entry.path().filename().string().starts_with(prefix)) std::filesystem::remove_all(entry.path(), ignored);
    }
  } cleanup{user};
  for (const auto& folder : taken) {
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), squatter, squatter), 0);
  }
  auto run = [&] {
    const std::string command = "setpriv --reuid=" + std::to_string(victim) + " --regid=" + std::to_string(victim) +
                                " --clear-groups env -u XDG_RUNTIME_DIR -u VEXA_NAMESPACE VEXA_WINDIR='" +
                                home.string() + "' HOME='" + home.string() + "' TMPDIR='" + shared.string() + "' " +
                                std::filesystem::read_symlink("/proc/self/exe").string() +
                                " --gtest_also_run_disabled_tests "
                                "--gtest_filter=SharedMemory.DISABLED_AnotherUserMakesAnObject 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string said;
    char line[4096];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe)) said += line;
    EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0) << said;
    return said;
  };
  auto value = [](const std::string& said, const std::string& key) {
    const auto at = said.find(key + "=");
    return at == std::string::npos ? std::string()
                                   : said.substr(at + key.size() + 1, said.find('\n', at) - at - key.size() - 1);
  };
  const std::string first = run();
  const std::filesystem::path objects = value(first, "OBJECTS"), temp = value(first, "TEMP");
  EXPECT_EQ(objects.parent_path(), std::filesystem::path("/dev/shm")) << first;
  EXPECT_TRUE(objects.filename().string().starts_with(user + "-")) << first;
  EXPECT_EQ(temp.parent_path().parent_path(), shared) << first;
  EXPECT_TRUE(temp.parent_path().filename().string().starts_with(user + "-")) << first;
  // Its last object gone, the user's folder of objects is gone too; the next process finds the same names.
  EXPECT_FALSE(std::filesystem::exists(objects));
  const std::string second = run();
  EXPECT_EQ(value(second, "OBJECTS"), objects.string());
  EXPECT_EQ(value(second, "TEMP"), temp.string());
  struct stat status {};
  ASSERT_EQ(lstat(temp.parent_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, victim);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(SharedMemory, GigabytesAreReservedNotTouched) {
  TestEnvironment environment;
  constexpr std::size_t size = std::size_t{4} << 30;
  SharedMemory memory = SharedMemory::create("Big", size);
  EXPECT_EQ(memory.size(), size);
  static_cast<char*>(memory.data())[size - 1] = 1;
  for (const auto& entry : std::filesystem::directory_iterator(ObjectFolder(environment))) {
    struct stat status {};
    ASSERT_EQ(stat(entry.path().c_str(), &status), 0);
    EXPECT_LT(status.st_blocks * 512, 1 << 20) << entry.path();  // only the touched page is real
  }
}

TEST(SharedMemory, ReadOnlyOpenSeesTheBytes) {
  TestEnvironment environment;
  SharedMemory memory = SharedMemory::create("Block", 8);
  std::memcpy(memory.data(), "abc", 4);
  auto reader = SharedMemory::open("Block", SharedMemory::Access::ReadOnly);
  ASSERT_TRUE(reader.has_value());
  EXPECT_STREQ(static_cast<const char*>(reader->data()), "abc");
}

struct SectionRecord {
  uint8_t firstAttach;
  uint32_t nameStamp;
  int16_t mapCount;
};

TEST(SharedSection, OneCopyForAllProcessesMadeAndInitialisedOnce) {
  TestEnvironment environment;
  const auto initialise = [](SectionRecord& r) { r.firstAttach = 1; };
  SharedSection<SectionRecord> section("SHAREDAT", initialise);
  EXPECT_TRUE(section.created());
  EXPECT_EQ(section->firstAttach, 1);
  section->firstAttach = 0;
  section->mapCount = 3;

  ChildProcess child([&](ChildProcess::Channel&) {
    SharedSection<SectionRecord> opened("SHAREDAT", initialise);
    if (opened.created() || opened->firstAttach != 0 || opened->mapCount != 3) return 1;
    opened->mapCount = 4;
    return 0;
  });
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(section->mapCount, 4);
}

TEST(SharedSection, IsMadeAfreshWhenNoProcessHoldsIt) {
  TestEnvironment environment;
  {
    SharedSection<SectionRecord> section("VxkLibSh");
    section->mapCount = 9;
  }
  SharedSection<SectionRecord> section("VxkLibSh");
  EXPECT_TRUE(section.created());
  EXPECT_EQ(section->mapCount, 0);
}

// A process about to end lets go of libraries and shared memory without unmapping them (its end takes every
// mapping at once), yet each object is released as ever; until then letting go unloads and unmaps.
TEST(ProcessEnd, WhatIsLetGoOfStaysMappedOnlyOnceTheEndIsNear) {
  for (const bool ending : {false, true}) {
    TestEnvironment environment;
    ChildProcess child([&](ChildProcess::Channel&) {
      if (ending) keepMappedToProcessEnd();
      const std::filesystem::path file = Library::find(WIN_TEST_LIBS, "SAMPLE32.DLL").value();
      { const Library library = Library::load(WIN_TEST_LIBS, "SAMPLE32.DLL"); }
      const bool loaded = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD) != nullptr;
      SharedMemory memory = SharedMemory::create("Block", 64);
      volatile char* bytes = static_cast<char*>(memory.data());
      bytes[0] = 7;
      memory.close();
      if (SharedMemory::exists("Block")) return 1;
      if (loaded != ending) return 2;
      const bool mapped = msync(const_cast<char*>(bytes), 64, MS_ASYNC) == 0;
      if (mapped != ending) return 3;
      return ending && bytes[0] != 7 ? 4 : 0;
    });
    EXPECT_EQ(child.wait(), 0) << (ending ? "ending" : "not ending");
  }
}

}  // namespace
}  // namespace vexa::win
