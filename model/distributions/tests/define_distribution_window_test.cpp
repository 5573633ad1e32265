// The Define Distribution window by the mouse and keys (offscreen, opened over a cell as the pop-up): the edit
// pop-up of its grids, and the formula box, whose text the user edits after a left click and whose function a
// right click selects again.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <string>

#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/toolbar.h>

#include "define_distribution.h"
#include "define_distribution_form.h"
#include "frame_window.h"
#include "new_windows.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

namespace kit = vexa::ui::testing;

constexpr char kPopupCell[] = "'[Book1.xlsx]Sheet1'!B2";

class DefineDistributionWindowTest : public testing::ProgramTest {
 protected:
  WinDistribution& open(const std::string& formula) {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    EXPECT_EQ(application.ShowWindow(), 0);
    program_.frame().resize(1100, 700);
    EXPECT_EQ(PopupDistributionWindow(*application.project(), kPopupCell, formula), 0);
    kit::settle();
    WinDistribution* window = PopupDistWindow();
    EXPECT_NE(window, nullptr);
    return *window;
  }

  // A point over the character at `index` of the box's text.
  static QPoint atCharacter(const QLineEdit& box, int index) {
    const QRect text = box.contentsRect();
    const int x = text.left() + 4 + box.fontMetrics().horizontalAdvance(box.text().left(index)) +
                  box.fontMetrics().horizontalAdvance(box.text().mid(index, 1)) / 2;
    return {x, text.center().y()};
  }
};

// A right click on a cell of the statistics grid or of the table grid selects the cell and opens the edit
// pop-up.
TEST_F(DefineDistributionWindowTest, ARightClickOnEitherGridOpensTheEditPopUp) {
  WinDistribution& window = open("=VexaDiscrete({1,2,3},{1,2,1})");
  FormDistribution& form = window.form();
  QMenu* edit = program_.frame().toolbar().menu("mnuEditPopup");
  ASSERT_NE(edit, nullptr);
  struct Case {
    const char* what;
    vexa::ui::Grid* grid;
    int col, row;
  };
  for (const Case& c : {Case{"statistics", form.stats, 1, 3}, Case{"table", form.table, 1, 3}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.grid->isVisible());
    c.grid->scrollToCell(c.col, c.row);
    kit::settle();
    QMenu* menu = kit::rightClickMenu(*c.grid, c.grid->cellRect(c.col, c.row).center());
    ASSERT_EQ(menu, edit) << "no edit pop-up";
    EXPECT_EQ(c.grid->selectedBlock(), (vexa::ui::GridBlock{c.col, c.row, c.col, c.row}));
    menu->close();
    kit::settle();
  }
}

// A left click into the selected function leaves distribution mode: the text is the user's to edit with the keys.
// A right click on a function typed there selects it and shows it in the panel.
TEST_F(DefineDistributionWindowTest, ALeftClickLetsTheFormulaBeEditedAndARightClickSelectsTheFunction) {
  WinDistribution& window = open("=VexaNormal(10,2)");
  FormDistribution& form = window.form();
  QLineEdit& box = *form.formula;
  ASSERT_TRUE(window.DistributionMode());
  ASSERT_EQ(box.selectedText().toStdString(), "VexaNormal(10,2)");

  ASSERT_TRUE(kit::clickAt(box, atCharacter(box, 6)));
  kit::settle();
  EXPECT_FALSE(window.DistributionMode());
  EXPECT_FALSE(box.isReadOnly());
  EXPECT_TRUE(form.insertButton->isEnabled());
  EXPECT_TRUE(box.hasFocus());
  ASSERT_TRUE(kit::pressKey(QKeySequence(Qt::Key_End)));
  ASSERT_TRUE(kit::typeText("+5"));
  kit::settle();
  EXPECT_EQ(box.text().toStdString(), "=VexaNormal(10,2)+5");
  EXPECT_FALSE(window.DistributionMode()) << "a caret move selects nothing";
  ASSERT_TRUE(kit::pressKey(QKeySequence::SelectAll));
  ASSERT_TRUE(kit::typeText("=VexaTriang(1,3,7)*2"));
  kit::settle();
  EXPECT_EQ(box.text().toStdString(), "=VexaTriang(1,3,7)*2");

  ASSERT_TRUE(kit::clickAt(box, atCharacter(box, 8), Qt::RightButton));
  kit::settle();
  EXPECT_TRUE(window.DistributionMode());
  EXPECT_EQ(box.selectedText().toStdString(), "VexaTriang(1,3,7)");
  EXPECT_EQ(form.distributions->currentText().toStdString(), "Triang");
  EXPECT_EQ(form.parameters[2]->text().toStdString(), "7");
  EXPECT_FALSE(box.hasFocus()) << "the panel takes the focus";
  EXPECT_EQ(kit::shownPopupMenu(), nullptr) << "no menu of the box";
}

}  // namespace
}  // namespace vxkmodel
