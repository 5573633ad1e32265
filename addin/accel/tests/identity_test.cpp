// What the add-in workbooks are told about the accelerated run they are in.
#include <gtest/gtest.h>

#include <cstring>

#include "accelerator_identity.h"
#include "communication_directory.h"

namespace kestra {
namespace {

TEST(AcceleratorIdentity, OutsideARunOrInARunNotAcceleratedNothingIsTold) {
  const struct {
    AcceleratorRole role;
    int32_t status;
  } cases[] = {
      {{false, true, false, 0}, kStatusNoSimulation},
      {{false, false, true, 2}, kStatusNoSimulation},
      {{true, false, false, 0}, kStatusNotAccelerated},
  };
  for (const auto& c : cases) {
    char name[8] = "unset";
    int32_t instance = -7, start = -7, end = -7, iteration = -7;
    EXPECT_EQ(MachineNameAndInstance(c.role, name, sizeof name, &instance), c.status);
    EXPECT_EQ(PieceOfSimParameters(c.role, {10, 20, 100, 1, 15}, &start, &end, &iteration), c.status);
    EXPECT_STREQ(name, "unset");
    EXPECT_EQ(instance, -7);
    EXPECT_EQ(start, -7);
  }
}

TEST(AcceleratorIdentity, TheMasterIsInstanceZeroAWorkerItsNumberPlusOne) {
  const std::string computer = GetComputerNameText();
  char name[256] = "";
  int32_t instance = -1;
  ASSERT_EQ(MachineNameAndInstance({true, true, false, 0}, name, sizeof name, &instance), 0);
  EXPECT_EQ(name, computer);
  EXPECT_EQ(instance, 0);
  ASSERT_EQ(MachineNameAndInstance({true, false, true, 3}, nullptr, 0, &instance), 0);
  EXPECT_EQ(instance, 4);
  // The name is cut to the place given, and a place of no size is left alone.
  char shortName[3] = "xy";
  ASSERT_EQ(MachineNameAndInstance({true, false, true, 3}, shortName, 3, nullptr), 0);
  EXPECT_EQ(std::string(shortName), computer.substr(0, 2));
  char untouched[2] = "z";
  ASSERT_EQ(MachineNameAndInstance({true, false, true, 3}, untouched, 0, nullptr), 0);
  EXPECT_STREQ(untouched, "z");
}

TEST(AcceleratorIdentity, ThePieceAndTheIterationCountFromOneAcrossSimulations) {
  int32_t start = 0, end = 0, iteration = 0;
  // Iteration 15 of simulation 1 with 100 iterations per simulation: the run's 116th.
  ASSERT_EQ(PieceOfSimParameters({true, false, true, 0}, {110, 120, 100, 1, 15}, &start, &end, &iteration), 0);
  EXPECT_EQ(start, 111);
  EXPECT_EQ(end, 120);
  EXPECT_EQ(iteration, 116);
  EXPECT_EQ(PieceOfSimParameters({true, true, false, 0}, {0, 5, 5, 0, 0}, nullptr, nullptr, &iteration), 0);
  EXPECT_EQ(iteration, 1);
}

}  // namespace
}  // namespace kestra
