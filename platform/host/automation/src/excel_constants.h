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

// Formatting: borders (edges, line styles, weights) and alignments.
inline constexpr int32_t xlNone = -4142;
inline constexpr int32_t xlContinuous = 1;
inline constexpr int32_t xlDouble = -4119;
inline constexpr int32_t xlHairline = 1;
inline constexpr int32_t xlThin = 2;
inline constexpr int32_t xlMedium = -4138;
inline constexpr int32_t xlThick = 4;
inline constexpr int32_t xlEdgeLeft = 7;
inline constexpr int32_t xlEdgeTop = 8;
inline constexpr int32_t xlEdgeBottom = 9;
inline constexpr int32_t xlEdgeRight = 10;
inline constexpr int32_t xlInsideVertical = 11;
inline constexpr int32_t xlInsideHorizontal = 12;
inline constexpr int32_t xlGeneral = 1;
inline constexpr int32_t xlLeft = -4131;
inline constexpr int32_t xlCenter = -4108;
inline constexpr int32_t xlRight = -4152;
inline constexpr int32_t xlTop = -4160;
inline constexpr int32_t xlBottom = -4107;

// The standard font size, row height (points) and column width (characters) of a sheet.
inline constexpr double StandardFontSize = 11;
inline constexpr double StandardRowHeight = 15;
inline constexpr double StandardColumnWidth = 8.43;

// Sheets of a new workbook.
inline constexpr int NewWorkbookSheets = 3;

}  // namespace vexa::excelserver
