// The correlation-matrix cells of a run's sampled formulas: each VexaCorrmat property becomes a VexaCDS call
// in a cell of a hidden sheet (the CDS sheet) that checks the matrix and registers it with the engine when
// the spreadsheet evaluates it; the sheet's first cell is the counter cell whose change makes them all
// evaluate again. Also the VexaCDS worksheet function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exports.h"

namespace kestra {

// Back to no CDS cell before a scan converts formulas.
void ResetCdsCells();
// Writes "=VexaCDS(items..., counter cell)" into the next CDS cell (inserting the hidden CDS sheet for the
// first one) with the references qualified by the workbook and sheet of `cellText`, and returns that cell's
// reference text; when it cannot be written, the unqualified VexaCDS call itself.
std::string MakeCdsCell(const std::string& cellText, const std::vector<std::string>& items, bool nestedCallRewritten);
// Deletes the CDS sheet of the last scan, if any.
void RemoveCdsSheet();
// "'[Book]Sheet1'!A1" of the counter cell the set-up advances; empty when there is none.
const std::string& CdsCounterCellText();

}  // namespace kestra

KESTRA_API XLOPER* VexaCDS(XLOPER* matrix, XLOPER* values, int32_t column, XLOPER* instanceId, XLOPER* counter);
