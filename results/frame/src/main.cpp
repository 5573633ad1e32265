// vxkrslts: the results program. It runs only as the automation server of "VexaResults.Server" and
// "VexaResults.graphServer", started by CreateObject with the automation switch; started by hand it says so
// and ends.
#include <QApplication>

#include <malloc.h>

#include <vexa/automation/server.h>
#include <vexa/ui/dialogs.h>
#include <vexa/ui/process_probe.h>
#include <vexa/ui/session_host.h>
#include <vexa/win/message_box.h>

#include "results_program.h"
#include "server.h"

int main(int argc, char** argv) {
  // The statistics after a run read every series of the store in turn, each into blocks of its length: the blocks
  // come from the heap and stay there for the next series (up to the largest the allocator keeps there), rather
  // than each series' being mapped afresh and every page of it faulted in again.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  QApplication application(argc, argv);
  vexa::ui::installDialogAnswerers();
  vexa::ui::startProcessProbe();
  vexa::ui::endWithSessionHost();
  vexa::ui::endOnSignals();
  if (!vexa::automation::startedForAutomation(argc, argv)) {
    vexa::win::messageBox("This application is part of VEXA for Excel.\rIt cannot be run as a stand-alone application.",
                          vxkrslts::kProgramTitle, vexa::win::MB_SYSTEMMODAL);
    return 0;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  vxkrslts::ResultsProgram program;
  // exit, not quit: quit first asks the windows to close, and the main window refuses every close.
  program.endProgram = [] { QApplication::exit(0); };
  if (!vxkrslts::ServeResultsClasses(program)) return 1;
  // A host that went away as it started the program never makes itself known, and a program left on a bus
  // that ended has no client left: nothing else would end it.
  const auto shutDown = [&program] {
    if (program.HostInfoPending == 0 && program.ShutdownRequested == 0) vxkrslts::ShutDownResults(program);
  };
  const auto end = [&program, &shutDown] {
    shutDown();
    program.endProgram();
  };
  const vexa::automation::ServerWatch watch([&program] { return program.HostInfoPending == 0; }, end);
  const int result = QApplication::exec();
  // Ended without a ShutDown (its host gone, a signal, a host that never made itself known): what the program made
  // (its attachment to the engine, whose instance a program started on its own holds with its temp file) goes as
  // at a ShutDown.
  if (program.ShutdownRequested == 0) vxkrslts::ShutDownResults(program);
  vxkrslts::StopServingResultsClasses();
  return result;
}
