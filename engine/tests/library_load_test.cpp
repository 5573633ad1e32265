// Binding the allocator and the density library when the engine loads.
#include <cstring>

#include "engine_fixture.h"

namespace vxk::testing {
namespace {

TEST_F(EngineTest, ALoadWithBothLibrariesShowsNothingAndAttaches) {
  EXPECT_NE(engine().init(0), 0);
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(EngineTest, AMissingLibraryOrEntryFailsTheLoadWithItsMessage) {
  struct Case {
    DensityLibrary density;
    bool withCorvMem;
    std::string text;
    std::string caption;
  };
  std::string folder = systemFolder_.string();
  const Case cases[] = {
      {DensityLibrary::Complete, false, "Could not load " + folder + "/CorvMem.DLL", "CorvMem"},
      {DensityLibrary::Missing, true, "Could not load " + folder + "/DENSLIB32.DLL", "DENSLIB32.DLL"},
      {DensityLibrary::WithoutWeibull, true,
       "The function pdfWeibull could not be found in " + folder + "/DENSLIB32.DLL", "DENSLIB32.DLL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const auto& entry : std::filesystem::directory_iterator(systemFolder_)) std::filesystem::remove(entry.path());
    vexa::win::testing::ScriptedMessageBoxes boxes;
    prepareSystemFolder(c.density, c.withCorvMem);
    {
      EngineApi loaded(systemFolder_);
      EXPECT_EQ(loaded.init(0), 0);
      int32_t handle = 7;
      EXPECT_EQ(loaded.getHandle(&handle), 0);
    }
    auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.text);
    EXPECT_EQ(shown[0].caption, c.caption);
    EXPECT_EQ(shown[0].flags & vexa::win::MB_ICONMASK, vexa::win::MB_ICONERROR);
  }
}

// A worker's add-in publishes the job and slave numbers for the engine, followed by a word the engine sets once
// it has read them: the add-in then lets the next worker's engine load go on.
TEST_F(EngineTest, TheLoadMarksThePublishedNumbersAsRead) {
  struct Published {
    uint32_t jobId, slaveNumber, read;
  };
  auto block = vexa::win::SharedMemory::create("Tell VXKLIB.DLL Job and Slave numbers", sizeof(Published));
  const Published written{5, 6, 0};
  std::memcpy(block.data(), &written, sizeof written);
  EXPECT_NE(engine().init(0), 0);
  Published seen{};
  std::memcpy(&seen, block.data(), sizeof seen);
  EXPECT_EQ(seen.read, 1u);
}

}  // namespace
}  // namespace vxk::testing
