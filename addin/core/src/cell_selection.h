// Showing the user where the model is: VexaSelectInputsAndOutputs scans the active sheet, the active
// workbook or every open workbook for cells whose formulas hold the asked kinds of the system's functions,
// selects those cells sheet by sheet and activates one of those sheets. It keeps nothing and tells the
// engine nothing.
#pragma once

#include <cstdint>

#include "exports.h"

namespace kestra {

// Bits of `kinds`.
inline constexpr uint32_t kSelectInputs = 1;
inline constexpr uint32_t kSelectOutputs = 2;
inline constexpr uint32_t kSelectStatistics = 4;
inline constexpr uint32_t kSelectResultsGraphs = 8;

// Scopes.
inline constexpr int16_t kSelectActiveSheet = 0;
inline constexpr int16_t kSelectActiveWorkbook = 1;

}  // namespace kestra

// 0, the first non-zero code of the scan or of a cell's check, or 12 when a sheet's selection could not be
// built; `cellCount` (when not null) receives the number of cells found.
KESTRA_API int16_t VexaSelectInputsAndOutputs(uint32_t kinds, int16_t scope, uint32_t* cellCount);
