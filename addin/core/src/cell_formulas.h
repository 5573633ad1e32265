// The working formulas of a run: before it, every cell with inputs gets the formula the scan built for it
// (its index markers numbered as the engine will know the inputs); after it, or when a set-up fails, exactly
// the cells written get the user's formula back.
#pragma once

#include <cstdint>

#include "model_inventory.h"

namespace kestra {

// True once the calculation mode is manual (the scan sets it at its start; the formula writers set manual
// mode once); whoever restores the calculation mode reads it.
extern bool ManualCalculationFlag;
// Set by VexaCDS when it has shown an error in a correlation matrix.
extern bool CorrelationErrorFlag;

// Working formulas longer than this are not written.
inline constexpr std::size_t kMaxWorkingFormula = 1024;
// The longest formula the host takes, which the call layer carries whole (as a long text past 255).
inline constexpr std::size_t kMaxCarriedFormula = 8192;
// The character that opens an index marker: it is followed by the input's creation index in decimal.
inline constexpr char kIndexMarker = '\x01';

void ReplaceIndexMarker(InventoryCell& cell, int32_t creationIndex, int32_t finalIndex);
// 0, or 44 when Esc was pressed, a formula was too long or a correlation matrix was rejected.
int16_t InitialiseAllCellFormulas(ModelInventory& inventory);
int16_t InitialiseCellFormula(InventoryCell& cell, bool& written);
// Writes the user's formula back into every cell whose working formula stands in it; never fails.
void RestoreAllCellFormulas(ModelInventory& inventory);
void RestoreCellFormula(InventoryCell& cell);

}  // namespace kestra
