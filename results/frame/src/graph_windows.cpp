// The graph windows over the graph core: each histogram or cumulative graph is set up from the display
// defaults and its variable's range, drawn by the core from the program's engine instance, with its delimiters
// and statistics pane; summary and tornado graphs draw their data sets.
#include <QMdiArea>
#include <QPushButton>
#include <QSplitter>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>
#include <vxkrslts/graphs/basic_numbers.h>
#include <vxkrslts/graphs/chart_data.h>
#include <vxkrslts/graphs/graph_export.h>
#include <vxkrslts/graphs/graph_options.h>
#include <vxkrslts/graphs/scales.h>
#include <vxkrslts/graphs/summary_graph.h>
#include <vxkrslts/graphs/theoretical_curve.h>
#include <vxkrslts/graphs/titles.h>

#include "analysis_windows.h"
#include "function_figures.h"
#include "graph_block.h"
#include "graph_data_adapter.h"
#include "graph_delimiter_controls.h"
#include "graph_stats_pages.h"
#include "main_window.h"
#include "pane_tab_states.h"
#include "print_file.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "run_display.h"
#include "sheet_tabs.h"
#include "tool_states.h"

namespace vxkrslts {
namespace {

using vexa::automation::Variant;
using vexa::automation::VariantArray;

constexpr int kWindowStepTwips = 500;
constexpr int kPaneRows = 21;
constexpr int kFirstDelimiterRow = 10;

// The statistics page's row labels (rows 1 to 21) and the detailed grid's rows they copy (0: written by the
// window: the cell, and the delimiter rows 10 to 15).
struct PaneRow {
  const char* label;
  int detailedRow;
};
constexpr PaneRow kStatsPageRows[kPaneRows + 1] = {
    {"", 0},         {"Cell", 0},        {"Minimum", 4},     {"Mean", 6},      {"Maximum", 5},    {"Std Dev", 7},
    {"Variance", 8}, {"Skewness", 9},    {"Kurtosis", 10},   {"Mode", 12},     {"Left X", 0},     {"Left P", 0},
    {"Right X", 0},  {"Right P", 0},     {"Diff. X", 0},     {"Diff. P", 0},   {"5th Perc.", 13}, {"95th Perc.", 31},
    {"#Errors", 11}, {"Filter Min", 32}, {"Filter Max", 33}, {"#Filtered", 35}};

// A variable of a graph's pane column: the graph's own (column 1) or an overlay's.
struct PaneVariable {
  bool isInput = false;
  int32_t variable = 0;    // from 1
  int32_t simulation = 1;  // from 1
};
PaneVariable PaneVariableOf(const graphs::ResultGraphRecord& r, int column) {
  if (column > 1) return {false, r.overlays[column - 1].variableIndex, r.overlays[column - 1].simIndex + 1};
  if (r.variableKind == graphs::kInputVariable) return {true, r.variableNumber + 1, r.simIndex + 1};
  if (r.graphType == graphs::kSummaryGraph) return {false, r.variableIndex, r.simIndex + 1};
  return {false, r.overlayCount > 0 ? r.variableIndex : r.variableNumber, r.simIndex + 1};
}

// The detailed column of the variable in the last statistics pass, or null.
const std::array<std::optional<std::string>, kDetailedRows>* DetailedColumnOf(ResultsProgram& program,
                                                                              const PaneVariable& v) {
  const ResultViews& views = Views(program);
  const auto& columns = DetailedColumns(program);
  for (std::size_t i = 0; i < views.statistics.size() && i < columns.size(); ++i) {
    const VariableStatistics& entry = views.statistics[i];
    if (entry.isInput == v.isInput && entry.variable == v.variable && entry.simulation == v.simulation)
      return &columns[i];
  }
  return nullptr;
}

std::string Text(const std::optional<std::string>& cell) { return cell.value_or(std::string()); }

// Set while a graph draws, however the draw ends.
class Drawing {
 public:
  explicit Drawing(bool& flag) : flag_(flag) { flag_ = true; }
  ~Drawing() { flag_ = false; }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

 private:
  bool& flag_;
};

}  // namespace

GraphWindows::GraphWindows(ResultsProgram& program) : program_(program) {}
GraphWindows::~GraphWindows() = default;

const graphs::GraphEngine* GraphWindows::engine() {
  const vexa::win::Library* library = program_.engine.library();
  if (!library) return nullptr;
  if (!engine_ || engineHandle_ != program_.EngineHandle) {
    // Delimiters hold the binding they were made with.
    for (auto& [index, graph] : windows_)
      if (graph) graph->delimiters.reset();
    try {
      engine_ = std::make_unique<graphs::GraphEngine>(*library, program_.EngineHandle);
      engineHandle_ = program_.EngineHandle;
    } catch (const vexa::win::LibraryError&) {
      engine_.reset();
    }
  }
  return engine_.get();
}

GraphWindow* GraphWindows::window(int32_t index) const {
  const auto found = windows_.find(index);
  return found == windows_.end() ? nullptr : found->second.data();
}

int32_t GraphWindows::createGraphWindow(int32_t index) {
  index = definitions_.createGraph(index);
  windowlessPoints_.erase(index);
  if (GraphWindow* old = window(index)) ChildFrame(*old)->deleteLater();
  auto* frame = new ResultWindow(program_, kFirstGraphWindow, std::string(), index);
  QMdiArea& area = program_.window().childArea();
  area.addSubWindow(frame);
  // 1.85 and 1.8 times the graph's design size, as far as the window area holds it; each new window a step
  // further down and right, the step given up where it would push the window past the area's edge (a window
  // made smaller by its step would crowd the graph and cut its pane).
  const int step = vexa::ui::twipsToPixels(kWindowStepTwips * (index % 6));
  int width = static_cast<int>(1.85 * GraphWindow::kDesignWidth * 1.3);
  int height = static_cast<int>(1.8 * GraphWindow::kDesignHeight);
  if (area.width() > 100) width = std::min(width, area.width());
  if (area.height() > 100) height = std::min(height, area.height());
  frame->move(area.width() > 100 ? std::clamp(area.width() - width, 0, step) : step,
              area.height() > 100 ? std::clamp(area.height() - height, 0, step) : step);
  frame->resize(width, height);
  frame->hide();
  GraphWindow* graph = frame->graph();
  windows_[index] = graph;
  graph->onChartMouse = [this, index](const ChartMouse& mouse) { chartMouse(index, mouse); };
  graph->onResizeSettled = [this, index] {
    redrawGraphWindow(index, true);
    if (GraphWindow* shown = window(index)) shown->resetGraphFocus();
  };
  graph->onSeparatorMoved = [this, index](int twips) { separatorMoved(index, twips); };
  graph->onAutoScale = [this, index] { autoScale(index); };
  connectDelimiterControls(index, *graph);
  // A tab of the linked set shows its member in this window's place; a tab that cannot be shown stays unchosen.
  QObject::connect(&graph->graphTabs(), &vexa::ui::TabStrip::tabActivated, graph, [this, index](int tab) {
    SuspendLiveTimers(program_);
    if (!switchLinkedGraph(index, tab))
      if (GraphWindow* own = window(index))
        own->graphTabs().setActiveTab(graphs::LinkedSetTab(definitions_.record(index).graphType));
    ResumeLiveTimers(program_);
  });
  // A key while the graph has the focus: the copy command copies the graph as a picture meanwhile.
  graph->onChartKey = [this](int key, Qt::KeyboardModifiers modifiers) {
    program_.copyGraphAsPicture = true;
    if (key == Qt::Key_C && modifiers == Qt::ControlModifier)
      program_.window().onToolClicked("ID_Copy");
    else
      HandleResultWindowKeyDown(program_, key, modifiers);
    program_.copyGraphAsPicture = false;
  };
  ConnectGraphPane(program_, *graph);
  // A sheet tab that recorded this graph index holds the new window in its slot.
  program_.window().sheets().assignGraphObjectByTab(*frame);
  // The frame's own record of the window, which its menus and run handling go by.
  std::vector<GraphRecord>& records = program_.windows.graphs;
  if (index >= static_cast<int32_t>(records.size())) records.resize(static_cast<std::size_t>(index) + 1);
  records[static_cast<std::size_t>(index)] = GraphRecord();
  records[static_cast<std::size_t>(index)].window = frame;
  definitions_.record(index).windowCaption.clear();
  definitions_.record(index).mainTitle.clear();
  return index;
}

bool GraphWindows::showGraph(int32_t index, int16_t kind, int32_t number, int32_t simulation, int16_t graphType) {
  if (!window(index)) createGraphWindow(index);
  graphs::ResultGraphRecord& r = definitions_.record(index);
  const bool distribution = graphType <= graphs::kCumulativeDescending;
  if (distribution) applyDistributionDefaults(r, GraphDefaultsOf(program_.defaults));
  r.variableKind = kind;
  r.variableNumber = number;
  r.variableIndex = kind == graphs::kInputVariable ? number + 1 : number;
  r.simIndex = simulation;
  r.graphType = graphType;
  r.isClosed = 0;
  if (kind == graphs::kInputFunction) {
    if (!setUpInputFunction(r)) return false;
    program_.window().tools().setText("ID_P1", "");
  } else if (distribution) {
    if (const graphs::GraphEngine* e = engine()) {
      // A variable without values in the engine gets an empty axis; one with a single value is refused.
      const auto range = graphs::SeriesRange(r, *e);
      if (!range) {
        r.xMin = 0;
        r.xMax = 1;
      } else if (!graphs::SetDistributionRange(r, range->first, range->second)) {
        if (program_.serverGraphingActive == 0)
          vexa::win::messageBox("Can't graph...\r\rSingle calculated value!!", program_.ProgramTitle,
                                vexa::win::MB_ICONEXCLAMATION | vexa::win::MB_SYSTEMMODAL);
        return false;
      }
    }
    program_.window().tools().setText("ID_P1", "");
  }
  const auto& outputs = program_.lists.outputs;
  const auto& inputs = program_.lists.inputs;
  const auto& functions = program_.lists.inputFunctions;
  std::string name;
  if (kind == graphs::kOutputVariable && number >= 1 && number < static_cast<int32_t>(outputs.size()))
    name = outputs[static_cast<std::size_t>(number)].Name;
  else if (kind == graphs::kInputVariable && number + 1 >= 1 && number + 1 < static_cast<int32_t>(inputs.size()))
    name = inputs[static_cast<std::size_t>(number) + 1].Name;
  else if (kind == graphs::kInputFunction && number >= 1 && number < static_cast<int32_t>(functions.size()))
    name = functions[static_cast<std::size_t>(number)].inputName;
  // A distribution graph's caption comes with its draw.
  r.windowCaption =
      distribution ? "" : (graphType == graphs::kSensitivityGraph ? "Sensitivity Graph - " : "Graph - ") + name;
  GraphWindow* graph = window(index);
  ResultWindow* frame = ChildFrame(*graph);
  frame->setWindowTitle(QString::fromStdString(r.windowCaption));
  // What the tree's pop-up reads of a graph window: the variable counted outputs first, then inputs.
  const int32_t outputCount = program_.lists.OutputCount, inputCount = program_.lists.InputCount;
  frame->setProperty(kGraphVariableProperty, kind == graphs::kOutputVariable  ? number
                                             : kind == graphs::kInputVariable ? outputCount + number + 1
                                                                              : outputCount + inputCount + number);
  frame->setProperty(kGraphTypeProperty, graphType);
  frame->show();
  definitions_.setCurrentGraph(index);
  program_.windows.currentGraph = index;
  graph->delimiters.reset();
  redrawGraphWindow(index, true, true);
  fillGraphStatsTab(index, 0);
  return true;
}

bool GraphWindows::setUpInputFunction(graphs::ResultGraphRecord& r) {
  const auto refuse = [&](const std::string& text) {
    if (program_.serverGraphingActive == 0)
      vexa::win::messageBox(text, program_.ProgramTitle, vexa::win::MB_ICONEXCLAMATION | vexa::win::MB_SYSTEMMODAL);
    return false;
  };
  auto& functions = program_.lists.inputFunctions;
  if (r.variableNumber < 1 || r.variableNumber >= static_cast<int32_t>(functions.size())) return false;
  InputFunctionRecord& f = functions[static_cast<std::size_t>(r.variableNumber)];
  std::string upper = f.functionText;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (f.functionText.find("VARY") != std::string::npos || f.functionText.find("Vary") != std::string::npos ||
      upper.starts_with("SIMTABLE"))
    return refuse("Can't graph this function...\r\r");
  if (!engine()) return refuse("Can't graph...\r\rThe simulation engine is not loaded.");
  if (f.theoMin == 0 && f.theoMean == 0 && f.theoMax == 0) {
    graphs::TheoreticalStatistics figures;
    if (auto refusal = functionStatistics(r.variableNumber, figures)) return refuse(*refusal);
  }
  if (!graphs::SetInputFunctionRange(r, f.theoMin, f.theoMax))
    return refuse("Can't graph...\r\rSingle calculated value!!");
  return true;
}

std::optional<std::string> GraphWindows::functionStatistics(int32_t function, graphs::TheoreticalStatistics& figures) {
  auto& functions = program_.lists.inputFunctions;
  if (function < 1 || function >= static_cast<int32_t>(functions.size()))
    return std::string("Can't graph this function...\r\rThere is no such input function.");
  const graphs::GraphEngine* e = engine();
  if (!e) return std::string("Can't graph...\r\rThe simulation engine is not loaded.");
  // A view of its own: the function's cells are read from the host, and a redraw may renew data_ meanwhile.
  const graphs::GraphData data = GraphDataOf(program_);
  if (auto refusal = graphs::TheoreticalCurve(*e, data).statistics(function, figures)) return refusal;
  InputFunctionRecord& f = functions[static_cast<std::size_t>(function)];
  f.theoMin = static_cast<float>(figures.minimum);
  f.theoMean = static_cast<float>(figures.mean);
  f.theoMax = static_cast<float>(figures.maximum);
  return std::nullopt;
}

int32_t GraphWindows::openSummaryGraph(int32_t output, int32_t simulation, int32_t index) {
  if (index < 0 || !window(index)) index = createGraphWindow(index);
  definitions_.commitGraph(index);
  graphs::ResultGraphRecord& r = definitions_.record(index);
  r.graphType = graphs::kSummaryGraph;
  r.variableKind = graphs::kOutputVariable;
  r.variableIndex = output;
  r.simIndex = simulation;
  r.isClosed = 0;
  ResultWindow* frame = ChildFrame(*window(index));
  frame->setProperty(kGraphVariableProperty, output);
  frame->setProperty(kGraphTypeProperty, graphs::kSummaryGraph);
  frame->show();
  // A new summary graph shows its own tab of the linked set, "Range Summary".
  window(index)->graphTabs().setActiveTab(graphs::LinkedSetTab(graphs::kSummaryGraph));
  definitions_.setCurrentGraph(index);
  program_.windows.currentGraph = index;
  summaryGraph(index, kNewSummary);
  program_.window().childArea().setActiveSubWindow(frame);
  return index;
}

void GraphWindows::unloadGraphWindow(int32_t index) {
  if (GraphWindow* graph = window(index)) {
    ResultWindow* frame = ChildFrame(*graph);
    program_.window().sheets().clearGraphFormFromTab(*frame);
    program_.window().childArea().removeSubWindow(frame);
    delete frame;
  }
  windows_.erase(index);
  if (index > 0) definitions_.closeGraph(index);
  if (index < static_cast<int32_t>(program_.windows.graphs.size()))
    program_.windows.graphs[static_cast<std::size_t>(index)].deleted = true;
}

void GraphWindows::unloadGraphWindows(bool forget) {
  std::vector<int32_t> shown;
  for (const auto& [index, graph] : windows_) shown.push_back(index);
  for (int32_t index : shown) unloadGraphWindow(index);
  if (!forget) return;
  definitions_.reset();
  windowlessPoints_.clear();
}

void GraphWindows::redrawGraphWindow(int32_t index, bool, bool recalculate) {
  // A redraw asked while a graph draws (a timer that fires while the draw waits for the host's answer to a
  // cell read) is done after that draw, not inside it: a draw renews data_, which the waiting draw reads.
  if (drawing_) {
    owedRedraws_[index] = owedRedraws_[index] || recalculate;
    return;
  }
  {
    const Drawing drawing(drawing_);
    drawGraphWindow(index, recalculate);
    showSpinButtons(index);
  }
  while (!owedRedraws_.empty()) {
    const auto [owed, again] = *owedRedraws_.begin();
    owedRedraws_.erase(owedRedraws_.begin());
    redrawGraphWindow(owed, true, again);
  }
}

bool GraphWindows::engineHoldsValues(const graphs::ResultGraphRecord& r) {
  const graphs::GraphEngine* e = engine();
  if (!e) return false;
  if (r.variableKind == graphs::kInputFunction) return true;  // a theoretical curve, from its arguments
  if (r.graphType != graphs::kSummaryGraph) return graphs::SeriesRange(r, *e).has_value();
  const auto stats = e->statistics(1, r.simIndex, r.variableIndex - 1);
  return stats && stats->count > 0;
}

void GraphWindows::drawGraphWindow(int32_t index, bool recalculate) {
  GraphWindow* graph = window(index);
  QMdiSubWindow* frame = graph ? ChildFrame(*graph) : nullptr;
  if (!frame || frame->isHidden() || frame->isMinimized()) return;
  graphs::ResultGraphRecord& r = definitions_.record(index);
  const graphs::GraphEngine* e = engine();
  graph->autoScaleButton().setVisible(r.graphType <= graphs::kCumulativeDescending && r.autoScaleX != -1);
  if (r.graphType == graphs::kSensitivityGraph) {
    RedrawTornadoGraph(program_, *graph);
    fillGraphStatsTab(index, 0);
    return;
  }
  if (r.graphType == graphs::kSummaryGraph && e) {
    // The statistics again when the results changed or nothing was drawn yet; a resize redraws the kept data.
    summaryGraph(index, recalculate || graph->control().pointCount == 0 ? kSummaryAgain : kSummaryRedraw);
    return;
  }
  // Without points kept (a graph not drawn yet) the engine is asked, unless it has not got the graph's values:
  // the graph then shows the points it holds, as its control had them.
  const bool fromEngine = e && engineHoldsValues(r);
  const bool kept = fromEngine || !r.curvePoints.empty() || graphs::KeepShownCurves(graph->control(), r);
  if (r.graphType > graphs::kCumulativeDescending || !e || !kept) {
    sizeControl(*graph);
    // A distribution graph so drawn still takes its automatic title as its draws compose it.
    if (r.graphType <= graphs::kCumulativeDescending) {
      data_ = GraphDataOf(program_);
      graphs::SetDistributionTitles(r, data_);
    }
    drawDataSets(*graph, r);
    graph->chartArea().update();
    return;
  }
  // The picture as it stands: a drawing that comes out the same (a live update whose values changed nothing
  // visible) is not painted again.
  const std::vector<vexa::charts::DrawCall> shown = graph->control().server().log(graph->control().viewId());
  prepareCore(*graph, r);
  if (recalculate) graph->theory.reset();
  graphs::GraphWindow& core = graph->core;
  const int32_t current = definitions_.currentGraph();
  definitions_.setCurrentGraph(index);
  const graphs::TheoreticalCurve theory(*e, data_);
  graphs::DistributionGraph(*e, data_, definitions_, &theory)
      .draw(core, fromEngine && (recalculate || r.curvePoints.empty()));
  definitions_.setCurrentGraph(current);
  // The delimiters stand at values of the engine's sample: a graph whose values the engine has not got has none
  // (its pane's delimiter rows stay empty), and its record keeps the delimiters the file gave it.
  if (fromEngine) {
    if (!graph->delimiters) graph->delimiters = std::make_unique<graphs::Delimiters>(*e, data_);
    graph->delimiters->DelimiterRedraw(r, graph->control());
  }
  setGraphWindowCaption(index, r.windowCaption);
  fillGraphStatsTab(index, 0);
  // The toolbar's fields are the window's in front: a graph redrawn behind a report window (at a run's end, say)
  // leaves them to that window.
  if (index == program_.windows.currentGraph && program_.serverGraphingActive == 0 &&
      ChildFrame(*graph) == program_.window().childArea().activeSubWindow())
    showToolbarTexts(*graph);
  if (graph->control().server().log(graph->control().viewId()) != shown) graph->chartArea().update();
}

void GraphWindows::sizeControl(GraphWindow& graph) {
  // Unless the graph server has sized it for its picture.
  const QSize area = graph.chartArea().size();
  if (program_.GraphServerSizing == 0 && area.width() > 20 && area.height() > 20 &&
      (area.width() != graph.control().pixelWidth() || area.height() != graph.control().pixelHeight()))
    graph.resizeControl(area.width(), area.height());
}

void GraphWindows::prepareCore(GraphWindow& graph, graphs::ResultGraphRecord& r) {
  data_ = GraphDataOf(program_);
  sizeControl(graph);
  const QSize area = graph.chartArea().size();
  graphs::GraphWindow& core = graph.core;
  core.sizeRatio = graph.sizeRatio();
  core.width = static_cast<float>(vexa::ui::pixelsToTwips(graph.width()));
  core.height = static_cast<float>(vexa::ui::pixelsToTwips(graph.height()));
  // The legend of overlays is shown while the statistics pane is hidden.
  r.separatorPosition = graph.paneShown() ? static_cast<float>(vexa::ui::pixelsToTwips(area.width())) : core.width + 1;
}

void GraphWindows::summaryGraph(int32_t index, SummaryDraw how) {
  GraphWindow* graph = window(index);
  const graphs::GraphEngine* e = engine();
  if (!graph || !e) return;
  graphs::ResultGraphRecord& r = definitions_.record(index);
  // Statistics the engine has not got are not set up again: the bands drawn are kept.
  if (how == kSummaryAgain && !engineHoldsValues(r)) how = kSummaryRedraw;
  prepareCore(*graph, r);
  const int32_t current = definitions_.currentGraph();
  definitions_.setCurrentGraph(index);
  graphs::SummaryGraph summary(*e, data_, definitions_);
  if (how == kSummaryRedraw)
    summary.DrawSummaryGraph(graph->core, false);
  else
    summary.SetUpSummaryGraph(graph->core, how == kNewSummary, r.variableIndex, r.simIndex,
                              GraphDefaultsOf(program_.defaults));
  definitions_.setCurrentGraph(current);
  setGraphWindowCaption(index, r.windowCaption);
  fillGraphStatsTab(index, 0);
  graph->chartArea().update();
}

bool GraphWindows::printGraph(int32_t index, QWidget* owner) {
  GraphWindow* graph = window(index);
  if (!graph) return false;
  const graphs::ResultGraphRecord& r = definitions_.record(index);
  // The stand-in printer prints to a PDF file, asked for at each print unless the session set one.
  vexa::charts::GraphicsServer& gs = graph->control().server();
  const std::filesystem::path set = gs.printerFile();
  const auto chosen = AskPrintFile(program_, owner, ChildFrame(*graph)->caption());
  if (!chosen) return false;
  gs.setPrinterFile(*chosen);
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Hourglass);
  bool printed = false;
  withMeanMarkersOnTop(index, [&] { printed = graphs::PrintGraph(gs, r, graphs::PrintRequest{}); });
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
  gs.setPrinterFile(set);
  return printed;
}

bool GraphWindows::exportGraph(int32_t index, const std::filesystem::path& file) {
  GraphWindow* graph = window(index);
  if (!graph) return false;
  data_ = GraphDataOf(program_);
  return graphs::ExportGraph(graph->control(), definitions_.record(index), data_, file);
}

std::string GraphWindows::graphBlock() {
  const int32_t shading = GraphDefaultsOf(program_.defaults).shadingColor;
  std::vector<StoredGraph> stored;
  for (int32_t k = 0; k <= definitions_.graphCount(); ++k) {
    StoredGraph g{definitions_.record(k), {}};
    if (GraphWindow* graph = window(k)) {
      // A graph without a shading colour of its own (a tornado) is read back with the default one: written so,
      // the file read back is written again byte for byte.
      if (g.record.shadingColor == 0) g.record.shadingColor = shading;
      const QMdiSubWindow& frame = *ChildFrame(*graph);
      g.record.windowX = static_cast<float>(vexa::ui::pixelsToTwips(frame.x()));
      g.record.windowY = static_cast<float>(vexa::ui::pixelsToTwips(frame.y()));
      g.record.windowWidth = static_cast<float>(vexa::ui::pixelsToTwips(frame.width()));
      g.record.windowHeight = static_cast<float>(vexa::ui::pixelsToTwips(frame.height()));
      // The separator as it stands, beyond the window's width while the pane is hidden; never 0, which would
      // read back as a graph of an older file that takes the display defaults.
      g.record.separatorPosition =
          graph->paneShown() ? static_cast<float>(graph->separatorTwips()) : g.record.windowWidth + 1;
      const vexa::charts::GraphControl& control = graph->control();
      g.points.sets = static_cast<int16_t>(control.setCount);
      g.points.points = static_cast<int16_t>(control.pointCount);
      for (int set = 1; set <= control.setCount; ++set)
        for (int point = 1; point <= control.pointCount; ++point) {
          g.points.xy.push_back(static_cast<float>(control.xValue(set, point)));
          g.points.xy.push_back(static_cast<float>(control.value(set, point)));
        }
    } else if (const auto kept = windowlessPoints_.find(k); kept != windowlessPoints_.end()) {
      g.points = kept->second;
    }
    stored.push_back(std::move(g));
  }
  return EncodeGraphBlock(stored);
}

bool GraphWindows::recreateGraphWindows(std::string_view block) {
  unloadGraphWindows(true);
  const auto stored = DecodeGraphBlock(block);
  if (!stored) return false;
  const graphs::DisplayDefaults defaults = GraphDefaultsOf(program_.defaults);
  const auto twips = [](double pixels) {
    return static_cast<float>(vexa::ui::pixelsToTwips(static_cast<int>(pixels)));
  };
  int32_t last = 0;
  for (std::size_t k = 0; k < stored->size(); ++k) {
    const auto index = static_cast<int32_t>(k);
    const StoredGraph& g = (*stored)[k];
    definitions_.createGraph(index);
    definitions_.commitGraph(index);
    definitions_.record(index) = g.record;
    // Record 0 is the graph server's scratch graph: kept, never shown.
    if (index == 0 || g.record.isClosed == 1) {
      definitions_.record(index).isClosed = index == 0 ? g.record.isClosed : int16_t(1);
      if (index == 0 && g.record.isClosed != 1) windowlessPoints_[index] = g.points;
      continue;
    }
    createGraphWindow(index);
    graphs::ResultGraphRecord& r = definitions_.record(index);
    r = g.record;
    ApplyDefaultsOnRead(r, defaults, twips(GraphWindow::kDesignWidth), twips(GraphWindow::kDesignHeight));
    GraphWindow& graph = *window(index);
    vexa::charts::GraphControl& control = graph.control();
    control.setCount = g.points.sets;
    control.pointCount = g.points.points;
    control.values.clear();
    control.xValues.clear();
    for (int set = 1; set <= g.points.sets; ++set)
      for (int point = 1; point <= g.points.points; ++point) {
        const std::size_t at = (std::size_t(set - 1) * std::size_t(g.points.points) + std::size_t(point - 1)) * 2;
        control.setPoint(set, point, g.points.xy[at], g.points.xy[at + 1]);
      }
    const auto points = std::pair{control.values, control.xValues};
    ResultWindow* frame = ChildFrame(graph);
    if (r.windowWidth > 0 && r.windowHeight > 0)
      frame->setGeometry(vexa::ui::twipsToPixels(static_cast<int>(r.windowX)),
                         vexa::ui::twipsToPixels(static_cast<int>(r.windowY)),
                         vexa::ui::twipsToPixels(static_cast<int>(r.windowWidth)),
                         vexa::ui::twipsToPixels(static_cast<int>(r.windowHeight)));
    frame->setWindowTitle(QString::fromStdString(r.windowCaption));
    const bool output = r.variableKind == graphs::kOutputVariable;
    const int32_t variable = r.graphType == graphs::kSummaryGraph || r.overlayCount > 0 ? r.variableIndex
                             : output                                                   ? r.variableNumber
                                      : program_.lists.OutputCount + r.variableNumber + 1;
    frame->setProperty(kGraphVariableProperty, variable);
    frame->setProperty(kGraphTypeProperty, r.graphType);
    frame->show();
    // The separator where it was, or the graph alone when the pane was hidden.
    const float kept = r.separatorPosition;
    if (kept > r.windowWidth && r.windowWidth > 0)
      graph.showPane(false);
    else if (kept > 0)
      graph.placeSeparator(static_cast<int>(kept));
    graph.graphTabs().setActiveTab(graphs::LinkedSetTab(r.graphType));
    const bool tornado = r.graphType == graphs::kSensitivityGraph;
    graph.statsTab = tornado ? kSensitivityPage : kStatsPage;
    graph.statsTabs().setActiveTab(graph.statsTab);
    definitions_.setCurrentGraph(index);
    program_.windows.currentGraph = index;
    // Drawn again from the engine's results: the summary graph set up from its statistics. The control keeps the
    // points the file stored until a later redraw replaces them: a drawing of the engine's values computes them
    // afresh (the file holds them as Singles), and the file is saved again as it was read.
    if (r.graphType == graphs::kSummaryGraph) {
      summaryGraph(index, kSummaryAgain);
    } else {
      redrawGraphWindow(index, true, true);
      if (GraphWindow* drawn = window(index)) {
        vexa::charts::GraphControl& shown = drawn->control();
        shown.setCount = g.points.sets;
        shown.pointCount = g.points.points;
        std::tie(shown.values, shown.xValues) = points;
      }
    }
    r.separatorPosition = kept;
    fillGraphStatsTab(index, -1);
    last = index;
  }
  definitions_.setCurrentGraph(last);
  program_.windows.currentGraph = last;
  return true;
}

void GraphWindows::applyGraphOptions(int32_t index, const graphs::GraphOptionsEntries& entries) {
  if (!window(index)) return;
  graphs::ResultGraphRecord& r = definitions_.record(index);
  const graphs::GraphOptionsEffect effect = graphs::ApplyGraphOptions(entries, r);
  if (!effect.warning.empty()) vexa::win::messageBox(effect.warning, program_.ProgramTitle, vexa::win::MB_SYSTEMMODAL);
  // The delimiters keep their place on the axis in its new scale.
  if (r.graphType <= graphs::kCumulativeDescending && r.xScalePower != effect.oldXScalePower) {
    const double factor = std::pow(10.0, effect.oldXScalePower - r.xScalePower);
    r.delimiter1Value *= factor;
    r.delimiter2Value *= factor;
  }
  // New curves widen an automatic X axis to take them in.
  if (effect.scaleX || effect.overlaysChanged) fitAutomaticAxis(r);
  // Other inputs make other bars.
  if (effect.tornadoAgain) window(index)->control().values.clear();
  if (r.graphType == graphs::kSummaryGraph)
    summaryGraph(index, effect.setUpAgain ? kSummaryAgain : kSummaryRedraw);
  else
    redrawGraphWindow(index, true, true);
}

void GraphWindows::fitAutomaticAxis(graphs::ResultGraphRecord& r) {
  if (r.graphType > graphs::kCumulativeDescending || r.autoScaleX != -1) return;
  if (const graphs::GraphEngine* e = engine())
    if (const auto range = graphs::SeriesRange(r, *e)) graphs::SetDistributionRange(r, range->first, range->second);
}

void GraphWindows::refreshGraph(int32_t index) {
  fitAutomaticAxis(definitions_.record(index));
  redrawGraphWindow(index, true, true);
}

void GraphWindows::graphActivated(int32_t index) {
  definitions_.setCurrentGraph(index);
  if (GraphWindow* graph = window(index)) showToolbarTexts(*graph);
}

void GraphWindows::redrawAllGraphs() {
  for (const auto& [index, graph] : windows_)
    if (graph && definitions_.record(index).isClosed != 1) redrawGraphWindow(index, true, true);
}

void GraphWindows::setGraphWindowCaption(int32_t index, std::string title) {
  GraphWindow* graph = window(index);
  if (!graph) return;
  ResultWindow* frame = ChildFrame(*graph);
  const std::string own = frame->caption();
  // A caption of the window's own stays: under another title, or where the draw composed none (a variable
  // without results), which would leave the definition without the caption the window shows.
  if (!own.empty() && (title.empty() || own.find(title) == std::string::npos)) title = own;
  if (title.empty()) return;
  frame->setWindowTitle(QString::fromStdString(title));
  numberNamesakes(title);
  definitions_.record(index).windowCaption = frame->caption();
}

void GraphWindows::numberNamesakes(const std::string& caption) {
  const std::string title = caption.substr(0, caption.find(':'));
  if (title.empty()) return;
  const auto sameTitle = [&](const std::string& other) { return other == title || other.rfind(title + ":", 0) == 0; };
  int number = 0;
  for (const auto& [i, shown] : windows_) {
    ResultWindow* other = shown ? ChildFrame(*shown) : nullptr;
    if (!other || definitions_.record(i).isClosed == 1 || other->isHidden() || !sameTitle(other->caption())) continue;
    const std::string numbered = ++number == 1 ? title : title + ":" + std::to_string(number);
    other->setWindowTitle(QString::fromStdString(numbered));
    definitions_.record(i).windowCaption = numbered;
  }
}

void GraphWindows::drawDataSets(GraphWindow& graph, const graphs::ResultGraphRecord& r) {
  vexa::charts::GraphControl& control = graph.control();
  control.mainTitle = r.mainTitle;
  control.xAxisTitle = r.xAxisTitle;
  control.yAxisTitle = r.yAxisTitle;
  // The Y range takes in every value of the data sets, and 0.
  double low = 0, high = 0;
  for (int set = 1; set <= control.setCount; ++set)
    for (int point = 1; point <= control.pointCount; ++point) {
      low = std::min(low, control.value(set, point));
      high = std::max(high, control.value(set, point));
    }
  if (high > low) {
    control.yMin = low;
    control.yMax = high;
  }
  control.yLabelFormat = "###0.##";
  control.bottomReserve = 0;
  control.setDrawMode(2);
  // The data sets as lines across the plot, points evenly spaced.
  vexa::charts::GraphicsServer& gs = control.server();
  const double span = control.yMax > control.yMin ? control.yMax - control.yMin : 1;
  for (int set = 1; set <= control.setCount; ++set)
    for (int point = 2; point <= control.pointCount; ++point) {
      const auto at = [&](int p) {
        return std::pair{control.plotLeft() + control.plotWidth() * (p - 1) / std::max(1, control.pointCount - 1),
                         control.plotBottom() + control.plotHeight() * (control.value(set, p) - control.yMin) / span};
      };
      const auto [x1, y1] = at(point - 1);
      const auto [x2, y2] = at(point);
      gs.GSLineAbs(x1, y1, x2, y2, 0, 0, 1 + set);
    }
}

void GraphWindows::fillGraphStatsTab(int32_t index, int16_t) {
  GraphWindow* graph = window(index);
  if (!graph) return;
  EnableGraphWindowTabs(program_, index);
  // The data, sensitivity and scenario pages have their own filling.
  if (FillGraphPanePage(program_, *graph)) {
    graph->fitPane();
    return;
  }
  const graphs::ResultGraphRecord& r = definitions_.record(index);
  vexa::ui::Grid& grid = graph->statsGrid();
  for (int row = 0; row <= kPaneRows; ++row) grid.setRowHidden(row, false);
  const bool distribution = r.graphType <= graphs::kCumulativeDescending;
  // A member of a linked set keeps the overlays of the histogram it was made from, and shows them too.
  int columns = r.overlayCount + 1;
  grid.setRedraw(false);
  grid.setMaxCols(columns);
  grid.setMaxRows(kPaneRows);
  grid.setText(0, 0, "Name");
  for (int row = 1; row <= kPaneRows; ++row) grid.setText(0, row, kStatsPageRows[row].label);
  if (r.variableKind == graphs::kInputFunction) {
    fillFunctionColumn(*graph, r);
    columns = 0;
  }
  for (int column = 1; column <= columns; ++column) {
    const PaneVariable v = PaneVariableOf(r, column);
    const auto* detailed = DetailedColumnOf(program_, v);
    for (int row = 0; row <= kPaneRows; ++row)
      if (row == 0 || kStatsPageRows[row].detailedRow != 0) grid.setText(column, row, "");
    if (!detailed) {
      // Before a statistics pass: the variable's name and cell from its record.
      const auto name = [&](const auto& records) {
        if (v.variable < 1 || v.variable >= static_cast<int32_t>(records.size())) return;
        grid.setText(column, 0, records[static_cast<std::size_t>(v.variable)].Name);
        grid.setText(column, 1, records[static_cast<std::size_t>(v.variable)].Cell);
      };
      if (v.isInput)
        name(program_.lists.inputs);
      else
        name(program_.lists.outputs);
    } else {
      grid.setText(column, 0, Text((*detailed)[1]));
      std::string cell = Text((*detailed)[3]);
      const std::string description = Text((*detailed)[2]);
      if (program_.SimulationCount > 1 && !description.empty())
        cell += " " + description.substr(0, std::min(description.size(), description.find(')') + 1));
      grid.setText(column, 1, cell);
      for (int row = 2; row <= kPaneRows; ++row)
        if (kStatsPageRows[row].detailedRow != 0)
          grid.setText(column, row, Text((*detailed)[kStatsPageRows[row].detailedRow]));
    }
    if (distribution && graph->delimiters) {
      const auto rows = graph->delimiters->statsRows(r, column > 1 ? v.variable : 0, v.simulation - 1);
      for (int k = 0; k < 6; ++k) grid.setText(column, kFirstDelimiterRow + k, rows[static_cast<std::size_t>(k)]);
    }
  }
  for (int row = kFirstDelimiterRow; row < kFirstDelimiterRow + 6; ++row) grid.setRowHidden(row, !distribution);
  UnlockDelimiterRows(grid, distribution && graph->delimiters && graphs::Delimiters::active(r));
  grid.setRedraw(true);
  graph->fitPane();
}

void GraphWindows::fillFunctionColumn(GraphWindow& graph, const graphs::ResultGraphRecord& r) {
  const auto& functions = program_.lists.inputFunctions;
  if (r.variableNumber < 1 || r.variableNumber >= static_cast<int32_t>(functions.size())) return;
  if (!graph.theory) {
    graphs::TheoreticalStatistics figures;
    if (!functionStatistics(r.variableNumber, figures)) graph.theory = figures;
  }
  const auto rows = FunctionPaneColumn(functions[static_cast<std::size_t>(r.variableNumber)],
                                       graph.theory ? &*graph.theory : nullptr, Views(program_).texts);
  vexa::ui::Grid& grid = graph.statsGrid();
  for (int row = 0; row <= kPaneRows; ++row)
    if (row < kFirstDelimiterRow || row >= kFirstDelimiterRow + 6)
      grid.setText(1, row, rows[static_cast<std::size_t>(row)]);
  if (graph.delimiters) {
    const auto delimiterRows = graph.delimiters->statsRows(r);
    for (int k = 0; k < 6; ++k) grid.setText(1, kFirstDelimiterRow + k, delimiterRows[static_cast<std::size_t>(k)]);
  }
}

void GraphWindows::withMeanMarkersOnTop(int32_t index, const std::function<void()>& use) {
  GraphWindow* graph = window(index);
  const graphs::GraphEngine* e = engine();
  graphs::ResultGraphRecord& r = definitions_.record(index);
  if (!graph || !e || r.showMeans == 0 || r.graphType > graphs::kCumulativeDescending) return use();
  vexa::charts::GraphicsServer& gs = graph->control().server();
  const int view = graph->control().viewId();
  const std::size_t drawn = gs.log(view).size();
  graphs::DistributionGraph(*e, data_, definitions_).DrawMeanMarkers(r, graph->core);
  use();
  gs.truncateView(view, drawn);
}

void GraphWindows::changeSensDisplayModeFromControl(int32_t index) {
  if (GraphWindow* graph = window(index)) {
    definitions_.record(index).sensitivityDisplayMode = static_cast<int16_t>(graph->displayMode);
    redrawGraphWindow(index, true);
  }
}

void GraphWindows::separatorMoved(int32_t index, int twips) {
  GraphWindow* graph = window(index);
  if (!graph) return;
  definitions_.record(index).separatorPosition = static_cast<float>(twips);
  for (const int32_t member : graphs::LinkedMembers(definitions_.record(index), index))
    if (GraphWindow* other = window(member)) {
      definitions_.record(member).separatorPosition = static_cast<float>(twips);
      other->placeSeparator(twips);
    }
  graph->graphTabs().setFocus();
  redrawGraphWindow(index, true);
}

void GraphWindows::autoScale(int32_t index) {
  GraphWindow* graph = window(index);
  const graphs::GraphEngine* e = engine();
  if (!graph || !e) return;
  graphs::ResultGraphRecord& r = definitions_.record(index);
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Hourglass);
  r.autoScaleX = -1;
  fitAutomaticAxis(r);
  redrawGraphWindow(index, true, true);
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
}

void GraphWindows::delimiterRedraw(int32_t index) {
  GraphWindow* graph = window(index);
  if (!graph || !graph->delimiters) return;
  graph->delimiters->DelimiterRedraw(definitions_.record(index), graph->control());
  fillGraphStatsTab(index, 0);
  graph->chartArea().update();
}

bool GraphWindows::setDelimiterTarget(int32_t index, int d, double target, int valType, bool typed) {
  GraphWindow* graph = window(index);
  if (!graph || !graph->delimiters) return graph != nullptr;  // kept in the record for the first draw
  // A target the user cannot mean is refused with the reason, the fields showing the delimiters again.
  const graphs::DelimiterEntry& other = graph->delimiters->entry(3 - d);
  const bool byValue = valType == 1;
  const double otherTarget = byValue ? other.x : other.percent;
  std::string refusal;
  if (typed && !byValue && (target < 0 || target > 100))
    refusal = "A probability target is a percentage from 0% to 100%, for example 90 or 90%.";
  else if (typed && other.kind != graphs::kUnplaced && (d == 1 ? target > otherTarget : target < otherTarget))
    refusal = std::string(d == 1 ? "The left delimiter cannot lie right of the right one"
                                 : "The right delimiter cannot lie left of the left one") +
              (byValue ? "."
                       : " (" + std::string(d == 1 ? "P2" : "P1") + " = " + graphs::DecimalsText(2, otherTarget) +
                             "%).\r\rProbability targets are percentages, for example 90 or 90%.");
  if (!refusal.empty()) {
    vexa::win::messageBox(refusal, program_.ProgramTitle, vexa::win::MB_ICONEXCLAMATION);
    showToolbarTexts(*graph);
    return false;
  }
  graph->delimiters->SetDelimitersUsingToolTargets(definitions_.record(index), graph->control(), d, target, valType);
  fillGraphStatsTab(index, 0);
  showToolbarTexts(*graph);
  graph->chartArea().update();
  return true;
}

bool GraphWindows::addOverlay(int32_t index, int32_t output, int32_t simulation) {
  GraphWindow* graph = window(index);
  const graphs::GraphEngine* e = engine();
  if (!graph || !e) return false;
  graphs::ResultGraphRecord& r = definitions_.record(index);
  if (r.graphType > graphs::kCumulativeDescending || r.variableKind != graphs::kOutputVariable ||
      r.overlayCount >= graphs::kMaxOverlays || output < 1 || output > program_.lists.OutputCount)
    return false;
  // With overlays every series is an output named by its variable index.
  if (r.overlayCount == 0) r.variableIndex = r.variableNumber;
  const int n = ++r.overlayCount;
  r.overlays[n] = {graphs::kOutputVariable, output,      simulation,     0, r.curveStyle,
                   r.curveStyleDetail,      r.graphType, r.histogramLine};
  // The X axis takes in every curve.
  fitAutomaticAxis(r);
  redrawGraphWindow(index, true, true);
  return true;
}

void GraphWindows::changeGraphType(int32_t index, int16_t graphType, int styleCode) {
  graphs::CurveStyle style{};
  if (!window(index) || graphType > graphs::kCumulativeDescending || !graphs::styleForToolCode(styleCode, style))
    return;
  graphs::ResultGraphRecord& r = definitions_.record(index);
  const auto apply = [&](int16_t& type, int16_t& curveStyle, int16_t& detail, int16_t& line) {
    type = graphType;
    curveStyle = style.curveStyle;
    detail = style.curveStyleDetail;
    if (style.histogramLine != 0) line = style.histogramLine;
  };
  apply(r.graphType, r.curveStyle, r.curveStyleDetail, r.histogramLine);
  for (int j = 1; j <= r.overlayCount; ++j)
    apply(r.overlays[j].graphType, r.overlays[j].curveStyle, r.overlays[j].curveStyleDetail,
          r.overlays[j].histogramLine);
  if (QMdiSubWindow* frame = ChildFrame(*window(index))) frame->setProperty(kGraphTypeProperty, graphType);
  redrawGraphWindow(index, true, true);
}

void GraphWindows::chartMouse(int32_t index, const ChartMouse& mouse) {
  GraphWindow* graph = window(index);
  if (graph && mouse.kind == ChartMouse::Up && mouse.button == Qt::RightButton) {
    // The graph's pop-up, whose copy command copies the picture.
    graph->chartArea().setFocus();
    program_.window().tools().setEnabled("ID_Copy", true);
    program_.copyGraphAsPicture = true;
    program_.window().toolbar().popUp("ID_GraphPopupMenu", mouse.global);
    return;
  }
  if (!graph || !graph->delimiters) return;
  graphs::ResultGraphRecord& r = definitions_.record(index);
  graphs::Delimiters& delimiters = *graph->delimiters;
  switch (mouse.kind) {
    case ChartMouse::Down:
      if (mouse.button != Qt::LeftButton) return;
      SuspendLiveTimers(program_);
      definitions_.setCurrentGraph(index);
      program_.windows.currentGraph = index;
      delimiters.mouseDown(r, graph->control(), mouse.viewX);
      if (graph->statsTab == kStatsPage && delimiters.selected() >= 1 && delimiters.selected() <= 2)
        HighlightDraggedRow(graph->statsGrid(), delimiters.selected());
      ResumeLiveTimers(program_);
      break;
    case ChartMouse::Move:
      vexa::ui::setScreenPointer(delimiters.selected() != 0 ||
                                         delimiters.overLine(r, graph->control(), mouse.viewX, mouse.viewY)
                                     ? vexa::ui::Pointer::SizeWestEast
                                     : vexa::ui::Pointer::Default);
      if (delimiters.selected() == 0 || !mouse.buttons.testFlag(Qt::LeftButton)) return;
      SuspendLiveTimers(program_);
      delimiters.mouseMove(r, graph->control(), mouse.viewX, mouse.ctrl);
      if (delimiters.selected() <= 2) {
        fillGraphStatsTab(index, 0);
        showToolbarTexts(*graph);
        // The highlight follows a line that passed the other to the other's row.
        if (graph->statsTab == kStatsPage) HighlightDraggedRow(graph->statsGrid(), delimiters.selected());
      }
      ResumeLiveTimers(program_);
      break;
    case ChartMouse::Up:
      if (mouse.button != Qt::LeftButton || delimiters.selected() == 0) return;
      if (graph->statsTab == kStatsPage && delimiters.selected() <= 2) HighlightDraggedRow(graph->statsGrid(), 0);
      delimiters.mouseUp(r, graph->control());
      vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
      // The full redraw owed after the moves drawn by inversion.
      redrawGraphWindow(index, true);
      break;
  }
  graph->chartArea().update();
}

void GraphWindows::showToolbarTexts(GraphWindow& graph) {
  ResultWindowState& state = program_.windows;
  const bool busy = state.toolbarUpdateBusy;
  state.toolbarUpdateBusy = true;
  // Every field shows this window's own text, or none: never one another window left there.
  std::map<std::string, std::string> texts;
  for (const char* tool : kGraphFieldTools) texts[tool] = "";
  for (const auto& [tool, text] : graph.core.tools)
    if (tool != "ID_P1" && tool != "ID_P2") texts[tool] = text;
  if (graph.delimiters)
    for (const auto& [tool, text] : graph.delimiters->texts()) texts[tool] = text;
  auto& tools = program_.window().tools();
  for (const auto& [tool, text] : texts) tools.setText(tool, text);
  state.toolbarUpdateBusy = busy;
}

std::string GraphWindows::prepareChartData() {
  const int32_t index = definitions_.currentGraph();
  const graphs::ResultGraphRecord& r = definitions_.record(index);
  GraphWindow* graph = window(index);
  if (!graph) return "No graph is active.";
  const vexa::charts::GraphControl& control = graph->control();
  data_ = GraphDataOf(program_);
  graphs::ChartDataSet set;
  std::string refusal;
  if (r.graphType <= graphs::kCumulativeDescending) {
    refusal = graphs::FillDistributionChartData(r, data_, {control.pointCount, control.xTickCount, control.yMax}, set);
  } else if (r.graphType == graphs::kSummaryGraph) {
    // The outputs of the graph's range, in their order.
    std::vector<graphs::RangeMember> labels;
    const graphs::GraphVariable* variable = data_.output(r.variableIndex);
    if (variable && variable->rangeNumber >= 1 && variable->rangeNumber < static_cast<int>(data_.rangeMembers.size()))
      for (const int32_t m :
           graphs::rangeMemberIndexes(data_.rangeMembers[static_cast<std::size_t>(variable->rangeNumber)]))
        if (const graphs::GraphVariable* member = data_.output(m)) labels.push_back({member->cell, member->name});
    // A definition without band settings takes the built-in ones: 1 standard deviation, 5 to 95 percent.
    graphs::ResultGraphRecord banded = r;
    if (banded.innerBandKind == 0) {
      banded.innerBandKind = 2;
      banded.innerBandUpper = banded.innerBandLower = 1;
    }
    if (banded.outerBandKind == 0) {
      banded.outerBandKind = 1;
      banded.outerBandUpper = 95;
      banded.outerBandLower = 5;
    }
    // The window's five band data sets, drawn first if the window holds none yet.
    if (control.setCount < 5) summaryGraph(index, kSummaryAgain);
    std::vector<graphs::SummaryChartPoint> points;
    for (int32_t k = 1; k <= control.pointCount; ++k) {
      graphs::SummaryChartPoint& point = points.emplace_back();
      point.x = k;
      for (int set = 1; set <= 5; ++set) point.y[static_cast<std::size_t>(set - 1)] = control.value(set, k);
    }
    refusal = graphs::FillSummaryChartData(banded, points, labels, std::max(1, program_.SimulationCount), set);
  } else {
    refusal = graphs::FillTornadoChartData(r, data_.decimalSeparator, set);
  }
  if (!refusal.empty()) return refusal;
  // The attributes are codes and counts: whole numbers go as integers, the data as doubles.
  const auto toVariant = [](const graphs::ChartArray& from, bool attributes = false) {
    std::vector<vexa::automation::ArrayBound> bounds{{1, from.rows()}};
    if (from.columns() > 0) bounds.push_back({1, from.columns()});
    VariantArray array(bounds);
    for (int32_t row = 1; row <= from.rows(); ++row)
      for (int32_t column = 1; column <= std::max(1, from.columns()); ++column) {
        const graphs::ChartValue& value = from.at(row, column);
        Variant element;
        if (const auto* number = std::get_if<double>(&value))
          element = attributes && *number == std::trunc(*number) && std::fabs(*number) < 1e9
                        ? Variant(static_cast<int32_t>(*number))
                        : Variant(*number);
        if (const auto* text = std::get_if<std::string>(&value)) element = Variant(*text);
        if (from.columns() > 0)
          array.at({row, column}) = element;
        else
          array.at({row}) = element;
      }
    return Variant(std::move(array));
  };
  chartData_.arrays = {toVariant(set.t_chA, true), toVariant(set.t_seA, true), toVariant(set.t_cC),
                       toVariant(set.t_cX),        toVariant(set.t_cY),        toVariant(set.t_xD),
                       toVariant(set.t_yD),        toVariant(set.t_xT),        toVariant(set.t_yT)};
  chartData_.startRow = set.t_sr;
  chartData_.startColumn = set.t_sc;
  return {};
}

}  // namespace vxkrslts
