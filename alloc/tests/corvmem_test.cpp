// The allocator as a loaded library, within one process and across processes.
#include <corvmem/corvmem.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/shared_memory.h>
#include <vexa/win/testing.h>

#include "heap_maps.h"
#include "platform.h"

namespace corvmem {
namespace {

using vexa::win::testing::ChildProcess;

// The nine entry points of a loaded CorvMem.so.
struct CorvMemApi {
  explicit CorvMemApi(const std::filesystem::path& directory)
      : library(vexa::win::Library::load(directory, "CorvMem.DLL")),
        alloc(library.bind<decltype(::CorvMemAlloc)>("CorvMemAlloc")),
        reAlloc(library.bind<decltype(::CorvMemReAlloc)>("CorvMemReAlloc")),
        free(library.bind<decltype(::CorvMemFree)>("CorvMemFree")),
        lock(library.bind<decltype(::CorvMemLock)>("CorvMemLock")),
        size(library.bind<decltype(::CorvMemSize)>("CorvMemSize")),
        checkGuardBytes(library.bind<decltype(::CorvMemCheckGuardBytes)>("CorvMemCheckGuardBytes")),
        logCalls(library.bind<decltype(::CorvMemLogCalls)>("CorvMemLogCalls")),
        displayMessages(library.bind<decltype(::CorvMemDisplayMessages)>("CorvMemDisplayMessages")) {}
  // Declared first, so it is loaded before the pointers below are bound from it; they are good
  // only while it stays loaded.
  vexa::win::Library library;
  decltype(::CorvMemAlloc)* alloc;
  decltype(::CorvMemReAlloc)* reAlloc;
  decltype(::CorvMemFree)* free;
  decltype(::CorvMemLock)* lock;
  decltype(::CorvMemSize)* size;
  decltype(::CorvMemCheckGuardBytes)* checkGuardBytes;
  decltype(::CorvMemLogCalls)* logCalls;
  decltype(::CorvMemDisplayMessages)* displayMessages;
};

// Contains 0x2000, with which the tests below get shared blocks, and 0x40, which asks for zeroed
// memory. Without 0x2000, as in 0x42, the block is private.
constexpr uint32_t kEngineFlags = 0x2042;

// Gives each test its own environment, scripted message boxes and a library that is loaded only
// when first asked for.
class CorvMemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(env_.windowsDirectory() / "temp");
    // Set before the library is loaded, so that its log goes to the folder that log() reads.
    vexa::win::writeProfileString("DIRECTORIES", "TEMP", (env_.windowsDirectory() / "temp").string(), env_.kestraIni());
  }
  CorvMemApi& api() {
    // Loading on first use lets a test plant a log file, or fork a child, before the library is in
    // this process.
    if (!api_) api_.emplace(env_.binDirectory());
    return *api_;
  }
  // The allocator's shared table, as another process of the namespace sees it.
  std::optional<vexa::win::SharedSection<SharedTable>> sharedTable() {
    // Uses the section name of OpenSharedSection but passes no set-up callback: the tests look at
    // the table the library has filled.
    return std::make_optional<vexa::win::SharedSection<SharedTable>>("CorvMem.SHAREDAT");
  }
  std::string log() const {
    std::ifstream file(env_.windowsDirectory() / "temp" / "CorvMem.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // A block is laid out as the size word at user - 16, eight guard bytes at user - 8, the user
  // bytes, then eight more guard bytes.
  static std::byte* guardedArea(void* user) { return static_cast<std::byte*>(user) - 8; }
  static uint32_t sizeWord(void* user) {
    uint32_t word;
    std::memcpy(&word, static_cast<std::byte*>(user) - 16, 4);
    return word;
  }

  // Members are destroyed in reverse order, so the library in api_ is unloaded before the boxes
  // and the environment go away.
  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::optional<CorvMemApi> api_;
};

TEST_F(CorvMemTest, HandlesEncodeSharedBlocksAndIndexPrivateOnes) {
  CorvMemHandle shared = api().alloc(kEngineFlags, 100);
  CorvMemHandle privateBlock = api().alloc(0x42, 100);
  EXPECT_EQ(shared & 0xFF000000u, 0x80000000u);  // map 0
  EXPECT_EQ(shared & 0x00FFFFFFu, 1u);           // the first block's payload follows its header
  EXPECT_NE(privateBlock, 0u);
  EXPECT_EQ(privateBlock & 0x80000000u, 0u);
  for (CorvMemHandle handle : {shared, privateBlock}) {
    auto* user = static_cast<std::byte*>(api().lock(handle));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(api().size(handle), 100u);
    // The size word counts both guards: 100 + 8 + 8 = 116.
    EXPECT_EQ(sizeWord(user), 116u);
    for (std::byte* guard : {guardedArea(user), user + 100})
      for (int i = 0; i < 8; ++i) EXPECT_EQ(guard[i], std::byte{0xBC});
    for (int i = 0; i < 100; ++i) EXPECT_EQ(user[i], std::byte{0});
    EXPECT_EQ(api().free(handle), 0u);
  }
  EXPECT_EQ(api().lock(0), nullptr);
}

TEST_F(CorvMemTest, AnEmptyBlockHasTwoGuardsAndNoUserBytes) {
  CorvMemHandle handle = api().alloc(kEngineFlags, 0);
  void* user = api().lock(handle);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(sizeWord(user), 16u);
  EXPECT_EQ(api().size(handle), 0u);
}

TEST_F(CorvMemTest, ATwoMegabyteRequestSizesMapZeroToFit) {
  CorvMemHandle handle = api().alloc(kEngineFlags, 2097152);
  ASSERT_NE(handle, 0u);
  auto table = sharedTable();
  EXPECT_EQ((*table)->mapCount, 1);
  // 48 bytes more than the request, which leaves room for the guards, the size word and the
  // headers of block and map.
  EXPECT_EQ((*table)->maps[0].capacity, 2097200u);
  auto map = vexa::win::SharedMemory::open(HeapMaps::MapName((*table)->nameStamp, 0));
  ASSERT_TRUE(map);
  // The system may round a mapping up, so only a lower bound is checked.
  EXPECT_GE(map->size(), 2097200u);
}

TEST_F(CorvMemTest, AMapIsUnmappedAndDiscardedWhenItsLastBlockIsFreed) {
  CorvMemHandle first = api().alloc(kEngineFlags, 64);
  CorvMemHandle second = api().alloc(kEngineFlags, 64);
  auto table = sharedTable();
  // Taken while the map is alive; the same name is then probed after each free, as the stamp does
  // not change between them.
  std::string name = HeapMaps::MapName((*table)->nameStamp, 0);
  api().free(first);
  // One block is still in use, so the map has to survive the first free.
  EXPECT_TRUE(vexa::win::SharedMemory::exists(name));
  api().free(second);
  EXPECT_FALSE(vexa::win::SharedMemory::exists(name));
  EXPECT_EQ((*table)->maps[0].used, 0u);
  // The index is created afresh by the next allocation.
  CorvMemHandle again = api().alloc(kEngineFlags, 64);
  EXPECT_EQ(again & 0xFF000000u, 0x80000000u);
  EXPECT_TRUE(vexa::win::SharedMemory::exists(name));
}

TEST_F(CorvMemTest, ReallocationKeepsTheBytesAndMovesTheGuards) {
  struct Case {
    uint32_t flags;
    bool shared;
  };
  // Shared and private blocks, each with and without the zero-fill flag 0x40.
  for (Case c : {Case{0x2042, true}, Case{0x2000, true}, Case{0x42, false}, Case{0x0, false}}) {
    SCOPED_TRACE(c.flags);
    CorvMemHandle handle = api().alloc(c.flags, 10);
    auto* user = static_cast<std::byte*>(api().lock(handle));
    std::memset(user, 0x11, 10);
    CorvMemHandle grown = api().reAlloc(handle, 30, c.flags);
    ASSERT_NE(grown, 0u);
    // A shared block is expected to move and so change its handle; for a private one either
    // outcome is accepted.
    if (c.shared) {
      EXPECT_NE(grown, handle);
    }
    user = static_cast<std::byte*>(api().lock(grown));
    EXPECT_EQ(api().size(grown), 30u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(user[i], std::byte{0x11});
    // The old trailing guard lies in the grown part: cleared with the zero-fill flag, left as it was without.
    std::byte expected = (c.flags & 0x40) ? std::byte{0} : std::byte{0xBC};
    // With 10 user bytes the old trailing guard lay at offsets 10 to 17, inside the 30 bytes of
    // the grown block.
    for (int i = 10; i < 18; ++i) EXPECT_EQ(user[i], expected);
    // Without the flag nothing is promised about offsets 18 to 29, so they are not looked at.
    if (c.flags & 0x40) {
      for (int i = 18; i < 30; ++i) EXPECT_EQ(user[i], std::byte{0});
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(user[30 + i], std::byte{0xBC});

    // Shrinking to 4 bytes must write a new trailing guard at offsets 4 to 11, over former user
    // bytes.
    CorvMemHandle shrunk = api().reAlloc(grown, 4, c.flags);
    user = static_cast<std::byte*>(api().lock(shrunk));
    EXPECT_EQ(api().size(shrunk), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(user[i], std::byte{0x11});
    for (int i = 0; i < 8; ++i) EXPECT_EQ(user[4 + i], std::byte{0xBC});
    EXPECT_EQ(api().free(shrunk), 0u);
  }
}

TEST_F(CorvMemTest, GuardDamageIsLoggedAndBoxedOncePerProcess) {
  api().checkGuardBytes(1);
  CorvMemHandle handle = api().alloc(kEngineFlags, 24);
  auto* user = static_cast<std::byte*>(api().lock(handle));
  // The first byte after the 24 user bytes, hence the first of the trailing guard; the next lock
  // reports it.
  user[24] = std::byte{0x5A};
  api().lock(handle);
  // The last byte of the leading guard. The trailing one is still damaged, so the size call
  // reports both, leading bytes first.
  user[-1] = std::byte{0x00};
  api().size(handle);

  char expected[512];
  std::snprintf(expected, sizeof expected,
                "Bad guard value in CorvMemLock, hMem=%8.8X, Size=24, Errors in Trailing guard values.\n"
                "5A BC BC BC BC BC BC BC \n"
                "Bad guard value in CorvMemSize, hMem=%8.8X, Size=24, Errors in Leading & Trailing guard values.\n"
                "BC BC BC BC BC BC BC 00 \n"
                "5A BC BC BC BC BC BC BC \n",
                handle, handle);
  EXPECT_EQ(log(), expected);
  auto shown = boxes_.shown();
  // Two reports were logged, but only the first of them raised a box.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Memory error");
  EXPECT_EQ(shown[0].caption, "CorvMem.DLL");
  EXPECT_EQ(shown[0].flags & vexa::win::MB_ICONMASK, vexa::win::MB_ICONERROR);
}

TEST_F(CorvMemTest, AHandleOfNoMapIsReportedAndTheCallFailsWithTheProcessRunning) {
  // The shared bit with map index 5 and payload index 1; a fresh environment has no map 5 to open.
  constexpr CorvMemHandle kNoMap = 0x85000001u;
  // In a child, so that a library ending the process (with any status) cannot pass for success.
  EXPECT_EXIT(
      {
        api().displayMessages(1);
        const bool failed = api().lock(kNoMap) == nullptr && api().free(kNoMap) == kNoMap;
        CorvMemHandle handle = api().alloc(kEngineFlags, 10);
        const bool serves = api().lock(handle) != nullptr && api().free(handle) == 0;
        for (const auto& box : boxes_.shown()) std::fprintf(stderr, "%s\n", box.text.c_str());
        std::_Exit(failed && serves ? 42 : 1);
      },
      ::testing::ExitedWithCode(42),
      "Mapping error on HGLOBAL 85000001 in __GlobalLock\nMapping error on HGLOBAL 85000001 in __GlobalFree");
}

TEST_F(CorvMemTest, TheCallLogStartsAfreshInEachProcess) {
  // Written before api() loads the library, so the old line is there to be dropped; the exact
  // comparison below fails if it survives.
  std::ofstream(env_.windowsDirectory() / "temp" / "CorvMem.log") << "an older process's lines\n";
  api().logCalls(1);
  CorvMemHandle handle = api().alloc(kEngineFlags, 5);
  // Each logged call leaves two lines, one with its arguments and one that adds the result.
  api().size(handle);
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "CorvMemAlloc (00002042, 5)\nCorvMemAlloc (00002042, 5) = %8.8X\n"
                "CorvMemSize (%8.8X)\nCorvMemSize (%8.8X) = 5\n",
                handle, handle, handle);
  EXPECT_EQ(log(), expected);
}

// A pipe planted under the log's name neither blocks the caller nor takes its lines.
TEST_F(CorvMemTest, TheCallLogIsWrittenOnlyToARegularFile) {
  const auto path = env_.windowsDirectory() / "temp" / "CorvMem.log";
  // Opening a pipe for writing normally waits for a reader, and there is none here, so a plain
  // open would hang the allocation below.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  api().logCalls(1);
  const CorvMemHandle handle = api().alloc(kEngineFlags, 5);
  EXPECT_NE(handle, 0u);
  // The pipe must also be left in place, not replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(path));
}

TEST_F(CorvMemTest, ABlockMadeInOneProcessIsReadAndFreedInAnother) {
  // Each process loads the library itself after the fork, so the child maps the map on first use.
  auto mailbox = vexa::win::SharedMemory::create("test mailbox", sizeof(CorvMemHandle));
  auto* handleBox = static_cast<CorvMemHandle*>(mailbox.data());
  ChildProcess child([&](ChildProcess::Channel& channel) {
    CorvMemApi childApi(env_.binDirectory());
    // Each step fails with its own exit code, so the final wait() tells which one went wrong.
    if (!channel.awaitParent()) return 1;
    auto* user = static_cast<char*>(childApi.lock(*handleBox));
    if (!user || std::strcmp(user, "made by the parent") != 0) return 2;
    std::strcpy(user, "seen by the child");
    if (childApi.free(*handleBox) != 0) return 3;
    channel.notifyParent();
    return 0;
  });
  // Allocated after the fork, so the child cannot have inherited the mapping and must open it by
  // name.
  CorvMemHandle handle = api().alloc(kEngineFlags, 64);
  auto* user = static_cast<char*>(api().lock(handle));
  std::strcpy(user, "made by the parent");
  *handleBox = handle;
  // Sent only once both the text and the handle are in shared memory, as the child reads them as
  // soon as it wakes.
  child.notifyChild();
  ASSERT_TRUE(child.awaitChild());
  // The child has already freed the block, but the parent's own view is still mapped, and
  // SubHeap::free writes only to headers, so the text remains readable.
  EXPECT_STREQ(user, "seen by the child");
  EXPECT_EQ(child.wait(), 0);
  auto table = sharedTable();
  // The child's free is booked in the shared table, where the parent's allocation was counted.
  EXPECT_EQ((*table)->maps[0].used, 0u);
}

}  // namespace
}  // namespace corvmem
