// The menu paths the user's guide names on its pages about the model program ("Model › Define Distribution...")
// are entries of the model window's menus, as the window shows them.
#include <gtest/gtest.h>

#include <string>

#include <vexa/ui/testing.h>

#include "frame_window.h"
#include "program_fixture.h"

namespace vxkmodel {
namespace {

class GuideMenusTest : public testing::ProgramTest {};

TEST_F(GuideMenusTest, EveryMenuPathOfTheModelPagesIsShownByTheModelWindow) {
  initialised();
  FrameWindow& frame = program_.frame();
  for (const char* page : {"docs/guide/model.md", "docs/guide/correlations.md",
                           "docs/guide/distributions-and-fitting.md"}) {
    const auto paths = vexa::ui::testing::guideMenuPaths(std::string(VEXA_SOURCE) + "/" + page);
    EXPECT_FALSE(paths.empty()) << page << " names no menu path";
    for (const std::string& path : paths)
      EXPECT_TRUE(vexa::ui::testing::showsMenuPath(frame, path)) << page << ": " << path;
  }
}

}  // namespace
}  // namespace vxkmodel
