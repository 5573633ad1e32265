/*
 * Answers which machine and instance this is, and which piece and iteration is under way, purely
 * from the values passed in, with no state kept here. Both answers go through one refusal check
 * first, and a refused call writes to none of the caller's places.
 */
#include "accelerator_identity.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "communication_directory.h"

namespace kestra {
namespace {

// The order counts: outside a run the answer is 69 even for a worker.
int32_t Refusal(const AcceleratorRole& role) {
  if (!role.simulating) return kStatusNoSimulation;
  if (!role.master && !role.worker) return kStatusNotAccelerated;
  return 0;
}

}  // namespace

int32_t MachineNameAndInstance(const AcceleratorRole& role, char* name, int32_t nameSize, int32_t* instance) {
  if (int32_t status = Refusal(role)) return status;
  if (name && nameSize >= 1) {
    const std::string computer = GetComputerNameText();
    const size_t length = std::min(computer.size(), static_cast<size_t>(nameSize) - 1);
    std::memcpy(name, computer.data(), length);
    name[length] = '\0';
  }
  if (instance) *instance = role.worker ? static_cast<int32_t>(role.slaveNumber) + 1 : 0;
  return 0;
}

int32_t PieceOfSimParameters(const AcceleratorRole& role, const PiecePosition& position, int32_t* pieceStart,
                             int32_t* pieceEnd, int32_t* iteration) {
  if (int32_t status = Refusal(role)) return status;
  if (pieceStart) *pieceStart = position.pieceFirst + 1;
  if (pieceEnd) *pieceEnd = position.pieceEnd;
  // With 100 iterations per simulation, simulation 2 and iteration 5 give 100 * 2 + 5 + 1 = 206.
  if (iteration) *iteration = position.iterationsPerSimulation * position.simulation + position.iteration + 1;
  return 0;
}

}  // namespace kestra
