// The add-in's open and close in the host: engine binding, the engine instance, the start-up atoms, the
// failure messages, and closes after failed or repeated opens.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <vexa/win/atoms.h>
#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>

#include "addin_fixture.h"
#include "addin_state.h"
#include "dend_trees.h"
#include "engine_binding.h"
#include "exports.h"
#include "job_slave_block.h"
#include "job_slave_publication.h"
#include "local_strings.h"

namespace kestra::testing {
namespace {

class LifecycleTest : public AddinTest {};

TEST_F(LifecycleTest, OpenBindsTheEngineTakesAnInstanceAndHandsItTheSeparators) {
  useEngine(FakeEngine::Complete);
  // A locale whose decimal separator and array column separator are both the comma.
  std::vector<XLOPER> items(45, host_.text("?"));
  items[2] = host_.text(",");  // decimal separator
  items[4] = host_.text(";");  // list separator
  items[11] = host_.text("{");
  items[12] = host_.text("}");
  items[13] = host_.text(",");   // column separator
  items[14] = host_.text("/");   // row separator
  items[15] = host_.text("\\");  // alternate separator
  const XLOPER international = host_.array(items);
  host_.answer(xlfGetWorkspace, [&](const HostCall& call, XLOPER* r) {
    if (call.arguments[0] == "int:37") *r = international;
    if (call.arguments[0] == "int:2") *r = host_.text("9.0");
  });

  EXPECT_EQ(xlAutoOpen(), 1);
  EXPECT_TRUE(EngineBound());
  EXPECT_EQ(Addin().engineHandle, static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(Addin().excelVersion, 9);
  EXPECT_EQ(Addin().decimalSeparator, ',');
  EXPECT_EQ(Addin().arrayColumnSeparator, '\\');
  EXPECT_EQ(engineLog(),
            "GetHandle;Init(-1);SetSamplingType(1);SetSeed(1,1);AddinLoaded(1,1);"
            "SetExcelSpecialCharacters(;,{}/\\);");
  EXPECT_NE(vexa::win::globalFindAtom("KESTRA.XLL ok"), 0);
  EXPECT_EQ(vexa::win::globalFindAtom("KESTRA.XLL failed"), 0);
  EXPECT_EQ(host_.hooksInstalled(), 2);
  EXPECT_TRUE(boxes_.shown().empty());

  EXPECT_EQ(xlAutoClose(), 1);
  EXPECT_FALSE(EngineBound());
  EXPECT_EQ(host_.hooksInstalled(), 0);
  EXPECT_NE(engineLog().find("Free(-2147483647);"), std::string::npos);
}

struct FailureCase {
  const char* what;
  FakeEngine engine;
  bool emptySystem;
  std::string expectedText;  // with {path} for the library's path
};

class StartUpFailureTest : public AddinTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartUpFailureTest, ShowsTheTextLeavesTheFailedAtomAndClosesWithoutTouchingTheEngine) {
  const FailureCase& c = GetParam();
  useEngine(c.engine);
  if (c.emptySystem) vexa::win::writeProfileString("Directories", "System", "", env_.kestraIni());
  std::string expected = c.expectedText;
  const std::string path = c.emptySystem ? "VXKLIB32.DLL" : (systemFolder_ / "VXKLIB32.DLL").string();
  expected.replace(expected.find("{path}"), 6, path);

  EXPECT_EQ(xlAutoOpen(), 1);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, expected);
  EXPECT_EQ(boxes_.shown()[0].caption, "KESTRA32.XLL - Error");
  EXPECT_EQ(boxes_.shown()[0].flags & vexa::win::MB_ICONMASK, vexa::win::MB_ICONSTOP);
  EXPECT_NE(vexa::win::globalFindAtom("KESTRA.XLL failed"), 0);
  EXPECT_EQ(vexa::win::globalFindAtom("KESTRA.XLL ok"), 0);
  EXPECT_TRUE(host_.calls(xlfRegister).empty());
  EXPECT_EQ(host_.hooksInstalled(), 0);

  // The close must call no unbound slot and unregister nothing that was never registered.
  EXPECT_EQ(xlAutoClose(), 1);
  EXPECT_TRUE(host_.calls(xlfUnregister).empty());
  EXPECT_TRUE(host_.calls(xlfSetName).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StartUpFailureTest,
                         ::testing::Values(FailureCase{"no library", FakeEngine::None, false, "Could not load {path}"},
                                           FailureCase{"empty System directory", FakeEngine::Complete, true,
                                                       "Could not load {path}"},
                                           // Two names are missing; the earlier one in binding order is reported.
                                           FailureCase{"missing entries", FakeEngine::Lacking, false,
                                                       "The function VXK4_SetSeed could not be found in {path}"}),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

TEST_F(LifecycleTest, FrenchTextsForAMissingLibrary) {
  vexa::win::writeProfileString("INTL", "Language", "FRENCH", env_.kestraIni());
  xlAutoOpen();
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.rfind("Impossible de charger ", 0), 0u);
}

// The registrations read the language once for all their rows; texts asked for after them follow KESTRA.INI.
TEST_F(LifecycleTest, TextsAfterTheRegistrationsFollowTheLanguageOfTheMoment) {
  useEngine(FakeEngine::Complete);
  xlAutoOpen();
  ASSERT_EQ(host_.calls(xlfRegister).size(), 191u);
  vexa::win::writeProfileString("INTL", "Language", "FRENCH", env_.kestraIni());
  EXPECT_STREQ(LocalString(15), "Impossible de charger %s");
  xlAutoClose();
}

TEST_F(LifecycleTest, RepeatedOpenAndCloseFreeTheTreeTablesOnce) {
  useEngine(FakeEngine::Complete);
  for (int round = 0; round < 2; ++round) {
    xlAutoOpen();
    auto* trees = new DendWorkbookTrees{};
    trees->slots[3] = new DendTreeRecord{};
    BlockPoolAlloc(&trees->slots[3]->pool, 100);
    ArrayElementAt(&trees->slots[3]->chosenBranch, 7, 1);
    *static_cast<DendWorkbookTrees**>(ArrayElementAt(&DendWorkbookList(), 0, sizeof(DendWorkbookTrees*))) = trees;
    xlAutoClose();
    EXPECT_EQ(DendWorkbookList().count, 0);
  }
  EXPECT_EQ(host_.calls(xlfRegister).size(), 2u * 191u);
}

TEST_F(LifecycleTest, CloseWithoutOpenDoesNothing) {
  EXPECT_EQ(xlAutoClose(), 1);
  EXPECT_TRUE(host_.calls(xlfUnregister).empty());
}

TEST(EnginePublicationTest, ABlockThatCannotBeMadeGivesTheLoadMutexBackAtOnce) {
  vexa::win::testing::TestEnvironment env;
  const vexa::win::testing::ForeignObject foreign("mem", "Tell VXKLIB.DLL Job and Slave numbers");
  EnginePublication publication;
  EXPECT_EQ(publication.Begin({3, 4}), 12);
  // While the failed publication still lives, another spreadsheet can load the engine.
  vexa::win::testing::ChildProcess other([](vexa::win::testing::ChildProcess::Channel&) {
    vexa::win::NamedMutex mutex("Load VXKLIB.DLL mutex");
    return mutex.wait(std::chrono::milliseconds(500)) == vexa::win::WaitResult::Acquired ? 0 : 1;
  });
  EXPECT_EQ(other.wait(), 0);
}

// The engine's own reading of its block, as it loads.
JobSlaveNumbers ReadEngineJobSlaveBlock() {
  const auto block = vxk::ReadJobSlaveBlock(vxk::JobSlaveTarget::Engine);
  return block ? JobSlaveNumbers{block->jobId, block->slaveNumber} : JobSlaveNumbers{};
}

// A worker's load of the add-in holds the add-in's load mutex only until the add-in has read its numbers: the
// next worker's load need not wait for the rest of this one. Unread, the mutex stays held until the load ends.
TEST(LoadPublicationTest, TheLoadMutexIsGivenBackOnceTheLibraryHasReadItsNumbers) {
  vexa::win::testing::TestEnvironment env;
  const auto otherLoad = [](bool readFirst) {
    return vexa::win::testing::ChildProcess([readFirst](vexa::win::testing::ChildProcess::Channel&) {
      if (readFirst) {
        const JobSlaveNumbers numbers = ReadAddinJobSlaveBlock();
        if (numbers.jobId != 5 || numbers.slaveNumber != 6) return 2;
      }
      vexa::win::NamedMutex mutex("Load KESTRA.XLL mutex");
      return mutex.wait(std::chrono::milliseconds(readFirst ? 5000 : 300)) == vexa::win::WaitResult::Acquired ? 0 : 1;
    });
  };
  LoadPublication publication(PublicationTarget::Addin);
  ASSERT_EQ(publication.Begin({5, 6}), 0);
  EXPECT_FALSE(EngineLoadPublished());
  EXPECT_EQ(otherLoad(false).wait(), 1) << "nobody read the numbers: the mutex is still held";
  EXPECT_EQ(otherLoad(true).wait(), 0);
}

// The add-in loads the engine into its own process: the engine's numbers are published for this process
// alone, and the load holds "Load VXKLIB.DLL mutex", for which another process's load of the engine waits.
TEST(LoadPublicationTest, TheEnginesNumbersArePublishedForThisProcessUnderTheLoadMutex) {
  vexa::win::testing::TestEnvironment env;
  LoadPublication ours(PublicationTarget::Engine);
  ASSERT_EQ(ours.Begin({5, 6}), 0);
  EXPECT_TRUE(EngineLoadPublished());
  const auto otherLoad = [] {
    return vexa::win::testing::ChildProcess([](vexa::win::testing::ChildProcess::Channel&) {
      vexa::win::NamedMutex mutex("Load VXKLIB.DLL mutex");
      return mutex.wait(std::chrono::milliseconds(300)) == vexa::win::WaitResult::Acquired ? 0 : 1;
    });
  };
  EXPECT_EQ(otherLoad().wait(), 1) << "the load mutex is held during the load";
  const JobSlaveNumbers read = ReadEngineJobSlaveBlock();
  EXPECT_EQ(read.jobId, 5u);
  EXPECT_EQ(read.slaveNumber, 6u);
  ours.End();
  EXPECT_FALSE(EngineLoadPublished());
  EXPECT_EQ(otherLoad().wait(), 0) << "given back when the load ends";
  EXPECT_EQ(ReadEngineJobSlaveBlock().jobId, 0u) << "after the load, the process's own numbers are gone";
}

// The add-in of a worker host whose process is known gets numbers of its own: hosts starting together take no
// mutex, and a host reads its own numbers before any published for whoever loads next.
TEST(LoadPublicationTest, AWorkerHostsNumbersArePublishedForItsProcessAloneWithoutTheLoadMutex) {
  vexa::win::testing::TestEnvironment env;
  EnginePublication ours(PublicationTarget::Addin), another(PublicationTarget::Addin);
  ASSERT_EQ(ours.Begin({5, 6}, getpid()), 0);
  ASSERT_EQ(another.Begin({7, 8}, getpid() + 1), 0);
  vexa::win::testing::ChildProcess otherLoad([](vexa::win::testing::ChildProcess::Channel&) {
    vexa::win::NamedMutex mutex("Load KESTRA.XLL mutex");
    return mutex.wait(std::chrono::milliseconds(300)) == vexa::win::WaitResult::Acquired ? 0 : 1;
  });
  EXPECT_EQ(otherLoad.wait(), 0) << "the load mutex is free";
  LoadPublication shared(PublicationTarget::Addin);
  ASSERT_EQ(shared.Begin({1, 2}), 0);
  const JobSlaveNumbers read = ReadAddinJobSlaveBlock();
  EXPECT_EQ(read.jobId, 5u);
  EXPECT_EQ(read.slaveNumber, 6u);
  EXPECT_TRUE(ours.Read());
  EXPECT_FALSE(another.Read());
}

// The engine's own libraries need no job and slave numbers: they load before the engine's load mutex is
// taken, and the engine itself only under it.
TEST(EngineLibraryNeedsTest, TheEnginesLibrariesLoadButNotTheEngine) {
  vexa::win::testing::TestEnvironment env;
  vexa::win::writeProfileString("Directories", "System", env.binDirectory().string(), env.kestraIni());
  const std::string needed = (env.binDirectory() / "libvexa_compound.so").string();
  const std::string engine = (env.binDirectory() / "VXKLIB32.so").string();
  const auto loaded = [](const std::string& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  };
  vexa::win::testing::ChildProcess child([&](vexa::win::testing::ChildProcess::Channel&) {
    if (loaded(needed) || loaded(engine)) return 2;  // nothing to show in this process
    LoadEngineLibraryNeeds();
    return loaded(needed) && !loaded(engine) ? 0 : 1;
  });
  EXPECT_EQ(child.wait(), 0);
}

}  // namespace
}  // namespace kestra::testing
