// Single cells of a sheet named by its id, 0-based column and row: the reads and writes of the diagram
// description sheets and of the table sheets.
#pragma once

#include <cstdint>
#include <string>

#include <vexa/xll/xloper.h>

#include "influence_diagram.h"

namespace kestra {

// A reference value to the rectangle, into the caller's value and area list.
void MakeRefXloper(XLOPER* result, XLMREF* areas, uint32_t sheetId, uint8_t firstColumn, uint8_t lastColumn,
                   uint16_t firstRow, uint16_t lastRow);

// The cell coerced to text; empty when it gives no text.
std::string GetCellText(uint32_t sheetId, int column, int row);
// The cell's value coerced without a type: texts, numbers, booleans, errors, integers and blanks as they
// are, anything else #VALUE!.
CellValue GetCellValue(uint32_t sheetId, int column, int row);
bool CellHasFormula(uint32_t sheetId, int column, int row);
// The cell's formula text; empty when none comes.
std::string GetCellFormula(uint32_t sheetId, int column, int row);

void SetCellValue(uint32_t sheetId, int column, int row, const CellValue& value);
void SetCellText(uint32_t sheetId, int column, int row, const std::string& text);
// Clears the cells of a column from `firstRow` to `lastRow`.
void ClearColumn(uint32_t sheetId, int column, int firstRow, int lastRow);
// Enters an A1 formula into the cell, its references relative to that cell.
void SetCellFormula(uint32_t sheetId, int column, int row, const std::string& formula);

CellValue NumberValue(double x);
CellValue ErrorValue(int code);

}  // namespace kestra
