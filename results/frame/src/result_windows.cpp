/*
 * Builds the child frames around report, graph and convergence content and governs how they open,
 * fill, take their place and close. The report frames are made together, kept in the program's
 * window state and only hidden on close, while a closed graph frame is deleted. The convergence
 * frame is made on demand. A frame's kind, fixed at construction, decides its content, its grid's
 * name and its way of closing. The frames share the program's window state, whose guarded pointers
 * turn null when a window is deleted. A timer owned by the summary window ends the program once
 * the spreadsheet has gone.
 */
#include "result_windows.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QVBoxLayout>

#include <algorithm>

#include <vexa/ui/controls.h>
#include <vexa/ui/windows.h>
#include <vexa/win/window_registry.h>

#include "analysis_windows.h"
#include "developer_kit_run.h"
#include "main_window.h"
#include "report_windows.h"
#include "result_clipboard.h"
#include "result_views.h"
#include "results_program.h"
#include "sheet_tabs.h"
#include "statistics_windows.h"
#include "tool_states.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

// Graph kinds are tested first because they have no upper bound: every value from 5 on is a graph.
const char* GridName(ResultWindowKind kind) {
  if (kind >= kFirstGraphWindow) return "statsGrid";
  return kind == kDetailedWindow || kind == kDataWindow ? "Stats_Grid" : "InputList";
}

// Report kinds take their id from the table and graphs get their index appended, such as
// frmGraph3; whatever is left is named as the convergence window.
std::string WindowId(ResultWindowKind kind, int32_t graphIndex) {
  if (kind >= kSummaryWindow && kind < kReportKinds) return kReportToolIds[kind];
  return kind >= kFirstGraphWindow ? "frmGraph" + std::to_string(graphIndex) : "frmConvergence";
}
}  // namespace

bool IsGraphCaption(const std::string& caption) {
  return QString::fromStdString(caption).toUpper().contains(QStringLiteral("GRAPH"));
}

// The range check comes before the table is read, since kinds -2, -1 and those of graphs lie
// outside it.
std::string ReportCaption(int16_t kind) {
  if (kind == kConvergenceWindow) return kConvergenceCaption;
  return kind >= kSummaryWindow && kind < kReportKinds ? kReportCaptions[kind] : "";
}

std::string ReportTool(int16_t kind) {
  return kind >= kSummaryWindow && kind < kReportKinds ? kNewReportTools[kind] : "";
}

int32_t WindowTag(const QMdiSubWindow& window) { return window.property(kTagProperty).toInt(); }

// Reads the kind from the frame itself, so a changed title does not alter the answer; a child that
// is not a ResultWindow gives kEmptySlot.
int16_t ResultWindowKindOf(const QMdiSubWindow& window) {
  const auto* result = dynamic_cast<const ResultWindow*>(&window);
  return result ? static_cast<int16_t>(result->kind()) : static_cast<int16_t>(kEmptySlot);
}

QMdiSubWindow* FindChildWindow(QMdiArea& area, const std::string& caption) {
  const QString title = QString::fromStdString(caption);
  QMdiSubWindow* hidden = nullptr;
  for (QMdiSubWindow* child : area.subWindowList()) {
    if (child->windowTitle() != title) continue;
    if (child->isVisible()) return child;
    // A hidden match is only remembered, because a closed report window keeps its caption and a
    // visible namesake later in the list must win.
    if (!hidden) hidden = child;
  }
  return hidden;
}

ReportWindow::ReportWindow(const std::string& caption, QWidget* parent)
    : QWidget(parent), grid_(new vexa::ui::Grid(this)), note_(new QLabel(this)) {
  setWindowTitle(QString::fromStdString(caption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  note_->setObjectName("NoteLabel");
  note_->setWordWrap(true);
  note_->hide();
  layout->addWidget(note_);
}

void ReportWindow::setNote(const std::string& text) {
  note_->setText(QString::fromStdString(text));
  note_->setVisible(!text.empty());
  // Fitted after the visibility is set, since a hidden note is given a least height of 0.
  fitNotes();
}

void ReportWindow::fitNotes() {
  // Only direct child labels with word wrap are touched. isHidden tells whether the label itself
  // was hidden, so a note still reserves its height while the window around it is not on screen.
  for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (label->wordWrap()) label->setMinimumHeight(label->isHidden() ? 0 : label->heightForWidth(width()));
}

void ReportWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A narrower window breaks the notes into more lines, so their least heights are worked out
  // again at each new width.
  fitNotes();
}

std::string ReportWindow::note() const { return note_->text().toStdString(); }

// A graph index from 0 overrides the kind passed in: index 2 gives kind 5 + 2 = 7. With -1 the
// given kind stands.
ResultWindow::ResultWindow(ResultsProgram& program, ResultWindowKind kind, const std::string& caption,
                           int32_t graphIndex)
    : program_(program),
      kind_(graphIndex >= 0 ? static_cast<ResultWindowKind>(kFirstGraphWindow + graphIndex) : kind),
      graphIndex_(graphIndex) {
  setObjectName(QString::fromStdString(WindowId(kind_, graphIndex_)));
  setWindowTitle(QString::fromStdString(caption));
  // Closing must not delete the frame by itself: report and convergence frames are kept for reuse,
  // and a graph frame schedules its own deletion in closeEvent.
  setAttribute(Qt::WA_DeleteOnClose, false);
  if (kind_ == kConvergenceWindow) {
    convergence_ = new ConvergenceWindow;
    setWidget(convergence_);
    // Returns before the grid is wired up: this frame has neither report nor graph content, so
    // grid() would go through a null pointer.
    return;
  }
  if (isGraph()) {
    setProperty(kTagProperty, graphIndex_);
    graph_ = new GraphWindow(vexa::charts::graphicsServer(), graphIndex_);
    setWidget(graph_);
    // A graph window is never sized below 6000 x 4000 twips.
    setMinimumSize(vexa::ui::twipsToPixels(kLeastGraphWindowTwips.width()),
                   vexa::ui::twipsToPixels(kLeastGraphWindowTwips.height()));
  } else {
    report_ = new ReportWindow(caption);
    setWidget(report_);
  }
  vexa::ui::Grid& content = grid();
  content.setObjectName(GridName(kind_));
  connect(&content, &vexa::ui::Grid::mouseReleased, this, [this](Qt::MouseButton button, QPoint position) {
    if (button == Qt::RightButton) ShowEditPopupMenu(program_, grid(), position);
  });
  connect(&content, &vexa::ui::Grid::keyPressed, this, [this](int key, Qt::KeyboardModifiers modifiers) {
    // The copy key copies as Edit > Copy does (with the heading line of the analysis windows).
    if (key == Qt::Key_C && modifiers == Qt::ControlModifier) CopyToClipboard(program_);
    // Ctrl+C reaches this handler too, after the copy has been made.
    HandleResultWindowKeyDown(program_, key, modifiers);
  });
  if (isReport())
    connect(&content, &vexa::ui::Grid::blockSelected, this, [this](int col, int row, int col2, int row2) {
      FollowBlockSelection(program_, kind_, {col, row, col2, row2});
    });
}

// A graph window is taken out of the activation list, its record and definition are marked closed,
// and the frame is deleted. Any other window refuses the close and is hidden, so pointers to it
// stay valid.
void ResultWindow::closeEvent(QCloseEvent* event) {
  if (isGraph()) {
    RemoveWindowActivation(program_, this);
    auto& graphs = program_.windows.graphs;
    if (graphIndex_ < static_cast<int32_t>(graphs.size())) graphs[static_cast<std::size_t>(graphIndex_)].deleted = true;
    // Graph 0 is the work graph of automation requests, so its definition is left open.
    if (graphIndex_ > 0) program_.graphWindows().definitions().closeGraph(graphIndex_);
    program_.graphWindows().closeLinkedMembers(graphIndex_);
    event->accept();
    hide();
    // Runs after hide(), because only shown windows are numbered and the closing one must no
    // longer count.
    program_.graphWindows().numberNamesakes(caption());
    program_.window().sheets().clearGraphFormFromTab(*this);
    RebuildWindowMenu(program_);
    // Deletion waits for the event loop, as this frame is still handling its own close event.
    deleteLater();
    return;
  }
  event->ignore();
  // The summary window shown again after the user closed it works its statistics out again.
  if (kind_ == kSummaryWindow)
    program_.windows.ReportWindowCurrent[kSummaryWindow] = program_.windows.ReportWindowCurrent[kDetailedWindow] =
        false;
  // The monitor's view hears of the close: during a run it may end the monitoring.
  if (convergence_) convergence_->close();
  RemoveWindowActivation(program_, this);
  HideReportWindow(program_, *this);
}

// Looks at the direct parent only, which for content set with setWidget is its frame; a widget
// nested deeper gives null.
ResultWindow* ChildFrame(QWidget& window) { return dynamic_cast<ResultWindow*>(window.parentWidget()); }

QWidget* ActiveResultContent(QMdiArea& area) {
  QMdiSubWindow* active = area.activeSubWindow();
  return active ? active->widget() : nullptr;
}

bool ResultWindowState::anyGraphShown() const {
  // The record outlives its window, so the deleted mark and the guarded pointer are both checked
  // before the window is asked.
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
    ConnectStatisticsEntries(program, *window);
    SetUpAnalysisWindow(program, *window);
  }
  // The host watchdog: a timer of the summary window.
  auto* watchdog = new vexa::ui::Timer(program.windows.reports[0], kHostWatchdogMs);
  QObject::connect(watchdog, &vexa::ui::Timer::fired, watchdog, [&program] { HostWatchdogTick(program); });
  watchdog->setEnabled(true);
  QObject::connect(&area, &QMdiArea::subWindowActivated, &area, [&program](QMdiSubWindow* child) {
    // Qt passes null when no child is active any more; the cast then gives null and the signal is
    // ignored, as it is for a hidden frame.
    auto* window = dynamic_cast<ResultWindow*>(child);
    if (window && window->shown()) ResultWindowActivated(program, *window);
  });
}

ResultWindow* ReportFrame(ResultsProgram& program, ResultWindowKind kind) {
  // Asked for first because the report windows are created along with the main window; the table
  // is read only after that.
  program.window();
  return kind >= kSummaryWindow && kind < kReportKinds ? program.windows.reports[kind].data() : nullptr;
}

int ReportKindOfTool(const std::string& toolId) {
  for (int kind = 0; kind < kReportKinds; ++kind)
    if (toolId == kReportToolIds[kind]) return kind;
  return -1;
}

// Summary and detailed windows first have the statistics computed again, with the run flag passed
// on so that a pass during a run leaves the status bar alone. Only the scenario command can report
// failure here; the other kinds return true.
bool FillReportGrid(ResultsProgram& program, ResultWindow& window) {
  const bool duringRun = program.runInProgress != 0;
  switch (window.kind()) {
    case kSummaryWindow:
      RecalcOpenResults(program, duringRun);
      FillSummaryWindow(program, window);
      break;
    case kDetailedWindow:
      RecalcOpenResults(program, duringRun);
      FillDetailedWindow(program, window);
      break;
    case kDataWindow: FillDataWindow(program, window); break;
    case kScenariosWindow: return ScenariosCommand(program);
    case kSensitivityWindow: FillSensitivityWindow(program, window); break;
    default: break;
  }
  return true;
}

// Example: in an area 600 high with 200 wanted, a summary list from 0 to 500 leaves 100, so it
// shrinks to 400 and the monitor takes 400 to 600. If the list cannot go below 450, the monitor
// still starts at 400 and covers its last 50 pixels.
void PlaceConvergenceWindow(ResultsProgram& program, ResultWindow& window) {
  const QMdiArea& area = program.window().childArea();
  const int wanted = std::max(window.sizeHint().height(), vexa::ui::twipsToPixels(1500));
  // Under the summary list, wherever its rows made it end; tall enough for all its rows. Where the room below is
  // too small, the summary list gives up rows (it scrolls to them), and only past its least height does the
  // monitor move up over it.
  ResultWindow* summary = program.windows.reports[kSummaryWindow];
  const bool underSummary = summary && summary->shown();
  if (underSummary && area.height() - (summary->geometry().bottom() + 1) < wanted) {
    const int least = summary->minimumSizeHint().height();
    summary->resize(summary->width(),
                    std::max(least, std::min(summary->height(), area.height() - wanted - summary->y())));
  }
  // The 1 is added because QRect's bottom() is the last row inside the rectangle. Without a shown
  // summary list the monitor starts at 48 % of the area's height.
  const int below = underSummary ? summary->geometry().bottom() + 1 : area.height() * 48 / 100;
  const int height = std::min(std::max(area.height() - below, wanted), area.height());
  window.setGeometry(0, std::max(0, std::min(below, area.height() - height)), area.width(), height);
}

void GiveDefaultPlace(ResultsProgram& program, ResultWindow& window) {
  // A hidden convergence monitor comes back under the summary list, not on it.
  if (window.kind() == kConvergenceWindow && window.isHidden()) {
    PlaceConvergenceWindow(program, window);
    return;
  }
  // A window at least 50 pixels wide and high counts as placed and keeps its geometry.
  if (window.width() >= 50 && window.height() >= 50) return;
  const QMdiArea& area = program.window().childArea();
  window.setGeometry(0, 0, std::max(300, area.width() * 2 / 3), std::max(200, area.height() * 2 / 3));
}

// The guarded pointer decides whether a frame is made, so one that was deleted would be made anew.
// The result views receive the monitor's view at the same moment, which lets the run's monitoring
// draw into it.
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

// Needs a definite index: the one createGraphWindow returns is not taken, and the same number is
// used afterwards to find the record and the window. The caption goes into both the definition and
// the frame's title so that the two agree.
ResultWindow& CreateGraphWindow(ResultsProgram& program, int32_t index, const std::string& caption) {
  GraphWindows& windows = program.graphWindows();
  windows.createGraphWindow(index);
  windows.definitions().record(index).windowCaption = caption;
  ResultWindow& window = *ChildFrame(*windows.window(index));
  window.setWindowTitle(QString::fromStdString(caption));
  return window;
}

// The area may still name a hidden child as active, so such a window counts as none.
ResultWindow* ActiveResultWindow(ResultsProgram& program) {
  auto* active = dynamic_cast<ResultWindow*>(program.window().childArea().activeSubWindow());
  return active && active->shown() ? active : nullptr;
}

std::string ActiveWindowCaption(ResultsProgram& program) {
  if (ResultWindow* active = ActiveResultWindow(program)) return active->caption();
  return program.window().windowTitle().toStdString();
}

// The checks run in order of precedence, and each early return leaves the program running until
// the next tick. Only when the spreadsheet window no longer exists are the results shut down, and
// then the program is ended through its callback if one is set.
bool HostWatchdogTick(ResultsProgram& program) {
  // A developer's-kit program has no spreadsheet window to watch; its start requests are polled instead.
  if (DeveloperKitPoll(program)) return false;
  // A refused close (by code, or by the session's end) does not keep the program after its host.
  if (program.HostInfoPending != 0 || program.ShutdownRequested != 0) return false;
  if (vexa::win::windowExists(program.host.spreadsheetWindow)) return false;
  ShutDownResults(program);
  if (program.endProgram) program.endProgram();
  return true;
}

}  // namespace vxkrslts
