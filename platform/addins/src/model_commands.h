// The main add-in workbook's side of the model program: its Server created, initialised and attached to the
// add-in's engine instance and to this host when the model window is first asked for, and shut down when the
// host ends or the suite's Exit runs.
#pragma once

#include <memory>

#include "vexa/automation/dispatch.h"
#include "vexa/host/workbook.h"
#include "vexa/xll/application.h"

namespace vexa::addins {

// Adds "VexaCommand_ShowModelWindow", which shows the model program's window (returning at once: the window
// is opened from the host's event loop, as the model program calls back into this host); the first time for
// a model program, the window opens on the list of the open workbooks' outputs and inputs.
// The model program's road of a new list of outputs and inputs: when the program lets a rescan go ahead, the
// add-in scans the open workbooks into the engine's model description and the program rebuilds its model from
// it. Runs from the host's event loop after the call has returned; false when there is no event loop.
bool ListModelOutputsAndInputs(xll::Application& application);

void defineModelCommands(xll::Application& application, host::Workbook& book);

// The model program's Server for this host, its program started when none runs; throws what stops the start.
automation::Dispatch& ModelServer(xll::Application& application);

// The model program's Server made for this host, null before; its program may have ended since.
std::shared_ptr<automation::Dispatch> RunningModelServer();

// The model program's settings dialog shown for the add-in, when it has closed and the add-in's poll has not yet
// seen it: its close is taken now (its settings written into the open workbooks). A run calls this before it reads
// the settings, so that a Start right after the dialog's OK runs with them.
void TakeSettingsDialogClose(xll::Application& application);

// Tells the model program, when it runs, to shut down (without saving), and lets go of it.
void ShutDownModelProgram();

// A run as the model program, when it runs, is told of it: that it starts, before the add-in sets it up (the
// question whether to save the results the program holds comes while the engine still holds them), and that it
// ended. A run told to start and not told to end by then ends without results when this goes.
class ModelProgramRun {
 public:
  ModelProgramRun() = default;
  ModelProgramRun(const ModelProgramRun&) = delete;
  ModelProgramRun& operator=(const ModelProgramRun&) = delete;
  ~ModelProgramRun() { End(false); }

  // 0 when the run may go on: no model program runs, it ended meanwhile, or it agrees; else its code (the user
  // cancelled the question, the save failed, the program is busy), and the run must not start. The program is
  // first given the results program's server `results`, through which it saves the run's results with its project.
  int16_t Start(const std::shared_ptr<automation::Dispatch>& results);
  // The run ended; with results when `successful`.
  void End(bool successful);
  // Whether the model program was told of the run: its project then keeps the run's results.
  bool Told() const { return model_ != nullptr; }

 private:
  std::shared_ptr<automation::Dispatch> model_;  // told that the run starts, not yet that it ended
};

}  // namespace vexa::addins
