// The graph server in this process: the summary list's rows, the graphs it refuses (after which error boxes
// show again), a graph drawn off-screen to the clipboard as SVG, chart data for the spreadsheet, the value
// getters, the range summary graph and the results window's state.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <vexa/automation/objects.h>
#include <vexa/ui/clipboard.h>
#include <vexa/ui/tree_view.h>

#include "error_reporter.h"
#include "graph_commands.h"
#include "graph_server.h"
#include "result_windows_fixture.h"
#include "spreadsheet_chart.h"

namespace vxkrslts {
namespace {

using vexa::automation::byRef;
using vexa::automation::CallKind;
using vexa::automation::invokeMember;
using vexa::automation::Variant;

// Puts a graph server on the fixture's own program in this process, so a test can make a request
// and then look directly at the windows, records and flags it leaves behind. Results and main
// window are in place before the test body starts.
class GraphServerTest : public ResultWindowsTest {
 protected:
  GraphServerTest() {
    fillResults();
    showWindow();
  }

  // Sets only what every request here needs; size, delimiters and axis bounds keep their defaults
  // unless a test fills them in.
  SingleGraphRequest request(bool output, int32_t variable, int16_t graphType) {
    SingleGraphRequest q;
    q.isOutput = output;
    q.varIndex = variable;
    q.graphType = graphType;
    q.graphTitle = "Requested graph";
    return q;
  }

  GraphServer graphServer{program};
};

TEST_F(GraphServerTest, RefusedGraphsLeaveTheErrorBoxesOnAndTheDefaultsAsTheyWere) {
  // Distinct values for the two defaults, so that a refused request which changed either without
  // putting it back is noticed.
  program.defaults.DefaultGraphType = 2;
  program.defaults.DefaultHistogramStyle = 3;
  // Takes output 2 out of its range, which leaves graph type 5 without a range to draw.
  program.lists.outputs[2].RangeNumber = 0;
  struct Case {
    const char* what;
    SingleGraphRequest q;
  };
  SingleGraphRequest unknown = request(true, 7, 0);
  const Case cases[] = {{"an input's sensitivity graph", request(false, 1, 3)},
                        {"the range graph of an output in no range", request(true, 2, 5)},
                        {"an output that does not exist", unknown}};
  // The flags are checked after every case, since each request is refused for a different reason
  // and each way out has to restore them.
  for (const Case& c : cases) {
    EXPECT_FALSE(graphServer.graphSingleResult(c.q)) << c.what;
    EXPECT_EQ(program.serverGraphingActive, 0) << c.what;
    EXPECT_EQ(program.defaults.DefaultGraphType, 2) << c.what;
    EXPECT_EQ(program.defaults.DefaultHistogramStyle, 3) << c.what;
    EXPECT_EQ(program.reuseFirstGraphWindow, 0) << c.what;
  }
  // Exactly one box proves two things: the refusals showed none, and errors are shown again
  // afterwards.
  ReportError(program, 12, 61);
  EXPECT_EQ(boxes.shown().size(), 1u);

  program.lists.InputCount = 1;  // a sensitivity graph needs two inputs
  EXPECT_FALSE(graphServer.graphSingleResult(request(true, 1, 3)));
  ReportError(program, 12, 61);
  // Still only one box more, so this refusal was silent as well and also switched the boxes back
  // on.
  EXPECT_EQ(boxes.shown().size(), 2u);
}

TEST_F(GraphServerTest, SingleGraphGoesToTheClipboardAsAPictureOfTheRequestedSize) {
  SingleGraphRequest q = request(true, 2, 1);
  q.graphWidth = 300;
  q.graphHeight = 150;
  q.xDelimiter1 = 2;
  q.xDelimiter2 = 8;
  EXPECT_TRUE(graphServer.graphSingleResult(q));
  const std::string svg = vexa::ui::clipboardPicture();
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("Requested graph"), std::string::npos);
  // Graph 0 is the one the server draws in. Its frame stays hidden, as checked below, while its
  // control still takes the requested size.
  GraphWindow& work = *program.graphWindows().window(0);
  // The request is in points and the control is sized from twips, 20 to a point: 300 points are
  // 6000 twips.
  EXPECT_EQ(work.control().pixelWidth(), vexa::ui::twipsToPixels(300 * 20));
  EXPECT_EQ(work.control().pixelHeight(), vexa::ui::twipsToPixels(150 * 20));
  const graphs::ResultGraphRecord& record = program.graphWindows().definitions().record(0);
  EXPECT_EQ(record.variableNumber, 2);
  // The request's graph type 1 arrives in the record as the ascending cumulative curve.
  EXPECT_EQ(record.graphType, graphs::kCumulativeAscending);
  EXPECT_EQ(record.delimiter1Value, 2);
  EXPECT_EQ(record.delimiter2Value, 8);
  EXPECT_TRUE(ChildFrame(work)->isHidden());
  EXPECT_EQ(program.serverGraphingActive, 0);
  // The picture flag must be off again once the request is done, like the graphing flag above.
  EXPECT_FALSE(program.copyGraphAsPicture);
}

// The tornado graph itself over a run's sensitivities: the analysis windows' process test.
TEST_F(GraphServerTest, SensitivityGraphSelectsTheOutputInTheTreeAndIsRefusedWithoutSensitivities) {
  vexa::ui::TreeView& tree = program.window().tree();
  tree.addNode("", "o1_Profit 1", "Profit 1");
  tree.addNode("", "o2_Profit 2", "Profit 2");
  tree.setSelected("o1_Profit 1", true);
  // Compared with a count taken beforehand, so boxes from the fixture's set-up would not matter.
  const std::size_t boxesBefore = boxes.shown().size();
  EXPECT_FALSE(graphServer.graphSingleResult(request(true, 2, 4)));
  // The selection has moved to output 2 although the graph was refused: it is not put back.
  EXPECT_EQ(tree.selectedKeys(), std::vector<std::string>{"o2_Profit 2"});
  EXPECT_EQ(boxes.shown().size(), boxesBefore) << "the graph server's refusals are silent";
}

TEST_F(GraphServerTest, ChartDataWaitForTheClientAndTheClipboardIsLeftAlone) {
  // Asked before any graph was made, the call answers false and leaves the first argument empty.
  Variant before[11];
  EXPECT_EQ(invokeMember(graphServer, "getExcelFormatGraphData", CallKind::Method,
                         {byRef(before[0]), byRef(before[1]), byRef(before[2]), byRef(before[3]), byRef(before[4]),
                          byRef(before[5]), byRef(before[6]), byRef(before[7]), byRef(before[8]), byRef(before[9]),
                          byRef(before[10])}),
            Variant(false));
  EXPECT_TRUE(before[0].isEmpty());

  // A marker text: a picture copied by the request would replace it.
  vexa::ui::setClipboardText("kept");
  SingleGraphRequest q = request(false, 1, 0);
  // This turns the request into chart data, to be fetched afterwards with getExcelFormatGraphData,
  // instead of a picture on the clipboard.
  q.graphXLFormat = 1;
  q.xMin = 5;
  q.xMax = 12.5;
  q.xScaleFactor = 1;
  EXPECT_TRUE(graphServer.graphSingleResult(q));
  EXPECT_EQ(vexa::ui::clipboardText(), "kept");
  // The requested axis bounds also stand as text in the toolbar's fields, and the record below has
  // automatic scaling off for that axis.
  EXPECT_EQ(program.window().tools().tool("ID_XMin")->text, "5");
  EXPECT_EQ(program.window().tools().tool("ID_XMax")->text, "12.5");
  const graphs::ResultGraphRecord& record = program.graphWindows().definitions().record(0);
  EXPECT_EQ(record.autoScaleX, 0);
  EXPECT_EQ(record.xScalePower, 1);
  EXPECT_EQ(record.variableKind, graphs::kInputVariable);

  Variant data[11];
  invokeMember(graphServer, "getExcelFormatGraphData", CallKind::Method,
               {byRef(data[0]), byRef(data[1]), byRef(data[2]), byRef(data[3]), byRef(data[4]), byRef(data[5]),
                byRef(data[6]), byRef(data[7]), byRef(data[8]), byRef(data[9]), byRef(data[10])});
  EXPECT_EQ(data[0].array().at({1}), Variant(int32_t(200)));
  EXPECT_EQ(data[0].array().at({4}), Variant("Requested graph"));
  EXPECT_EQ(data[3].array().upperBound(0), 250);
  EXPECT_EQ(data[9], Variant(int16_t(1)));
  EXPECT_EQ(data[10], Variant(int16_t(1)));
}

// The spreadsheet as the chart command meets it: Run answers the loader with a workbook name and records
// every macro it is asked to run.
class RecordingSpreadsheet : public vexa::automation::Dispatch {
 public:
  // The answer given here is what the loader macro returns; each test case chooses it.
  explicit RecordingSpreadsheet(std::string loaderAnswer) : loaderAnswer_(std::move(loaderAnswer)) {}
  Variant invoke(std::string_view member, CallKind, std::span<vexa::automation::Argument> args) override {
    // Members other than Run get an empty value and are not recorded.
    if (member != "Run") return Variant();
    // Run takes the macro's name first and the macro's own arguments after it, so one is
    // subtracted: 12 arguments to Run count as 11.
    runs.emplace_back(args[0].value.toString(), args.size() - 1);
    // The loader is known by the end of its name, since the workbook's name stands before it; any
    // other macro answers true.
    return runs.back().first.ends_with("loadCorvGraphAddin") ? Variant(loaderAnswer_) : Variant(true);
  }
  std::vector<std::pair<std::string, std::size_t>> runs;  // macro, number of arguments

 private:
  std::string loaderAnswer_;
};

TEST_F(GraphServerTest, GraphInExcelRunsOnlyTheChartAddinsCreateChart) {
  // The chart command works on a graph that is already open, so one is made for output 2 first.
  ASSERT_EQ(GraphSelectedVariables(program, {2}, {0, 0}).size(), 1u);
  using Runs = std::vector<std::pair<std::string, std::size_t>>;
  // One meeting of program and spreadsheet: the workbook that holds the loader, the name the
  // loader answers, whether a chart is built, and the exact macros run in order.
  struct Case {
    const char* addinWorkbook;
    const char* loaderAnswer;
    bool built;
    Runs runs;
  };
  // The first two cases show that letter case is ignored when the answer is compared, while the
  // macro is then called with the name as the loader spelled it.
  const Case cases[] = {
      {"Vexa.xla", "corvgraph.xla", true,
       {{"Vexa.xla!loadCorvGraphAddin", 0}, {"corvgraph.xla!createChart", 11}}},
      {"Vexa.xla", "CORVGRAPH.XLA", true,
       {{"Vexa.xla!loadCorvGraphAddin", 0}, {"CORVGRAPH.XLA!createChart", 11}}},
      // A loader that names another workbook, or none, has no macro of that workbook run.
      {"Vexa.xla", "Other.xlsm", false, {{"Vexa.xla!loadCorvGraphAddin", 0}}},
      {"Vexa.xla", "", false, {{"Vexa.xla!loadCorvGraphAddin", 0}}},
      // Nor is the loader of a workbook that is not the suite's run.
      {"Other.xlsm", "corvgraph.xla", false, {}},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so its list of runs starts empty.
    auto spreadsheet = std::make_shared<RecordingSpreadsheet>(c.loaderAnswer);
    program.host.application = spreadsheet;
    program.host.addinWorkbookName = c.addinWorkbook;
    EXPECT_EQ(ChartSingleGraphInSpreadsheet(program, true), c.built) << c.loaderAnswer;
    EXPECT_EQ(spreadsheet->runs, c.runs) << c.loaderAnswer;
  }
  EXPECT_TRUE(boxes.shown().empty()) << "the spreadsheet's failures are not shown";
}

TEST_F(GraphServerTest, ValueGettersAnswerFromTheResultsAndLeaveOutArgumentsForBadIndexes) {
  OutputResultRecord& output = program.lists.outputs[2];
  // Slot 0 is unused: the getter's three arguments receive slots 1 to 3.
  output.ScenarioText = {"", ">75%", "<25%", ">90%"};
  // 1.5 and 9.25 are exact in single precision, so they can be compared with doubles below without
  // rounding.
  output.FilterMinimum = 1.5F;
  output.FilterMaximum = 9.25F;
  output.FilterType = -1;
  // Slot 10 is accepted, while slot 11 is treated as a bad index further down.
  program.lists.inputs[1].TargetPercent[10] = 95;
  program.lists.inputs[1].TargetValue[10] = 0.1;
  program.lists.inputs[1].TargetKind[10] = 2;

  EXPECT_EQ(invokeMember(graphServer, "getNumRanges", CallKind::Method, {}), Variant(int32_t(1)));
  Variant s[3];
  EXPECT_EQ(invokeMember(graphServer, "getOutputScenarios", CallKind::Method,
                         {int32_t(2), byRef(s[0]), byRef(s[1]), byRef(s[2])}),
            Variant(int32_t(0)));
  EXPECT_EQ(s[0], Variant(">75%"));
  EXPECT_EQ(s[2], Variant(">90%"));
  Variant f[3];
  invokeMember(graphServer, "getInputOutputFilter", CallKind::Method,
               {false, int32_t(2), byRef(f[0]), byRef(f[1]), byRef(f[2])});
  EXPECT_EQ(f[0], Variant(1.5));
  EXPECT_EQ(f[1], Variant(9.25));
  EXPECT_EQ(f[2], Variant(int16_t(-1)));
  Variant t[3];
  invokeMember(graphServer, "getInputOutputTarget", CallKind::Method,
               {true, int32_t(1), int16_t(10), byRef(t[0]), byRef(t[1]), byRef(t[2])});
  EXPECT_EQ(t[0], Variant(95.0));
  EXPECT_EQ(t[1], Variant(static_cast<double>(0.1F)));  // a single, as the client declares it
  EXPECT_EQ(t[2], Variant(int16_t(2)));

  // Filled beforehand, so that an argument left alone can be told from one that was emptied.
  // Target slot 11, input 3 and output 0 are the bad indexes.
  Variant untouched[3] = {Variant("a"), Variant("b"), Variant("c")};
  invokeMember(graphServer, "getInputOutputTarget", CallKind::Method,
               {true, int32_t(1), int16_t(11), byRef(untouched[0]), byRef(untouched[1]), byRef(untouched[2])});
  invokeMember(graphServer, "getInputOutputFilter", CallKind::Method,
               {true, int32_t(3), byRef(untouched[0]), byRef(untouched[1]), byRef(untouched[2])});
  invokeMember(graphServer, "getOutputScenarios", CallKind::Method,
               {int32_t(0), byRef(untouched[0]), byRef(untouched[1]), byRef(untouched[2])});
  EXPECT_EQ(untouched[0], Variant("a"));
  EXPECT_EQ(untouched[2], Variant("c"));
}

TEST_F(GraphServerTest, RangeGraphIsCopiedAndClosedAndAnUnknownRangeLeavesTheClipboard) {
  vexa::ui::setClipboardText("kept");
  // Range 4 does not exist: the request fails before anything is copied, so the marker text
  // survives.
  EXPECT_FALSE(graphServer.graphRangeResult(4, 1, ""));
  EXPECT_EQ(vexa::ui::clipboardText(), "kept");

  EXPECT_TRUE(graphServer.graphRangeResult(1, -1, "All totals"));
  EXPECT_NE(vexa::ui::clipboardPicture().find("All totals"), std::string::npos);
  graphs::GraphRegistry& definitions = program.graphWindows().definitions();
  // Closing removes the window but not the record: the graph is still counted, its record is
  // marked closed and its window is null.
  EXPECT_EQ(definitions.record(definitions.graphCount()).isClosed, 1);
  EXPECT_EQ(program.graphWindows().window(definitions.graphCount()), nullptr);
  EXPECT_EQ(program.stored.listBySimulation, 1);
}

// Graph type 5 is the summary graph of the output's range: its picture holds what the range's own summary graph
// draws (bands, member points, black only where that graph has it), at the size asked for.
TEST_F(GraphServerTest, TheSummaryGraphOfAnOutputIsItsRangesSummaryGraph) {
  program.summaryShown = 1;
  // Counts how often a piece of text occurs in a picture, moving on one character after each find.
  const auto count = [](const std::string& svg, const std::string& what) {
    std::size_t n = 0;
    for (auto at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  SingleGraphRequest q = request(true, 2, 5);
  // Without a title of its own the request matches the range graph below, which is also asked for
  // with an empty one.
  q.graphTitle.clear();
  ASSERT_TRUE(graphServer.graphSingleResult(q));
  // The clipboard holds one picture at a time, so this one is kept before the range graph replaces
  // it.
  const std::string single = vexa::ui::clipboardPicture();
  ASSERT_TRUE(graphServer.graphRangeResult(1, 1, ""));
  const std::string range = vexa::ui::clipboardPicture();
  for (const char* what : {"<polyline", "<path", "fill=\"#000000\""})
    EXPECT_EQ(count(single, what), count(range, what)) << what;
  // At 15 twips to a pixel, 300 points are 6000 twips or 400 pixels, and 200 points are 4000 twips
  // or 266.67, cut to 266.
  EXPECT_NE(single.find("viewBox=\"0 0 400 266\""), std::string::npos) << "300 x 200 points";
}

TEST_F(GraphServerTest, MinimisingRemembersTheChildWindowStateForTheRestore) {
  GraphWindow& graph = openGraph(graphs::kHistogram);
  // The child must be maximised before the main window is minimised, since that is the state to be
  // remembered.
  ChildFrame(graph)->showMaximized();
  graphServer.setResultsWindowState(true);
  EXPECT_TRUE(program.window().isMinimized());
  // -1 records that a child was maximised; the child itself goes back to its normal size
  // meanwhile.
  EXPECT_EQ(program.restoreChildMaximised, -1);
  EXPECT_FALSE(ChildFrame(graph)->isMaximized());
  graphServer.setResultsWindowState(false);
  EXPECT_FALSE(program.window().isMinimized());
  EXPECT_TRUE(ChildFrame(graph)->isMaximized());
  // The note is cleared once used, so it cannot maximise a child at a later restore.
  EXPECT_EQ(program.restoreChildMaximised, 0);
}

TEST_F(GraphServerTest, TheDelimiterDefaultsDialogKeepsOnlyValidPercentagesForNewGraphs) {
  // The dialog is not modal, so the click returns while it is open and the test can work its
  // controls.
  ASSERT_TRUE(vexa::ui::testing::clickTool(program.window().toolbar(), "ID_DelimiterDefaults"));
  auto* dialog = program.window().findChild<QDialog*>("FormDelimiterDefaults");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal()) << "the main window stays usable";
  auto* left = dialog->findChild<QComboBox*>("ComboLeftDelimiter");
  auto* right = dialog->findChild<QComboBox*>("ComboRightDelimiter");
  EXPECT_EQ(left->currentText(), "5");
  EXPECT_EQ(right->currentText(), "95");
  QPushButton* ok = dialog->findChild<QPushButton*>("OK_Button");
  // Refused: the message, the dialog open, the defaults as they were.
  left->setCurrentText("50");
  right->setCurrentText("50");
  // Equal percentages are refused too: the right one has to be strictly greater, and 50 against 50
  // is not.
  ok->click();
  ASSERT_FALSE(boxes.shown().empty());
  EXPECT_EQ(boxes.shown().back().text, "Right delimiter probability must be greater than left delimiter probability.");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(program.defaults.DelimiterLeftPercent, 5);
  // Taken: the next graph starts with them.
  left->setCurrentText("10");
  right->setCurrentText("90");
  ok->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(program.defaults.DelimiterLeftPercent, 10);
  EXPECT_EQ(program.defaults.DelimiterRightPercent, 90);
  // The call returns the numbers of the graphs it made, which lead to the record where the new
  // percentages must appear.
  const std::vector<int32_t> made = GraphSelectedVariables(program, {1}, {0, 0});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(program.graphWindows().definitions().record(made[0]).delimiter1Percent, 10);
  EXPECT_EQ(program.graphWindows().definitions().record(made[0]).delimiter2Percent, 90);
}

}  // namespace
}  // namespace vxkrslts
