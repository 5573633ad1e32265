// The graph windows' part of a refresh of the result windows, during a run (a live update) or after it: the
// windows a live update draws again from the engine's values, those it repaints from their picture because
// another graph window covers more than a third of them, those it leaves alone (closed, hidden, minimised,
// the hidden members of a linked set), and the toolbar of the active graph afterwards.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include <QRect>

namespace vxkrslts {

struct ResultsProgram;

// When a live run draws its graphs: at most once a frame, and after a drawing that took long only once the run
// has had twice that time to itself, so that however costly the graphs, drawing them takes at most a third of
// the run's time. The updates between take the statistics only; the run's end draws every graph.
class LiveGraphPace {
 public:
  using Clock = std::chrono::steady_clock;
  // About the frame rate of a film: the live figures move no faster than the eye follows them.
  static constexpr std::chrono::milliseconds kFrame{40};
  static constexpr int kRunTimePerDrawingTime = 2;

  bool due(Clock::time_point now) const { return now >= next_; }
  void drawn(Clock::time_point start, Clock::time_point end) {
    next_ = std::max(start + kFrame, end + kRunTimePerDrawingTime * (end - start));
  }

 private:
  Clock::time_point next_{};
};

// A graph window as the covering rule sees it: its place in the main window's area, bottom window first.
struct StackedGraph {
  int32_t index = 0;
  QRect place;
};
// The graphs (of `stacked`, bottom first) that a window above covers by more than a third of their area; a
// window of no area is never covered (the test of a refresh gives up on it).
std::vector<int32_t> CoveredGraphs(const std::vector<StackedGraph>& stacked);

// Whether a live update draws the graph: not closed, a caption, shown and not minimised, not a hidden member of
// a linked set, and not marked to be repainted from its picture.
bool IsGraphWindowDrawable(ResultsProgram& program, int32_t index);
// Marks every graph to be skipped, then clears the mark of the graphs a live update draws: those shown and not
// covered by more than a third by a single graph window above them. A covered one is repainted from its picture.
void SkipCoveredGraphWindows(ResultsProgram& program);
// Draws the graph windows of a refresh again (`duringRun`: a live update) and sets the toolbar's graph tools
// for the active graph window: its type, its style and the field of the number of bins.
void RefreshGraphWindows(ResultsProgram& program, bool duringRun);

// The active graph window's tools: for a distribution graph every graph tool, its type, style and its own
// fields; for a summary or tornado graph the common tools only, the others emptied and disabled.
void ShowActiveGraphTools(ResultsProgram& program, int32_t graph);

}  // namespace vxkrslts
