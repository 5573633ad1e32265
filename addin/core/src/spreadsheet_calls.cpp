/*
 * Wraps the spreadsheet's C API for callers that name cells by address text or by sheet id, row
 * and column. On the C API road an address text first goes through TextToReference, and the cell
 * is touched only when that yields a reference. Formula reads take one road, automation or
 * GET.CELL, while formula writes try the C API first and turn to automation when it does not take
 * them. XLOPERs filled by a call are freed before the function returns, except results handed to
 * the caller and the two document lists, which stay loaded between calls.
 */
#include "spreadsheet_calls.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "addin_state.h"
#include "call_excel.h"
#include "host_automation.h"
#include "reference_text.h"
#include "value_conversion.h"

namespace kestra {
namespace {

bool IsReference(const XLOPER& value) { return TypeOf(value) == xltypeRef || TypeOf(value) == xltypeSRef; }

// TEXTREF(text, TRUE) of the text as written, else of a copy with the apostrophes of its sheet part written
// twice: callers hold both forms ("'[Book]Bob''s Data'!B2" from the scan, "'[Book]Bob's Data'!B2" from a
// normalized address). The caller frees the result; #REF! when neither names a cell.
void TextToReference(const char* referenceText, XLOPER* result) {
  *result = XLOPER{};
  for (const std::string& text : {std::string(referenceText), QuoteReferenceText(referenceText)}) {
    // Drops the first form's failed answer before the second call writes over it; on the first
    // pass the XLOPER is still empty.
    FreeXloper(result);
    CallExcel(xlfTextref, result, 2, MakeTempString(text.c_str()), MakeTempBool(1));
    if (IsReference(*result)) return;
  }
  FreeXloper(result);
  result->xltype = xltypeErr;
  result->val.err = xlerrRef;
}

// From version 8 on the host's application object reads a cell's formula, of any length and as written; an
// older host, or one that serves no application object (a run without automation), answers GET.CELL(6).
bool FormulasThroughApplication() { return Addin().excelVersion >= 8 && ApplicationConnected(); }

// GET.CELL(6): the cell's formula, or its constant as text.
bool FormulaByGetCell(XLOPER* reference, std::string& formula) {
  XLOPER text{};
  CallExcel(xlfGetCell, &text, 2, MakeTempInt(6), reference);
  const std::optional<std::string_view> whole = XloperTextView(&text);
  // The view does not own its characters, so they are copied before the XLOPER is freed. Without
  // text the string stays as it was, which is why callers clear it first.
  if (whole) formula = *whole;
  FreeXloper(&text);
  return whole.has_value();
}

// FORMULA.CONVERT of the A1 formula to R1C1 relative to the cell, then FORMULA; true when the cell took it.
bool WriteConvertedFormula(XLOPER* reference, const char* formula) {
  XLOPER converted{};
  // FORMULA reads references in R1C1 style, so the A1 text is converted relative to the target:
  // "=A1" meant for B2 becomes "=R[-1]C[-1]".
  CallExcel(xlfFormulaConvert, &converted, 5, MakeTempString(formula), MakeTempBool(1), MakeTempBool(0),
            MakeTempMissing(), reference);
  bool written = false;
  if (const auto r1c1 = XloperTextView(&converted)) {
    XLOPER result{};
    // The copy into a std::string supplies the terminating null that a view does not promise.
    CallExcel(xlcFormula, &result, 2, MakeTempString(std::string(*r1c1).c_str()), reference);
    // Only a TRUE answer counts as written; FALSE or an error value sends the callers to their
    // next way of writing.
    written = TypeOf(result) == xltypeBool && result.val.xbool != 0;
    FreeXloper(&result);
  }
  FreeXloper(&converted);
  return written;
}

int16_t WorkspaceShort(int16_t item) {
  XLOPER result{};
  CallExcel(xlfGetWorkspace, &result, 1, MakeTempInt(item));
  const int16_t value = XloperToShort(&result);
  FreeXloper(&result);
  return value;
}

// One listing kept between calls: the array the spreadsheet returned, whether it still has to be
// freed, and the name read last.
struct DocumentList {
  XLOPER array{};
  bool loaded = false;
  char name[256] = {};
};
// Slot 0 lists the open documents, slot 1 the sheets of the document whose name was last read into
// slot 0.
DocumentList documentLists[2];

}  // namespace

// The id sits in the multi-area form of a reference, so the type is checked before that union
// member is read; 0 means no such sheet was found.
uint32_t GetSheetId(const char* sheetName) {
  XLOPER result{};
  CallExcel(xlSheetId, &result, 1, MakeTempString(sheetName));
  const uint32_t id = TypeOf(result) == xltypeRef ? result.val.mref.idSheet : 0;
  FreeXloper(&result);
  return id;
}

void GetReferenceText(const XLOPER* reference, char* buffer, std::size_t size) {
  if (size > 0) buffer[0] = '\0';
  XLOPER result{};
  CallExcel(xlfReftext, &result, 2, const_cast<XLOPER*>(reference), MakeTempBool(1));
  XloperToCString(&result, buffer, size);
  FreeXloper(&result);
}

// Builds the A1 address itself from the reference's bounds. A reference of several areas, or one
// without an area table, gives an empty string.
std::string FormatReferenceText(const XLOPER* reference) {
  const XLREF* area = nullptr;
  if (TypeOf(*reference) == xltypeSRef) {
    area = &reference->val.sref.ref;
  } else if (TypeOf(*reference) == xltypeRef && reference->val.mref.lpmref != nullptr &&
             reference->val.mref.lpmref->count == 1) {
    area = &reference->val.mref.lpmref->reftbl[0];
  }
  if (area == nullptr) return {};
  XLOPER sheet{};
  CallExcel(xlSheetNm, &sheet, 1, const_cast<XLOPER*>(reference));
  char sheetName[256] = "";
  XloperToCString(&sheet, sheetName, sizeof sheetName);
  FreeXloper(&sheet);
  // XLREF rows count from 0, so rwFirst 4 is written as row 5.
  const auto cell = [](int16_t column, int32_t row) { return ColumnLetters(column) + std::to_string(row + 1); };
  // Inside the quoted sheet part an apostrophe has to be doubled: [Book]Bob's Data becomes
  // '[Book]Bob''s Data'!.
  std::string text = "'" + DoubledApostrophes(sheetName) + "'!" + cell(area->colFirst, area->rwFirst);
  if (area->rwFirst != area->rwLast || area->colFirst != area->colLast) text += ":" + cell(area->colLast, area->rwLast);
  return text;
}

// The result is preset to #REF! without freeing what it held, so the caller passes an XLOPER that
// owns nothing and frees it afterwards.
void GetCellValue(const char* referenceText, XLOPER* out) {
  out->xltype = xltypeErr;
  out->val.err = xlerrRef;
  XLOPER reference{};
  TextToReference(referenceText, &reference);
  if (IsReference(reference)) CallExcel(xlfGetCell, out, 2, MakeTempInt(5), &reference);
  FreeXloper(&reference);
}

// Resolving the text and formatting it again gives both apostrophe forms the same address. Text
// that names no single area is passed on as written.
std::string AddressForAutomation(const char* referenceText) {
  XLOPER reference{};
  TextToReference(referenceText, &reference);
  std::string address = IsReference(reference) ? FormatReferenceText(&reference) : std::string();
  FreeXloper(&reference);
  return address.empty() ? std::string(referenceText) : address;
}

// The road is chosen once: a failed automation read is not repeated through GET.CELL.
bool GetCellFormulaText(const char* referenceText, std::string& formula) {
  if (FormulasThroughApplication()) return GetCellFormulaByAutomation(referenceText, formula);
  formula.clear();
  XLOPER reference{};
  TextToReference(referenceText, &reference);
  const bool got = IsReference(reference) && FormulaByGetCell(&reference, formula);
  FreeXloper(&reference);
  return got;
}

// On the GET.CELL road the cell is addressed by its numbers, which saves resolving the text;
// referenceText serves automation only.
bool GetCellFormulaAt(uint32_t sheetId, uint32_t row, uint32_t column, const char* referenceText,
                      std::string& formula) {
  if (FormulasThroughApplication()) return GetCellFormulaByAutomation(referenceText, formula);
  formula.clear();
  SheetCellReference cell(sheetId, row, column);
  return FormulaByGetCell(cell.get(), formula);
}

bool GetCellFormulaText(const char* referenceText, char* buffer, std::size_t size) {
  std::string formula;
  const bool got = GetCellFormulaText(referenceText, formula);
  // A formula longer than the buffer is cut to size - 1 characters, and the answer still tells
  // only whether the read succeeded.
  if (size > 0) std::snprintf(buffer, size, "%s", formula.c_str());
  return got;
}

// Unlike SetCellFormula, this hands the text to FORMULA unconverted, so references in it must
// already be in R1C1 style, and a refusal is not reported.
void SetCellFormulaText(const char* referenceText, const char* text) {
  XLOPER reference{};
  TextToReference(referenceText, &reference);
  if (IsReference(reference)) {
    XLOPER result{};
    CallExcel(xlcFormula, &result, 2, MakeTempString(text), &reference);
    FreeXloper(&result);
  }
  FreeXloper(&reference);
}

void SetCellFormula(const char* referenceText, const char* formula) {
  XLOPER reference{};
  TextToReference(referenceText, &reference);
  const bool written = IsReference(reference) && WriteConvertedFormula(&reference, formula);
  FreeXloper(&reference);
  // Automation gets the original A1 formula, both when the address did not resolve and when
  // conversion or FORMULA failed.
  if (!written) SetCellFormulaByAutomation(referenceText, formula);  // nothing more without a connection
}

void SetCellFormulaAt(uint32_t sheetId, uint32_t row, uint32_t column, const char* referenceText, const char* formula) {
  SheetCellReference cell(sheetId, row, column);
  // The fallback resolves the address text and tries the converted write once more before it
  // reaches automation.
  if (!WriteConvertedFormula(cell.get(), formula)) SetCellFormula(referenceText, formula);
}

int16_t GetExcelVersion() {
  XLOPER result{};
  CallExcel(xlfGetWorkspace, &result, 1, MakeTempInt(2));
  int16_t version = 5;
  if (TypeOf(result) == xltypeStr) {
    char text[256];
    XloperToCString(&result, text, sizeof text);
    // The version comes as text and atoi stops at the first character that is no digit, so "11.0"
    // gives 11. The preset 5 stands when no text comes back.
    version = static_cast<int16_t>(std::atoi(text));
  }
  FreeXloper(&result);
  return version;
}

int16_t GetDocumentType(const char* documentName) {
  XLOPER result{};
  CallExcel(xlfGetDocument, &result, 2, MakeTempInt(3), MakeTempString(documentName));
  const int16_t type = XloperToShort(&result);
  FreeXloper(&result);
  return type;
}

// The index doubles as a command: -1 loads the slot and answers the item count, -2 frees it, and 0
// and up read one item into the slot's name. Reading an item answers 0 whether or not it exists;
// the name tells the difference.
int32_t DocumentListItem(int16_t index, int slot) {
  DocumentList& list = documentLists[slot];
  if (index == -1) {
    if (list.loaded) FreeXloper(&list.array);
    list.array = {};
    if (slot == 0)
      CallExcel(xlfDocuments, &list.array, 1, MakeTempInt(1));
    else
      CallExcel(xlfGetWorkbook, &list.array, 2, MakeTempInt(1), MakeTempString(documentLists[0].name));
    // Set even when the answer is no array, so the next load or release frees it.
    list.loaded = true;
    if (TypeOf(list.array) != xltypeMulti) return 0;
    return list.array.val.array.rows * list.array.val.array.columns;
  }
  if (index == -2) {
    if (list.loaded) FreeXloper(&list.array);
    list.array = {};
    list.loaded = false;
    return 0;
  }
  // Emptied first, so an index past the end leaves "" rather than the previous name: a 2 by 3
  // array has items 0 to 5, and 6 gives "".
  list.name[0] = '\0';
  if (!list.loaded || TypeOf(list.array) != xltypeMulti) return 0;
  if (index >= list.array.val.array.rows * list.array.val.array.columns) return 0;
  XloperToCString(&list.array.val.array.lparray[index], list.name, sizeof list.name);
  return 0;
}

// Points into the slot's own buffer, which the next item read from that slot overwrites.
const char* DocumentListName(int slot) { return documentLists[slot].name; }

int16_t GetCalculationMode() {
  XLOPER result{};
  CallExcel(xlfGetDocument, &result, 1, MakeTempInt(14));
  const int16_t mode = XloperToShort(&result);
  FreeXloper(&result);
  return mode;
}

// Sets the mode with a document of a suitable type active, switching to the first one listed if
// the active one does not qualify, then switching back. With no active document the mode stays
// unchanged.
void SetCalculationMode(int16_t mode) {
  XLOPER active{};
  if (CallExcel(xlfGetDocument, &active, 1, MakeTempInt(1)) != xlretSuccess || TypeOf(active) != xltypeStr) {
    FreeXloper(&active);
    return;
  }
  char activeName[256];
  XloperToCString(&active, activeName, sizeof activeName);
  FreeXloper(&active);
  auto calculable = [](int16_t type) { return type == 1 || type == 3 || type == 5; };
  bool switched = false;
  if (!calculable(GetDocumentType(activeName))) {
    // This takes over slot 0 and releases it at the end, so a caller cannot keep its own slot 0
    // listing across the call.
    const int32_t count = DocumentListItem(-1, 0);
    for (int16_t i = 0; i < count && !switched; ++i) {
      DocumentListItem(i, 0);
      if (DocumentListName(0)[0] != '\0' && calculable(GetDocumentType(DocumentListName(0)))) {
        XLOPER result{};
        CallExcel(xlcActivate, &result, 1, MakeTempString(DocumentListName(0)));
        FreeXloper(&result);
        switched = true;
      }
    }
    DocumentListItem(-2, 0);
  }
  XLOPER result{};
  CallExcel(xlcCalculation, &result, 1, MakeTempInt(mode));
  FreeXloper(&result);
  if (switched) {
    CallExcel(xlcActivate, &result, 1, MakeTempString(activeName));
    FreeXloper(&result);
  }
}

// Answers 1 for R1C1 and 2 for A1, the same values SetReferenceStyle takes, so a saved style can
// be put back as it is.
int16_t GetReferenceStyle() {
  XLOPER result{};
  CallExcel(xlfGetWorkspace, &result, 1, MakeTempInt(4));
  const bool r1c1 = TypeOf(result) == xltypeBool && result.val.xbool != 0;
  FreeXloper(&result);
  return r1c1 ? 1 : 2;
}

void SetReferenceStyle(int16_t style) {
  XLOPER result{};
  // The two missing arguments leave the workspace settings before the reference style untouched.
  CallExcel(xlcWorkspace, &result, 3, MakeTempMissing(), MakeTempMissing(), MakeTempBool(style == 1));
  FreeXloper(&result);
}

int16_t GetScreenUpdating() { return WorkspaceShort(40); }

int16_t SetScreenUpdating(int16_t flag) {
  // A negative flag toggles: with updating on, -1 turns it off. The function answers the state
  // read back after the change, not the former one.
  const bool on = flag < 0 ? GetScreenUpdating() == 0 : flag != 0;
  XLOPER result{};
  CallExcel(xlcEcho, &result, 1, MakeTempBool(on));
  FreeXloper(&result);
  return GetScreenUpdating();
}

int16_t GetErrorChecking() { return WorkspaceShort(38); }

void SetErrorChecking(int16_t mode) {
  XLOPER result{};
  CallExcel(xlcError, &result, 1, MakeTempInt(mode));
  FreeXloper(&result);
}

// Null gives the status bar back to the spreadsheet, which then shows its own messages again.
void ShowStatusMessage(const char* text) {
  XLOPER result{};
  if (text != nullptr)
    CallExcel(xlcMessage, &result, 2, MakeTempBool(1), MakeTempString(text));
  else
    CallExcel(xlcMessage, &result, 1, MakeTempBool(0));
  FreeXloper(&result);
}

}  // namespace kestra
