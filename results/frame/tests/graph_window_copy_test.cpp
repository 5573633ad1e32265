// The copy of a graph window: the definition with what it leaves alone, the chart data, the curve points of
// distribution graphs, the tornado display mode, and the windows' caption, place and visibility.
#include <gtest/gtest.h>

#include "graph_window_copy.h"
#include "result_windows_fixture.h"

namespace vxkrslts {
namespace {

// Checks copying at two levels: CopyGraphDefinition between two bare records, then
// CopyGraphDataAndDisplayNewGraph on windows opened through the fixture. The second takes no
// source argument: it works on the active window, so a test opens the graph to be copied just
// before the call. It returns the new graph's index, or -1 when the active window is no graph, and
// that index leads to both the copy's window and its record.
TEST(CopyGraphDefinition, OverlaysKeepTheirVariableAndOnlyTheCountedOnesTheirLook) {
  graphs::ResultGraphRecord from = graphs::newGraphRecord();
  from.overlayCount = 2;
  // Entry 3 lies past the count of 2 but is filled like the others, so the checks can tell what is
  // copied regardless of the count.
  for (int k = 1; k <= 3; ++k) from.overlays[k] = {1, 10 + k, k, int16_t(k), 2, 1, 0, 3};
  from.sheetTabName = "Sheet 2";
  from.zOrder = 4;
  from.summaryTickUnits = "Year";
  from.xIsDate = -1;
  from.sensitivityMeasure = 2;
  from.drawnTitle = "(x 1000)";
  from.mainTitle = "Profit";
  from.showMeans = -1;
  graphs::ResultGraphRecord to = graphs::newGraphRecord();
  // A name of its own in the target shows that the copy leaves the field alone, rather than
  // blanking it.
  to.sheetTabName = "Sheet 1";
  CopyGraphDefinition(from, to);
  EXPECT_EQ(to.mainTitle, "Profit");
  EXPECT_EQ(to.showMeans, -1);
  EXPECT_EQ(to.overlays[2].color, 2);
  // Past the count, only the reference arrives: variable 10 + 3 = 13 and simulation 3, while the
  // source's colour 3 stays behind as 0.
  EXPECT_EQ(to.overlays[3].variableIndex, 13);
  EXPECT_EQ(to.overlays[3].simIndex, 3);
  EXPECT_EQ(to.overlays[3].color, 0);
  EXPECT_EQ(to.overlays[3].curveStyle, 0);
  EXPECT_EQ(to.sheetTabName, "Sheet 1");
  EXPECT_EQ(to.zOrder, 0);
  EXPECT_EQ(to.summaryTickUnits, "");
  EXPECT_EQ(to.xIsDate, 0);
  EXPECT_EQ(to.sensitivityMeasure, 0);
  EXPECT_EQ(to.drawnTitle, "");
}

class GraphWindowCopyTest : public ResultWindowsTest {
 protected:
  // The results are filled in before the window is shown, and both before a test's body opens any
  // graph.
  GraphWindowCopyTest() {
    fillResults();
    showWindow();
  }
  // Shares its name with the namespace; a name before :: is looked up without regard to functions,
  // so graphs::kHistogram still compiles inside the tests.
  GraphWindows& graphs() { return program.graphWindows(); }
};

TEST_F(GraphWindowCopyTest, AGraphWindowIsKnownByItsKindTagAndVariable) {
  GraphWindow& graph = openGraph(graphs::kCumulativeAscending);
  ResultWindow& frame = *ChildFrame(graph);
  // The kind is a base plus the graph's index, so two graph windows never share one.
  EXPECT_EQ(frame.kind(), kFirstGraphWindow + graph.graphIndex());
  EXPECT_EQ(ResultWindowKindOf(frame), frame.kind());
  EXPECT_EQ(frame.property(kGraphVariableProperty).toInt(), 1);
  EXPECT_EQ(frame.property(kGraphTypeProperty).toInt(), graphs::kCumulativeAscending);
}

TEST_F(GraphWindowCopyTest, DistributionGraphWithOverlaysIsCopiedWholeIntoANewShownWindow) {
  GraphWindow& source = openGraph(graphs::kHistogram);
  graphs::ResultGraphRecord& record = graphs().definitions().record(source.graphIndex());
  record.overlayCount = 3;
  record.curvePoints.assign(5, std::vector<double>(graphs::kPointListSize + 1));
  // Every cell gets a value of its own, column 2 row 6 being 2006, so a swapped column or row
  // would show.
  for (std::size_t c = 1; c <= 4; ++c)
    for (std::size_t r = 1; r <= graphs::kPointListSize; ++r) record.curvePoints[c][r] = double(c * 1000 + r);
  for (int j = 1; j <= 3; ++j) record.overlays[j] = {1, 2, j, 0, 0, 0, graphs::kHistogram, 1};
  record.variableIndex = 1;
  record.delimiter1Percent = 20;
  record.delimiter2Percent = 70;
  record.xScalePower = 2;
  record.prevAutoScaleX = 0;  // a scale of the user's own
  source.statsTab = 2;
  ChildFrame(source)->setGeometry(30, 40, 420, 330);

  const int32_t n = CopyGraphDataAndDisplayNewGraph(program);
  // Stops the test here on -1, since the window looked up by n is dereferenced next.
  ASSERT_GT(n, source.graphIndex());
  GraphWindow& copy = *graphs().window(n);
  // The records move as the collection grows: both are looked up again.
  const graphs::ResultGraphRecord& copied = graphs().definitions().record(n);
  EXPECT_EQ(copied.curvePoints, graphs().definitions().record(source.graphIndex()).curvePoints);
  EXPECT_EQ(copied.curvePoints.size(), 5u);  // the graph's own column and three overlays, from 1
  EXPECT_EQ(copied.xScalePower, 2);
  EXPECT_EQ(copied.delimiter2Percent, 70);
  // The copy draws the kept points of every series, without asking the engine again.
  ASSERT_EQ(copy.control().setCount, 4);
  // A point's drawn value sits in the even rows: point 3 of set 2 is column 2, row 6, so 2006.
  for (int set = 1; set <= 4; ++set)
    for (int point = 1; point <= copy.control().pointCount; ++point)
      EXPECT_EQ(copy.control().value(set, point), copied.curvePoints[set][2 * point]) << set << "/" << point;
  EXPECT_EQ(copy.statsTab, 2);
  // The "Sens." page: the graph's output and each overlay a column (the regressions), after rank, cell and name.
  EXPECT_NE(copy.statsGrid().text(3, 1).find("Profit 1"), std::string::npos);
  // The highest column number, counted from 0: rank, cell and name take 0 to 2, the output and its
  // three overlays 3 to 6.
  EXPECT_EQ(copy.statsGrid().maxCols(), 2 + 4);
  EXPECT_EQ(ChildFrame(copy)->geometry(), QRect(30, 40, 420, 330));
  EXPECT_EQ(ChildFrame(copy)->windowTitle(), ChildFrame(source)->windowTitle());
  EXPECT_TRUE(ChildFrame(copy)->isVisible());
  EXPECT_TRUE(ChildFrame(source)->isHidden());
  EXPECT_EQ(graphs().definitions().currentGraph(), n);
  EXPECT_EQ(graphs().definitions().graphCount(), n);
  vexa::ui::testing::grabToPng(program.window(), "results_graph_window_copy");
}

TEST_F(GraphWindowCopyTest, TornadoKeepsItsDisplayModeAndSummaryGraphsCopyNoCurvePoints) {
  GraphWindow& tornado = openGraph(graphs::kSensitivityGraph);
  // Set on the window alone; the copy must carry it to the new window and into the new record's
  // sensitivityDisplayMode as well.
  tornado.displayMode = 2;
  const int32_t tornadoCopy = CopyGraphDataAndDisplayNewGraph(program);
  EXPECT_EQ(graphs().window(tornadoCopy)->displayMode, 2);
  EXPECT_EQ(graphs().definitions().record(tornadoCopy).sensitivityDisplayMode, 2);

  GraphWindow& summary = openGraph(graphs::kSummaryGraph);
  // Points are planted in the source, as an empty result would otherwise prove nothing.
  graphs().definitions().record(summary.graphIndex()).curvePoints.assign(2, std::vector<double>(409, 1.0));
  const int32_t summaryCopy = CopyGraphDataAndDisplayNewGraph(program);
  EXPECT_TRUE(graphs().definitions().record(summaryCopy).curvePoints.empty());
}

TEST_F(GraphWindowCopyTest, NothingIsCopiedWhenTheActiveWindowIsNoGraph) {
  // A report window becomes the active one and no graph was opened, so the count must still be 0
  // after the refused copy.
  openReportWindow(kSummaryWindow);
  EXPECT_EQ(CopyGraphDataAndDisplayNewGraph(program), -1);
  EXPECT_EQ(graphs().definitions().graphCount(), 0);
}

}  // namespace
}  // namespace vxkrslts
