// Operator sets: the combinations of a chromosome's added operators that it switches between, credited
// with the progress made while each was in force and later drawn by weight.
#pragma once

#include <cstdint>

#include "population.h"

namespace gx {

void InitOperatorSets(const Population& pop, int32_t c);
void FreeOperatorSets(const Population& pop, int32_t c);
// Sends StopUsing to every operator in use on c and clears the in-use flags.
void StopOperatorsInUse(const Population& pop, int32_t c);
// Switches c's set when due; GX_ERR_NOT_ENOUGH_MEMORY when not even one set can be stored.
int16_t UpdateOperatorSet(const Population& pop, int32_t c);

}  // namespace gx
