// Runs of a kit program: outputs stored from its arrays, statistics and sensitivities by name and id,
// the stop request, and the convergence and real-time waits for the results program.
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>

#include "kit_fixture.h"
#include "vxk/handshake_event.h"
#include "vxk/lifecycle.h"
#include "vxk/progress.h"
#include "vxk/series_statistics.h"
#include "vxk/value_markers.h"

namespace vxk::testing {
namespace {

constexpr int kRunIterations = 200;

class KitRunTest : public KitTest {
 protected:
  void SetUp() override {
    KIT(VDK_MaxLabelledFunctions)(4);
    KIT(VDK_DefineOutput)("Margin", nullptr, &margin_, 1);
    KIT(VDK_DefineOutput)("Plan", nullptr, plan_, 3);
    KIT(VDK_DefineOutput)("Never written", nullptr, nullptr, 1);
  }
  // One simulation of the model Margin = Price - Cost, Plan = (Price, Cost, Price + Cost).
  void simulate(int iterations) {
    KIT(VDK_StartSim)();
    for (int i = 0; i < iterations; ++i) {
      KIT(VDK_StartIter)();
      const double price = KIT(VDK_Triang)(8, 10, 12, "Price");
      const double cost = KIT(VDK_Uniform)(4, 6, "Cost");
      margin_ = price - cost;
      plan_[0] = price;
      plan_[1] = cost;
      plan_[2] = price + cost;
      prices_.push_back(static_cast<float>(price));
      ASSERT_EQ(KIT(VDK_EndIter)(), 0);
    }
    KIT(VDK_EndSim)();
  }
  int16_t readyToRun(int16_t simulations) {
    settings(3, 42, simulations, kRunIterations);
    return KIT(VDK_StartRun)(0);
  }

  double margin_ = 0;
  double plan_[3] = {};
  std::vector<float> prices_;
};

TEST_F(KitRunTest, StatisticsAndSensitivitiesOfTheStoredRun) {
  ASSERT_EQ(readyToRun(2), 0);
  simulate(kRunIterations);
  simulate(kRunIterations);
  ASSERT_EQ(KIT(VDK_EndRun)(), 0);

  SampleStatistics plan[3] = {};
  int16_t count = 0;
  EXPECT_EQ(KIT(VDK_CalcStats)(1, "plan", 1, plan, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(plan[0].count, kRunIterations);
  EXPECT_NEAR(plan[0].mean, 10, 0.02);  // Latin Hypercube: the stratified mean is close
  EXPECT_NEAR(plan[1].mean, 5, 0.02);
  EXPECT_NEAR(plan[2].mean, 15, 0.04);
  EXPECT_NEAR(plan[1].stdDev, std::sqrt(1.0 / 3), 0.02);

  SampleStatistics price{};
  EXPECT_EQ(KIT(VDK_CalcStats)(0, "PRICE", 2, &price, &count), 0);
  EXPECT_EQ(count, 1);
  const double secondMean = std::accumulate(prices_.begin() + kRunIterations, prices_.end(), 0.0) / kRunIterations;
  EXPECT_NEAR(price.mean, secondMean, 1e-4);  // the function's stored sample of the second simulation

  SampleStatistics never{};
  EXPECT_EQ(KIT(VDK_CalcStats)(1, "Never written", 1, &never, &count), 13);  // no valid data: all error values
  EXPECT_EQ(never.count, 0);

  std::vector<double> percentiles(3 * VDK_PERCENTILES_PER_CELL);
  EXPECT_EQ(KIT(VDK_CalcPercentiles)(1, "Plan", 1, percentiles.data(), &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_NEAR(percentiles[9], 10, 0.1);                               // the median price
  EXPECT_NEAR(percentiles[VDK_PERCENTILES_PER_CELL + 0], 4.1, 0.05);  // 5 % of the cost

  double probability = 0;
  EXPECT_EQ(KIT(VDK_CalcTarget)(0, "Price", 99, 1, 0, 10.0, &probability), 0);
  EXPECT_NEAR(probability, 0.5, 0.03);
  double value = 0;
  EXPECT_EQ(KIT(VDK_CalcTarget)(1, "Plan", 2, 1, 1, 0.05, &value), 0);
  EXPECT_NEAR(value, 4.1, 0.05);
  double mode = 0;
  EXPECT_EQ(KIT(VDK_CalcMode)(1, "Nothing", 1, 1, &mode), 46);

  // Margin = Price - Cost exactly: the regression finds both, and the price ranks first.
  const int16_t ids[] = {-1, -2};
  double coefficients[3] = {}, standardised[2] = {}, rSquared = 0;
  EXPECT_EQ(KIT(VDK_StepwiseRegression)(1, 0, 2, ids, coefficients, standardised, &rSquared), 0);
  EXPECT_NEAR(rSquared, 1, 1e-6);
  EXPECT_NEAR(coefficients[0], 1, 1e-4);
  EXPECT_NEAR(coefficients[1], -1, 1e-4);
  EXPECT_NEAR(coefficients[2], 0, 1e-3);
  double withPrice = 0, withCost = 0;
  EXPECT_EQ(KIT(VDK_CalculateSampleOutputCorrelation)(1, 0, -1, &withPrice), 0);
  EXPECT_EQ(KIT(VDK_CalculateSampleOutputCorrelation)(1, 0, -2, &withCost), 0);
  EXPECT_GT(withPrice, 0.7);
  EXPECT_LT(withCost, -0.4);
}

TEST_F(KitRunTest, AStopRequestEndsTheRunWithoutCountingTheSimulation) {
  ASSERT_EQ(readyToRun(3), 0);
  KIT(VDK_StartSim)();
  KIT(VDK_StartIter)();
  EXPECT_EQ(KIT(VDK_EndIter)(), 0);
  KIT(VDK_StartIter)();
  KIT(VXK4_ConvergenceTestFreq)(static_cast<int32_t>(handle_), 1, 1);  // a test is due at every iteration...
  KIT(VXK4_StopSimulation)(static_cast<int32_t>(handle_), 1, 1);       // ...but the results program asks to stop
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(KIT(VDK_EndIter)(), 51);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTestWaitMs));  // no wait
  EXPECT_EQ(KIT(VDK_EndSim)(), 0);
  EXPECT_EQ(state().currentSimulation, 0);
  KIT(VDK_EndRun)();
  // The next run counts its simulations again.
  ASSERT_EQ(readyToRun(2), 0);
  simulate(3);
  EXPECT_EQ(state().currentSimulation, 1);
  KIT(VDK_EndRun)();
}

// A progress window whose Cancel button the test clicks.
class ClickableProgressView : public ProgressView {
 public:
  explicit ClickableProgressView(ProgressDisplay* shown, bool* click) : shown_(shown), click_(click) {}
  void show(const ProgressDisplay& display) override { *shown_ = display; }
  bool takeCancelClick() override { return std::exchange(*click_, false); }
  bool hasFocusWithin(int32_t) override { return false; }

 private:
  ProgressDisplay* shown_;
  bool* click_;
};

TEST_F(KitRunTest, TheUserHaltsTheRunFromTheProgressWindow) {
  static ProgressDisplay shown;
  static bool click = false;
  KIT(ZAZ4_SetViewFactory)
  ([](int32_t, void*) -> ProgressView* { return new ClickableProgressView(&shown, &click); }, nullptr);
  settings(3, 42, 2, -kRunIterations);
  ASSERT_EQ(KIT(VDK_StartRun)(1), 0);
  EXPECT_EQ(shown.title, "VEXA simulating...");
  EXPECT_EQ(shown.iterations, "Auto");
  KIT(VDK_StartSim)();
  KIT(VDK_StartIter)();
  EXPECT_EQ(KIT(VDK_EndIter)(), 0);
  boxes_.queueAnswer(vexa::win::IDNO);
  click = true;
  KIT(VDK_StartIter)();
  EXPECT_EQ(KIT(VDK_EndIter)(), 0);
  boxes_.queueAnswer(vexa::win::IDYES);
  click = true;
  KIT(VDK_StartIter)();
  EXPECT_EQ(KIT(VDK_EndIter)(), 44);
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].text, "Halt simulation?");
  EXPECT_EQ(boxes_.shown()[1].caption, "Cancel");
  EXPECT_EQ(KIT(VDK_EndSim)(), 0);
  EXPECT_EQ(state().currentSimulation, 0);
  EXPECT_EQ(KIT(VDK_EndRun)(), 0);
  EXPECT_EQ(state().kitProgressWindow, 0);
  KIT(ZAZ4_SetViewFactory)(nullptr, nullptr);
}

// While "Halt simulation?" is up the run is held by the question, which the results program reads to leave
// that time out of the run's time; after the answer the run goes on up to date.
TEST_F(KitRunTest, TheHaltQuestionHoldsTheRunWhileItIsUp) {
  static ProgressDisplay shown;
  static bool click = false;
  KIT(ZAZ4_SetViewFactory)
  ([](int32_t, void*) -> ProgressView* { return new ClickableProgressView(&shown, &click); }, nullptr);
  settings(3, 42, 1, kRunIterations);
  ASSERT_EQ(KIT(VDK_StartRun)(1), 0);
  KIT(VDK_StartSim)();
  const int32_t h = static_cast<int32_t>(handle_);
  const auto realTimeState = KIT(VXK4_RealTimeResultsState);
  realTimeState(h, 1);
  int16_t whileAsked = -1;
  const auto previous = vexa::win::setMessageBoxAnswerer([&](const vexa::win::MessageBoxRequest&) {
    whileAsked = realTimeState(h, -1);
    return vexa::win::IDNO;
  });
  click = true;
  KIT(VDK_StartIter)();
  EXPECT_EQ(KIT(VDK_EndIter)(), 0);
  vexa::win::setMessageBoxAnswerer(previous);
  EXPECT_EQ(whileAsked, vxk::kRealTimeHeldByQuestion);
  EXPECT_EQ(realTimeState(h, -1), 1);
  KIT(VDK_EndSim)();
  KIT(VDK_EndRun)();
  KIT(ZAZ4_SetViewFactory)(nullptr, nullptr);
}

TEST_F(KitRunTest, AConvergenceFrequencyLeftByAnEarlierResultsProgramIsReset) {
  vexa::win::writeProfileString("VEXA DEFAULTS", "ResultsProgramWait", "20000", env_.kestraIni());
  KIT(VXK4_ConvergenceTestFreq)(static_cast<int32_t>(handle_), 1, 2);
  ASSERT_EQ(readyToRun(1), 0);
  EXPECT_EQ(state().convergenceTestFreq, 0);
  const auto start = std::chrono::steady_clock::now();
  simulate(4);  // would wait 20 s at iterations 2 and 4 for a results program that is gone
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  KIT(VDK_EndRun)();
}

TEST_F(KitRunTest, AResultsProgramAnswersEveryConvergenceRequest) {
  startPeer({"converge", "4"});
  ASSERT_EQ(readyToRun(1), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (state().convergenceTestFreq != 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(state().convergenceTestFreq, 4);
  simulate(12);
  KIT(VDK_EndRun)();
  EXPECT_EQ(peerExitCode(), 3);  // after iterations 4, 8 and 12
}

// A results program that asked for convergence tests and real-time updates and then went away: each
// request waits once, for the configured time, and the run goes on.
TEST_F(KitRunTest, RequestsToAResultsProgramThatIsGoneWaitOnlyTheirTime) {
  ASSERT_EQ(readyToRun(1), 0);
  const int32_t h = static_cast<int32_t>(handle_);
  struct Case {
    int32_t convergence;
    int32_t realTime;
  };
  for (const Case c : {Case{2, 0}, Case{0, 2}}) {
    KIT(VXK4_ConvergenceTestFreq)(h, 1, c.convergence);
    KIT(VXK4_RealTimeResultsFreq)(h, c.realTime);
    const auto start = std::chrono::steady_clock::now();
    simulate(2);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(took.count(), kTestWaitMs - 5) << c.convergence << c.realTime;
    EXPECT_LT(took.count(), 10 * kTestWaitMs) << c.convergence << c.realTime;
    EXPECT_EQ(state().convergenceTestState, 0);
  }
  KIT(VDK_EndRun)();
}

}  // namespace
}  // namespace vxk::testing
