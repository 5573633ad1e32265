// The statistics of a finished run, read for several outputs at once, are those its outputs' statistics read one
// after another give, bit for bit: continuous, discrete, constant outputs, outputs with errors in some
// iterations and outputs with no value at all; more outputs than reading threads, and a single output.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <kestra/whole_run.h>
#include <vexa/win/library.h>

#include "addin_in_host_test.h"

namespace {

using namespace vexa;

// Runs a simulation through the session, then reads the finished run again through the add-in's
// own exports. The tests compare the two readings, so both must describe the same run: nothing may
// simulate again between simulate() and readOneByOne().
class StatisticsReadTest : public e2e::AddinInHostTest {
 protected:
  StatisticsReadTest() {
    openAddin();
    host_.setCalculationMode(host::CalculationMode::Manual);
    // Held as an optional because the library is loaded only here, after openAddin(). The
    // functions bound from it are called while the fixture, and so the library, is alive.
    addin_.emplace(win::Library::load(env_.binDirectory(), "KESTRA32.XLL"));
  }

  cli::SimulationOutcome simulate(int32_t iterations, int32_t simulations, int32_t inputSampleSaving = 0) {
    cli::SimulationSettings settings;
    settings.iterations = iterations;
    settings.simulations = simulations;
    settings.inputSampleSaving = inputSampleSaving;
    settings.seed = 11;
    settings.sampling = cli::kSamplingMonteCarlo;
    return session_->simulate(settings);
  }

  // The run's statistics as one thread reads them, output after output, through the add-in's data exports.
  std::vector<cli::OutputStatistics> readOneByOne(int32_t outputs, int32_t simulations) {
    auto nameAndAddress =
        addin_->bind<decltype(VexaGetOutputNameAndAddressFromIndex)>("VexaGetOutputNameAndAddressFromIndex");
    auto statistics = addin_->bind<decltype(GetOutputStatisticsAndPercentiles)>("GetOutputStatisticsAndPercentiles");
    std::vector<cli::OutputStatistics> rows;
    // The exports count outputs and simulations from 1. Rows come output by output, with the
    // simulations inside: two outputs of two simulations give (1,1), (1,2), (2,1), (2,2).
    // expectSameBits pairs rows by position, so this order matters.
    for (int32_t k = 1; k <= outputs; ++k) {
      std::string name(KESTRA_NAME_BUFFER, '\0'), address(KESTRA_ADDRESS_BUFFER, '\0');
      // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After
      // a failure the row is still appended, which keeps the later rows in their places.
      EXPECT_EQ(nameAndAddress(k, name.data(), address.data()), 0);
      for (int32_t sim = 1; sim <= simulations; ++sim) {
        SampleStatistics stats{};
        const double probabilities[] = {0.05, 0.95};
        double values[2] = {};
        EXPECT_EQ(statistics(address.c_str(), 1, sim, &stats, 2, probabilities, values), 0) << address.c_str();
        cli::OutputStatistics row;
        // Through c_str(), so that the name ends at its first null character; the whole buffer,
        // padding included, would compare unequal to the plain name.
        row.name = name.c_str();
        row.simulation = sim;
        row.count = stats.count;
        row.errorCount = stats.errorCount;
        row.mean = stats.mean;
        row.stdDev = stats.stdDev;
        row.min = stats.min;
        row.max = stats.max;
        row.p5 = values[0];
        row.p95 = values[1];
        rows.push_back(row);
      }
    }
    return rows;
  }

  static void expectSameBits(const std::vector<cli::OutputStatistics>& got,
                             const std::vector<cli::OutputStatistics>& expected) {
    // Guards the indexing below. It leaves this function only; the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const cli::OutputStatistics &g = got[i], &e = expected[i];
      SCOPED_TRACE(e.name + ", simulation " + std::to_string(e.simulation));
      EXPECT_EQ(g.name, e.name);
      EXPECT_EQ(g.simulation, e.simulation);
      EXPECT_EQ(g.count, e.count);
      EXPECT_EQ(g.errorCount, e.errorCount);
      // Bits are compared because == would call 0.0 and -0.0 equal, and a NaN unequal to itself.
      for (auto [a, b] : {std::pair{g.mean, e.mean},
                          {g.stdDev, e.stdDev},
                          {g.min, e.min},
                          {g.max, e.max},
                          {g.p5, e.p5},
                          {g.p95, e.p95}})
        EXPECT_EQ(std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b)) << a << " against " << b;
    }
  }

  std::optional<win::Library> addin_;
};

TEST_F(StatisticsReadTest, OutputsReadSideBySideGiveWhatTheyGiveReadOneByOne) {
  host::Sheet& sheet = host_.addWorkbook("Model.xlsx").addSheet("Model");
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(1, 0, "=VexaUniform(0,1)");
  // ROUND(A2*6,0) gives the whole numbers 0 to 6. The error case fails in about 30% of iterations.
  // In "ties" about half the values are exactly 7, so a low percentile can fall inside a run of
  // equal values.
  const std::vector<std::pair<std::string, std::string>> outputs = {
      {"continuous", "A1*3"}, {"discrete", "ROUND(A2*6,0)"},
      {"constant", "5"},      {"errors in some iterations", "IF(A2<0.3,1/0,A1)"},
      {"no value", "1/0"},    {"ties", "IF(A2<0.5,A1,7)"},
  };
  // Twenty times the table: more outputs than this machine has processors, and so reading threads.
  int32_t row = 0;
  // Six formulas, twenty times, make 120 outputs in column B, each with a name of its own such as
  // "ties 19". The final row is therefore also the output count, and two simulations give 240
  // statistics.
  for (int copy = 0; copy < 20; ++copy)
    for (const auto& [name, formula] : outputs)
      sheet.setFormula(row++, 1, "=VexaOutput(\"" + name + " " + std::to_string(copy) + "\")+" + formula);
  const cli::SimulationOutcome outcome = simulate(1500, 2);
  ASSERT_EQ(outcome.status, 0);
  ASSERT_EQ(outcome.outputs, row);
  ASSERT_EQ(outcome.statistics.size(), static_cast<std::size_t>(2 * row));
  // Comparing the two readings would not notice both being wrong alike, so the empty outputs are
  // also held to a count of 0.
  for (const cli::OutputStatistics& r : outcome.statistics)
    if (r.name.rfind("no value", 0) == 0) {
      EXPECT_EQ(r.count, 0) << r.name;
    }
  expectSameBits(outcome.statistics, readOneByOne(row, 2));
}

TEST_F(StatisticsReadTest, ASingleOutputIsReadAsAlone) {
  host::Sheet& sheet = host_.addWorkbook("Model.xlsx").addSheet("Model");
  sheet.setFormula(0, 0, "=VexaTriang(0,1,5)");
  sheet.setFormula(0, 1, "=VexaOutput(\"only\")+A1");
  const cli::SimulationOutcome outcome = simulate(2000, 1);
  ASSERT_EQ(outcome.status, 0);
  ASSERT_EQ(outcome.statistics.size(), 1u);
  EXPECT_EQ(outcome.statistics[0].count, 2000);
  expectSameBits(outcome.statistics, readOneByOne(1, 1));
}

// The first question about an input builds the add-in's keys of the inputs: threads that ask at once, each the
// first, get what one thread asking alone gets.
TEST_F(StatisticsReadTest, InputsAskedForByThreadsAtOnceGiveWhatTheyGiveAskedOneByOne) {
  host::Sheet& sheet = host_.addWorkbook("Model.xlsx").addSheet("Model");
  constexpr int32_t kInputs = 300;
  for (int32_t r = 0; r < kInputs; ++r) {
    // Each input has its own mean, 0 to 299, so an answer given for the wrong input shows. Row r
    // of the sheet is A(r+1) in formula text.
    sheet.setFormula(r, 0, "=VexaNormal(" + std::to_string(r) + ",2)");
    sheet.setFormula(r, 1, "=VexaOutput()+A" + std::to_string(r + 1));
  }
  const cli::SimulationOutcome outcome = simulate(200, 1, 2);
  ASSERT_EQ(outcome.status, 0);
  ASSERT_EQ(outcome.inputs, kInputs);
  auto nameAndAddress =
      addin_->bind<decltype(VexaGetInputNameAndAddressFromIndex)>("VexaGetInputNameAndAddressFromIndex");
  auto statistics = addin_->bind<decltype(VexaGetInputStatistics)>("VexaGetInputStatistics");
  std::vector<std::string> addresses;
  // Only addresses are fetched here. Asking for an input's statistics before the threads start
  // would take the first question away from them.
  for (int32_t k = 1; k <= kInputs; ++k) {
    std::string address(KESTRA_ADDRESS_BUFFER, '\0');
    ASSERT_EQ(nameAndAddress(k, nullptr, address.data()), 0);
    addresses.push_back(address.c_str());
  }
  constexpr std::size_t kThreads = 8;
  std::vector<SampleStatistics> atOnce(addresses.size());
  // Starts at -1, so an input that no thread asked about fails the check for 0.
  std::vector<int16_t> statuses(addresses.size(), -1);
  std::atomic<std::size_t> ready{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // A starting gate: each thread counts itself in and waits until all eight are there, so that
      // their first questions fall together. Yielding lets the others arrive when processors are
      // few.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      // Thread t takes inputs t, t+8, t+16 and so on: 38 each for threads 0 to 3, 37 for the rest.
      // No two write the same element, so the vectors need no lock, provided they are not resized
      // meanwhile.
      for (std::size_t i = t; i < addresses.size(); i += kThreads)
        statuses[i] = statistics(addresses[i].c_str(), 1, 1, &atOnce[i]);
    });
  // Joined before any ASSERT can leave the test, since destroying a running std::thread ends the
  // program; joining also makes the results visible here.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    SCOPED_TRACE(addresses[i]);
    SampleStatistics alone{};
    ASSERT_EQ(statistics(addresses[i].c_str(), 1, 1, &alone), 0);
    EXPECT_EQ(statuses[i], 0);
    EXPECT_EQ(atOnce[i].count, 200);
    EXPECT_EQ(std::bit_cast<uint64_t>(atOnce[i].mean), std::bit_cast<uint64_t>(alone.mean));
    EXPECT_EQ(std::bit_cast<uint64_t>(atOnce[i].stdDev), std::bit_cast<uint64_t>(alone.stdDev));
  }
}

}  // namespace
