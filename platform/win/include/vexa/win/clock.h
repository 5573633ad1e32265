// Clocks: the Windows tick count and performance counter.
#pragma once

#include <cstdint>

#include "vexa/win/export.h"

namespace vexa::win {

// Milliseconds since the system started, in 32 bits: wraps after about 49.7 days, so compare ticks by
// unsigned difference (now - then).
VEXA_WIN_API uint32_t tickCount();

// A monotonic high-resolution count and its frequency (counts per second).
VEXA_WIN_API int64_t performanceCounter();
VEXA_WIN_API int64_t performanceFrequency();

}  // namespace vexa::win
