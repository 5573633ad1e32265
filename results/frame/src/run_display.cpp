#include "run_display.h"

#include <QFontMetrics>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <vexa/ui/windows.h>

#include "halted_workers.h"
#include "live_graph_refresh.h"
#include "main_window.h"
#include "results_program.h"
#include "run_windows.h"
#include "screen_update_lock.h"
#include "statistics_windows.h"
#include "vxk/handshake_event.h"

namespace vxkrslts {
namespace {

const char* const kCounterPanels[] = {"SimNum", "IterNum", "RunTime", "SecPerIter"};
const char* const kCounterLabels[][2] = {
    {"SimNumLabel", "Sim#"}, {"IterNumLabel", "Iter#"}, {"RuntimeLabel", "Runtime"}, {"SecPerIterLabel", "Sec/Iter"}};
// Panels 5 to the last: the counters and their labels.
const char* const kCounterPanelKeys[] = {"SimNumLabel",  "SimNum",  "IterNumLabel",    "IterNum",
                                         "RuntimeLabel", "RunTime", "SecPerIterLabel", "SecPerIter"};
constexpr int kProgressPanel = 2;
constexpr int kProgressPanelWidth = 140;
constexpr int kProgressPanelMinimum = 30;
// The status bar's tick: the workers of a run spread over them are read no more often, however often live updates
// come.
constexpr auto kWorkersReadEvery = std::chrono::milliseconds(500);

std::string TwoDigits(int64_t value) {
  std::string text = std::to_string(value);
  return text.size() == 1 ? "0" + text : text;
}

void FitActionLabel(vexa::ui::StatusBar& bar, const std::string& text) {
  const int before = bar.panelWidth("ActionLabel");
  const int width = QFontMetrics(bar.font()).horizontalAdvance(QString::fromStdString(text)) + 8;
  bar.setPanelWidth("ActionLabel", width);
  bar.setPanelWidth("Filler", std::max(1, bar.panelWidth("Filler") - (width - before)));
}

// A worker that the master of a run spread over workers dropped is said after the action text for the rest of the
// run, as the run says it on standard error.
void ShowHaltedWorkers(ResultsProgram& program) {
  const RunClock::time_point now = program.clock();
  if (now - program.workersReadAt < kWorkersReadEvery) return;
  program.workersReadAt = now;
  const std::string halted = HaltedWorkersText(CountHaltedWorkers());
  if (halted.empty()) return;
  const std::string action = "Simulating...   " + halted;
  if (program.window().statusPanels().text("ActionLabel") != action) SetStatusBar(program, action, false, true);
}

// No output's statistics are wanted any more, and no output's sensitivities are current, so that the next ask
// computes them from the results as they now stand. Only the refresh after a run that finds the sensitivity
// window open keeps what its refill just before marked current (the outputs it computed).
void ResetOutputFlags(ResultsProgram& program, bool duringRun) {
  const ResultWindow* sensitivity = program.windows.reports[kSensitivityWindow];
  const bool refilled = !duringRun && sensitivity && sensitivity->shown();
  for (OutputResultRecord& output : program.lists.outputs) {
    output.statsNeeded = 0;
    if (!refilled) output.sensCurrent = 0;
  }
}

}  // namespace

std::string ComputeRunTime(RunClock::time_point start, RunClock::time_point end, double pausedSeconds,
                           int32_t iterationsDone, float& secondsPerIteration) {
  // Seconds per iteration from the exact running time: whole seconds would give 0 for every run of less than a
  // second per iteration count, which is most runs.
  const double running = std::max(0.0, std::chrono::duration<double>(end - start).count() - pausedSeconds);
  // The whole seconds of the running time: whole elapsed less whole paused seconds would step by one while a hold
  // goes on, as their fractions change.
  const auto elapsed = static_cast<int64_t>(running);
  if (iterationsDone > 0) secondsPerIteration = static_cast<float>(running / iterationsDone);
  const int64_t hours = elapsed / 3600;
  const int64_t minutes = (elapsed - hours * 3600) / 60;
  const int64_t seconds = elapsed - hours * 3600 - minutes * 60;
  return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

void StartRunClock(ResultsProgram& program) {
  program.runStartTime = program.runEndTime = program.clock();
  program.pausedSeconds = 0;
  program.pauseStartTime.reset();
  program.runHolders = 0;
}

void HoldRunClock(ResultsProgram& program, RunHolder holder) {
  if (!program.pauseStartTime) program.pauseStartTime = program.clock();
  program.runHolders |= holder;
}

void ReleaseRunClock(ResultsProgram& program, RunHolder holder) {
  program.runHolders &= ~static_cast<unsigned>(holder);
  if (program.runHolders != 0 || !program.pauseStartTime) return;
  program.pausedSeconds += std::chrono::duration<double>(program.clock() - *program.pauseStartTime).count();
  program.pauseStartTime.reset();
}

void FollowRunHold(ResultsProgram& program) {
  if (program.runInProgress == 0) return;
  constexpr int16_t kRead = -1, kUpdateRequested = 3;
  const int16_t state =
      RESULTS_ENGINE(program.engine, VXK4_RealTimeResultsState, int16_t(0), program.EngineHandle, kRead);
  const bool asking = state == vxk::kRealTimeHeldByQuestion;
  if (asking != ((program.runHolders & kHeldByQuestion) != 0))
    asking ? HoldRunClock(program, kHeldByQuestion) : ReleaseRunClock(program, kHeldByQuestion);
  // The run stands once the simulating process asks, or waits for the update that a paused display does not give:
  // the figures it reached are shown then, not those of the last tick before.
  if (asking || (state == kUpdateRequested && (program.runHolders & kHeldByUser) != 0)) UpdateRunStatus(program);
}

std::string BasicNumberText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", std::fabs(value));
  std::string digits = buffer;
  if (digits.rfind("0.", 0) == 0) digits.erase(0, 1);
  return (value < 0 ? "-" : " ") + digits;
}

void SetStatusBar(ResultsProgram& program, const std::string& text, bool reset, bool keepCounters) {
  MainWindow& window = program.window();
  vexa::ui::StatusBar& bar = window.statusPanels();
  const bool touchCounters = program.ResultsDisplayBusy == 0 && !keepCounters;
  if (reset) {
    vexa::ui::lockWindowUpdate(&window);
    ShowProgress(program, false, 0);
    bar.setText("ActionLabel", "Ready");
    FitActionLabel(bar, "Ready  ");
    // A filler held at its least width by a longer text cannot give back what it never took.
    LayoutStatusBar(program);
    bar.setText("PercLabel", "");
    if (touchCounters) {
      for (int i = 0; i < 4; ++i) bar.setText(kCounterPanels[i], program.savedStatusCounters[i]);
      for (const auto& label : kCounterLabels) bar.setText(label[0], label[1]);
      for (const char* key : kCounterPanelKeys) bar.setBevel(key, vexa::ui::Bevel::Inset);
    }
    RestoreDefaultPointer();
    vexa::ui::lockWindowUpdate(nullptr);
    return;
  }
  bar.setText("ActionLabel", text);
  FitActionLabel(bar, text);
  for (int i = 0; i < 4; ++i) program.savedStatusCounters[i] = bar.text(kCounterPanels[i]);
  if (touchCounters) {
    for (const char* key : kCounterPanelKeys) {
      bar.setText(key, "");
      bar.setBevel(key, vexa::ui::Bevel::None);
    }
    vexa::ui::lockWindowUpdate(nullptr);
  }
  FitActionLabel(bar, text);
  LayoutStatusBar(program);
}

void ShowProgress(ResultsProgram& program, bool show, double fraction) {
  MainWindow& window = program.window();
  vexa::ui::ProgressBar& progress = window.progressBar();
  const int value = static_cast<int>(fraction * 100);
  if (show && program.progressInStatusBar) {
    progress.setValue(value);
  } else if (show) {
    vexa::ui::StatusBar& bar = window.statusPanels();
    progress.placeIn(&bar, bar.panelRect(kProgressPanel));
    progress.show();
    progress.setValue(value);
    program.progressInStatusBar = true;
  } else {
    progress.placeIn(&window, QRect());
    progress.hide();
    program.progressInStatusBar = false;
  }
}

void UpdateRunStatus(ResultsProgram& program) {
  const RunSettings& s = program.settings;
  vexa::ui::StatusBar& bar = program.window().statusPanels();
  int32_t simulation = 0, iteration = 0;
  RESULTS_ENGINE(program.engine, VXK4_GetSimStats, int16_t(1), program.EngineHandle, &simulation, &iteration);
  const bool running = program.runInProgress != 0;
  if (running) simulation += 1;
  // After a run the engine counts the simulations done; a run stopped within its first one still showed it.
  simulation = std::clamp(simulation, std::min(1, s.Simulations), s.Simulations);
  // A run of many iterations widens its counters; the panels beside them then make room.
  const int counterWidths = bar.panelWidth("IterNum") + bar.panelWidth("SimNum");
  program.window().fitToFont();
  if (bar.panelWidth("IterNum") + bar.panelWidth("SimNum") != counterWidths) LayoutStatusBar(program);
  bar.setText("IterNum", std::to_string(iteration) + " of " + std::to_string(s.Iterations));
  bar.setText("SimNum", std::to_string(simulation) + " of " + std::to_string(s.Simulations));
  if (running) program.runEndTime = program.clock();
  const int32_t done = iteration + (simulation - 1) * s.Iterations;
  // A hold in progress counts up to now: the run's time stands while it lasts.
  const double heldSeconds =
      program.pausedSeconds +
      (program.pauseStartTime
           ? std::max(0.0, std::chrono::duration<double>(program.runEndTime - *program.pauseStartTime).count())
           : 0.0);
  // Without iterations done the last figure stays.
  float& secondsPerIteration = program.secondsPerIteration;
  bar.setText("RunTime",
              ComputeRunTime(program.runStartTime, program.runEndTime, heldSeconds, done, secondsPerIteration));
  bar.setText("SecPerIter", BasicNumberText(std::round(secondsPerIteration * 10000.0) / 10000.0));
  if (running) {
    const int32_t total = std::max(1, s.Iterations * s.Simulations);
    const double fraction = static_cast<double>(done) / total;
    bar.setText("PercLabel", std::to_string(static_cast<int>(std::lround(fraction * 100))) + "%");
    ShowProgress(program, true, fraction);
    ShowHaltedWorkers(program);
  } else {
    SetStatusBar(program, "", true, true);
  }
}

void LayoutStatusBar(ResultsProgram& program) {
  vexa::ui::StatusBar& bar = program.window().statusPanels();
  int sum = vexa::ui::twipsToPixels(1000);
  for (const char* key : kCounterPanelKeys) sum += bar.panelWidth(key);
  const int progress = std::max(bar.panelWidth("ProgressBar"), kProgressPanelWidth);
  // The bar spans the window; in the window's resize the bar itself has not been resized yet.
  const int room =
      program.window().width() - sum - bar.panelWidth("ActionLabel") - progress - bar.panelWidth("PercLabel");
  bar.setPanelWidth("Filler", room > 0 ? room : 1);
  if (room >= 0) {
    bar.setPanelWidth("ProgressBar", progress);
  } else {
    // A bar too narrow for its panels (a large font): the space kept free at its end goes first, then the progress
    // bar's place narrows, rather than let the counters run over each other. The gaps between the panels count.
    const int gaps = vexa::ui::StatusBar::kPanelSpacing * (bar.panelCount() + 1);
    const int free = room + vexa::ui::twipsToPixels(1000) - 1 - gaps;
    bar.setPanelWidth("ProgressBar", std::clamp(progress + free, kProgressPanelMinimum, progress));
  }
  if (program.progressInStatusBar) program.window().progressBar().placeIn(&bar, bar.panelRect(kProgressPanel));
}

void SuspendLiveTimers(ResultsProgram& program) {
  if (program.runStartBusy != 0) return;
  MainWindowTimers& timers = program.window().timers();
  if (timers.realTimeUpdate.enabled()) {
    program.liveUpdatesWanted = -1;
    timers.realTimeUpdate.setEnabled(false);
    timers.turnOnRealTimeUpdate.setEnabled(false);
  }
  if (timers.convergenceTimer.enabled()) {
    program.convergenceWanted = -1;
    timers.convergenceTimer.setEnabled(false);
    timers.turnOnRealTimeUpdate.setEnabled(false);
  }
}

void ResumeLiveTimers(ResultsProgram& program) {
  if (program.ResultsDisplayBusy != 0) return;
  if (program.liveUpdatesWanted != 0 || program.convergenceWanted != 0)
    program.window().timers().turnOnRealTimeUpdate.setEnabled(true);
}

void RefreshResultWindows(ResultsProgram& program, bool duringRun) {
  if (duringRun) UpdateRunStatus(program);
  // During a run the graphs are drawn as their pace lets them; the updates between leave them as they stand.
  const RunClock::time_point start = program.clock();
  const bool graphsDrawn = !duringRun || program.liveGraphPace.due(start);
  const ResultWindow* detailed = program.windows.reports[kDetailedWindow];
  if (!detailed || !detailed->shown()) {
    // Before any window draws: a graph's sensitivity page computes from the results as they now stand.
    ResetOutputFlags(program, duringRun);
    if (duringRun) ClearWindowUpdateFlags(program);
  }
  RefreshStatisticsWindows(program, duringRun, graphsDrawn);
  if (graphsDrawn) {
    RefreshGraphWindows(program, duringRun);
    if (duringRun) program.liveGraphPace.drawn(start, program.clock());
  }
  ResetOutputFlags(program, duringRun);
  if (duringRun) PaceLiveDrawing(program);
}

void PaceLiveDrawing(ResultsProgram& program) {
  const RunClock::time_point now = program.clock(), due = program.liveDrawnAt + LiveGraphPace::kFrame;
  // A hold whose frame is over is given back by the next update too: its timer waits for an event loop busy with
  // the run's updates, and a window held on shows the run's first figures while the run goes on.
  if (program.liveDrawingHeld && now >= due) {
    ReleaseLiveDrawing(program);
    return;
  }
  // Held already, or locked by another step that releases it itself.
  if (program.liveDrawingHeld || vexa::ui::lockedWindow() != nullptr) return;
  if (now >= due) {
    program.liveDrawnAt = now;
    return;
  }
  program.liveDrawingHeld = true;
  vexa::ui::lockWindowUpdate(&program.window());
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
  QTimer::singleShot(wait, &program.window(), [&program] { ReleaseLiveDrawing(program); });
}

void ReleaseLiveDrawing(ResultsProgram& program) {
  if (!program.liveDrawingHeld) return;
  program.liveDrawingHeld = false;
  program.liveDrawnAt = program.clock();
  if (vexa::ui::lockedWindow() == &program.window()) vexa::ui::lockWindowUpdate(nullptr);
}

}  // namespace vxkrslts
