/*
 * Passes a name from one call to a later one by slot number; a name still waiting when the ring
 * returns to its slot is overwritten.
 */
#include "communication_ring.h"

#include <utility>

namespace vxkmodel {

int CommunicationRing::Store(std::string name) {
  const int slot = next_;
  slots_[static_cast<std::size_t>(slot - 1)] = std::move(name);
  next_ = slot == kSlots ? 1 : slot + 1;
  return slot;
}

std::string CommunicationRing::Take(int slot) {
  if (slot < 1 || slot > kSlots) return {};
  return std::exchange(slots_[static_cast<std::size_t>(slot - 1)], std::string());
}

}  // namespace vxkmodel
