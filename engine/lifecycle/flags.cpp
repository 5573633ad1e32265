// One-word flags of the instance, the real-time update handshake and the simulation settings that the
// results program shows and edits. Each accessor has its own rule for when it stores.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "engine_mutexes.h"
#include "instance_table.h"
#include "real_time_state.h"
#include "vxk/lifecycle.h"

namespace vxk {
namespace {

// Status of the accessors that report success as 0: no record is attached, or a required pointer
// is null.
constexpr int16_t kParameterError = 1;

// Runs `operation` on the attached record; `refused` without one.
template <typename Result, typename Operation>
Result OnAttached(Result refused, Operation operation) {
  // The record is looked up anew on each call, and the instance argument of the exports plays no
  // part in it. The type of `refused` fixes the result type, which is why callers write int16_t{0}
  // rather than 0.
  EngineInstanceState* state = AttachedInstance();
  return state ? operation(*state) : refused;
}

// A 16-bit flag stored when `set` is exactly 1.
int16_t SetOnOne(int16_t EngineInstanceState::*field, int16_t set, int16_t value) {
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) {
    // Any other `set`, 2 or -1 for example, just reads. A result of 0 can mean a cleared flag or
    // no attached record.
    if (set == 1) s.*field = value;
    return s.*field;
  });
}

// A byte flag stored as 0 or 1 when the value is 0 or more; the flag before the call.
int16_t SetBooleanWhenNotNegative(uint8_t EngineInstanceState::*field, int16_t value) {
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) {
    // Taken before the store, so a caller can put the old flag back later. With the flag at 0, a
    // value of 5 stores 1 and returns 0; a following -1 stores nothing and returns 1.
    int16_t before = s.*field ? 1 : 0;
    if (value >= 0) s.*field = value != 0;
    return before;
  });
}

// The zone offset in whole hours: the hour of noon, 1 January 1970, in universal time less its hour in
// local time.
int32_t ZoneHours() {
  // Noon leaves room for the local hour to move either way within the same day. Five hours behind
  // universal time the local hour is 7, giving 5; one hour ahead it is 13, giving -1. The offset
  // of this one day serves for all dates, whatever daylight saving applies to them.
  std::time_t noon = 43200;
  std::tm local{};
  localtime_r(&noon, &local);
  return 12 - local.tm_hour;
}

// Serial dates count days in the whole part and hold the time of day in the fraction; this is the
// day number of 1 January 1970.
constexpr double kSerialDateOf1970 = 25569.0;

double ToSerialDate(int32_t seconds) {
  // Shifts to local time before dividing into days. With an offset of 5, 43200 seconds become
  // 25200, or 0.2917 of a day, so the result is 25569.2917: seven in the morning.
  return (static_cast<double>(seconds) - ZoneHours() * 3600.0) / 86400.0 + kSerialDateOf1970;
}

int32_t FromSerialDate(double serial) {
  // The reverse of ToSerialDate, with the same offset added instead of subtracted.
  double seconds = ZoneHours() * 3600.0 + (serial - kSerialDateOf1970) * 86400.0;
  // The clamp must come before the cast, because converting a double outside the range of int32_t
  // is undefined. A date too far ahead becomes INT32_MAX.
  return static_cast<int32_t>(std::clamp(std::trunc(seconds), double{INT32_MIN}, double{INT32_MAX}));
}

// Mode 0 stores the value pointed at into the field, any other mode reads the field; a null pointer skips.
template <typename T>
void StoreOrRead(int16_t mode, EngineInstanceState& s, T EngineInstanceState::*field, T* value) {
  // Lets a caller transfer some values of a group and leave the others alone.
  if (!value) return;
  if (mode == 0)
    s.*field = *value;
  else
    *value = s.*field;
}

}  // namespace

int16_t SetRealTimeResultsState(EngineInstanceState& state, int16_t value) {
  // Held across the test of the old state and the store, so that two callers cannot both decide on
  // the same old value.
  NamedMutexLock lock("VXK_RealTimeResultsState mutex", MutexScope::Instance);
  if (!lock.held()) return 0;  // as without an instance: no update asked for
  // A negative value reads. The value 2 is taken only while the state is 1: if the state has gone
  // back to 0 in the meantime, a late 2 changes nothing and the caller gets 0 back.
  if (value >= 0 && (value != 2 || state.realTimeResultsState == 1)) {
    state.realTimeResultsState = value;
    // Sent for every accepted value, even one equal to the old state.
    SignalHandshakeChange();
  }
  return state.realTimeResultsState;
}

}  // namespace vxk

using namespace vxk;

int16_t VXK4_BusyFlag(int32_t, int16_t value) {
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) {
    // A negative value reads, and storing the value already there sends no signal.
    if (value >= 0 && s.busyFlag != value) {
      s.busyFlag = value;
      SignalHandshakeChange();
    }
    return s.busyFlag;
  });
}
// The short forms pass 0 as the instance, which is enough because the record comes from the
// attachment.
int16_t VXK_BusyFlag(int16_t value) { return VXK4_BusyFlag(0, value); }

int16_t VXK4_StopSimulation(int32_t, int16_t set, int16_t value) {
  const int16_t stop = SetOnOne(&EngineInstanceState::stopRequested, set, value);
  // Follows the store, so that whoever reacts to the signal finds the new value. A plain read
  // sends none.
  if (set == 1) SignalHandshakeChange();
  return stop;
}
int16_t VXK_StopSimulation(int16_t set, int16_t value) { return VXK4_StopSimulation(0, set, value); }

int16_t VXK4_StartMacroFlag(int32_t, int16_t set, int16_t value) {
  return SetOnOne(&EngineInstanceState::startMacroFlag, set, value);
}
int16_t VXK_StartMacroFlag(int16_t set, int16_t value) { return VXK4_StartMacroFlag(0, set, value); }

int16_t VXK4_ConvgTestDone(int32_t, int16_t set, int16_t value) {
  return SetOnOne(&EngineInstanceState::convergenceTestDone, set, value);
}
int16_t VXK_ConvgTestDone(int16_t set, int16_t value) { return VXK4_ConvgTestDone(0, set, value); }

int16_t VXK4_AddinLoaded(int32_t, int16_t set, int16_t value) {
  return SetOnOne(&EngineInstanceState::addinLoaded, set, value);
}
int16_t VXK_AddinLoaded(int16_t set, int16_t value) { return VXK4_AddinLoaded(0, set, value); }

int16_t VXK4_ScreenUpdateFlag(int32_t, int16_t set, int16_t value) {
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) {
    // Any positive `set` stores here, not just 1.
    if (set > 0) s.screenUpdateFlag = value;
    return s.screenUpdateFlag;
  });
}
int16_t VXK_ScreenUpdateFlag(int16_t set, int16_t value) { return VXK4_ScreenUpdateFlag(0, set, value); }

int16_t VXK4_123SaveOutputFlag(int32_t, uint16_t value) {
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) {
    // 65535, which is -1 in 16 bits, is the reading call. Values from 32768 to 65534 are stored
    // but come back negative: 40000 returns as -25536.
    if (value < 65535) s.hostSaveOutputFlag = static_cast<int16_t>(value);
    return s.hostSaveOutputFlag;
  });
}
int16_t VXK_123SaveOutputFlag(uint16_t value) { return VXK4_123SaveOutputFlag(0, value); }

int16_t VXK4_SetSampleDuringSimulationMode(int32_t, int16_t mode) {
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) {
    // Returns the mode before the call, as the running flags below do, but keeps the number as
    // given instead of reducing it to 0 or 1.
    int16_t before = s.sampleDuringSimulationMode;
    if (mode >= 0) s.sampleDuringSimulationMode = mode;
    return before;
  });
}
int16_t VXK_SetSampleDuringSimulationMode(int16_t mode) { return VXK4_SetSampleDuringSimulationMode(0, mode); }

int16_t VXK4_SetVexaOptimizerRunning(int32_t, int16_t value) {
  return SetBooleanWhenNotNegative(&EngineInstanceState::optimizerRunning, value);
}
int16_t VXK_SetVexaOptimizerRunning(int16_t value) { return VXK4_SetVexaOptimizerRunning(0, value); }

int16_t VXK4_SetVexaAcceleratorRunning(int32_t, int16_t value) {
  return SetBooleanWhenNotNegative(&EngineInstanceState::acceleratorRunning, value);
}
int16_t VXK_SetVexaAcceleratorRunning(int16_t value) { return VXK4_SetVexaAcceleratorRunning(0, value); }

int16_t VXK4_SetVexa4Running(int32_t, int16_t value) {
  // The flag behind this export is modelInfoKept.
  return SetBooleanWhenNotNegative(&EngineInstanceState::modelInfoKept, value);
}

void VXK4_SetSimRunning(int32_t, int16_t flag) {
  // Stores the flag as given, with no value reserved for reading. The 0 after the comma is there
  // because OnAttached needs a result to return.
  OnAttached(0, [&](EngineInstanceState& s) { return s.simulationRunning = flag, 0; });
}
void VXK_SetSimRunning(int16_t flag) { VXK4_SetSimRunning(0, flag); }

void VXK4_SetNumInputs(int32_t, int32_t n) {
  // Both counts are kept equal here; the getter below reads inputCount.
  OnAttached(0, [&](EngineInstanceState& s) { return s.atFunctionCount = s.inputCount = n, 0; });
}
void VXK_SetNumAtFunc(int32_t inst, int16_t n) { VXK4_SetNumInputs(inst, n); }

int32_t VXK4_GetNumInputs(int32_t) {
  return OnAttached(int32_t{0}, [](EngineInstanceState& s) { return s.inputCount; });
}
// Capped before narrowing, so 40000 inputs are reported as 32767 and not as a negative number.
int16_t VXK_GetNumAtFunc(int32_t inst) { return static_cast<int16_t>(std::min(VXK4_GetNumInputs(inst), 32767)); }

// Returns the running flag, not a status. Without an attached record it returns 0 and leaves both
// targets untouched.
int16_t VXK4_GetSimStats(int32_t, int32_t* simulation, int32_t* iteration) {
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) {
    if (simulation) *simulation = s.currentSimulation;
    if (iteration) *iteration = s.currentIteration;
    return s.simulationRunning;
  });
}
int16_t VXK_GetSimStats(int32_t inst, int16_t* simulation, int32_t* iteration) {
  // Starts at 0 so that the simulation number is defined even without a record; the iteration
  // target then keeps its old content.
  int32_t wide = 0;
  int16_t running = VXK4_GetSimStats(inst, &wide, iteration);
  if (simulation) *simulation = static_cast<int16_t>(std::min(wide, 32767));
  return running;
}

int16_t VXK4_SetSimStats(int32_t, int32_t simulation, int32_t iteration) {
  // Stores both numbers unchecked and, like the getter, returns the running flag.
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) {
    s.currentSimulation = simulation;
    s.currentIteration = iteration;
    return s.simulationRunning;
  });
}
int16_t VXK_SetSimStats(int32_t inst, int16_t simulation, int32_t iteration) {
  return VXK4_SetSimStats(inst, simulation, iteration);
}

int16_t VXK4_ExcelWindowsChangedHwnd(int32_t, int16_t mode, int32_t* hwnd) {
  return OnAttached(kParameterError, [&](EngineInstanceState& s) {
    if (!hwnd) return kParameterError;
    // Mode 0 stores first and then hands the same value back; any other mode overwrites the
    // caller's value with the stored one.
    if (mode == 0) s.excelWindowsChangedHwnd = *hwnd;
    *hwnd = s.excelWindowsChangedHwnd;
    return int16_t{0};
  });
}

int16_t VXK4_GetNumInputsWithSavedSamples(int32_t, int32_t* n) {
  return OnAttached(kParameterError, [&](EngineInstanceState& s) {
    // A null pointer is no error here: the call still returns 0.
    if (n) *n = s.savedInputCount;
    return int16_t{0};
  });
}

int16_t VXK4_RealTimeResultsState(int32_t, int16_t value) {
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) { return SetRealTimeResultsState(s, value); });
}

int32_t VXK4_RealTimeResultsFreq(int32_t, int32_t value) {
  return OnAttached(int32_t{0}, [&](EngineInstanceState& s) {
    // A mutex of its own, separate from that of the real-time state, which makes the comparison
    // and the store one step.
    NamedMutexLock lock("VXK_RealTimeResultsFreq mutex", MutexScope::Instance);
    if (!lock.held()) return int32_t{0};  // as without an instance: no real-time updates
    // A negative value reads; an unchanged frequency sends no signal.
    if (value >= 0 && s.realTimeResultsFreq != value) {
      s.realTimeResultsFreq = value;
      SignalHandshakeChange();
    }
    return s.realTimeResultsFreq;
  });
}

int16_t VXK4_SetGetSimulationParameters(int32_t, int16_t mode, int32_t* simulations, int32_t* simulation,
                                        int32_t* iterations, int32_t* iteration, int32_t* strata) {
  return OnAttached(kParameterError, [&](EngineInstanceState& s) {
    // One mode applies to all five values, and null pointers pick out which take part. To change
    // just the iteration count, pass mode 0 and null for the other four. Values are stored without
    // a range check.
    StoreOrRead(mode, s, &EngineInstanceState::simulationCount, simulations);
    StoreOrRead(mode, s, &EngineInstanceState::currentSimulation, simulation);
    StoreOrRead(mode, s, &EngineInstanceState::iterationCount, iterations);
    StoreOrRead(mode, s, &EngineInstanceState::currentIteration, iteration);
    StoreOrRead(mode, s, &EngineInstanceState::strataCount, strata);
    return int16_t{0};
  });
}

int16_t VXK4_SetGetSimulationSamplingType(int32_t, int16_t mode, int32_t* type) {
  return OnAttached(kParameterError, [&](EngineInstanceState& s) {
    StoreOrRead(mode, s, &EngineInstanceState::runSamplingMode, type);
    return int16_t{0};
  });
}

int16_t VXK4_SetGetSimulationSeed(int32_t, int16_t mode, int32_t* seed, int32_t* fixed) {
  return OnAttached(kParameterError, [&](EngineInstanceState& s) {
    // The seed and its fixed flag are independent: storing one with null for the other leaves that
    // other as it was.
    StoreOrRead(mode, s, &EngineInstanceState::runSeed, seed);
    StoreOrRead(mode, s, &EngineInstanceState::runSeedFixed, fixed);
    return int16_t{0};
  });
}

int16_t VXK4_SetGetSimulationSaveInputSamplesMode(int32_t, int16_t mode, int32_t* value) {
  return OnAttached(kParameterError, [&](EngineInstanceState& s) {
    StoreOrRead(mode, s, &EngineInstanceState::saveInputSamplesMode, value);
    return int16_t{0};
  });
}

// Setting keeps the time of day, so that a time read and written back stays the same.
int16_t VXK4_SetGetSimulationTimesInVbFormat(int32_t, int16_t mode, double* start, double* end) {
  return OnAttached(kParameterError, [&](EngineInstanceState& s) {
    if (mode == 0) {
      // Fractions of a second are dropped, since the record keeps whole seconds.
      if (start) s.runStartTime = FromSerialDate(*start);
      if (end) s.runEndTime = FromSerialDate(*end);
    } else {
      // The caller receives local time, while the record stays in seconds of universal time.
      if (start) *start = ToSerialDate(s.runStartTime);
      if (end) *end = ToSerialDate(s.runEndTime);
    }
    return int16_t{0};
  });
}
