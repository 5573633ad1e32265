/*
 * Drives the spreadsheet's own search through the open workbooks and hands every matching formula
 * cell inside the searched area to a handler. VexaFindFuncs uses it to fill the engine's function
 * list. VexaFindInputsAndOutputs parses the formulas into a model inventory, which is then sorted,
 * numbered and stored in the engine, and in a run the sampled formulas are prepared too; EndScan
 * takes those back. The walk activates sheets and moves the selection, so handlers must leave both
 * alone. Labels are cached for one sheet at a time, and the flags below must be set before
 * VexaFindFuncs is called.
 */
#include "workbook_scan.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <vexa/win/clock.h>
#include <vexa/win/message_box.h>

#include "addin_state.h"
#include "call_excel.h"
#include "cell_formulas.h"
#include "correlation_cells.h"
#include "data_sources.h"
#include "engine_binding.h"
#include "inventory_store.h"
#include "local_strings.h"
#include "model_inventory.h"
#include "reference_text.h"
#include "sampled_formulas.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"
#include "vxk/function_list.h"
#include "vxk/lifecycle.h"
#include "vxk/model_info.h"

namespace kestra {
namespace {

// Also the first field of each function list entry, so a change here alters what the engine is
// told as well as what is searched for.
constexpr const char* kSearchText = "Vexa";
constexpr const char* kSearchRangeName = "VexaSearchRange";
constexpr uint32_t kProductFunctions = 0x3E00;  // distribution, output, property, statistics, other product
constexpr uint32_t kConstantArguments = 143;    // string, number, constant, array, empty argument
constexpr int16_t kStatusUnreadableCell = 44;   // the scan stopped after saying why
constexpr std::size_t kMaxSheetNameBytes = 255;  // "[Book]Sheet", as the spreadsheet's texts hold it

// Counted by the walking branch of VexaFindFuncs; the worker branch, which does not walk, leaves
// the last count standing.
int32_t functionsFound = 0;
bool scanStopped = false;
// When set, VexaFindFuncs does not let Esc stop the scan, and leaves the busy flag and the status
// bar as they are at the end.
bool scanForSetup = false;
// When set, VexaFindFuncs keeps a text copy of each entry in WorkerFunctionEntries, the list its
// worker branch reads.
bool acceleratedScan = false;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The FALSE argument makes xlAbort clear the break it reports, so one key press is answered once.
// A call whose result is ignored therefore throws away an Esc pressed earlier.
bool EscPressedSinceLastCall() {
  XLOPER result{};
  CallExcel(xlAbort, &result, 1, MakeTempBool(0));
  const bool pressed = TypeOf(result) == xltypeBool && result.val.xbool != 0;
  FreeXloper(&result);
  return pressed;
}

// The result in `out` belongs to the caller, who must release it with FreeXloper whether or not
// the call succeeded.
bool ReadCellInfo(int16_t item, uint32_t sheetId, uint32_t row, uint32_t column, XLOPER* out) {
  SheetCellReference cell(sheetId, row, column);
  return CallExcel(xlfGetCell, out, 2, MakeTempInt(item), cell.get()) == xlretSuccess;
}

// The first cell of the active cell's reference, on its sheet.
bool ActiveCell(uint32_t& sheetId, uint32_t& row, uint32_t& column) {
  XLOPER active{};
  CallExcel(xlfActiveCell, &active, 0);
  bool found = false;
  if (TypeOf(active) == xltypeRef && active.val.mref.lpmref != nullptr && active.val.mref.lpmref->count > 0) {
    sheetId = active.val.mref.idSheet;
    row = active.val.mref.lpmref->reftbl[0].rwFirst;
    column = active.val.mref.lpmref->reftbl[0].colFirst;
    found = true;
  }
  FreeXloper(&active);
  return found;
}

// The spreadsheet selects cells on the active sheet, so the sheet of `sheetId` must have been
// activated first, as ScanSheet does.
void SelectCell(uint32_t sheetId, uint32_t row, uint32_t column) {
  SheetCellReference cell(sheetId, row, column);
  XLOPER result{};
  CallExcel(xlcSelect, &result, 1, cell.get());
  FreeXloper(&result);
}

// ---- Labels -------------------------------------------------------------------------------------------

// Per sheet: the cells of the used range examined so far, each with its label or none. Only examined cells
// take room: a used range may span the whole grid.
struct LabelCache {
  uint32_t sheetId = 0;
  // Both are zero in an empty cache, which makes the bounds test in CellLabelText fail for any
  // cell: labels are then read from the sheet and not kept.
  uint32_t rows = 0, columns = 0;
  std::unordered_map<uint64_t, std::optional<std::string>> examined;
};
LabelCache labelCache;

void MakeLabelCache(uint32_t sheetId, uint32_t rows, uint32_t columns) {
  labelCache = LabelCache{sheetId, rows, columns, {}};
}

void FreeLabelCache() { labelCache = LabelCache{}; }

// Item 5 is the cell's value. Text needs at least one letter or digit to count, so "---" is passed
// over, while "'  Net price " gives "Net price". `label` is left untouched when nothing is found.
bool ReadLabel(uint32_t sheetId, uint32_t row, uint32_t column, std::string& label) {
  XLOPER value{};
  ReadCellInfo(5, sheetId, row, column, &value);
  bool found = false;
  if (TypeOf(value) == xltypeStr) {
    char text[256] = "";
    XloperToCString(&value, text, sizeof text);
    std::string s = text;
    bool alnum = false;
    // A character beyond ASCII counts as a letter: labels are written in any script.
    for (const unsigned char c : s) alnum = alnum || std::isalnum(c) || c >= 0x80;
    if (alnum) {
      if (!s.empty() && s.front() == '\'') s.erase(0, 1);
      const auto first = s.find_first_not_of(' ');
      const auto last = s.find_last_not_of(' ');
      label = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
      found = true;
    }
  } else if (TypeOf(value) == xltypeNum && value.val.num >= 1900 && value.val.num <= 2100 &&
             value.val.num == std::floor(value.val.num)) {
    // A typed year counts; a formula that gives one does not.
    const std::string year = std::to_string(static_cast<int>(value.val.num));
    XLOPER formula{};
    // Item 6 is the formula as text: a typed 2024 reads "2024" and equals the year, while =2023+1
    // reads with its equals sign and does not.
    ReadCellInfo(6, sheetId, row, column, &formula);
    char text[256] = "";
    XloperToCString(&formula, text, sizeof text);
    FreeXloper(&formula);
    if (year == text) {
      label = year;
      found = true;
    }
  }
  FreeXloper(&value);
  return found;
}

// Answers from the cache where it can and fills it otherwise. Neighbouring formulas look through
// the same rows and columns, so without it the same cells would be read from the spreadsheet again
// for each formula.
bool CellLabelText(uint32_t sheetId, uint32_t row, uint32_t column, std::string& label) {
  const bool cached = labelCache.sheetId == sheetId && row < labelCache.rows && column < labelCache.columns;
  // The row goes in the upper 32 bits and the column in the lower: row 2, column 3 gives
  // 0x200000003, so two cells cannot share a key.
  const uint64_t at = static_cast<uint64_t>(row) << 32 | column;
  if (cached) {
    if (const auto known = labelCache.examined.find(at); known != labelCache.examined.end()) {
      // A cell known to hold no label is remembered as well, and is answered here without another
      // call to the spreadsheet.
      if (!known->second) return false;
      label = *known->second;
      return true;
    }
  }
  const bool found = ReadLabel(sheetId, row, column, label);
  if (cached) labelCache.examined.emplace(at, found ? std::optional<std::string>(label) : std::nullopt);
  return found;
}

// ---- The walk -----------------------------------------------------------------------------------------

bool IsStatisticsSheet(const std::string& name) {
  // The name is compared alone and then by the part after the last "]", ignoring case, so the
  // sheet is recognised both as a document of its own and as "[Book1]Sheet".
  if (strcasecmp(name.c_str(), kStatisticsSheetName) == 0) return true;
  const std::size_t close = name.rfind(']');
  return close != std::string::npos && strcasecmp(name.c_str() + close + 1, kStatisticsSheetName) == 0;
}

// Rows run to 65,536, past what 16 bits hold.
int32_t GetDocumentNumber(int16_t item, const std::string& name) {
  XLOPER result{};
  CallExcel(xlfGetDocument, &result, 2, MakeTempInt(item), MakeTempString(name.c_str()));
  // An error or any other non-number becomes 0, which ScanSheet takes to mean a sheet with no used
  // cells.
  const int32_t value = TypeOf(result) == xltypeNum ? XloperToLong(&result) : 0;
  FreeXloper(&result);
  return value;
}

// The row is zero-based, so row 4 is written as $5. Apostrophes in the name are doubled because
// the name itself stands between apostrophes: Bob's becomes 'Bob''s'.
std::string FullAddress(const std::string& sheetName, uint32_t row, uint32_t column) {
  return "'" + DoubledApostrophes(sheetName) + "'!$" + ColumnLetters(static_cast<int16_t>(column)) + "$" +
         std::to_string(row + 1);
}

// The sheet's own VexaSearchRange as a rectangle of that sheet; false when it has none.
bool SearchRangeOfSheet(const std::string& sheetName, uint32_t sheetId, XLREF& area) {
  XLOPER definition{};
  CallExcel(xlfGetName, &definition, 1, MakeTempString((sheetName + "!" + kSearchRangeName).c_str()));
  char text[256] = "";
  XloperToCString(&definition, text, sizeof text);
  const bool isText = TypeOf(definition) == xltypeStr;
  FreeXloper(&definition);
  if (text[0] == '\0' || !isText) return false;
  XLOPER reference{};
  // GET.NAME gives the definition as R1C1 text with a leading equals sign, such as
  // "=Sheet1!R1C1:R10C5". TEXTREF takes it without that sign, and FALSE tells it to read R1C1.
  CallExcel(xlfTextref, &reference, 2, MakeTempString(text[0] == '=' ? text + 1 : text), MakeTempBool(0));
  // The sheet's identifier is compared because a name can refer to cells of another sheet; such a
  // range does not count for this one. Of a range with several areas only the first is used.
  const bool found = TypeOf(reference) == xltypeRef && reference.val.mref.idSheet == sheetId &&
                     reference.val.mref.lpmref != nullptr && reference.val.mref.lpmref->count > 0;
  if (found) area = reference.val.mref.lpmref->reftbl[0];
  FreeXloper(&reference);
  return found;
}

// Returns 0 when the sheet was searched or had nothing to search, -1 when it could not be
// activated, and otherwise the status with which the handler or an unreadable formula ended the
// search. WalkSheets stops at any of these but 0.
int16_t ScanSheet(const std::string& sheetName, bool searchRangeRule, const FoundCellHandler& handler) {
  XLOPER activated{};
  CallExcel(xlcActivate, &activated, 1, MakeTempString(sheetName.c_str()));
  const bool active = TypeOf(activated) == xltypeBool && activated.val.xbool != 0;
  FreeXloper(&activated);
  if (!active) return -1;
  // Items 10 and 12 are the last used row and column counted from 1, hence the subtractions below.
  const int32_t rows = GetDocumentNumber(10, sheetName);
  const int32_t columns = GetDocumentNumber(12, sheetName);
  if (rows <= 0 || columns <= 0) return 0;
  const uint32_t sheetId = GetSheetId(sheetName.c_str());
  // The reference holds rows in 16 bits and columns in 8. A full sheet of 65,536 rows and 256
  // columns gives last indices 65535 and 255, which just fit. This whole used area stands unless a
  // search range replaces it.
  XLREF searchRange{0, static_cast<uint16_t>(rows - 1), 0, static_cast<uint8_t>(columns - 1)};
  // Once the rule applies, a sheet without its own search range is skipped entirely rather than
  // searched in full.
  if (searchRangeRule && !SearchRangeOfSheet(sheetName, sheetId, searchRange)) return 0;
  uint32_t rememberedSheet = 0, rememberedRow = 0, rememberedColumn = 0;
  const bool remembered = ActiveCell(rememberedSheet, rememberedRow, rememberedColumn);
  // From the last used cell the search starts at the first.
  SelectCell(sheetId, static_cast<uint32_t>(rows - 1), static_cast<uint32_t>(columns - 1));
  MakeLabelCache(sheetId, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns));
  int16_t status = 0;
  bool first = true;
  uint32_t firstRow = 0, firstColumn = 0;
  while (status == 0) {
    XLOPER found{};
    // The arguments ask for a search in formulas, for the text as any part of the contents, row by
    // row. A hit becomes the active cell, which is how its place is learned and where the next
    // search goes on from.
    CallExcel(xlcFormulaFind, &found, 4, MakeTempString(kSearchText), MakeTempInt(1), MakeTempInt(2), MakeTempInt(1));
    const bool hit = TypeOf(found) == xltypeBool && found.val.xbool != 0;
    FreeXloper(&found);
    uint32_t hitSheet = 0, row = 0, column = 0;
    if (!hit || !ActiveCell(hitSheet, row, column)) break;
    // The search wraps round at the end of the sheet, so meeting the first hit again means that
    // all hits have been seen. This relies on the handler leaving the selection in place and the
    // searched text in the first cell.
    if (!first && row == firstRow && column == firstColumn) break;
    // The first hit is remembered before it is known to be a formula inside the search range. If
    // only accepted cells were remembered, a sheet whose hits are all plain text would be searched
    // without end.
    if (first) {
      first = false;
      firstRow = row;
      firstColumn = column;
    }
    XLOPER hasFormula{};
    ReadCellInfo(48, sheetId, row, column, &hasFormula);
    const bool formulaCell = TypeOf(hasFormula) == xltypeBool && hasFormula.val.xbool != 0;
    FreeXloper(&hasFormula);
    const bool inside = row >= searchRange.rwFirst && row <= searchRange.rwLast && column >= searchRange.colFirst &&
                        column <= searchRange.colLast;
    // The search covers the whole sheet and also finds typed text, so both conditions are tested
    // here. Passing over a cell still moves the search on, since the cell stays active.
    if (!formulaCell || !inside) continue;
    FoundCell cell{sheetId, row, column, sheetName, FullAddress(sheetName, row, column), {}};
    // The whole formula as written, to the host's 8,192 characters. A cell whose formula cannot be read ends
    // the scan: passed over, its outputs would be missing from the results and its inputs sampled unlisted.
    if (!GetCellFormulaAt(sheetId, row, column, cell.address.c_str(), cell.formula)) {
      char message[512];
      std::snprintf(message, sizeof message, LocalString(13), cell.address.c_str());
      vexa::win::messageBox(message, Addin().errorCaption, vexa::win::MB_OK | vexa::win::MB_ICONHAND);
      status = kStatusUnreadableCell;
      break;
    }
    status = handler(cell);
  }
  // The selection is put back only when the remembered cell lies on this sheet, the one that is
  // active now.
  if (remembered && rememberedSheet == sheetId) SelectCell(rememberedSheet, rememberedRow, rememberedColumn);
  FreeLabelCache();
  return status;
}

struct SheetToScan {
  std::string name;
  bool searchRangeRule;  // its workbook defines VexaSearchRange
};

bool DefinesSearchRange(const std::string& document) {
  XLOPER names{};
  // NAMES gives an array when a name matches and an error value when none does, so the type of the
  // result is the answer. Type 1 leaves hidden names out.
  CallExcel(xlfNames, &names, 3, MakeTempString(document.c_str()), MakeTempInt(1), MakeTempString(kSearchRangeName));
  const bool defined = TypeOf(names) == xltypeMulti && names.val.array.rows * names.val.array.columns > 0;
  FreeXloper(&names);
  return defined;
}

// Every worksheet and macro sheet of the open documents, those of workbooks sheet by sheet; with a scope,
// only the sheets whose full names begin with it.
std::vector<SheetToScan> SheetsToScan(const std::string& scope) {
  std::vector<std::string> documents;
  const int32_t count = DocumentListItem(-1, 0);
  for (int16_t i = 0; i < count; ++i) {
    DocumentListItem(i, 0);
    documents.emplace_back(DocumentListName(0));
  }
  DocumentListItem(-2, 0);
  std::vector<SheetToScan> sheets;
  for (const std::string& document : documents) {
    const int16_t type = GetDocumentType(document.c_str());
    // Types 1 and 3 are a worksheet and a macro sheet that are documents of their own; 5 is a
    // workbook, whose sheets are listed one by one. Other kinds, such as charts, hold no cells to
    // search and are left out.
    if (type == 1 || type == 3) {
      if (!IsStatisticsSheet(document)) sheets.push_back({document, DefinesSearchRange(document)});
    } else if (type == 5) {
      const std::size_t first = sheets.size();
      bool rule = DefinesSearchRange(document);
      XLOPER list{};
      CallExcel(xlfGetWorkbook, &list, 2, MakeTempInt(1), MakeTempString(document.c_str()));
      if (TypeOf(list) == xltypeMulti) {
        const int n = list.val.array.rows * list.val.array.columns;
        for (int k = 0; k < n; ++k) {
          const std::string name(XloperTextView(&list.val.array.lparray[k]).value_or(std::string_view()));
          // Too long for the spreadsheet's texts: kept whole, so that the walk refuses it rather than pass it by.
          if (name.size() > kMaxSheetNameBytes) {
            sheets.push_back({name, false});
            continue;
          }
          const int16_t sheetType = GetDocumentType(name.c_str());
          if ((sheetType == 1 || sheetType == 3) && !IsStatisticsSheet(name)) {
            sheets.push_back({name, false});
            // A name of one sheet only is listed with that sheet.
            rule = rule || DefinesSearchRange(name);
          }
        }
      }
      FreeXloper(&list);
      // Whether the rule applies is known only after the last sheet has been asked, so it is given
      // to the workbook's sheets afterwards, from `first` on. A range defined on the third sheet
      // alone thus still keeps the first two from being searched in full.
      for (std::size_t k = first; k < sheets.size(); ++k) sheets[k].searchRangeRule = rule;
    }
  }
  // An empty scope is a prefix of any name and removes nothing. Sheets with overlong names are
  // filtered here too, so one outside the scope does not stop the walk.
  std::erase_if(sheets, [&](const SheetToScan& sheet) { return !StartsWithNoCase(sheet.name, scope.c_str()); });
  return sheets;
}

std::string ActiveSheetName() {
  XLOPER active{};
  CallExcel(xlfGetDocument, &active, 1, MakeTempInt(1));
  char name[256] = "";
  XloperToCString(&active, name, sizeof name);
  FreeXloper(&active);
  return name;
}

// Walks the sheets with the spreadsheet in A1 style and error checking off, both restored with the sheet
// that was active.
int16_t WalkSheets(bool searchRangeRule, const FoundCellHandler& handler, const std::function<bool()>& stopped,
                   const std::string& scope = {}) {
  const std::string activeSheet = ActiveSheetName();
  const int16_t referenceStyle = GetReferenceStyle();
  const int16_t errorChecking = GetErrorChecking();
  SetReferenceStyle(2);
  SetErrorChecking(0);
  int16_t status = 0;
  // The list is made once, before the first sheet is searched; a workbook opened by a handler
  // would not be visited. The loop is left by break rather than return so that the settings below
  // are restored after a failing status too.
  for (const SheetToScan& sheet : SheetsToScan(scope)) {
    if (sheet.name.size() > kMaxSheetNameBytes) {
      // Its cells could not be named in the spreadsheet's texts: its inputs and outputs would go unseen.
      const std::string message = "The sheet " + sheet.name + " cannot be simulated: a sheet's name with its " +
                                  "workbook's ([Book]Sheet) may be at most " + std::to_string(kMaxSheetNameBytes) +
                                  " characters, and this one has " + std::to_string(sheet.name.size()) +
                                  ". Give the workbook a shorter name.";
      vexa::win::messageBox(message.c_str(), Addin().errorCaption, vexa::win::MB_OK | vexa::win::MB_ICONHAND);
      status = kStatusUnreadableCell;
      break;
    }
    status = ScanSheet(sheet.name, searchRangeRule && sheet.searchRangeRule, handler);
    // `stopped` is asked between sheets: the sheet in which a stop is requested is searched to its
    // end, and the walk then returns 0, not an error.
    if (status != 0 || stopped()) break;
  }
  SetErrorChecking(errorChecking);
  SetReferenceStyle(referenceStyle);
  if (!activeSheet.empty()) {
    XLOPER result{};
    CallExcel(xlcActivate, &result, 1, MakeTempString(activeSheet.c_str()));
    FreeXloper(&result);
  }
  return status;
}

// ---- Inputs and outputs -------------------------------------------------------------------------------

struct ParsedCell {
  // Owned by this holder and released when it goes out of scope, on early returns as well. Pass
  // the holder by reference: a copy would release the same parse twice.
  ParsedFormula* parsed = nullptr;
  ~ParsedCell() {
    if (parsed != nullptr) ENGINE(VXK4_FreeParsedExcelFormula)(parsed);
  }
};

std::vector<TokenPosition> ArgumentPositions(const ParsedFormula* parsed, int32_t functionStart) {
  // The engine is asked twice, first without a buffer for the number of arguments and then to fill
  // an array of that size. A negative answer is treated as no arguments.
  const int32_t n = ENGINE(VXK4_GetParsedExcelFormulaFunctionArgumentPositions)(parsed, functionStart, ~0u, nullptr);
  std::vector<TokenPosition> arguments(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0) ENGINE(VXK4_GetParsedExcelFormulaFunctionArgumentPositions)(parsed, functionStart, ~0u, arguments.data());
  // A single empty argument is no argument.
  if (arguments.size() == 1 && arguments[0].start >= arguments[0].end) arguments.clear();
  return arguments;
}

// Constant is decided from the token's class without evaluating anything; the other three come
// from the evaluated value. Other covers numbers and errors, which RecordStatisticsSource treats
// like a reference.
enum class ArgumentType { Constant, Text, Reference, Other };

std::string Unquote(const std::string& text) {
  std::string s = text;
  const auto first = s.find_first_not_of(' ');
  const auto last = s.find_last_not_of(' ');
  s = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
  // Text not enclosed in quotes is returned with only its outer spaces removed. Inside quotes a
  // doubled quote stands for one, so the written "a ""b""" becomes a "b".
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return s;
  std::string out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    out += s[i];
    if (s[i] == '"' && s[i + 1] == '"') ++i;
  }
  return out;
}

// The text of an argument: a constant as written (a string without its quotes); anything else as its
// value, evaluated in the cell's workbook and sheet.
ArgumentType ArgumentText(const FoundCell& cell, const std::string& formula, const TokenPosition& argument,
                          std::string& out) {
  const std::string written = TextSlice(formula, argument.start, argument.end);
  if (argument.tokenClass & kConstantArguments) {
    out = Unquote(written);
    return ArgumentType::Constant;
  }
  const std::string sheetName = cell.sheetName;
  // "[Book1]Sheet1" is split at the bracket in position 6: five characters from position 1 give
  // Book1, and the rest gives Sheet1. A name without a bracket has an empty book part.
  const std::size_t close = sheetName.find(']');
  const std::string book = close == std::string::npos ? std::string() : sheetName.substr(1, close - 1);
  const std::string sheet = close == std::string::npos ? sheetName : sheetName.substr(close + 1);
  XLOPER value{};
  EvaluateOnSheet(written, book.c_str(), sheet.c_str(), &value);
  ArgumentType type = ArgumentType::Other;
  if (TypeOf(value) == xltypeRef || TypeOf(value) == xltypeSRef) {
    type = ArgumentType::Reference;
    XLOPER coerced{};
    // Coercing without a target type replaces the reference by the contents of its cells. The type
    // stays Reference, so the caller still knows that a cell was named and not a text.
    CallExcel(xlCoerce, &coerced, 1, &value);
    char text[256] = "";
    XloperToText(&coerced, text, sizeof text);
    FreeXloper(&coerced);
    out = text;
  } else {
    if (TypeOf(value) == xltypeStr) type = ArgumentType::Text;
    char text[256] = "";
    XloperToText(&value, text, sizeof text);
    out = text;
  }
  FreeXloper(&value);
  return type;
}

struct ResultsGraphEntry {
  // The address of the cell that holds the VexaResultsGraph call. `source` is a normalized address
  // when `byReference` is set, and otherwise the text that was written or evaluated.
  std::string cellText;
  bool byReference;
  std::string source;
};

// One state serves all rounds of a VexaFindInputsAndOutputs call. ScanInputsAndOutputs empties the
// lists before each round but keeps the set number, the run flag and the time of the last progress
// text.
struct ScanState {
  // 1 for a run and 0 for a listing outside one. It chooses both the inventory and the engine's
  // tables, so a listing leaves the inventory of a run alone.
  int16_t set = 0;
  bool runFlag = false;
  // Addresses that a VexaResultsGraph call names by reference but that turned out to be neither
  // input nor output; VexaFindInputsAndOutputs adds a VexaOutput to them and scans again.
  std::vector<std::string> cellsNeedingOutput;
  std::map<std::string, int32_t> targets;  // normalized address -> index
  // Holds each key of `targets` at its index. The engine is given the targets in the order they
  // were found, whereas the map would yield them sorted by text.
  std::vector<std::string> targetOrder;
  std::vector<ResultsGraphEntry> resultsGraphs;
  uint32_t lastProgress = 0;
};

// The qualified, normalized address that a statistics or results-graph argument names by reference.
std::string SourceAddress(const FoundCell& cell, const std::string& written) {
  std::string text = written;
  // A leading "!" makes the spreadsheet look the name up on the active sheet, which during the
  // walk is the sheet being searched.
  const std::string lookup = written.find('!') == std::string::npos ? "!" + written : written;
  XLOPER definition{};
  CallExcel(xlfGetName, &definition, 1, MakeTempString(lookup.c_str()));
  // A plain address such as B3 is not a defined name, gives no text here and is used as written. A
  // name's definition comes in R1C1 form and is converted: "=Sheet1!R3C2" becomes "=Sheet1!$B$3".
  if (TypeOf(definition) == xltypeStr) {
    char r1c1[256] = "";
    XloperToCString(&definition, r1c1, sizeof r1c1);
    XLOPER a1{};
    CallExcel(xlfFormulaConvert, &a1, 3, MakeTempString(r1c1), MakeTempBool(0), MakeTempBool(1));
    char converted[256] = "";
    XloperToCString(&a1, converted, sizeof converted);
    FreeXloper(&a1);
    if (converted[0] == '=') text = converted + 1;
  }
  FreeXloper(&definition);
  const std::size_t close = cell.sheetName.find(']');
  const std::string book = close == std::string::npos ? std::string() : cell.sheetName.substr(1, close - 1);
  const std::string sheet = close == std::string::npos ? cell.sheetName : cell.sheetName.substr(close + 1);
  char qualified[2048];
  // The equals sign is put in front because a formula is expected, and skipped again in the
  // result. If qualifying fails, the address is normalized without its book and sheet.
  if (QualifyFormulaReferences(("=" + text).c_str(), book.c_str(), sheet.c_str(), qualified, sizeof qualified))
    text = qualified + 1;
  return NormalizedAddress(text);
}

// The cell's formula as the engine reads it, parsed: sampled calls left in the cell (a run that never ended)
// become the user's functions again, in the cell too. A formula the engine cannot read is reported by cell.
int16_t ParseCellFormula(const FoundCell& found, std::string& userFormula, std::string& formula, ParsedCell& cell) {
  const int32_t handle = Addin().engineHandle;
  userFormula = found.formula;
  bool changed = false;
  // Calculation is made manual before the first cell is written back, so that restoring formulas
  // does not recalculate the model each time. The flag keeps this to one switch per call, and
  // VexaFindInputsAndOutputs puts the user's mode back at the end.
  if (!ManualCalculationFlag && strcasestr(userFormula.c_str(), "VexaSDS") != nullptr) {
    SetCalculationMode(3);
    ManualCalculationFlag = true;
  }
  if (int16_t status = RestoreSampledFormula(found.address, userFormula, changed)) return status;
  // A rewritten old form is less than twice as long as the call it replaces.
  std::vector<char> reformatted(4 * userFormula.size() + 2048);
  ENGINE(VXK4_ReformatSpecialFunctionFormula)(handle, 1, userFormula.c_str(), reformatted.data());
  // The positions found by the parse are offsets into this reformatted text. Callers must cut
  // calls and arguments out of `formula`; the same offsets in `userFormula` may fall elsewhere.
  formula = reformatted.data();
  if (int16_t status = ENGINE(VXK4_ParseExcelFormula)(handle, 1, formula.c_str(), &cell.parsed)) {
    // The engine's own message does not say which of the book's formulas it could not read.
    char message[1024];
    // The message is cut to 1,023 characters, since a formula alone can be several times as long.
    std::snprintf(message, sizeof message, LocalString(60), found.address.c_str(), found.formula.c_str());
    vexa::win::messageBox(message, Addin().errorCaption, vexa::win::MB_OK | vexa::win::MB_ICONHAND);
    return status;
  }
  return 0;
}

// The name, range name and position arguments of a VexaOutput call, and which of them are written.
void OutputArguments(const FoundCell& found, const std::string& formula, const ParsedCell& cell, int32_t callStart,
                     std::string (&texts)[3], bool (&given)[3]) {
  // In VexaOutput(,"Sales",2) the first argument is empty, so given[0] stays false, while texts[1]
  // becomes Sales and texts[2] becomes 2. The flags are only ever set here, so the caller must
  // pass them cleared.
  const auto arguments = ArgumentPositions(cell.parsed, callStart);
  for (std::size_t k = 0; k < 3 && k < arguments.size(); ++k)
    if (arguments[k].start < arguments[k].end && !(arguments[k].tokenClass & TokenEmptyArgument)) {
      ArgumentText(found, formula, arguments[k], texts[k]);
      given[k] = true;
    }
}

// The properties a distribution function's property functions give it; `name` holds the name they point to.
InputProperties InputPropertiesOf(const FoundCell& found, const std::string& formula, const ParsedCell& cell,
                                  int32_t callStart, std::string& name) {
  // The `name` member points at the caller's string, which must outlive the returned properties.
  InputProperties properties;
  // A negative index after a query means that the distribution has no such property function;
  // otherwise it is the position, among the distribution's arguments, of the one found.
  int32_t argumentIndex = -1;
  TokenPosition special[MaxFormulaCallArguments];
  if (ENGINE(VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions)(cell.parsed, callStart, 0, &argumentIndex,
                                                                     special) > 0) {
    ArgumentText(found, formula, special[0], name);
    properties.name = &name;
  } else if (argumentIndex >= 0) {
    properties.name = &name;  // VexaName() without an argument: an empty name
  }
  ENGINE(VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions)(cell.parsed, callStart, 1, &argumentIndex, special);
  properties.collect = argumentIndex >= 0;
  // The kinds are tried in order and the first one present ends the loop, so kind 6 takes
  // precedence over 7 to 10. For kind 6 up to three of its own arguments are kept, as written and
  // not evaluated.
  for (int16_t kind = 6; kind <= 10; ++kind) {
    const int32_t count = ENGINE(VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions)(cell.parsed, callStart, kind,
                                                                                         &argumentIndex, special);
    if (argumentIndex < 0) continue;
    if (kind == 6) {
      std::string* texts[3] = {&properties.corrmatText1, &properties.corrmatText2, &properties.corrmatText3};
      for (int32_t k = 0; k < 3 && k < count; ++k) *texts[k] = TextSlice(formula, special[k].start, special[k].end);
    } else {
      const auto arguments = ArgumentPositions(cell.parsed, callStart);
      // Here the whole argument is kept, the property function's call included, unlike kind 6,
      // where only what stands inside the call is taken.
      if (static_cast<std::size_t>(argumentIndex) < arguments.size())
        properties.dependencyText = TextSlice(formula, arguments[static_cast<std::size_t>(argumentIndex)].start,
                                              arguments[static_cast<std::size_t>(argumentIndex)].end);
    }
    break;
  }
  return properties;
}

// The source a statistics function or VexaResultsGraph call names: a target of the statistics functions, or
// a results graph.
void RecordStatisticsSource(ScanState& state, const FoundCell& found, const std::string& formula,
                            const ParsedCell& cell, const TokenPosition& call) {
  const auto arguments = ArgumentPositions(cell.parsed, call.start);
  if (arguments.empty()) return;
  std::string value;
  const ArgumentType type = ArgumentText(found, formula, arguments[0], value);
  const bool byReference = type == ArgumentType::Reference || type == ArgumentType::Other;
  const std::string source =
      byReference ? SourceAddress(found, TextSlice(formula, arguments[0].start, arguments[0].end)) : value;
  if (byReference && source.empty()) return;
  if (call.tokenClass & TokenStatisticsFunction) {
    // Only a new address gets an index. Sources B2, C5 and B2 again leave B2 at 0, C5 at 1 and two
    // entries in the order list. A statistics function that names its source by text adds no
    // target.
    if (byReference && state.targets.emplace(source, static_cast<int32_t>(state.targetOrder.size())).second)
      state.targetOrder.push_back(source);
  } else {
    state.resultsGraphs.push_back({found.address, byReference, source});
  }
}

// The counts found so far on the status bar, once a second; 44 when the user pressed Esc.
int16_t ShowScanProgress(ScanState& state, const ModelInventory& inventory) {
  const uint32_t now = vexa::win::tickCount();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x300 it
  // is 0x400, or 1,024 milliseconds. Esc is looked for no more often than the text is shown.
  if (now - state.lastProgress < 1000) return 0;
  state.lastProgress = now;
  const std::string text = std::to_string(inventory.inputs().size()) + " inputs, " +
                           std::to_string(inventory.outputs().size()) + " outputs found.  Press Esc to cancel.";
  ShowStatusMessage(text.c_str());
  return EscPressedSinceLastCall() ? 44 : 0;
}

// Handles one found cell: parses it, adds an output or input for each such call, notes the
// statistics sources, and in a run builds the cell's sampled formula. A status other than 0 ends
// the whole walk.
int16_t RecordCell(ScanState& state, const FoundCell& found) {
  ModelInventory& inventory = Inventory(state.set);
  std::string userFormula;
  std::string formula;
  ParsedCell cell;
  if (int16_t status = ParseCellFormula(found, userFormula, formula, cell)) return status;
  const int32_t n = ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(cell.parsed, kProductFunctions, nullptr);
  std::vector<TokenPosition> calls(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0) ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(cell.parsed, kProductFunctions, calls.data());

  const CellPlace place{found.sheetName, found.sheetId, found.row, found.column};
  bool labelLooked = false;
  std::string label;
  // Looking for a label may read many cells, so it is done only when a call has no name of its
  // own, and at most once however many calls the cell holds.
  auto needLabel = [&] {
    if (!labelLooked) label = FindLabelOfReference(found.sheetId, found.row, found.column);
    labelLooked = true;
  };
  // The number of the first input this cell will add, taken before any is added: with five inputs
  // already in the inventory it is 5. MakeSampledFormula needs it to tie the sampled calls to
  // their inputs.
  const int32_t firstInputId = static_cast<int32_t>(inventory.inputs().size());
  bool addedInputs = false;
  bool recorded = false;
  for (const TokenPosition& call : calls) {
    const std::string callText = TextSlice(formula, call.start, call.end);
    const FunctionSpan span{call.start, call.end};
    if (StartsWithNoCase(callText, "VexaOutput(")) {
      std::string texts[3];
      bool given[3] = {};
      OutputArguments(found, formula, cell, call.start, texts, given);
      if (!given[0]) needLabel();
      inventory.AddOutput(span, place, given[0] ? &texts[0] : nullptr, given[1] ? &texts[1] : nullptr, texts[2],
                          userFormula, formula);
      recorded = true;
    } else if (call.tokenClass & TokenDistributionFunction) {
      std::string name;
      const InputProperties properties = InputPropertiesOf(found, formula, cell, call.start, name);
      if (properties.name == nullptr) needLabel();
      inventory.AddInput(place, span, properties, userFormula, formula);
      addedInputs = recorded = true;
    } else if ((call.tokenClass & TokenStatisticsFunction) || StartsWithNoCase(callText, "VexaResultsGraph(")) {
      RecordStatisticsSource(state, found, formula, cell, call);
    }
  }
  if (addedInputs && state.runFlag) {
    // MakeSampledFormula reports a correlation error through this flag and not through its result,
    // so the flag is cleared just before the call and tested after it.
    CorrelationErrorFlag = false;
    const std::string sampled = MakeSampledFormula(found.address, formula, cell.parsed, calls, firstInputId);
    if (!sampled.empty()) inventory.AppendLastCellWorkingFormula(sampled);
    if (CorrelationErrorFlag) return 44;
  }
  // The label goes to the cell the inventory received last. Set before the additions above, or for
  // a cell that added nothing, it would land on an earlier cell.
  if (labelLooked && recorded) inventory.SetLastCellLabel(label);
  return ShowScanProgress(state, inventory);
}

int16_t RecordModelInformation(ScanState& state, bool collectFirst) {
  ModelInventory& inventory = Inventory(state.set);
  const int32_t handle = Addin().engineHandle;
  if (int16_t status = inventory.MarkSharedRangeNames()) return status;
  // The order depends on all the cells found, so numbering waits until the walk is over. The
  // working formulas and the engine's copy are made from the numbered inventory and must follow
  // it.
  inventory.SortAndNumber(collectFirst);
  if (state.runFlag) {
    if (int16_t status = InitialiseAllCellFormulas(inventory)) return status;
  }
  if (int16_t status = StoreInventoryInEngine(inventory, state.set)) return status;

  int32_t count = static_cast<int32_t>(state.targetOrder.size());
  // The 0 after the set number stores the count; a 1 there would read it. The count goes in before
  // the targets themselves.
  if (int16_t status = ENGINE(VXK4_SetGetNumCellRefFunctionTargets)(handle, state.set, 0, &count)) return status;
  for (int32_t t = 0; t < count; ++t) {
    std::vector<char> text(state.targetOrder[static_cast<std::size_t>(t)].begin(),
                           state.targetOrder[static_cast<std::size_t>(t)].end());
    text.push_back('\0');
    if (int16_t status = ENGINE(VXK4_SetGetCellRefFunctionTarget)(handle, state.set, 0, t, text.data())) return status;
  }

  ClearDataSourceTable(state.set);
  // The first pass counts the usable results graphs so that the engine knows their number, and the
  // second stores them. Both apply the same test, so `stored` gives each graph the same index in
  // both.
  for (int pass = 0; pass < 2; ++pass) {
    int32_t stored = 0;
    for (const ResultsGraphEntry& entry : state.resultsGraphs) {
      int16_t kind = kSourceAnyKind, found = 0;
      int32_t index = -1;
      if (int16_t status = IdentifyDataSource(handle, state.set, entry.source.c_str(), entry.byReference ? 1 : 0, &kind,
                                              &index, &found))
        return status;
      if (found != 0 && (kind == kSourceInput || kind == kSourceOutput)) {
        if (pass == 1) {
          std::vector<char> text(entry.cellText.begin(), entry.cellText.end());
          text.push_back('\0');
          if (int16_t status =
                  ENGINE(VXK4_SetGetVexaResultsGraphFunction)(handle, state.set, 0, stored, text.data(), &kind, &index))
            return status;
        }
        ++stored;
      } else if (pass == 0 && entry.byReference) {
        // Queued in the first pass only, or each address would be listed twice. A source given by
        // text names no cell that could be turned into an output, so it is dropped.
        state.cellsNeedingOutput.push_back(entry.source);
      }
    }
    if (pass == 0) {
      if (int16_t status = ENGINE(VXK4_SetGetNumVexaResultsGraphFunctions)(handle, state.set, 0, &stored))
        return status;
    }
  }
  return 0;
}

int16_t ScanInputsAndOutputs(ScanState& state, bool collectFirst) {
  const int32_t handle = Addin().engineHandle;
  // Every round starts from nothing, because VexaFindInputsAndOutputs scans again after adding
  // outputs and would otherwise record the same cells twice.
  ENGINE(VXK4_FreeInputAndOutputInfo)(handle, state.set);
  ENGINE(VXK4_FreeCellRefFunctionTargetsInfo)(handle, state.set);
  ENGINE(VXK4_FreeVexaResultsGraphFunctionsInfo)(handle, state.set);
  // Cells still holding working formulas get the user's back before the inventory that knows them goes.
  if (Inventory(state.set).cellsWritten > 0) RestoreAllCellFormulas(Inventory(state.set));
  // A CDS sheet still standing belongs to formulas that are gone now.
  RemoveCdsSheet();
  Inventory(state.set).ClearInventory();
  state.cellsNeedingOutput.clear();
  state.targets.clear();
  state.targetOrder.clear();
  state.resultsGraphs.clear();
  ClearDataSourceTable(state.set);
  int16_t status = 0;
  try {
    status = WalkSheets(
        true, [&](const FoundCell& cell) { return RecordCell(state, cell); }, [] { return false; });
    if (status == 0) status = RecordModelInformation(state, collectFirst);
  } catch (const std::bad_alloc&) {
    // Running out of memory is turned into a status here, so that the exception does not travel on
    // through the exported function into the spreadsheet.
    if (status == 0) status = 12;
  }
  ClearDataSourceTable(state.set);
  return status;
}

// The formula of a cell that must become an output: "=VexaOutput()+" before the old formula.
std::string WithOutput(const std::string& formula) {
  // "=B2*3" becomes "=VexaOutput()+B2*3" and a typed 5 becomes "=VexaOutput()+5". A formula that
  // already begins with the call comes back unchanged, which the caller takes as nothing to write.
  if (StartsWithNoCase(formula, "=VexaOutput(")) return formula;
  if (formula.empty()) return "=VexaOutput()";
  const std::string body = formula.front() == '=' ? formula.substr(1) : formula;
  return "=VexaOutput()+" + body;
}

}  // namespace

// Looks left along the row and then up the column, each time starting at the cell itself and
// stopping at the nearest label. "Price" to the left and 2024 above give "Price / 2024"; with one
// of them missing the other stands alone, and with neither the result is empty.
std::string FindLabelOfReference(uint32_t sheetId, uint32_t row, uint32_t column) {
  std::string rowLabel, columnLabel, text;
  // The counters are signed and wider than the row and column numbers so that they can fall to -1
  // and end the loop; an unsigned counter would wrap to a huge value at 0.
  for (int64_t c = column; c >= 0; --c)
    if (CellLabelText(sheetId, row, static_cast<uint32_t>(c), text)) {
      rowLabel = text;
      break;
    }
  bool hasColumnLabel = false;
  for (int64_t r = row; r >= 0; --r)
    if (CellLabelText(sheetId, static_cast<uint32_t>(r), column, text)) {
      columnLabel = text;
      hasColumnLabel = true;
      break;
    }
  if (!hasColumnLabel) return rowLabel;
  return rowLabel.empty() ? columnLabel : rowLabel + " / " + columnLabel;
}

void EndScan(int16_t runFlag) {
  // With 1 the cells get their own formulas back from inventory 1, the one of a run. With any
  // other value the cells are left as they are and only the CDS sheet is removed.
  if (runFlag == 1) RestoreAllCellFormulas(Inventory(1));
  RemoveCdsSheet();
}

// Searches the full used area of each sheet in the scope: VexaSearchRange limits the inventory
// scan, not this one.
int16_t ScanOpenWorkbooks(const std::string& scope, const FoundCellHandler& handler) {
  return WalkSheets(
      false, handler, [] { return false; }, scope);
}

int32_t FunctionsFound() { return functionsFound; }
bool ScanStopped() { return scanStopped; }
void SetScanForSetup(bool forSetup) { scanForSetup = forSetup; }
void SetAcceleratedScan(bool accelerated) { acceleratedScan = accelerated; }

// Each entry is one function list record of four fields joined by tabs: search text, formula, cell
// address and label.
std::vector<std::string>& WorkerFunctionEntries() {
  static std::vector<std::string> entries;
  return entries;
}

int16_t ScanFormulasContaining(
    const char* text, const std::function<int16_t(const std::string& address, std::string& formula)>& callback) {
  const int16_t status = WalkSheets(
      false,
      [&](const FoundCell& cell) -> int16_t {
        // The walk itself looks for the fixed search text, so `text` narrows its hits further: a
        // formula has to contain both to reach the callback.
        if (strcasestr(cell.formula.c_str(), text) == nullptr) return 0;
        std::string formula = cell.formula;
        return callback(cell.address, formula);
      },
      [] { return false; });
  // A sheet that cannot be activated ends the walk with -1, which is reported as 0 here; statuses
  // from the callback or an unreadable cell are passed on.
  return status < 0 ? 0 : status;
}

}  // namespace kestra

using namespace kestra;

int16_t VexaFindFuncs() {
  const int32_t handle = Addin().engineHandle;
  // A worker does not search its workbooks: it replays the entries in WorkerFunctionEntries into
  // the engine's list.
  if (Addin().workerMode) {
    int16_t status = ENGINE(VXK4_FuncList)(handle, FuncListStart, nullptr, nullptr, nullptr, nullptr);
    for (const std::string& entry : WorkerFunctionEntries()) {
      std::string fields[4];
      std::size_t from = 0;
      for (int k = 0; k < 4; ++k) {
        // The first three fields end at a tab and the fourth takes all that remains, so a label
        // may itself contain tabs. An entry with fewer tabs leaves its missing fields empty.
        const std::size_t tab = k < 3 ? entry.find('\t', from) : std::string::npos;
        fields[k] = entry.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
        from = tab == std::string::npos ? entry.size() : tab + 1;
      }
      status = ENGINE(VXK4_FuncList)(handle, FuncListAdd, fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                                     fields[3].c_str());
      if (status != 0) break;
    }
    // The list is completed even when an entry was refused, so that it does not stay open; the
    // earlier error still takes precedence in the result.
    const int16_t ended = ENGINE(VXK4_FuncList)(handle, FuncListComplete, nullptr, nullptr, nullptr, nullptr);
    return status != 0 ? status : ended;
  }
  scanStopped = false;
  // Clears an Esc pressed before the scan began, which would otherwise stop it at the first check.
  EscPressedSinceLastCall();
  if (acceleratedScan) WorkerFunctionEntries().clear();
  functionsFound = 0;
  ENGINE(VXK4_FuncList)(handle, FuncListStart, nullptr, nullptr, nullptr, nullptr);
  const int16_t status = WalkSheets(
      false,
      [&](const FoundCell& cell) -> int16_t {
        const std::string label = FindLabelOfReference(cell.sheetId, cell.row, cell.column);
        const std::string cellText = cell.address;
        if (int16_t added = ENGINE(VXK4_FuncList)(handle, FuncListAdd, kSearchText, cell.formula.c_str(),
                                                  cellText.c_str(), label.c_str()))
          return added;
        if (acceleratedScan)
          WorkerFunctionEntries().push_back(std::string(kSearchText) + "\t" + cell.formula + "\t" + cellText + "\t" +
                                            label);
        // The count is shown, and Esc looked for, at 25, 50, 75 and so on, since both cost a call
        // to the spreadsheet.
        if (++functionsFound % 25 == 0) {
          char text[256];
          std::snprintf(text, sizeof text, LocalString(23), static_cast<long>(functionsFound));
          ShowStatusMessage(text);
          if (!scanForSetup && EscPressedSinceLastCall()) scanStopped = true;
        }
        return 0;
      },
      [] { return scanStopped; });
  ENGINE(VXK4_FuncList)(handle, FuncListComplete, nullptr, nullptr, nullptr, nullptr);
  if (!scanForSetup) {
    ENGINE(VXK4_BusyFlag)(handle, scanStopped ? 2 : 0);
    ShowStatusMessage(nullptr);
  }
  return status;
}

int16_t VexaFindInputsAndOutputs(int16_t runFlag, int16_t sampleSavingMode) {
  const int16_t calculationMode = GetCalculationMode();
  const int16_t screenUpdating = GetScreenUpdating();
  SetScreenUpdating(0);
  // Already true when the user works in manual mode, so that the places which switch to manual
  // before writing a cell do nothing.
  ManualCalculationFlag = calculationMode == 3;
  ScanState state;
  state.set = runFlag != 0 ? 1 : 0;
  state.runFlag = runFlag != 0;
  const bool collectFirst = runFlag != 0 && sampleSavingMode == 1;
  int16_t status = 0;
  // Scans until each cell that a results graph names is an input or output. If a graph points to
  // B7 holding "=B2*3", the first round queues B7, its formula gets a VexaOutput, and the second
  // round records it as an output.
  for (;;) {
    status = ScanInputsAndOutputs(state, collectFirst);
    if (status != 0) {
      EndScan(runFlag);
      break;
    }
    if (state.cellsNeedingOutput.empty()) break;
    // The cells must hold the user's own formulas again before they are read and extended below;
    // otherwise the VexaOutput would be added to a sampled formula.
    EndScan(runFlag);
    bool changed = false;
    for (const std::string& address : state.cellsNeedingOutput) {
      std::string formula;
      GetCellFormulaText(address.c_str(), formula);
      const std::string updated = WithOutput(formula);
      // Also covers an address queued twice: by the second time the cell already begins with the
      // output call.
      if (updated == formula) continue;
      if (updated.size() > kMaxCarriedFormula) {
        const std::string text =
            "The formula in cell " + address + ", after adding a VexaOutput, is too long to simulate.";
        vexa::win::messageBox(text, "KESTRA32.XLL", vexa::win::MB_OK);
        status = 44;
        break;
      }
      if (!ManualCalculationFlag) {
        SetCalculationMode(3);
        ManualCalculationFlag = true;
      }
      SetCellFormula(address.c_str(), updated.c_str());
      changed = true;
    }
    // Without a change another scan would queue the same cells again, so the loop ends here
    // instead of repeating for ever.
    if (status != 0 || !changed) break;
  }
  SetScreenUpdating(screenUpdating);
  if (GetCalculationMode() != calculationMode) SetCalculationMode(calculationMode);
  ShowStatusMessage(nullptr);
  return status;
}

int16_t VexaFindLabel(XLOPER* reference) {
  std::string text;
  XLOPER coerced{};
  // Coercing to xltypeRef gives a reference that carries its sheet's identifier, which the label
  // search needs; a reference within the current sheet can arrive without one.
  if (reference != nullptr && CallExcel(xlCoerce, &coerced, 2, reference, MakeTempInt(xltypeRef)) == xlretSuccess &&
      TypeOf(coerced) == xltypeRef && coerced.val.mref.lpmref != nullptr && coerced.val.mref.lpmref->count > 0) {
    const XLREF& area = coerced.val.mref.lpmref->reftbl[0];
    text = FindLabelOfReference(coerced.val.mref.idSheet, area.rwFirst, area.colFirst);
    // The character 1 separates the label from the cell's value: "Price" and 12.5 become "Price",
    // the separator, "12.5". When the cell holds no number, nothing follows the separator.
    text += '\x01';
    XLOPER value{};
    CallExcel(xlfGetCell, &value, 2, MakeTempInt(5), &coerced);
    if (TypeOf(value) == xltypeNum) {
      text += FormatFormulaNumber(value.val.num);
    }
    FreeXloper(&value);
  }
  FreeXloper(&coerced);
  // The what-if add-in workbook reads the answer from its cell.
  XLOPER target{};
  // This is reached without a usable reference too. The empty text is then written, so an earlier
  // answer does not remain in the cell.
  if (TryTextToReference("SONDER.XLA!$AA$1", &target)) {
    XLOPER result{};
    CallExcel(xlSet, &result, 2, &target, MakeTempString(text.c_str()));
    FreeXloper(&result);
  }
  FreeXloper(&target);
  return 0;
}

int16_t Vexa4FindLabel(const char* referenceText, char* label) {
  XLOPER reference{};
  // Anything that is not a reference returns 1 and leaves `label` as it was.
  if (referenceText == nullptr || !TryTextToReference(referenceText, &reference) || TypeOf(reference) != xltypeRef) {
    FreeXloper(&reference);
    return 1;
  }
  const XLREF& area = reference.val.mref.lpmref->reftbl[0];
  const std::string text = FindLabelOfReference(reference.val.mref.idSheet, area.rwFirst, area.colFirst);
  FreeXloper(&reference);
  // The caller's buffer must have room for 256 bytes; a longer label is cut to 255 and the closing
  // zero.
  std::snprintf(label, 256, "%s", text.c_str());
  return 0;
}
