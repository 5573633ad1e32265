// What-if runs of whole workbooks: every vary function stepped alone with the others at their base values,
// then the multi-way combinations, each step one iteration of the run with the model's exact outputs.
#include <gtest/gtest.h>

#include <vexa/host/host.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "addin_in_host_test.h"
#include "vexa/cli/engine_probe.h"
#include "vexa/cli/simulation_session.h"
#include "vxk/vary_tables.h"

namespace {

using namespace vexa;

class WhatIfRunTest : public e2e::AddinInHostTest {
 protected:
  WhatIfRunTest() {
    openAddin();
    host_.setCalculationMode(host::CalculationMode::Manual);
  }

  host::Sheet& newSheet() { return host_.addWorkbook("Model.xlsx").addSheet("Model"); }

  cli::SimulationOutcome whatIf() {
    cli::SimulationSettings settings;
    settings.iterations = 1;  // the run takes as many as the steps need
    settings.seed = 11;
    settings.sampling = cli::kSamplingWhatIf;
    return session_->simulate(settings);
  }

  int32_t groupSize() {
    return engine_->library().bind<decltype(VXK4_VaryMultiGroupSize)>("VXK4_VaryMultiGroupSize")(engine_->handle(),
                                                                                                 -32767);
  }
};

TEST_F(WhatIfRunTest, TwoMultiWayFunctionsStepAloneThenInEveryCombination) {
  host::Sheet& sheet = newSheet();
  // Three steps from 8 to 12 and four from 80 to 140, uniform over actual values.
  sheet.setFormula(0, 0, "=  VexaVaryMulti( 10 , 8 , 12 , 2 , 3 )  * 1");
  sheet.setFormula(1, 0, "=VexaVaryMulti(100,80,140,2,4)");
  sheet.setFormula(2, 0, "=VexaOutput()+A1*1000+A2");
  const cli::SimulationOutcome outcome = whatIf();
  ASSERT_EQ(outcome.status, 0);
  ASSERT_EQ(outcome.inputs, 2);

  // A alone (B at 100), B alone (A at 10), then A fastest within the combination.
  std::vector<float> a = {8, 10, 12, 10, 10, 10, 10};
  std::vector<float> b = {100, 100, 100, 80, 100, 120, 140};
  for (float stepB : {80.0f, 100.0f, 120.0f, 140.0f})
    for (float stepA : {8.0f, 10.0f, 12.0f}) {
      a.push_back(stepA);
      b.push_back(stepB);
    }
  std::vector<float> expected;
  for (std::size_t i = 0; i < a.size(); ++i) expected.push_back(a[i] * 1000 + b[i]);

  // Each output A1*1000+A2 tells both inputs' values apart.
  ASSERT_EQ(outcome.statistics.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outcome.statistics[i].simulation, static_cast<int32_t>(i) + 1);
    EXPECT_EQ(outcome.statistics[i].mean, expected[i]);
  }
  // The cells have the user's formulas, as written, and the base values back.
  EXPECT_EQ(sheet.formula(0, 0), "=  VexaVaryMulti( 10 , 8 , 12 , 2 , 3 )  * 1");
  // The group size the run chose is not kept for the next run.
  EXPECT_EQ(groupSize(), -1);
}

TEST_F(WhatIfRunTest, AGroupSizeSetForARunIsUsedOnceAndTheTableStepsCountTheirValues) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaVaryMulti(10,8,12,2,3)");
  sheet.setFormula(1, 0, "=VexaVaryMultiTable(1,{1,2,5,7})");
  sheet.setFormula(2, 0, "=VexaVary(0,0,10,2,2)");
  sheet.setFormula(3, 0, "=VexaOutput()+A1+A2+A3");
  engine_->library().bind<decltype(VXK4_VaryMultiGroupSize)>("VXK4_VaryMultiGroupSize")(engine_->handle(), 1);
  cli::SimulationOutcome outcome = whatIf();
  ASSERT_EQ(outcome.status, 0);
  // 3 + 4 + 2 single-way steps, then each multi-way function alone: 3 + 4.
  EXPECT_EQ(outcome.statistics.size(), 16u);
  EXPECT_EQ(groupSize(), -1);

  // The next run groups both multi-way functions again: 3 x 4 combinations.
  outcome = whatIf();
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.statistics.size(), 21u);
}

TEST_F(WhatIfRunTest, ATableRangeThatNamesNoCellsStopsTheRunWithOneMessage) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaVaryTable(1,NoSuchRange)");
  sheet.setFormula(1, 0, "=VexaVaryTable(2,AlsoMissing)");
  sheet.setFormula(2, 0, "=VexaOutput()+A1+A2");
  const cli::SimulationOutcome outcome = whatIf();
  EXPECT_NE(outcome.status, 0);
  ASSERT_GE(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "NoSuchRange is an invalid range name");
  for (std::size_t i = 1; i < boxes_.shown().size(); ++i)
    EXPECT_EQ(boxes_.shown()[i].text.find("invalid range name"), std::string::npos) << boxes_.shown()[i].text;
  EXPECT_EQ(sheet.formula(0, 0), "=VexaVaryTable(1,NoSuchRange)");
}

TEST_F(WhatIfRunTest, VaryFunctionsGetTheDefaultRangeOrGiveWayToTheirValues) {
  host::Sheet& sheet = newSheet();
  sheet.setFormula(0, 0, "=VexaVary(10,8,12,2,3)+1");
  sheet.setFormula(1, 0, "=VexaVary(5,1)");
  sheet.setFormula(2, 0, "=2*VexaVaryMulti(4,3,5)");
  // A function whose name ends in a vary function's, after a letter beyond ASCII, is another function.
  sheet.setFormula(3, 0, "=ÜVexaVary(1,2,3)+VexaVary(7,1,2,2,3)");
  const auto& engine = engine_->library();
  engine.bind<decltype(VXK4_SetVaryDefaults)>("VXK4_SetVaryDefaults")(engine_->handle(), -10, 10, 2, 3, 3, "uniform");
  const auto addin = win::Library::load(env_.binDirectory(), "KESTRA32.XLL");
  auto process = addin.bind<int16_t(int16_t)>("VexaProcessVaryFuncs");
  ASSERT_EQ(process(0), 0);
  EXPECT_EQ(sheet.formula(0, 0), "=VexaVary(10,-10,10,2,3)+1");
  EXPECT_EQ(sheet.formula(1, 0), "=VexaVary(5,1)");  // fewer than three arguments
  EXPECT_EQ(sheet.formula(2, 0), "=2*VexaVaryMulti(4,-10,10)");
  EXPECT_EQ(sheet.formula(3, 0), "=ÜVexaVary(1,2,3)+VexaVary(7,-10,10,2,3)");

  sheet.setFormula(0, 0, "=VexaVary(10,8,12)*2");
  sheet.setFormula(1, 0, "=VexaVary(10,8,\"x\")+1");
  sheet.setFormula(3, 0, "=1");
  host_.setCalculationMode(host::CalculationMode::Automatic);
  ASSERT_EQ(process(2), 0);
  EXPECT_EQ(sheet.formula(0, 0), "=10*2");
  EXPECT_EQ(sheet.formula(1, 0), "=#VALUE!+1");
  EXPECT_EQ(sheet.formula(2, 0), "=2*4");
  EXPECT_EQ(host_.calculationMode(), host::CalculationMode::Automatic);  // as it was
}

}  // namespace
