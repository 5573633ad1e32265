// The run as it happens, shown in the main window's status bar: the action text, the counters of simulations
// and iterations, the run time, seconds per iteration and the progress bar; and the pair that stops and
// restarts the live-update timers around modal work.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vxkrslts {

struct ResultsProgram;

using RunClock = std::chrono::steady_clock;

// The run time as "hh:mm:ss" (hours of more than two digits in full) of `elapsed` seconds less the paused
// seconds, from a monotonic clock, so a run over midnight or a clock change counts right. When iterations
// were done, `secondsPerIteration` is set from the running time to the fraction of a second.
std::string ComputeRunTime(RunClock::time_point start, RunClock::time_point end, double pausedSeconds,
                           int32_t iterationsDone, float& secondsPerIteration);

// Who holds the run, so that its time stands: the user (a pause, the stop question) or the simulating process
// (a question it asks, which it says through the engine's real-time state).
enum RunHolder : unsigned { kHeldByUser = 1, kHeldByQuestion = 2 };

// The run's clock from now, nothing held.
void StartRunClock(ResultsProgram& program);
// The time from the first hold to the release of the last is left out of the run's time once.
void HoldRunClock(ResultsProgram& program, RunHolder holder);
void ReleaseRunClock(ResultsProgram& program, RunHolder holder);
// Follows the hold of the simulating process (its question) from the engine's real-time state; once a held run
// stands (its question up, or its wait for an update during a pause) the status shows the figures it reached.
void FollowRunHold(ResultsProgram& program);

// A number the way the platform writes it: a blank in place of a plus sign, no zero before the point.
std::string BasicNumberText(double value);

// Writes an action text (reset false) or returns the status bar to "Ready" (reset true); the counter panels
// are emptied for an action text and given back at the reset, unless `keepCounters`.
void SetStatusBar(ResultsProgram& program, const std::string& text, bool reset, bool keepCounters);
// Moves the progress bar into the status bar and sets it to the fraction (0 to 1), or takes it out.
void ShowProgress(ResultsProgram& program, bool show, double fraction);
// Counters, run time, percentage and progress from the engine's run statistics.
void UpdateRunStatus(ResultsProgram& program);
// Gives the filler panel the width the other panels leave.
void LayoutStatusBar(ResultsProgram& program);

// Stop the real-time and convergence timers for the time of a menu, dialog or command; they restart one second
// after the resume.
void SuspendLiveTimers(ResultsProgram& program);
void ResumeLiveTimers(ResultsProgram& program);

// Brings the open result windows up to date (during a run, or once after it).
void RefreshResultWindows(ResultsProgram& program, bool duringRun);

// A live run with a short update interval changes the windows hundreds of times a second, far more often than
// a screen shows them: after an update or a test, the main window's drawing is held until a frame interval has
// passed since it was last drawn, and then drawn once with all the changes (every figure is still computed at
// every update). The release comes from the event loop or with the first update after the interval, and at once
// at the end of the run.
void PaceLiveDrawing(ResultsProgram& program);
void ReleaseLiveDrawing(ResultsProgram& program);

}  // namespace vxkrslts
