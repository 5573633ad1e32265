// A run from the results window as a user makes it, against the command line: `vexa open BOOK` on the session
// bus of the run (start it under dbus-run-session), the results window's Start (or, in the model_ cases, the model
// window's Start Simulation) pressed through the program's own command path, timed from the press to the run's end (the
// status bar's last iteration); the baseline is `vexa simulate BOOK`, the whole process, of the same book in the same
// round. Each figure is the median of the rounds (5 unless --rounds N), printed beside its target with the load
// average, and the processor time of the host and of the pressed window's program (and, from the model window, of
// the results program, which follows the run), which does not depend on the machine's load. The graph_ cases run
// the live case again with one and with three graph windows on screen (made after a first run, which is not
// timed): their ratio to the live case without graphs of the same round is printed as well.
//   dbus-run-session -- build/bench/window_run_bench [--rounds N] [--vexa PROGRAM] [--case NAME[,NAME...]]
// --vexa times another build's program (with VEXA_BIN_DIR naming its library folder); --case runs the cases named
// only, separated by commas (to profile one).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

#include "program_folders.h"
#include "program_run.h"
#include "ratio_reporter.h"
#include "window_run.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  const char* what;
  std::vector<std::pair<std::string, std::string>> names;  // defined names the book gets (none: no settings)
  double factor, plus;                                     // the target: window <= factor x command line + plus
  vxkrslts::testing::StartFrom from = vxkrslts::testing::StartFrom::ResultsWindow;
  std::vector<std::string> windowsFirst = {};  // probe steps making windows before the timed run
  const char* sameWithout = nullptr;           // the case without those windows, whose time the ratio divides by
};

// Probe steps that make a graph of output `node` (a tree node's key) with the pop-up tool `tool`.
std::string GraphOf(const std::string& node, const std::string& tool) {
  return "select\t" + node + "\nclick\t" + tool + "\n";
}

// The names the Simulation Settings dialog writes with its defaults, for `iterations` iterations.
std::vector<std::pair<std::string, std::string>> DialogDefaults(int iterations) {
  return {{"VexaHasSettings", "=TRUE"},
          {"VexaNumIterations", "=" + std::to_string(iterations)},
          {"VexaNumSimulations", "=1"},
          {"VexaAutoStopPercChange", "=1.5"},
          {"VexaUpdateDisplay", "=FALSE"},
          {"VexaPauseOnError", "=FALSE"},
          {"VexaMinimizeOnStart", "=FALSE"},
          {"VexaSamplingType", "=3"},
          {"VexaStandardRecalc", "=1"},
          {"VexaCollectDistributionSamples", "=2"},
          {"VexaUseFixedSeed", "=FALSE"},
          {"VexaFixedSeed", "=1"},
          {"VexaUseDifferentSeedForEachSim", "=FALSE"},
          {"VexaResultsUpdateFreq", "=100"},
          {"VexaRealTimeResults", "=FALSE"},
          {"VexaMonitorConvergence", "=FALSE"},
          {"VexaUpdateStatFunctions", "=TRUE"},
          {"VexaStatFunctionsUpdateFreq", "=1"}};
}

// Real-time results every `every` iterations, with the convergence monitor or without.
std::vector<std::pair<std::string, std::string>> Live(int every, int iterations, bool convergence) {
  auto names = DialogDefaults(iterations);
  for (auto& [name, formula] : names) {
    if (name == "VexaResultsUpdateFreq") formula = "=" + std::to_string(every);
    if (name == "VexaRealTimeResults") formula = "=TRUE";
    if (name == "VexaMonitorConvergence") formula = convergence ? "=TRUE" : "=FALSE";
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> LiveEvery10(int iterations) { return Live(10, iterations, true); }

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The status bar's iteration panel ("n of n") in a probe's status line.
std::string IterationPanel(const std::string& status) {
  const std::size_t at = status.find("Iter#\t");
  if (at == std::string::npos) return "?";
  const std::size_t start = at + 6, end = status.find('\t', start);
  return status.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string program = VEXA_EXECUTABLE, only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--vexa") == 0) program = argv[i + 1];
    if (std::strcmp(argv[i], "--case") == 0) only = argv[i + 1];
  }
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::fprintf(stderr, "window_run_bench: no session bus; run it under dbus-run-session\n");
    return 2;
  }
  vexa::ui::testing::application();
  std::vector<Case> cases = {
      {"dialog_defaults_10000", "settings as the dialog writes them, 10,000 iterations", DialogDefaults(10000), 1.5,
       0.5},
      {"live_every_10_10000", "real-time results every 10 and convergence monitor, 10,000", LiveEvery10(10000), 3, 0.5},
      {"no_settings", "a book without settings (the Start tool's default run)", {}, 1, 0.5},
      // The live case with graphs on screen: the same target.
      {"graph_one_live_every_10",
       "the second case with a histogram on screen",
       LiveEvery10(10000),
       3,
       0.5,
       vxkrslts::testing::StartFrom::ResultsWindow,
       {GraphOf("o2_NPV", "ID_NewGraphHisto")},
       "live_every_10_10000"},
      {"graph_three_live_every_10",
       "the second case with two histograms and a cumulative graph tiled on screen",
       LiveEvery10(10000),
       3,
       0.5,
       vxkrslts::testing::StartFrom::ResultsWindow,
       {GraphOf("o2_NPV", "ID_NewGraphHisto"), GraphOf("o1_Profit year 1", "ID_NewGraphHisto"),
        GraphOf("o1_Profit year 1", "ID_NewCumulAscendLine"), "click\tID_Tile\n"},
       "live_every_10_10000"},
      // A long run with real-time results: the redraws keep pace with the screen, not with every update, so the
      // run keeps most of its speed; its ratio to the same run without them is printed as well.
      {"real_time_off_1000000", "settings as the dialog writes them, 1,000,000 iterations", DialogDefaults(1000000),
       1.5, 0.5},
      {"real_time_every_100_1000000",
       "real-time results every 100, 1,000,000 iterations",
       Live(100, 1000000, false),
       3,
       1,
       vxkrslts::testing::StartFrom::ResultsWindow,
       {},
       "real_time_off_1000000"},
      // The same with the convergence monitor testing every 100 iterations: the tests and the monitor's redraws
      // keep the run near the speed of real-time results alone.
      {"convergence_every_100_1000000",
       "real-time results and convergence monitor every 100, 1,000,000 iterations",
       Live(100, 1000000, true),
       3,
       1,
       vxkrslts::testing::StartFrom::ResultsWindow,
       {},
       "real_time_off_1000000"},
      // A run long enough that the samples the live updates keep of the series on show pass the bounds that once
      // held them: each update still reads only the iterations stored since the last one.
      {"real_time_off_3000000", "settings as the dialog writes them, 3,000,000 iterations", DialogDefaults(3000000),
       1.5, 0.5},
      {"real_time_every_100_3000000",
       "real-time results every 100, 3,000,000 iterations",
       Live(100, 3000000, false),
       3,
       1,
       vxkrslts::testing::StartFrom::ResultsWindow,
       {},
       "real_time_off_3000000"},
      // The model window's Start Simulation runs the same macro as the Start tool: the same targets.
      {"model_dialog_defaults", "the first case from the model window's Start Simulation", DialogDefaults(10000), 1.5,
       0.5, vxkrslts::testing::StartFrom::ModelWindow},
      {"model_live_every_10", "the second case from the model window's Start Simulation", LiveEvery10(10000), 3, 0.5,
       vxkrslts::testing::StartFrom::ModelWindow},
      {"model_no_settings",
       "the third case from the model window's Start Simulation",
       {},
       1,
       0.5,
       vxkrslts::testing::StartFrom::ModelWindow},
  };
  std::erase_if(cases, [&](const Case& c) {
    return !only.empty() && ("," + only + ",").find("," + std::string(c.name) + ",") == std::string::npos;
  });
  if (cases.empty()) {
    std::fprintf(stderr, "window_run_bench: no case %s\n", only.c_str());
    return 2;
  }
  std::printf("window_run_bench: %s, %d rounds; load average at the start %s\n", program.c_str(), rounds,
              LoadAverage().c_str());
  Rounds figures;
  for (int round = 1; round <= rounds; ++round) {
    figures.start();
    for (const Case& c : cases) {
      vexa::win::testing::TestEnvironment environment;
      vxkrslts::testing::InstallProgramFolders(environment);
      const fs::path book = environment.windowsDirectory() / (std::string(c.name) + ".xlsx");
      if (c.names.empty())
        fs::copy_file(fs::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
      else
        vxkrslts::testing::ExampleBookWithNames(VEXA_SOURCE, book, c.names);
      const std::string load = LoadAverage();
      const vexa::bench::ProgramRun line =
          vexa::bench::runProgram({program, "simulate", book.string()}, environment.windowsDirectory() / "simulate.out",
                                  environment.windowsDirectory() / "simulate.err", vexa::bench::currentEnvironment());
      QProcess host;
      std::shared_ptr<vexa::automation::Dispatch> excel;
      vexa::ui::testing::ProbeClient probe(environment.windowsDirectory() / "probe");
      const vxkrslts::testing::WindowRun window =
          vxkrslts::testing::RunFromWindow(host, excel, program, book, probe, 600000, c.from, c.windowsFirst);
      try {
        if (excel) vexa::automation::call(*excel, "Run", {"Vexa.xla!VexaCommand_Exit"});
      } catch (const vexa::automation::AutomationError&) {
      }
      excel.reset();
      if (host.state() != QProcess::NotRunning && !host.waitForFinished(20000)) host.kill();
      std::printf(
          "round %d %-24s load %s: vexa simulate %.3f s (%s), window %.3f s (%s), processor host %.3f s "
          "window's program %.3f s results program %.3f s, status bar Iter# %s\n",
          round, c.name, load.c_str(), line.seconds, line.succeeded ? "ok" : line.failure.c_str(), window.seconds,
          window.ok ? "ok" : window.failure.c_str(), window.hostSeconds, window.windowSeconds,
          c.from == vxkrslts::testing::StartFrom::ModelWindow ? window.resultsSeconds : window.windowSeconds,
          IterationPanel(window.statusBar).c_str());
      std::fflush(stdout);
      if (!line.succeeded || !window.ok) continue;
      figures.record(std::string(c.name) + "/line", line.seconds);
      figures.record(std::string(c.name) + "/window", window.seconds);
      figures.record(std::string(c.name) + "/processor",
                     window.hostSeconds + window.windowSeconds + window.resultsSeconds);
    }
  }
  std::printf("\nmedians of %d rounds; load average at the end %s\n", rounds, LoadAverage().c_str());
  std::printf("%-24s %10s %10s %10s %12s %14s  %s\n", "case", "line s", "window s", "processor", "window/line",
              "target", "met");
  bool allMet = true;
  for (const Case& c : cases) {
    const std::string n = c.name;
    const auto line = figures.spread([&](const Rounds::Round& r) { return Rounds::value(r, n + "/line"); });
    const auto window = figures.spread([&](const Rounds::Round& r) { return Rounds::value(r, n + "/window"); });
    const auto processor = figures.spread([&](const Rounds::Round& r) { return Rounds::value(r, n + "/processor"); });
    const auto ratio = figures.spread([&](const Rounds::Round& r) {
      const double l = Rounds::value(r, n + "/line");
      return l > 0 ? Rounds::value(r, n + "/window") / l : 0.0;
    });
    const double target = c.factor * line.median + c.plus;
    const bool met = window.rounds > 0 && window.median <= target;
    allMet = allMet && met;
    char targetText[64];
    std::snprintf(targetText, sizeof targetText, "%.1fx+%.1fs=%.2fs", c.factor, c.plus, target);
    std::printf("%-24s %10.3f %10.3f %10.3f %12.2f %14s  %s   (%s)\n", c.name, line.median, window.median,
                processor.median, ratio.median, targetText, met ? "yes" : "NO", c.what);
  }
  for (const Case& c : cases) {
    if (!c.sameWithout) continue;
    const std::string n = c.name, without = c.sameWithout;
    const auto ratio = figures.spread([&](const Rounds::Round& r) {
      const double w = Rounds::value(r, without + "/window");
      return w > 0 ? Rounds::value(r, n + "/window") / w : 0.0;
    });
    const auto processorRatio = figures.spread([&](const Rounds::Round& r) {
      const double w = Rounds::value(r, without + "/processor");
      return w > 0 ? Rounds::value(r, n + "/processor") / w : 0.0;
    });
    std::printf("%-24s window / %s window %.2f, processor %.2f (medians of the rounds' ratios)\n", c.name,
                c.sameWithout, ratio.median, processorRatio.median);
  }
  return allMet ? 0 : 1;
}
