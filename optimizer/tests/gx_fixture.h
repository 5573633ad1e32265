// The fixture of the single-process tests: the library loaded in the test's environment, and helpers
// for a budget population.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gx_api.h"

namespace gx::testing {

class GxTest : public ::testing::Test {
 protected:
  // Loads the library (after the test has written what KESTRA.INI should hold).
  GxApi& gx() {
    if (!api_) api_.emplace(env_.binDirectory());
    return *api_;
  }
  GxApi& initialised(int16_t base = 0, int16_t flags = 0) {
    EXPECT_EQ(0, gx().GxInit(base, flags));
    return gx();
  }
  // A population of n organisms with one budget chromosome starting from the given split.
  GxPopulationHandle budgetPopulation(int32_t n, int16_t goal = GX_MAXIMIZE, int32_t seed = 17,
                                      std::vector<double> start = BudgetProblem::StartingSplit()) {
    GxPopulationHandle pop = 0;
    EXPECT_EQ(0, gx().GxPopCreate(n, 1, goal, 0, seed, &pop));
    EXPECT_EQ(0, gx().GxPopDefineChromosome(pop, 0, "budgettest", static_cast<int32_t>(start.size()), start.data()));
    return pop;
  }
  // One generation and result step with the budget's return; answers the status.
  int32_t step(GxPopulationHandle pop) {
    double genes[3];
    EXPECT_EQ(0, gx().GxPopConstructEvalOrg(pop, genes, 3));
    int32_t status = -1;
    EXPECT_EQ(0, gx().GxPopReturnResult(pop, BudgetProblem::Return(genes), nullptr, &status));
    return status;
  }

  GxEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::optional<GxApi> api_;
};

}  // namespace gx::testing
