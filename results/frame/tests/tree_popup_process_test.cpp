// The tree's pop-up menu as a user opens it after a run: the right button pressed and released over an
// output's node, sent to the main window's screen window as the window system delivers it (not to the tree's
// widget directly), shows the menu of that output's commands. Screenshot in build/screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <vexa/ui/tree_view.h>

#include "main_window_process_fixture.h"
#include "result_views.h"

namespace vxkrslts {
namespace {

using TreePopupProcessTest = MainWindowProcessTest;

TEST_F(TreePopupProcessTest, TheRightButtonOverAnOutputsNodeShowsTheTreesPopUpMenu) {
  openBookAndShowWindow();
  program_.window().resize(1280, 900);
  runFromToolbar([] {});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 10000));
  MainWindow& window = program_.window();
  vexa::ui::TreeView& tree = window.tree();
  const std::string key = "o1_" + program_.lists.outputs.at(1).Name;
  ASSERT_TRUE(tree.contains(key));
  ASSERT_EQ(QApplication::activePopupWidget(), nullptr);

  QWindow* screen = window.windowHandle();
  ASSERT_NE(screen, nullptr);
  const QPoint at = tree.mapTo(&window, tree.nodeRect(key).center());
  QTest::mousePress(screen, Qt::RightButton, Qt::NoModifier, at);
  QTest::mouseRelease(screen, Qt::RightButton, Qt::NoModifier, at);
  vexa::ui::testing::settle();

  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "no pop-up menu shows";
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->objectName(), "ID_TreePopupMenu");
  int enabled = 0;
  for (const QAction* action : menu->actions()) enabled += action->isVisible() && action->isEnabled() ? 1 : 0;
  EXPECT_GT(enabled, 0) << "the menu offers the output's commands";
  EXPECT_FALSE(vexa::ui::testing::grabToPng(*menu, "vxkrslts_tree_popup_menu").empty());
  menu->close();
}

}  // namespace
}  // namespace vxkrslts
