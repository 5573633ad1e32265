/*
 * Answers automation calls about simulation results and draws graphs for the caller. invoke looks
 * the member name up in a table, unpacks the arguments and either reads the result lists directly
 * or hands over to a method. Both graphing methods steer the ordinary graph commands through
 * shared program state (flags, graph defaults, the summary list's selection), so the order of
 * their assignments matters. A graph reaches the caller as a picture on the clipboard or, for
 * graphSingleResult with a nonzero graphXLFormat, as chart arrays to be fetched afterwards with
 * getExcelFormatGraphData. setResultsWindowState works as a pair: the minimising call stores the
 * window states that the restoring call puts back.
 */
#include "graph_server.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>
#include <functional>

#include <vexa/automation/member_table.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>
#include <vxkrslts/stats/summary_statistics.h>

#include "analysis_windows.h"
#include "main_window.h"
#include "result_clipboard.h"
#include "result_windows.h"
#include "results_program.h"
#include "server.h"
#include "show_results.h"
#include "tool_states.h"

namespace vxkrslts {
namespace {

using vexa::automation::Arguments;
using vexa::automation::Variant;

constexpr int kMessageRounds = 100;
// A point is 20 twips, so a width of 360 points becomes 7200 twips before the conversion to
// pixels.
constexpr double kTwipsPerPoint = 20;

// Runs its step when it goes out of scope, on every road out of the function that holds it.
class AtExit {
 public:
  explicit AtExit(std::function<void()> step) : step_(std::move(step)) {}
  ~AtExit() { step_(); }
  // Not copyable, because a copy would run the same step a second time when it is destroyed.
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;

 private:
  std::function<void()> step_;
};

// Handling one event can post others, such as a repaint after a resize, so the queue is worked
// through many times. The number of rounds is fixed; nothing here waits for a particular event.
void LetMessagesRun() {
  for (int round = 0; round < kMessageRounds; ++round) QCoreApplication::processEvents();
}

// A number as the runtime's Str writes it, without its leading blank.
std::string NumberText(double value) { return QString::number(value, 'g', 15).toStdString(); }

// Whether the summary list's variable has values to graph in that simulation.
bool Graphable(const ResultsProgram& p, const ListVariable& v) {
  // Variables and simulations both count from 1. A SimulationCount of 0 is treated as one
  // simulation, so simulation 1 still passes.
  const int32_t variables = v.isInput ? p.lists.InputCount : p.lists.OutputCount;
  return p.resultsAvailable != 0 && v.variable >= 1 && v.variable <= variables && v.simulation >= 1 &&
         v.simulation <= std::max(1, p.SimulationCount);
}

bool IsOutputIndex(const ResultsProgram& p, int32_t index) { return index >= 1 && index <= p.lists.OutputCount; }
bool IsInputIndex(const ResultsProgram& p, int32_t index) { return index >= 1 && index <= p.lists.InputCount; }

}  // namespace

// Draws one variable's graph in graph window 0, which is kept and reused between requests. False
// means that the request was refused, that there was nothing to graph or that the chart data could
// not be prepared; the clipboard is then not written here.
bool GraphServer::graphSingleResult(const SingleGraphRequest& q) {
  ResultsProgram& p = program_;
  DisplayDefaults& defaults = p.defaults;
  // Must stay declared before finish, whose step reads it by reference: locals are destroyed in
  // reverse order. Only three fields are put back from this copy, so any further default changed
  // below needs its own line in that step.
  const DisplayDefaults saved = defaults;
  p.serverGraphingActive = 1;
  // Every road out gives the flags and graph defaults back: a flag left set would silence every later error box.
  const AtExit finish([&] {
    p.reuseFirstGraphWindow = 0;
    p.GraphServerSizing = 0;
    defaults.DefaultGraphType = saved.DefaultGraphType;
    defaults.DefaultCumulativeStyle = saved.DefaultCumulativeStyle;
    defaults.DefaultHistogramStyle = saved.DefaultHistogramStyle;
    p.serverGraphingActive = 0;
  });

  // The summary list of several simulations lists each variable once per simulation.
  const StatisticsPassSettings layout{.simulationCount = std::max(1, p.SimulationCount), .listBySimulation = true};
  // The row is selected and tagged before the request is checked, so a refused request moves the
  // summary selection too.
  const int32_t row =
      SummaryListRow(p.lists, {.isInput = !q.isOutput, .variable = q.varIndex, .simulation = q.simIndex}, layout);
  if (ReportWindow* summary = ReportFrame(p, kSummaryWindow)->report()) {
    summary->grid().selectBlock(-1, row, -1, row);
    summary->tag = std::to_string(row);
  }
  if (q.graphType < 0 || q.graphType > 5) return false;
  // Has to come before the range test below, which uses varIndex as a subscript into the outputs.
  if (q.isOutput ? !IsOutputIndex(p, q.varIndex) : !IsInputIndex(p, q.varIndex)) return false;
  // The branch for types 3 and 4 reads lists.outputs by varIndex, so an input must not get that
  // far.
  if (!q.isOutput && q.graphType > graphs::kCumulativeDescending) return false;
  if (q.isOutput) {
    if (q.graphType == 5 && p.lists.outputs[q.varIndex].RangeNumber == 0) return false;
    if (q.graphType >= 3 && p.lists.InputCount < 2) return false;
  }
  // These hold only until finish runs, so all drawing that depends on them must happen inside this
  // method. Type 2, for example, gives cumulative style 2, while type 0 gives 0.
  defaults.DefaultGraphType = q.graphType;
  defaults.DefaultCumulativeStyle = q.graphType == 1 || q.graphType == 2 ? 2 : 0;
  defaults.DefaultHistogramStyle = 1;

  // Turns the row back into a variable and a simulation. It needs the same layout that produced
  // the row, or the row would stand for a different pair.
  const ListVariable chosen = ListRowVariable(p.lists, row, layout);
  GraphWindows& graphs = p.graphWindows();
  p.reuseFirstGraphWindow = -1;
  if (!graphs.window(0)) graphs.createGraphWindow(0);
  graphs.definitions().setCurrentGraph(0);
  // The record of graph 0 outlives a request, so titles from the previous one are cleared in case
  // this one brings none.
  graphs.definitions().record(0).mainTitle.clear();
  graphs.definitions().record(0).xAxisTitle.clear();
  if (!Graphable(p, chosen)) return false;

  // showGraph takes the simulation from 0, and inputs from 0 but outputs from 1: input 4 in
  // simulation 2 is passed as 3 and 1, output 4 as 4 and 1. ShowTornadoGraph takes the simulation
  // from 1, hence the + 1 there.
  const int32_t simulation = chosen.simulation - 1;
  if (q.graphType == 3 || q.graphType == 4) {
    vexa::ui::TreeView& tree = p.window().tree();
    // Leaves the requested output as the tree's only selection. The key joins number and name, so
    // output 3 named Profit has the key "o3_Profit".
    for (const std::string& key : tree.selectedKeys()) tree.setSelected(key, false);
    tree.setSelected("o" + std::to_string(q.varIndex) + "_" + p.lists.outputs[q.varIndex].Name, true);
    p.activeWindowIsGraph = 0;
    if (!ShowTornadoGraph(p, 0, q.varIndex, simulation + 1, q.graphType == 4 ? 2 : 1, true)) return false;
  } else if (q.graphType == 5) {
    // The summary-graph command for the row's output and simulation, drawn into the work graph.
    p.stored.listBySimulation = 1;
    // ShowSummaryGraph receives only the program, so the output and simulation to draw are placed
    // in its state first.
    p.windows.summarySelectedVariable = chosen.variable;
    p.windows.summarySelectedSimulation = chosen.simulation;
    p.windows.suppressToolUpdateOnActivate = false;
    p.selection.useTreeVariable = false;
    if (!ShowSummaryGraph(p)) return false;
  } else if (!graphs.showGraph(0, chosen.isInput ? graphs::kInputVariable : graphs::kOutputVariable,
                               chosen.isInput ? chosen.variable - 1 : chosen.variable, simulation, q.graphType)) {
    // finish resets flags and defaults but leaves the window alone, so this early return has to
    // hide it itself.
    ChildFrame(*graphs.window(0))->hide();
    return false;  // a single calculated value
  }
  graphs::ResultGraphRecord& record = graphs.definitions().record(0);
  GraphWindow& window = *graphs.window(0);

  // The graph has already been drawn once. Title and size are set before the redraw that both
  // branches below perform.
  if (!q.graphTitle.empty()) record.mainTitle = q.graphTitle;
  p.GraphServerSizing = -1;
  window.resizeControl(vexa::ui::twipsToPixels(q.graphWidth * kTwipsPerPoint),
                       vexa::ui::twipsToPixels(q.graphHeight * kTwipsPerPoint));
  // A zero in either bound counts as not given, and then neither the record's scale nor the tool
  // boxes are changed here.
  if (q.xMin == 0 || q.xMax == 0) {
    graphs.redrawGraphWindow(0, true);
  } else {
    p.activeWindowIsGraph = 1;
    p.window().tools().setText("ID_XMin", NumberText(q.xMin));
    p.window().tools().setText("ID_XMax", NumberText(q.xMax));
    record.autoScaleX = record.prevAutoScaleX = 0;  // the scale asked for stays
    record.xScalePower = q.xScaleFactor;
    record.xMin = static_cast<float>(q.xMin);
    record.xMax = static_cast<float>(q.xMax);
    graphs.redrawGraphWindow(0, true, true);
  }
  // The delimiters at the values asked for (axis units of the drawn graph).
  if (q.xDelimiter1 != 0 && q.xDelimiter2 != 0) {
    // Read after the redraw, because without requested bounds the power is the one the record
    // already holds. With a power of 3, a delimiter asked for at 5000 is placed at 5000 / 1000 = 5
    // on the axis.
    const double scale = std::pow(10.0, record.xScalePower);
    graphs.setDelimiterTarget(0, 1, q.xDelimiter1 / scale, 1);
    graphs.setDelimiterTarget(0, 2, q.xDelimiter2 / scale, 1);
    record.delimiter1Value = q.xDelimiter1 / scale;
    record.delimiter2Value = q.xDelimiter2 / scale;
  }

  if (q.graphXLFormat != 0) {
    // A non-empty answer means failure. On success the arrays stay with the graph windows, where
    // getExcelFormatGraphData reads them in a later call.
    if (!graphs.prepareChartData().empty()) {
      ChildFrame(window)->hide();
      return false;  // larger than a chart data set carries
    }
  } else {
    // CopyToClipboard is not told which window to copy, so this one gets the focus and pending
    // events are handled before the copy is made.
    window.setFocus();
    LetMessagesRun();
    p.copyGraphAsPicture = true;
    CopyToClipboard(p);
  }
  ChildFrame(window)->hide();
  return true;
}

// Draws the summary graph of an output range, found through the first output that carries the
// range number, and leaves its picture on the clipboard. False means that no output belongs to
// that range.
bool GraphServer::graphRangeResult(int32_t rangeIndex, int32_t simIndex, const std::string& graphTitle) {
  ResultsProgram& p = program_;
  int32_t output = 0;
  for (int32_t i = 1; i <= p.lists.OutputCount && output == 0; ++i)
    if (p.lists.outputs[i].RangeNumber == rangeIndex) output = i;
  if (output == 0) return false;
  ReportFrame(p, kSummaryWindow)->report()->tag = std::to_string(output);
  // A simIndex of 0 or -1 both graph simulation 1; they differ only in listBySimulation, which is
  // 1 for -1. openSummaryGraph then gets the simulation counted from 0.
  const int32_t simulation = simIndex > 0 ? simIndex : 1;
  p.stored.listBySimulation = simIndex == -1 ? 1 : 0;
  GraphWindows& graphs = p.graphWindows();
  const int32_t graph = graphs.openSummaryGraph(output, simulation - 1);
  EnableGraphTools(p);
  if (!graphTitle.empty()) {
    graphs.definitions().record(graph).mainTitle = graphTitle;
    graphs.redrawGraphWindow(graph, true);
  }
  p.stored.listBySimulation = 1;
  // One unlock may leave outer locks in place; those are reset so that the copy is not made under
  // a nested lock.
  p.screenLock.unlock();
  if (p.screenLock.depth() > 0) p.screenLock.reset();
  p.copyGraphAsPicture = true;
  CopyToClipboard(p);
  // Unlike graph 0, this window is opened for a single call, so it is unloaded, and only after the
  // picture has been taken.
  graphs.unloadGraphWindow(graph);
  return true;
}

void GraphServer::setResultsWindowState(bool minimize) {
  ResultsProgram& p = program_;
  MainWindow& main = p.window();
  // Only the minimising call picks the child. The restoring call goes back to that same one, even
  // if another has become active since.
  if (minimize) child_ = main.childArea().activeSubWindow();
  QMdiSubWindow* child = child_.data();
  const bool graphChild = child && child->windowTitle().contains(QStringLiteral("Graph"));
  // Reads childWindowState_ when it is called, not when it is defined, so the minimising branch
  // must store the state before calling it. Only a maximised graph child is redrawn.
  const auto redrawCurrentGraph = [&] {
    if (graphChild && childWindowState_.testFlag(Qt::WindowMaximized)) {
      GraphWindows& graphs = p.graphWindows();
      graphs.redrawGraphWindow(graphs.definitions().currentGraph(), true);
    }
  };
  if (minimize) {
    mainWindowState_ = main.windowState();
    childWindowState_ = child ? child->windowState() : Qt::WindowNoState;
    if (child) child->showNormal();
    redrawCurrentGraph();
    LetMessagesRun();
    main.showMinimized();
    p.restoreChildMaximised = childWindowState_.testFlag(Qt::WindowMaximized) ? -1 : 0;
  } else {
    main.setWindowState(mainWindowState_);
    // Lets the main window's own change of state be processed before the child is sized inside it.
    QCoreApplication::processEvents();
    // Maximised is tested first, so a state carrying both flags comes back maximised.
    if (child && childWindowState_.testFlag(Qt::WindowMaximized))
      child->showMaximized();
    else if (child && childWindowState_.testFlag(Qt::WindowMinimized))
      child->showMinimized();
    else if (child)
      child->showNormal();
    redrawCurrentGraph();
    p.restoreChildMaximised = 0;
  }
}

Variant GraphServer::invoke(std::string_view member, vexa::automation::CallKind kind,
                            std::span<vexa::automation::Argument> args) {
  using G = GraphServer;
  // Built on the first call and shared by all servers, which is why the handlers take the object
  // as a parameter instead of capturing this.
  static const auto table =
      vexa::automation::MemberTable<G>()
          .method("Ping", [](G&, Arguments& a) { return Variant(PingAnswer(a.int16(0))); })
          .method("getNumRanges",
                  [](G& g, Arguments&) { return Variant(static_cast<int32_t>(g.program_.lists.OutputRangeCount)); })
          .method("getOutputScenarios",
                  [](G& g, Arguments& a) {
                    a.expectCount(4);
                    const int32_t index = a.int32(0);
                    // For an index out of range the out arguments are left as the caller passed
                    // them, and the answer is still 0.
                    if (IsOutputIndex(g.program_, index))
                      for (std::size_t k = 1; k <= 3; ++k)
                        a.out(k) = Variant(g.program_.lists.outputs[index].ScenarioText[k]);
                    return Variant(int32_t(0));
                  })
          .method("getInputOutputFilter",
                  [](G& g, Arguments& a) {
                    a.expectCount(5);
                    const bool input = a.boolean(0);
                    const int32_t index = a.int32(1);
                    const ResultLists& lists = g.program_.lists;
                    // Generic so that one body serves both input and output records.
                    const auto give = [&](const auto& record) {
                      a.out(2) = Variant(static_cast<double>(record.FilterMinimum));
                      a.out(3) = Variant(static_cast<double>(record.FilterMaximum));
                      a.out(4) = Variant(record.FilterType);
                    };
                    if (input && IsInputIndex(g.program_, index)) give(lists.inputs[index]);
                    if (!input && IsOutputIndex(g.program_, index)) give(lists.outputs[index]);
                    return Variant(int32_t(0));
                  })
          .method("getInputOutputTarget",
                  [](G& g, Arguments& a) {
                    a.expectCount(6);
                    const bool input = a.boolean(0);
                    const int32_t index = a.int32(1);
                    const int16_t target = a.int16(2);
                    const ResultLists& lists = g.program_.lists;
                    const auto give = [&](const auto& record) {
                      const auto t = static_cast<std::size_t>(target);
                      a.out(3) = Variant(static_cast<double>(record.TargetPercent[t]));
                      // Passes through single precision, so a stored 0.1 reaches the caller as
                      // about 0.100000001.
                      a.out(4) = Variant(static_cast<double>(static_cast<float>(record.TargetValue[t])));
                      a.out(5) = Variant(record.TargetKind[t]);
                    };
                    // Targets count from 0, unlike variables. The check must precede give, where a
                    // negative target would turn into a huge subscript.
                    if (target >= 0 && target < kTargetCount) {
                      if (input && IsInputIndex(g.program_, index)) give(lists.inputs[index]);
                      if (!input && IsOutputIndex(g.program_, index)) give(lists.outputs[index]);
                    }
                    return Variant(int32_t(0));
                  })
          .method("graphSingleResult",
                  [](G& g, Arguments& a) {
                    a.expectCount(13);
                    SingleGraphRequest q;
                    q.isOutput = a.boolean(0);
                    q.varIndex = a.int32(1);
                    q.simIndex = a.int32(2);
                    q.graphType = a.int16(3);
                    q.graphXLFormat = a.int16(4);
                    // Height comes before width in the argument list, the reverse of the order
                    // resizeControl takes.
                    q.graphHeight = a.number(5);
                    q.graphWidth = a.number(6);
                    q.xDelimiter1 = a.number(7);
                    q.xDelimiter2 = a.number(8);
                    q.xMin = a.number(9);
                    q.xMax = a.number(10);
                    q.xScaleFactor = a.int16(11);
                    q.graphTitle = a.text(12);
                    return Variant(g.graphSingleResult(q));
                  })
          .method("graphRangeResult",
                  [](G& g, Arguments& a) {
                    a.expectCount(3);
                    return Variant(g.graphRangeResult(a.int32(0), a.int32(1), a.text(2)));
                  })
          .method("getExcelFormatGraphData",
                  [](G& g, Arguments& a) {
                    a.expectCount(ChartDataSet::kArrays + 2);
                    const ChartDataSet& data = g.program_.graphWindows().chartData();
                    // The arrays fill the first kArrays arguments, followed by the start row and
                    // the start column, hence the expected count of kArrays + 2.
                    for (std::size_t k = 0; k < ChartDataSet::kArrays; ++k) a.out(k) = data.arrays[k];
                    a.out(ChartDataSet::kArrays) = Variant(data.startRow);
                    a.out(ChartDataSet::kArrays + 1) = Variant(data.startColumn);
                    return Variant(false);
                  })
          .method("setResultsWindowState", [](G& g, Arguments& a) {
            g.setResultsWindowState(a.boolean(0));
            return Variant(int16_t(0));
          });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vxkrslts
