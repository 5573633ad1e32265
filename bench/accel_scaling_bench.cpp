// Scaling of a whole run spread over worker hosts against one local piece, measured in the same run: `vexa
// simulate --workers W` as its own process on the 1,000-cell realistic book (the seeded model of
// realistic_model.h), Monte Carlo with a fixed seed. Two wall-clock times from the process's start: to its
// results (the statistics on its standard output: the run's own rate of iterations) and to its exit (the
// worker hosts' shut-down included, which goes on while the results are out). W = 0 is the baseline: the
// whole run as one piece in the master. Every split run's output must equal the baseline's, as the samples
// are taken by overall iteration number.
// The machine's ceiling is measured beside them: the same iterations as nine independent one-piece runs at
// once. The row "settings" is a run whose workers the accelerator's settings choose (one per spare processor
// the run may use): under `taskset -c 0,1` it shows what a machine of two processors gets.
// By default a run worth spreading: about ten seconds in one piece. A run of a second or so (100000
// iterations) measures mostly the worker hosts' start, about a third of a processor-second each.
//   VEXA_ACCEL_BENCH_ITERATIONS (default 1000000) sets the run's iterations, VEXA_ACCEL_BENCH_REPETITIONS
//   (default 3) how often each is run (the median is reported), VEXA_ACCEL_BENCH_PROGRAM another build's
//   vexa to measure (a copy of an earlier build's bin folder, to compare with); run under dbus-run-session.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/ini.h>
#include <vexa/win/testing.h>

#include "program_run.h"
#include "realistic_model.h"

namespace {

namespace fs = std::filesystem;
using namespace vexa;
using bench::currentEnvironment;
using bench::fileText;
using bench::ProgramRun;
using bench::runProgram;

int64_t PositiveSetting(const char* name, int64_t fallback) {
  const char* text = std::getenv(name);
  const long long value = text ? std::atoll(text) : 0;
  return value > 0 ? value : fallback;
}

int64_t RunIterations() { return PositiveSetting("VEXA_ACCEL_BENCH_ITERATIONS", 1000000); }

struct Times {
  std::vector<double> toResults, toExit;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The suite's installation for the processes, and the book, written once.
struct Setting {
  Setting() : folder(fs::temp_directory_path() / ("vexa_accel_bench_" + std::to_string(getpid()))) {
    fs::create_directories(folder);
    const bench::RealisticModel model = bench::generateRealisticModel(1000, REALISTIC_MODEL_SEED);
    host::Host host;
    host.setCalculationMode(host::CalculationMode::Manual);
    host::Workbook& workbook = host.addWorkbook("Model.xlsx");
    host::Sheet& sheet = workbook.addSheet("Model");
    for (const auto* part : {&model.inputs, &model.formulas, &model.outputs})
      for (const bench::ModelCell& cell : *part) sheet.setFormula(cell.row, cell.column, cell.formula);
    for (const bench::ModelCell& cell : model.table) sheet.setValue(cell.row, cell.column, std::stod(cell.formula));
    book = (folder / "model_1000.xlsx").string();
    host.saveWorkbook(workbook, book);
    // The accelerator's settings name a communication directory: a run without --workers is spread over the
    // workers they choose.
    fs::create_directories(folder / "jobs");
    win::writeProfileString("VEXAAccelerator Settings", "LocalCommunicationDir", (folder / "jobs").string(),
                            "KESTRA.INI");
    win::writeProfileString("VEXAAccelerator Settings", "SubmitTo", "LocalOnly", "KESTRA.INI");
  }
  ~Setting() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  win::testing::TestEnvironment env;
  fs::path folder;
  std::string book;
  std::map<int64_t, std::string> outputs;  // by worker count
  std::map<int64_t, Times> times;          // by worker count, kFromSettings for the settings' choice
  int64_t chosenWorkers = -1;              // the settings' choice
  Times separateRuns;                      // the machine's ceiling: the run cut into independent processes
};

Setting& setting() {
  static Setting instance;
  return instance;
}

constexpr int64_t kFromSettings = -1;

// The processors this process, and the runs it starts, may use.
long UsableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
}

std::string Program() {
  const char* other = std::getenv("VEXA_ACCEL_BENCH_PROGRAM");
  return other && *other ? other : VEXA_EXECUTABLE;
}

// `vexa simulate` of the book: Monte Carlo, a fixed seed, statistics as TSV; the workers as given, or as the
// settings choose with kFromSettings.
std::vector<std::string> SimulateArguments(const std::string& book, int64_t iterations, int64_t seed, int64_t workers) {
  // clang-format off
  std::vector<std::string> arguments = {Program(), "simulate", book, "--iterations", std::to_string(iterations),
                                        "--sampling", "mc", "--seed", std::to_string(seed), "--format", "tsv"};
  // clang-format on
  if (workers != kFromSettings) arguments.insert(arguments.end(), {"--workers", std::to_string(workers)});
  return arguments;
}

void BM_Simulate(benchmark::State& state) {
  Setting& s = setting();
  const int64_t workers = state.range(0);
  const int64_t iterations = RunIterations();
  const std::vector<std::string> args = SimulateArguments(s.book, iterations, 3, workers);
  const fs::path out = s.folder / "out.txt", err = s.folder / "err.txt";
  for (auto _ : state) {
    const ProgramRun run = runProgram(args, out, err, currentEnvironment());
    if (!run.succeeded) {
      state.SkipWithError(("vexa simulate failed: " + run.failure).c_str());
      return;
    }
    state.SetIterationTime(run.outputSeconds);
    s.times[workers].toResults.push_back(run.outputSeconds);
    s.times[workers].toExit.push_back(run.seconds);
    if (workers == kFromSettings)
      s.chosenWorkers = win::getProfileInt("VEXAAccelerator Settings", "PrevWorkersUsed", -1, "KESTRA.INI");
  }
  s.outputs[workers] = fileText(out);
  state.SetItemsProcessed(state.iterations() * iterations);
}
BENCHMARK(BM_Simulate)
    ->ArgName("workers")
    ->Arg(kFromSettings)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(PositiveSetting("VEXA_ACCEL_BENCH_REPETITIONS", 3));

// What the machine itself allows: the run's iterations cut into nine independent one-piece runs (as many
// as the master and 8 workers), all started at once, timed until the last has its results and has ended.
void BM_SeparateRuns(benchmark::State& state) {
  Setting& s = setting();
  const int64_t runs = state.range(0);
  const int64_t iterations = RunIterations();
  for (auto _ : state) {
    std::vector<ProgramRun> done(static_cast<size_t>(runs));
    std::vector<std::thread> threads;
    for (int64_t i = 0; i < runs; ++i)
      threads.emplace_back([&, i] {
        const std::string name = "separate_" + std::to_string(i);
        done[static_cast<size_t>(i)] =
            runProgram(SimulateArguments(s.book, iterations / runs, 3 + i, 0), s.folder / (name + ".out"),
                       s.folder / (name + ".err"), currentEnvironment());
      });
    for (std::thread& thread : threads) thread.join();
    double toResults = 0, toExit = 0;
    for (const ProgramRun& run : done) {
      if (!run.succeeded) {
        state.SkipWithError(("vexa simulate failed: " + run.failure).c_str());
        return;
      }
      toResults = std::max(toResults, run.outputSeconds);
      toExit = std::max(toExit, run.seconds);
    }
    state.SetIterationTime(toResults);
    s.separateRuns.toResults.push_back(toResults);
    s.separateRuns.toExit.push_back(toExit);
  }
  state.SetItemsProcessed(state.iterations() * iterations);
}
BENCHMARK(BM_SeparateRuns)
    ->ArgName("runs")
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(PositiveSetting("VEXA_ACCEL_BENCH_REPETITIONS", 3));

void PrintRatios() {
  const auto& times = setting().times;
  const auto baseline = times.find(0);
  if (baseline == times.end()) return;
  const double results0 = Median(baseline->second.toResults), exit0 = Median(baseline->second.toExit);
  std::printf("\n%s simulate, 1,000-cell book, %ld iterations (medians)\n", Program().c_str(),
              static_cast<long>(RunIterations()));
  std::printf("%8s %14s %10s %14s %10s\n", "workers", "to results s", "speed-up", "to exit s", "speed-up");
  for (const auto& [workers, t] : times) {
    const double results = Median(t.toResults), exit = Median(t.toExit);
    const std::string name = workers == kFromSettings ? "settings" : std::to_string(workers);
    std::printf("%8s %14.3f %10.2f %14.3f %10.2f", name.c_str(), results, results0 / results, exit, exit0 / exit);
    if (workers == kFromSettings)
      std::printf("   %ld workers chosen for %ld processors", static_cast<long>(setting().chosenWorkers),
                  UsableProcessors());
    std::printf("\n");
  }
  const Times& separate = setting().separateRuns;
  if (separate.toResults.empty()) return;
  const double results = Median(separate.toResults), exit = Median(separate.toExit);
  std::printf("%8s %14.3f %10.2f %14.3f %10.2f   nine separate runs of a ninth each, at once\n", "ceiling", results,
              results0 / results, exit, exit0 / exit);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  const auto& outputs = setting().outputs;
  const auto baseline = outputs.find(0);
  if (baseline != outputs.end())
    for (const auto& [workers, text] : outputs)
      std::printf(
          "%s workers: %s\n", workers == kFromSettings ? "settings'" : std::to_string(workers).c_str(),
          text == baseline->second ? "the samples of the one-piece run" : "OUTPUT DIFFERS from the one-piece run");
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
