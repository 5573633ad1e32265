// The add-in's ties to the spreadsheet process it lives in and to the suite's other windows.
#pragma once

#include <cstdint>

namespace kestra {

bool IsResultWindowPresent();
bool IsWhatIfWindowPresent();
// True when an open document, or a sheet of an open workbook, has that sheet id.
bool IsSheetIdOpen(uint32_t sheetId);

}  // namespace kestra
