/*
 * Keeps the values of statistics records in a hidden sheet of the workbook their source cells
 * belong to, and loads them back into the cache. A1 holds a number that marks the sheet as
 * written, B1 the last row in use and C1 the number of records; from D1 the records follow without
 * gaps, each an address formula, a count and that many values. Writer and reader both step through
 * this layout with Cursor, so a change to one must be matched in the other. Loading walks the
 * records in order until one matches the wanted cell.
 */
#include "hidden_statistics_sheet.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addin_state.h"
#include "call_excel.h"
#include "host_automation.h"
#include "host_helpers.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"

namespace kestra {
namespace {

constexpr const char* kAddressFormula = "=VexaReturnFullyQualifiedCellAddr(";
constexpr uint16_t kColumns = 256;

// A reference to a block of one sheet, built in place.
struct CellReference {
  // `value` points at this object's own `area`, so the object must outlive the host call; a copy
  // would still point into the first one.
  XLMREF area{};
  XLOPER value{};
  CellReference(uint32_t sheetId, uint16_t row, uint8_t column, uint16_t lastRow = 0, uint8_t lastColumn = 0) {
    area.count = 1;
    area.reftbl[0] = XLREF{row, lastRow < row ? row : lastRow, column, lastColumn < column ? column : lastColumn};
    value.xltype = xltypeRef;
    value.val.mref.lpmref = &area;
    value.val.mref.idSheet = sheetId;
  }
  XLOPER* get() { return &value; }
};

// The next cell of a record's cells: along the row, then the first column of the next row.
struct Cursor {
  uint32_t sheetId;
  uint16_t row = 0;
  uint8_t column = 3;  // D1
  void advance() {
    // The 8-bit column wraps to 0 after 255, the last of the sheet's 256 columns, so the step
    // after IV1 is A2.
    if (++column == 0) ++row;
  }
};

std::string SheetFullName(uint32_t sheetId) {
  CellReference reference(sheetId, 0, 0);
  XLOPER name{};
  CallExcel(xlSheetNm, &name, 1, reference.get());
  char text[256] = "";
  XloperToCString(&name, text, sizeof text);
  FreeXloper(&name);
  return text;
}

// The cell's value; the caller frees it.
void ReadCell(uint32_t sheetId, uint16_t row, uint8_t column, XLOPER* out) {
  CellReference reference(sheetId, row, column);
  out->xltype = xltypeNil;
  CallExcel(xlCoerce, out, 1, reference.get());
}

// A number cell's value truncated; `fallback` for anything else.
double ReadNumber(uint32_t sheetId, uint16_t row, uint8_t column, bool* isNumber = nullptr) {
  // Gives the value as it stands, fraction included, and 0 for a cell without a number; `isNumber`
  // tells a stored 0 from that case.
  XLOPER value{};
  ReadCell(sheetId, row, column, &value);
  const bool number = TypeOf(value) == xltypeNum;
  const double result = number ? value.val.num : 0;
  FreeXloper(&value);
  if (isNumber) *isNumber = number;
  return result;
}

void WriteCell(uint32_t sheetId, uint16_t row, uint8_t column, XLOPER* value) {
  CellReference reference(sheetId, row, column);
  CallExcel(xlSet, nullptr, 2, reference.get(), value);
}

// A stored value: a gap (the missing value) is written as #N/A, which no number could be.
void WriteValue(uint32_t sheetId, const Cursor& at, double value) {
  WriteCell(sheetId, at.row, at.column,
            IsMissingValue(value) ? const_cast<XLOPER*>(&Constants().notAvailable) : MakeTempNumber(value));
}

bool Succeeded(int command, XLOPER* a, XLOPER* b = nullptr) {
  XLOPER result{};
  CallExcel(command, &result, b ? 2 : 1, a, b);
  const bool ok = TypeOf(result) == xltypeBool && result.val.xbool != 0;
  FreeXloper(&result);
  return ok;
}

// Inserts the workbook's hidden sheet next to the sheet and hides it; stops at the first command that fails.
void CreateHiddenSheet(uint32_t sheetId, const std::string& hiddenName) {
  // The insertion acts on the active workbook, so the source's sheet is activated first. The new
  // sheet is then the active one, which is how its given name is learned for the renaming. Failure
  // is not returned: the caller looks the name up again.
  if (!Succeeded(xlcActivate, MakeTempString(SheetFullName(sheetId).c_str()))) return;
  if (!Succeeded(xlcWorkbookInsert, MakeTempInt(1))) return;
  XLOPER active{};
  CallExcel(xlSheetId, &active, 0);
  XLOPER activeName{};
  CallExcel(xlSheetNm, &activeName, 1, &active);
  FreeXloper(&active);
  char inserted[256] = "";
  XloperToCString(&activeName, inserted, sizeof inserted);
  FreeXloper(&activeName);
  XLOPER* oldName = MakeTempString(inserted);
  if (!Succeeded(xlcWorkbookName, oldName, MakeTempString(hiddenName.c_str()))) return;
  Succeeded(xlcWorkbookHide, MakeTempString(hiddenName.c_str()), MakeTempBool(0));
}

void WriteHiddenSheetRecord(const StatisticsRecord& record, Cursor& cursor) {
  CellReference source(record.key.sheetId, record.key.row, record.key.column);
  char sourceText[512];
  GetReferenceText(source.get(), sourceText, sizeof sourceText);
  // The source is on a sheet of the hidden sheet's own workbook: a reference without the workbook's name
  // still holds when the workbook is saved under another name.
  std::string reference = sourceText;
  // In '[Book1.xls]My Sheet'!$A$1 the brackets are at 1 and 11, so 11 characters go and 'My
  // Sheet'!$A$1 is left. The opening bracket counts only as the first character or right after the
  // apostrophe.
  const std::size_t open = reference.find('['), close = reference.find(']');
  if (open <= 1 && close != std::string::npos && close < reference.rfind('!')) reference.erase(open, close - open + 1);
  CellReference target(cursor.sheetId, cursor.row, cursor.column);
  char targetText[512];
  GetReferenceText(target.get(), targetText, sizeof targetText);
  // Stored as a formula with a real reference, so the host keeps it pointing at the source when
  // cells are moved or the sheet is renamed.
  SetCellFormula(targetText, (kAddressFormula + reference + ")").c_str());
  cursor.advance();
  const int32_t n = record.valuesByIteration.count;
  WriteCell(cursor.sheetId, cursor.row, cursor.column, MakeTempNumber(n));
  cursor.advance();
  for (int32_t i = 0; i < n; ++i) {
    WriteValue(cursor.sheetId, cursor, static_cast<const double*>(record.valuesByIteration.data)[i]);
    cursor.advance();
  }
}

// The source address of the record at the cursor ("'[Book]Sheet'!$A$1"), read as the host version allows.
bool ReadRecordAddress(const Cursor& cursor, std::string* address) {
  CellReference cell(cursor.sheetId, cursor.row, cursor.column);
  // In this version the address is cut out of the formula's text, without the fixed beginning and
  // the closing parenthesis. Otherwise the cell's calculated text is taken, and an error value
  // there makes the record unreadable.
  if (Addin().excelVersion == 8) {
    char text[512];
    GetReferenceText(cell.get(), text, sizeof text);
    std::string formula;
    if (!GetCellFormulaByAutomation(text, formula) || !formula.starts_with(kAddressFormula)) return false;
    *address = formula.substr(std::strlen(kAddressFormula));
    if (!address->empty()) address->pop_back();
    return true;
  }
  XLOPER value{};
  ReadCell(cursor.sheetId, cursor.row, cursor.column, &value);
  char text[256] = "";
  const bool isText = TypeOf(value) == xltypeStr;
  XloperToCString(&value, text, sizeof text);
  FreeXloper(&value);
  *address = text;
  return isText;
}

// Reads the record at the cursor and moves past it; its values go into `record` when it belongs to the
// source. False when the record cannot be read.
bool ReadHiddenSheetRecord(Cursor& cursor, const StatisticsKey& source, StatisticsRecord* record, bool* belongs) {
  std::string address;
  if (!ReadRecordAddress(cursor, &address)) return false;
  cursor.advance();
  StatisticsKey key{};
  if (!CellKeyOfAddress(address, &key)) return false;
  *belongs = SameKey(key, source);
  const auto n = static_cast<int32_t>(ReadNumber(cursor.sheetId, cursor.row, cursor.column));
  cursor.advance();
  for (int32_t i = 0; i < n; ++i, cursor.advance()) {
    // Another source's values are passed over without reading their cells, but the cursor still
    // moves: the next record starts n + 2 cells after the start of this one.
    if (!*belongs) continue;
    bool isNumber = false;
    const double value = ReadNumber(cursor.sheetId, cursor.row, cursor.column, &isNumber);
    // The #N/A written for a gap is not a number, so it comes back as the missing value.
    AppendStoredValue(record, isNumber ? value : kMissingValue);
  }
  return true;
}

}  // namespace

bool CellKeyOfAddress(std::string address, StatisticsKey* key) {
  // As an example, '[Book]Year''s'!$C$5 gives sheet [Book]Year's, column 2 and row 4, both counted
  // from 0. Doubled apostrophes are reduced first, then the outer pair goes, with `bang` moved
  // back by one for each character removed before it.
  for (std::size_t at = address.find("''"); at != std::string::npos; at = address.find("''", at + 1))
    address.erase(at, 1);
  std::size_t bang = address.rfind('!');
  if (bang == std::string::npos) return false;
  if (address.front() == '\'') {
    address.erase(0, 1);
    --bang;
    if (bang > 0 && address[bang - 1] == '\'') address.erase(--bang, 1);
  }
  const uint32_t sheetId = GetSheetId(address.substr(0, bang).c_str());
  if (sheetId == 0) return false;
  const char* p = address.c_str() + bang + 1;
  if (*p == '$') ++p;
  if (!std::isalpha(static_cast<unsigned char>(*p))) return false;
  const int column = ParseColumnLetters(&p);
  if (*p == '$') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  const long row = std::strtol(p, nullptr, 10);
  if (column < 0 || column > 255 || row < 1 || row > 65536) return false;
  *key = StatisticsKey{sheetId, static_cast<uint16_t>(row - 1), static_cast<uint8_t>(column), 0};
  return true;
}

uint32_t GetHiddenSheetName(uint32_t sheetId, std::string* name) {
  const std::string full = SheetFullName(sheetId);
  // One hidden sheet serves a whole workbook: [Book1]Data and [Book1]Costs give the same name. The
  // name is filled in even when the result is 0, so the caller can create the sheet.
  const std::size_t close = full.find(']');
  *name = (close == std::string::npos ? std::string() : full.substr(0, close + 1)) + kHiddenSheetName;
  return GetSheetId(name->c_str());
}

bool LoadRecordFromHiddenSheet(const StatisticsKey& source) {
  std::string name;
  const uint32_t hidden = GetHiddenSheetName(source.sheetId, &name);
  if (hidden == 0) return false;
  bool isNumber = false;
  ReadNumber(hidden, 0, 0, &isNumber);
  if (!isNumber) return false;
  const auto count = static_cast<int32_t>(ReadNumber(hidden, 0, 2));
  Cursor cursor{hidden};
  StatisticsRecord record;
  InitStatisticsRecord(&record, source, kUnidentifiedSource, 0, 0);
  bool belongs = false;
  // Stops at the first match or unreadable record, since a later record's place is known only by
  // reading past those before it.
  for (int32_t i = 0; i < count && !belongs; ++i)
    if (!ReadHiddenSheetRecord(cursor, source, &record, &belongs)) break;
  const bool loaded = belongs && AppendStatisticsRecord(StatisticsCache(), record) != nullptr;
  FreeStatisticsRecord(&record);
  return loaded;
}

void WriteStatisticsToHiddenSheets(GrowableArray& cache) {
  if (cache.count == 0) return;
  XLOPER active{};
  // Remembered because creating a hidden sheet activates others; the last step activates this one
  // again.
  CallExcel(xlSheetId, &active, 0);
  XLOPER activeName{};
  CallExcel(xlSheetNm, &activeName, 1, &active);
  FreeXloper(&active);
  // Marks the records already placed, so that one pass fills one hidden sheet: with records 0 and
  // 2 in one workbook and 1 in another, the first pass writes 0 and 2, the second writes 1, and 2
  // is then skipped.
  std::vector<bool> written(static_cast<std::size_t>(cache.count), false);
  for (int32_t i = 0; i < cache.count; ++i) {
    const StatisticsRecord& first = *CacheRecord(cache, i);
    if (written[i] || first.kind != kUnidentifiedSource || !IsSheetIdOpen(first.key.sheetId)) continue;
    std::string name;
    uint32_t hidden = GetHiddenSheetName(first.key.sheetId, &name);
    if (hidden == 0) {
      CreateHiddenSheet(first.key.sheetId, name);
      hidden = GetHiddenSheetName(first.key.sheetId, &name);
    }
    if (hidden == 0) continue;
    // Read before the rows are cleared, since B1 is among them. A new sheet has no number there,
    // which gives 0 and clears the first row only.
    const auto used = static_cast<uint16_t>(ReadNumber(hidden, 0, 1));
    CellReference rows(hidden, 0, 0, used, kColumns - 1);
    CallExcel(xlSet, nullptr, 2, rows.get(), MakeTempMissing());
    Cursor cursor{hidden};
    int32_t records = 0;
    for (int32_t j = i; j < cache.count; ++j) {
      const StatisticsRecord& record = *CacheRecord(cache, j);
      std::string otherName;
      if (written[j] || (j != i && GetHiddenSheetName(record.key.sheetId, &otherName) != hidden)) continue;
      WriteHiddenSheetRecord(record, cursor);
      written[j] = true;
      ++records;
    }
    // Written last, when both figures are known. A single record of 300 values takes 302 cells,
    // 253 from D1 and 49 in the second row, so B1 becomes 1 and the next writing clears two rows.
    WriteCell(hidden, 0, 0, MakeTempNumber(0));
    WriteCell(hidden, 0, 1, MakeTempNumber(cursor.row));
    WriteCell(hidden, 0, 2, MakeTempNumber(records));
  }
  if (TypeOf(activeName) == xltypeStr) CallExcel(xlcActivate, nullptr, 1, &activeName);
  FreeXloper(&activeName);
}

}  // namespace kestra
