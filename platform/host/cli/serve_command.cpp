// vexa serve [--register]: serves "Excel.Application" to automation clients of the user's session bus.
#include <filesystem>
#include <ostream>

#include "vexa/automation/event_loop.h"
#include "vexa/automation/server.h"
#include "vexa/cli/command.h"
#include "vexa/cli/run_interruption.h"
#include "vexa/cli/served_host.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/win/process.h"

namespace vexa::cli {

int runServe(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // Before the host makes anything: a signal at any moment ends it through its own end, which removes what its
  // add-ins made (a worker host's shared objects and results file).
  RunInterruption interruption;
  bool registerOnly = false;
  bool forAutomation = false;
  for (const std::string& arg : args) {
    if (arg == "--register")
      registerOnly = true;
    else if (arg == automation::AutomationFlag)
      forAutomation = true;
    else {
      err << "vexa serve: unknown argument \"" << arg << "\" (usage: vexa serve [--register])\n";
      return 2;
    }
  }
  // CreateObject("Excel.Application") starts this program (with the automation flag) when no host runs.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!forAutomation && (error || !excelserver::registerExcelServer(program))) {
    err << "vexa serve: could not register Excel.Application in the Windows directory\n";
    if (registerOnly) return 1;
  }
  if (registerOnly) {
    out << "Excel.Application: " << program.string() << " serve\n";
    return 0;
  }
  // Run reaches the host's add-in workbooks (Vexa.xla ...) as the XLL layer's RUN does; the installed
  // add-ins open as at Excel's start, so that a client finds the suite loaded.
  ServedHost served("serve", err);
  // A signal ends the host as Quit does, from wherever its event loop is (a call it answers included); one that
  // came while it started ends it before it serves.
  const bool signalled = interruption.onSignal([] { automation::post(automation::quitEventLoop); });
  const int code = signalled ? 0 : served.serve(forAutomation);
  interruption.onSignal({});
  // The process ends with the host: what it loaded and mapped is let go of as ever, but left mapped for the
  // process's end to take at once.
  win::keepMappedToProcessEnd();
  return interruption.signal() != 0 ? exitStatusOfSignal(interruption.signal()) : code;
}

}  // namespace vexa::cli
