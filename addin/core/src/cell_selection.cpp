/*
 * Finds the cells whose formulas call the asked kinds of functions, selects them and activates one
 * of their sheets. The scan hands each formula cell to a callback, which checks the restored
 * formula and records the cell in scan order. The selection then takes each run of records with
 * one sheet id as a single multi-area reference. The active sheet's id is read before all this,
 * because the scope text and the sheet activated at the end depend on it and selecting moves the
 * focus.
 */
#include "cell_selection.h"

#include <strings.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include <vexa/win/window_registry.h>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "sampled_formulas.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"
#include "vxk/formula_parser.h"
#include "workbook_scan.h"

namespace kestra {
namespace {

constexpr uint32_t kProductFunctions = 0x3E00;
constexpr uint32_t kMostAreas = 65535;
constexpr int16_t kStatusOutOfMemory = 12;

struct FoundSelection {
  uint32_t sheetId;
  uint16_t row;
  uint8_t column;
};

// Compares as many characters as `name` has, without regard to case. The names passed end in "(",
// so a longer function name with the same beginning does not match.
bool CallStartsWith(const std::string& formula, const TokenPosition& call, const char* name) {
  return strncasecmp(formula.c_str() + call.start, name, std::char_traits<char>::length(name)) == 0;
}

// Whether the formula holds one of the asked kinds of function; 0 or the parser's code.
int16_t MatchesKinds(const std::string& formula, uint32_t kinds, bool& matched) {
  matched = false;
  ParsedFormula* parsed = nullptr;
  if (int16_t status = ENGINE(VXK4_ParseExcelFormula)(Addin().engineHandle, 1, formula.c_str(), &parsed)) return status;
  // Without a buffer the call only gives the count that sizes the vector; the second call fills
  // it, and both must come before the parse is freed.
  const int32_t n = ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(parsed, kProductFunctions, nullptr);
  std::vector<TokenPosition> calls(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0) ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(parsed, kProductFunctions, calls.data());
  ENGINE(VXK4_FreeParsedExcelFormula)(parsed);
  // The kinds in the order 1, 2, 4, 8, each only when asked.
  auto holds = [&](const TokenPosition& call) {
    return ((kinds & kSelectInputs) && (call.tokenClass & TokenDistributionFunction)) ||
           ((kinds & kSelectOutputs) && CallStartsWith(formula, call, "VexaOutput(")) ||
           ((kinds & kSelectStatistics) && (call.tokenClass & TokenStatisticsFunction)) ||
           ((kinds & kSelectResultsGraphs) && CallStartsWith(formula, call, "VexaResultsGraph("));
  };
  matched = std::any_of(calls.begin(), calls.end(), holds);
  return 0;
}

// An external reference to `count` one-cell areas of a sheet; the areas live with the value.
class AreaList {
 public:
  // XLMREF declares room for one area after its count word, so the storage is sized by hand: an
  // XLREF takes three words, and two cells need 1 + 2 * 3 = 7.
  AreaList(uint32_t sheetId, const std::vector<FoundSelection>& cells)
      : words_(1 + cells.size() * (sizeof(XLREF) / sizeof(uint16_t)), 0) {
    // Every area is filled in below, but the count starts at 1 so that the value first refers to
    // the first cell alone; SelectCells raises it before selecting.
    areas()->count = 1;
    for (std::size_t k = 0; k < cells.size(); ++k)
      areas()->reftbl[k] = XLREF{cells[k].row, cells[k].row, cells[k].column, cells[k].column};
    value_.xltype = xltypeRef;
    value_.val.mref.lpmref = areas();
    value_.val.mref.idSheet = sheetId;
  }
  XLMREF* areas() { return reinterpret_cast<XLMREF*>(words_.data()); }
  XLOPER* value() { return &value_; }

 private:
  std::vector<uint16_t> words_;
  XLOPER value_{};
};

uint32_t ActiveSheetId() {
  XLOPER sheet{};
  CallExcel(xlSheetId, &sheet, 0);
  const uint32_t id = TypeOf(sheet) == xltypeRef ? sheet.val.mref.idSheet : 0;
  FreeXloper(&sheet);
  return id;
}

// The name is looked up by the sheet id of the reference; the area A1 is only a filler.
std::string SheetName(uint32_t sheetId) {
  XLMREF area{1, {XLREF{0, 0, 0, 0}}};
  XLOPER reference{};
  reference.xltype = xltypeRef;
  reference.val.mref.lpmref = &area;
  reference.val.mref.idSheet = sheetId;
  XLOPER name{};
  CallExcel(xlSheetNm, &name, 1, &reference);
  char text[256] = "";
  XloperToCString(&name, text, sizeof text);
  FreeXloper(&name);
  return text;
}

// Goes to the first cell of each run of one sheet's cells and selects them all; 0, or 12 without memory.
int16_t SelectCells(const std::vector<FoundSelection>& found) {
  int16_t status = 0;
  for (std::size_t first = 0; first < found.size();) {
    std::size_t end = first;
    while (end < found.size() && found[end].sheetId == found[first].sheetId) ++end;
    try {
      const std::size_t n = std::min<std::size_t>(end - first, kMostAreas);
      AreaList list(found[first].sheetId,
                    std::vector<FoundSelection>(found.begin() + static_cast<std::ptrdiff_t>(first),
                                                found.begin() + static_cast<std::ptrdiff_t>(first + n)));
      // Selecting works on the active sheet, so the goto first brings this run's sheet forward by
      // its first cell.
      XLOPER result{};
      CallExcel(xlcFormulaGoto, &result, 1, list.value());
      FreeXloper(&result);
      list.areas()->count = static_cast<uint16_t>(n);
      CallExcel(xlcSelect, &result, 1, list.value());
      FreeXloper(&result);
    } catch (const std::bad_alloc&) {
      // Only this run is skipped; the loop still goes on to the runs after it.
      status = kStatusOutOfMemory;
    }
    first = end;
  }
  return status;
}

}  // namespace

}  // namespace kestra

using namespace kestra;

int16_t VexaSelectInputsAndOutputs(uint32_t kinds, int16_t scope, uint32_t* cellCount) {
  // The selection shows in the spreadsheet's window: it comes to the front.
  vexa::win::bringWindowToTop(static_cast<vexa::win::WindowHandle>(GetExcelHwnd()));
  bool newWindow = false;
  if (GetExcelVersion() >= 8) {
    XLOPER opened{};
    CallExcel(xlcNewWindow, &opened, 0);
    // Only a window that the command reports as opened may be closed below, or the close would hit
    // one of the user's own.
    newWindow = TypeOf(opened) == xltypeBool && opened.val.xbool != 0;
    FreeXloper(&opened);
  }
  const uint32_t activeSheet = ActiveSheetId();
  if (newWindow) {
    XLOPER closed{};
    CallExcel(xlcClose, &closed, 0);
    FreeXloper(&closed);
  }
  // "[Book1.xls]Sheet1" stays whole for the active sheet and becomes "[Book1.xls]" for the active
  // workbook; another scope empties the text.
  std::string scopeText = activeSheet != 0 ? SheetName(activeSheet) : std::string();
  if (scope == kSelectActiveWorkbook && !scopeText.empty() && scopeText.front() == '[')
    scopeText = scopeText.substr(0, scopeText.find(']') + 1);
  else if (scope != kSelectActiveSheet && scope != kSelectActiveWorkbook)
    scopeText.clear();

  std::vector<FoundSelection> found;
  uint32_t firstSheet = 0;
  int16_t status = ScanOpenWorkbooks(scopeText, [&](const FoundCell& cell) -> int16_t {
    std::string formula = cell.formula;
    bool changed = false;
    if (int16_t code = RestoreSampledFormula(cell.address, formula, changed)) return code;
    bool matched = false;
    if (int16_t code = MatchesKinds(formula, kinds, matched)) return code;
    if (!matched) return 0;
    found.push_back({cell.sheetId, static_cast<uint16_t>(cell.row), static_cast<uint8_t>(cell.column)});
    // The first sheet with a match is kept until the active sheet has one, which then stays: with
    // active sheet 7 and matches on 3, 7 and 9 the value goes 3, 7, 7.
    if (firstSheet == 0 || cell.sheetId == activeSheet) firstSheet = cell.sheetId;
    return 0;
  });
  // Runs even after a failed scan, for the cells found until then; the scan's code wins over the
  // 12.
  if (int16_t selected = SelectCells(found); status == 0) status = selected;
  if (firstSheet == 0) firstSheet = activeSheet;
  if (firstSheet != 0) {
    XLOPER result{};
    CallExcel(xlcActivate, &result, 1, MakeTempString(SheetName(firstSheet).c_str()));
    FreeXloper(&result);
  }
  if (cellCount != nullptr) *cellCount = static_cast<uint32_t>(found.size());
  return status;
}
