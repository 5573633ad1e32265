// vexa worker [--directory DIR] [--processors N]: this machine as a worker of accelerated runs whose masters
// share a communication directory (a folder both machines reach). It looks for jobs there and joins them with
// worker hosts of its own, registering through the job's folder when the master's socket is out of reach, until
// an interrupt, a termination signal or a hang-up.
#include <charconv>
#include <filesystem>
#include <ostream>

#include <kestra/whole_run.h>

#include "product_commands.h"
#include "vexa/automation/event_loop.h"
#include "vexa/cli/run_interruption.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/host/host.h"
#include "vexa/win/ini.h"
#include "vexa/win/library.h"
#include "vexa/xll/application.h"

namespace vexa::cli {
namespace {

volatile int32_t stopRequested = 0;

}  // namespace

int runWorker(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::string directory;
  int32_t processors = 0;
  auto bad = [&](const std::string& what) {
    err << "vexa worker: " << what << " (usage: vexa " << kWorkerCommand.usage << ")\n";
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--directory" && a != "--processors") return bad("unknown argument " + a);
    if (i + 1 >= args.size()) return bad("missing value after " + a);
    const std::string& v = args[++i];
    if (a == "--directory") {
      directory = v;
      continue;
    }
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), processors);
    if (error != std::errc() || end != v.data() + v.size() || processors < 1)
      return bad("--processors needs a whole number of at least 1, not \"" + v + "\"");
  }
  // From the start: a signal while the add-in loads ends the command through its clean-up as one while it serves;
  // one while a job's worker is held in the bus's connection ends it there.
  RunInterruption interruption;
  interruption.onSignal([] { stopRequested = 1; });
  const automation::EventLoop eventLoop;  // the worker hosts' automation runs events
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !excelserver::registerExcelServer(program)) {
    err << "vexa worker: could not register Excel.Application in the Windows directory\n";
    return 1;
  }
  const std::string system = win::getProfileString("Directories", "System", "", "KESTRA.INI");
  const auto addinFile = system.empty() ? std::nullopt : win::Library::find(system, "KESTRA32.XLL");
  if (!addinFile) {
    err << "vexa worker: the suite is not installed: no KESTRA32.XLL in KESTRA.INI [Directories] System\n";
    return 1;
  }
  host::Host host;
  xll::Application xll(host);
  xll.openAddin(*addinFile);
  win::Library addin = win::Library::load(system, "KESTRA32.XLL");
  const auto serve = addin.bind<decltype(::ServeAcceleratorJobs)>("ServeAcceleratorJobs");
  out << "vexa worker: serving the jobs of " << (directory.empty() ? "the accelerator's communication directory" : directory)
      << std::endl;
  const int32_t status = serve(directory.c_str(), processors, &stopRequested);
  if (status == 66 || status == 67) {
    err << "vexa worker: the communication directory " << (status == 66 ? "does not exist" : "is not writable")
        << (directory.empty() ? "" : ": " + directory) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace vexa::cli
