/*
 * Reduces the performance counter modulo 2147483647 and draws again on zero, so a seed lies
 * between 1 and 2147483646.
 */
#include "random_seed.h"

#include <vexa/win/clock.h>

namespace vxk {

int32_t RandomSeed() {
  int32_t seed;
  do {
    seed = static_cast<int32_t>(static_cast<uint64_t>(vexa::win::performanceCounter()) % 2147483647u);
  } while (seed == 0);
  return seed;
}

}  // namespace vxk
