/*
 * Finds the references and numbers in a cell's formula and follows the references to all the cells
 * it depends on. VexaGetCellPrec puts the start cell into the string set, WalkPrecedents reads
 * each listed cell and adds what it refers to, and then either Report writes the findings into the
 * SONDER.XLA sheet or AutoVary wraps the numbers in VEXAAUTOVARY calls. The set holds only cell
 * texts, so each pass reads the cells again through ReadCellItems, which also moves the selection.
 * Spreadsheet settings are changed for the duration and put back at the end.
 */
#include "cell_precedents.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <vexa/win/key_state.h>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "local_strings.h"
#include "reference_text.h"
#include "spreadsheet_calls.h"
#include "string_set.h"
#include "value_conversion.h"
#include "vxk/formula_parser.h"
#include "vxk/lifecycle.h"
#include "vxk/vary_tables.h"
#include "workbook_scan.h"

namespace kestra {
namespace {

constexpr const char* kWhatIfBook = "SONDER.XLA";
// Columns count from 0 here: A is 0, Z is 25, AA is 26 and AD is 29.
constexpr int16_t kFirstItemColumn = 29;  // AD
// The two report modes; any other mode value makes VexaGetCellPrec rewrite the formulas instead.
constexpr int16_t kReportAll = 0;
constexpr int16_t kReportCellsOnly = -1;
constexpr int16_t kA1Style = 2;
constexpr int16_t kManualCalculation = 3;

// strchr also finds the terminating zero of its list, so a zero character has to be excluded.
bool IsOperatorChar(char c) { return std::strchr("+-*/^&", c) != nullptr && c != '\0'; }
// The stored separators are zero until the spreadsheet's answer has been read, hence the
// fallbacks.
char ListSeparator() { return Addin().listSeparator != 0 ? Addin().listSeparator : ','; }
char DecimalSeparator() { return Addin().decimalSeparator != 0 ? Addin().decimalSeparator : '.'; }

// A reference the text names, with the workbook and sheet of `sheetPrefix` ("[Book]Sheet!") where the text
// names none; a defined name counts when it stands for cells.
bool ReferenceFromText(const std::string& sheetPrefix, const std::string& text, XLOPER* out) {
  std::string caller;
  // For "[Book1.xls]Sheet1!" the bracket closes at 10, which gives the book "Book1.xls" and,
  // without the final "!", the sheet "Sheet1". A prefix of another form leaves the caller empty.
  const std::size_t close = sheetPrefix.find(']');
  if (!sheetPrefix.empty() && sheetPrefix.front() == '[' && close != std::string::npos)
    caller = SheetQualifier(sheetPrefix.substr(1, close - 1),
                            sheetPrefix.substr(close + 1, sheetPrefix.size() - close - 2)) +
             "A1";
  XLOPER reference{};
  if (!ResolveNameOrReference(caller.empty() ? nullptr : caller.c_str(), text.c_str(), &reference)) return false;
  if (TypeOf(reference) == xltypeRef || TypeOf(reference) == xltypeSRef) {
    *out = reference;
    // The value now belongs to the caller, who must give it back with FreeXloper.
    return true;
  }
  // A name that stands for a number or text resolves too, but is no reference; its value is
  // released here.
  FreeXloper(&reference);
  return false;
}

// ---- Items of one formula -----------------------------------------------------------------------------

class ItemFinder {
 public:
  // Keeps references to both texts, so they must live as long as the finder. proper is the index
  // of the first character after the equals sign, or 0 for a constant.
  ItemFinder(const std::string& text, std::size_t proper, const std::string& sheetPrefix)
      : text_(text), proper_(proper), sheetPrefix_(sheetPrefix) {}

  // References must be found first: the number search steps over them, or the 1 of A1 would count
  // as a number. The result therefore lists references before numbers, each group from left to
  // right.
  std::vector<FormulaItem> Find() {
    FindReferences();
    references_ = items_.size();
    FindNumbers(proper_, text_.size());
    return items_;
  }

 private:
  void Add(std::size_t start, std::size_t length, uint8_t kind) {
    // Items beyond the limit are dropped without a sign to the caller.
    if (items_.size() < kMostFormulaItems)
      items_.push_back({static_cast<uint16_t>(start), static_cast<uint16_t>(length), kind});
  }

  void FindReferences() {
    const std::size_t n = text_.size();
    // Marks, per character, what lies in a text, in a quoted sheet name or in a function name, so
    // that the search below can tell separators from such content.
    std::vector<bool> inString(n), inQuotes(n), inName(n);
    for (std::size_t i = proper_; i < n;) {
      const char c = text_[i];
      const std::size_t close = (c == '"' || c == '\'') ? text_.find(c, i + 1) : std::string::npos;
      // A quote without a partner counts as an ordinary character. A doubled quote inside a text
      // closes one span and opens the next, so the whole text is still marked.
      if (close == std::string::npos) {
        ++i;
        continue;
      }
      for (std::size_t k = i; k <= close; ++k) (c == '"' ? inString : inQuotes)[k] = true;
      i = close + 1;
    }
    for (std::size_t i = proper_; i < n;) {
      if (!StartsFormulaName(text_[i]) || inString[i] || inQuotes[i]) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < n && ContinuesFormulaName(text_[end])) ++end;
      // Only a name directly before a parenthesis is a function: in SUM(A1) the letters SUM are
      // marked and A1 is left to be tried.
      if (end < n && text_[end] == '(')
        for (std::size_t k = i; k < end; ++k) inName[k] = true;
      i = end;
    }
    // Characters in a quoted sheet name never separate, so 'My-Sheet'!A1 stays in one piece. Texts
    // and function names separate throughout.
    auto separator = [&](std::size_t i) {
      return !inQuotes[i] && (inString[i] || inName[i] || std::strchr("+-*/(),", text_[i]) != nullptr);
    };
    for (std::size_t i = proper_; i < n;) {
      // A candidate may begin only where a name begins; otherwise the tail of a name that failed
      // to resolve would be tried by itself.
      if (separator(i) || (i > proper_ && ContinuesFormulaName(text_[i - 1]))) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < n && !separator(end)) ++end;
      std::size_t found = 0;
      // Tries the longest piece first and shortens it from the right. In =A1&B2 the ampersand is
      // no separator, so when A1&B2 does not resolve, A1 is tried next, and B2 gets its turn after
      // it.
      for (std::size_t j = end; j > i && found == 0; --j) {
        // Never cuts within a name: A10 must not be shortened to A1.
        if (j < n && ContinuesFormulaName(text_[j])) continue;
        XLOPER reference{};
        if (ReferenceFromText(sheetPrefix_, text_.substr(i, j - i), &reference)) {
          FreeXloper(&reference);
          Add(i, j - i, kReferenceItem);
          found = j;
        }
      }
      i = found != 0 ? found : i + 1;
    }
  }

  // Looks only at the first references_ items, since the numbers are appended behind them while
  // this is in use.
  const FormulaItem* ReferenceAt(std::size_t p) const {
    for (std::size_t k = 0; k < references_; ++k)
      if (p >= items_[k].start && p < static_cast<std::size_t>(items_[k].start) + items_[k].length) return &items_[k];
    return nullptr;
  }

  // A number stands at p: blanks, a sign, then a digit or the decimal separator and a digit.
  bool NumberStartsAt(std::size_t p, std::size_t to) const {
    while (p < to && text_[p] == ' ') ++p;
    if (p < to && (text_[p] == '+' || text_[p] == '-')) ++p;
    if (p < to && text_[p] == DecimalSeparator()) ++p;
    return p < to && std::isdigit(static_cast<unsigned char>(text_[p]));
  }

  // Searches from `from` up to but not including `to`; ScanFunctionCall calls it again for the
  // arguments of a call.
  void FindNumbers(std::size_t from, std::size_t to) {
    for (std::size_t p = from; p < to;) {
      if (const FormulaItem* reference = ReferenceAt(p)) {
        p = static_cast<std::size_t>(reference->start) + reference->length;
        continue;
      }
      if (NumberStartsAt(p, to)) {
        const char* end = nullptr;
        ParseLocaleNumber(text_.c_str() + p, &end);
        // The parser knows nothing of `to` and may read on, so its end is held to the searched
        // span.
        const std::size_t e = std::min(static_cast<std::size_t>(end - text_.c_str()), to);
        const char before = p > proper_ ? text_[p - 1] : '\0';
        // Digits that continue a name or another number are refused, and so is a number before a
        // colon, as in the row range 1:3. In =A1-5 the minus follows a name character, so the item
        // is 5; in =2*-3 it is -3.
        const bool taken = e > p && (p == proper_ || (!ContinuesFormulaName(before) && before != DecimalSeparator() &&
                                                      (e >= text_.size() || text_[e] != ':')));
        if (taken) {
          // A leading plus stays outside the item, a minus belongs to it.
          const std::size_t start = text_[p] == '+' ? p + 1 : p;
          // Kind 3 is a number inside a call, 1 one that fills the whole formula, 2 any other. =5
          // gives kind 1, =A1*5 kind 2, and the 5 in =SUM(A1,5) kind 3.
          Add(start, e - start, depth_ > 0 ? 3 : (p == from && e == to ? 1 : 2));
          p = e;
          continue;
        }
      }
      const char c = text_[p];
      // Steps one character on unless a call was scanned; that scan has already moved p behind the
      // call.
      if (IsOperatorChar(c) || c == '(' || c == ')' || c == ListSeparator() || !ScanFunctionCall(p, to)) ++p;
    }
  }

  // A call at p: its arguments are searched (unless it is one of the system's own functions), and p moves
  // behind its closing parenthesis.
  bool ScanFunctionCall(std::size_t& p, std::size_t to) {
    std::size_t open = p;
    while (open < to && ContinuesFormulaName(text_[open])) ++open;
    if (open == p || open >= to || text_[open] != '(') return false;
    // The name must be at least four characters long, or the comparison would reach past it.
    // Leaving these arguments alone also keeps a number already in VEXAAUTOVARY from being wrapped
    // twice.
    const bool own = strncasecmp(text_.c_str() + p, "VEXA", 4) == 0 && open - p >= 4;
    int level = 1;
    bool quoted = false;
    std::size_t close = open + 1;
    for (; close < to && level > 0; ++close) {
      const char c = text_[close];
      // Parentheses inside a text do not count, and a doubled quote there is a quote character,
      // not the end.
      if (c == '"') {
        if (quoted && close + 1 < to && text_[close + 1] == '"')
          ++close;
        else
          quoted = !quoted;
      } else if (!quoted && c == '(') {
        ++level;
      } else if (!quoted && c == ')') {
        --level;
      }
    }
    // Without a matching parenthesis p stays put, and the caller goes on one character further.
    if (level != 0) return false;
    ++depth_;
    // close stands one behind the closing parenthesis: in SUM(5) starting at 0, open is 3 and
    // close is 6, so the span searched is 4 up to 5.
    if (!own) FindNumbers(open + 1, close - 1);
    --depth_;
    p = close;
    return true;
  }

  const std::string& text_;
  const std::size_t proper_;
  const std::string& sheetPrefix_;
  std::vector<FormulaItem> items_;
  std::size_t references_ = 0;
  int depth_ = 0;
};

// ---- One cell -----------------------------------------------------------------------------------------

struct CellItems {
  // Stays false when the text names no cell; the formula and the items are then empty, so callers
  // can go on without a test.
  bool found = false;
  uint32_t sheetId = 0;
  uint32_t row = 0;
  uint32_t column = 0;
  std::string sheetPrefix;  // "[Book]Sheet!"
  std::string formula;
  std::vector<FormulaItem> items;
};

// Selects the cell and reads its formula and items.
CellItems ReadCellItems(const std::string& cellText) {
  CellItems cell;
  XLOPER reference{};
  if (!ReferenceFromText("", cellText, &reference)) return cell;
  XLOPER external{};
  // A reference on the active sheet may come without a sheet id; the coerced form carries one,
  // which the calls below and the cell's position need.
  CallExcel(xlCoerce, &external, 2, &reference, MakeTempInt(xltypeRef));
  FreeXloper(&reference);
  if (TypeOf(external) != xltypeRef || external.val.mref.lpmref == nullptr || external.val.mref.lpmref->count == 0) {
    FreeXloper(&external);
    return cell;
  }
  cell.found = true;
  cell.sheetId = external.val.mref.idSheet;
  // Of a larger reference only the top left cell of its first area is kept.
  cell.row = external.val.mref.lpmref->reftbl[0].rwFirst;
  cell.column = external.val.mref.lpmref->reftbl[0].colFirst;
  XLOPER result{};
  // This moves the user's selection; VexaGetCellPrec goes back to the cell that was active before.
  CallExcel(xlcFormulaGoto, &result, 1, &external);
  FreeXloper(&result);
  XLOPER sheet{};
  CallExcel(xlSheetNm, &sheet, 1, &external);
  char name[256] = "";
  XloperToCString(&sheet, name, sizeof name);
  FreeXloper(&sheet);
  cell.sheetPrefix = std::string(name) + "!";
  XLOPER formula{};
  CallExcel(xlfGetCell, &formula, 2, MakeTempInt(6), &external);
  // A formula returned as anything but a counted text, which ends at 255 characters, is left empty
  // and yields no items.
  if (TypeOf(formula) == xltypeStr) {
    char text[256] = "";
    XloperToCString(&formula, text, sizeof text);
    cell.formula = text;
  }
  FreeXloper(&formula);
  FreeXloper(&external);
  cell.items = FindFormulaItems(cell.formula, cell.sheetPrefix);
  return cell;
}

std::string ReferenceToText(const XLOPER& reference) {
  char text[256] = "";
  GetReferenceText(&reference, text, sizeof text);
  return text;
}

// Adds every cell of the reference to the list with `parent`; 0 or the list's failure. `stopped` is set when
// DEL was pressed at a status point.
int16_t AddCellsOf(const XLOPER& reference, uint16_t parent, const std::string& start, bool& stopped) {
  const XLMREF* areas = reference.val.mref.lpmref;
  for (uint16_t a = 0; areas != nullptr && a < areas->count; ++a) {
    const XLREF& area = areas->reftbl[a];
    // The counters are wider than the reference's 16-bit rows and 8-bit columns: a counter of the
    // same width would wrap at 65,535 or 255 and the loop would not end.
    for (uint32_t row = area.rwFirst; row <= area.rwLast; ++row)
      for (uint32_t column = area.colFirst; column <= area.colLast; ++column) {
        XLMREF one{1,
                   {XLREF{static_cast<uint16_t>(row), static_cast<uint16_t>(row), static_cast<uint8_t>(column),
                          static_cast<uint8_t>(column)}}};
        XLOPER cell{};
        cell.xltype = xltypeRef;
        cell.val.mref.lpmref = &one;
        cell.val.mref.idSheet = reference.val.mref.idSheet;
        if (int16_t status = StringSetAdd(ReferenceToText(cell).c_str(), parent)) return status;
        // Goes by the sheet row, not by the cells added, so each cell in rows 50, 100 and so on is
        // a status point.
        if ((row + 1) % 50 == 0) {
          char text[1200];
          std::snprintf(text, sizeof text, LocalString(25), start.c_str(), static_cast<unsigned>(parent),
                        static_cast<unsigned>(StringSetCount()));
          ShowStatusMessage(text);
          if (vexa::win::keyPressedSinceLastAsked(vexa::win::Key::Delete)) {
            // Status 0 with stopped set means the user ended the search; a nonzero status means
            // the list failed. Callers must test both.
            stopped = true;
            return 0;
          }
        }
      }
  }
  return 0;
}

// The breadth-first walk: every cell the list holds is read in turn and the cells it refers to are added.
int16_t WalkPrecedents(const std::string& start, bool& stopped) {
  // The count is asked for again each round because the loop body lengthens the list. The index is
  // also the parent number given to the cells added.
  for (uint32_t i = 0; i < StringSetCount(); ++i) {
    if ((i + 1) % 10 == 0) {
      char text[1200];
      std::snprintf(text, sizeof text, LocalString(25), start.c_str(), i + 1, static_cast<unsigned>(StringSetCount()));
      ShowStatusMessage(text);
      if (vexa::win::keyPressedSinceLastAsked(vexa::win::Key::Delete)) {
        stopped = true;
        return 0;
      }
    }
    const CellItems cell = ReadCellItems(StringSetGet(i, nullptr));
    for (const FormulaItem& item : cell.items) {
      if (item.kind != kReferenceItem) continue;
      XLOPER reference{};
      if (!ReferenceFromText(cell.sheetPrefix, cell.formula.substr(item.start, item.length), &reference)) continue;
      // Such a reference has no sheet id, which AddCellsOf needs, so it is rebuilt as an external
      // one with the id of the cell being read.
      if (TypeOf(reference) == xltypeSRef) {
        // A reference on the cell's own sheet.
        XLMREF area{1, {reference.val.sref.ref}};
        XLOPER external{};
        external.xltype = xltypeRef;
        external.val.mref.lpmref = &area;
        external.val.mref.idSheet = cell.sheetId;
        const int16_t status = AddCellsOf(external, static_cast<uint16_t>(i), start, stopped);
        FreeXloper(&reference);
        if (status != 0 || stopped) return status;
        continue;
      }
      const int16_t status = AddCellsOf(reference, static_cast<uint16_t>(i), start, stopped);
      FreeXloper(&reference);
      if (status != 0 || stopped) return status;
    }
  }
  return 0;
}

void WriteReportCell(const char* column, int row, const std::string& text) {
  char target[64];
  std::snprintf(target, sizeof target, "%s!$%s$%d", kWhatIfBook, column, row);
  // For column AA and row 2 the target is SONDER.XLA!$AA$2.
  SetCellFormulaText(target, text.c_str());
}

int CountedItems(const CellItems& cell, int16_t maxKind) {
  return static_cast<int>(std::count_if(cell.items.begin(), cell.items.end(), [&](const FormulaItem& item) {
    return item.kind >= 1 && item.kind <= maxKind;
  }));
}

// Row 1 of the report takes the totals, the cells follow from row 2. AA holds the cell and its
// formula, AB its label, AC the number of items, and AD onwards the items. In cells-only mode the
// formula and the columns from AB are left out.
void Report(const std::string& start, int16_t maxKind, int16_t mode) {
  int rows = 0, largest = 0;
  const uint32_t count = StringSetCount();
  for (uint32_t i = 0; i < count; ++i) {
    if ((i + 1) % 25 == 0) {
      char text[1200];
      std::snprintf(text, sizeof text, LocalString(26), start.c_str(), i + 1, count);
      ShowStatusMessage(text);
    }
    const std::string cellText = StringSetGet(i, nullptr);
    const CellItems cell = ReadCellItems(cellText);
    const int n = CountedItems(cell, maxKind);
    std::string upper = cell.formula;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A cell without counted numbers is still reported when its formula mentions VEXA in any case.
    // Skipped cells leave no gap, since rows grows only for reported ones.
    if (n == 0 && upper.find("VEXA") == std::string::npos) continue;
    const int r = rows + 2;
    WriteReportCell("AA", r, cellText + ": " + (mode == kReportCellsOnly ? std::string() : cell.formula));
    largest = std::max(largest, n);
    if (mode != kReportCellsOnly) {
      WriteReportCell("AC", r, std::to_string(n));
      // The apostrophe makes the spreadsheet take the label as text, even when it looks like a
      // number or formula.
      WriteReportCell("AB", r, "'" + (cell.found ? FindLabelOfReference(cell.sheetId, cell.row, cell.column) : ""));
      int16_t column = kFirstItemColumn;
      for (const FormulaItem& item : cell.items) {
        if (item.kind < 1 || item.kind > maxKind) continue;
        // Packs position and length into one number: in =A1*25 the item starts at index 4 with
        // length 2, which gives 5 * 10000 + 2 = 50002.
        WriteReportCell(ColumnLetters(column++).c_str(), r, std::to_string((item.start + 1) * 10000 + item.length));
      }
    }
    ++rows;
  }
  // Written last, because both totals are known only after the loop; the largest count tells how
  // many item columns are in use.
  WriteReportCell("AA", 1, std::to_string(rows));
  WriteReportCell("AB", 1, std::to_string(largest));
}

void AutoVary(const std::string& start, int16_t maxKind, double low, double high) {
  int32_t wrapped = 0;
  const uint32_t count = StringSetCount();
  for (uint32_t i = 0; i < count; ++i) {
    const std::string cellText = StringSetGet(i, nullptr);
    const CellItems cell = ReadCellItems(cellText);
    int32_t here = 0;
    const std::string formula = WrapNumbersInAutoVary(cell.formula, cell.items, maxKind, low, high, here);
    // Cells with nothing to wrap are not written at all.
    if (here > 0) SetCellFormula(cellText.c_str(), formula.c_str());
    wrapped += here;
    if ((i + 1) % 25 == 0) {
      char text[1200];
      std::snprintf(text, sizeof text, LocalString(27), start.c_str(), i + 1, count, static_cast<long>(wrapped));
      ShowStatusMessage(text);
    }
  }
}

}  // namespace

std::vector<FormulaItem> FindFormulaItems(const std::string& formula, const std::string& sheetPrefix) {
  // Only the search start skips the equals sign; the items' positions still count from the start
  // of the whole formula.
  const std::size_t proper = !formula.empty() && formula.front() == '=' ? 1 : 0;
  return ItemFinder(formula, proper, sheetPrefix).Find();
}

std::string WrapNumbersInAutoVary(const std::string& formula, const std::vector<FormulaItem>& items, int16_t maxKind,
                                  double low, double high, int32_t& wrapped) {
  wrapped = 0;
  // A constant that is no number is a text: nothing in it is varied.
  const bool constant = formula.empty() || formula.front() != '=';
  const std::string lowText = FormatFormulaNumber(low);
  const std::string highText = FormatFormulaNumber(high);
  const char L = ListSeparator();
  std::string out;
  std::size_t at = 0;
  for (const FormulaItem& item : items) {
    // In a constant only kind 1 passes, the case where the whole entry is one number.
    if (item.kind < 1 || item.kind > maxKind || (constant && item.kind != 1)) continue;
    // Copies the text between the last item and this one, which relies on the numbers coming in
    // ascending order.
    out.append(formula, at, item.start - at);
    // A plain constant has to become a formula: with a comma as separator and bounds of -10 and
    // 10, the entry 5 becomes =VEXAAUTOVARY(5,-10,10).
    if (out.empty()) out = "=";
    out += "VEXAAUTOVARY(" + formula.substr(item.start, item.length) + L + lowText + L + highText + ")";
    at = static_cast<std::size_t>(item.start) + item.length;
    ++wrapped;
  }
  return wrapped > 0 ? out + formula.substr(at) : formula;
}

}  // namespace kestra

using namespace kestra;

int16_t VexaGetCellPrec(const char* cell, int16_t maxKind, int16_t mode) {
  const int32_t handle = Addin().engineHandle;
  const std::string start = cell != nullptr ? cell : "";
  const int16_t referenceStyle = GetReferenceStyle();
  const int16_t errorChecking = GetErrorChecking();
  const int16_t calculationMode = GetCalculationMode();
  // Without manual mode each formula written below could set off a recalculation.
  SetCalculationMode(kManualCalculation);
  // The answer is ignored: the call only uses up an earlier press of DEL, which would otherwise
  // stop the walk at its first status point.
  vexa::win::keyPressedSinceLastAsked(vexa::win::Key::Delete);
  XLOPER active{};
  CallExcel(xlfActiveCell, &active, 0);
  // The spreadsheet gives formula texts in the current reference style, and the list and report
  // work with A1 texts.
  if (referenceStyle != kA1Style) SetReferenceStyle(kA1Style);
  if (errorChecking != 0) SetErrorChecking(0);
  double low = 0, high = 0;
  ENGINE(VXK4_GetVaryDefaults)(handle, &low, &high, nullptr, nullptr, nullptr, nullptr);

  bool stopped = false;
  int16_t status = StringSetInit();
  XLOPER first{};
  // A start text that names no cells does nothing further and still returns status 0.
  if (status == 0 && ReferenceFromText("", start, &first)) {
    // The start is entry 0 of the list and names itself as its parent.
    status = StringSetAdd(ReferenceToText(first).c_str(), 0);
    FreeXloper(&first);
    if (status == 0) status = WalkPrecedents(start, stopped);
    if (status == 0 && !stopped) {
      if (mode != kReportCellsOnly && mode != kReportAll)
        AutoVary(start, maxKind, low, high);
      else
        Report(start, maxKind, mode);
    }
  }

  // From here on everything runs after failures and stops too, so that the user's settings and
  // selection come back in each case.
  StringSetFree();
  if (errorChecking != 0) SetErrorChecking(errorChecking);
  if (referenceStyle != kA1Style) SetReferenceStyle(referenceStyle);
  XLOPER result{};
  // Done before the final recalculation, and only if the active cell was given as a reference.
  if (TypeOf(active) == xltypeRef || TypeOf(active) == xltypeSRef) CallExcel(xlcFormulaGoto, &result, 1, &active);
  FreeXloper(&result);
  FreeXloper(&active);
  SetCalculationMode(calculationMode);
  ShowStatusMessage(nullptr);
  CallExcel(xlcCalculateNow, &result, 0);
  FreeXloper(&result);
  // Tells the engine how the search ended: 2 when the user stopped it, otherwise 0, even when
  // status reports a failure.
  ENGINE(VXK4_BusyFlag)(handle, stopped ? 2 : 0);
  return status;
}
