// The sensitivity and scenario windows and the tornado graph after a run in a real host of a book whose
// structure the test chose: output "Sum" is 5 A1 - 3 B1 + C1 of three independent standard normal inputs, and
// D1 (uniform) does not enter it (the inputs marked to have their samples kept); output "Tail" reaches its top tenth only when D1 is above 0.88. Everything is
// reached as the user reaches it: the report tools, the windows' lists, a definition typed into the scenario
// grid, the tree's pop-up menu and the graph window's pane tabs. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMdiArea>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>

#include <vexa/ui/clipboard.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/user_input.h>

#include "graph_server.h"
#include "main_window_process_fixture.h"
#include "analysis_windows.h"
#include "output_list.h"
#include "result_views.h"
#include "statistics_windows.h"

namespace vxkrslts {
namespace {

using vexa::charts::DrawCall;
using vexa::charts::DrawKind;

class AnalysisWindowsProcessTest : public MainWindowProcessTest {
 protected:
  // A book of three standard normal inputs A1 to C1 and a uniform D1 (their samples kept) and the outputs that
  // follow them in its first row, open in the host with this program's window over it.
  void openBook(const std::string& outputs) {
    const auto book = folder_ / "known.csv";
    {
      std::ofstream model(book);
      const std::string normal = "\"=VexaNormal(0,1,VexaCollect())\",";
      model << normal << normal << normal << "\"=VexaUniform(0,1,VexaCollect())\"," << outputs << "\n";
    }
    excel_ = vexa::automation::createObject("Excel.Application");
    call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});
    giveLiveRunSettings("known.csv");
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowResultsWindow"}), Variant(true));
    ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 60000));
    program_.window().resize(1280, 900);
  }
  void runKnownBook() {
    ASSERT_NO_FATAL_FAILURE(
        openBook(R"x("=VexaOutput(""Sum"")+5*A1-3*B1+C1","=VexaOutput(""Tail"")+IF(D1>0.88,10,0)+0.1*D1")x"));
    ASSERT_NO_FATAL_FAILURE(runFromToolbar({}));
    ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && program_.resultsAvailable != 0; }, 120000));
    ASSERT_EQ(program_.lists.OutputCount, 2);
    ASSERT_EQ(program_.lists.InputCount, 4);
  }
  // Output "Driven" is A1, an input whose samples the run does not keep; B1 and C1 are kept and do not enter it.
  // 100 iterations from a fixed seed, whose chance correlations of B1 and C1 with the output stay below the 5 %
  // level (0.197).
  void runBookDrivenByAnUncollectedInput() {
    const auto book = folder_ / "uncollected.csv";
    {
      std::ofstream model(book);
      model << R"x("=VexaNormal(0,1)","=VexaNormal(0,1,VexaCollect())","=VexaNormal(0,1,VexaCollect())",)x"
            << R"x("=VexaOutput(""Driven"")+A1")x" << "\n";
    }
    excel_ = vexa::automation::createObject("Excel.Application");
    call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});
    const auto names = get(*get(*excel_, "Workbooks", {"uncollected.csv"}).toObject(), "Names").toObject();
    for (const auto& [name, formula] :
         {std::pair<std::string, std::string>{"VexaHasSettings", "=TRUE"}, {"VexaNumIterations", "=100"},
          {"VexaUseFixedSeed", "=TRUE"}, {"VexaFixedSeed", "=7"}})
      call(*names, "Add", {name, formula});
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowResultsWindow"}), Variant(true));
    ASSERT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 60000));
    program_.window().resize(1280, 900);
    ASSERT_NO_FATAL_FAILURE(runFromToolbar({}));
    ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && program_.resultsAvailable != 0; }, 120000));
    ASSERT_EQ(program_.lists.OutputCount, 1);
    ASSERT_EQ(program_.lists.InputCount, 2);
    ASSERT_EQ(program_.IterationCount, 100);
  }
  int32_t output(const std::string& name) {
    for (int32_t o = 1; o <= program_.lists.OutputCount; ++o)
      if (program_.lists.outputs[static_cast<std::size_t>(o)].Name.find(name) != std::string::npos) return o;
    return 0;
  }
  QComboBox& list(ResultWindow& window, const char* name) {
    QComboBox* found = window.report()->findChild<QComboBox*>(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }
  void shootWindow(QWidget& window, const std::string& name) {
    vexa::ui::testing::settle();
    EXPECT_FALSE(vexa::ui::testing::grabToPng(window, name).empty());
  }
  // Answers the modal "Sensitivity" dialog that the next command opens: the measure's option, then OK, or Cancel.
  void answerGraphTypeDialog(const char* option, bool accept) {
    QTimer::singleShot(0, [this, option, accept] {
      ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 60000));
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialogCaption_ = dialog->windowTitle().toStdString();
      auto* choice = dialog->findChild<QRadioButton*>(option);
      ASSERT_NE(choice, nullptr) << dialogCaption_;
      choice->setChecked(true);
      shootWindow(*dialog, "vxkrslts_sensitivity_graph_type");
      accept ? dialog->accept() : dialog->reject();
    });
  }
  std::vector<GraphWindow*> graphsOpen() {
    std::vector<GraphWindow*> open;
    for (const int32_t index : program_.graphWindows().definitions().liveGraphs())
      if (GraphWindow* graph = program_.graphWindows().window(index); graph && index > 0) open.push_back(graph);
    return open;
  }
  std::vector<DrawCall> calls(GraphWindow& graph, DrawKind kind) {
    std::vector<DrawCall> found;
    for (const DrawCall& call : graph.control().server().log(graph.control().viewId()))
      if (call.kind == kind) found.push_back(call);
    return found;
  }

  std::string dialogCaption_;
};

TEST_F(AnalysisWindowsProcessTest, SensitivityScenariosAndTornadoOfABookOfKnownStructure) {
  ASSERT_NO_FATAL_FAILURE(runKnownBook());
  const int32_t sum = output("Sum"), tail = output("Tail");
  ASSERT_GT(sum, 0);
  ASSERT_GT(tail, 0);
  MainWindow& window = program_.window();

  // The sensitivity window from its tool: the inputs in the weights' order, near the analytic values.
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_NewSensitivityWindow"));
  ResultWindow& sensitivity = report(kSensitivityWindow);
  ASSERT_TRUE(sensitivity.shown());
  vexa::ui::Grid& grid = sensitivity.grid();
  ASSERT_EQ(grid.maxRows(), 5);
  ASSERT_EQ(grid.maxCols(), 2 * 2 + 4);
  QComboBox& outputs = list(sensitivity, "OutputList");
  ASSERT_EQ(outputs.count(), 2);
  // Its lists stand above the grid.
  const auto top = [](QWidget& control, ResultWindow& in) { return control.mapTo(in.report(), QPoint(0, 0)).y(); };
  EXPECT_LT(top(list(sensitivity, "DisplayMode"), sensitivity), top(grid, sensitivity));
  EXPECT_LT(top(outputs, sensitivity), top(list(sensitivity, "DisplayMode"), sensitivity));
  outputs.setCurrentIndex(sum - 1);
  const double weights[] = {5, -3, 1, 0};
  const char* cells[] = {"A1", "B1", "C1", "D1"};
  const int regression = 2 * (sum - 1) + 4, correlation = regression + 1;
  const SensitivityAnalysis& analysis = Views(program_).sensitivity;
  for (int row = 1; row <= 4; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(grid.text(1, row), cells[row - 1]);
    const double b = weights[row - 1] / std::sqrt(35.0);
    // Within four standard errors of a run of 100 iterations, whose sampled inputs are correlated by chance
    // (the engine-level test looks closer).
    EXPECT_NEAR(analysis.cellValue(grid.text(regression, row)), b, 0.2);
    EXPECT_NEAR(analysis.cellValue(grid.text(correlation, row)), 6 / std::numbers::pi * std::asin(b / 2),
                4 / std::sqrt(double(program_.IterationCount)));
  }
  EXPECT_FALSE(grid.colHidden(regression));
  EXPECT_TRUE(grid.colHidden(correlation)) << "the window opens on regressions";
  list(sensitivity, "DisplayMode").setCurrentIndex(2);
  EXPECT_FALSE(grid.colHidden(correlation));
  shootWindow(sensitivity, "vxkrslts_sensitivity_window");

  // The grid's pop-up stays open; Ctrl+C copies the block the user selected with its heading line, as Edit ›
  // Copy does. The window as the user makes it, tall enough for every row.
  namespace kit = vexa::ui::testing;
  sensitivity.setGeometry(window.childArea().viewport()->rect());
  kit::settle();
  QMenu* popup = kit::rightClickCell(grid, regression, 2);
  ASSERT_NE(popup, nullptr) << "the sensitivity grid's pop-up";
  popup->close();
  ASSERT_TRUE(kit::clickCell(grid, regression, 1));
  ASSERT_TRUE(kit::clickCell(grid, correlation, 3, Qt::LeftButton, Qt::ShiftModifier));
  ASSERT_TRUE(kit::chooseMenu(window, "Edit › Copy"));
  const std::string copied = vexa::ui::clipboardText();
  std::string block;
  for (int row = 1; row <= 3; ++row) block += grid.text(regression, row) + "\t" + grid.text(correlation, row) + "\t\r";
  EXPECT_EQ(copied.rfind("Rank Inputs for Output ", 0), 0u) << copied;
  EXPECT_EQ(copied.substr(copied.find('\r') + 1), block);
  vexa::ui::setClipboardText("");
  ASSERT_TRUE(kit::pressKey(QKeySequence::Copy));
  EXPECT_EQ(vexa::ui::clipboardText(), copied);

  // The scenario window: ">90%" of Tail names D1, with a high percentile.
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_NewScenariosWindow"));
  ResultWindow& scenarios = report(kScenariosWindow);
  ASSERT_TRUE(scenarios.shown());
  vexa::ui::Grid& scenarioGrid = scenarios.grid();
  EXPECT_LT(top(list(scenarios, "DisplayMode"), scenarios), top(scenarioGrid, scenarios));
  const int32_t percentile = 9 * (tail - 1) + 3 * 3 + 1;
  EXPECT_EQ(scenarioGrid.text(percentile, 1), ">90%");
  EXPECT_NE(scenarioGrid.text(percentile, 0).find("Percentile"), std::string::npos);
  const std::string driver = scenarioGrid.text(percentile, 5);
  ASSERT_NE(driver, "--");
  EXPECT_GT(Views(program_).texts.textToDouble(driver.substr(0, driver.size() - 1)), 85);
  EXPECT_FALSE(scenarioGrid.colHidden(percentile));
  EXPECT_TRUE(scenarioGrid.colHidden(percentile - 1)) << "percentile medians first";
  list(scenarios, "DisplayMode").setCurrentIndex(3);
  EXPECT_FALSE(scenarioGrid.colHidden(percentile - 1));
  shootWindow(scenarios, "vxkrslts_scenario_window");
  // Ctrl+C in the scenario grid copies the block the user selected, under the window's heading line.
  ASSERT_TRUE(kit::activate(scenarios));
  ASSERT_TRUE(kit::clickCell(scenarioGrid, percentile - 1, 1));
  ASSERT_TRUE(kit::clickCell(scenarioGrid, percentile, 2, Qt::LeftButton, Qt::ShiftModifier));
  vexa::ui::setClipboardText("");
  ASSERT_TRUE(kit::pressKey(QKeySequence::Copy));
  std::string scenarioBlock;
  for (int row = 1; row <= 2; ++row)
    scenarioBlock += scenarioGrid.text(percentile - 1, row) + "\t" + scenarioGrid.text(percentile, row) + "\t\r";
  const std::string scenarioCopy = vexa::ui::clipboardText();
  EXPECT_EQ(scenarioCopy.rfind("Display Groups of Input Values Causing Output Scenarios Using ", 0), 0u)
      << scenarioCopy;
  EXPECT_EQ(scenarioCopy.substr(scenarioCopy.find('\r') + 1), scenarioBlock);
  // A definition typed into the first row: a wrong one is refused with the warning, a right one computed.
  ASSERT_TRUE(kit::activate(scenarios));
  ASSERT_TRUE(kit::typeIntoCell(scenarioGrid, percentile, 1, "90%"));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "90% is not a valid scenario entry.  Please re-enter!");
  EXPECT_EQ(program_.lists.outputs[static_cast<std::size_t>(tail)].ScenarioText[3], ">90%");
  EXPECT_EQ(scenarioGrid.text(percentile, 1), ">90%");
  ASSERT_TRUE(kit::typeIntoCell(scenarioGrid, percentile, 1, ">=95%"));
  EXPECT_EQ(program_.lists.outputs[static_cast<std::size_t>(tail)].ScenarioText[3], ">=95%");
  EXPECT_EQ(scenarios.grid().text(percentile, 1), ">=95%");
  EXPECT_NE(scenarios.grid().text(percentile, 5), "--");

  // A definition typed into the detailed grid's "Scenario #1" works the scenarios out again: the scenario window
  // shows it with the inputs of Tail's bottom tenth, where D1 lies low.
  ASSERT_TRUE(kit::clickTool(window.toolbar(), "ID_NewDetailedStatisticsWindow"));
  ResultWindow& detailed = report(kDetailedWindow);
  ASSERT_TRUE(detailed.shown());
  ASSERT_TRUE(kit::activate(detailed));
  detailed.grid().scrollToCell(tail, 36);
  ASSERT_TRUE(kit::typeIntoCell(detailed.grid(), tail, 36, "<10%"));
  EXPECT_EQ(program_.lists.outputs[static_cast<std::size_t>(tail)].ScenarioText[1], "<10%");
  const int32_t lowPercentile = 9 * (tail - 1) + 3 + 1;
  EXPECT_EQ(scenarioGrid.text(lowPercentile, 1), "<10%");
  const std::string low = scenarioGrid.text(lowPercentile, 5);
  ASSERT_NE(low, "--");
  EXPECT_LT(Views(program_).texts.textToDouble(low.substr(0, low.size() - 1)), 50);

  // A tornado graph from the tree's pop-up: its bars are the window's ranking, top rank on top.
  list(sensitivity, "DisplayMode").setCurrentIndex(0);
  vexa::ui::TreeView& tree = window.tree();
  const std::string key = "o" + std::to_string(sum) + "_" + program_.lists.outputs[static_cast<std::size_t>(sum)].Name;
  ASSERT_TRUE(vexa::ui::testing::selectTreeNode(tree, key, Qt::NoModifier, Qt::RightButton));
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_GraphTornado"));
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  vexa::ui::testing::settle();
  auto* graph = dynamic_cast<GraphWindow*>(ActiveResultContent(window.childArea()));
  ASSERT_NE(graph, nullptr);
  const graphs::ResultGraphRecord& r = GraphDefinition(program_, graph->graphIndex());
  EXPECT_EQ(r.graphType, graphs::kSensitivityGraph);
  EXPECT_EQ(ChildFrame(*graph)->windowTitle().toStdString(), "Regression Sensitivity Graph - Cell E1");
  std::vector<double> ranked;  // the window's values, first rank first, those that make a bar
  for (int row = 1; row <= 4; ++row)
    if (const double v = analysis.cellValue(grid.text(regression, row)); v != 0) ranked.push_back(v);
  std::vector<DrawCall> bars = calls(*graph, DrawKind::Box3D);
  ASSERT_EQ(bars.size(), ranked.size());
  std::sort(bars.begin(), bars.end(), [](const DrawCall& a, const DrawCall& b) { return a.y > b.y; });
  const vexa::charts::GraphControl& c = graph->control();
  const auto viewX = [&](double v) { return c.plotLeft() + c.plotWidth() * (v - r.xMin) / (r.xMax - r.xMin); };
  for (std::size_t b = 0; b < bars.size(); ++b) {
    EXPECT_NEAR(bars[b].x, viewX(std::min(ranked[b], 0.0)), 1e-3) << "bar " << b;
    EXPECT_NEAR(bars[b].x + bars[b].x2, viewX(std::max(ranked[b], 0.0)), 1e-3) << "bar " << b;
  }
  // Its pane opens on the "Sens." page with the window's regression column.
  EXPECT_EQ(graph->statsTab, kSensitivityPage);
  vexa::ui::Grid& pane = graph->statsGrid();
  EXPECT_EQ(pane.text(3, 2), grid.text(regression, 1));
  EXPECT_EQ(pane.text(1, 2), "A1");
  shootWindow(*ChildFrame(*graph), "vxkrslts_tornado_graph");

  // The "Scen." and "Data" pages of the pane, each clicked.
  ASSERT_TRUE(vexa::ui::testing::activate(*ChildFrame(*graph)));
  ASSERT_TRUE(vexa::ui::testing::clickTab(graph->statsTabs(), kScenarioPage));
  EXPECT_EQ(pane.text(2, 2), "Scenario=");
  shootWindow(*ChildFrame(*graph), "vxkrslts_tornado_scenario_page");
  ASSERT_TRUE(vexa::ui::testing::clickTab(graph->statsTabs(), kDataPage));
  ASSERT_EQ(pane.maxRows(), program_.IterationCount + 1);
  const std::string first = Views(program_).engine.dataText(1, 0, sum - 1, 1);
  EXPECT_EQ(pane.text(1, 2) + "\r", first);

  // Correlation on the "Sens." page makes the graph a correlation tornado.
  ASSERT_TRUE(vexa::ui::testing::clickTab(graph->statsTabs(), kSensitivityPage));
  ASSERT_TRUE(vexa::ui::testing::chooseComboEntry(graph->sensitivityModes(), 1));
  EXPECT_EQ(GraphDefinition(program_, graph->graphIndex()).sensitivityMeasure, 2);
  EXPECT_EQ(ChildFrame(*graph)->windowTitle().toStdString(), "Correlation Sensitivity Graph - Cell E1");
  shootWindow(*ChildFrame(*graph), "vxkrslts_tornado_correlation");

  // The graph server's tornado request of the second kind: a correlation tornado in its work graph.
  GraphServer server(program_);
  SingleGraphRequest q;
  q.varIndex = sum;
  q.graphType = 4;
  q.graphXLFormat = 1;
  q.graphWidth = 400;
  q.graphHeight = 250;
  ASSERT_TRUE(server.graphSingleResult(q));
  EXPECT_EQ(GraphDefinition(program_, 0).graphType, graphs::kSensitivityGraph);
  EXPECT_EQ(GraphDefinition(program_, 0).sensitivityMeasure, 2);
  GraphWindow& work = *program_.graphWindows().window(0);
  std::size_t correlated = 0;
  // A bar for each input whose correlation is significant (at the 5 % level over the run's 100 iterations).
  for (int row = 1; row <= 4; ++row)
    correlated += analysis.significant(analysis.cellValue(grid.text(correlation, row)), true) ? 1 : 0;
  EXPECT_GE(correlated, 2u) << "A1 and B1 drive Sum";
  EXPECT_EQ(calls(work, DrawKind::Box3D).size(), correlated);
}

// The sensitivity view of the summary window: its Graph command asks for the measure, a row chosen in its
// list ranks that output by regression in the sensitivity window, a pop-up selection of the list makes both
// graphs of the window's "Regression & Correlation", and a graph's pane leaves the window as it found it.
TEST_F(AnalysisWindowsProcessTest, SensitivityGraphsFromTheSummaryWindowAndItsSelection) {
  ASSERT_NO_FATAL_FAILURE(runKnownBook());
  const int32_t sum = output("Sum"), tail = output("Tail");
  ASSERT_GT(sum, 0);
  ASSERT_GT(tail, 0);
  MainWindow& window = program_.window();
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_NewSensitivityWindow"));
  ResultWindow& sensitivity = report(kSensitivityWindow);
  vexa::ui::Grid& grid = sensitivity.grid();
  QComboBox& outputs = list(sensitivity, "OutputList");
  QComboBox& modes = list(sensitivity, "DisplayMode");
  outputs.setCurrentIndex(sum - 1);
  // The corner names the output ranked, on screen too.
  EXPECT_EQ(grid.text(0, 0), "Rank\n for \nE1");
  auto* corner = grid.findChild<QLabel*>("corner");
  ASSERT_NE(corner, nullptr);
  EXPECT_TRUE(corner->isVisible());
  EXPECT_GE(corner->height(), corner->sizeHint().height() - 2) << "every line of the corner shows";

  // The Graph command: the dialog's "Correlation" makes a correlation tornado of the window's output.
  const std::size_t before = graphsOpen().size();
  answerGraphTypeDialog("Spider", true);
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_GraphNow"));
  vexa::ui::testing::settle();
  EXPECT_EQ(dialogCaption_, "Sensitivity");
  ASSERT_EQ(graphsOpen().size(), before + 1);
  auto* graph = dynamic_cast<GraphWindow*>(ActiveResultContent(window.childArea()));
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(GraphDefinition(program_, graph->graphIndex()).sensitivityMeasure, 2);
  EXPECT_EQ(ChildFrame(*graph)->windowTitle().toStdString(), "Correlation Sensitivity Graph - Cell E1");
  // Cancelled, it makes nothing.
  answerGraphTypeDialog("Sensitivity", false);
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_GraphNow"));
  vexa::ui::testing::settle();
  EXPECT_EQ(graphsOpen().size(), before + 1);

  // A graph's pane ranks the grid for its own output; the window's list and ranking come back afterwards.
  outputs.setCurrentIndex(tail - 1);
  const std::string tailRanking = grid.text(2, 1) + grid.text(2, 2) + grid.text(2, 3) + grid.text(2, 4);
  ASSERT_TRUE(vexa::ui::testing::activate(*ChildFrame(*graph)));
  ASSERT_TRUE(vexa::ui::testing::clickTab(graph->statsTabs(), kStatsPage));
  ASSERT_TRUE(vexa::ui::testing::clickTab(graph->statsTabs(), kSensitivityPage));
  EXPECT_EQ(graph->statsGrid().text(1, 2), "A1") << "the pane is ranked for Sum";
  EXPECT_EQ(outputs.currentIndex(), tail - 1);
  EXPECT_EQ(grid.text(0, 0), "Rank\n for \nF1");
  EXPECT_EQ(grid.text(2, 1) + grid.text(2, 2) + grid.text(2, 3) + grid.text(2, 4), tailRanking);

  // A row of the summary list chosen in the sensitivity view: that output ranked by regression.
  ResultWindow& summary = report(kSummaryWindow);
  ASSERT_TRUE(summary.shown());
  modes.setCurrentIndex(2);
  ASSERT_TRUE(vexa::ui::testing::activate(summary.grid()));
  ASSERT_TRUE(vexa::ui::testing::clickCell(summary.grid(), 1, tail));
  ASSERT_TRUE(vexa::ui::testing::clickCell(summary.grid(), 1, sum));
  EXPECT_EQ(outputs.currentIndex(), sum - 1);
  EXPECT_EQ(modes.currentIndex(), 0) << "Regression";
  EXPECT_EQ(program_.windows.summarySelectedVariable, sum);

  // The summary window's hidden output list follows the row; its own current row is the output that the
  // sensitivity view computes again.
  vexa::ui::Grid& outputList = OutputList(program_);
  EXPECT_FALSE(outputList.isVisible());
  EXPECT_EQ(outputList.text(1, sum), program_.lists.outputs[static_cast<std::size_t>(sum)].Name);
  EXPECT_EQ(outputList.activeRow(), sum);
  outputList.setActiveCell(1, tail);
  EXPECT_EQ(outputs.currentIndex(), tail - 1);
  EXPECT_TRUE(outputList.isCellSelected(2, tail));
  // A pass over every output starts both lists of the summary window on their first row, a statistics pass
  // the summary list's first cell.
  RefillSensitivityWindow(program_, sensitivity);
  EXPECT_EQ(outputList.activeRow(), 1);
  EXPECT_TRUE(summary.grid().isCellSelected(3, 1));
  summary.grid().setActiveCell(9, 2);
  FillSummaryWindow(program_, summary);

  // The list's pop-up on Sum's row with the window showing both measures: both tornado graphs of Sum.
  modes.setCurrentIndex(2);
  const std::size_t beforeBoth = graphsOpen().size();
  window.childArea().setActiveSubWindow(&summary);
  summary.grid().selectBlock(-1, sum, -1, sum);
  ASSERT_TRUE(vexa::ui::testing::clickCell(summary.grid(), 1, sum, Qt::RightButton));
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_GraphTornado"));
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  vexa::ui::testing::settle();
  const std::vector<GraphWindow*> open = graphsOpen();
  ASSERT_EQ(open.size(), beforeBoth + 2);
  std::vector<int16_t> measures;
  for (std::size_t k = beforeBoth; k < open.size(); ++k) {
    const graphs::ResultGraphRecord& r = GraphDefinition(program_, open[k]->graphIndex());
    measures.push_back(r.sensitivityMeasure);
    EXPECT_EQ(r.variableNumber, sum);
    // Windows of one caption are numbered after a colon.
    EXPECT_TRUE(ChildFrame(*open[k])->windowTitle().startsWith(r.sensitivityMeasure == 2 ? "Correlation" : "Regression"));
  }
  std::sort(measures.begin(), measures.end());
  EXPECT_EQ(measures, (std::vector<int16_t>{1, 2}));
  shootWindow(window, "vxkrslts_tornado_both_graphs");

  // Sum's correlation column chosen by its heading in the sensitivity window: its tornado graph is a correlation
  // one. A graph's "Sens." page shown in between ranks the window for the graph's output and back: the column
  // chosen stays the selection (it became both of Sum's columns, and two graphs, when a graph's redraw after a
  // resize refilled its page in between).
  modes.setCurrentIndex(2);
  ASSERT_TRUE(vexa::ui::testing::activate(sensitivity));
  // The window opened at a usable height within the area, under the other windows: its cells are in reach.
  EXPECT_GE(sensitivity.height(), window.childArea().height() / 2 - 1);
  const int correlationColumn = 2 * (sum - 1) + 5;
  ASSERT_TRUE(vexa::ui::testing::clickCell(grid, correlationColumn, 0));
  const vexa::ui::GridBlock chosen{correlationColumn, -1, correlationColumn, -1};
  ASSERT_EQ(grid.selectedBlock(), chosen);
  GraphWindow& tornado = *open.back();
  ASSERT_TRUE(vexa::ui::testing::activate(*ChildFrame(tornado)));
  ASSERT_TRUE(vexa::ui::testing::clickTab(tornado.statsTabs(), kStatsPage));
  ASSERT_TRUE(vexa::ui::testing::clickTab(tornado.statsTabs(), kSensitivityPage));
  ASSERT_TRUE(vexa::ui::testing::activate(sensitivity));
  EXPECT_EQ(grid.selectedBlock(), chosen);
  ASSERT_TRUE(vexa::ui::testing::clickCell(grid, correlationColumn, 1, Qt::RightButton));
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_GraphTornado"));
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  vexa::ui::testing::settle();
  ASSERT_EQ(graphsOpen().size(), open.size() + 1);
  const graphs::ResultGraphRecord& fromColumn = GraphDefinition(program_, graphsOpen().back()->graphIndex());
  EXPECT_EQ(fromColumn.sensitivityMeasure, 2);
  EXPECT_EQ(fromColumn.variableNumber, sum);
}

// An output that no kept input explains: the sensitivity window ranks no input (by regression or correlation)
// and says why, and a tornado graph is refused with the same words.
TEST_F(AnalysisWindowsProcessTest, AnOutputNoKeptInputExplainsHasNoSignificantInputsAndSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(runBookDrivenByAnUncollectedInput());
  MainWindow& window = program_.window();
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_NewSensitivityWindow"));
  ResultWindow& sensitivity = report(kSensitivityWindow);
  ASSERT_TRUE(sensitivity.shown());
  vexa::ui::Grid& grid = sensitivity.grid();
  ASSERT_EQ(grid.maxRows(), 3);
  const SensitivityAnalysis& analysis = Views(program_).sensitivity;
  for (int row = 1; row <= 2; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(grid.text(4, row), "0") << "the regression takes no input";
    EXPECT_LT(std::fabs(analysis.cellValue(grid.text(5, row))), 0.197) << "the fixed seed's chance correlation";
  }
  auto* note = sensitivity.findChild<QLabel*>("SignificanceNote");
  ASSERT_NE(note, nullptr);
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE("display mode " + std::to_string(mode));
    list(sensitivity, "DisplayMode").setCurrentIndex(mode);
    vexa::ui::testing::settle();
    for (int row = 1; row <= 2; ++row) EXPECT_EQ(grid.text(0, row), "") << "row " << row << " has no rank";
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith("No collected input explains D1 / ")) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(": no input enters the stepwise regression (R-Squared 0) and no rank "
                                      "correlation reaches 0.197, the 5% significance level over 100 iterations."))
        << note->text().toStdString();
  }
  // A small window, made shorter by dragging its lower edge up: the grid gives way, and the note shows whole,
  // every line above the window's lower edge.
  sensitivity.resize(395, 283);
  vexa::ui::testing::settle();
  const QPoint edge(sensitivity.width() / 2, sensitivity.height() - 2);
  ASSERT_TRUE(vexa::ui::testing::dragMouse(sensitivity, edge, edge - QPoint(0, 80)));
  vexa::ui::testing::settle();
  EXPECT_LT(sensitivity.height(), 283) << "the drag made the window shorter";
  const int wanted = note->heightForWidth(note->contentsRect().width() + note->contentsMargins().left() +
                                          note->contentsMargins().right());
  EXPECT_GE(note->height(), wanted) << note->height() << " < " << wanted;
  EXPECT_LE(note->mapTo(&sensitivity, QPoint(0, note->height())).y(), sensitivity.height());
  shootWindow(sensitivity, "vxkrslts_sensitivity_nothing_significant");

  // The tornado graph from the tree's pop-up is refused, saying why.
  const std::size_t before = graphsOpen().size();
  const std::size_t told = boxes_.shown().size();
  vexa::ui::TreeView& tree = window.tree();
  const std::string key = "o1_" + program_.lists.outputs[1].Name;
  ASSERT_TRUE(vexa::ui::testing::selectTreeNode(tree, key, Qt::NoModifier, Qt::RightButton));
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_GraphTornado"));
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  vexa::ui::testing::settle();
  EXPECT_EQ(graphsOpen().size(), before);
  ASSERT_EQ(boxes_.shown().size(), told + 1);
  EXPECT_EQ(boxes_.shown().back().text.rfind(
                "Can't graph...\r\rToo few significant variables!!\r\rNo collected input explains D1 / ", 0),
            0u)
      << boxes_.shown().back().text;
}

// A tornado graph's "Sens." page shown through a run with real-time results follows the run: early in it the
// page shows the regression of the iterations done by then, and after it the R-squared and coefficients of the
// Sensitivity window opened afterwards, its bars drawn from the new ranking. The output is not linear in its
// inputs, so that the figures move.
TEST_F(AnalysisWindowsProcessTest, AGraphsSensitivityPageFollowsALiveRunToTheFiguresOfTheWindowOpenedAfterIt) {
  ASSERT_NO_FATAL_FAILURE(openBook(R"x("=VexaOutput(""Mixed"")+A1+B1*B1+C1*D1")x"));
  // A fixed seed: whether the first run's iterations make an input significant depends on the samples.
  const auto names = get(*get(*excel_, "Workbooks", {"known.csv"}).toObject(), "Names").toObject();
  call(*names, "Add", {"VexaUseFixedSeed", "=TRUE"});
  call(*names, "Add", {"VexaFixedSeed", "=7"});
  ASSERT_NO_FATAL_FAILURE(runFromToolbar({}));
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && program_.resultsAvailable != 0; }, 120000));
  ASSERT_EQ(program_.lists.OutputCount, 1);
  MainWindow& window = program_.window();
  const std::string key = "o1_" + program_.lists.outputs[1].Name;
  ASSERT_TRUE(vexa::ui::testing::selectTreeNode(window.tree(), key, Qt::NoModifier, Qt::RightButton));
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_GraphTornado"));
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  vexa::ui::testing::settle();
  auto* graph = dynamic_cast<GraphWindow*>(ActiveResultContent(window.childArea()));
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->statsTab, kSensitivityPage);
  vexa::ui::Grid& pane = graph->statsGrid();
  // The page's figures by the inputs' cells, and its R-squared (its last row) under "R2".
  const auto figures = [&pane] {
    std::map<std::string, std::string> shown;
    for (int32_t row = 2; row < pane.maxRows(); ++row)
      if (!pane.rowHidden(row)) shown[pane.text(1, row)] = pane.text(3, row);
    shown["R2"] = pane.text(3, pane.maxRows());
    return shown;
  };
  const std::map<std::string, std::string> first = figures();
  ASSERT_FALSE(first.at("R2").empty());
  const auto bars = [graph] {
    std::vector<double> lengths;
    const vexa::charts::GraphControl& control = graph->control();
    for (int set = 1; set <= control.setCount; ++set)
      for (int point = 1; point <= control.pointCount; ++point) lengths.push_back(control.xValue(set, point));
    return lengths;
  };
  const std::vector<double> firstBars = bars();

  // A longer run, drawn every 50 iterations.
  call(*names, "Add", {"VexaNumIterations", "=3000"});
  call(*names, "Add", {"VexaResultsUpdateFreq", "=50"});
  ASSERT_NO_FATAL_FAILURE(startFromToolbar());
  std::map<std::string, std::string> early;
  int32_t earlyIterations = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        if (program_.runInProgress != -1) return false;
        earlyIterations = program_.IterationCount;
        early = figures();
        return earlyIterations > 0 && earlyIterations < 1500 && early.at("R2") != first.at("R2");
      },
      120000))
      << "the page followed the run: " << early["R2"] << " after " << earlyIterations << " iterations";
  ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 300000));
  ASSERT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Ready" && program_.NewResultsPending == 0; }, 60000));
  ASSERT_EQ(program_.IterationCount, 3000);
  const std::map<std::string, std::string> after = figures();
  shootWindow(*ChildFrame(*graph), "vxkrslts_tornado_after_live_run");

  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_NewSensitivityWindow"));
  ResultWindow& sensitivity = report(kSensitivityWindow);
  ASSERT_TRUE(sensitivity.shown());
  list(sensitivity, "OutputList").setCurrentIndex(0);
  list(sensitivity, "DisplayMode").setCurrentIndex(0);
  vexa::ui::Grid& grid = sensitivity.grid();
  constexpr int regression = 4;
  std::map<std::string, std::string> opened;
  for (int32_t row = 1; row < grid.maxRows(); ++row)
    if (after.count(grid.text(1, row))) opened[grid.text(1, row)] = grid.text(regression, row);
  opened["R2"] = grid.text(regression, grid.maxRows());
  EXPECT_EQ(after, opened);
  EXPECT_GE(after.size(), 2u) << "an input with a coefficient beside R-squared";
  EXPECT_NE(after.at("R2"), early.at("R2")) << "the page stayed at the figures of " << earlyIterations << " iterations";
  EXPECT_NE(bars(), firstBars) << "the bars stayed those of the run before";
}

}  // namespace
}  // namespace vxkrslts
