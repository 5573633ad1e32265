// What the add-in workbooks may ask the accelerator during a run: which machine and instance this
// spreadsheet is (0 the master, n + 1 worker n), and the piece and iteration it is simulating.
#pragma once

#include <cstdint>

namespace kestra {

inline constexpr int32_t kStatusNotAccelerated = 68;
inline constexpr int32_t kStatusNoSimulation = 69;

struct AcceleratorRole {
  bool simulating = false;
  bool master = false;  // of an accelerated run
  bool worker = false;
  uint32_t slaveNumber = 0;
};

// The run's position as the iteration loop keeps it.
struct PiecePosition {
  int32_t pieceFirst = 0;
  int32_t pieceEnd = 0;
  int32_t iterationsPerSimulation = 0;
  int32_t simulation = 0;
  int32_t iteration = 0;
};

// 69 outside a run, 68 in a run that is not accelerated, else 0 with the computer's name (cut to
// `nameSize` - 1 characters) and the instance number, each where a place is given.
int32_t MachineNameAndInstance(const AcceleratorRole& role, char* name, int32_t nameSize, int32_t* instance);
// The same refusals; else 0 with the piece's first iteration counted from 1, its end, and the iteration
// being simulated counted from 1 across the simulations, each where a place is given.
int32_t PieceOfSimParameters(const AcceleratorRole& role, const PiecePosition& position, int32_t* pieceStart,
                             int32_t* pieceEnd, int32_t* iteration);

}  // namespace kestra
