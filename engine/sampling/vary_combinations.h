// The combination generator of the multi-way vary table, shared by its exports and the what-if step.
#pragma once

#include <cstdint>
#include <span>

#include "instance_state.h"

namespace vxk {

// Advances chosen (groupSize entry indices) to the next groupSize-combination of entries in lexicographic
// order, or to the first one when combinationsTaken is 0, and counts it in combinationsTaken. Returns the
// product of the steps of the chosen entries (capped at 2^31 - 1), or -1 when there is no such
// combination (the table is empty, the group larger than the table, or the combinations are used up).
int32_t NextVaryCombination(std::span<const VaryMultiEntry> entries, int32_t groupSize, int32_t& combinationsTaken,
                            int32_t* chosen);

}  // namespace vxk
