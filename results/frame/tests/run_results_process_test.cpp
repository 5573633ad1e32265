// What the windows show of a run started from the toolbar over a real host: a run of two simulations listed
// simulation by simulation in the summary, detailed and data windows and grouped in the summary graph; the
// sheet tabs' windows forgotten when the model changed; a graph's statistics pane during a run; the graph
// fields of the toolbar as the user picks from their lists.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/tree_view.h>

#include "graph_window.h"
#include "main_window_process_fixture.h"
#include "result_views.h"
#include "variable_tree.h"

namespace vxkrslts {
namespace {

using vexa::charts::DrawCall;
using vexa::charts::DrawKind;

// The cells of a window's grids (those of this name, when one is given) that read `text`.
int CellsReading(QWidget& window, const std::string& text, const char* gridName = nullptr) {
  int found = 0;
  for (const vexa::ui::Grid* grid : window.findChildren<vexa::ui::Grid*>(gridName ? QString(gridName) : QString()))
    for (int32_t row = 0; row <= grid->maxRows(); ++row)
      for (int32_t col = 0; col <= grid->maxCols(); ++col)
        if (grid->text(col, row) == text) ++found;
  return found;
}

class RunResultsProcessTest : public MainWindowProcessTest {
 protected:
  // The example model with the range "Years" of two outputs, a fixed seed and these simulations.
  void prepareModel(int simulations) {
    openBookAndShowWindow();
    program_.window().resize(1280, 900);
    addRangeOutputs();
    defineName("VexaUseFixedSeed", "=TRUE");
    defineName("VexaFixedSeed", "=7");
    defineName("VexaNumSimulations", "=" + std::to_string(simulations));
  }
  void defineName(const std::string& name, const std::string& formula) {
    call(*get(*get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject(), "Names").toObject(), "Add",
         {name, formula});
  }
  void runToResults() {
    runFromToolbar({});
    ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); },
                          60000));
  }
  int32_t outputNamed(const std::string& name) {
    for (int32_t v = 1; v <= program_.lists.OutputCount; ++v)
      if (program_.lists.outputs[static_cast<std::size_t>(v)].Name == name) return v;
    return 0;
  }
  // A right-click on the tree's node and the entries of its pop-up menu (a sub-menu's after the entry that opens
  // it); the graph window now active.
  GraphWindow* fromTreePopup(const std::string& key, const std::vector<std::string>& entries) {
    vexa::ui::TreeView& tree = program_.window().tree();
    EXPECT_TRUE(vexa::ui::testing::selectTreeNode(tree, key, Qt::NoModifier, Qt::RightButton)) << key;
    for (const std::string& entry : entries) {
      QMenu* menu = vexa::ui::testing::shownPopupMenu();
      EXPECT_NE(menu, nullptr) << "no menu open for " << entry;
      if (!menu || !vexa::ui::testing::chooseMenuEntry(*menu, entry)) return nullptr;
    }
    vexa::ui::testing::settle();
    return dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  }
  std::vector<DrawCall> calls(GraphWindow& graph, DrawKind kind) {
    std::vector<DrawCall> found;
    for (const DrawCall& call : graph.control().server().log(graph.control().viewId()))
      if (call.kind == kind) found.push_back(call);
    return found;
  }
  std::vector<std::string> texts(GraphWindow& graph) {
    std::vector<std::string> found;
    for (const DrawCall& call : calls(graph, DrawKind::Text)) found.push_back(call.text);
    return found;
  }
  ResultWindow& report(ResultWindowKind kind) { return *program_.windows.reports[static_cast<int>(kind)]; }
  std::vector<std::string> shownCaptions() {
    std::vector<std::string> captions;
    for (QMdiSubWindow* child : program_.window().childArea().subWindowList())
      if (child->isVisible()) captions.push_back(child->windowTitle().toStdString());
    return captions;
  }
};

// A run of one simulation, the detailed window left on Tab 2; then a run of two: the summary, detailed and data
// windows list each output once per simulation, Tab 2 no longer brings back the old model's window, and the
// summary graph of the range from the tree's range node groups its outputs by simulation.
TEST_F(RunResultsProcessTest, ARunOfTwoSimulationsListsBothAndForgetsTheOldModelsWindows) {
  prepareModel(1);
  ASSERT_NO_FATAL_FAILURE(runToResults());
  vexa::ui::TabStrip& tabs = program_.window().sheetTabStrip();
  ASSERT_TRUE(vexa::ui::testing::clickTab(tabs, 1));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_NewDetailedStatisticsWindow"));
  ASSERT_TRUE(report(kDetailedWindow).shown());
  ASSERT_TRUE(vexa::ui::testing::clickTab(tabs, 0));
  EXPECT_EQ(CellsReading(report(kSummaryWindow), "Year 1", "InputList"), 1);

  defineName("VexaNumSimulations", "=2");
  ASSERT_NO_FATAL_FAILURE(runToResults());
  ASSERT_EQ(program_.SimulationCount, 2);
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_NewStatisticsWindow"));
  EXPECT_EQ(CellsReading(report(kSummaryWindow), "Year 1", "InputList"), 2) << "a row of each simulation";
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_NewDetailedStatisticsWindow"));
  EXPECT_EQ(CellsReading(report(kDetailedWindow), "Year 1"), 2) << "a column of each simulation";
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_NewDataWindow"));
  EXPECT_EQ(CellsReading(report(kDataWindow), "Year 1"), 2) << "a column of each simulation";

  // Tab 2 showed the detailed statistics of the model of one simulation: it shows nothing now.
  ASSERT_TRUE(vexa::ui::testing::clickTab(tabs, 1));
  EXPECT_TRUE(shownCaptions().empty()) << shownCaptions().front();
  ASSERT_TRUE(vexa::ui::testing::clickTab(tabs, 0));

  // The range node's pop-up: "Summary Graph" draws the range, each simulation's outputs a group of their own,
  // whatever output the summary list has chosen.
  vexa::ui::Grid& list = report(kSummaryWindow).grid();
  int32_t single = 0;
  for (int32_t row = 1; row <= list.maxRows() && single == 0; ++row)
    if (list.text(0, row).starts_with("Output") && list.text(1, row).rfind("Year", 0) != 0) single = row;
  ASSERT_GT(single, 0);
  // The windows arranged, and the summary window brought forward by its toolbar button.
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_Cascade"));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_NewStatisticsWindow"));
  ASSERT_TRUE(vexa::ui::testing::clickCell(list, 1, single));
  ASSERT_EQ(program_.lists.outputs[program_.windows.summarySelectedVariable].RangeNumber, 0);
  const int32_t first = outputNamed("Year 1");
  ASSERT_GT(first, 0);
  const std::string rangeNode = "r" + std::to_string(program_.lists.outputs[first].RangeNumber);
  GraphWindow* summary = fromTreePopup(rangeNode, {"Summary Graph"});
  ASSERT_NE(summary, nullptr);
  const graphs::ResultGraphRecord& r = GraphDefinition(program_, summary->graphIndex());
  EXPECT_EQ(r.graphType, graphs::kSummaryGraph);
  EXPECT_EQ(r.pointCount, 4) << "two outputs in each of two simulations";
  const std::vector<std::string> drawn = texts(*summary);
  for (const char* group : {"Sim#1", "Sim#2"})
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), group), drawn.end()) << group;
  EXPECT_EQ(ChildFrame(*summary)->windowTitle().toStdString().find("(Sim#"), std::string::npos)
      << "the graph of both simulations names neither";
  EXPECT_FALSE(program_.selection.useTreeVariable) << "the pop-up's variable is used once";
  vexa::ui::testing::settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(*ChildFrame(*summary), "vxkrslts_summary_graph_two_simulations").empty());
}

// A histogram showing its "Data" page when the next run starts shows its statistics page during the run, the
// strip and the pane alike, and the "Data" page can be chosen again after the run.
TEST_F(RunResultsProcessTest, AGraphOnItsDataPageShowsItsStatisticsDuringTheNextRun) {
  prepareModel(1);
  defineName("VexaNumIterations", "=3000");
  ASSERT_NO_FATAL_FAILURE(runToResults());
  GraphWindow* histogram = fromTreePopup("o" + std::to_string(outputNamed("Year 1")) + "_Year 1",
                                        {"Histogram", "Histogram"});
  ASSERT_NE(histogram, nullptr);
  ASSERT_TRUE(vexa::ui::testing::clickTab(histogram->statsTabs(), kDataPage));
  ASSERT_EQ(histogram->statsTab, kDataPage);

  ASSERT_NO_FATAL_FAILURE(startFromToolbar());
  EXPECT_EQ(histogram->statsTabs().activeTab(), kStatsPage);
  EXPECT_EQ(histogram->statsTab, kStatsPage) << "the pane shows the page its strip shows";
  EXPECT_FALSE(histogram->statsTabs().tabEnabled(kDataPage));
  EXPECT_EQ(histogram->statsGrid().text(0, 1), "Cell") << "the statistics page's rows";
  EXPECT_EQ(histogram->statsGrid().text(0, 2), "Minimum");
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 300000));
  ASSERT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Ready"; }, 60000));
  EXPECT_TRUE(histogram->statsTabs().tabEnabled(kDataPage));
}

// A histogram drawn, then the summary window in front: after the next run the toolbar shows no graph's fields,
// neither while the summary stays in front nor when the user brings it forward again; the histogram brought
// forward shows its own.
TEST_F(RunResultsProcessTest, AfterARunAReportWindowInFrontShowsNoGraphsFields) {
  prepareModel(1);
  ASSERT_NO_FATAL_FAILURE(runToResults());
  GraphWindow* histogram =
      fromTreePopup("o" + std::to_string(outputNamed("Year 1")) + "_Year 1", {"Histogram", "Histogram"});
  ASSERT_NE(histogram, nullptr);
  const vexa::ui::ToolbarModel& tools = program_.window().tools();
  ASSERT_FALSE(tools.tool("ID_X1")->text.empty()) << "the histogram's fields";
  const auto showsNoGraph = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const char* field : {"ID_X1", "ID_P1", "ID_X2", "ID_P2", "ID_XMin", "ID_XMax", "ID_GraphPoints"}) {
      EXPECT_EQ(tools.tool(field)->text, "") << field;
      EXPECT_FALSE(tools.tool(field)->enabled) << field;
    }
  };
  ResultWindow& summary = report(kSummaryWindow);
  ASSERT_TRUE(vexa::ui::testing::activate(summary));
  showsNoGraph("the summary brought forward");

  ASSERT_NO_FATAL_FAILURE(runToResults());
  vexa::ui::testing::settle();
  ASSERT_EQ(program_.window().childArea().activeSubWindow(), &summary);
  showsNoGraph("after the run");
  ASSERT_TRUE(vexa::ui::testing::activate(*ChildFrame(*histogram)));
  EXPECT_FALSE(tools.tool("ID_X1")->text.empty());
  EXPECT_TRUE(tools.tool("ID_X1")->enabled);
  ASSERT_TRUE(vexa::ui::testing::activate(summary));
  showsNoGraph("the summary brought forward again");
}

// The graph fields of the toolbar as the user picks from their lists: a number of bins chosen is drawn (a later
// Enter of the same number keeps it, another number replaces it), and "Cuml.Asc" on a histogram draws the
// solid ascending curve that the style tools then show ticked.
TEST_F(RunResultsProcessTest, ABinCountChosenFromTheListIsDrawnAndCumlAscTicksWhatItDraws) {
  prepareModel(1);
  ASSERT_NO_FATAL_FAILURE(runToResults());
  GraphWindow* histogram = fromTreePopup("o" + std::to_string(outputNamed("Year 1")) + "_Year 1",
                                         {"Histogram", "Histogram"});
  ASSERT_NE(histogram, nullptr);
  const graphs::ResultGraphRecord& r = GraphDefinition(program_, histogram->graphIndex());
  // The bars: the curve's boxes standing on the plot's bottom.
  const auto bars = [&] {
    std::size_t found = 0;
    for (const DrawCall& box : calls(*histogram, DrawKind::Box2D))
      if (box.colour == r.curveColor && std::fabs(box.y - histogram->control().plotBottom()) < 1e-9) ++found;
    return found;
  };
  vexa::ui::Toolbar& toolbar = program_.window().toolbar();
  ASSERT_NE(r.binCount, 40);
  ASSERT_TRUE(vexa::ui::testing::chooseComboEntry(toolbar, "ID_GraphPoints", 1));  // "40"
  vexa::ui::testing::settle();
  EXPECT_EQ(r.binCount, 40);
  EXPECT_EQ(bars(), 40u);
  ASSERT_TRUE(vexa::ui::testing::typeIntoTool(toolbar, "ID_GraphPoints", "40"));
  vexa::ui::testing::settle();
  EXPECT_EQ(bars(), 40u);
  ASSERT_TRUE(vexa::ui::testing::typeIntoTool(toolbar, "ID_GraphPoints", "25"));
  vexa::ui::testing::settle();
  EXPECT_EQ(bars(), 25u);

  ASSERT_TRUE(vexa::ui::testing::chooseComboEntry(toolbar, "ID_GraphTypeDropdown", 1));  // "Cuml.Asc"
  vexa::ui::testing::settle();
  EXPECT_EQ(r.graphType, graphs::kCumulativeAscending);
  EXPECT_FALSE(calls(*histogram, DrawKind::PolyFill).empty()) << "a solid curve";
  const vexa::ui::ToolbarModel& tools = program_.window().tools();
  EXPECT_TRUE(tools.tool("ID_GraphCumulAscendArea")->checked);
  EXPECT_FALSE(tools.tool("ID_CumulAscendLine")->checked);
  EXPECT_FALSE(tools.tool("ID_GraphHisto")->checked);
  EXPECT_FALSE(vexa::ui::testing::grabToPng(*ChildFrame(*histogram), "vxkrslts_cumulative_from_histogram").empty());
}

}  // namespace
}  // namespace vxkrslts
