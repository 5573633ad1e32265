// The progress window's exports: one window per process, for the instance it is attached to.
#include <cstring>
#include <memory>
#include <optional>

#include <vexa/win/clock.h>
#include <vexa/win/key_state.h>

#include "engine_strings.h"
#include "instance_table.h"
#include "progress_model.h"
#include "terminal_progress_view.h"

namespace vxk {
namespace {

// Ids that LoadTexts hands to LoadEngineString; each must name the text that belongs to its place
// in ProgressTexts.
enum ProgressStringId : int {
  kStringCancelButton = 3,
  kStringSimulating = 30,
  kStringAuto = 31,
  kStringSimulationsLabel = 33,
  kStringIterationsLabel = 34,
  kStringSimulationLabel = 35,
  kStringIterationLabel = 36,
};

// The size ZAZ4_GetWindowText passes for the caller's buffer. It has no length parameter, so
// callers must provide at least this many bytes.
constexpr std::size_t kTitleBuffer = 32;

// `handle` is nonzero exactly while `window` holds a value; create and destroy change both
// together. `lastHandle` is not reset, so the handle of a closed window does not match the next
// one.
struct ProcessProgress {
  ProgressViewFactory factory = nullptr;
  void* context = nullptr;
  std::optional<ProgressWindow> window;
  int32_t handle = 0;      // of the open window, 0 when none
  int32_t lastHandle = 0;  // window handles count up per process
};
ProcessProgress progress;

// Takes ownership of what the factory returns and frees it with delete, so the factory must
// allocate with new. A factory that returns null falls back to the terminal line.
std::unique_ptr<ProgressView> MakeView(int32_t owner) {
  if (progress.factory) {
    if (ProgressView* view = progress.factory(owner, progress.context)) return std::unique_ptr<ProgressView>(view);
  }
  return std::make_unique<TerminalProgressView>();
}

// The order follows the fields of ProgressTexts. They are all strings, so two swapped entries
// would still compile and show under the wrong label.
ProgressTexts LoadTexts() {
  return {LoadEngineString(kStringSimulating),      LoadEngineString(kStringSimulationsLabel),
          LoadEngineString(kStringIterationsLabel), LoadEngineString(kStringSimulationLabel),
          LoadEngineString(kStringIterationLabel),  LoadEngineString(kStringAuto),
          LoadEngineString(kStringCancelButton)};
}

// The open window and the record it counts in, or null.
ProgressWindow* OpenWindow(EngineInstanceState*& state) {
  // Callers may use `state` only when the returned window is not null.
  state = AttachedInstance();
  return state && progress.window ? &*progress.window : nullptr;
}

}  // namespace
}  // namespace vxk

using namespace vxk;

// Takes effect at the next ZAZ4_CreateWindow; a window already open keeps the view it was made
// with.
void ZAZ4_SetViewFactory(ProgressViewFactory factory, void* context) {
  progress.factory = factory;
  progress.context = context;
}

int32_t ZAZ4_CreateWindow(int32_t, int32_t owner, int32_t simulations, int32_t iterations, uint8_t mode) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return 0;
  // Resetting before the emplace destroys the old view first, so a terminal line is ended before
  // the new window's constructor draws.
  progress.window.reset();  // one window per instance: a new one replaces the old
  // The Esc key counts from the window's opening.
  vexa::win::keyPressedSinceLastAsked(vexa::win::Key::Escape);
  progress.window.emplace(*state, MakeView(owner), owner, simulations, iterations, mode, LoadTexts());
  // Counting up before use makes the first handle 1 and leaves 0 to mean that no window was
  // opened.
  progress.handle = ++progress.lastHandle;
  state->progressWindow = progress.handle;
  return progress.handle;
}

// A handle from a replaced window is refused: after creates that returned 1 and 2, destroying 1
// returns 0 and window 2 stays open.
int32_t ZAZ4_DestroyWindow(int32_t, int32_t window) {
  EngineInstanceState* state = nullptr;
  if (!OpenWindow(state) || window != progress.handle) return 0;
  progress.window.reset();
  progress.handle = 0;
  state->progressWindow = 0;
  state->progressOwner = 0;
  return 1;
}

// Without a window the answer is 0, the same as "go on", so a run that shows no progress
// continues.
int16_t ZAZ4_Update(int32_t, int32_t simulation, int32_t iteration) {
  EngineInstanceState* state = nullptr;
  ProgressWindow* window = OpenWindow(state);
  if (!window) return 0;
  return window->update(*state, simulation, iteration, &vexa::win::tickCount,
                        [] { return vexa::win::keyPressedSinceLastAsked(vexa::win::Key::Escape); });
}

// The order is title, simulations label, simulation label, iterations label, iteration label, as
// setTexts takes them and unlike the field order in ProgressTexts.
void ZAZ4_SetWindowText(int32_t, const char* title, const char* text101, const char* text105, const char* text102,
                        const char* text106) {
  EngineInstanceState* state = nullptr;
  if (ProgressWindow* window = OpenWindow(state)) window->setTexts(title, text101, text105, text102, text106);
}

int32_t ZAZ4_GetWindowText(int32_t, char* buffer) {
  if (!buffer) return 0;
  // Emptied before the window is looked up, so the caller reads an empty string when there is
  // none.
  buffer[0] = '\0';
  EngineInstanceState* state = nullptr;
  ProgressWindow* window = OpenWindow(state);
  if (!window) return 0;
  CopyText(window->title(), buffer, kTitleBuffer);
  return static_cast<int32_t>(std::strlen(buffer));
}

int32_t ZAZ4_UpdatePercent(int32_t, int16_t percent) {
  EngineInstanceState* state = nullptr;
  ProgressWindow* window = OpenWindow(state);
  if (!window) return 0;
  // Returns 1 even when the percent equals the last one and nothing is redrawn.
  window->drawPercent(*state, percent);
  return 1;
}

// The ZAZ_ forms pass 0 for the first parameter, which the ZAZ4_ functions leave unnamed and
// unused, so both sets work on the same window.
int32_t ZAZ_CreateWindow(int32_t owner, int16_t simulations, int32_t iterations, uint8_t mode) {
  return ZAZ4_CreateWindow(0, owner, simulations, iterations, mode);
}
int32_t ZAZ_DestroyWindow(int32_t window) { return ZAZ4_DestroyWindow(0, window); }
int16_t ZAZ_Update(int16_t simulation, int32_t iteration) { return ZAZ4_Update(0, simulation, iteration); }
void ZAZ_SetWindowText(const char* title, const char* text101, const char* text105, const char* text102,
                       const char* text106) {
  ZAZ4_SetWindowText(0, title, text101, text105, text102, text106);
}
int32_t ZAZ_GetWindowText(char* buffer) { return ZAZ4_GetWindowText(0, buffer); }
int32_t ZAZ_UpdatePercent(int16_t percent) { return ZAZ4_UpdatePercent(0, percent); }
