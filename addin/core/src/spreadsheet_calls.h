// Cells, references, documents and workspace switches, through the spreadsheet's macro functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <vexa/xll/xloper.h>

namespace kestra {

// A reference value to one cell of a sheet known by its id; the storage lives with the value.
struct SheetCellReference {
  XLMREF areas{};
  XLOPER value{};
  SheetCellReference(uint32_t sheetId, uint32_t row, uint32_t column) {
    areas.count = 1;
    areas.reftbl[0] = XLREF{static_cast<uint16_t>(row), static_cast<uint16_t>(row), static_cast<uint8_t>(column),
                            static_cast<uint8_t>(column)};
    value.xltype = xltypeRef;
    value.val.mref.lpmref = &areas;
    value.val.mref.idSheet = sheetId;
  }
  SheetCellReference(const SheetCellReference&) = delete;
  XLOPER* get() { return &value; }
};

// Sheet id of a sheet name ("[Book]Sheet"), or 0.
uint32_t GetSheetId(const char* sheetName);
// REFTEXT(reference, TRUE) into the buffer of `size` bytes; empty when the spreadsheet gives no text.
void GetReferenceText(const XLOPER* reference, char* buffer, std::size_t size);
// "'[Book]Sheet'!A1" or "'[Book]Sheet'!A1:B2" of a one-area reference, apostrophes in the names written
// twice; empty for anything else.
std::string FormatReferenceText(const XLOPER* reference);
// The value of the upper left cell the text names; #REF! when it names none. The caller frees it.
void GetCellValue(const char* referenceText, XLOPER* out);
// The cell's formula (or constant) as its author wrote it, whole; false (and empty) when the text names no cell
// or the host gives no text.
bool GetCellFormulaText(const char* referenceText, std::string& formula);
bool GetCellFormulaText(const char* referenceText, char* buffer, std::size_t size);
// The same for a cell whose sheet id and 0-based place are known (as a scan found it).
bool GetCellFormulaAt(uint32_t sheetId, uint32_t row, uint32_t column, const char* referenceText,
                      std::string& formula);
void SetCellFormulaText(const char* referenceText, const char* text);
// Writes an A1 formula into one cell, relative to that cell (FORMULA.CONVERT, FORMULA); when the cell does not
// take it, through the application.
void SetCellFormula(const char* referenceText, const char* formula);
// The same for a cell whose sheet id and 0-based place are known (as a scan found it): no text to resolve.
// When the id names no sheet any more, or the write fails, the cell is written through its text.
void SetCellFormulaAt(uint32_t sheetId, uint32_t row, uint32_t column, const char* referenceText, const char* formula);

// The address that the application's Range is given for the cell or range the text names ("'[Book]Sheet'!A1");
// the text itself when it names none.
std::string AddressForAutomation(const char* referenceText);

int16_t GetExcelVersion();
int16_t GetDocumentType(const char* documentName);
// index -1 loads the slot's list and gives its size, -2 frees it, 0 or more copies that name into the
// slot's name buffer (DocumentListName).
int32_t DocumentListItem(int16_t index, int slot);
const char* DocumentListName(int slot);
int16_t GetCalculationMode();
void SetCalculationMode(int16_t mode);
int16_t GetReferenceStyle();
void SetReferenceStyle(int16_t style);
int16_t GetScreenUpdating();
int16_t SetScreenUpdating(int16_t flag);
int16_t GetErrorChecking();
void SetErrorChecking(int16_t mode);
// The status bar: a text, or back to the spreadsheet with null.
void ShowStatusMessage(const char* text);

}  // namespace kestra
