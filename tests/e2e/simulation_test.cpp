// Whole simulations of small workbooks through the add-in's entry points, checked against the
// distributions they must produce, and the run's promises: a fixed seed repeats a run exactly, an output
// that is an error is stored as the error marker, a stop request ends the run at once and the cells get
// the user's formulas back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <vexa/host/host.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "addin_in_host_test.h"
#include "vexa/cli/engine_probe.h"
#include "vexa/cli/simulation_session.h"
#include "vxk/lifecycle.h"
#include "vxk/series_statistics.h"

namespace {

using namespace vexa;


// The results program's side of a run: every redraw request and every convergence test answered, and
// counted, on a thread of its own until stop().
class AnsweringResultsProgram {
 public:
  AnsweringResultsProgram(const win::Library& engine, int32_t handle)
      : realTimeState_(engine.bind<decltype(VXK4_RealTimeResultsState)>("VXK4_RealTimeResultsState")),
        convergenceState_(engine.bind<decltype(VXK4_ConvergenceTestState)>("VXK4_ConvergenceTestState")),
        thread_([this, handle] {
          while (running_) {
            if (realTimeState_(handle, -1) == 3) {
              ++redraws;
              realTimeState_(handle, 1);
            }
            if (convergenceState_(handle, 0, 0) == 1) {
              ++tests;
              convergenceState_(handle, 1, 2);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~AnsweringResultsProgram() { stop(); }
  AnsweringResultsProgram(const AnsweringResultsProgram&) = delete;
  AnsweringResultsProgram& operator=(const AnsweringResultsProgram&) = delete;

  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  std::atomic<int> redraws{0}, tests{0};

 private:
  decltype(VXK4_RealTimeResultsState)* realTimeState_;
  decltype(VXK4_ConvergenceTestState)* convergenceState_;
  std::atomic<bool> running_{true};
  std::thread thread_;  // last: it starts with the members above in place
};

class SimulationTest : public e2e::AddinInHostTest {
 protected:
  SimulationTest() {
    openAddin();
    host_.setCalculationMode(host::CalculationMode::Manual);
  }

  // A workbook made after the add-in registered its functions, as a user's book opened in the host.
  host::Sheet& newSheet() { return host_.addWorkbook("Model.xlsx").addSheet("Model"); }

  cli::SimulationOutcome simulate(int32_t iterations, int32_t seed, int32_t sampling = cli::kSamplingLatinHypercube) {
    cli::SimulationSettings settings;
    settings.iterations = iterations;
    settings.seed = seed;
    settings.sampling = sampling;
    return session_->simulate(settings);
  }
};

double NormalCdf(double x, double mean, double sd) { return 0.5 * std::erfc(-(x - mean) / (sd * std::sqrt(2.0))); }

TEST_F(SimulationTest, AnOutputOfTwiceANormalInputIsNormalWithTwiceItsSpread) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(0, 1, "=VexaOutput()+A1*2");
  for (int32_t sampling : {cli::kSamplingMonteCarlo, cli::kSamplingLatinHypercube}) {
    SCOPED_TRACE(sampling);
    constexpr int32_t n = 10000;
    const cli::SimulationOutcome outcome = simulate(n, 4321, sampling);
    ASSERT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.outputs, 1);
    ASSERT_EQ(outcome.inputs, 1);
    ASSERT_EQ(outcome.statistics.size(), 1u);
    const cli::OutputStatistics& s = outcome.statistics[0];
    EXPECT_EQ(s.count, n);
    // Sampling error of the mean is 4 / sqrt(n) = 0.04; of the standard deviation about 4 / sqrt(2n).
    EXPECT_NEAR(s.mean, 20.0, 4 * 0.04);
    EXPECT_NEAR(s.stdDev, 4.0, 4 * 0.03);
    EXPECT_NEAR(s.p5, 20.0 - 1.6449 * 4, 0.3);
    EXPECT_NEAR(s.p95, 20.0 + 1.6449 * 4, 0.3);

    // Kolmogorov-Smirnov against Normal(20, 4): D below the 1% critical value 1.63 / sqrt(n).
    std::vector<float> values = engine_->storedValues(kOutputKind, 0, 0, n);
    std::sort(values.begin(), values.end());
    double d = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double f = NormalCdf(values[size_t(i)], 20.0, 4.0);
      d = std::max({d, f - double(i) / n, double(i + 1) / n - f});
    }
    EXPECT_LT(d, 1.63 / std::sqrt(double(n)));
  }
  EXPECT_TRUE(boxes_.shown().empty());
}

// An output whose formula calls a function the spreadsheet does not know (#NAME? in every iteration): with
// Pause On Error the run shows the cell and asks whether to go on reporting; No asks no more, Cancel stops the
// run; without it the iterations are only counted as errors.
TEST_F(SimulationTest, AnOutputThatIsAnErrorAsksWhetherToGoOnWhenThePauseOnErrorIsSet) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaUniform(0,1)");
  sheet.setFormula(0, 1, "=VexaOutput(\"Bad\")+NOSUCHFUNC(A1)");
  constexpr int32_t n = 20;
  const struct {
    const char* name;
    bool pause;
    std::vector<int> answers;
    std::size_t asked;
    int16_t status;
  } cases[] = {{"no pause", false, {}, 0, 0},
               {"No: no more questions", true, {win::IDNO}, 1, 0},
               {"Yes, then Cancel", true, {win::IDYES, win::IDCANCEL}, 2, 44}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    win::testing::ScriptedMessageBoxes boxes;
    for (const int answer : c.answers) boxes.queueAnswer(answer);
    cli::SimulationSettings settings;
    settings.iterations = n;
    settings.seed = 5;
    settings.pauseOnError = c.pause;
    const cli::SimulationOutcome outcome = session_->simulate(settings);
    EXPECT_EQ(outcome.status, c.status);
    const std::vector<win::MessageBoxRequest> shown = boxes.shown();
    ASSERT_EQ(shown.size(), c.asked);
    for (const win::MessageBoxRequest& box : shown) {
      EXPECT_EQ(box.text, "ERR in output cell.  Keep reporting ERRs?");
      EXPECT_NE(box.caption.find("Warning"), std::string::npos) << box.caption;
    }
    if (c.status == 0) {
      ASSERT_EQ(outcome.statistics.size(), 1u);
      EXPECT_EQ(outcome.statistics[0].errorCount, n) << "every iteration an error";
    }
  }
}

// Poisson inputs of huge means sample their spread (standardised in the sheet, where doubles still hold it);
// one beyond what doubles can spread answers an error in every iteration rather than its mean.
TEST_F(SimulationTest, PoissonInputsOfHugeMeansKeepTheirSpread) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaPoisson(1E16)");
  sheet.setFormula(1, 0, "=VexaPoisson(1E12)");
  sheet.setFormula(2, 0, "=VexaPoisson(1E30)");
  sheet.setFormula(0, 1, "=VexaOutput()+(A1-1E16)/1E8");
  sheet.setFormula(1, 1, "=VexaOutput()+(A2-1E12)/1E6");
  sheet.setFormula(2, 1, "=VexaOutput()+A3");
  constexpr int32_t n = 10000;
  const cli::SimulationOutcome outcome = simulate(n, 2024, cli::kSamplingMonteCarlo);
  ASSERT_EQ(outcome.status, 0);
  ASSERT_EQ(outcome.statistics.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const cli::OutputStatistics& s = outcome.statistics[size_t(i)];
    EXPECT_EQ(s.errorCount, 0);
    EXPECT_NEAR(s.mean, 0.0, 4 / std::sqrt(double(n)));
    EXPECT_NEAR(s.stdDev, 1.0, 4 / std::sqrt(2.0 * n));
  }
  EXPECT_EQ(outcome.statistics[2].errorCount, n);
}

// An output whose formula is longer than the engine keeps for a cell stops the run with the message the cells
// of inputs get, naming the cell, and leaves the formula as it was.
TEST_F(SimulationTest, AnOutputOfAFormulaTooLongToKeepIsNamedByItsCell) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  std::string formula = "=VexaOutput()+A1";
  while (formula.size() < 1100) formula += "+A1*0";
  sheet.setFormula(0, 1, formula);
  const cli::SimulationOutcome outcome = simulate(500, 11);
  EXPECT_NE(outcome.status, 0);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "The formula in cell '[Model.xlsx]Model'!$B$1 is too long to simulate.");
  EXPECT_EQ(sheet.formula(0, 1), formula);
  // Within what the engine keeps, the same output is simulated.
  std::string shorter = "=VexaOutput()+A1";
  while (shorter.size() < 1000) shorter += "+A1*0";
  sheet.setFormula(0, 1, shorter);
  EXPECT_EQ(simulate(500, 11).status, 0);
  EXPECT_EQ(boxes_.shown().size(), 1u);
}

TEST_F(SimulationTest, InputSamplesAreKeptWhenAsked) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(1, 0, "=VexaUniform(0,1,VexaCollect())");
  sheet.setFormula(0, 1, "=VexaOutput()+A1*2+A2");
  cli::SimulationSettings settings;
  settings.iterations = 2000;
  settings.seed = 5;
  settings.inputSampleSaving = 2;
  ASSERT_EQ(session_->simulate(settings).status, 0);
  for (const auto& [input, mean] : {std::pair{0, 10.0}, std::pair{1, 0.5}}) {
    SCOPED_TRACE(input);
    const std::vector<float> values = engine_->storedValues(0, 0, input, 2000);
    double sum = 0;
    for (float v : values) sum += v;
    EXPECT_NEAR(sum / 2000, mean, 0.05);
  }
}

TEST_F(SimulationTest, AFixedSeedRepeatsTheRunByteForByte) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(1, 0, "=VexaTriang(0,1,5)");
  sheet.setFormula(0, 1, "=VexaOutput()+A1*A2");
  sheet.setFormula(1, 1, "=VexaOutput()+A1-A2");
  auto storeBytes = [&] {
    std::string bytes;
    for (int32_t output = 0; output < 2; ++output) {
      const std::vector<float> values = engine_->storedValues(kOutputKind, 0, output, 500);
      bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    }
    return bytes;
  };
  ASSERT_EQ(simulate(500, 99).status, 0);
  const std::string first = storeBytes();
  ASSERT_EQ(simulate(500, 99).status, 0);
  EXPECT_EQ(storeBytes(), first);
  ASSERT_EQ(simulate(500, 100).status, 0);
  EXPECT_NE(storeBytes(), first);
}

TEST_F(SimulationTest, AnOutputThatIsAnErrorIsStoredAsTheErrorMarker) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaUniform(0,1)");
  sheet.setFormula(0, 1, "=VexaOutput()+IF(A1<0.5,1/0,A1)");
  const cli::SimulationOutcome outcome = simulate(400, 7);
  ASSERT_EQ(outcome.status, 0);
  const std::vector<float> values = engine_->storedValues(kOutputKind, 0, 0, 400);
  const auto errors =
      std::count_if(values.begin(), values.end(), [](float v) { return std::bit_cast<uint32_t>(v) == 0xFFFFFFFFu; });
  const auto numbers = std::count_if(values.begin(), values.end(), [](float v) { return v >= 0.5f && v <= 1.0f; });
  EXPECT_EQ(errors + numbers, 400);
  EXPECT_NEAR(double(errors), 200, 40);  // about half the draws lie below 0.5
  ASSERT_EQ(outcome.statistics.size(), 1u);
  EXPECT_EQ(outcome.statistics[0].errorCount, errors);
  EXPECT_NEAR(outcome.statistics[0].mean, 0.75, 0.01);
}

TEST_F(SimulationTest, BookAndSheetNamesThatNeedQuotingSimulateLikeAnyOther) {
  const struct {
    const char* book;
    const char* sheet;
  } names[] = {
      {"Plain.xlsx", "Bob's Data"},       {"O'Brien.xlsx", "Model"},
      {"Two words.xlsx", "It''s"},        {"Model (v2).xlsx", "Q1 Sales (Draft)"},
      {"Model.xlsx", "Don't 'quote' me"}, {"A-B.xlsx", "Sheet 1!"},
  };
  for (const auto& name : names) {
    SCOPED_TRACE(std::string(name.book) + " / " + name.sheet);
    host::Workbook& book = host_.addWorkbook(name.book);
    host::Sheet& sheet = book.addSheet(name.sheet);
    sheet.setFormula(0, 0, "=VexaNormal(10,2)");
    sheet.setFormula(0, 1, "=VexaOutput()+A1*2");
    const cli::SimulationOutcome outcome = simulate(1000, 11);
    ASSERT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.outputs, 1);
    ASSERT_EQ(outcome.statistics.size(), 1u);
    EXPECT_EQ(outcome.statistics[0].count, 1000);
    EXPECT_EQ(outcome.statistics[0].errorCount, 0);
    EXPECT_NEAR(outcome.statistics[0].mean, 20.0, 0.5);
    EXPECT_EQ(sheet.formula(0, 0), "=VexaNormal(10,2)");
    EXPECT_EQ(sheet.formula(0, 1), "=VexaOutput()+A1*2");
    host_.closeWorkbook(book);
  }
}

// An input on a sheet (or in a book) whose name needs quotes, read from another sheet, is a stratified input
// of a Latin Hypercube run like any other: the output's mean is the one of the same book with plain names.
TEST_F(SimulationTest, AnInputOnASheetThatNeedsQuotingIsStratified) {
  const struct {
    const char* book;
    const char* sheet;
  } names[] = {
      {"Plain.xlsx", "BobData"},      {"Plain.xlsx", "Bob Data"}, {"Plain.xlsx", "Bob's Data"},
      {"O'Brien.xlsx", "Bob's Data"}, {"O'Brien.xlsx", "Model"},  {"Two words.xlsx", "It''s"},
  };
  constexpr int32_t n = 5000;
  double plainMean = 0;
  for (const auto& name : names) {
    SCOPED_TRACE(std::string(name.book) + " / " + name.sheet);
    host::Workbook& book = host_.addWorkbook(name.book);
    host::Sheet& inputs = book.addSheet(name.sheet);
    host::Sheet& outputs = book.addSheet("Results");
    inputs.setFormula(1, 1, "=VexaNormal(5,1)");
    std::string quoted;
    for (const char* c = name.sheet; *c != '\0'; ++c) quoted += *c == '\'' ? std::string("''") : std::string(1, *c);
    outputs.setFormula(0, 0, "=VexaOutput()+'" + quoted + "'!B2");
    const cli::SimulationOutcome outcome = simulate(n, 17);
    ASSERT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.inputs, 1);
    ASSERT_EQ(outcome.statistics.size(), 1u);
    // Unstratified, the mean would stray by about 1 / sqrt(n) = 0.014.
    EXPECT_NEAR(outcome.statistics[0].mean, 5.0, 0.001);
    if (&name == &names[0]) plainMean = outcome.statistics[0].mean;
    EXPECT_DOUBLE_EQ(outcome.statistics[0].mean, plainMean);
    EXPECT_EQ(inputs.formula(1, 1), "=VexaNormal(5,1)");
    host_.closeWorkbook(book);
  }
}

// Formulas past the 255 characters of a counted text are scanned whole: the output in one is listed and its
// input sampled as an input of the run, and both cells get the user's formulas back.
TEST_F(SimulationTest, OutputsAndInputsInFormulasLongerThanACountedTextAreScannedWhole) {
  host::Sheet& sheet = newSheet();
  std::string zeros;
  while (zeros.size() < 400) zeros += "+0";
  const std::string input = "=VexaNormal(10,2)" + zeros;
  const std::string output = "=VexaOutput(\"Long\")+A1*2" + zeros;
  sheet.setFormula(0, 0, input);
  sheet.setFormula(0, 1, output);
  sheet.setFormula(1, 1, "=VexaOutput(\"Short\")+A1");
  const cli::SimulationOutcome outcome = simulate(2000, 23);
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.inputs, 1);
  ASSERT_EQ(outcome.outputs, 2);
  ASSERT_EQ(outcome.statistics.size(), 2u);
  EXPECT_NEAR(outcome.statistics[0].mean, 20.0, 0.01);  // stratified: the input is the run's
  EXPECT_NEAR(outcome.statistics[1].mean, 10.0, 0.01);
  EXPECT_EQ(sheet.formula(0, 0), input);
  EXPECT_EQ(sheet.formula(0, 1), output);
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(SimulationTest, AStopRequestEndsTheRunAfterTheIterationAndRestoresTheFormulas) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(0, 1, "=VexaOutput()+A1*2");
  const std::string inputFormula = sheet.formula(0, 0);
  const std::string outputFormula = sheet.formula(0, 1);
  // A macro after each recalculation asks the engine to stop at the fifth iteration.
  auto stop = engine_->library().bind<decltype(VXK4_StopSimulation)>("VXK4_StopSimulation");
  int calls = 0;
  std::string workingFormula;
  application_.defineMacro(application_.addAddinWorkbook("STOPPER.XLA"), "AfterRecalc",
                           [&](xll::Application&, std::span<const host::Value>) {
                             if (++calls == 1) workingFormula = sheet.formula(0, 0);
                             if (calls == 5) stop(engine_->handle(), 1, 1);
                             return host::Value(true);
                           });
  cli::SimulationSettings settings;
  settings.iterations = 1000;
  settings.seed = 3;
  settings.macroTiming = 2;
  settings.macroNames = "[STOPPER.XLA]AfterRecalc";
  const cli::SimulationOutcome outcome = session_->simulate(settings);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(calls, 5);
  const std::vector<float> values = engine_->storedValues(kOutputKind, 0, 0, 6);
  for (int i = 0; i < 5; ++i) EXPECT_NE(std::bit_cast<uint32_t>(values[size_t(i)]), 0xFFFFFFFFu) << i;
  EXPECT_NE(workingFormula, inputFormula);  // the run samples through its working formula
  EXPECT_EQ(sheet.formula(0, 0), inputFormula);
  EXPECT_EQ(sheet.formula(0, 1), outputFormula);
}

TEST_F(SimulationTest, EscAsksToHaltAndYesEndsTheRun) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(0, 1, "=VexaOutput()+A1");
  win::testing::ScopedKeyState keys;
  int calls = 0;
  application_.defineMacro(application_.addAddinWorkbook("ESC.XLA"), "AfterRecalc",
                           [&](xll::Application&, std::span<const host::Value>) {
                             if (++calls == 3) keys.keys().press(win::Key::Escape);
                             return host::Value(true);
                           });
  boxes_.queueAnswer(win::IDYES);
  cli::SimulationSettings settings;
  settings.iterations = 1000;
  settings.seed = 8;
  settings.macroTiming = 2;
  settings.macroNames = "[ESC.XLA]AfterRecalc";
  const cli::SimulationOutcome outcome = session_->simulate(settings);
  EXPECT_EQ(outcome.status, 44);
  EXPECT_EQ(calls, 3);
  const auto shown = boxes_.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Halt simulation?");
  EXPECT_EQ(shown[0].flags, 0x12124u);
  EXPECT_EQ(sheet.formula(0, 0), "=VexaNormal(10,2)");
}

TEST_F(SimulationTest, TheResultsProgramIsAskedToRedrawAndToTestConvergenceAtItsFrequencies) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(0, 1, "=VexaOutput()+A1");
  const win::Library& engine = engine_->library();
  const int32_t handle = engine_->handle();
  auto realTimeFrequency = engine.bind<decltype(VXK4_RealTimeResultsFreq)>("VXK4_RealTimeResultsFreq");
  auto convergenceFrequency = engine.bind<decltype(VXK4_ConvergenceTestFreq)>("VXK4_ConvergenceTestFreq");
  // The results program: sets its frequencies when the simulation starts and answers every request.
  application_.defineMacro(application_.addAddinWorkbook("RESULTS.XLA"), "SimStart",
                           [&](xll::Application&, std::span<const host::Value>) {
                             realTimeFrequency(handle, 10);
                             convergenceFrequency(handle, 1, 25);
                             return host::Value(true);
                           });
  AnsweringResultsProgram resultsProgram(engine, handle);
  cli::SimulationSettings settings;
  settings.iterations = 100;
  settings.seed = 2;
  settings.macroTiming = 4;
  settings.macroNames = "[RESULTS.XLA]SimStart";
  const auto started = std::chrono::steady_clock::now();
  const cli::SimulationOutcome outcome = session_->simulate(settings);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  resultsProgram.stop();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(resultsProgram.redraws, 10);  // after iterations 10, 20, ... 100
  EXPECT_GE(resultsProgram.tests, 4);     // after 25, 50, 75, 100; clean-up asks for a last one
  EXPECT_LE(resultsProgram.tests, 5);
  EXPECT_LT(seconds, 5.0);                      // every request was answered, none waited out its 10 s
  EXPECT_EQ(realTimeFrequency(handle, -1), 0);  // clean-up switched the display off
}

TEST_F(SimulationTest, RealTimeUpdatesSwitchedOnDuringTheRunAreHeard) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(0, 1, "=VexaOutput()+A1");
  const win::Library& engine = engine_->library();
  const int32_t handle = engine_->handle();
  auto realTimeFrequency = engine.bind<decltype(VXK4_RealTimeResultsFreq)>("VXK4_RealTimeResultsFreq");
  // The user turns real-time updates on after the 50th iteration and does nothing for 60 ms.
  int calls = 0;
  application_.defineMacro(application_.addAddinWorkbook("LIVE.XLA"), "AfterRecalc",
                           [&](xll::Application&, std::span<const host::Value>) {
                             if (++calls == 50) {
                               realTimeFrequency(handle, 10);
                               std::this_thread::sleep_for(std::chrono::milliseconds(60));
                             }
                             return host::Value(true);
                           });
  AnsweringResultsProgram resultsProgram(engine, handle);
  cli::SimulationSettings settings;
  settings.iterations = 100;
  settings.seed = 2;
  settings.macroTiming = 2;
  settings.macroNames = "[LIVE.XLA]AfterRecalc";
  const cli::SimulationOutcome outcome = session_->simulate(settings);
  resultsProgram.stop();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(resultsProgram.redraws, 6);  // after iterations 50, 60, ... 100
}

TEST_F(SimulationTest, AfterNoTheOutputErrorIsNotReportedAgain) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaUniform(0,1)");
  sheet.setFormula(0, 1, "=VexaOutput()+IF(A1<0.5,1/0,A1)");
  boxes_.queueAnswer(win::IDNO);
  cli::SimulationSettings settings;
  settings.iterations = 100;
  settings.seed = 11;
  settings.pauseOnError = true;
  ASSERT_EQ(session_->simulate(settings).status, 0);
  const auto shown = boxes_.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "ERR in output cell.  Keep reporting ERRs?");
  EXPECT_EQ(shown[0].flags, win::MB_YESNOCANCEL | win::MB_TASKMODAL | win::MB_SETFOREGROUND);

  // Cancel stops the run at that iteration: no results.
  boxes_.queueAnswer(win::IDCANCEL);
  const cli::SimulationOutcome cancelled = session_->simulate(settings);
  EXPECT_EQ(cancelled.status, 44);
  EXPECT_EQ(boxes_.shown().size(), 2u);
}

TEST_F(SimulationTest, MacrosRunAtTheirTimesInEverySimulation) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(0, 1, "=VexaOutput()+A1");
  host::Workbook& macros = application_.addAddinWorkbook("MACROS.XLA");
  std::string order;
  const std::pair<const char*, const char*> marks[] = {
      {"Before", "B"}, {"After", "A"}, {"SimStart", "Ss"}, {"SimEnd", "Se"}};
  for (const auto& [name, mark] : marks)
    application_.defineMacro(macros, name, [&order, mark](xll::Application&, std::span<const host::Value>) {
      order += mark;
      return host::Value(true);
    });
  cli::SimulationSettings settings;
  settings.iterations = 2;
  settings.simulations = 2;
  settings.seed = 5;
  settings.macroTiming = 15;
  settings.macroNames = "[MACROS.XLA]Before\r[MACROS.XLA]After\r[MACROS.XLA]SimStart\r[MACROS.XLA]SimEnd\r";
  const cli::SimulationOutcome outcome = session_->simulate(settings);
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(order, "SsBABASeSsBABASe");
  ASSERT_EQ(outcome.statistics.size(), 2u);
  EXPECT_EQ(outcome.statistics[0].simulation, 1);
  EXPECT_EQ(outcome.statistics[1].simulation, 2);
  EXPECT_EQ(outcome.statistics[1].count, 2);
}

TEST_F(SimulationTest, NoSimulationsIsAParameterError) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  sheet.setFormula(0, 1, "=VexaOutput()+A1");
  cli::SimulationSettings settings;
  settings.simulations = 0;
  EXPECT_EQ(session_->simulate(settings).status, 1);
  const auto shown = boxes_.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Parameter error");
  EXPECT_EQ(sheet.formula(0, 0), "=VexaNormal(10,2)");
}

TEST_F(SimulationTest, ABookWithoutOutputsRunsNothing) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaNormal(10,2)");
  const cli::SimulationOutcome outcome = simulate(100, 1);
  EXPECT_EQ(outcome.outputs, 0);
  EXPECT_TRUE(outcome.statistics.empty());
}

}  // namespace
