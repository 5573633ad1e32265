// Populations shared between real processes: each child loads the library itself, as a separate program
// would; the test process never loads it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "gx_api.h"

namespace gx::testing {
namespace {

using vexa::win::testing::ChildProcess;
using Channel = ChildProcess::Channel;

// A child's failed check ends it with the line number as a code (so that the parent can say which).
// clang-format off
#define CHILD_CHECK(condition)        \
  do {                                \
    if (!(condition)) return 1 + __LINE__ % 250; \
  } while (0)
// clang-format on

constexpr int kChildDone = 0;

// The population handle travels through the library's own shared scratch slot 0.
void ShareHandle(GxApi& gx, GxPopulationHandle pop) { gx.GxWriteTempData(0, &pop, sizeof pop); }
// The slot holds one handle, the last one shared, so a child may read it only after the sharing
// child has written it. The handle stays 0 if the read stores nothing.
GxPopulationHandle SharedHandle(GxApi& gx) {
  GxPopulationHandle pop = 0;
  gx.GxReadTempData(0, &pop, sizeof pop);
  return pop;
}

// Needs a library that counts from 0, since the chromosome is named as 0. A return of 0 stands for
// either failure. The fixed seed 5 makes runs repeatable.
GxPopulationHandle CreateBudgetPopulation(GxApi& gx, int32_t n) {
  GxPopulationHandle pop = 0;
  std::vector<double> start = BudgetProblem::StartingSplit();
  if (gx.GxPopCreate(n, 1, GX_MAXIMIZE, 0, 5, &pop) != 0) return 0;
  if (gx.GxPopDefineChromosome(pop, 0, "budgettest", 3, start.data()) != 0) return 0;
  return pop;
}

// The buffer holds exactly the 3 genes that CreateBudgetPopulation defines. The && keeps a result
// from being returned for an organism that was not built.
bool Step(GxApi& gx, GxPopulationHandle pop) {
  double genes[3];
  return gx.GxPopConstructEvalOrg(pop, genes, 3) == 0 &&
         gx.GxPopReturnResult(pop, BudgetProblem::Return(genes), nullptr, nullptr) == 0;
}

// Ends a child's use of the library as a program's end would: the process detach runs.
void Unload(std::optional<GxApi>& gx) {
  // GxFree has to come first, since the reset destroys the object it is called through. The
  // caller's optional is empty afterwards and must not be used again.
  gx->GxFree();
  gx.reset();
}

class ProcessesTest : public ::testing::Test {
 protected:
  GxEnvironment env_;
};

// The three processes overlap in a fixed order. The stepper reaches the population before the
// definer ends, so the heap keeps a holder, and the destroyer runs while the stepper waits.
// Releasing the definer earlier could let the heap go with it.
TEST_F(ProcessesTest, APopulationIsDefinedSteppedAndDestroyedByThreeProcesses) {
  ChildProcess definer([&](Channel& channel) {
    GxApi gx(env_.binDirectory());
    CHILD_CHECK(gx.GxInit(0, 0) == 0);
    GxPopulationHandle pop = CreateBudgetPopulation(gx, 10);
    CHILD_CHECK(pop != 0);
    CHILD_CHECK(gx.GxPopSetOwnerTask(pop, 0) == 0);  // outlives this process
    ShareHandle(gx, pop);
    channel.notifyParent();
    CHILD_CHECK(channel.awaitParent());
    return kChildDone;
  });
  ASSERT_TRUE(definer.awaitChild());

  ChildProcess stepper([&](Channel& channel) {
    std::optional<GxApi> gx(std::in_place, env_.binDirectory());
    CHILD_CHECK(gx->GxInit(0, 0) == 0);
    GxPopulationHandle pop = SharedHandle(*gx);
    CHILD_CHECK(gx->GxPopGetOrganismCount(pop) == 10);
    channel.notifyParent();
    CHILD_CHECK(channel.awaitParent());  // the definer has gone
    for (int trial = 0; trial < 600; ++trial) CHILD_CHECK(Step(*gx, pop));
    double best = 0;
    CHILD_CHECK(gx->GxOrgGetResult(pop, GX_ORG_BEST, &best, nullptr, nullptr, nullptr) == 0);
    CHILD_CHECK(best == BudgetProblem::BestReturn());
    channel.notifyParent();
    CHILD_CHECK(channel.awaitParent());  // the destroyer has been
    CHILD_CHECK(gx->GxPopIsValid(pop) == 0);
    Unload(gx);
    return kChildDone;
  });
  ASSERT_TRUE(stepper.awaitChild());
  definer.notifyChild();
  EXPECT_EQ(kChildDone, definer.wait());
  stepper.notifyChild();
  ASSERT_TRUE(stepper.awaitChild(std::chrono::seconds(60)));

  ChildProcess destroyer([&](Channel&) {
    GxApi gx(env_.binDirectory());
    // This child counts from 1, unlike the other two, so the population defined from base 0 is
    // number 1 to it.
    CHILD_CHECK(gx.GxInit(1, 0) == 0);
    CHILD_CHECK(gx.GxGetPopCount() == 1);
    GxPopulationHandle pop = 0;
    CHILD_CHECK(gx.GxGetNthPopHandle(1, &pop) == 0);
    // The trial count belongs to the population, so the 600 trials run by the stepper are visible
    // in this process.
    CHILD_CHECK(gx.GxPopGetTotalTrialCount(pop) == 600);
    CHILD_CHECK(gx.GxPopDestroy(pop) == 0);
    CHILD_CHECK(gx.GxGetPopCount() == 0);
    return kChildDone;
  });
  EXPECT_EQ(kChildDone, destroyer.wait());
  stepper.notifyChild();
  EXPECT_EQ(kChildDone, stepper.wait());
}

// The survivor attaches and reads the handle before the lock is taken, then goes on once the
// holder is dead. Its calls must get past the abandoned lock instead of waiting on it for good.
TEST_F(ProcessesTest, AProcessKilledWhileHoldingTheLockLeavesTheLibraryUsable) {
  ChildProcess holder([&](Channel& channel) {
    GxApi gx(env_.binDirectory());
    CHILD_CHECK(gx.GxInit(0, 0) == 0);
    GxPopulationHandle pop = CreateBudgetPopulation(gx, 6);
    CHILD_CHECK(pop != 0);
    for (int trial = 0; trial < 20; ++trial) CHILD_CHECK(Step(gx, pop));
    ShareHandle(gx, pop);
    channel.notifyParent();
    CHILD_CHECK(channel.awaitParent());
    // Taken and never released. The sleep keeps the process alive with the lock until the kill; 30
    // seconds caps its life should no kill arrive.
    gx.GxLockDll();
    channel.notifyParent();
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return kChildDone;
  });
  ASSERT_TRUE(holder.awaitChild());

  ChildProcess survivor([&](Channel& channel) {
    GxApi gx(env_.binDirectory());
    CHILD_CHECK(gx.GxInit(0, 0) == 0);
    GxPopulationHandle pop = SharedHandle(gx);
    CHILD_CHECK(gx.GxPopGetTotalTrialCount(pop) == 20);
    channel.notifyParent();
    CHILD_CHECK(channel.awaitParent());  // the holder died with the lock
    for (int trial = 0; trial < 50; ++trial) CHILD_CHECK(Step(gx, pop));
    // The 20 trials of the dead process and the 50 made here must add up to 70. Creating and
    // destroying a larger population then shows that more than stepping still works.
    CHILD_CHECK(gx.GxPopGetTotalTrialCount(pop) == 70);
    GxPopulationHandle more = CreateBudgetPopulation(gx, 200);
    CHILD_CHECK(more != 0);
    CHILD_CHECK(gx.GxPopDestroy(more) == 0);
    CHILD_CHECK(gx.GxPopDestroy(pop) == 0);
    return kChildDone;
  });
  ASSERT_TRUE(survivor.awaitChild());
  holder.notifyChild();
  // This second signal comes after GxLockDll; a kill before it could strike a process that does
  // not hold the lock yet. SIGKILL leaves no chance to clean up, and the wait must report 128 + 9
  // = 137.
  ASSERT_TRUE(holder.awaitChild());
  holder.kill(SIGKILL);
  EXPECT_EQ(128 + SIGKILL, holder.wait());
  survivor.notifyChild();
  EXPECT_EQ(kChildDone, survivor.wait());
}

TEST_F(ProcessesTest, AnEndingProcessTakesItsOwnPopulationsAlong) {
  ChildProcess owner([&](Channel& channel) {
    std::optional<GxApi> gx(std::in_place, env_.binDirectory());
    CHILD_CHECK(gx->GxInit(0, 0) == 0);
    GxPopulationHandle mine = CreateBudgetPopulation(*gx, 4);
    GxPopulationHandle handedOver = CreateBudgetPopulation(*gx, 4);
    CHILD_CHECK(mine != 0 && handedOver != 0);
    // Owner 0 detaches this population from the ending process. The other one keeps its owner and
    // must vanish with it, so the count falls from 2 to 1.
    CHILD_CHECK(gx->GxPopSetOwnerTask(handedOver, 0) == 0);
    ShareHandle(*gx, handedOver);
    channel.notifyParent();
    CHILD_CHECK(channel.awaitParent());
    Unload(gx);
    return kChildDone;
  });
  ASSERT_TRUE(owner.awaitChild());
  ChildProcess other([&](Channel& channel) {
    GxApi gx(env_.binDirectory());
    CHILD_CHECK(gx.GxGetPopCount() == 2);
    // This child never calls GxInit: loading the library is enough to count as a user, which makes
    // 2 with the owner and 1 after it has left.
    CHILD_CHECK(gx.GxGetUsageCount() == 2);
    CHILD_CHECK(gx.GxPopGetOrganismCount(SharedHandle(gx)) == 4);  // reaches, and so holds, its heap
    channel.notifyParent();
    CHILD_CHECK(channel.awaitParent());
    CHILD_CHECK(gx.GxGetUsageCount() == 1);
    CHILD_CHECK(gx.GxGetPopCount() == 1);
    GxPopulationHandle left = 0;
    CHILD_CHECK(gx.GxGetNthPopHandle(0, &left) == 0);
    CHILD_CHECK(left == SharedHandle(gx));
    CHILD_CHECK(gx.GxPopGetOrganismCount(left) == 4);
    return kChildDone;
  });
  ASSERT_TRUE(other.awaitChild());
  owner.notifyChild();
  EXPECT_EQ(kChildDone, owner.wait());
  other.notifyChild();
  EXPECT_EQ(kChildDone, other.wait());
}

// A handle whose heap array has gone (its last holder ended) fails the call with a report; the calling
// program goes on.
TEST_F(ProcessesTest, AHandleWhoseHeapIsGoneFailsWithoutEndingTheProcess) {
  constexpr int kWentOn = 42;
  ChildProcess caller([&](Channel& channel) {
    vexa::win::testing::ScriptedMessageBoxes boxes;
    GxApi gx(env_.binDirectory());
    gx.GxSetDebugMode(GX_DEBUG_GUARDS);  // no GxInit: this process maps no heap array before the call
    channel.notifyParent();
    CHILD_CHECK(channel.awaitParent());
    GxPopulationHandle pop = SharedHandle(gx);
    CHILD_CHECK(pop != 0);
    CHILD_CHECK(gx.GxPopGetOrganismCount(pop) == GX_ERR_BAD_POPULATION_HANDLE);
    auto shown = boxes.shown();
    CHILD_CHECK(!shown.empty() && shown[0].caption == "Fatal Error");
    CHILD_CHECK(shown[0].text.find("Mapping error on handle") == 0);
    return kWentOn;
  });
  // The caller loads the library before the creator starts, so scratch slot 0 still has a user
  // when the creator ends. Having mapped no heap, it does not keep the population's heap alive.
  ASSERT_TRUE(caller.awaitChild());
  ChildProcess creator([&](Channel&) {
    GxApi gx(env_.binDirectory());
    CHILD_CHECK(gx.GxInit(0, 0) == 0);
    GxPopulationHandle pop = CreateBudgetPopulation(gx, 4);
    CHILD_CHECK(pop != 0);
    // Without an owner the population is not destroyed by its creator's end, as it would be in the
    // test above; its heap just loses its last holder.
    CHILD_CHECK(gx.GxPopSetOwnerTask(pop, 0) == 0);
    ShareHandle(gx, pop);
    return kChildDone;
  });
  ASSERT_EQ(kChildDone, creator.wait());
  caller.notifyChild();
  EXPECT_EQ(kWentOn, caller.wait());
}

}  // namespace
}  // namespace gx::testing

namespace gx::testing {
namespace {

// The grouping method numbers its groups in a set that must follow the population into other processes.
TEST_F(ProcessesTest, AGroupingPopulationDefinedByAnEndedProcessKeepsItsGroups) {
  const double start[] = {7, 7, 9, 4, 7, 9};
  ChildProcess definer([&](Channel& channel) {
    GxApi gx(env_.binDirectory());
    CHILD_CHECK(gx.GxInit(0, 0) == 0);
    GxPopulationHandle pop = 0;
    CHILD_CHECK(gx.GxPopCreate(8, 1, GX_MAXIMIZE, 0, 3, &pop) == 0);
    CHILD_CHECK(gx.GxPopDefineChromosome(pop, 0, "grouping", 6, start) == 0);
    CHILD_CHECK(gx.GxPopSetOwnerTask(pop, 0) == 0);  // outlives this process
    ShareHandle(gx, pop);
    channel.notifyParent();
    CHILD_CHECK(channel.awaitParent());
    return kChildDone;
  });
  ASSERT_TRUE(definer.awaitChild());

  ChildProcess stepper([&](Channel& channel) {
    GxApi gx(env_.binDirectory());
    // GxInit maps the existing heap arrays, so it must run before the definer is released. Reading
    // the handle from the scratch slot would hold nothing.
    CHILD_CHECK(gx.GxInit(0, 0) == 0);
    GxPopulationHandle pop = SharedHandle(gx);
    channel.notifyParent();
    CHILD_CHECK(channel.awaitParent());  // the definer has gone
    CHILD_CHECK(gx.GxChrSetMutationMode(pop, 0, 0, 0.7) == 0);
    std::set<std::vector<double>> organisms;
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<double> genes(6);
      CHILD_CHECK(gx.GxPopConstructEvalOrg(pop, genes.data(), 6) == 0);
      // No group may die out: however the genes change, the labels 7, 9 and 4 must still occur at
      // least once.
      for (double label : {7.0, 9.0, 4.0}) CHILD_CHECK(std::find(genes.begin(), genes.end(), label) != genes.end());
      organisms.insert(genes);
      // The score gives selection a direction: the starting genes earn 7 * 3 + 9 = 30, while label
      // 9 at both ends earns 36.
      CHILD_CHECK(gx.GxPopReturnResult(pop, genes[0] * 3 + genes[5], nullptr, nullptr) == 0);
    }
    // The set drops duplicates, so a method that merely copied the starting genes would leave 1
    // entry after 200 trials.
    CHILD_CHECK(organisms.size() > 20);  // the method did mutate here
    CHILD_CHECK(gx.GxPopDestroy(pop) == 0);
    return kChildDone;
  });
  ASSERT_TRUE(stepper.awaitChild());
  definer.notifyChild();
  EXPECT_EQ(kChildDone, definer.wait());
  stepper.notifyChild();
  EXPECT_EQ(kChildDone, stepper.wait());
}

}  // namespace
}  // namespace gx::testing
