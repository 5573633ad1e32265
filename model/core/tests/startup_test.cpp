// Start-up: the four libraries loaded by name from the folder KESTRA.INI names, in order, each failure with
// its code and text; a second initialisation that changes nothing; the shut-down that frees the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <vexa/win/ini.h>
#include <vexa/win/temp_files.h>

#include "define_distribution.h"
#include "frame_window.h"
#include "new_windows.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

class StartupTest : public testing::ProgramTest {
 protected:
  // A library folder holding only the named files of the build's one.
  std::filesystem::path folderWith(std::initializer_list<const char*> files) {
    const auto folder = environment_.windowsDirectory() / "system";
    std::filesystem::create_directories(folder);
    for (const char* file : files) std::filesystem::create_symlink(environment_.binDirectory() / file, folder / file);
    return folder;
  }
  void setSystem(const std::string& value) {
    std::ofstream(environment_.kestraIni()) << "[DIRECTORIES]\nSYSTEM=" << value << "\n";
  }
};

TEST_F(StartupTest, InitLoadsTheLibrariesTakesAnEngineInstanceAndMakesTheHiddenFrame) {
  EXPECT_EQ(Initialize(program_), 0);
  EXPECT_TRUE(program_.libraries.EngineLoaded());
  const int32_t handle = program_.EngineHandle;
  EXPECT_NE(handle, 0);
  ASSERT_TRUE(program_.hasFrame());
  EXPECT_FALSE(program_.frame().isVisible());
  EXPECT_EQ(program_.frame().windowTitle().toStdString(), "VEXA - Model");
  EXPECT_TRUE(program_.frame().pollRunning());

  EXPECT_EQ(Initialize(program_), 0) << "a second Init changes nothing";
  EXPECT_EQ(program_.EngineHandle, handle);
  EXPECT_TRUE(boxes_.shown().empty());
}

// The engine instance is given up at shut-down: the same process then gets a fresh one.
TEST_F(StartupTest, ShutDownFreesTheLibrariesAndEndsTheProgram) {
  bool ended = false;
  program_.endProgram = [&ended] { ended = true; };
  initialised();
  ShutDown(program_, true);
  EXPECT_EQ(program_.application->ExecutionMode(), kShutDownRequested);
  EXPECT_FALSE(ended) << "a deferred shut-down waits for the next poll";
  program_.application->Poll();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(program_.application);
  EXPECT_FALSE(program_.libraries.EngineLoaded());
  EXPECT_EQ(program_.EngineHandle, 0);
}

// A Define Distribution window closed as the program ends is kept until the event loop is idle, which an
// ending program never is again; it calls into the fitting library as it goes, so it goes before the
// libraries however the program ends (a segmentation fault at the process's exit otherwise).
TEST_F(StartupTest, AClosedWindowKeptUntilIdleGoesBeforeTheLibraries) {
  for (const bool shutDown : {true, false}) {
    SCOPED_TRACE(shutDown ? "shut down" : "ended without its shut-down");
    std::weak_ptr<WinDistribution> closed;
    {
      ModelProgram program;
      ASSERT_EQ(Initialize(program), 0);
      ASSERT_EQ(program.application->NewProject(false), 0);
      std::shared_ptr<WinDistribution> window =
          NewDistributionWindow(*program.application->project()->ActiveTab(), 2, "=VexaNormal(10,2)");
      ASSERT_NE(window, nullptr);
      closed = window;
      window->CloseWindow();
      window.reset();
      ASSERT_FALSE(closed.expired()) << "kept until the loop is idle";
      if (shutDown) {
        ShutDown(program, false);
        EXPECT_TRUE(closed.expired()) << "still kept after the libraries were freed";
      }
    }
    EXPECT_TRUE(closed.expired()) << "still kept after the program";
  }
}

TEST_F(StartupTest, ALibraryThatCannotBeLoadedGivesItsCodeAndText) {
  struct Case {
    std::initializer_list<const char*> files;
    ErrorCode code;
    const char* text;
  };
  const Case cases[] = {
      {{}, -4101, "Could not load denslib32.dll"},
      {{"DENSLIB32.so", "CorvMem.so"}, -4102, "Could not load vxklib32.dll"},
      {{"DENSLIB32.so", "CorvMem.so", "VXKLIB32.so"}, -4103, "Could not load Tailrix.dll"},
      {{"DENSLIB32.so", "CorvMem.so", "VXKLIB32.so", "TAILRIX.so"}, -4104, "Could not load CorvCompF.dll"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(environment_.windowsDirectory() / "system");
    ModelProgram program;
    setSystem(folderWith(c.files).string());
    EXPECT_EQ(Initialize(program), c.code);
    EXPECT_EQ(MessageForCode(c.code), c.text);
    EXPECT_FALSE(program.initialised);
    EXPECT_FALSE(program.application) << "nothing is made after a failed load";
    program.libraries.Free(program.EngineHandle);
  }
  EXPECT_TRUE(boxes_.shown().empty()) << "Init reports its code and shows nothing";
}

// The library folder must be named, and named absolutely: a relative one would load whatever code lies in
// the folder the program happens to run in.
TEST_F(StartupTest, AMissingOrRelativeLibraryFolderIsRefused) {
  for (const std::string system : {"", "bin", "./bin/"}) {
    setSystem(system);
    EXPECT_EQ(Initialize(program_), -4107) << system;
  }
  std::filesystem::path folder;
  EXPECT_EQ(ReadSystemDirectory(folder, true), -4107);
  ASSERT_EQ(boxes_.shown().size(), 1U);
  EXPECT_EQ(boxes_.shown()[0].text,
            "Could not read location of the KESTRA\\SYSTEM directory from the Kestra.ini file.");
  EXPECT_EQ(boxes_.shown()[0].caption, "VEXA");
}

// The debug log is the user's own: in the private temp folder, never a fixed path that others may hold.
TEST_F(StartupTest, TheDebugLogStartsAfreshInThePrivateTempFolder) {
  const auto log = vexa::win::privateTempDirectory() / "VEXAMOD.log";
  std::ofstream(log) << "an earlier run\n";
  initialised();
  std::ifstream in(log);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "HELLO\n");
}

}  // namespace
}  // namespace vxkmodel
