// The program-wide state of the model program, its one-time initialisation (Server.Init) and its shut-down.
// One instance lives for the life of the process; the automation class and the window share it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>

#include "error_codes.h"
#include "excel_application.h"
#include "libraries.h"

namespace vxkmodel {

class Application;
class FrameWindow;

struct ModelProgram {
  ModelProgram();
  ~ModelProgram();

  bool initialised = false;
  Libraries libraries;
  int32_t EngineHandle = 0;
  // The add-in's registered communication message.
  uint32_t CommunicationMessageId = 0;
  std::unique_ptr<Application> application;
  // Made at the initialisation and destroyed with the program; the shut-down only detaches it.
  std::unique_ptr<ExcelApplication> excel;
  // How deep the automation calls served by the Server are nested: a call that comes in while the program waits
  // for an answer runs one deeper than the work it interrupts.
  int callsBeingServed = 0;
  // Started by an automation client (always, once past the start-up's refusal).
  bool startedByClient = true;
  // Ends the process's event loop; set by the program.
  std::function<void()> endProgram = [] {};
  // Work posted for later goes with the program: what is still pending when it ends is dropped.
  std::unique_ptr<QObject> laterWork = std::make_unique<QObject>();

  // The frame, made hidden at its first use.
  FrameWindow& frame();
  bool hasFrame() const { return frameWindow != nullptr; }
  std::unique_ptr<FrameWindow> frameWindow;
};

// Loads the libraries, makes the Application and the spreadsheet wrapper, reads the locale and makes the
// frame. A second call after a successful one returns 0 at once.
ErrorCode Initialize(ModelProgram& program);

// Detaches the spreadsheet. Deferred: asks the next poll tick to end the program (the caller's call returns
// first). Immediate: closes the project, frees the libraries and the engine instance, ends the program.
void ShutDown(ModelProgram& program, bool deferred);

}  // namespace vxkmodel
