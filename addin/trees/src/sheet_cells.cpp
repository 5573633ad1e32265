/*
 * Reads and writes single cells, or a stretch of one column, through Excel's C API. Each access
 * builds a reference to the cells and hands it to CallExcel; what comes back is copied into a
 * std::string or CellValue before FreeXloper releases it, so callers hold plain C++ data. Values,
 * texts and blanks go out through one setter based on xlSet, while formulas take another path,
 * since their references must first be rewritten for the target cell.
 */
#include "sheet_cells.h"

#include "call_excel.h"
#include "value_conversion.h"

namespace kestra {
namespace {

// A one-cell reference that lives as long as this object.
struct CellReference {
  XLMREF area{};
  XLOPER value{};
  // Columns must lie in 0..255 and rows in 0..65535: the casts would wrap others, so column 256
  // would address column 0.
  CellReference(uint32_t sheetId, int column, int row) {
    MakeRefXloper(&value, &area, sheetId, uint8_t(column), uint8_t(column), uint16_t(row), uint16_t(row));
  }
  // A copy's value would still point at the area of the object it was copied from.
  CellReference(const CellReference&) = delete;
  CellReference& operator=(const CellReference&) = delete;
};

// The whole text of a text value (counted or long), else empty.
std::string TextOf(const XLOPER& value) { return std::string(XloperTextView(&value).value_or("")); }

// With a null value xlSet gets the reference alone, which clears the cells.
void SetRange(uint32_t sheetId, int column, int firstRow, int lastRow, XLOPER* value) {
  XLMREF area{};
  XLOPER reference{}, ignored{};
  MakeRefXloper(&reference, &area, sheetId, uint8_t(column), uint8_t(column), uint16_t(firstRow), uint16_t(lastRow));
  if (value != nullptr)
    CallExcel(xlSet, &ignored, 2, &reference, value);
  else
    CallExcel(xlSet, &ignored, 1, &reference);
  FreeXloper(&ignored);
}

}  // namespace

// The result only points at the area list, so the caller must keep the list alive while the
// reference is in use.
void MakeRefXloper(XLOPER* result, XLMREF* areas, uint32_t sheetId, uint8_t firstColumn, uint8_t lastColumn,
                   uint16_t firstRow, uint16_t lastRow) {
  areas->count = 1;
  areas->reftbl[0] = XLREF{firstRow, lastRow, firstColumn, lastColumn};
  result->xltype = xltypeRef;
  result->val.mref.lpmref = areas;
  result->val.mref.idSheet = sheetId;
}

std::string GetCellText(uint32_t sheetId, int column, int row) {
  CellReference cell(sheetId, column, row);
  XLOPER text{};
  CallExcel(xlCoerce, &text, 2, &cell.value, MakeTempInt(xltypeStr));
  std::string result = TextOf(text);
  FreeXloper(&text);
  return result;
}

CellValue GetCellValue(uint32_t sheetId, int column, int row) {
  CellReference cell(sheetId, column, row);
  XLOPER value{};
  CallExcel(xlCoerce, &value, 1, &cell.value);
  CellValue result;
  switch (TypeOf(value)) {
    // Both text types come out as xltypeStr, so a reader has one text type to test.
    case xltypeStr:
    case xltypeLongStr: result.type = xltypeStr, result.text = TextOf(value); break;
    case xltypeNum: result.type = xltypeNum, result.number = value.val.num; break;
    case xltypeBool: result.type = xltypeBool, result.number = value.val.xbool ? 1 : 0; break;
    case xltypeErr: result.type = xltypeErr, result.number = value.val.err; break;
    case xltypeInt: result.type = xltypeInt, result.number = value.val.w; break;
    // A blank cell leaves the result as default-constructed.
    case xltypeNil: break;
    default: result = ErrorValue(xlerrValue); break;
  }
  FreeXloper(&value);
  return result;
}

bool CellHasFormula(uint32_t sheetId, int column, int row) {
  CellReference cell(sheetId, column, row);
  XLOPER result{};
  CallExcel(xlfGetCell, &result, 2, MakeTempNumber(48), &cell.value);
  // Any other answer, an error included, counts as no formula.
  const bool has = TypeOf(result) == xltypeBool && result.val.xbool != 0;
  FreeXloper(&result);
  return has;
}

std::string GetCellFormula(uint32_t sheetId, int column, int row) {
  CellReference cell(sheetId, column, row);
  XLOPER result{};
  CallExcel(xlfGetCell, &result, 2, MakeTempNumber(6), &cell.value);
  std::string formula = TextOf(result);
  FreeXloper(&result);
  return formula;
}

void SetCellValue(uint32_t sheetId, int column, int row, const CellValue& value) {
  XLOPER v{};
  switch (value.type) {
    case xltypeStr: SetCellText(sheetId, column, row, value.text); return;
    // Integers are written as doubles, so a cell read as xltypeInt goes back as a number.
    case xltypeNum:
    case xltypeInt: v.xltype = xltypeNum, v.val.num = value.number; break;
    case xltypeBool: v.xltype = xltypeBool, v.val.xbool = value.number != 0; break;
    case xltypeErr: v.xltype = xltypeErr, v.val.err = uint16_t(value.number); break;
    default: SetRange(sheetId, column, row, row, nullptr); return;
  }
  SetRange(sheetId, column, row, row, &v);
}

void SetCellText(uint32_t sheetId, int column, int row, const std::string& text) {
  SetRange(sheetId, column, row, row, MakeTempString(text.c_str()));
}

void ClearColumn(uint32_t sheetId, int column, int firstRow, int lastRow) {
  SetRange(sheetId, column, firstRow, lastRow, nullptr);
}

// The macro command FORMULA takes R1C1 references, so the A1 text is converted first with the cell
// as origin: "=A2" entered into A3 becomes "=R[-1]C".
void SetCellFormula(uint32_t sheetId, int column, int row, const std::string& formula) {
  CellReference cell(sheetId, column, row);
  XLOPER converted{}, ignored{};
  CallExcel(xlfFormulaConvert, &converted, 5, MakeTempString(formula.c_str()), MakeTempBool(1), MakeTempBool(0),
            MakeTempMissing(), &cell.value);
  // A formula that cannot be converted gives no text and leaves the cell as it was.
  if (XloperTextView(&converted)) CallExcel(xlcFormula, &ignored, 2, &converted, &cell.value);
  FreeXloper(&ignored);
  FreeXloper(&converted);
}

CellValue NumberValue(double x) {
  CellValue v;
  v.type = xltypeNum;
  v.number = x;
  return v;
}

CellValue ErrorValue(int code) {
  CellValue v;
  v.type = xltypeErr;
  v.number = code;
  return v;
}

}  // namespace kestra
