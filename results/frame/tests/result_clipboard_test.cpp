// Copy and paste of the result windows: the visible-cell text of a selection, the copy of each kind of
// window, the graph's picture as SVG without any file, and paste into the two windows that take it.
#include <gtest/gtest.h>

#include <QMdiArea>

#include <filesystem>
#include <set>

#include <vexa/ui/clipboard.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>

#include "result_clipboard.h"
#include "result_windows_fixture.h"
#include "tool_states.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

// A 4 x 4 grid: cells "r<row>c<col>", column headings "H<col>", row headings "R<row>".
void FillGrid(vexa::ui::Grid& grid) {
  // The bounds come first, then the texts. Row 0 and column 0 hold the headings, so the maximum of
  // 4 leaves a full 4 x 4 block of cells beside them.
  grid.setMaxCols(4);
  grid.setMaxRows(4);
  for (int col = 1; col <= 4; ++col) grid.setText(col, 0, "H" + std::to_string(col));
  for (int row = 1; row <= 4; ++row) {
    grid.setText(0, row, "R" + std::to_string(row));
    // The grid takes the column before the row, while the text names the row first: setText(3, 2,
    // ...) stores "r2c3".
    for (int col = 1; col <= 4; ++col) grid.setText(col, row, "r" + std::to_string(row) + "c" + std::to_string(col));
  }
}

// Every path below `folder`, subfolders included. Being a set, two listings compare equal whatever
// order the directory iterator visits the entries in.
std::set<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) files.insert(entry.path());
  return files;
}

TEST(VisibleCells, EachCellEndsInATabEachRowInACrAndHiddenCellsAreLeftOutByMode) {
  vexa::ui::testing::application();
  // The block is given as column, row, last column, last row; -1 for both rows or both columns
  // selects whole columns or whole rows. A `hiddenRow` or `hiddenCol` of 0 hides nothing, since
  // index 0 is the headings.
  struct Case {
    const char* what;
    vexa::ui::GridBlock block;
    int hiddenRow, hiddenCol;
    bool skipHiddenRows;
    std::string expected;
  };
  // The flag decides which hidden cells count. When false, hidden columns are left out but hidden
  // rows are copied; when true, it is the other way round: in the fourth case row 2 and column 2
  // are both hidden, yet "r1c2" and "r3c2" appear and only row 2 is missing.
  const Case cases[] = {
      {"two cells of a row", {1, 1, 2, 1}, 0, 0, false, "r1c1\tr1c2\t\r"},
      {"hidden column left out", {1, 1, 3, 2}, 0, 2, false, "r1c1\tr1c3\t\rr2c1\tr2c3\t\r"},
      {"hidden row copied", {1, 1, 1, 3}, 2, 0, false, "r1c1\t\rr2c1\t\rr3c1\t\r"},
      {"hidden row leaves no trace", {1, 1, 2, 3}, 2, 2, true, "r1c1\tr1c2\t\rr3c1\tr3c2\t\r"},
      {"whole columns start at the headings", {2, -1, 2, -1}, 0, 0, false, "H2\t\rr1c2\t\rr2c2\t\rr3c2\t\rr4c2\t\r"},
      {"whole rows start at the row heading", {-1, 3, -1, 3}, 0, 0, false, "R3\tr3c1\tr3c2\tr3c3\tr3c4\t\r"},
  };
  for (const Case& c : cases) {
    // A new grid for each case, because hidden rows and columns would otherwise carry over into
    // the next one.
    vexa::ui::Grid grid;
    FillGrid(grid);
    if (c.hiddenRow) grid.setRowHidden(c.hiddenRow, true);
    if (c.hiddenCol) grid.setColHidden(c.hiddenCol, true);
    grid.selectBlock(c.block.col, c.block.row, c.block.col2, c.block.row2);
    EXPECT_EQ(CopySelectedVisibleCellsOnly(grid, c.skipHiddenRows), c.expected) << c.what;
  }
}

TEST(VisibleCells, LineFeedsBecomeBlanksAndTheLastCellStaysActive) {
  vexa::ui::testing::application();
  vexa::ui::Grid grid;
  FillGrid(grid);
  // Only tabs and CRs may shape the copied text, so a line feed within a cell has to come out as a
  // blank.
  grid.setText(1, 2, "two\nlines");
  grid.selectBlock(1, 1, 2, 2);
  EXPECT_EQ(CopySelectedVisibleCellsOnly(grid, false), "r1c1\tr1c2\t\rtwo lines\tr2c2\t\r");
  // The copy walks the block and leaves the active cell at its last one, column 2 of row 2.
  EXPECT_EQ(grid.activeCol(), 2);
  EXPECT_EQ(grid.activeRow(), 2);
}

class ClipboardTest : public ResultWindowsTest {
 protected:
  ClipboardTest() {
    fillResults();
    showWindow();
  }
};

// Copy from the toolbar reads the report window that the toolbar's own command opened.
TEST_F(ClipboardTest, CopyReadsTheReportWindowThatTheToolbarOpened) {
  SetResultToolsEnabled(program, true);
  ASSERT_TRUE(vexa::ui::testing::clickTool(program.window().toolbar(), "ID_NewStatisticsWindow"));
  ResultWindow& summary = *ReportFrame(program, kSummaryWindow);
  ASSERT_TRUE(summary.shown());
  summary.grid().selectBlock(1, 1, 1, 1);
  ASSERT_TRUE(vexa::ui::testing::clickTool(program.window().toolbar(), "ID_Copy"));
  EXPECT_NE(vexa::ui::clipboardText().find("Profit 1"), std::string::npos) << vexa::ui::clipboardText();
}

TEST_F(ClipboardTest, SensitivityAndScenarioWindowsCopyAHeadingAndTheVisibleCells) {
  ReportWindow& sensitivity = openReportWindow(kSensitivityWindow);
  // Known cells replace the window's own, so the expected text depends only on the heading and the
  // selection.
  FillGrid(sensitivity.grid());
  // These two texts complete the heading: the output's name ends its first part and the display
  // mode its second, with a tab between and a CR before the cells.
  sensitivity.outputListText = "Profit 1";
  sensitivity.displayModeText = "Correlation";
  sensitivity.grid().setColHidden(2, true);
  sensitivity.grid().selectBlock(1, 1, 3, 1);
  CopyToClipboard(program);
  EXPECT_EQ(vexa::ui::clipboardText(),
            "Rank Inputs for Output Profit 1\tDisplay Significant Inputs Using Correlation\rr1c1\tr1c3\t\r");

  ReportWindow& scenario = openReportWindow(kScenariosWindow);
  // The scenario heading has a single part, completed by the display mode alone.
  FillGrid(scenario.grid());
  scenario.displayModeText = "Medians";
  scenario.grid().selectBlock(3, 2, 3, 2);
  CopyToClipboard(program);
  EXPECT_EQ(vexa::ui::clipboardText(),
            "Display Groups of Input Values Causing Output Scenarios Using Medians\rr2c3\t\r");
  EXPECT_EQ(vexa::ui::screenPointer(), vexa::ui::Pointer::Default);
}

TEST_F(ClipboardTest, SummaryCopiesThroughItsGridAndOtherWindowsLeaveTheClipboardEmpty) {
  ReportWindow& summary = openReportWindow(kSummaryWindow);
  FillGrid(summary.grid());
  summary.grid().selectBlock(1, 1, 2, 1);
  // Goes through the main window's tool handler rather than calling the copy directly, so the
  // command's dispatch is covered too.
  program.window().onToolClicked("ID_Copy");
  EXPECT_EQ(vexa::ui::clipboardText(), "r1c1\tr1c2\r\n");  // the grid's own form

  // The clipboard still holds the summary's text here, so the empty text below shows that the copy
  // cleared it and did not just do nothing.
  ResultWindow& convergence = ConvergenceFrame(program);
  convergence.show();
  // The copy goes by the active child window, so showing the convergence window is followed by
  // activating it.
  program.window().childArea().setActiveSubWindow(&convergence);
  CopyToClipboard(program);
  EXPECT_EQ(vexa::ui::clipboardText(), "");
}

TEST_F(ClipboardTest, GraphWindowCopiesItsStatisticsWithoutHiddenRows) {
  GraphWindow& graph = openGraph(graphs::kHistogram);
  vexa::ui::Grid& stats = graph.statsGrid();
  // Row 3 is "Mean"; a fixed text there makes the expected line independent of the computed
  // statistics.
  stats.setText(1, 3, "10.5");
  stats.setRowHidden(2, true);
  stats.selectBlock(-1, 1, -1, 3);  // whole rows "Cell", "Minimum" (hidden) and "Mean"
  CopyToClipboard(program);
  EXPECT_EQ(vexa::ui::clipboardText(), "Cell\tD5\t\rMean\t10.5\t\r");
  EXPECT_EQ(vexa::ui::clipboardPicture(), "");
}

TEST_F(ClipboardTest, PictureCopyPutsTheShownGraphAsSvgOnTheClipboardWithoutAnyFile) {
  GraphWindow& first = openGraph(graphs::kHistogram);
  GraphWindow& second = openGraph(graphs::kCumulativeAscending);
  // The title is what tells the two pictures apart: it is searched for in the SVG below.
  program.graphWindows().definitions().record(second.graphIndex()).mainTitle = "Second graph";
  program.graphWindows().definitions().record(second.graphIndex()).windowCaption = "Graph - Second";
  ChildFrame(second)->setWindowTitle("Graph - Second");
  program.graphWindows().redrawGraphWindow(second.graphIndex(), true);
  // The first graph is made current while the second one's window is active, so the copy has to
  // switch the current graph itself.
  program.graphWindows().definitions().setCurrentGraph(first.graphIndex());
  // Listed after both graphs are drawn, so that only files made by the copy could make a
  // difference.
  const auto before = FilesIn(environment.windowsDirectory());

  program.copyGraphAsPicture = true;
  CopyToClipboard(program);
  const std::string svg = vexa::ui::clipboardPicture();
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("Second graph"), std::string::npos);  // the active window's graph became current
  EXPECT_EQ(program.graphWindows().definitions().currentGraph(), second.graphIndex());
  // The request for a picture holds for one copy only, which is why it is set again before the
  // next one.
  EXPECT_FALSE(program.copyGraphAsPicture);
  EXPECT_EQ(FilesIn(environment.windowsDirectory()), before);
  EXPECT_FALSE(std::filesystem::exists(program.TempDirectory + "VEXA.WMF"));
  vexa::ui::testing::grabToPng(program.window(), "results_clipboard_graph_windows");

  // While the graph server draws, the current graph stays whatever window is active.
  program.graphWindows().definitions().setCurrentGraph(first.graphIndex());
  program.serverGraphingActive = 1;
  program.copyGraphAsPicture = true;
  CopyToClipboard(program);
  EXPECT_EQ(program.graphWindows().definitions().currentGraph(), first.graphIndex());
  EXPECT_EQ(vexa::ui::clipboardPicture().find("Second graph"), std::string::npos);
}

TEST_F(ClipboardTest, PasteGoesIntoTheSummaryAndDetailedWindowsOnly) {
  namespace kit = vexa::ui::testing;
  SetResultToolsEnabled(program, true);
  ASSERT_TRUE(kit::clickTool(program.window().toolbar(), "ID_NewDataWindow"));
  ResultWindow& data = *ReportFrame(program, kDataWindow);
  ASSERT_TRUE(data.shown());
  ASSERT_TRUE(kit::clickTool(program.window().toolbar(), "ID_NewStatisticsWindow"));
  ResultWindow& summary = *ReportFrame(program, kSummaryWindow);
  ASSERT_TRUE(summary.shown());
  kit::settle();
  // This one text serves all the pastes below; each differs only in the cell clicked before it.
  vexa::ui::setClipboardText("10%");

  // Paste goes to the window the user last clicked into, whatever the caption of the active child.
  const std::string name = data.grid().text(1, 1);
  data.setGeometry(0, program.window().childArea().height() / 2, 400, program.window().childArea().height() / 2);
  ASSERT_TRUE(kit::activate(data));
  ASSERT_TRUE(kit::clickCell(data.grid(), 1, 1));
  ASSERT_TRUE(kit::clickTool(program.window().toolbar(), "ID_Paste"));
  // The data window does not take the paste, so its cell keeps the text read before.
  EXPECT_EQ(data.grid().text(1, 1), name);

  // Into "p1" of output 2: the entry is taken as if typed, as "10%" typed into output 1's (the pair and its
  // differences, as the engine answers them, are the same for both).
  vexa::ui::Grid& list = summary.grid();
  ASSERT_TRUE(kit::activate(summary));
  // Typing into row 1 gives the reference: the paste into row 2 must then fill columns 9 to 14
  // with the same texts.
  ASSERT_TRUE(kit::typeIntoCell(list, 10, 1, "10%"));
  ASSERT_TRUE(kit::clickCell(list, 10, 2));
  ASSERT_TRUE(kit::clickTool(program.window().toolbar(), "ID_Paste"));
  for (int32_t col = 9; col <= 14; ++col) EXPECT_EQ(list.text(col, 2), list.text(col, 1)) << col;
  // The paste must reach the output's record as well as the grid. Row and output share their
  // number, as both count from 1.
  EXPECT_EQ(program.lists.outputs[2].SimPairs.at(1).lowPercent, program.lists.outputs[1].SimPairs.at(1).lowPercent);
  // Never into a read-only cell: the mean stays.
  const std::string mean = list.text(7, 2);
  ASSERT_TRUE(kit::clickCell(list, 7, 2));
  ASSERT_TRUE(kit::clickTool(program.window().toolbar(), "ID_Paste"));
  EXPECT_EQ(list.text(7, 2), mean);
}

}  // namespace
}  // namespace vxkrslts
