// Scaling of a run spread over accelerator workers against one local piece, measured in the same run. The
// work of an iteration is the host's recalculation of a 1,000-cell book (100 inputs set from the
// iteration's random numbers, 1,000 formula cells over them, 10 outputs read back); each worker is a
// process of its own (this program started with --worker) holding the book, registered with the master's
// job through the accelerator's transport, and the master stores every piece's values.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/testing.h>

#include "master_job.h"
#include "piece_schedule.h"
#include "processor_worker.h"
#include "ratio_reporter.h"

extern char** environ;

namespace {

using namespace kestra;
namespace host = vexa::host;

constexpr int kInputs = 100;
constexpr int kFormulas = 1000;
constexpr int kOutputs = 10;
constexpr int32_t kJobId = 50000001;
constexpr int32_t kRunIterations = 100000;

float RandomNumber(int32_t iteration, int input) {
  uint64_t x = static_cast<uint64_t>(iteration) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(input) * 0xBF58476D1CE4E5B9ull;
  x ^= x >> 31;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 29;
  return static_cast<float>((x >> 40) + 1) / static_cast<float>((1ull << 24) + 2);
}

// The book: inputs in column A, 100 rows of formulas in columns B to K (each reads its input and the cell to
// its left), the outputs in column L summing a row each.
struct Book {
  Book() {
    host.setCalculationMode(host::CalculationMode::Manual);
    host::Sheet& s = host.addWorkbook("Model.xlsx").addSheet("Model");
    sheet = &s;
    for (int i = 0; i < kFormulas; ++i) {
      const uint32_t row = uint32_t(i % kInputs);
      const uint16_t column = uint16_t(1 + i / kInputs);
      const std::string input = "$A$" + std::to_string(row + 1);
      const std::string left = host::columnLetters(uint16_t(column - 1)) + std::to_string(row + 1);
      s.setFormula(row, column, "=" + left + "*0.9+" + input + "*0.1+1");
    }
    for (int k = 0; k < kOutputs; ++k)
      s.setFormula(uint32_t(k), 11, "=SUM(B" + std::to_string(k + 1) + ":K" + std::to_string(k + 1) + ")");
    host.calculate();
  }

  // One iteration: the inputs from their random numbers, a recalculation, the outputs.
  void Iterate(const float* randomNumbers, float* outputs, size_t outputStride) {
    for (int i = 0; i < kInputs; ++i) sheet->setValue(uint32_t(i), 0, host::Value(10.0 + i + 4.0 * (randomNumbers[i] - 0.5)));
    host.calculate();
    for (int k = 0; k < kOutputs; ++k) outputs[k * outputStride] = static_cast<float>(sheet->value(uint32_t(k), 11).number());
  }

  host::Host host;
  host::Sheet* sheet = nullptr;
};

class BookRunner : public PieceRunner {
 public:
  SetupAnswer SetUp(const JobSetupRecord&) override { return {}; }
  PieceResult RunPiece(const PieceMessage& piece) override {
    const uint32_t length = piece.end - piece.first;
    std::vector<float> inputs(static_cast<size_t>(length) * kInputs), outputs(static_cast<size_t>(length) * kOutputs);
    if (piece.inputs.size() != inputs.size() * 4) return {1, piece.first, piece.end, 0, {}, {}};
    std::memcpy(inputs.data(), piece.inputs.data(), piece.inputs.size());
    for (uint32_t i = 0; i < length; ++i) book_.Iterate(&inputs[i * kInputs], &outputs[i], length);
    PieceResult result{0, piece.first, piece.end, 0, std::vector<uint8_t>(outputs.size() * 4), {}};
    std::memcpy(result.outputs.data(), outputs.data(), result.outputs.size());
    return result;
  }

 private:
  Book book_;
};

class BookStore : public PieceStore {
 public:
  uint32_t InputCount() const override { return kInputs; }
  uint32_t OutputCount() const override { return kOutputs; }
  int16_t InputsFor(int32_t first, int32_t end, std::vector<uint8_t>& bytes) override {
    std::vector<float> values;
    values.reserve(static_cast<size_t>(end - first) * kInputs);
    for (int32_t i = first; i < end; ++i)
      for (int k = 0; k < kInputs; ++k) values.push_back(RandomNumber(i, k));
    bytes.resize(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return 0;
  }
  int16_t StoreResults(int32_t first, int32_t end, std::span<const float> outputs, std::span<const float>) override {
    const int32_t length = end - first;
    for (int k = 0; k < kOutputs; ++k)
      std::memcpy(&stored[static_cast<size_t>(k) * kRunIterations + first], &outputs[static_cast<size_t>(k) * length],
                  static_cast<size_t>(length) * 4);
    return 0;
  }
  void FreeInputs(int32_t, int32_t) override {}
  std::vector<float> stored = std::vector<float>(static_cast<size_t>(kOutputs) * kRunIterations);
};

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

void BM_OneLocalPiece(benchmark::State& state) {
  Book book;
  BookStore store;
  for (auto _ : state) {
    std::vector<float> inputs(kInputs);
    for (int32_t i = 0; i < kRunIterations; ++i) {
      for (int k = 0; k < kInputs; ++k) inputs[k] = RandomNumber(i, k);
      float outputs[kOutputs];
      book.Iterate(inputs.data(), outputs, 1);
      for (int k = 0; k < kOutputs; ++k) store.stored[static_cast<size_t>(k) * kRunIterations + i] = outputs[k];
    }
  }
  state.SetItemsProcessed(state.iterations() * kRunIterations);
}
BENCHMARK(BM_OneLocalPiece)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Workers(benchmark::State& state) {
  vexa::win::testing::TestEnvironment environment;
  const int workers = static_cast<int>(state.range(0));
  std::string error;
  MasterJob job(kJobId, ListenForJob(kJobId, error));
  job.QueueSetupMessage(PackSetup(JobSetupRecord{}));
  std::vector<pid_t> processes;
  const std::string self = SelfPath();
  for (int i = 0; i < workers; ++i) {
    std::string program = self, flag = "--worker";
    char* argv[] = {program.data(), flag.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) processes.push_back(pid);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (job.Workers().size() < processes.size() && std::chrono::steady_clock::now() < deadline) job.AcceptWorkers();
  BookStore store;
  std::atomic<bool> stop{false};
  for (auto _ : state) {
    PieceOfSimSchedule schedule(kRunIterations, workers, true);
    if (!job.RunUntilDone(schedule, store, stop, std::chrono::seconds(600))) state.SkipWithError("the run did not end");
  }
  state.SetItemsProcessed(state.iterations() * kRunIterations);
  for (pid_t pid : processes) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(BM_Workers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int ServeAsWorker() {
  uint32_t slave = 0;
  std::string error;
  auto link = ConnectToJob(kJobId, "bench worker", &slave, error);
  if (!link) return 3;
  BookRunner runner;
  std::atomic<bool> stop{false};
  ServeJob(*link, runner, stop, std::chrono::milliseconds(10));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--worker") return ServeAsWorker();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("iterations of a 1,000-cell book", "BM_OneLocalPiece/iterations:1/real_time");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
