// A look at the vector registers' state, for the tests and the test peer. Dirty upper halves make every
// later mix of SSE and AVX code on the thread slower (a simulation's maths among it): automation must not
// leave them behind on a thread that goes on to compute.
#pragma once

#include <optional>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vexa::automation::testing {

// Whether the upper halves of the YMM registers are in use on this thread (XGETBV with ECX 1 reads the
// processor's state-in-use bits); nullopt where the processor cannot tell.
inline std::optional<bool> upperVectorHalvesInUse() {
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return std::nullopt;
  if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || !(a & (1u << 2))) return std::nullopt;
  unsigned low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
  return (low & (1u << 2)) != 0;
#else
  return std::nullopt;
#endif
}

}  // namespace vexa::automation::testing
