// VxkModel: the model program. It runs only as the automation server of "VEXAModel.Server", started by
// CreateObject with the automation switch; started by hand it says so and ends.
#include <QApplication>

#include <vexa/automation/server.h>
#include <vexa/ui/dialogs.h>
#include <vexa/ui/process_probe.h>
#include <vexa/ui/session_host.h>
#include <vexa/win/message_box.h>

#include "messages.h"
#include "model_program.h"
#include "results_link.h"
#include "server.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  vexa::ui::installDialogAnswerers();
  vexa::ui::startProcessProbe();
  vexa::ui::endWithSessionHost();
  vexa::ui::endOnSignals();
  if (!vexa::automation::startedForAutomation(argc, argv)) {
    vxkmodel::ResetDebugLog();
    vexa::win::messageBox("This application is part of VEXA. \r\nIt can not be run as a standalone application.",
                          "VEXA-Model", vexa::win::MB_OK);
    return 0;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  vxkmodel::ModelProgram program;
  // exit, not quit: quit first asks the windows to close, and the frame refuses a close while it serves.
  program.endProgram = [] { QApplication::exit(0); };
  if (!vxkmodel::ServeModelClasses(program)) return 1;
  // The client that started the program asks for its object at once and names its host. One that went away
  // meanwhile (a host that quit as it started the program, before or after Init) never will, and nothing
  // else would end the program: the program's end follows a host it knows.
  const vexa::automation::ServerWatch watch(
      [&program] { return program.initialised && program.excel && program.excel->ProcessID() != 0; },
      [] { QApplication::exit(0); });
  const int result = QApplication::exec();
  // Ended without a ShutDown (its host gone, a signal): what the program made goes as at a ShutDown.
  if (program.application) vxkmodel::ShutDown(program, false);
  vxkmodel::StopServingResultsServer();
  vxkmodel::StopServingModelClasses();
  vxkmodel::RemoveDebugLog();
  return result;
}
