#include "report_windows.h"

#include <QMdiArea>

#include <algorithm>

#include <vexa/ui/windows.h>

#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

constexpr double kOffsetTwips = 400;

// Places the window of `kind`; `offset`, the reference's top and left come back changed when the window was
// already shown and current.
void PlaceReportWindow(ResultsProgram& program, ResultWindow& window, bool& offset, int kind, const std::string& toolId,
                       WindowGeometry& reference, bool positionFlag) {
  ResultWindowState& state = program.windows;
  bool position = false;
  if (!state.ReportWindowCurrent[kind]) {
    FillReportWindow(program, toolId);
    position = positionFlag;
  } else if (window.shown()) {
    program.window().childArea().setActiveSubWindow(&window);
    PushWindowActivation(program, &window, true);
    offset = false;
    const WindowGeometry own = GeometryOf(window);
    reference.top = own.top;
    reference.left = own.left;
  } else {
    window.show();
    PushWindowActivation(program, &window, true);
    position = true;
  }
  if (!position) return;
  state.reportDisplaySuppressed = false;
  SetGeometry(window, reference);
  state.reportDisplaySuppressed = true;
  window.show();
  program.window().childArea().setActiveSubWindow(&window);
}

}  // namespace

WindowGeometry GeometryOf(const ResultWindow& window) {
  const QRect frame = window.geometry();
  return {vexa::ui::pixelsToTwips(frame.top()), vexa::ui::pixelsToTwips(frame.left()),
          vexa::ui::pixelsToTwips(frame.height()), vexa::ui::pixelsToTwips(frame.width())};
}

void SetGeometry(ResultWindow& window, const WindowGeometry& geometry) {
  window.setGeometry(vexa::ui::twipsToPixels(geometry.left), vexa::ui::twipsToPixels(geometry.top),
                     vexa::ui::twipsToPixels(geometry.width), vexa::ui::twipsToPixels(geometry.height));
}

void ShowReportWindow(ResultsProgram& program, const std::string& toolId, bool offset, bool unloadActive,
                      bool position) {
  ResultWindowState& state = program.windows;
  MainWindow& main = program.window();
  QMdiArea& area = main.childArea();
  ResultWindow* summary = ReportFrame(program, kSummaryWindow);
  const std::string mainCaption = main.windowTitle().toStdString();
  const std::string activeCaption = ActiveWindowCaption(program);
  ResultWindow* active = ActiveResultWindow(program);
  const bool fromMainWindow = activeCaption.find(mainCaption) != std::string::npos;
  const bool remaximise = !state.placeLikeSummaryWindow && !fromMainWindow && active && active->isMaximized();
  if (state.reportDisplaySuppressed || program.resultsAvailable == 0) return;
  const bool liveDisplayOff = program.liveUpdatesWanted == 0;
  if (liveDisplayOff && (state.sheetLoadBusy || summary->isMaximized())) program.screenLock.lock();
  state.reportDisplaySuppressed = true;
  const bool likeSummary =
      state.placeLikeSummaryWindow || activeCaption.find("Graph") != std::string::npos || fromMainWindow || !active;
  WindowGeometry reference = GeometryOf(likeSummary ? *summary : *active);
  if (likeSummary && summary->geometry().isEmpty()) reference = {0, 0, 0, 0};
  if (unloadActive && active) active->close();
  const int kind = ReportKindOfTool(toolId);
  if (kind >= 0) PlaceReportWindow(program, *state.reports[kind], offset, kind, toolId, reference, position);
  state.toolbarUpdateBusy = true;
  RebuildWindowMenu(program);
  state.toolbarUpdateBusy = false;
  state.reportDisplaySuppressed = false;
  if (ResultWindow* now = ActiveResultWindow(program)) now->setFocus();
  if (position) {
    if (ResultWindow* now = ActiveResultWindow(program)) {
      WindowGeometry placed = reference;
      const double mainBottom = vexa::ui::pixelsToTwips(area.height());
      if (offset)
        placed.top = reference.top + kOffsetTwips + GeometryOf(*now).height <= mainBottom ? reference.top + kOffsetTwips
                                                                                          : kOffsetTwips;
      if (placed.width <= 0 || placed.height <= 0) {
        placed.width = vexa::ui::pixelsToTwips(area.width() / 2);
        placed.height = vexa::ui::pixelsToTwips(area.height() / 2);
      }
      // A report window other than the summary list reaches down to the bottom of the area, showing as many
      // rows as the area holds rather than the summary list's few. It stays within the area, tall enough to use:
      // where the room below its place is short (under a tall window), it moves up.
      if (kind > kSummaryWindow) {
        const double usable =
            std::min(mainBottom, std::max(mainBottom / 2, vexa::ui::pixelsToTwips(now->minimumSizeHint().height())));
        placed.height = std::max(mainBottom - placed.top, usable);
        placed.top = std::max(0.0, std::min(placed.top, mainBottom - placed.height));
      }
      SetGeometry(*now, placed);
      if (remaximise) {
        now->showNormal();
        now->showMaximized();
      }
    }
  }
  if (liveDisplayOff) {
    program.screenLock.unlock();
    if (program.screenLock.depth() > 0) program.screenLock.reset();
  }
  if (!state.sheetLoadBusy && summary->isMaximized()) program.screenLock.unlock();
}

void FillReportWindow(ResultsProgram& program, const std::string& toolId) {
  ResultWindowState& state = program.windows;
  const int kind = ReportKindOfTool(toolId);
  if (kind < 0) return;
  ResultWindow& window = *state.reports[kind];
  if (kind <= 1) state.statsForAllVariables = true;
  // A fill that failed leaves the window to be filled again at the next command.
  state.ReportWindowCurrent[kind] = FillReportGrid(program, window);
  // The data, sensitivity and scenario windows are filled and shown by the summary window's buttons.
  if (kind >= 2) window.show();
  PushWindowActivation(program, &window, true);
}

void HideReportWindow(ResultsProgram& program, ResultWindow& window) {
  window.hide();
  RebuildWindowMenu(program);
}

}  // namespace vxkrslts
