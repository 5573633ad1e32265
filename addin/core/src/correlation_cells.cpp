/*
 * Writes matrix-checking calls into cells of a hidden sheet and implements the worksheet function
 * those cells call. MakeCdsCell inserts the sheet when no cell has been written yet, puts each
 * call into the next cell and evaluates it at once. That evaluation leads to VexaCDS, which checks
 * the matrix, fills blank entries and registers the result with the engine. The two halves share
 * CorrelationErrorFlag: a rejection sets it, and VexaCDS answers #VALUE! for as long as it stands.
 * The sheet's position and the number of cells written are kept in one file-wide record.
 */
#include "correlation_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <vector>

#include <vexa/win/message_box.h>

#include "addin_state.h"
#include "call_excel.h"
#include "cell_formulas.h"
#include "engine_binding.h"
#include "local_strings.h"
#include "reference_text.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"
#include "vxk/correlation.h"
#include "vxk/lifecycle.h"

namespace kestra {
namespace {

constexpr uint16_t kLastColumn = 255;

struct CdsCells {
  bool hasCell = false;  // cell below holds the last CDS cell
  uint32_t sheetId = 0;
  uint16_t row = 0;
  uint16_t column = 0;
  int32_t count = 0;
  std::vector<uint32_t> sheetIds;
  std::string counterCellText;
};
CdsCells cds;

// A one-cell reference argument for spreadsheet calls. `value` points into this object's own
// `areas`, so the object must outlive the call, and a copy would still point at the original's
// areas.
struct CellRef {
  XLMREF areas{};
  XLOPER value{};
  CellRef(uint32_t sheetId, uint16_t row, uint16_t column) {
    areas.count = 1;
    areas.reftbl[0] = XLREF{row, row, static_cast<uint8_t>(column), static_cast<uint8_t>(column)};
    value.xltype = xltypeRef;
    value.val.mref.lpmref = &areas;
    value.val.mref.idSheet = sheetId;
  }
  CellRef(const CellRef&) = delete;
  XLOPER* get() { return &value; }
};

std::string ReferenceText(uint32_t sheetId, uint16_t row, uint16_t column) {
  CellRef cell(sheetId, row, column);
  return FormatReferenceText(cell.get());
}

// Any cell of the sheet serves to ask for its name, so the first one is used.
std::string SheetNameOf(uint32_t sheetId) {
  CellRef cell(sheetId, 0, 0);
  XLOPER name{};
  CallExcel(xlSheetNm, &name, 1, cell.get());
  char text[256] = "";
  XloperToCString(&name, text, sizeof text);
  FreeXloper(&name);
  return text;
}

bool ActiveCell(uint32_t& sheetId, uint16_t& row, uint16_t& column) {
  XLOPER active{};
  CallExcel(xlfActiveCell, &active, 0);
  const bool found =
      TypeOf(active) == xltypeRef && active.val.mref.lpmref != nullptr && active.val.mref.lpmref->count > 0;
  // The outputs are written only on success. They are copied out before FreeXloper, because the
  // area list belongs to the result being freed.
  if (found) {
    sheetId = active.val.mref.idSheet;
    row = active.val.mref.lpmref->reftbl[0].rwFirst;
    column = active.val.mref.lpmref->reftbl[0].colFirst;
  }
  FreeXloper(&active);
  return found;
}

void GoTo(uint32_t sheetId, uint16_t row, uint16_t column) {
  CellRef cell(sheetId, row, column);
  XLOPER result{};
  CallExcel(xlcFormulaGoto, &result, 1, cell.get());
  FreeXloper(&result);
}

// The hidden sheet for the CDS cells, in the active workbook; its active cell becomes the counter cell.
void InsertCdsSheet() {
  uint32_t sheet = 0;
  uint16_t row = 0, column = 0;
  const bool remembered = ActiveCell(sheet, row, column);
  XLOPER inserted{};
  const int code = CallExcel(xlcWorkbookInsert, &inserted, 1, MakeTempInt(1));
  // The call can succeed while the command itself answers FALSE; both count as a refusal.
  const bool refused = code != xlretSuccess || (TypeOf(inserted) == xltypeBool && inserted.val.xbool == 0);
  FreeXloper(&inserted);
  // The active cell must now lie on another sheet than before. Otherwise the insertion did not
  // take effect, and the user's own sheet would be hidden and filled with CDS formulas.
  if (!refused && ActiveCell(cds.sheetId, cds.row, cds.column) && cds.sheetId != sheet) {
    cds.hasCell = true;
    cds.sheetIds.push_back(cds.sheetId);
    XLOPER result{};
    CallExcel(xlcWorkbookHide, &result, 1, MakeTempString(SheetNameOf(cds.sheetId).c_str()));
    FreeXloper(&result);
  }
  if (remembered) GoTo(sheet, row, column);
}

XLOPER* Answer(XLOPER& value) { return &value; }

XLOPER* ValueError() {
  static XLOPER error;
  error.xltype = xltypeErr;
  error.val.err = xlerrValue;
  return &error;
}

// The answer is a counted string: the length in the first byte, then at most 255 characters, with
// longer text cut. Both buffers are static so that they outlive the return, and the next answer
// overwrites them.
XLOPER* TextAnswer(const std::string& text) {
  static char counted[256];
  static XLOPER answer;
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  counted[0] = static_cast<char>(n);
  std::memcpy(counted + 1, text.data(), n);
  answer.xltype = xltypeStr;
  answer.val.str = counted;
  return Answer(answer);
}

// Shows a rejected matrix (not in a worker) and keeps the run from going on.
XLOPER* Reject(const std::string& matrixText, const std::string& detail) {
  std::string text = LocalString(45);
  char head[1200];
  std::snprintf(head, sizeof head, text.c_str(), matrixText.c_str());
  if (Addin().jobId == 0) vexa::win::messageBox(std::string(head) + detail, Addin().errorCaption, vexa::win::MB_OK);
  CorrelationErrorFlag = true;
  return ValueError();
}

// The local string is the format, so each id passed here must name a text with one %s.
std::string Formatted(uint16_t id, const std::string& argument) {
  char text[1200];
  std::snprintf(text, sizeof text, LocalString(id), argument.c_str());
  return text;
}

// A defined name rather than cell addresses: the text after its last "!" is not of the form A1 or A1:B2.
bool IsDefinedName(const std::string& text) {
  static const std::regex kAddress(R"(\$?[A-Za-z]{1,3}\$?[0-9]+(:\$?[A-Za-z]{1,3}\$?[0-9]+)?)");
  const std::size_t bang = text.rfind('!');
  const std::string last = bang == std::string::npos ? text : text.substr(bang + 1);
  return !last.empty() && !std::regex_match(last, kAddress);
}

}  // namespace

// Forgets the sheet without deleting it: RemoveCdsSheet does nothing after this, so it has to run
// first if the sheet is to go.
void ResetCdsCells() {
  cds.hasCell = false;
  cds.count = 0;
  cds.sheetIds.clear();
  cds.counterCellText.clear();
}

std::string MakeCdsCell(const std::string& cellText, const std::vector<std::string>& items, bool nestedCallRewritten) {
  const char L = Addin().listSeparator != 0 ? Addin().listSeparator : ',';
  std::string call = "VexaCDS(";
  for (std::size_t k = 0; k < items.size(); ++k) call += (k > 0 ? std::string(1, L) : std::string()) + items[k];
  call += ")";
  // For a nested call that was already rewritten, only the text is wanted; no cell is written and
  // no sheet inserted.
  if (nestedCallRewritten) return call;
  if (cds.count == 0) InsertCdsSheet();
  if (!cds.hasCell) return call;
  if (cds.count == 0) {
    cds.counterCellText = ReferenceText(cds.sheetId, cds.row, cds.column);
    SetCellFormula(cds.counterCellText.c_str(), "=0");
  }
  // '[Book]Sheet'!A1 or [Book]Sheet!A1: the workbook and sheet that qualify the matrix references.
  std::string place = cellText.substr(0, cellText.rfind('!'));
  // The quotes go before the bracket, since the bracket comes first only once they are off:
  // '[Book]Sheet' becomes Book]Sheet, which splits at "]" into Book and Sheet.
  if (!place.empty() && place.back() == '\'') place.pop_back();
  if (!place.empty() && place.front() == '\'') place.erase(0, 1);
  if (!place.empty() && place.front() == '[') place.erase(0, 1);
  const std::size_t close = place.find(']');
  const std::string book = close == std::string::npos ? std::string() : place.substr(0, close);
  const std::string sheet = close == std::string::npos ? place : place.substr(close + 1);
  // A matrix given by a defined name goes into the CDS cell as the range the name refers to: on the CDS
  // sheet, the name qualified by the calling cell's sheet would name nothing.
  std::string cdsCall = call;
  if (items.size() >= 2 && IsDefinedName(items[0])) {
    XLOPER value{};
    EvaluateOnSheet(items[0], book.c_str(), sheet.c_str(), &value);
    if (TypeOf(value) == xltypeRef || TypeOf(value) == xltypeSRef) {
      std::vector<std::string> resolved = items;
      // The first two items are both the matrix, which VexaCDS takes once as a reference and once
      // as values, so both get the same range.
      resolved[0] = resolved[1] = FormatReferenceText(&value);
      cdsCall = "VexaCDS(";
      for (std::size_t k = 0; k < resolved.size(); ++k)
        cdsCall += (k > 0 ? std::string(1, L) : std::string()) + resolved[k];
      cdsCall += ")";
    }
    FreeXloper(&value);
  }
  char qualified[2048];
  if (!QualifyFormulaReferences(("=" + cdsCall).c_str(), book.c_str(), sheet.c_str(), qualified, sizeof qualified))
    return call;
  // Cells are filled to the right of the counter cell; after column index 255 the next one is at
  // column 0 of the following row.
  if (cds.column >= kLastColumn) {
    cds.column = 0;
    ++cds.row;
  } else {
    ++cds.column;
  }
  const std::string cellReference = ReferenceText(cds.sheetId, cds.row, cds.column);
  std::string formula = qualified;
  // The closing parenthesis is taken off and empty arguments are added so that the counter cell is
  // always the fifth. Three items a, a, 2 give "=VexaCDS(a,a,2,,counter)", where the empty fourth
  // argument means the default instance.
  formula.pop_back();
  for (std::size_t n = items.size(); n < 4; ++n) formula += L;
  formula += L + cds.counterCellText + ")";
  SetCellFormula(cellReference.c_str(), formula.c_str());
  // The spreadsheet computes a formula as it is entered only in automatic mode: the check of the matrix
  // (and its registration with the engine) must happen now, so that a rejected matrix stops the scan.
  XLOPER checked{};
  CallExcel(xlfEvaluate, &checked, 1, MakeTempString(formula.c_str() + 1));
  FreeXloper(&checked);
  ++cds.count;
  return cellReference;
}

void RemoveCdsSheet() {
  if (!cds.hasCell) return;
  const int16_t errorChecking = GetErrorChecking();
  uint32_t sheet = 0;
  uint16_t row = 0, column = 0;
  const bool remembered = ActiveCell(sheet, row, column);
  const std::string name = SheetNameOf(cds.sheetId);
  // Error checking is off only for the deletion and then returns to the value read above.
  SetErrorChecking(0);
  XLOPER result{};
  CallExcel(xlcWorkbookDelete, &result, 1, MakeTempString(name.c_str()));
  FreeXloper(&result);
  SetErrorChecking(errorChecking);
  // The former active cell is selected again unless it was on the deleted sheet.
  if (remembered && sheet != cds.sheetId) GoTo(sheet, row, column);
  // The next scan starts a sheet of its own.
  ResetCdsCells();
}

const std::string& CdsCounterCellText() { return cds.counterCellText; }

}  // namespace kestra

using namespace kestra;

XLOPER* VexaCDS(XLOPER* matrix, XLOPER* values, int32_t column, XLOPER* instanceId, XLOPER*) {
  if (CorrelationErrorFlag) return ValueError();
  XLOPER reference{};
  // The matrix is coerced to a full reference, which carries its sheet, because the engine and the
  // messages identify it by its address text. An omitted instance identifier is accepted; other
  // types than number and text are not.
  if (matrix == nullptr || CallExcel(xlCoerce, &reference, 2, matrix, MakeTempInt(xltypeRef)) != xlretSuccess ||
      TypeOf(reference) != xltypeRef || values == nullptr || TypeOf(*values) != xltypeMulti ||
      (instanceId != nullptr && TypeOf(*instanceId) != xltypeNum && TypeOf(*instanceId) != xltypeStr &&
       TypeOf(*instanceId) != xltypeMissing)) {
    FreeXloper(&reference);
    return ValueError();
  }
  const std::string matrixText = FormatReferenceText(&reference);
  // The corner is copied before the reference is freed; it is needed later to name single cells in
  // messages.
  const XLREF corner = reference.val.mref.lpmref->reftbl[0];
  FreeXloper(&reference);

  std::string instanceName = "VexaInstanceIdStringDefault";
  if (instanceId != nullptr && TypeOf(*instanceId) == xltypeNum) {
    const double v = instanceId->val.num;
    char text[64];
    // Whole numbers are written in full, as %g would round them to six digits and let different
    // identifiers share a name: 1234567 and 1234568 would both become 1.23457e+06. A fraction such
    // as 2.5 ends the name with "2.5".
    if (v == std::floor(v) && v >= -2147483648.0 && v <= 2147483647.0)
      std::snprintf(text, sizeof text, "VexaInstanceIdString%.0f", v);
    else
      std::snprintf(text, sizeof text, "VexaInstanceIdString%g", v);
    instanceName = text;
  } else if (instanceId != nullptr && TypeOf(*instanceId) == xltypeStr) {
    char text[256] = "";
    XloperToCString(instanceId, text, sizeof text);
    instanceName = text;
  }

  const int n = values->val.array.rows;
  if (n != values->val.array.columns) return Reject(matrixText, LocalString(46));
  if (column < 1 || column > n) {
    char detail[256];
    std::snprintf(detail, sizeof detail, LocalString(47), static_cast<long>(column));
    return Reject(matrixText, detail);
  }
  // Turns zero-based matrix positions into a cell address: with the corner at row index 2 and
  // column index 1, i = 1 and j = 2 give column index 3 and row number 4.
  auto address = [&](int i, int j) {
    return ColumnLetters(static_cast<int16_t>(corner.colFirst + j)) + std::to_string(corner.rwFirst + i + 1);
  };
  enum class Entry { Value, Unspecified, NonNumeric };
  std::vector<double> m(static_cast<std::size_t>(n) * n, 0);
  std::vector<Entry> kinds(m.size(), Entry::Value);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const XLOPER& element = values->val.array.lparray[i * n + j];
      const std::size_t at = static_cast<std::size_t>(i) * n + j;
      // A blank on the diagonal counts as 1. Elsewhere it is only marked, since its value depends
      // on the mirror entry, which may not have been read yet.
      if (TypeOf(element) == xltypeNil || TypeOf(element) == xltypeMissing) {
        if (i == j)
          m[at] = 1;
        else
          kinds[at] = Entry::Unspecified;
      } else if (TypeOf(element) == xltypeNum) {
        // A diagonal number within 1e-15 of 1 is set to exactly 1, so that the exact comparison
        // below does not reject it for rounding.
        m[at] = (i == j && std::fabs(element.val.num - 1) <= 1e-15) ? 1 : element.val.num;
      } else {
        // Other types count if the spreadsheet can convert them, so a text "0.5" is taken as 0.5.
        XLOPER number{};
        if (CallExcel(xlCoerce, &number, 2, const_cast<XLOPER*>(&element), MakeTempInt(xltypeNum)) == xlretSuccess &&
            TypeOf(number) == xltypeNum)
          m[at] = number.val.num;
        else
          kinds[at] = Entry::NonNumeric;
        FreeXloper(&number);
      }
    }
  // Each pair of mirror entries is visited once, from the upper triangle. Both are checked for
  // type and range before either is used to fill the other; on the diagonal the two positions are
  // the same.
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const std::size_t a = static_cast<std::size_t>(i) * n + j, b = static_cast<std::size_t>(j) * n + i;
      for (std::size_t at : {a, b}) {
        const int r = static_cast<int>(at / n), c = static_cast<int>(at % n);
        if (kinds[at] == Entry::NonNumeric) return Reject(matrixText, Formatted(48, address(r, c)));
        if (kinds[at] == Entry::Value && r == c && m[at] != 1) return Reject(matrixText, Formatted(49, address(r, c)));
        if (kinds[at] == Entry::Value && (m[at] < -1 || m[at] > 1))
          return Reject(matrixText, Formatted(50, address(r, c)));
      }
      if (i == j) continue;
      // Two blanks mean no correlation, 0; a single blank takes its partner's value, so a matrix
      // with only one triangle filled in is accepted.
      if (kinds[a] == Entry::Unspecified && kinds[b] == Entry::Unspecified) {
        m[a] = m[b] = 0;
      } else if (kinds[a] == Entry::Unspecified) {
        m[a] = m[b];
      } else if (kinds[b] == Entry::Unspecified) {
        m[b] = m[a];
      } else {
        // The difference is relative to the larger magnitude: 0.5 against 0.4 gives 0.2 and is
        // rejected, while a difference in the last binary digit passes. Two zeros skip the
        // division.
        const double larger = std::max(std::fabs(m[a]), std::fabs(m[b]));
        if (larger > 0 && std::fabs(m[a] - m[b]) / larger > 1e-15)
          return Reject(matrixText, Formatted(51, address(i, j)));
      }
      kinds[a] = kinds[b] = Entry::Value;
    }
  // When this call returns 0 nothing is registered and the answer is -1 three times. The matrix
  // has been checked by then, so a bad one is still rejected.
  if (ENGINE(VXK4_SetSampleDuringSimulationMode)(Addin().engineHandle, -1) == 0) return TextAnswer("-1,-1,-1");
  int32_t matrixIndex = 0, instanceIndex = 0;
  // The engine gets the column counted from 0. Its failure sets the flag like a rejection, but
  // shows no message here.
  if (ENGINE(VXK4_AddCorrelationMatrix)(Addin().engineHandle, n, m.data(), matrixText.c_str(), instanceName.c_str(),
                                        column - 1, &matrixIndex, &instanceIndex) != 0) {
    CorrelationErrorFlag = true;
    return ValueError();
  }
  // The cell's text is matrix index, instance index and zero-based column: indexes 0 and 2 with
  // column 3 give "0,2,2".
  return TextAnswer(std::to_string(static_cast<uint32_t>(matrixIndex)) + "," +
                    std::to_string(static_cast<uint32_t>(instanceIndex)) + "," + std::to_string(column - 1));
}
