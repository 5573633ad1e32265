// Hands an inventory to the engine as the model description of the same set number: workbook by workbook,
// sheet by sheet, cell by cell with every input and output. The results and model programs read it there.
#pragma once

#include <cstdint>

#include "model_inventory.h"

namespace kestra {

// 0; the engine's status of the first call that failed; 44 when Esc was pressed. A failed or cancelled
// store leaves the engine's set empty.
int16_t StoreInventoryInEngine(ModelInventory& inventory, int16_t set);

}  // namespace kestra
