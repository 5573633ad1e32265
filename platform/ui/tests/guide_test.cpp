// Help opens the pages of the user's guide: the folder KESTRA.INI names, the page in the desktop's browser, and
// a message that says where the page is when it cannot be opened.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <fstream>

#include <vexa/win/ini.h>
#include <vexa/win/testing.h>

#include "vexa/ui/guide.h"
#include "vexa/ui/testing.h"

namespace vexa::ui {
namespace {

TEST(Guide, APageOpensInTheBrowserOrTheUserIsToldWhereItIs) {
  testing::application();
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen") << "the refusal below needs a platform without a browser";
  win::testing::TestEnvironment environment;
  win::testing::ScriptedMessageBoxes boxes;
  const auto lastBox = [&] { return boxes.shown().empty() ? std::string() : boxes.shown().back().text; };
  // Every message carries the program's caption.
  const auto captioned = [&] { return !boxes.shown().empty() && boxes.shown().back().caption == "VEXA - Model"; };

  // No folder named.
  ASSERT_TRUE(win::writeProfileString("DIRECTORIES", "GUIDE", "", environment.kestraIni()));
  EXPECT_TRUE(guideFolder().empty());
  EXPECT_FALSE(openGuidePage("model.md", "VEXA - Model"));
  EXPECT_NE(lastBox().find("[DIRECTORIES] GUIDE"), std::string::npos) << lastBox();
  EXPECT_TRUE(captioned());

  const std::filesystem::path folder = environment.windowsDirectory() / "guide";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "model.md") << "# The model program\n";
  ASSERT_TRUE(win::writeProfileString("DIRECTORIES", "Guide", folder.string(), environment.kestraIni()));
  EXPECT_EQ(guideFolder(), folder);

  // A page the guide does not have.
  EXPECT_FALSE(openGuidePage("optimizer.md", "VEXA - Model"));
  EXPECT_EQ(lastBox(), "The file " + (folder / "optimizer.md").string() + " could not be found.");
  EXPECT_TRUE(captioned());

  // No browser on this platform: the message names the page.
  EXPECT_FALSE(openGuidePage("model.md", "VEXA - Model"));
  EXPECT_EQ(lastBox(),
            "No browser could open the page of the user's guide.  The page is " + (folder / "model.md").string() + ".");
  EXPECT_TRUE(captioned());

  // With a browser the page opens and nothing is said.
  const std::size_t said = boxes.shown().size();
  testing::DesktopBrowser browser;
  EXPECT_TRUE(openGuidePage("model.md", "VEXA - Model"));
  EXPECT_EQ(browser.opened(), std::vector<std::filesystem::path>{folder / "model.md"});
  EXPECT_EQ(boxes.shown().size(), said);
}

}  // namespace
}  // namespace vexa::ui
