// The progress window of a long tree evaluation: opened only after 3 seconds, moved once per 1000 nodes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "addin_state.h"
#include "engine_binding.h"
#include "exports.h"
#include "local_strings.h"
#include "tree_evaluation.h"
#include "tree_table.h"
#include "vxk/progress.h"

#include <vexa/win/clock.h>

namespace kestra {
namespace {

// Steps are counted one by one, but the window is only consulted on each 1000th, and the shown
// position is cut down to a multiple of the same number.
constexpr int64_t kGranularity = 1000;
constexpr uint32_t kOpenAfterMs = 2999;
// Indexed by phase, so entry 0 stays unused; the nine others add up to 1, which makes the last
// phase end near the total.
constexpr double kPhaseWeights[10] = {0, 0.4, 0.08, 0.08, 0.08, 0.08, 0.08, 0.06, 0.07, 0.07};

struct Progress {
  int64_t total = 0;
  int64_t counts[10] = {};
  int phase = 0;
  uint32_t start = 0;
  int32_t window = 0;
  int64_t within = 0;  // steps inside a long step of a phase
};
Progress progress;

void CloseWindow(bool complete) {
  if (progress.window == 0) return;
  const int32_t handle = Addin().engineHandle;
  if (complete) ENGINE(ZAZ4_Update)(handle, 0, int32_t(std::min<int64_t>(progress.total, INT32_MAX)));
  ENGINE(ZAZ4_DestroyWindow)(handle, progress.window);
  progress.window = 0;
}

// Opens the window once the evaluation has lasted 3 seconds and shows the position of the phases counted so far;
// false when the user stops.
bool Show() {
  if (!EngineBound()) return true;
  const int32_t handle = Addin().engineHandle;
  if (progress.window == 0) {
    // The unsigned subtraction gives the right elapsed time even when the tick count wraps past
    // zero between the two readings.
    if (vexa::win::tickCount() - progress.start <= kOpenAfterMs) return true;
    const int32_t total = int32_t(std::min<int64_t>(progress.total, INT32_MAX));
    progress.window = ENGINE(ZAZ4_CreateWindow)(handle, GetExcelHwnd(), 1, total, 2);
    // Without a window the evaluation simply goes on, and the next call tries again.
    if (progress.window == 0) return true;
    const int slot = Trees().currentSlot;
    char caption[128];
    const bool tree = slot < kTreeSlots;
    std::snprintf(caption, sizeof caption, LocalString(tree ? 30 : 43), tree ? slot : slot - kTreeSlots);
    const std::string nodes = LocalString(37), node = LocalString(38);
    ENGINE(ZAZ4_SetWindowText)(handle, caption, "", "", nodes.c_str(), node.c_str());
  }
  double position = 0;
  for (int p = 1; p <= 9; ++p) {
    // A finished phase counts as a full total, however few steps it took. With a total of 10000
    // and 2001 steps counted in phase 2, the position is 4000 + 160 = 4160, shown as 4000.
    const int64_t count = p < progress.phase ? progress.total : p == progress.phase ? progress.counts[p] : 0;
    position += std::trunc(kPhaseWeights[p] * double(count));
  }
  int64_t at = int64_t(position) / kGranularity * kGranularity;
  at = std::min(at, progress.total);
  return ENGINE(ZAZ4_Update)(handle, 0, int32_t(std::min<int64_t>(at, INT32_MAX))) == 0;
}

}  // namespace

void StartTreeProgress(int64_t total) { progress.total = total; }

// Phase 0 must come before StartTreeProgress, since it resets the total along with the counts. A
// negative phase ends the run with a full bar; 1 to 9 count one step and return false once the
// user stops.
bool TreeProgress(int phase) {
  if (phase == 0) {
    CloseWindow(false);
    progress = Progress{};
    progress.start = vexa::win::tickCount();
    return true;
  }
  if (phase < 0) {
    CloseWindow(true);
    return true;
  }
  if (phase != progress.phase) {
    progress.phase = phase;
    progress.counts[phase] = 0;
  }
  // The count is tested before it is raised, so the first step of a phase already reaches Show,
  // then the 1001st.
  if (progress.counts[phase]++ % kGranularity != 0) return true;
  return Show();
}

// These steps leave the position alone; they only let the window open and the user's stop be
// noticed during a long step. The counter runs on across phases.
bool TreeProgressWithin() {
  if (progress.phase <= 0 || progress.within++ % kGranularity != 0) return true;
  return Show();
}

}  // namespace kestra
