// The numbers of the Excel object model that clients pass and read.
#pragma once

#include <cstdint>

namespace vexa::excelserver {

// Run-time error 1004, the code of every failure of the object model's own methods.
inline constexpr int32_t ObjectModelError = int32_t(0x800A03EC);
// Error values in cells travel as error variants 0x800A0000 + 2000 + the error's number (#N/A: 2042).
inline constexpr int32_t CellErrorBase = int32_t(0x800A0000) + 2000;

inline constexpr int32_t xlCalculationAutomatic = -4105;
inline constexpr int32_t xlCalculationManual = -4135;
inline constexpr int32_t xlCalculationSemiautomatic = 2;

inline constexpr int32_t xlMaximized = -4137;
inline constexpr int32_t xlMinimized = -4140;
inline constexpr int32_t xlNormal = -4143;

inline constexpr int32_t xlSheetVisible = -1;
inline constexpr int32_t xlSheetHidden = 0;
inline constexpr int32_t xlSheetVeryHidden = 2;

inline constexpr int32_t xlA1 = 1;
inline constexpr int32_t xlR1C1 = -4150;

inline constexpr int32_t xlAutoOpen = 1;
inline constexpr int32_t xlAutoClose = 2;

inline constexpr int32_t xlWBATWorksheet = -4167;

// Workbook.FileFormat.
inline constexpr int32_t xlCSV = 6;
inline constexpr int32_t xlOpenXMLWorkbook = 51;
inline constexpr int32_t xlOpenXMLWorkbookMacroEnabled = 52;
inline constexpr int32_t xlOpenXMLAddIn = 55;
inline constexpr int32_t xlOpenDocumentSpreadsheet = 60;
inline constexpr int32_t xlAddIn = 18;
inline constexpr int32_t xlWorkbookNormal = -4143;

// Sheets of a new workbook.
inline constexpr int NewWorkbookSheets = 3;

}  // namespace vexa::excelserver
