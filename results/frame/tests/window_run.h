// A run as a user makes it in `vexa open BOOK`: the host on the book with the windows' probe, the results window
// (or the model window) up, its Start pressed through the program's own command path, and the run followed to its
// end. The processor time of the host and of the program whose window was pressed is read from the system, so
// that a figure that does not depend on the machine's load comes with the wall-clock one.
#pragma once

#include <QProcess>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/host/host.h>
#include <vexa/host/workbook.h>
#include <vexa/ui/open_book.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

namespace vxkrslts::testing {

// The example book with the defined names `names` ("VexaNumIterations", "=2000" ...), saved as `path`.
inline void ExampleBookWithNames(const std::filesystem::path& source, const std::filesystem::path& path,
                                 const std::vector<std::pair<std::string, std::string>>& names) {
  vexa::host::Host host;
  vexa::host::Workbook& book = host.openWorkbook(source / "examples/business_model.xlsx");
  for (const auto& [name, formula] : names) book.defineName(name, formula);
  host.saveWorkbook(book, path);
}

// User and system time of a process of this user, in seconds; 0 when it cannot be read.
inline double ProcessorSeconds(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');  // the command may hold blanks
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  double user = 0, system = 0;
  for (int k = 3; fields >> field; ++k) {
    if (k == 14) user = std::atof(field.c_str());
    if (k == 15) {
      system = std::atof(field.c_str());
      break;
    }
  }
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process of `program` (its command name) that runs in the present namespace; 0 when none.
inline long ProcessOfNamespace(const std::string& program) {
  const char* space = std::getenv("VEXA_NAMESPACE");
  const std::string wanted = std::string("VEXA_NAMESPACE=") + (space ? space : "");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    if (command != program) continue;
    std::ifstream environ(entry.path() / "environ");
    for (std::string variable; std::getline(environ, variable, '\0');)
      if (variable == wanted) return std::atol(name.c_str());
  }
  return 0;
}

struct WindowRun {
  bool ok = false;
  std::string failure;        // what went wrong, when not ok
  double seconds = 0;         // from the press of Start to the end of the run
  double hostSeconds = 0;     // processor time of the host in that span
  double windowSeconds = 0;   // and of the program whose window was pressed
  double resultsSeconds = 0;  // and of the results program when that is another (from the model window)
  std::string statusBar;      // the results window's status bar panels after the run, tab-separated
};

// The model program's answer to a run's start while it is busy with other work.
constexpr int16_t kModelProgramBusy = -4009;

// Where the user presses Start: the results window's Start tool, or the model window's Start Simulation.
enum class StartFrom { ResultsWindow, ModelWindow };

// `vexa open BOOK` in `host`, the window up, Start pressed in it through the program's own command path, the run
// awaited (`limitMs` from the press). With `windowsFirst` (probe steps, each making a window in the results
// window), a first run makes results to show, the windows are made, and the second run is the one timed. The host
// is left running with the results: `excel` is its Application.
inline WindowRun RunFromWindow(QProcess& host, std::shared_ptr<vexa::automation::Dispatch>& excel,
                               const std::filesystem::path& program, const std::filesystem::path& book,
                               const vexa::ui::testing::ProbeClient& probe, int limitMs,
                               StartFrom from = StartFrom::ResultsWindow,
                               const std::vector<std::string>& windowsFirst = {}) {
  using vexa::automation::call;
  using vexa::automation::Variant;
  WindowRun run;
  const bool model = from == StartFrom::ModelWindow;
  excel = vexa::ui::testing::openBook(host, program, book, probe.folder(),
                                      model ? "Vexa.xla!VexaCommand_ShowModelWindow" : "");
  if (!excel) {
    run.failure = "vexa open did not start";
    return run;
  }
  // The results window's status bar shows "Ready" (`besideModel`: asked of the results program by its process).
  const auto resultsReady = [&](bool besideModel) {
    return vexa::ui::testing::waitUntil(
        [&, k = 0]() mutable {
          const long shownBy = besideModel ? ProcessOfNamespace("vxkrslts") : 0;
          if (besideModel && shownBy == 0) return false;
          const auto shown = probe.snapshot("ready-" + std::to_string(++k), shownBy, 60000);
          return shown && shown->find("status\tReady") != std::string::npos;
        },
        120000);
  };
  // The results window is up once its status bar shows "Ready"; the model window once its server answers. From
  // the model window the press waits for the results program too, which starts beside it: pressed while both
  // programs were still starting, the run took a fifth of a second of their start (0.12 s of the model
  // program's processor time after the press, 0.02 s once started).
  long windowProcess = 0;
  std::string press = "click\tID_VexaSimulate\n";
  if (model) {
    if (vexa::ui::testing::waitUntil(
            [] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, 120000) &&
        resultsReady(true)) {
      auto server = vexa::automation::createObject("VEXAModel.Server");
      windowProcess = call(*server, "GetProcessID").toInt32();
    }
    press = "process\t" + std::to_string(windowProcess) + "\nclick\tmnuSimulation_StartSimulation\n";
    // The user's press in the model window puts it in front of the results window that started beside it.
    vexa::win::bringWindowToTop(vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model"));
  } else if (resultsReady(false)) {
    windowProcess = ProcessOfNamespace("vxkrslts");
  }
  if (windowProcess == 0) {
    run.failure = model ? "the model window did not come up" : "the results window did not come up";
    return run;
  }
  // Start pressed, and the run followed until the add-in workbook's status of the run, empty until the run has
  // ended and the results were handed over, is there; the failure, or nothing.
  Variant status;
  const auto pressAndAwait = [&](const std::string& name) -> std::optional<std::string> {
    const std::string answer = probe.act(name, press, limitMs);
    if (answer != "ok") return "Start: " + answer;
    const bool ended = vexa::ui::testing::waitUntil(
        [&] {
          try {
            status = call(*excel, "Run", {"Vexa.xla!VexaSimulationStatus"});
          } catch (const vexa::automation::AutomationError&) {
            return false;
          }
          return !status.isEmpty();
        },
        limitMs);
    if (!ended || status != Variant(0.0))
      return ended ? "the run ended with status " + status.toString() : "the run did not end in time";
    return std::nullopt;
  };
  // The model window shows before its start has made its project; a run asked for meanwhile is refused as busy
  // (the program says so, and no run starts), and the user presses Start again.
  const Variant busy(static_cast<double>(kModelProgramBusy));
  const auto startAndAwait = [&](const std::string& name) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::optional<std::string> failure = pressAndAwait(name);
    for (int k = 2; failure && model && status == busy && std::chrono::steady_clock::now() < until; ++k)
      failure = pressAndAwait(name + "-" + std::to_string(k));
    return failure;
  };
  if (!windowsFirst.empty()) {
    if (const auto failure = startAndAwait("first-run")) {
      run.failure = "first run: " + *failure;
      return run;
    }
    // The results window's status bar says "Ready" once the results are on show.
    resultsReady(model);
    for (std::size_t k = 0; k < windowsFirst.size(); ++k)
      if (const std::string answer = probe.act("window-" + std::to_string(k), windowsFirst[k], limitMs);
          answer != "ok") {
        run.failure = "window " + std::to_string(k + 1) + ": " + answer;
        return run;
      }
  }
  const long hostProcess = static_cast<long>(host.processId());
  const double hostBefore = ProcessorSeconds(hostProcess), windowBefore = ProcessorSeconds(windowProcess);
  // From the model window the results program follows the run too (it may still be starting: its time then
  // counts from its start).
  const long resultsProcess = model ? ProcessOfNamespace("vxkrslts") : 0;
  const double resultsBefore = resultsProcess ? ProcessorSeconds(resultsProcess) : 0;
  const auto pressed = std::chrono::steady_clock::now();
  const std::optional<std::string> failure = startAndAwait("start");
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  run.hostSeconds = ProcessorSeconds(hostProcess) - hostBefore;
  run.windowSeconds = ProcessorSeconds(windowProcess) - windowBefore;
  if (resultsProcess) run.resultsSeconds = ProcessorSeconds(resultsProcess) - resultsBefore;
  if (failure) {
    run.failure = *failure;
    return run;
  }
  // The results window's status bar: from the model window the results program is another process.
  if (const auto shown = probe.snapshot("after", model ? resultsProcess : windowProcess)) {
    std::istringstream lines(*shown);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("status\t")) run.statusBar = line;
  }
  run.ok = true;
  return run;
}

}  // namespace vxkrslts::testing
