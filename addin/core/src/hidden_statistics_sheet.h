// The hidden statistics sheet of a workbook, "[Book]VexaStatsDataHiddenSheet": the statistics cache written
// at the end of a run, so that the statistics functions still answer after the workbook was closed and
// opened again. A1 holds 0, B1 the row after the last record, C1 the number of records; the records follow
// from D1 cell after cell, 256 to a row: a formula giving the source cell's address, the number of values,
// the values in iteration order.
#pragma once

#include <cstdint>
#include <string>

#include "containers.h"
#include "statistics_cache.h"

namespace kestra {

inline constexpr const char* kHiddenSheetName = "VexaStatsDataHiddenSheet";

// The cell of an address "'[Book]Sheet'!$B$7" (apostrophes and dollar signs optional; a range counts by
// its first cell); false when the sheet is not open or the text names no cell.
bool CellKeyOfAddress(std::string address, StatisticsKey* key);
// The hidden sheet's full name for the workbook of a sheet, and its sheet id (0 when it does not exist).
uint32_t GetHiddenSheetName(uint32_t sheetId, std::string* name);
// Appends to the cache the stored values of the source cell as a record of simulation 0; false when the
// workbook's hidden sheet holds none.
bool LoadRecordFromHiddenSheet(const StatisticsKey& source);
// Writes the cache's records, starting from each unidentified source, to the hidden sheets of their
// workbooks, creating a sheet where there is none; the active sheet stays active.
void WriteStatisticsToHiddenSheets(GrowableArray& cache);

}  // namespace kestra
