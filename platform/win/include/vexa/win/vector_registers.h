// The vector registers' upper halves, which some libraries' vector code returns with in use: Qt's D-Bus
// string hashing (256-bit AES instructions), ISA-L's inflate and its checksum. Until they are cleared, every
// later mix of SSE and AVX code on the thread runs markedly slower (the compiled formulas' SSE code and a
// simulation's maths among it: half as fast again, and two to three times as slow, have been measured).
#pragma once

namespace vexa::win {

// Clears the upper halves of the vector registers, where the processor has them. For the boundary between
// such a library's code and ours on a thread that goes on to compute: the compiler keeps nothing there
// across calls.
inline void clearUpperVectorHalves() {
#if defined(__x86_64__)
  // The processor's features read here first: a library's start-up may come before they are.
  static const bool hasAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
  if (hasAvx) asm volatile("vzeroupper");
#endif
}

}  // namespace vexa::win
