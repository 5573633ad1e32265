// vexa open BOOK: the host with BOOK and the suite's add-ins, serving "Excel.Application", and the results
// program's main window on screen as the suite's toolbar in the spreadsheet opens it. Its Simulate tool runs
// a simulation of BOOK in this host; its Show Model Window tool opens the model program's window. The host
// ends with Application.Quit, with the results program's window, or at an interrupt. A run shows the engine's
// progress window, whose Cancel (or Esc) asks to halt it; calls to the host wait until the run is over. The
// host's and the add-in's message boxes are dialogs here, as the results program's are, and are still written to
// standard error.
// A program of the suite that ends unexpectedly makes the command end with status 1.
// Built as the library vexa_open.so beside the program, which loads it for this command only: the other
// commands, and the worker hosts the accelerator starts by the dozen, never load the window libraries.
#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "product_commands.h"
#include "suite_lifetime.h"
#include "vexa/automation/errors.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "vexa/cli/served_host.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/hostwindow/spreadsheet_window.h"
#include "vexa/ui/dialogs.h"
#include "vexa/ui/key_events.h"
#include "vexa/ui/process_probe.h"
#include "vexa/ui/session_host.h"
#include "vexa/win/library.h"
#include "vexa/win/ini.h"
#include "vxk/progress.h"
#include "vxk/progress_window_view.h"

namespace vexa::cli {
namespace {

// QApplication keeps references to its arguments for its lifetime.
int argumentCount = 1;
char programName[] = "vexa";
char* arguments[] = {programName, nullptr};

// The engine of the host's add-in, kept loaded with this command, its runs showing their progress in a window of
// the host's (Cancel and Esc ask to halt the run) rather than on the terminal; none without an engine.
std::optional<win::Library> EngineWithProgressWindow() {
  try {
    win::Library engine =
        win::Library::load(win::getProfileString("Directories", "System", "", "KESTRA.INI"), "VXKLIB32.DLL");
    engine.bind<void(vxk::ProgressViewFactory, void*)>("ZAZ4_SetViewFactory")(&vxk::MakeProgressWindowView, nullptr);
    return engine;
  } catch (const win::LibraryError&) {
    return std::nullopt;
  }
}

}  // namespace

int runOpen(std::span<const std::string> args, std::ostream&, std::ostream& err) {
  if (args.size() != 1) {
    err << "vexa open: usage: vexa open BOOK\n";
    return 2;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(args[0], error)) {
    err << "vexa open: cannot open \"" << args[0] << "\"\n";
    return 1;
  }
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !excelserver::registerExcelServer(program))
    err << "vexa open: could not register Excel.Application in the Windows directory\n";
  // The results and model programs of this installation, when they sit beside this program.
  const std::filesystem::path results = program.parent_path() / "vxkrslts";
  if (!error && std::filesystem::is_regular_file(results, error))
    automation::registerServerProgram("VexaResults.Server", results);
  const std::filesystem::path model = program.parent_path() / "VxkModel";
  if (!error && std::filesystem::is_regular_file(model, error))
    automation::registerServerProgram("VEXAModel.Server", model);
  // The programs this session starts end with it.
  ::setenv(ui::kSessionHostVariable, std::to_string(::getpid()).c_str(), 1);
  QApplication windows(argumentCount, arguments);
  QApplication::setQuitOnLastWindowClosed(false);
  // One session a namespace: a second would load everything only to find the first serving.
  try {
    automation::getObject(excelserver::ExcelProgId);
    err << "vexa open: the suite runs already in this namespace (another vexa open or vexa serve): open the book "
           "there, or end that session first\n";
    return 1;
  } catch (const automation::AutomationError&) {
  }
  hostwindow::allowWindows();  // Show Excel Window, Application.Visible: the host's own window
  ui::installDialogAnswerers();
  ui::followKeyEvents();  // Esc in the run's progress window or the spreadsheet asks to halt the run
  ui::startProcessProbe();
  ServedHost served("open", err);
  const std::optional<win::Library> engine = EngineWithProgressWindow();
  try {
    served.host.openWorkbook(args[0]);
  } catch (const std::exception& problem) {
    err << "vexa open: " << problem.what() << "\n";
    return 1;
  }
  SuiteLifetime lifetime(served.xll);
  QTimer::singleShot(0, &windows, [&] {
    try {
      served.xll.runMacro("Vexa.xla!VexaCommand_ShowResultsWindow");
      // The macro shows the window from the event loop: the look follows it there.
      QTimer::singleShot(0, &lifetime, &SuiteLifetime::watchWindow);
    } catch (const std::exception& problem) {
      err << "vexa open: the results program could not be shown: " << problem.what() << "\n";
    }
  });
  const int status = served.serve(false);
  // Ended by a signal, the command says so as the shells report it (vexa simulate's status).
  if (lifetime.signal() != 0) return exitStatusOfSignal(lifetime.signal());
  return status == 0 && lifetime.failed() ? 1 : status;
}

}  // namespace vexa::cli

extern "C" __attribute__((visibility("default"))) int VexaRunOpen(const std::string* args, std::size_t count,
                                                                  std::ostream* out, std::ostream* err) {
  return vexa::cli::runOpen(std::span<const std::string>(args, count), *out, *err);
}
