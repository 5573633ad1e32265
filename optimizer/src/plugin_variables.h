// The variables that solving methods and operators keep per chromosome.
#pragma once

#include "records.h"

namespace gx {

// Clears every long slot of every owner on the chromosome, freeing the blocks they own.
void ClearPluginLongs(const ChromosomeRecord& chromosome);

}  // namespace gx
