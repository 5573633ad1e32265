// Speed on realistic models (the seeded classic mix of realistic_model.h at 1,000, 10,000 and 100,000
// formula cells, and a 1,000-cell book of each other mix), measured side by side in one run:
// - `vexa simulate` as a whole process, 10,000 and 100,000 iterations, Monte Carlo and Latin Hypercube
//   sampling, and a run of one iteration (start-up, scan, clean-up and exit) of the smallest and the largest
//   book, and a book's default run (1,000 iterations) of the suite's 10-cell example book; without a session
//   bus, and the Monte Carlo run again with one, as on a desktop (the add-in then broadcasts its window
//   messages);
// - the host's bare recalculation of the same book (the 1,000-cell one also with its chain interpreted), and
//   the loading of the largest book;
// - a straight-line C++ evaluation of the same model (code generated at build time), the practical limit,
//   each input drawn as the engine must draw it: its family's quantile (Boost.Math, or the family's closed
//   form) with the book's parameters at a uniform of a fast generator;
// - the same model in NumPy, vectorised over chunks of 4,096 iterations on one core, each input drawn
//   from its own family by NumPy's generator (Debian's python3-numpy; the run is skipped without it).
// The books have no correlated inputs: every input is drawn independently, in the books and in both
// baselines.
// - the peak resident memory of `vexa simulate` of the 1,000-cell classic book at 100,000 and 1,000,000
//   iterations, Monte Carlo and Latin Hypercube, with 0 and 8 worker hosts, against the size of the run's
//   results store plus 64 MB. The peak is the process's own high-water mark of resident memory (VmHWM of
//   /proc/PID/status, read every 2 ms while it runs: program_run.h); with workers it is the master's alone (the
//   worker hosts are processes of their own). The store is the engine's file of the run's kept values, mapped
//   by the process while the run goes on: four bytes for each output and kept input sample of every iteration
//   (the books keep their 10 outputs and no input samples), its size computed so.
// The summary gives the ratios the targets are stated in. Those of the whole-process runs of 100,000
// iterations are measured again in rounds (--rounds=N, 5 unless told), for every 1,000-cell book
// (--books=classic,varied,... for some of them): each round runs, book by book, Monte Carlo, Latin
// Hypercube, the one-iteration run, NumPy and the straight-line code once, in turn (the straight-line code
// beside a Monte Carlo run of its own on one processor), then the example book's run and the largest book's
// load beside its bare iterations, and each ratio is the median of its rounds' ratios, printed with its range
// beside its target; the targets hold on the slowest book. The single runs in
// process (the straight-line code, the bare recalculations, the load) are all taken on one processor too.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "program_run.h"
#include "ratio_reporter.h"
#include "realistic_model.h"
#include "vexa/cli/simulation_session.h"

// The generated straight-line code of each book: the model, and the sampling of its inputs.
#define STRAIGHT_LINE(name)               \
  void name(const double* in, double* c); \
  void name##Inputs(std::uint64_t& state, double* in);
STRAIGHT_LINE(straightLine1000)
STRAIGHT_LINE(straightLine10000)
STRAIGHT_LINE(straightLine_families)
STRAIGHT_LINE(straightLine_functions)
STRAIGHT_LINE(straightLine_varied)
STRAIGHT_LINE(straightLine_long_chains)
STRAIGHT_LINE(straightLine_short_chains)
STRAIGHT_LINE(straightLine_costly)
#undef STRAIGHT_LINE

namespace {

using namespace vexa;
using bench::currentEnvironment;
using bench::ProgramRun;
using bench::runProgram;
namespace fs = std::filesystem;

constexpr int kLongRun = 10000;
constexpr int kLongestRun = 100000;
constexpr int kMillionRun = 1000000;
constexpr int kNumpyChunk = 4096;
constexpr int kExampleCells = 10;         // the example book's formula and value cells
constexpr int kDefaultIterations = 1000;  // a book's run when it sets none

// A book's straight-line code: its inputs' draws and its formulas.
struct StraightLine {
  void (*draw)(std::uint64_t& state, double* in);
  void (*evaluate)(const double* in, double* c);
};

// The 1,000-cell book of each mix, with its straight-line code.
struct MixBook {
  const char* mix;
  StraightLine straightLine;
};
constexpr MixBook kMixBooks[] = {
    {"classic", {straightLine1000Inputs, straightLine1000}},
    {"families", {straightLine_familiesInputs, straightLine_families}},
    {"functions", {straightLine_functionsInputs, straightLine_functions}},
    {"varied", {straightLine_variedInputs, straightLine_varied}},
    {"long-chains", {straightLine_long_chainsInputs, straightLine_long_chains}},
    {"short-chains", {straightLine_short_chainsInputs, straightLine_short_chains}},
    {"costly", {straightLine_costlyInputs, straightLine_costly}},
};

// The classic books of the three sizes and the 1,000-cell book of every other mix, written once per run by
// the host's writer, and a copy of the 10-cell example book (model_10.xlsx).
class Books {
 public:
  Books() : folder_(fs::temp_directory_path() / ("vexa_realistic_" + std::to_string(getpid()))) {
    fs::create_directories(folder_);
    for (int cells : {1000, 10000, 100000})
      write(bench::generateRealisticModel(cells, REALISTIC_MODEL_SEED), path(cells));
    fs::copy_file(VEXA_EXAMPLE_BOOK, path(kExampleCells));
    for (const MixBook& book : kMixBooks)
      if (book.mix != std::string_view("classic"))
        write(bench::generateRealisticModel(1000, REALISTIC_MODEL_SEED, bench::modelMix(book.mix)), path(book.mix));
  }
  ~Books() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  fs::path path(int cells) const { return folder_ / ("model_" + std::to_string(cells) + ".xlsx"); }
  fs::path path(std::string_view mix) const {
    return mix == "classic" ? path(1000) : folder_ / ("model_" + std::string(mix) + ".xlsx");
  }

 private:
  static void write(const bench::RealisticModel& model, const fs::path& path) {
    host::Host host;
    host.setCalculationMode(host::CalculationMode::Manual);
    host::Workbook& book = host.addWorkbook("Model.xlsx");
    host::Sheet& sheet = book.addSheet("Model");
    for (const bench::NameCell& name : model.names) book.defineName(name.name, name.formula);
    for (const auto* part : {&model.inputs, &model.formulas, &model.outputs})
      for (const bench::ModelCell& cell : *part) sheet.setFormula(cell.row, cell.column, cell.formula);
    for (const bench::ModelCell& cell : model.table) sheet.setValue(cell.row, cell.column, std::stod(cell.formula));
    host.saveWorkbook(book, path);
  }

  fs::path folder_;
};

const Books& books() {
  static Books instance;
  return instance;
}

// The calling thread (and the programs it starts) kept on one processor, the same for every measure that is
// a ratio's numerator or denominator: this machine's processors run at two speeds a third apart, and two
// figures taken on different ones gave ratios from 1.3 to 2 for the same code. The first pin picks the
// processor the thread is on.
class OneProcessor {
 public:
  OneProcessor() {
    static const int chosen = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(chosen, &one);
    pinned_ = sched_getaffinity(0, sizeof all_, &all_) == 0 && sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof all_, &all_);
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  cpu_set_t all_;
  bool pinned_ = false;
};

template <int Cells, void (*Draw)(std::uint64_t&, double*), void (*Evaluate)(const double*, double*)>
void BM_StraightLine(benchmark::State& state) {
  const OneProcessor pin;
  std::vector<double> cells(Cells), in(bench::kModelInputs);
  std::uint64_t random = 1;
  double sum = 0;
  for (auto _ : state) {
    Draw(random, in.data());
    Evaluate(in.data(), cells.data());
    sum += cells.back();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StraightLine<1000, straightLine1000Inputs, straightLine1000>)
    ->Name("StraightLine/1000")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StraightLine<10000, straightLine10000Inputs, straightLine10000>)
    ->Name("StraightLine/10000")
    ->Unit(benchmark::kMicrosecond);

double threadProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The straight-line code of a 1,000-cell model per processor second (as the benchmark above counts it),
// over about a fifth of a second.
double straightLineRate(StraightLine straightLine) {
  std::vector<double> cells(1000), in(bench::kModelInputs);
  std::uint64_t random = 1;
  double sum = 0;
  int64_t evaluations = 0;
  const double start = threadProcessorSeconds();
  double elapsed = 0;
  while (elapsed < 0.2) {
    for (int k = 0; k < 1000; ++k, ++evaluations) {
      straightLine.draw(random, in.data());
      straightLine.evaluate(in.data(), cells.data());
      sum += cells.back();
    }
    elapsed = threadProcessorSeconds() - start;
  }
  benchmark::DoNotOptimize(sum);
  return double(evaluations) / elapsed;
}

// The NumPy script of the 1,000-cell model of a mix run by Debian's Python: the rate it measures itself
// (without the interpreter's start-up), or 0 with `failure` set.
double numpyRate(int iterations, std::string& failure, std::string_view mix = "classic") {
  const fs::path script = books().path(mix).replace_extension(".py");
  if (!fs::exists(script))
    std::ofstream(script) << bench::numpySource(
        bench::generateRealisticModel(1000, REALISTIC_MODEL_SEED, bench::modelMix(std::string(mix))), kNumpyChunk);
  const std::string command = "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + script.string() + " " +
                              std::to_string(iterations) + " 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) output += line;
    pclose(pipe);
  }
  const double rate = std::atof(output.c_str());
  if (rate <= 0)
    failure = output.find("numpy") != std::string::npos ? "python3-numpy is not installed"
                                                        : "the NumPy model failed: " + output;
  return rate;
}

void BM_NumPy(benchmark::State& state) {
  for (auto _ : state) {
    std::string failure;
    const double rate = numpyRate(int(state.range(0)), failure);
    if (rate <= 0) {
      state.SkipWithError(failure.c_str());
      break;
    }
    state.SetIterationTime(double(state.range(0)) / rate);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NumPy)
    ->Name("NumPy/1000")
    ->Arg(kLongestRun)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The host with the suite's add-in, as a simulation has it, the book open in manual calculation.
struct OpenModel {
  explicit OpenModel(int cells) : application(host) {
    host.setCalculationMode(host::CalculationMode::Manual);
    session = std::make_unique<cli::SimulationSession>(application);
    book = &host.openWorkbook(books().path(cells));
  }
  win::testing::TestEnvironment env;
  host::Host host;
  xll::Application application;
  std::unique_ptr<cli::SimulationSession> session;
  host::Workbook* book = nullptr;
};

// `interpreted`: the chain never made machine code. Chains up to NativeChain::kMaxStraightCode operations (the
// 1,000-cell book's) become straight machine code, longer ones (10,000 and 100,000 cells) machine code per
// shape of formula: the 1,000-cell book interpreted shows what the machine code saves.
template <bool Interpreted>
void BM_HostRecalculation(benchmark::State& state) {
  books();
  const OneProcessor pin;
  OpenModel model(int(state.range(0)));
  if (Interpreted) model.host.setNativeRecalculation(false);
  model.host.calculate();
  for (auto _ : state) model.host.calculate();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostRecalculation<false>)
    ->Name("HostRecalculation")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostRecalculation<true>)->Name("HostRecalculationInterpreted")->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LoadBook(benchmark::State& state) {
  books();
  const OneProcessor pin;
  OpenModel model(1000);
  for (auto _ : state) {
    host::Workbook& book = model.host.openWorkbook(books().path(int(state.range(0))));
    state.PauseTiming();
    model.host.closeWorkbook(book);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadBook)->Name("LoadBook")->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A session bus of the benchmark's own, started at first use and ended with the process.
class SessionBus {
 public:
  SessionBus() {
    if (FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r")) {
      char line[512] = {};
      if (std::fgets(line, sizeof line, daemon)) address_ = std::string(line).substr(0, std::strcspn(line, "\n"));
      if (std::fgets(line, sizeof line, daemon)) pid_ = std::atoi(line);
      pclose(daemon);
    }
  }
  ~SessionBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = 0;
};

const SessionBus& sessionBus() {
  static SessionBus instance;
  return instance;
}

// This process's environment without its session bus, or with the benchmark's own.
std::vector<std::string> childEnvironment(bool withBus) {
  std::vector<std::string> variables = currentEnvironment();
  std::erase_if(variables, [](const std::string& v) { return v.starts_with("DBUS_SESSION_BUS_ADDRESS="); });
  if (withBus) variables.push_back("DBUS_SESSION_BUS_ADDRESS=" + sessionBus().address());
  return variables;
}

// One `vexa simulate` of a book as its own process, output discarded (the suite's installation is found
// through the environment of a TestEnvironment the caller holds).
// `workers`: the worker hosts of the run, or the book's settings when negative.
ProgramRun simulateOnce(const fs::path& path, int iterations, bool latinHypercube, bool withBus, int workers = -1) {
  const std::string book = path.string();
  std::vector<std::string> args = {VEXA_EXECUTABLE,
                                   "simulate",
                                   book,
                                   "--iterations",
                                   std::to_string(iterations),
                                   "--sampling",
                                   latinHypercube ? "lhs" : "mc",
                                   "--format",
                                   "tsv"};
  if (workers >= 0) args.insert(args.end(), {"--workers", std::to_string(workers)});
  return runProgram(args, "/dev/null", book + ".err", childEnvironment(withBus));
}

// `vexa simulate` as its own process; wall-clock time, and the process's processor time as a counter.
void BM_SimulateProcess(benchmark::State& state) {
  win::testing::TestEnvironment env;
  const bool withBus = state.range(3) != 0;
  if (withBus && sessionBus().address().empty()) {
    state.SkipWithError("no session bus: dbus-daemon did not start");
    return;
  }
  books();  // written before the clock starts (the first case run would take their writing)
  double processorSeconds = 0;
  for (auto _ : state) {
    const ProgramRun run =
        simulateOnce(books().path(int(state.range(0))), int(state.range(1)), state.range(2) != 0, withBus);
    if (!run.succeeded) {
      state.SkipWithError(("vexa simulate failed: " + run.failure).c_str());
      break;
    }
    processorSeconds += run.processorSeconds;
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
  state.counters["cpu_s"] = benchmark::Counter(processorSeconds, benchmark::Counter::kAvgIterations);
}
// Arguments: cells, iterations, Latin Hypercube sampling, session bus.
BENCHMARK(BM_SimulateProcess)
    ->Name("SimulateProcess")
    ->Args({1000, kLongRun, 0, 0})
    ->Args({1000, kLongRun, 0, 1})
    ->Args({1000, kLongRun, 1, 0})
    ->Args({1000, kLongestRun, 0, 0})
    ->Args({1000, kLongestRun, 1, 0})
    ->Args({1000, 1, 0, 0})
    ->Args({kExampleCells, kDefaultIterations, 0, 0})
    ->Args({10000, 1000, 0, 0})
    ->Args({100000, 1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The results store of a run of a 1,000-cell book as the engine sizes it: four bytes for every kept value of
// every iteration (the books keep their outputs and no input samples).
double resultsStoreBytes(int iterations) { return 4.0 * bench::kModelOutputs * iterations; }

constexpr double kMegabyte = 1 << 20;

// The peak resident memory of `vexa simulate` of the 1,000-cell book (in MB, as a counter), beside its results
// store's size.
void BM_SimulateMemory(benchmark::State& state) {
  win::testing::TestEnvironment env;
  const int iterations = int(state.range(0)), workers = int(state.range(2));
  // Worker hosts are started through the session bus.
  if (workers > 0 && sessionBus().address().empty()) {
    state.SkipWithError("no session bus: dbus-daemon did not start");
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    const ProgramRun run = simulateOnce(books().path(1000), iterations, state.range(1) != 0, workers > 0, workers);
    if (!run.succeeded) {
      state.SkipWithError(("vexa simulate failed: " + run.failure).c_str());
      return;
    }
    peak = std::max(peak, run.peakResidentBytes);
  }
  state.SetItemsProcessed(state.iterations() * iterations);
  state.counters["peak_MB"] = peak / kMegabyte;
  state.counters["store_MB"] = resultsStoreBytes(iterations) / kMegabyte;
}
// Arguments: iterations, Latin Hypercube sampling, worker hosts.
BENCHMARK(BM_SimulateMemory)
    ->Name("SimulateMemory")
    ->ArgsProduct({{kLongestRun, kMillionRun}, {0, 1}, {0, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

constexpr std::string_view kMonteCarloLong = "SimulateProcess/1000/100000/0/0/iterations:1/real_time";
constexpr std::string_view kLatinHypercubeLong = "SimulateProcess/1000/100000/1/0/iterations:1/real_time";
constexpr std::string_view kOneIteration = "SimulateProcess/1000/1/0/0/iterations:1/real_time";
constexpr std::string_view kExampleRun = "SimulateProcess/10/1000/0/0/iterations:1/real_time";
constexpr std::string_view kNumPy = "NumPy/1000/100000/iterations:1/manual_time";
constexpr std::string_view kStraightLine = "StraightLine/1000";

// The rounds' names of a book's figures: "<mix> MC" and so on.
std::string figure(std::string_view mix, std::string_view what) { return std::string(mix) + " " + std::string(what); }
constexpr std::string_view kMc = "MC", kLhs = "LHS", kMcCpu = "MC per processor second",
                           kLhsCpu = "LHS per processor second", kOnceSeconds = "one iteration s", kNumpy = "NumPy",
                           kLine = "straight-line", kExampleSeconds = "10-cell example s",
                           kMcOneCpu = "MC per processor second beside the straight line",
                           kLoadIterations = "loading the 100,000-cell book, in its iterations";
constexpr int kLargestCells = 100000;
// The largest book's bare iterations after each load: the chain makes its machine code on its second run and
// the next two dozen run up to half as long again, so some settle before the timed ones.
constexpr int kSettlingIterations = 50, kBareIterations = 500;

// The rounds: each measures every item of every book once, in turn, the order reversed every other round so
// that no item always follows the same one.
Rounds measureRounds(int count, const std::vector<const MixBook*>& chosen) {
  win::testing::TestEnvironment env;
  Rounds rounds;
  std::vector<std::function<void()>> items;
  for (const MixBook* book : chosen) {
    const std::string mix = book->mix;
    auto simulate = [&rounds, mix](std::string_view what, std::string_view cpuWhat, bool latinHypercube) {
      const ProgramRun run = simulateOnce(books().path(mix), kLongestRun, latinHypercube, false);
      if (!run.succeeded || run.seconds <= 0) return;
      if (!what.empty()) rounds.record(figure(mix, what), kLongestRun / run.seconds);
      if (run.processorSeconds > 0) rounds.record(figure(mix, cpuWhat), kLongestRun / run.processorSeconds);
    };
    items.push_back([simulate] { simulate(kMc, kMcCpu, false); });
    items.push_back([simulate] { simulate(kLhs, kLhsCpu, true); });
    items.push_back([&rounds, mix] {
      const ProgramRun run = simulateOnce(books().path(mix), 1, false, false);
      if (run.succeeded && run.seconds > 0) rounds.record(figure(mix, kOnceSeconds), run.seconds);
    });
    items.push_back([&rounds, mix] {
      std::string failure;
      if (const double rate = numpyRate(kLongestRun, failure, mix); rate > 0) rounds.record(figure(mix, kNumpy), rate);
    });
    // The straight-line code beside a Monte Carlo run of its own on one processor (the run inherits it).
    items.push_back([&rounds, mix, book, simulate] {
      const OneProcessor pin;
      simulate({}, kMcOneCpu, false);
      rounds.record(figure(mix, kLine), straightLineRate(book->straightLine));
    });
  }
  // The largest book's load against its bare iterations, one after the other in processor time on one
  // processor: taken minutes apart, as single figures, the two met the machine's different speeds and their
  // ratio moved by half.
  items.push_back([&rounds] {
    const OneProcessor pin;
    OpenModel model(kLargestCells);
    model.host.closeWorkbook(*model.book);
    double start = threadProcessorSeconds();
    model.book = &model.host.openWorkbook(books().path(kLargestCells));
    const double load = threadProcessorSeconds() - start;
    for (int k = 0; k < kSettlingIterations; ++k) model.host.calculate();
    start = threadProcessorSeconds();
    for (int k = 0; k < kBareIterations; ++k) model.host.calculate();
    const double iteration = (threadProcessorSeconds() - start) / kBareIterations;
    if (load > 0 && iteration > 0) rounds.record(std::string(kLoadIterations), load / iteration);
  });
  items.push_back([&rounds] {
    const ProgramRun run = simulateOnce(books().path(kExampleCells), kDefaultIterations, false, false);
    if (run.succeeded && run.seconds > 0) rounds.record(std::string(kExampleSeconds), run.seconds);
  });
  for (int round = 0; round < count; ++round) {
    rounds.start();
    for (std::size_t i = 0; i < items.size(); ++i) items[round % 2 ? items.size() - 1 - i : i]();
    std::fprintf(stderr, "round %d of %d done\n", round + 1, count);
  }
  return rounds;
}

// " (low-high, N rounds)" of a spread, in the median's format; nothing for a single round.
std::string rangeText(const Rounds::Spread& spread, const char* format) {
  if (spread.rounds < 2) return {};
  char low[32], high[32], text[96];
  std::snprintf(low, sizeof low, format, spread.low);
  std::snprintf(high, sizeof high, format, spread.high);
  std::snprintf(text, sizeof text, " (%s-%s, %d rounds)", low, high, spread.rounds);
  return text;
}

// The ratio table, then the targets' figures.
class TargetReporter : public RatioReporter {
 public:
  TargetReporter(int rounds, std::vector<const MixBook*> chosen)
      : RatioReporter("Realistic model (iterations per second)", "StraightLine/1000"),
        roundCount_(rounds),
        chosen_(std::move(chosen)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates_[run.benchmark_name()] = rate->second.value;
      const auto processor = run.counters.find("cpu_s");
      if (processor != run.counters.end()) processorSeconds_[run.benchmark_name()] = processor->second.value;
      const auto peak = run.counters.find("peak_MB"), store = run.counters.find("store_MB");
      if (peak != run.counters.end() && store != run.counters.end())
        memory_.push_back({run.benchmark_name(), peak->second.value, store->second.value});
    }
  }
  void Finalize() override {
    RatioReporter::Finalize();
    auto rate = [this](const std::string& name) {
      auto it = rates_.find(name);
      return it == rates_.end() ? 0.0 : it->second;
    };
    const double line = rate("StraightLine/1000"), mc = rate("SimulateProcess/1000/10000/0/0/iterations:1/real_time"),
                 mcBus = rate("SimulateProcess/1000/10000/0/1/iterations:1/real_time"),
                 lhs = rate("SimulateProcess/1000/10000/1/0/iterations:1/real_time"),
                 once = rate("SimulateProcess/1000/1/0/0/iterations:1/real_time"),
                 bare = rate("HostRecalculation/1000"), load = rate("LoadBook/100000/iterations:3"),
                 bare100k = rate("HostRecalculation/100000"), bare10k = rate("HostRecalculation/10000"),
                 bareInterpreted = rate("HostRecalculationInterpreted/1000"),
                 once100k = rate("SimulateProcess/100000/1/0/0/iterations:1/real_time");
    // Iterations per processor second of a whole-process run: on a machine that other work keeps busy the
    // wall-clock rates fall with the load, while the straight-line and bare rates are per processor second
    // (NumPy's rate is the script's own wall-clock one, so it is compared with wall-clock rates only).
    auto processorRate = [this](std::string_view name, double iterations) {
      auto it = processorSeconds_.find(std::string(name));
      return it == processorSeconds_.end() || it->second <= 0 ? 0.0 : iterations / it->second;
    };
    // The 100,000-iteration figures of every chosen book: from the rounds, or from the classic book's single
    // runs above as one round.
    Rounds rounds;
    if (rate(std::string(kMonteCarloLong)) > 0 && roundCount_ > 0) {
      rounds = measureRounds(roundCount_, chosen_);
    } else {
      rounds.start();
      rounds.record(figure("classic", kMc), rate(std::string(kMonteCarloLong)));
      rounds.record(figure("classic", kLhs), rate(std::string(kLatinHypercubeLong)));
      if (const double r = rate(std::string(kOneIteration)); r > 0)
        rounds.record(figure("classic", kOnceSeconds), 1 / r);
      if (const double r = rate(std::string(kExampleRun)); r > 0)
        rounds.record(std::string(kExampleSeconds), kDefaultIterations / r);
      rounds.record(figure("classic", kNumpy), rate(std::string(kNumPy)));
      rounds.record(figure("classic", kLine), rate(std::string(kStraightLine)));
      rounds.record(figure("classic", kMcCpu), processorRate(kMonteCarloLong, kLongestRun));
      rounds.record(figure("classic", kMcOneCpu), processorRate(kMonteCarloLong, kLongestRun));
      rounds.record(figure("classic", kLhsCpu), processorRate(kLatinHypercubeLong, kLongestRun));
      if (load > 0) rounds.record(std::string(kLoadIterations), bare100k / load);
    }
    auto named = [](std::string name) {
      return [name = std::move(name)](const Rounds::Round& r) { return Rounds::value(r, name); };
    };
    auto of = [named](std::string mix, std::string_view what) { return named(figure(mix, what)); };
    auto ratio = [](std::string mix, std::string_view top, std::string_view bottom) {
      return [a = figure(mix, top), b = figure(mix, bottom)](const Rounds::Round& r) {
        const double x = Rounds::value(r, a), y = Rounds::value(r, b);
        return x > 0 && y > 0 ? x / y : 0.0;
      };
    };
    double loads[3] = {};
    getloadavg(loads, 3);
    std::printf("\nTargets (load average %.2f %.2f %.2f)\n", loads[0], loads[1], loads[2]);
    std::printf(
        "1,000-cell books, 100,000 iterations, whole process: medians of %d round(s), each running every\n"
        "book's MC, LHS, one iteration, NumPy and straight-line code in turn; each ratio taken within a\n"
        "round, its range in brackets (the straight line's against an MC run on the same processor, in\n"
        "turn); the baselines draw each input from its own family with the book's\n"
        "parameters (independent, as the books' inputs are): NumPy by its generator's samplers (tables by\n"
        "np.interp, truncated ones drawn again), the straight-line C++ by the family's quantile (Boost.Math\n"
        "or its closed form) at a splitmix64 uniform\n",
        roundCount_ > 0 && rate(std::string(kMonteCarloLong)) > 0 ? roundCount_ : 1);
    std::string slowest;
    double slowestToNumpy = 0;
    for (const MixBook* book : chosen_) {
      const std::string mix = book->mix;
      const Rounds::Spread mcLong = rounds.spread(of(mix, kMc)), lhsLong = rounds.spread(of(mix, kLhs));
      if (mcLong.rounds == 0) continue;
      const Rounds::Spread toNumpy = rounds.spread(ratio(mix, kMc, kNumpy)),
                           lineCpu = rounds.spread(ratio(mix, kLine, kMcOneCpu)),
                           lhsToMc = rounds.spread(ratio(mix, kLhs, kMc)),
                           lhsToMcCpu = rounds.spread(ratio(mix, kLhsCpu, kMcCpu)),
                           once = rounds.spread(of(mix, kOnceSeconds));
      std::printf("book %s: %.0f/s MC%s, %.0f/s LHS%s\n", mix.c_str(), mcLong.median, rangeText(mcLong, "%.0f").c_str(),
                  lhsLong.median, rangeText(lhsLong, "%.0f").c_str());
      if (toNumpy.rounds > 0)
        std::printf("  whole process / NumPy chunked (one core):      %.2f%s (target >= 0.6; moonshot 1)\n",
                    toNumpy.median, rangeText(toNumpy, "%.2f").c_str());
      else
        std::printf("  NumPy: not measured (install python3-numpy)\n");
      std::printf("  straight-line C++ / whole process, processor: %.2f%s (target <= 1.5)\n", lineCpu.median,
                  rangeText(lineCpu, "%.2f").c_str());
      std::printf("  Latin Hypercube / Monte Carlo:                 %.3f%s wall, %.3f processor (target >= 0.95)\n",
                  lhsToMc.median, rangeText(lhsToMc, "%.3f").c_str(), lhsToMcCpu.median);
      std::printf("  one-iteration run:                             %.3f s%s (target < 0.04)\n", once.median,
                  rangeText(once, "%.3f").c_str());
      const double key = toNumpy.rounds > 0 ? toNumpy.median : 1 / lineCpu.median;
      if (slowest.empty() || key < slowestToNumpy) {
        slowest = mix;
        slowestToNumpy = key;
      }
    }
    if (!slowest.empty()) std::printf("slowest book against NumPy: %s (the targets hold on it)\n", slowest.c_str());
    if (const Rounds::Spread example = rounds.spread(named(std::string(kExampleSeconds))); example.rounds > 0)
      std::printf("vexa simulate of the 10-cell example book (1,000 iterations, MC): %.3f s%s (target < 0.03)\n",
                  example.median, rangeText(example, "%.3f").c_str());
    std::printf("\n");
    if (mc > 0 && lhs > 0) {
      std::printf("whole process (1,000 cells, 10,000 iterations): %.0f/s MC, %.0f/s LHS\n", mc, lhs);
      std::printf("  straight-line C++ / whole process:          %.2f MC, %.2f LHS (target <= 3)\n", line / mc,
                  line / lhs);
      std::printf("  whole process / 400 per second (reference): %.0f MC (target >= 100)\n", mc / 400);
      if (bare > 0)
        std::printf("  bare recalculation / whole process:         %.2f MC (machinery: target <= 1.2)\n", bare / mc);
    }
    if (mc > 0 && mcBus > 0) {
      const double cpu = processorSeconds_["SimulateProcess/1000/10000/0/0/iterations:1/real_time"],
                   cpuBus = processorSeconds_["SimulateProcess/1000/10000/0/1/iterations:1/real_time"];
      std::printf("with a session bus / without (1,000 cells, MC): %.2f time, %.2f processor time (target ~1)\n",
                  mc / mcBus, cpu > 0 ? cpuBus / cpu : 0.0);
    }
    if (once > 0 && mc > 0)
      std::printf("one-iteration run costs %.0f iterations of the 10,000-iteration run, %.3f s (target < 0.04 s)\n",
                  mc / once, 1 / once);
    if (once100k > 0 && bare100k > 0)
      std::printf(
          "one-iteration run of the 100,000-cell book costs %.0f of its bare iterations (start-up in\n"
          "  proportion to the book: loading, a first calculation, the scan)\n",
          bare100k / once100k);
    if (const Rounds::Spread loading = rounds.spread(named(std::string(kLoadIterations))); loading.rounds > 0)
      std::printf("loading the 100,000-cell book costs %.1f%s of its iterations (target < 50)\n", loading.median,
                  rangeText(loading, "%.1f").c_str());
    if (bare > 0 && bare10k > 0 && bare100k > 0)
      std::printf("time per bare iteration, 10k/1k cells: %.1f, 100k/10k cells: %.1f (target <= 11)\n", bare / bare10k,
                  bare10k / bare100k);
    if (bareInterpreted > 0 && bare10k > 0)
      std::printf(
          "  (the 1,000-cell chain runs as straight machine code, the longer ones as machine code per shape of\n"
          "  formula; against the 1,000-cell chain interpreted: 10k/1k cells %.1f)\n",
          bareInterpreted / bare10k);
    if (!memory_.empty())
      std::printf(
          "peak resident memory of vexa simulate, 1,000 cells (its VmHWM; with workers the master's; the\n"
          "  store: 4 bytes x 10 outputs x iterations) (target: at most the store + 64 MB):\n");
    for (const Memory& m : memory_) {
      // The name's arguments: iterations, Latin Hypercube, workers.
      int iterations = 0, latinHypercube = 0, workers = 0;
      std::sscanf(m.name.c_str(), "SimulateMemory/%d/%d/%d", &iterations, &latinHypercube, &workers);
      std::printf("  %9d iterations, %s, %d workers: %6.1f MB, store %5.1f MB + 64 = %6.1f MB (%s)\n", iterations,
                  latinHypercube ? "LHS" : "MC ", workers, m.peakMegabytes, m.storeMegabytes, m.storeMegabytes + 64,
                  m.peakMegabytes <= m.storeMegabytes + 64 ? "met" : "not met");
    }
  }

 private:
  int roundCount_;
  std::vector<const MixBook*> chosen_;
  std::map<std::string, double> rates_;
  std::map<std::string, double> processorSeconds_;
  struct Memory {
    std::string name;
    double peakMegabytes, storeMegabytes;
  };
  std::vector<Memory> memory_;
};

// --rounds=N and --books=MIX,MIX..., taken out of the arguments before the benchmark library reads them;
// every book unless told.
int takeOwnArguments(int& argc, char** argv, std::vector<const MixBook*>& chosen) {
  int rounds = 5;
  std::string names;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.starts_with("--rounds="))
      rounds = std::max(0, std::atoi(argv[i] + std::strlen("--rounds=")));
    else if (a.starts_with("--books="))
      names = "," + std::string(a.substr(std::strlen("--books="))) + ",";
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  for (const MixBook& book : kMixBooks)
    if (names.empty() || names.find("," + std::string(book.mix) + ",") != std::string::npos) chosen.push_back(&book);
  return rounds;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const MixBook*> chosen;
  const int rounds = takeOwnArguments(argc, argv, chosen);
  benchmark::Initialize(&argc, argv);
  TargetReporter reporter(rounds, std::move(chosen));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
