#include "result_windows.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QVBoxLayout>

#include <vexa/ui/controls.h>
#include <vexa/ui/grid.h>
#include <vexa/win/window_registry.h>

#include "main_window.h"
#include "report_windows.h"
#include "results_program.h"
#include "tool_states.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

const char* GridName(ResultWindowKind kind) {
  switch (kind) {
    case ResultWindowKind::Detail:
    case ResultWindowKind::Data:
      return "Stats_Grid";
    case ResultWindowKind::Graph:
      return "statsGrid";
    default:
      return "InputList";
  }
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

ResultWindow::ResultWindow(ResultsProgram& program, ResultWindowKind kind, const std::string& caption,
                           int32_t graphIndex)
    : program_(program), kind_(kind), graphIndex_(graphIndex) {
  setObjectName(QString::fromStdString(isReport()  ? std::string(kReportToolIds[static_cast<int>(kind)])
                                       : isGraph() ? "frmGraph" + std::to_string(graphIndex)
                                                   : std::string("frmConvergence")));
  setWindowTitle(QString::fromStdString(caption));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 0, 0, 0);
  grid_ = new vexa::ui::Grid(content);
  grid_->setObjectName(GridName(kind));
  rows->addWidget(grid_);
  setWidget(content);
  connect(grid_, &vexa::ui::Grid::mouseReleased, this, [this](Qt::MouseButton button, QPoint position) {
    if (button == Qt::RightButton) ShowEditPopupMenu(program_, *grid_, position);
  });
  connect(grid_, &vexa::ui::Grid::keyPressed, this,
          [this](int key, Qt::KeyboardModifiers modifiers) { HandleResultWindowKeyDown(program_, key, modifiers); });
}

void ResultWindow::closeEvent(QCloseEvent* event) {
  if (isGraph()) {
    RemoveWindowActivation(program_, this);
    auto& graphs = program_.windows.graphs;
    if (graphIndex_ >= 0 && graphIndex_ < static_cast<int32_t>(graphs.size())) graphs[graphIndex_].deleted = true;
    event->accept();
    hide();
    RebuildWindowMenu(program_);
    deleteLater();
    return;
  }
  event->ignore();
  RemoveWindowActivation(program_, this);
  HideReportWindow(program_, *this);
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

ResultWindow* ReportWindow(ResultsProgram& program, ResultWindowKind kind) {
  program.window();
  const int index = static_cast<int>(kind);
  return index < kReportKinds ? program.windows.reports[index].data() : nullptr;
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
    case ResultWindowKind::Summary:
    case ResultWindowKind::Scenarios:
      grid.setMaxCols(3);
      grid.setMaxRows(variables);
      grid.setText(1, 0, "Name");
      for (int32_t row = 1; row <= variables; ++row) grid.setText(1, row, VariableName(lists, simulations, row));
      break;
    case ResultWindowKind::Detail:
    case ResultWindowKind::Data:
      grid.setMaxRows(10);
      grid.setMaxCols(variables);
      for (int32_t col = 1; col <= variables; ++col) grid.setText(col, 0, VariableName(lists, simulations, col));
      break;
    case ResultWindowKind::Sensitivity:
      // Columns 1 to 3 name the input; a pair of columns per output from column 4 on.
      grid.setMaxRows(std::max(1, lists.InputCount));
      grid.setMaxCols(3 + 2 * lists.OutputCount);
      for (int32_t output = 1; output <= lists.OutputCount; ++output) {
        grid.setText(2 + 2 * output, 0, VariableName(lists, 1, output) + " Regr");
        grid.setText(3 + 2 * output, 0, VariableName(lists, 1, output) + " Corr");
      }
      break;
    default:
      break;
  }
}

void GiveDefaultPlace(ResultsProgram& program, ResultWindow& window) {
  if (window.width() >= 50 && window.height() >= 50) return;
  const QMdiArea& area = program.window().childArea();
  window.setGeometry(0, 0, std::max(300, area.width() * 2 / 3), std::max(200, area.height() * 2 / 3));
}

ResultWindow& ConvergenceWindow(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  if (!state.convergence) {
    auto* window = new ResultWindow(program, ResultWindowKind::Convergence, kConvergenceCaption);
    program.window().childArea().addSubWindow(window);
    window->hide();
    state.convergence = window;
  }
  return *state.convergence;
}

ResultWindow& CreateGraphWindow(ResultsProgram& program, int32_t index, const std::string& caption) {
  ResultWindowState& state = program.windows;
  if (index >= static_cast<int32_t>(state.graphs.size())) state.graphs.resize(index + 1);
  GraphRecord& graph = state.graphs[index];
  if (graph.window) graph.window->deleteLater();
  graph = GraphRecord();
  graph.title = caption;
  auto* window = new ResultWindow(program, ResultWindowKind::Graph, caption, index);
  program.window().childArea().addSubWindow(window);
  window->hide();
  graph.window = window;
  return *window;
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
  if (program.ExitInProgress == 1) return false;
  if (program.HostInfoPending != 0 || program.ShutdownRequested != 0) return false;
  if (vexa::win::windowExists(program.host.spreadsheetWindow)) return false;
  ShutDownResults(program);
  if (program.endProgram) program.endProgram();
  return true;
}

}  // namespace vxkrslts
