// The vector registers' state as Qt's D-Bus code leaves it. Its string hashing uses 256-bit AES instructions
// on processors that have them and returns without clearing the registers' upper halves; until they are
// cleared, every mix of SSE and AVX code on the thread runs markedly slower (the maths of a simulation among
// it: half as fast again has been measured).
#pragma once

namespace vexa::automation {

// Clears the upper halves of the vector registers, where the processor has them. For the boundary between
// Qt's code and ours on a thread that goes on to compute: the compiler keeps nothing there across calls.
inline void clearUpperVectorHalves() {
#if defined(__x86_64__)
  static const bool hasAvx = __builtin_cpu_supports("avx");
  if (hasAvx) asm volatile("vzeroupper");
#endif
}

}  // namespace vexa::automation
