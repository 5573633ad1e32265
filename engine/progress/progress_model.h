// The progress window's rules, apart from any window system: what it shows after each call, how often the
// iteration count is redrawn, the percent, and when the user asked to stop. The counters live in the
// instance record; the view and the redraw step belong to the process that shows the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "instance_state.h"
#include "vxk/progress.h"

namespace vxk {

// The texts of the window in the instance's language.
struct ProgressTexts {
  std::string title;
  std::string simulationsLabel;
  std::string iterationsLabel;
  std::string simulationLabel;
  std::string iterationLabel;
  std::string automatic;
  std::string cancel;
};

// The redraw steps of the iteration count, raised while updates come fast and lowered while they come slowly.
inline constexpr int32_t kProgressSteps[] = {1,    2,    5,     10,    25,    50,     100,    250,    500,    1000,
                                             2500, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000};
inline constexpr int16_t kLastProgressStep = 18;
inline constexpr uint8_t kIterationsOnlyMode = 2;

// The percent of the run done after `iteration` of `simulation` (from 0), 0 to 100; 0 when the run has no
// iterations. A negative iteration count (run until stopped) counts by its size.
int16_t ProgressPercent(int32_t simulations, int32_t iterations, int32_t simulation, int32_t iteration);

class ProgressWindow {
 public:
  // Opens the window with its view and fills the record's progress fields.
  ProgressWindow(EngineInstanceState& state, std::unique_ptr<ProgressView> view, int32_t owner, int32_t simulations,
                 int32_t iterations, uint8_t mode, const ProgressTexts& texts);

  // After each iteration: the counters and the bar; 0 go on, 1 Esc was pressed while the owner had the
  // focus (`escapePressed` asks the key state and clears it), 2 Cancel was clicked. `now` gives the tick
  // count, asked only where the iteration shown changes (a clock read every iteration costs a run more).
  template <typename EscapePressed>
  int16_t update(EngineInstanceState& state, int32_t simulation, int32_t iteration, uint32_t (*now)(),
                 EscapePressed escapePressed) {
    int16_t result = advance(state, simulation, iteration, now);
    if (state.progressOwner != 0 && escapePressed() && view_->hasFocusWithin(state.progressOwner)) return 1;
    return result;
  }

  // Replaces the title and the labels that are given (null keeps the text).
  void setTexts(const char* title, const char* simulationsLabel, const char* simulationLabel,
                const char* iterationsLabel, const char* iterationLabel);
  const std::string& title() const { return display_.title; }
  // Draws the bar at `percent` unless it shows that already.
  void drawPercent(EngineInstanceState& state, int16_t percent);

  int16_t stepIndex() const { return stepIndex_; }
  const ProgressDisplay& display() const { return display_; }

 private:
  int16_t advance(EngineInstanceState& state, int32_t simulation, int32_t iteration, uint32_t (*now)());
  void redraw();

  std::unique_ptr<ProgressView> view_;
  ProgressDisplay display_;
  int16_t stepIndex_ = 0;
  bool changed_ = true;
};

}  // namespace vxk
