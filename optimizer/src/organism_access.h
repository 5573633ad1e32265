// A caller's organism number checked for the exports that read or change an organism.
#pragma once

#include <gxlib/gxlib32.h>

#include "population.h"

namespace gx {

// The slot of an organism that exists, or GX_ERR_BAD_ORGANISM_NUMBER / GX_ERR_ORGANISM_DOES_NOT_EXIST.
inline int32_t ExistingSlot(const Population& pop, int32_t organism) {
  std::optional<int32_t> slot = SlotOf(pop, organism);
  if (!slot) return GX_ERR_BAD_ORGANISM_NUMBER;
  if (!pop.slot(*slot).exists) return GX_ERR_ORGANISM_DOES_NOT_EXIST;
  return *slot;
}

// Sets gene g of chromosome c; a changed value makes the organism's result never calculated.
inline void SetGene(const Population& pop, int32_t slot, int32_t c, int32_t g, double value) {
  double* genes = pop.genes(slot, c);
  if (!genes || genes[g] == value) return;
  genes[g] = value;
  SetNeverCalculated(pop.slot(slot).result);
}

}  // namespace gx
