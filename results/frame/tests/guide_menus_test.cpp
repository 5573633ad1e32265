// The menu paths the README and the user's guide name on their pages about the results program
// ("Insert › Graph › Histogram") are entries of the results window's menus, as the window shows them.
#include <gtest/gtest.h>

#include <string>

#include <vexa/ui/testing.h>
#include <vexa/win/message_box.h>
#include <vexa/win/testing.h>

#include "main_window.h"
#include "program_folders.h"
#include "results_program.h"
#include "server.h"

namespace vxkrslts {
namespace {

TEST(GuideMenusTest, EveryMenuPathOfTheResultsPagesIsShownByTheResultsWindow) {
  vexa::ui::testing::application();
  vexa::win::testing::TestEnvironment environment;
  vexa::win::testing::ScriptedMessageBoxes boxes;
  vxkrslts::testing::InstallProgramFolders(environment);
  ResultsProgram program;
  program.endAtOnce = [] {};
  Server server{program};
  ASSERT_EQ(server.init(), 0);
  for (const char* page : {"README.md", "docs/guide/results.md"}) {
    const auto paths = vexa::ui::testing::guideMenuPaths(std::string(VEXA_SOURCE) + "/" + page);
    EXPECT_FALSE(paths.empty()) << page << " names no menu path";
    for (const std::string& path : paths)
      EXPECT_TRUE(vexa::ui::testing::showsMenuPath(program.window(), path)) << page << ": " << path;
  }
}

}  // namespace
}  // namespace vxkrslts
