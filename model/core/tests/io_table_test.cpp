// The inputs and outputs table's place in its window file and the factory's rules, in a project of this
// process (offscreen).
#include <QHeaderView>
#include <QMdiSubWindow>

#include <fstream>
#include <string>

#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>

#include "commands.h"
#include "frame_window.h"
#include "io_table.h"
#include "model.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

class IOTableTest : public testing::ProgramTest {
 protected:
  PTab& modelTab() {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    (void)application.ShowWindow();
    vexa::ui::testing::settle();
    return *application.project()->IOTab();
  }

  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto path = environment_.windowsDirectory() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

std::string Singles(std::initializer_list<float> values) {
  std::string bytes;
  for (float value : values) bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  return bytes;
}

TEST_F(IOTableTest, TheWindowFileKeepsTheTablesPlace) {
  PTab& tab = modelTab();
  // Left 300, top 150, 6000 by 4500 twips, and bytes after the 16 that a reader passes over.
  ASSERT_EQ(WinIOTable::NewIOTableWindow(tab, file("a.iot", Singles({300, 150, 6000, 4500}) + "more")), 0);
  WinIOTable* table = WinIOTable::Of(tab);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Form()->geometry(), QRect(20, 10, 400, 300));
  EXPECT_EQ(table->Form()->windowTitle().toStdString(), "Inputs and Outputs");

  const auto saved = environment_.windowsDirectory() / "b.iot";
  ASSERT_EQ(table->SaveToDisk(saved), 0);
  std::ifstream in(saved, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, Singles({300, 150, 6000, 4500}));

  table->CloseWindow();
  EXPECT_EQ(WinIOTable::Of(tab), nullptr);
  EXPECT_EQ(tab.windows().Count(), 0);
}

TEST_F(IOTableTest, BadWindowFilesAndASecondTableAreRefused) {
  PTab& tab = modelTab();
  const struct {
    const char* what;
    std::filesystem::path file;
    ErrorCode code;
  } cases[] = {{"missing", environment_.windowsDirectory() / "none.iot", -4203},
               {"cut short", file("short.iot", Singles({1, 2, 3})), -4207}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WinIOTable::NewIOTableWindow(tab, c.file), c.code);
    EXPECT_EQ(WinIOTable::Of(tab), nullptr);
  }

  ASSERT_EQ(WinIOTable::NewIOTableWindow(tab), 0);
  EXPECT_EQ(WinIOTable::NewIOTableWindow(tab), -4310);
  PTab* fit = nullptr;
  ASSERT_EQ(tab.Parent().AddTab(kFitTab, &fit, false, 0, false), 0);
  EXPECT_EQ(WinIOTable::NewIOTableWindow(*fit), -4309);
}

// The Function column reaches the inputs grid's right edge when the table opens, after the user widens the
// window and after the user narrows another column; its text is then shown whole.
TEST_F(IOTableTest, TheFunctionColumnFillsTheInputsGrid) {
  PTab& tab = modelTab();
  Model& model = program_.application->project()->model();
  ModelWorkbook* book = nullptr;
  ModelWorksheet* sheet = nullptr;
  ASSERT_EQ(model.AddNewWorkbook("Book1.xlsx", book), 0);
  ASSERT_EQ(book->AddNewWorksheet("Sheet1", sheet), 0);
  for (const char* address : {"B2", "B3", "B4"}) {
    ModelCell* cell = nullptr;
    ASSERT_EQ(sheet->AddNewCell(address, cell), 0);
    cell->formula = "=VexaTriang(10,20,30)+VexaLognorm(100,12.5)";
    ModelInput& input = *cell->Inputs.emplace_back(std::make_unique<ModelInput>(*cell));
    input.StartPos = 2;
    input.EndPos = static_cast<int>(cell->formula.size());
  }
  ASSERT_EQ(WinIOTable::NewIOTableWindow(tab), 0);
  QWidget& window = *WinIOTable::Of(tab)->Form();
  auto* grid = WinIOTable::Of(tab)->Form()->findChild<vexa::ui::Grid*>("SpreadInputs");
  ASSERT_NE(grid, nullptr);
  vexa::ui::testing::settle();
  // From the last column's right edge to the grid's: the room the grid keeps for its lines and frame.
  const auto gap = [grid] { return grid->width() - 1 - grid->cellRect(8, 1).right(); };
  const int most = static_cast<int>(2 * grid->colWidthUnit());
  EXPECT_GE(gap(), 0) << "on opening";
  EXPECT_LE(gap(), most) << "on opening";

  window.resize(window.width() + 300, window.height());
  vexa::ui::testing::settle();
  EXPECT_GE(gap(), 0) << "widened";
  EXPECT_LE(gap(), most) << "widened";
  const QFontMetrics metrics(grid->font());
  EXPECT_GT(grid->colWidth(8), metrics.horizontalAdvance(QString::fromStdString(grid->text(8, 1))))
      << "the function shows whole";

  QHeaderView* headings = nullptr;
  for (QHeaderView* header : grid->findChildren<QHeaderView*>())
    if (header->orientation() == Qt::Horizontal) headings = header;
  ASSERT_NE(headings, nullptr);
  headings->resizeSection(0, headings->sectionSize(0) / 2);  // as the user drags the Name column's edge
  vexa::ui::testing::settle();
  EXPECT_GE(gap(), 0) << "a column narrowed";
  EXPECT_LE(gap(), most) << "a column narrowed";
  EXPECT_FALSE(vexa::ui::testing::grabToPng(window, "io_table_function_column_fills").empty());
}

TEST_F(IOTableTest, TheInsertMenuOpensOneTableInTheModelTab) {
  PTab& tab = modelTab();
  vexa::ui::Toolbar& toolbar = program_.frame().toolbar();
  Commands::ConfigureAllInterfaceElements(*program_.application, false);
  EXPECT_TRUE(toolbar.model().tool("mnuInsert_IOTableWindow")->enabled);
  ASSERT_TRUE(vexa::ui::testing::clickTool(toolbar, "mnuInsert_IOTableWindow"));
  ASSERT_NE(WinIOTable::Of(tab), nullptr);
  EXPECT_TRUE(WinIOTable::Of(tab)->Form()->isVisible());
  EXPECT_FALSE(toolbar.model().tool("mnuInsert_IOTableWindow")->enabled) << "one table at a time";

  // The form's own close box takes the table out of its list.
  ASSERT_TRUE(vexa::ui::testing::clickCloseBox(*static_cast<QMdiSubWindow*>(WinIOTable::Of(tab)->Form())));
  vexa::ui::testing::settle();
  EXPECT_EQ(WinIOTable::Of(tab), nullptr);
  EXPECT_TRUE(toolbar.model().tool("mnuInsert_IOTableWindow")->enabled);
}

// The program ends with the table open: the frame's explorer tree goes before the table's window, whose end
// then asks for the tree's selection, which reads as none.
TEST_F(IOTableTest, TheFrameEndsWithTheTableOpen) {
  PTab& tab = modelTab();
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuInsert_IOTableWindow"));
  ASSERT_NE(WinIOTable::Of(tab), nullptr);
  program_.frameWindow.reset();
  EXPECT_EQ(program_.application->project()->model().explorer().tree(), nullptr);
}

}  // namespace
}  // namespace vxkmodel
