// The engine's progress window: counts simulations and iterations of a run, shows a percent bar and lets
// the user stop with Cancel or Esc. The window is a model in the engine drawn by a view of the process: a
// line on standard error unless the program installs a view of its own (a Qt window, say).
#pragma once

#include <stdint.h>

#include "vxk/export.h"

#ifdef __cplusplus
#include <string>

namespace vxk {

// What the window shows, control by control.
struct ProgressDisplay {
  std::string title;             // "Simulating..." (empty in the iterations-only mode)
  std::string simulationsLabel;  // "# Sims:"
  std::string iterationsLabel;   // "# Iters:"
  std::string simulationLabel;   // "Sim #:"
  std::string iterationLabel;    // "Iter #:"
  std::string simulations;       // the number of simulations
  std::string iterations;        // the number of iterations, or "Auto"
  std::string simulation;        // the current simulation, from 1
  std::string iteration;         // the current iteration
  int percent = -1;              // the bar, 0 to 100; -1 before the first draw
  std::string cancel;            // "Cancel"
};

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // Shows (or redraws) the window with these texts; called when something changed.
  virtual void show(const ProgressDisplay& display) = 0;
  // Whether Cancel was clicked since the last call.
  virtual bool takeCancelClick() = 0;
  // Whether the keyboard focus is in the owner window or a window inside it (so an Esc was meant for us).
  virtual bool hasFocusWithin(int32_t ownerWindow) = 0;
};

// Makes the view of a new progress window owned by `ownerWindow`; the engine deletes it when the window
// is destroyed.
using ProgressViewFactory = ProgressView* (*)(int32_t ownerWindow, void* context);

}  // namespace vxk

// Installs the factory of this process's progress views; null restores the terminal view.
VXK_API void ZAZ4_SetViewFactory(vxk::ProgressViewFactory factory, void* context);
#endif

VXK_API int32_t ZAZ4_CreateWindow(int32_t inst, int32_t owner, int32_t simulations, int32_t iterations, uint8_t mode);
VXK_API int32_t ZAZ4_DestroyWindow(int32_t inst, int32_t window);
// 0 go on, 1 Esc pressed, 2 Cancel clicked.
VXK_API int16_t ZAZ4_Update(int32_t inst, int32_t simulation, int32_t iteration);
VXK_API void ZAZ4_SetWindowText(int32_t inst, const char* title, const char* text101, const char* text105,
                                const char* text102, const char* text106);
// The buffer holds 32 bytes.
VXK_API int32_t ZAZ4_GetWindowText(int32_t inst, char* buffer);
VXK_API int32_t ZAZ4_UpdatePercent(int32_t inst, int16_t percent);

VXK_API int32_t ZAZ_CreateWindow(int32_t owner, int16_t simulations, int32_t iterations, uint8_t mode);
VXK_API int32_t ZAZ_DestroyWindow(int32_t window);
VXK_API int16_t ZAZ_Update(int16_t simulation, int32_t iteration);
VXK_API void ZAZ_SetWindowText(const char* title, const char* text101, const char* text105, const char* text102,
                               const char* text106);
VXK_API int32_t ZAZ_GetWindowText(char* buffer);
VXK_API int32_t ZAZ_UpdatePercent(int16_t percent);
