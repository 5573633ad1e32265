/*
 * Binds the density library and the engine from the folder that KESTRA.INI names, and checks the
 * result code, the message box and the bound state after each outcome. Cases that need a faulty
 * setup fill a private folder with links, name it as System and then call LoadBoundLibraries. The
 * last two tests load TAILRIX.so in a child process instead, so that binding at load starts
 * afresh, and pass their verdict back as an exit code.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <vexa/win/ini.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>

#include "library_binding.h"
#include "tailrix.h"

namespace tailrix {
namespace {

namespace fs = std::filesystem;
using vexa::win::testing::ScriptedMessageBoxes;
using vexa::win::testing::TestEnvironment;

// A folder of the test's own, named as KESTRA.INI [Directories] System, holding links to the libraries a
// case chooses.
class BindingTest : public ::testing::Test {
 public:
  BindingTest() : folder_(vexa::win::createPrivateFolder(vexa::win::tempDirectory(), "fitting-binding-")) {}
  // Unloading comes first, while the linked files still exist, and the error code overload keeps a
  // failed removal from throwing out of a destructor, which would end the program.
  ~BindingTest() override {
    UnloadBoundLibraries();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void Link(const fs::path& library, const std::string& as) { fs::create_symlink(library, folder_ / as); }
  // The engine, with the allocator it loads from its own folder.
  void LinkEngine() {
    Link(Built("VXKLIB32.so"), "VXKLIB32.so");
    Link(Built("CorvMem.so"), "CorvMem.so");
  }
  fs::path Built(const std::string& name) const { return environment_.binDirectory() / name; }
  fs::path FakeDensity(const std::string& variant) const {
    return fs::path(FAKE_DENSITY_DIR) / variant / "DENSLIB32.so";
  }
  void NameSystem(const std::string& directory) {
    ASSERT_TRUE(vexa::win::writeProfileString("Directories", "System", directory, environment_.kestraIni()));
  }
  std::string InFolder(const std::string& name) const { return (folder_ / name).string(); }

  TestEnvironment environment_;
  ScriptedMessageBoxes boxes_;
  fs::path folder_;
};

TEST_F(BindingTest, BindsEveryEntryOfTheBuildsLibraries) {
  EXPECT_EQ(LoadBoundLibraries(), kLoaded);
  EXPECT_TRUE(LibrariesBound());
  EXPECT_TRUE(boxes_.shown().empty());
  for (int i = 0; i < kBoundEntryCount; ++i) EXPECT_NE(BoundSlot(static_cast<BoundEntry>(i)), nullptr) << i;
  UnloadBoundLibraries();
  EXPECT_FALSE(LibrariesBound());
}

TEST_F(BindingTest, FailuresShowTheirMessage) {
  struct Case {
    const char* name;
    std::function<void(BindingTest&)> arrange;
    int16_t result;
    std::string text;  // with {dir} for the folder
  };
  // The order of the checks shows in the codes: an empty folder lacks both libraries, yet the
  // density library is the one reported. Messages name the .DLL even though the link that is
  // loaded ends in .so.
  const Case cases[] = {
      {"no density library", [](BindingTest&) {}, kDensityNotLoadable, "Could not load {dir}/DENSLIB32.DLL"},
      {"no engine", [](BindingTest& t) { t.Link(t.Built("DENSLIB32.so"), "DENSLIB32.so"); }, kEngineNotLoadable,
       "Could not load {dir}/VXKLIB32.DLL"},
      {"engine without its entries",
       [](BindingTest& t) {
         t.Link(t.Built("DENSLIB32.so"), "DENSLIB32.so");
         // The stub library takes the engine's place here: it loads, but exports density names
         // alone, so looking up an engine entry fails.
         t.Link(t.FakeDensity("no_texpon"), "VXKLIB32.so");
       },
       kEngineEntryMissing, "VXK4_CalcDoubleArrayMode not found in {dir}/VXKLIB32.DLL"},
      {"density library without an unused entry",
       [](BindingTest& t) {
         t.Link(t.FakeDensity("no_texpon"), "DENSLIB32.so");
         t.LinkEngine();
       },
       kDensityEntryMissing, "pdfTexpon not found in {dir}/DENSLIB32.DLL"},
      {"density library without two entries",
       [](BindingTest& t) {
         t.Link(t.FakeDensity("no_gamma_weibull"), "DENSLIB32.so");
         t.LinkEngine();
       },
       kDensityEntryMissing, "pdfGamma not found in {dir}/DENSLIB32.DLL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a link leaves the library it points to untouched, and each case starts with an
    // empty folder.
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove(entry.path());
    c.arrange(*this);
    NameSystem(folder_.string());
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(LoadBoundLibraries(), c.result);
    EXPECT_FALSE(LibrariesBound());
    UnloadBoundLibraries();
    std::string text = c.text;
    text.replace(text.find("{dir}"), 5, folder_.string());
    // One message for the fault: the engine, which binds the density library too as it loads, adds none.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_EQ(boxes.shown()[0].text, text);
  }
}

TEST_F(BindingTest, ASystemFolderEndingInASeparatorGivesOneSeparator) {
  // A folder given as /x/ must be reported as /x/DENSLIB32.DLL, not /x//DENSLIB32.DLL; the folder
  // is empty, so the load fails and its message shows the path.
  NameSystem(folder_.string() + "/");
  EXPECT_EQ(LoadBoundLibraries(), kDensityNotLoadable);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Could not load " + InFolder("DENSLIB32.DLL"));
}

TEST_F(BindingTest, AMissingOrRelativeSystemFolderLoadsNothing) {
  // The current folder holds both libraries; a relative System folder must not find them there.
  fs::create_directory(folder_ / "bin");
  Link(Built("DENSLIB32.so"), "bin/DENSLIB32.so");
  Link(Built("VXKLIB32.so"), "bin/VXKLIB32.so");
  fs::path previous = fs::current_path();
  fs::current_path(folder_);
  NameSystem("bin");
  int16_t relative = LoadBoundLibraries();
  ASSERT_TRUE(vexa::win::writeProfileString("Other", "Key", "1", environment_.kestraIni()));
  fs::remove(environment_.kestraIni());
  int16_t missing = LoadBoundLibraries();
  // Restored before the results are compared, since the current folder belongs to the whole
  // process and later tests share it.
  fs::current_path(previous);
  EXPECT_EQ(relative, kDensityNotLoadable);
  EXPECT_EQ(missing, kDensityNotLoadable);
  EXPECT_FALSE(LibrariesBound());
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[0].text, "Could not load bin/DENSLIB32.DLL");
  // Without the INI file the folder name is empty, which leaves the separator in front of the file
  // name.
  EXPECT_EQ(boxes_.shown()[1].text, "Could not load /DENSLIB32.DLL");
}

// TAILRIX.so itself, loaded as a program loads it, in a process of its own.
int LoadTailrixAndPutDistributionToWork() {
  void* library = dlopen((fs::path(std::getenv("VEXA_BIN_DIR")) / "TAILRIX.so").c_str(), RTLD_NOW);
  if (library == nullptr) return 2;
  auto dist_new = reinterpret_cast<decltype(&DistNew)>(dlsym(library, "DistNew"));
  auto dist_default = reinterpret_cast<decltype(&DistDefault)>(dlsym(library, "DistDefault"));
  auto dist_x_to_p = reinterpret_cast<decltype(&DistXToP)>(dlsym(library, "DistXToP"));
  // LoadBoundLibraries must stay hidden: finding it among the exports counts as a failure, just as
  // a missing public entry does.
  if (!dist_new || !dist_default || !dist_x_to_p || dlsym(library, "LoadBoundLibraries") != nullptr) return 3;
  int32_t handle = 0;
  if (dist_new(&handle) != 0 || dist_default(handle, 25) != 0) return 4;
  double p = dist_x_to_p(handle, 0);
  // Exit codes tell the stages apart: 0 for the expected half at the centre of distribution 25, 10
  // when the library loaded but answers that no value is available, 5 for any other number.
  return p == 0.5 ? 0 : p == TAILRIX_NOT_AVAILABLE ? 10 : 5;
}

TEST_F(BindingTest, TheLibraryBindsAtLoad) {
  vexa::win::testing::ChildProcess child([](auto&) { return LoadTailrixAndPutDistributionToWork(); });
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(BindingTest, AFailedLoadLeavesTheLibraryUnboundWithItsMessage) {
  NameSystem(folder_.string());
  vexa::win::testing::ChildProcess child([this](auto&) {
    int result = LoadTailrixAndPutDistributionToWork();
    // Checked in the child, where the box was shown; 20 is a code the helper never returns, so a
    // wrong message can't be taken for a wrong result.
    if (boxes_.shown().size() != 1 || boxes_.shown()[0].text != "Could not load " + InFolder("DENSLIB32.DLL")) {
      return 20;
    }
    return result;
  });
  EXPECT_EQ(child.wait(), 10);
}

}  // namespace
}  // namespace tailrix
