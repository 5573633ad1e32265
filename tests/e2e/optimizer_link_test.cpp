// An optimization driven from outside through the add-in's optimizer link: the front end's population in
// the optimizer library, each candidate evaluated by a whole simulation of the workbook, the workbook
// restored at the clean-up.
#include <gtest/gtest.h>

#include <gxlib/gxlib32.h>

#include <string>

#include <vexa/host/host.h>
#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "optimizer_link.h"
#include "vexa/cli/simulation_session.h"

namespace {

using namespace vexa;

class OptimizerLinkTest : public ::testing::Test {
 protected:
  OptimizerLinkTest() : application_(host_) {
    win::writeProfileString("Directories", "System", env_.binDirectory().string(), env_.kestraIni());
    session_.emplace(application_);
    addin_.emplace(win::Library::load(env_.binDirectory(), "KESTRA32.XLL"));
    optimizer_.emplace(win::Library::load(env_.binDirectory(), "GXLIB32.DLL"));
    host_.setCalculationMode(host::CalculationMode::Manual);
    host::Sheet& sheet = host_.addWorkbook("Model.xlsx").addSheet("Model");
    sheet.setFormula(0, 0, "=0");  // the decision the optimizer makes
    // Profit peaks at a decision of 3; the noise keeps each simulation a simulation.
    sheet.setFormula(0, 1, kProfit);
  }

  // The link substitutes the model's formulas around the optimization: the add-in's formula substitution
  // (restoring nothing answers 0) must be there, or there is no optimization to drive.
  bool substitutionAvailable() { return addin<int16_t(int16_t)>("VexaStringSubst")(4) == 0; }

  template <typename Export>
  Export* addin(const char* name) {
    return addin_->bind<Export>(name);
  }
  template <typename Export>
  Export* gx(const char* name) {
    return optimizer_->bind<Export>(name);
  }
  host::Sheet& sheet() { return *host_.workbook("Model.xlsx")->sheet("Model"); }

  static constexpr int32_t kMonteCarlo = 2;  // the sampling type the front end passes through
  // As a user writes it, blanks and all: the clean-up gives it back as written.
  static constexpr const char* kProfit =
      "=VexaOutput( \"Profit\" ) + 50 - ( a1 - 3 )^2  +  vexaUniform( 0 , 0.01 )*True + Sum( aB1:Ab$2 )";

  win::testing::TestEnvironment env_;
  win::testing::ScriptedMessageBoxes boxes_;
  host::Host host_;
  xll::Application application_;
  std::optional<cli::SimulationSession> session_;
  std::optional<win::Library> addin_;
  std::optional<win::Library> optimizer_;
};

TEST_F(OptimizerLinkTest, AnOptimizationOverASimulatedWorkbookImprovesItsProfitAndRestoresTheWorkbook) {
  ASSERT_TRUE(substitutionAvailable()) << "the add-in's formula substitution is missing";
  ASSERT_EQ(0, gx<decltype(GxInit)>("GxInit")(1, 0));
  GxPopulationHandle pop = 0;
  ASSERT_EQ(0, gx<decltype(GxPopCreate)>("GxPopCreate")(6, 1, GX_MAXIMIZE, 0, 5, &pop));
  const double start = 9;
  ASSERT_EQ(0, gx<decltype(GxPopDefineChromosome)>("GxPopDefineChromosome")(pop, 1, "recipe", 1, &start));
  ASSERT_EQ(0, gx<decltype(GxGeneSetRange)>("GxGeneSetRange")(pop, 1, 1, 0, 10, 1));

  ASSERT_EQ(0, addin<decltype(VexaOptRunSetup)>("VexaOptRunSetup")(pop, "'[Model.xlsx]Model'!$B$1"));
  EXPECT_EQ(52, addin<decltype(VexaOptAddConstraint)>("VexaOptAddConstraint")("no cell here", 0, 0));
  auto run = addin<decltype(VexaOptRun)>("VexaOptRun");
  auto construct = gx<decltype(GxPopConstructEvalOrg)>("GxPopConstructEvalOrg");
  auto giveBack = gx<decltype(GxPopReturnResult)>("GxPopReturnResult");
  double first = 0, best = -1e300, bestDecision = -1;
  for (int candidate = 0; candidate < 40; ++candidate) {
    double decision = 0;
    ASSERT_EQ(0, construct(pop, &decision, 1));
    sheet().setFormula(0, 0, "=" + std::to_string(static_cast<int>(decision)));
    int32_t iterationsRun = 0;
    ASSERT_EQ(0, run(50, 0, nullptr, kMonteCarlo, 17, 0, 0, nullptr, &iterationsRun));
    EXPECT_EQ(50, iterationsRun);
    ASSERT_TRUE(sheet().value(0, 1).isNumber());
    const double profit = sheet().value(0, 1).number();
    if (candidate == 0) first = profit;
    if (profit > best) best = profit, bestDecision = decision;
    int32_t status = 0;
    ASSERT_EQ(0, giveBack(pop, profit, nullptr, &status));
    if (status & GX_STATUS_NEW_BEST) addin<decltype(VexaOptNewBestJustFound)>("VexaOptNewBestJustFound")();
  }
  EXPECT_EQ(3, bestDecision);
  EXPECT_GT(best, first + 10);

  EXPECT_EQ(0, addin<decltype(VexaOptRunCleanup)>("VexaOptRunCleanup")(1));
  EXPECT_EQ(kProfit, sheet().formula(0, 1));
  EXPECT_EQ(0, gx<decltype(GxPopDestroy)>("GxPopDestroy")(pop));
  gx<decltype(GxFree)>("GxFree")();
}

// The stop setting steers convergence: with the widest tolerance a run of mode 1 stops at its second
// convergence check, after 200 iterations, far below its maximum.
TEST_F(OptimizerLinkTest, AConvergedRunStopsEarly) {
  ASSERT_TRUE(substitutionAvailable()) << "the add-in's formula substitution is missing";
  ASSERT_EQ(0, gx<decltype(GxInit)>("GxInit")(1, 0));
  GxPopulationHandle pop = 0;
  ASSERT_EQ(0, gx<decltype(GxPopCreate)>("GxPopCreate")(4, 1, GX_MAXIMIZE, 0, 5, &pop));
  const double start = 2;
  ASSERT_EQ(0, gx<decltype(GxPopDefineChromosome)>("GxPopDefineChromosome")(pop, 1, "recipe", 1, &start));
  ASSERT_EQ(0, addin<decltype(VexaOptRunSetup)>("VexaOptRunSetup")(pop, "'[Model.xlsx]Model'!$B$1"));
  int32_t iterationsRun = 0;
  ASSERT_EQ(
      0, addin<decltype(VexaOptRun)>("VexaOptRun")(5000, 0, nullptr, kMonteCarlo, 17, 1, 100, nullptr, &iterationsRun));
  EXPECT_EQ(200, iterationsRun);
  EXPECT_EQ(0, addin<decltype(VexaOptRunCleanup)>("VexaOptRunCleanup")(2));
  EXPECT_EQ(kProfit, sheet().formula(0, 1));
  gx<decltype(GxPopDestroy)>("GxPopDestroy")(pop);
  gx<decltype(GxFree)>("GxFree")();
}

TEST_F(OptimizerLinkTest, TheSetUpRefusesAPopulationACellOrALibraryItCannotUse) {
  ASSERT_EQ(0, gx<decltype(GxInit)>("GxInit")(1, 0));
  GxPopulationHandle pop = 0;
  ASSERT_EQ(0, gx<decltype(GxPopCreate)>("GxPopCreate")(4, 1, GX_MAXIMIZE, 0, 5, &pop));
  auto setUp = addin<decltype(VexaOptRunSetup)>("VexaOptRunSetup");
  EXPECT_EQ(1, setUp(pop + 1000, "'[Model.xlsx]Model'!$B$1")) << "no such population";
  EXPECT_EQ(52, setUp(pop, "not a cell"));
  win::writeProfileString("Directories", "System", (env_.binDirectory() / "empty").string(), env_.kestraIni());
  EXPECT_EQ(53, setUp(pop, "'[Model.xlsx]Model'!$B$1"));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(0u, boxes_.shown().back().text.find("Could not load "));
  addin<decltype(VexaOptRunCleanup)>("VexaOptRunCleanup")(2);
  gx<decltype(GxPopDestroy)>("GxPopDestroy")(pop);
  gx<decltype(GxFree)>("GxFree")();
}

// A constraint that must hold in every iteration ends the simulation at its first violation.
TEST_F(OptimizerLinkTest, AConstraintBrokenInOneIterationEndsTheRun) {
  ASSERT_TRUE(substitutionAvailable()) << "the add-in's formula substitution is missing";
  sheet().setFormula(0, 2, "=VexaUniform(0,1)-0.5");
  ASSERT_EQ(0, gx<decltype(GxInit)>("GxInit")(1, 0));
  GxPopulationHandle pop = 0;
  ASSERT_EQ(0, gx<decltype(GxPopCreate)>("GxPopCreate")(4, 1, GX_MAXIMIZE, 0, 5, &pop));
  const double start = 2;
  ASSERT_EQ(0, gx<decltype(GxPopDefineChromosome)>("GxPopDefineChromosome")(pop, 1, "recipe", 1, &start));
  ASSERT_EQ(0, addin<decltype(VexaOptRunSetup)>("VexaOptRunSetup")(pop, "'[Model.xlsx]Model'!$B$1"));
  ASSERT_EQ(0, addin<decltype(VexaOptAddConstraint)>("VexaOptAddConstraint")("'[Model.xlsx]Model'!$C$1", 0, 0));
  double result = -1;
  int32_t iterationsRun = 0;
  ASSERT_EQ(
      0, addin<decltype(VexaOptRun)>("VexaOptRun")(1000, 0, nullptr, kMonteCarlo, 17, 0, 0, &result, &iterationsRun));
  EXPECT_LT(iterationsRun, 1000) << "the run ended at the violation";
  EXPECT_EQ(0, result);
  EXPECT_EQ(0, addin<decltype(VexaOptRunCleanup)>("VexaOptRunCleanup")(0));
  gx<decltype(GxPopDestroy)>("GxPopDestroy")(pop);
  gx<decltype(GxFree)>("GxFree")();
}

}  // namespace
