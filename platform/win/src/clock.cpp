#include "vexa/win/clock.h"

#include <ctime>

namespace vexa::win {
namespace {

int64_t nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

// The boot-time clock counts suspended time too, as the Windows tick count does.
uint32_t tickCount() { return static_cast<uint32_t>(static_cast<uint64_t>(nanoseconds(CLOCK_BOOTTIME) / 1'000'000)); }

int64_t performanceCounter() { return nanoseconds(CLOCK_MONOTONIC); }

int64_t performanceFrequency() { return 1'000'000'000; }

}  // namespace vexa::win
