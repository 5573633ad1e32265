/*
 * Cuts a range of iterations at simulation boundaries and hands each run to a callback, the buffer
 * position moving on through one variable after another.
 */
#include "piece_transfer.h"

#include <algorithm>

namespace kestra {

int16_t ForEachPieceRun(int32_t first, int32_t end, int32_t variables, int32_t iterationsPerSimulation, float* buffer,
                        const PieceRunCall& call) {
  if (iterationsPerSimulation <= 0) return 0;
  float* at = buffer;
  for (int32_t variable = 0; variable < variables; ++variable) {
    for (int32_t start = first; start < end;) {
      const int32_t simulation = start / iterationsPerSimulation;
      // With 100 iterations per simulation, [150, 320) gives indexes 50-99, 0-99 and 0-19 of
      // simulations 1, 2 and 3.
      const int32_t runEnd = std::min(end, (simulation + 1) * iterationsPerSimulation);
      const int16_t status =
          call(simulation, variable, start % iterationsPerSimulation, (runEnd - 1) % iterationsPerSimulation, at);
      if (status != 0) return status;
      at += runEnd - start;
      start = runEnd;
    }
  }
  return 0;
}

}  // namespace kestra
