#include "result_windows.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include <vexa/ui/controls.h>
#include <vexa/ui/windows.h>
#include <vexa/win/window_registry.h>

#include "main_window.h"
#include "report_windows.h"
#include "result_views.h"
#include "results_program.h"
#include "sheet_tabs.h"
#include "tool_states.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

using vexa::automation::Variant;
using vexa::automation::VariantArray;

constexpr int kGraphStatsRows = 20;
constexpr int kWindowStepTwips = 500;

// A 1-based array of `rows` x `columns` empty elements (one dimension when `columns` is 0).
VariantArray EmptyArray(int32_t rows, int32_t columns = 0) {
  if (columns == 0) return VariantArray::vector(std::vector<Variant>(static_cast<std::size_t>(rows)), 1);
  return VariantArray::fromElements({{1, rows}, {1, columns}},
                                    std::vector<Variant>(static_cast<std::size_t>(rows) * columns));
}

const char* GridName(ResultWindowKind kind) {
  if (kind >= kFirstGraphWindow) return "statsGrid";
  return kind == kDetailedWindow || kind == kDataWindow ? "Stats_Grid" : "InputList";
}

std::string WindowId(ResultWindowKind kind, int32_t graphIndex) {
  if (kind >= kSummaryWindow && kind < kReportKinds) return kReportToolIds[kind];
  return kind >= kFirstGraphWindow ? "frmGraph" + std::to_string(graphIndex) : "frmConvergence";
}
// The name of variable row `row` of the summary list (outputs by simulation, then inputs by simulation).
std::string VariableName(const ResultLists& lists, int32_t simulations, int32_t row) {
  const int32_t outputRows = lists.OutputCount * simulations;
  const bool output = row <= outputRows;
  const int32_t r = output ? row : row - outputRows;
  const int32_t variable = (r - 1) / simulations + 1;
  const int32_t simulation = r - (r - 1) / simulations * simulations;
  std::string name;
  if (output && variable < static_cast<int32_t>(lists.outputs.size())) name = lists.outputs[variable].Name;
  if (!output && variable < static_cast<int32_t>(lists.inputs.size())) name = lists.inputs[variable].Name;
  if (name.empty()) name = (output ? "Output " : "Input ") + std::to_string(variable);
  return simulations > 1 ? name + " (Sim#" + std::to_string(simulation) + ")" : name;
}

}  // namespace

bool IsGraphCaption(const std::string& caption) {
  return QString::fromStdString(caption).toUpper().contains(QStringLiteral("GRAPH"));
}

std::string ReportCaption(int16_t kind) {
  if (kind == kConvergenceWindow) return kConvergenceCaption;
  return kind >= kSummaryWindow && kind < kReportKinds ? kReportCaptions[kind] : "";
}

std::string ReportTool(int16_t kind) {
  return kind >= kSummaryWindow && kind < kReportKinds ? kNewReportTools[kind] : "";
}

int32_t WindowTag(const QMdiSubWindow& window) { return window.property(kTagProperty).toInt(); }

int16_t ResultWindowKindOf(const QMdiSubWindow& window) {
  const std::string caption = window.windowTitle().toStdString();
  for (int16_t kind = kConvergenceWindow; kind < kReportKinds; ++kind) {
    const std::string report = ReportCaption(kind);
    if (!report.empty() && (caption == report || caption.starts_with(report + ":"))) return kind;
  }
  if (IsGraphCaption(caption)) return static_cast<int16_t>(kFirstGraphWindow + WindowTag(window));
  return kEmptySlot;
}

QMdiSubWindow* FindChildWindow(QMdiArea& area, const std::string& caption) {
  const QString title = QString::fromStdString(caption);
  QMdiSubWindow* hidden = nullptr;
  for (QMdiSubWindow* child : area.subWindowList()) {
    if (child->windowTitle() != title) continue;
    if (child->isVisible()) return child;
    if (!hidden) hidden = child;
  }
  return hidden;
}

ReportWindow::ReportWindow(const std::string& caption, QWidget* parent)
    : QWidget(parent), grid_(new vexa::ui::Grid(this)) {
  setWindowTitle(QString::fromStdString(caption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
}

GraphWindow::GraphWindow(vexa::charts::GraphicsServer& server, int32_t graphIndex, QWidget* parent)
    : QWidget(parent), server_(server), graphIndex_(graphIndex), statsGrid_(new vexa::ui::Grid(this)) {
  control_ = std::make_unique<vexa::charts::GraphControl>(server_, 460, 250);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(3);
  layout->addWidget(statsGrid_, 1);
  statsGrid_->setMaxCols(2);
  statsGrid_->setMaxRows(kGraphStatsRows);
}

void GraphWindow::resizeControl(int pixelWidth, int pixelHeight) {
  auto resized =
      std::make_unique<vexa::charts::GraphControl>(server_, std::max(1, pixelWidth), std::max(1, pixelHeight));
  vexa::charts::GraphControl& from = *control_;
  vexa::charts::GraphControl& to = *resized;
  to.backgroundColor = from.backgroundColor;
  to.foregroundColor = from.foregroundColor;
  to.setCount = from.setCount;
  to.pointCount = from.pointCount;
  to.xTickCount = from.xTickCount;
  to.yTickCount = from.yTickCount;
  to.yMin = from.yMin;
  to.yMax = from.yMax;
  to.mainTitle = from.mainTitle;
  to.xAxisTitle = from.xAxisTitle;
  to.yAxisTitle = from.yAxisTitle;
  to.values = from.values;
  to.xValues = from.xValues;
  to.pointLabels = from.pointLabels;
  control_ = std::move(resized);
}

void GraphWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect chart(0, 0, width(), statsGrid_->isVisible() ? statsGrid_->y() : height());
  server_.render(control_->viewId(), painter, chart);
}

ResultWindow::ResultWindow(ResultsProgram& program, ResultWindowKind kind, const std::string& caption,
                           int32_t graphIndex)
    : program_(program),
      kind_(graphIndex >= 0 ? static_cast<ResultWindowKind>(kFirstGraphWindow + graphIndex) : kind),
      graphIndex_(graphIndex) {
  setObjectName(QString::fromStdString(WindowId(kind_, graphIndex_)));
  setWindowTitle(QString::fromStdString(caption));
  setAttribute(Qt::WA_DeleteOnClose, false);
  if (kind_ == kConvergenceWindow) {
    convergence_ = new ConvergenceWindow;
    setWidget(convergence_);
    return;
  }
  if (isGraph()) {
    setProperty(kTagProperty, graphIndex_);
    graph_ = new GraphWindow(vexa::charts::graphicsServer(), graphIndex_);
    setWidget(graph_);
  } else {
    report_ = new ReportWindow(caption);
    setWidget(report_);
  }
  vexa::ui::Grid& content = grid();
  content.setObjectName(GridName(kind_));
  connect(&content, &vexa::ui::Grid::mouseReleased, this, [this](Qt::MouseButton button, QPoint position) {
    if (button == Qt::RightButton) ShowEditPopupMenu(program_, grid(), position);
  });
  connect(&content, &vexa::ui::Grid::keyPressed, this,
          [this](int key, Qt::KeyboardModifiers modifiers) { HandleResultWindowKeyDown(program_, key, modifiers); });
}

void ResultWindow::closeEvent(QCloseEvent* event) {
  if (isGraph()) {
    RemoveWindowActivation(program_, this);
    auto& graphs = program_.windows.graphs;
    if (graphIndex_ < static_cast<int32_t>(graphs.size())) graphs[static_cast<std::size_t>(graphIndex_)].deleted = true;
    if (graphIndex_ > 0) program_.graphWindows().definitions().closeGraph(graphIndex_);
    event->accept();
    hide();
    program_.window().sheets().clearGraphFormFromTab(*this);
    RebuildWindowMenu(program_);
    deleteLater();
    return;
  }
  event->ignore();
  // The monitor's view hears of the close: during a run it may end the monitoring.
  if (convergence_) convergence_->close();
  RemoveWindowActivation(program_, this);
  HideReportWindow(program_, *this);
}

ResultWindow* ChildFrame(QWidget& window) { return dynamic_cast<ResultWindow*>(window.parentWidget()); }

QWidget* ActiveResultContent(QMdiArea& area) {
  QMdiSubWindow* active = area.activeSubWindow();
  return active ? active->widget() : nullptr;
}

GraphWindow* GraphWindows::window(int32_t index) const {
  const auto found = windows_.find(index);
  return found == windows_.end() ? nullptr : found->second.data();
}

int32_t GraphWindows::createGraphWindow(int32_t index) {
  index = definitions_.createGraph(index);
  if (GraphWindow* old = window(index)) ChildFrame(*old)->deleteLater();
  auto* frame = new ResultWindow(program_, kFirstGraphWindow, std::string(), index);
  program_.window().childArea().addSubWindow(frame);
  const int step = vexa::ui::twipsToPixels(kWindowStepTwips * (index % 6));
  frame->move(step, step);
  frame->resize(480, 400);
  frame->hide();
  windows_[index] = frame->graph();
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

void GraphWindows::showGraph(int32_t index, int16_t kind, int32_t number, int32_t simulation, int16_t graphType) {
  if (!window(index)) createGraphWindow(index);
  graphs::ResultGraphRecord& r = definitions_.record(index);
  r.variableKind = kind;
  r.variableNumber = number;
  r.variableIndex = kind == graphs::kOutputVariable ? number : program_.lists.OutputCount + number + 1;
  r.simIndex = simulation;
  r.graphType = graphType;
  r.isClosed = 0;
  const auto& outputs = program_.lists.outputs;
  const auto& inputs = program_.lists.inputs;
  std::string name;
  if (kind == graphs::kOutputVariable && number >= 1 && number < static_cast<int32_t>(outputs.size()))
    name = outputs[static_cast<std::size_t>(number)].Name;
  else if (kind == graphs::kInputVariable && number + 1 >= 1 && number + 1 < static_cast<int32_t>(inputs.size()))
    name = inputs[static_cast<std::size_t>(number) + 1].Name;
  r.windowCaption = (graphType == graphs::kSensitivityGraph ? "Sensitivity Graph - " : "Graph - ") + name;
  GraphWindow* graph = window(index);
  ResultWindow* frame = ChildFrame(*graph);
  frame->setWindowTitle(QString::fromStdString(r.windowCaption));
  // What the tree's pop-up reads of a graph window.
  frame->setProperty(kGraphVariableProperty, r.variableIndex);
  frame->setProperty(kGraphTypeProperty, graphType);
  frame->show();
  definitions_.setCurrentGraph(index);
  fillGraphStatsTab(index, 0);
  redrawGraphWindow(index, true);
}

int32_t GraphWindows::openSummaryGraph(int32_t output, int32_t simulation) {
  const int32_t index = createGraphWindow(-1);
  definitions_.commitGraph(index);
  showGraph(index, graphs::kOutputVariable, output, simulation, graphs::kSummaryGraph);
  const auto& outputs = program_.lists.outputs;
  graphs::ResultGraphRecord& r = definitions_.record(index);
  if (output >= 1 && output < static_cast<int32_t>(outputs.size()))
    r.windowCaption = "Summary Graph - " + outputs[static_cast<std::size_t>(output)].RangeName;
  QMdiSubWindow* frame = ChildFrame(*window(index));
  frame->setWindowTitle(QString::fromStdString(r.windowCaption));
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

void GraphWindows::redrawGraphWindow(int32_t index, bool) {
  GraphWindow* graph = window(index);
  QMdiSubWindow* frame = graph ? ChildFrame(*graph) : nullptr;
  if (!frame || frame->isHidden() || frame->isMinimized()) return;
  const graphs::ResultGraphRecord& r = definitions_.record(index);
  vexa::charts::GraphControl& control = graph->control();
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
  graph->update();
}

void GraphWindows::fillGraphStatsTab(int32_t index, int16_t) {
  GraphWindow* graph = window(index);
  if (!graph) return;
  const graphs::ResultGraphRecord& r = definitions_.record(index);
  const ResultLists& lists = program_.lists;
  const bool output = r.variableKind == graphs::kOutputVariable;
  std::string name;
  float mean = 0;
  const auto take = [&](const auto& records, int32_t number) {
    if (number < 1 || number >= static_cast<int32_t>(records.size())) return;
    name = records[static_cast<std::size_t>(number)].Name;
    const auto& means = records[static_cast<std::size_t>(number)].SimMean;
    if (r.simIndex + 1 < static_cast<int32_t>(means.size())) mean = means[static_cast<std::size_t>(r.simIndex) + 1];
  };
  if (output)
    take(lists.outputs, r.variableNumber);
  else
    take(lists.inputs, r.variableNumber + 1);
  vexa::ui::Grid& grid = graph->statsGrid();
  grid.setText(1, 1, "Name");
  grid.setText(2, 1, name);
  grid.setText(1, 2, "Simulation");
  grid.setText(2, 2, std::to_string(r.simIndex + 1));
  grid.setText(1, 3, "Mean");
  grid.setText(2, 3, std::to_string(mean));
}

void GraphWindows::drawMeanMarkers(int32_t index) {
  GraphWindow* graph = window(index);
  const graphs::ResultGraphRecord& r = definitions_.record(index);
  if (!graph || r.showMeans == 0) return;
  vexa::charts::GraphControl& control = graph->control();
  const std::string mean = graph->statsGrid().text(2, 3);
  control.server().GSUseView(control.viewId(), 0);
  control.server().GSRText(control.plotLeft(), control.plotBottom() + control.plotHeight(), 1, 1,
                           control.foregroundColor, "Mean=" + mean);
}

void GraphWindows::changeSensDisplayModeFromControl(int32_t index) {
  if (GraphWindow* graph = window(index)) {
    definitions_.record(index).sensitivityDisplayMode = static_cast<int16_t>(graph->displayMode);
    redrawGraphWindow(index, true);
  }
}

void GraphWindows::delimiterRedraw(int32_t index) {
  GraphWindow* graph = window(index);
  const graphs::ResultGraphRecord& r = definitions_.record(index);
  if (!graph || r.xMax <= r.xMin) return;
  vexa::charts::GraphControl& control = graph->control();
  control.server().GSUseView(control.viewId(), 0);
  for (double value : {r.delimiter1Value, r.delimiter2Value}) {
    const double x = control.plotLeft() + control.plotWidth() * (value - r.xMin) / (r.xMax - r.xMin);
    control.server().GSLineAbs(x, control.plotBottom(), x, control.plotBottom() + control.plotHeight(), 0, 2,
                               control.foregroundColor);
  }
  graph->update();
}

void GraphWindows::prepareChartData() {
  const int32_t index = definitions_.currentGraph();
  const graphs::ResultGraphRecord& r = definitions_.record(index);
  GraphWindow* graph = window(index);
  // Shapes by graph family: chart kind, series rows x columns, points.
  struct Family {
    int32_t kind, flag;
    const char* name;
    int32_t seriesRows, seriesColumns, points;
  };
  const Family family = r.graphType == graphs::kSummaryGraph       ? Family{201, 1, "summary", 16, 5, 500}
                        : r.graphType == graphs::kSensitivityGraph ? Family{208, 2, "Tornado1", 16, 2, 500}
                                                                   : Family{200, 1, "", 17, 10, 250};
  VariantArray chart = EmptyArray(33);
  chart.at({1}) = Variant(family.kind);
  chart.at({2}) = Variant(family.flag);
  chart.at({3}) = Variant(std::string(family.name));
  chart.at({4}) = Variant(r.mainTitle);
  chart.at({5}) = Variant(r.xAxisTitle);
  chart.at({6}) = Variant(r.yAxisTitle);
  chart.at({7}) = Variant(int32_t(15));
  chart.at({8}) = Variant(r.backgroundColor);
  VariantArray xs = EmptyArray(family.points, family.seriesColumns), ys = xs;
  if (graph) {
    const vexa::charts::GraphControl& control = graph->control();
    const int32_t sets = std::min<int32_t>(control.setCount, family.seriesColumns);
    const int32_t points = std::min<int32_t>(control.pointCount, family.points);
    for (int32_t set = 1; set <= sets; ++set)
      for (int32_t point = 1; point <= points; ++point) {
        xs.at({point, set}) = Variant(control.xValue(set, point));
        ys.at({point, set}) = Variant(control.value(set, point));
      }
  }
  VariantArray xMarkers = EmptyArray(2);
  xMarkers.at({1}) = Variant(r.delimiter1Value);
  xMarkers.at({2}) = Variant(r.delimiter2Value);
  chartData_.arrays = {Variant(std::move(chart)),
                       Variant(EmptyArray(family.seriesRows, family.seriesColumns)),
                       Variant(EmptyArray(family.points)),
                       Variant(std::move(xs)),
                       Variant(std::move(ys)),
                       Variant(std::move(xMarkers)),
                       Variant(EmptyArray(3)),
                       Variant(EmptyArray(2)),
                       Variant(EmptyArray(3))};
  chartData_.startRow = chartData_.startColumn = 1;
}

bool ResultWindowState::anyGraphShown() const {
  for (const GraphRecord& graph : graphs)
    if (!graph.deleted && graph.window && graph.window->shown()) return true;
  return false;
}

void CreateReportWindows(ResultsProgram& program) {
  QMdiArea& area = program.window().childArea();
  for (int kind = 0; kind < kReportKinds; ++kind) {
    auto* window = new ResultWindow(program, static_cast<ResultWindowKind>(kind), kReportCaptions[kind]);
    area.addSubWindow(window);
    window->hide();
    program.windows.reports[kind] = window;
  }
  // The host watchdog: a timer of the summary window.
  auto* watchdog = new vexa::ui::Timer(program.windows.reports[0], kHostWatchdogMs);
  QObject::connect(watchdog, &vexa::ui::Timer::fired, watchdog, [&program] { HostWatchdogTick(program); });
  watchdog->setEnabled(true);
  QObject::connect(&area, &QMdiArea::subWindowActivated, &area, [&program](QMdiSubWindow* child) {
    auto* window = dynamic_cast<ResultWindow*>(child);
    if (window && window->shown()) ResultWindowActivated(program, *window);
  });
}

ResultWindow* ReportFrame(ResultsProgram& program, ResultWindowKind kind) {
  program.window();
  return kind >= kSummaryWindow && kind < kReportKinds ? program.windows.reports[kind].data() : nullptr;
}

int ReportKindOfTool(const std::string& toolId) {
  for (int kind = 0; kind < kReportKinds; ++kind)
    if (toolId == kReportToolIds[kind]) return kind;
  return -1;
}

void FillReportGrid(ResultsProgram& program, ResultWindow& window) {
  const ResultLists& lists = program.lists;
  const int32_t simulations = std::max(1, program.SimulationCount);
  const int32_t variables = (lists.OutputCount + lists.InputCount) * simulations;
  vexa::ui::Grid& grid = window.grid();
  switch (window.kind()) {
    case kSummaryWindow:
    case kScenariosWindow:
      grid.setMaxCols(3);
      grid.setMaxRows(variables);
      grid.setText(1, 0, "Name");
      for (int32_t row = 1; row <= variables; ++row) grid.setText(1, row, VariableName(lists, simulations, row));
      break;
    case kDetailedWindow:
    case kDataWindow:
      grid.setMaxRows(10);
      grid.setMaxCols(variables);
      for (int32_t col = 1; col <= variables; ++col) grid.setText(col, 0, VariableName(lists, simulations, col));
      break;
    case kSensitivityWindow:
      // Columns 1 to 3 name the input; a pair of columns per output from column 4 on.
      grid.setMaxRows(std::max(1, lists.InputCount));
      grid.setMaxCols(3 + 2 * lists.OutputCount);
      for (int32_t output = 1; output <= lists.OutputCount; ++output) {
        grid.setText(2 + 2 * output, 0, VariableName(lists, 1, output) + " Regr");
        grid.setText(3 + 2 * output, 0, VariableName(lists, 1, output) + " Corr");
      }
      break;
    default: break;
  }
}

void GiveDefaultPlace(ResultsProgram& program, ResultWindow& window) {
  if (window.width() >= 50 && window.height() >= 50) return;
  const QMdiArea& area = program.window().childArea();
  window.setGeometry(0, 0, std::max(300, area.width() * 2 / 3), std::max(200, area.height() * 2 / 3));
}

ResultWindow& ConvergenceFrame(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  if (!state.convergence) {
    auto* window = new ResultWindow(program, kConvergenceWindow, kConvergenceCaption);
    QMdiArea& area = program.window().childArea();
    area.addSubWindow(window);
    window->resize(area.width(), area.height() * 48 / 100);
    window->hide();
    state.convergence = window;
    Views(program).convergenceWindow = window->convergence();
  }
  return *state.convergence;
}

graphs::ResultGraphRecord& GraphDefinition(ResultsProgram& program, int32_t index) {
  return program.graphWindows().definitions().record(index);
}

ResultWindow& CreateGraphWindow(ResultsProgram& program, int32_t index, const std::string& caption) {
  GraphWindows& windows = program.graphWindows();
  windows.createGraphWindow(index);
  windows.definitions().record(index).windowCaption = caption;
  ResultWindow& window = *ChildFrame(*windows.window(index));
  window.setWindowTitle(QString::fromStdString(caption));
  return window;
}

ResultWindow* ActiveResultWindow(ResultsProgram& program) {
  auto* active = dynamic_cast<ResultWindow*>(program.window().childArea().activeSubWindow());
  return active && active->shown() ? active : nullptr;
}

std::string ActiveWindowCaption(ResultsProgram& program) {
  if (ResultWindow* active = ActiveResultWindow(program)) return active->caption();
  return program.window().windowTitle().toStdString();
}

bool HostWatchdogTick(ResultsProgram& program) {
  // A refused close (by code, or by the session's end) does not keep the program after its host.
  if (program.HostInfoPending != 0 || program.ShutdownRequested != 0) return false;
  if (vexa::win::windowExists(program.host.spreadsheetWindow)) return false;
  ShutDownResults(program);
  if (program.endProgram) program.endProgram();
  return true;
}

}  // namespace vxkrslts
