/*
 * Turns the position of a run into the texts and percent of a ProgressDisplay and passes them to
 * the view only when something changed. The constructor fills the instance record and draws once;
 * after that each update goes through advance, which picks the texts to renew, lets drawPercent
 * handle the bar and then calls redraw. What was last shown is kept in the record, while the
 * redraw step and the pending change are kept in the window object, so both must belong to the
 * same opening.
 */
#include "progress_model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace vxk {

int16_t ProgressPercent(int32_t simulations, int32_t iterations, int32_t simulation, int32_t iteration) {
  // 64 bits: runs of more than 2^31 / 100 iterations would overflow in 32.
  const int64_t perSimulation = std::llabs(static_cast<int64_t>(iterations));
  // With 2 simulations of 100 iterations, simulation 1 at iteration 50 gives (100 + 50) * 100 /
  // 200 = 75.
  const int64_t total = static_cast<int64_t>(simulations) * perSimulation;
  // Also keeps the division below from dividing by zero.
  if (total <= 0) return 0;
  const int64_t done = static_cast<int64_t>(simulation) * perSimulation + iteration;
  return static_cast<int16_t>(std::clamp<int64_t>(done * 100 / total, 0, 100));
}

ProgressWindow::ProgressWindow(EngineInstanceState& state, std::unique_ptr<ProgressView> view, int32_t owner,
                               int32_t simulations, int32_t iterations, uint8_t mode, const ProgressTexts& texts)
    : view_(std::move(view)) {
  state.progressOwner = owner;
  state.progressSimulations = simulations;
  state.progressIterations = iterations;
  state.progressMode = mode;
  state.progressWorkArea[0] = -999;  // the view places the window afresh
  // -1 is outside the range of ProgressPercent, so the first update draws the bar even at 0.
  state.progressLastPercent = -1;
  // A tick of -1 marks that no iteration was shown yet; advance then leaves the step alone.
  state.progressLastSimulation = state.progressLastIteration = state.progressLastTick = -1;
  state.progressCancelButton = 2;
  if (mode != kIterationsOnlyMode) {
    display_.title = texts.title;
    display_.simulationsLabel = texts.simulationsLabel;
    display_.iterationsLabel = texts.iterationsLabel;
    display_.simulationLabel = texts.simulationLabel;
    display_.iterationLabel = texts.iterationLabel;
    display_.simulations = std::to_string(simulations);
  }
  display_.iterations = iterations < 0 ? texts.automatic : std::to_string(iterations);
  display_.cancel = texts.cancel;
  redraw();
}

int16_t ProgressWindow::advance(EngineInstanceState& state, int32_t simulation, int32_t iteration,
                                uint32_t (*now)()) {
  const bool iterationsOnly = state.progressMode == kIterationsOnlyMode;
  if (simulation != state.progressLastSimulation) {
    // The inner max keeps the upper bound at 0 or more when the run has no simulations, since
    // std::clamp needs its bounds in order.
    simulation = std::clamp(simulation, 0, std::max(state.progressSimulations - 1, 0));
    if (!iterationsOnly) {
      display_.simulation = std::to_string(simulation + 1);
      changed_ = true;
    }
    state.progressLastSimulation = simulation;
  }

  const int32_t step = kProgressSteps[stepIndex_];
  const int32_t last = state.progressLastIteration;
  const uint32_t tick = now();
  // Unsigned subtraction stays right when the tick count wraps: from 4294967290 to 10 it gives 16.
  const uint32_t elapsed = tick - static_cast<uint32_t>(state.progressLastTick);
  // A run that slows down may not reach the next multiple of a step raised while it was fast for a long time:
  // the step comes down once three seconds passed, not at that multiple.
  const bool overdue = state.progressLastTick != -1 && iteration != last && elapsed > 3000;
  // Comparing quotients catches a multiple that was jumped over: with step 50, going from 99 to
  // 101 changes 1 to 2 and redraws. The final iteration is shown whatever the step.
  if ((iteration != last && iteration / step != last / step) || iteration == state.progressIterations ||
      iterationsOnly || overdue) {
    // The step moves by one place per redraw. A redraw after 400 ms takes it from 50 to 100, one
    // after 3500 ms from 50 to 25, and between 1000 and 3000 ms it stays.
    if (state.progressLastTick != -1) {
      if (elapsed < 1000 && stepIndex_ < kLastProgressStep)
        ++stepIndex_;
      else if (elapsed > 3000 && stepIndex_ > 0)
        --stepIndex_;
    }
    display_.iteration = std::to_string(iteration);
    changed_ = true;
    // Stored only when the iteration text is renewed, so `elapsed` measures the time between
    // renewals and not between updates.
    state.progressLastTick = static_cast<int32_t>(tick);
    state.progressLastIteration = iteration;
  }

  // When the percent changed, this call already shows the new counters too, and the redraw after
  // it finds nothing to do. Otherwise that redraw shows them.
  drawPercent(state, ProgressPercent(state.progressSimulations, state.progressIterations, simulation, iteration));
  redraw();
  return view_->takeCancelClick() ? 2 : 0;
}

void ProgressWindow::setTexts(const char* title, const char* simulationsLabel, const char* simulationLabel,
                              const char* iterationsLabel, const char* iterationLabel) {
  const std::pair<const char*, std::string*> texts[] = {{title, &display_.title},
                                                        {simulationsLabel, &display_.simulationsLabel},
                                                        {simulationLabel, &display_.simulationLabel},
                                                        {iterationsLabel, &display_.iterationsLabel},
                                                        {iterationLabel, &display_.iterationLabel}};
  for (const auto& [text, target] : texts) {
    if (text) *target = text;
  }
  changed_ = true;
  redraw();
}

void ProgressWindow::drawPercent(EngineInstanceState& state, int16_t percent) {
  if (percent == state.progressLastPercent) return;
  // The bar is limited to 0 to 100, but the record keeps the percent as given, so that repeated
  // calls with the same value compare equal.
  display_.percent = std::clamp<int>(percent, 0, 100);
  state.progressLastPercent = percent;
  changed_ = true;
  redraw();
}

void ProgressWindow::redraw() {
  if (!changed_) return;
  // Setting this flag is what makes a change to `display_` visible; a change made without it waits
  // for the next one that sets it.
  changed_ = false;
  view_->show(display_);
}

}  // namespace vxk
