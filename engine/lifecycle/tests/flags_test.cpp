// The set-or-get rule of every one-word accessor, from one table.
#include <functional>
#include <string>

#include "engine_core_stand_in.h"
#include "vxk/lifecycle.h"

namespace vxk::testing {
namespace {

using Flags = InProcessEngineTest;

// One call of an accessor: its arguments, what it returns and what the field holds afterwards.
struct Step {
  // A value of 1 stores in the accessors that take this argument; what other values do differs
  // from one accessor to the next, which is why the steps try several.
  int16_t set;  // the set or mode argument (unused by accessors that take only a value)
  int16_t value;
  // Kept apart from `field` because some accessors return the word as it was before the call.
  int16_t returns;
  int16_t field;
};

struct Accessor {
  std::string name;
  std::function<int16_t(int16_t set, int16_t value)> call;
  std::function<int16_t(const EngineInstanceState&)> field;
  std::vector<Step> steps;  // in order, from a zeroed record
};

// The two overloads bring the record's one-byte and two-byte words to one type for the table. A
// wider field matches neither exactly and makes the call ambiguous, so it fails to compile.
int16_t Read(uint8_t value) { return value; }
int16_t Read(int16_t value) { return value; }

#define FIELD(name) [](const EngineInstanceState& s) { return Read(s.name); }

// Steps build on the word the step before left: BusyFlag stores 5, reads it back with -1, then
// stores 0. StopSimulation stores for set 1 and ignores 2, while ScreenUpdateFlag stores for both.
// The optimizer flag returns the earlier word and keeps any positive value as 1, so storing 5
// returns 0 and leaves 1.
TEST_F(Flags, EveryAccessorStoresExactlyByItsRule) {
  // clang-format off
  const Accessor accessors[] = {
      {"BusyFlag", [](int16_t, int16_t v) { return VXK4_BusyFlag(0, v); }, FIELD(busyFlag),
       {{0, 5, 5, 5}, {0, -1, 5, 5}, {0, 0, 0, 0}}},
      {"StopSimulation", [](int16_t s, int16_t v) { return VXK4_StopSimulation(0, s, v); }, FIELD(stopRequested),
       {{1, 7, 7, 7}, {2, 3, 7, 7}, {0, 3, 7, 7}, {-1, 3, 7, 7}, {1, 0, 0, 0}}},
      {"StartMacroFlag", [](int16_t s, int16_t v) { return VXK4_StartMacroFlag(0, s, v); }, FIELD(startMacroFlag),
       {{1, 4, 4, 4}, {2, 9, 4, 4}, {0, 9, 4, 4}}},
      {"ConvgTestDone", [](int16_t s, int16_t v) { return VXK4_ConvgTestDone(0, s, v); }, FIELD(convergenceTestDone),
       {{1, 1, 1, 1}, {0, 0, 1, 1}, {1, 0, 0, 0}}},
      {"AddinLoaded", [](int16_t s, int16_t v) { return VXK4_AddinLoaded(0, s, v); }, FIELD(addinLoaded),
       {{1, 1, 1, 1}, {3, 0, 1, 1}}},
      {"ScreenUpdateFlag", [](int16_t s, int16_t v) { return VXK4_ScreenUpdateFlag(0, s, v); }, FIELD(screenUpdateFlag),
       {{1, 6, 6, 6}, {2, 8, 8, 8}, {0, 1, 8, 8}, {-2, 1, 8, 8}}},
      {"123SaveOutputFlag", [](int16_t, int16_t v) { return VXK4_123SaveOutputFlag(0, static_cast<uint16_t>(v)); },
       FIELD(hostSaveOutputFlag), {{0, 3, 3, 3}, {0, -1, 3, 3}, {0, -2, -2, -2}}},  // 65535 reads, 65534 stores
      {"SetSampleDuringSimulationMode", [](int16_t, int16_t v) { return VXK4_SetSampleDuringSimulationMode(0, v); },
       FIELD(sampleDuringSimulationMode), {{0, 2, 0, 2}, {0, -1, 2, 2}, {0, 0, 2, 0}}},  // returns the mode before
      {"SetVexaOptimizerRunning", [](int16_t, int16_t v) { return VXK4_SetVexaOptimizerRunning(0, v); },
       FIELD(optimizerRunning), {{0, 5, 0, 1}, {0, -1, 1, 1}, {0, 0, 1, 0}}},
      {"SetVexaAcceleratorRunning", [](int16_t, int16_t v) { return VXK4_SetVexaAcceleratorRunning(0, v); },
       FIELD(acceleratorRunning), {{0, 1, 0, 1}, {0, -3, 1, 1}, {0, 0, 1, 0}}},
      {"SetVexa4Running", [](int16_t, int16_t v) { return VXK4_SetVexa4Running(0, v); }, FIELD(modelInfoKept),
       {{0, 2, 0, 1}, {0, -1, 1, 1}}},
      {"RealTimeResultsState", [](int16_t, int16_t v) { return VXK4_RealTimeResultsState(0, v); },
       FIELD(realTimeResultsState),
       // a pause is taken only while the windows are up to date
       {{0, 3, 3, 3}, {0, 2, 3, 3}, {0, 1, 1, 1}, {0, 2, 2, 2}, {0, -1, 2, 2}, {0, 0, 0, 0}}},
  };
  // clang-format on
  for (const Accessor& accessor : accessors) {
    // Assigned in place, so the attached pointer stays valid while the next accessor starts from
    // zero.
    state() = EngineInstanceState{};
    for (const Step& step : accessor.steps) {
      SCOPED_TRACE(accessor.name + " set " + std::to_string(step.set) + " value " + std::to_string(step.value));
      EXPECT_EQ(accessor.call(step.set, step.value), step.returns);
      EXPECT_EQ(accessor.field(state()), step.field);
    }
  }
}

TEST_F(Flags, TheOlderAliasesActOnTheAttachedInstance) {
  VXK_BusyFlag(3);
  EXPECT_EQ(state().busyFlag, 3);
  VXK_StopSimulation(1, 1);
  EXPECT_EQ(VXK4_StopSimulation(0, 0, 0), 1);
  VXK4_SetNumInputs(0, 40000);
  EXPECT_EQ(state().atFunctionCount, 40000);
  EXPECT_EQ(VXK4_GetNumInputs(0), 40000);
  // 40000 doesn't fit in 16 bits. The older getter stops at 32767, where a plain cast would give
  // 40000 - 65536 = -25536.
  EXPECT_EQ(VXK_GetNumAtFunc(0), 32767);
  // Both generations of setter write the same field, so the newer getter sees the 12.
  VXK_SetNumAtFunc(0, 12);
  EXPECT_EQ(VXK4_GetNumInputs(0), 12);
}

TEST_F(Flags, SimulationCountersAndSettings) {
  VXK4_SetSimRunning(0, 1);
  EXPECT_EQ(VXK4_SetSimStats(0, 40000, 12), 1);
  int32_t simulation = 0, iteration = 0;
  // A null pointer is skipped, so a caller can ask for one counter alone.
  EXPECT_EQ(VXK4_GetSimStats(0, &simulation, nullptr), 1);
  EXPECT_EQ(simulation, 40000);
  int16_t narrow = 0;
  VXK_GetSimStats(0, &narrow, &iteration);
  // The older call has a 16-bit simulation counter, limited to 32767 like the input count, but
  // gives the iteration in full.
  EXPECT_EQ(narrow, 32767);
  EXPECT_EQ(iteration, 12);

  int32_t simulations = 3, iterations = 100, strata = 0;
  // Mode 0 copies from the pointers into the record; the call with mode 1 below copies the other
  // way.
  VXK4_SetGetSimulationParameters(0, 0, &simulations, nullptr, &iterations, nullptr, nullptr);
  EXPECT_EQ(state().simulationCount, 3);
  EXPECT_EQ(state().currentSimulation, 40000);  // a null pointer leaves its field
  state().strataCount = 50;
  VXK4_SetGetSimulationParameters(0, 1, nullptr, nullptr, nullptr, nullptr, &strata);
  EXPECT_EQ(strata, 50);

  int32_t seed = 99, fixed = 1, type = 3, save = 1;
  VXK4_SetGetSimulationSeed(0, 0, &seed, &fixed);
  VXK4_SetGetSimulationSamplingType(0, 0, &type);
  VXK4_SetGetSimulationSaveInputSamplesMode(0, 0, &save);
  EXPECT_EQ(state().runSeed, 99);
  EXPECT_EQ(state().runSeedFixed, 1);
  EXPECT_EQ(state().runSamplingMode, 3);
  EXPECT_EQ(state().saveInputSamplesMode, 1);
  // Cleared so that the values expected below can come only from the record.
  seed = fixed = type = save = 0;
  // Mode 7 reads just as mode 1 does above.
  VXK4_SetGetSimulationSeed(0, 7, &seed, &fixed);
  VXK4_SetGetSimulationSamplingType(0, 7, &type);
  VXK4_SetGetSimulationSaveInputSamplesMode(0, 7, &save);
  EXPECT_EQ(seed, 99);
  EXPECT_EQ(fixed, 1);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(save, 1);

  int32_t hwnd = 77;
  VXK4_ExcelWindowsChangedHwnd(0, 0, &hwnd);
  hwnd = 0;
  VXK4_ExcelWindowsChangedHwnd(0, 1, &hwnd);
  EXPECT_EQ(hwnd, 77);
  EXPECT_EQ(VXK4_RealTimeResultsFreq(0, 250), 250);
  // A negative frequency reads the word and leaves the 250 in place.
  EXPECT_EQ(VXK4_RealTimeResultsFreq(0, -1), 250);
}

TEST_F(Flags, RunTimesConvertToSerialDatesAndBack) {
  // The conversion goes by local time, so the zone is pinned to keep the expected values the same
  // on any machine; tzset makes the C library take up the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  state().runStartTime = 0;
  // Three and a half days after the epoch. The epoch, 1 January 1970, is serial date 25569, so the
  // end reads 25569 + 3.5 = 25572.5.
  state().runEndTime = 86400 * 3 + 43200;
  double start = 0, end = 0;
  VXK4_SetGetSimulationTimesInVbFormat(0, 1, &start, &end);
  EXPECT_DOUBLE_EQ(start, 25569.0);
  EXPECT_DOUBLE_EQ(end, 25572.5);
  // A quarter of a day is 21600 whole seconds, so the fraction survives being stored as a time in
  // seconds.
  end = 45000.25;
  VXK4_SetGetSimulationTimesInVbFormat(0, 0, nullptr, &end);
  double back = 0;
  VXK4_SetGetSimulationTimesInVbFormat(0, 1, nullptr, &back);
  EXPECT_DOUBLE_EQ(back, 45000.25);

  // POSIX zone strings count hours west of universal time, hence the minus sign for east. The
  // stored start is still 0, which reads there as two in the morning, 2/24 of a day later.
  setenv("TZ", "XXX-2", 1);  // two hours east of universal time
  tzset();
  VXK4_SetGetSimulationTimesInVbFormat(0, 1, &start, nullptr);
  EXPECT_DOUBLE_EQ(start, 25569.0 + 2.0 / 24);
}

TEST_F(Flags, PerProcessWords) {
  // The 4 is given out once: the next call with 0 returns it, and the one after that returns 0.
  EXPECT_EQ(VXK4_Check123Pause(4), 0);
  EXPECT_EQ(VXK4_Check123Pause(0), 4);
  EXPECT_EQ(VXK4_Check123Pause(0), 0);
  int32_t a = 1, b = 2, c = 3;
  VXK4_SavePoint(1, &a, &b, &c);
  a = b = c = 0;
  // Mode 1 stored the three values through the newer name; the older name reads the same ones with
  // mode 0.
  VXK_SavePoint(0, &a, &b, &c);
  // Weighted so that one sum checks values and order: 1 + 2 * 10 + 3 * 100 = 321, while swapped
  // values would give another total.
  EXPECT_EQ(a + b * 10 + c * 100, 321);
  EXPECT_EQ(VXK4_GetMode(), 1);
}

}  // namespace
}  // namespace vxk::testing
