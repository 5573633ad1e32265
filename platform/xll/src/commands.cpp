// The commands add-ins run through Excel4: calculation, workspace settings, the status bar, moving about the
// sheets (ACTIVATE, SELECT, FORMULA.GOTO, FORMULA.FIND), entering formulas, opening and closing workbooks and
// windows, the sheets of a workbook, RUN.
#include <algorithm>
#include <string_view>

#include "call_arguments.h"

namespace vexa::xll {
namespace {

// Whether `text` holds `needle` (upper-cased already unless the case matters) whole or in part. The text is
// read where it lies: a text that many cells share is never copied.
bool holds(std::string_view text, std::string_view needle, bool whole, bool matchCase) {
  // Only the text's side is folded to upper case, so a needle still in lower case can't match when
  // matchCase is false. The caller folds it once instead of once per cell.
  auto same = [matchCase](char a, char b) { return (matchCase ? a : upperAscii(a)) == b; };
  // The sizes are compared first because this form of std::equal reads as many characters from the
  // needle as the text has, and would run past its end.
  if (whole) return text.size() == needle.size() && std::equal(text.begin(), text.end(), needle.begin(), same);
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(), same) != text.end();
}

// FORMULA.FIND over the active sheet's used range, from the cell after the active one, wrapping round.
bool formulaFind(ApplicationState& s, const CallArguments& args) {
  std::string wanted = args.text(0);
  int in = int(args.number(1, 1));  // 1 formulas, 2 values, 3 notes
  int at = int(args.number(2, 2));  // 1 whole cell, 2 part
  int by = int(args.number(3, 1));  // 1 rows, 2 columns
  int direction = int(args.number(4, 1));
  bool matchCase = args.boolean(5, false);
  host::CellAddress active = s.activeCell();
  host::Sheet* sheet = s.sheet();
  // The searched sheet is read after the activeCell() call above. An empty search text is refused
  // here, since std::search would find it in every text. Notes are not searched.
  if (!sheet || wanted.empty() || in == 3) return false;
  auto used = sheet->usedRange();
  if (!used) return false;
  // The count is kept in 64 bits: a full sheet of 1,048,576 rows by 16,384 columns has 2^34 cells,
  // too many for 32.
  uint64_t rows = used->rows(), columns = used->columns(), n = rows * columns;
  // Turns a place in the search order into a cell. In a range of 3 rows by 4 columns, place 5 is
  // row offset 1, column offset 1 when going by rows (5/4, 5%4), and column offset 1, row offset 2
  // when going by columns (5/3, 5%3).
  auto position = [&](uint64_t p, uint32_t& row, uint16_t& column) {
    if (by == 2) {
      column = uint16_t(used->column1 + p / rows);
      row = uint32_t(used->row1 + p % rows);
    } else {
      row = uint32_t(used->row1 + p / columns);
      column = uint16_t(used->column1 + p % columns);
    }
  };
  // The active cell's place in the search order; a cell outside the range starts before the first.
  int64_t start = -1;
  if (used->contains(active.sheet, active.row, active.column)) {
    uint64_t r = active.row - used->row1, c = active.column - used->column1;
    // The inverse of position(), and it must stay so. In the 3 by 4 range, row offset 1 and column
    // offset 2 give 1*4+2 = 6 by rows and 2*3+1 = 7 by columns.
    start = int64_t(by == 2 ? c * rows + r : r * columns + c);
  }
  std::string needle = wanted;
  if (!matchCase)
    for (char& ch : needle) ch = upperAscii(ch);
  // Cells that share one text (a shared string) are answered once.
  host::Value lastText;
  bool lastHeld = false;
  // k runs up to n inclusive, so an active cell inside the range is looked at last, after all the
  // others.
  for (uint64_t k = 1; k <= n; ++k) {
    int64_t p = direction == 2 ? start - int64_t(k) : start + int64_t(k);
    // C++ keeps the sign of the dividend in %, hence the added n. Going backwards from place 0 of
    // 12, p is -1, then -1+12 = 11, the last cell.
    p = ((p % int64_t(n)) + int64_t(n)) % int64_t(n);
    uint32_t row;
    uint16_t column;
    position(uint64_t(p), row, column);
    host::Value value = sheet->value(row, column);
    bool formula = sheet->hasFormula(row, column);
    // A formula whose result is empty is kept, because its formula text may still match.
    if (!formula && value.isEmpty()) continue;
    bool hit;
    // A search in formulas takes the formula text only where there is a formula; constants in the
    // same search are matched by their value below.
    if (in == 1 && formula) {
      hit = holds(sheet->formula(row, column), needle, at == 1, matchCase);
    } else if (value.isText()) {
      // Compares where the characters lie, not the characters themselves. Equal texts stored in
      // two places are simply searched twice, with the same answer.
      if (!lastText.isText() || lastText.text().data() != value.text().data()) {
        lastHeld = holds(value.text(), needle, at == 1, matchCase);
        lastText = value;
      }
      hit = lastHeld;
    } else {
      hit = holds(host::displayText(value), needle, at == 1, matchCase);
    }
    if (!hit) continue;
    // The view changes only on a hit, so a failed search leaves the active cell and selection as
    // they were. The sheet is the active one already and needs no activate().
    SheetView& view = s.view(sheet->id());
    view.activeCell = host::CellAddress{sheet->id(), row, column};
    view.selection = {host::RangeRef{sheet->id(), row, row, column, column}};
    return true;
  }
  return false;
}

// "[Book1.xlsx]Sheet2" has its closing bracket at 11, so the workbook is the 10 characters from 1
// and the sheet is what follows 12. A missing bracket or an unknown workbook gives null, with no
// second try in the active workbook. Callers must test for null.
host::Sheet* sheetNamed(ApplicationState& s, const std::string& name) {
  if (!name.empty() && name.front() == '[') {
    size_t close = name.find(']');
    host::Workbook* book = close == std::string::npos ? nullptr : s.host.workbook(name.substr(1, close - 1));
    return book ? book->sheet(name.substr(close + 1)) : nullptr;
  }
  // The result is dropped: the call is made for its effect on the state before sheet() is read.
  // Other commands here do the same.
  s.activeCell();
  return s.sheet() ? s.sheet()->workbook().sheet(name) : nullptr;
}

// Takes the lowest free number: with Sheet1 and Sheet3 present, the answer is Sheet2.
std::string freeSheetName(const host::Workbook& book, const char* stem) {
  for (int i = 1;; ++i) {
    std::string name = stem + std::to_string(i);
    if (!book.sheet(name)) return name;
  }
}

// `areas` must hold at least one area, and the first one decides which sheet is activated and
// whose view is changed.
void select(ApplicationState& s, const std::vector<host::RangeRef>& areas, const host::CellAddress& activeCell) {
  host::Sheet* sheet = s.host.sheetById(areas.front().sheet);
  if (!sheet) return;
  s.activate(*sheet);
  SheetView& view = s.view(sheet->id());
  view.selection = areas;
  view.activeCell = activeCell;
}

// ---- Moving about the sheets

int activateDocument(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  std::string name = args.text(0);
  host::Sheet* target = sheetNamed(s, name);
  if (!target) {
    // A workbook, or one of its windows ("Book1.xlsx:2").
    std::string book = name.substr(0, name.find(':'));
    // Without a colon, find gives npos and the whole name is kept. "Book1.xlsx:2" is cut to
    // "Book1.xlsx", so the window number plays no part in what is activated.
    if (host::Workbook* w = s.host.workbook(book); w && !w->sheets().empty()) {
      auto it = s.bookActiveSheet.find(w);
      // The remembered id may belong to a sheet that is gone; the lookup then gives null and the
      // first sheet is taken.
      target = it != s.bookActiveSheet.end() ? s.host.sheetById(it->second) : nullptr;
      if (!target) target = w->sheets().front();
    }
  }
  // The comma runs setBool first and then returns xlretSuccess: the call itself worked, and FALSE
  // is its answer.
  if (!target) return setBool(out, false), xlretSuccess;
  s.activate(*target);
  return xlretSuccess;
}

int selectCells(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  host::Value v = args.value(0);
  if (!v.isReference()) return setBool(out, false), xlretSuccess;
  const host::RangeRef& first = v.areas().front();
  host::CellAddress cell{first.sheet, first.row1, uint16_t(first.column1)};
  // The active cell is the top left corner of the first area unless a second reference is given,
  // whose top left corner then takes its place.
  if (auto active = args.reference(1)) cell = host::CellAddress{active->sheet, active->row1, uint16_t(active->column1)};
  select(s, v.areas(), cell);
  return xlretSuccess;
}

int formulaGoto(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  std::optional<host::RangeRef> ref = args.reference(0);
  // Text is read in R1C1 style: the first flag is the one textref() fills from its A1 argument.
  if (!ref && args.type(0) == xltypeStr) ref = s.referenceFromText(args.text(0), false, true);
  if (!ref) return setBool(out, false), xlretSuccess;
  select(s, {*ref}, host::CellAddress{ref->sheet, ref->row1, uint16_t(ref->column1)});
  return xlretSuccess;
}

// ---- Entering formulas

int enterFormula(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  host::RangeRef target;
  if (auto ref = args.reference(1)) {
    target = *ref;
  } else {
    host::CellAddress a = s.activeCell();
    target = host::RangeRef{a.sheet, a.row, a.row, a.column, a.column};
  }
  host::Sheet* sheet = s.host.sheetById(target.sheet);
  if (!sheet) return setBool(out, false), xlretSuccess;
  host::Value v = args.scalar(0);
  // Formulas from an add-in are written in R1C1 style with the local separators.
  const host::FormulaSyntax syntax = s.host.international().localSyntax(host::ReferenceStyle::R1C1);
  // One try covers the whole range, so a refusal at one cell ends the loop, and cells already
  // filled keep their new contents.
  try {
    for (uint32_t r = target.row1; r <= target.row2; ++r)
      for (uint32_t c = target.column1; c <= target.column2; ++c) {
        const auto& converted = s.lastConversion;
        // The formula formulaConvert() last turned into R1C1 is entered from its A1 original. The
        // cell must match as well as the text, because relative references depend on it: "=A1"
        // converted for B1 is "=RC[-1]", which in B2 means A2. In a larger target only the cell of
        // the conversion takes this path.
        if (v.isText() && converted && converted->cell == host::CellAddress{sheet->id(), r, uint16_t(c)} &&
            converted->r1c1 == v.text())
          sheet->setFormula(r, uint16_t(c), converted->a1, converted->a1Syntax);
        else if (v.isText())
          sheet->setFormula(r, uint16_t(c), v.text(), syntax);
        else
          sheet->setValue(r, uint16_t(c), v.isMissing() ? host::Value() : v);
      }
  } catch (const host::FormulaError&) {
    setBool(out, false);
  } catch (const std::invalid_argument&) {
    setBool(out, false);
  }
  return xlretSuccess;
}

// ---- Opening and closing workbooks and windows

int openWorkbook(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  std::filesystem::path path = args.text(0);
  // Open workbooks are looked up by file name without the folder: for /data/Book1.xlsx an open
  // Book1.xlsx is brought forward at its first sheet and nothing is loaded.
  if (host::Workbook* open = s.host.workbook(path.filename().string())) {
    if (!open->sheets().empty()) s.activate(*open->sheets().front());
    return xlretSuccess;
  }
  try {
    s.host.openWorkbook(path);
  } catch (const std::exception&) {  // unreadable file, or a workbook of that name is open
    setBool(out, false);
  }
  return xlretSuccess;
}

int newWindow(ApplicationState& s, XLOPER& out) {
  s.activeCell();
  if (!s.sheet()) return setBool(out, false), xlretSuccess;
  s.openWindow(s.sheet()->workbook());
  return xlretSuccess;
}

int closeWindowOrWorkbook(ApplicationState& s, XLOPER& out) {
  s.activeCell();
  if (!s.sheet()) return setBool(out, false), xlretSuccess;
  host::Workbook& book = s.sheet()->workbook();
  WorkbookWindows* entry = s.windowsOf(book);
  // While several windows are listed, only the last one closes. With one window, or no entry at
  // all, the workbook itself is closed.
  if (entry && entry->windows.size() > 1)
    s.closeWindow(*entry, entry->windows.size() - 1);
  else
    s.host.closeWorkbook(book);
  return xlretSuccess;
}

// ---- The sheets of a workbook

int insertSheet(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  s.activeCell();
  if (!s.sheet()) return setBool(out, false), xlretSuccess;
  host::Workbook& book = s.sheet()->workbook();
  int type = int(args.number(0, 1));
  // Tested before addSheet, so an unsupported type leaves the workbook unchanged.
  if (type != 1 && type != 3) return setBool(out, false), xlretSuccess;
  host::Sheet& added = book.addSheet(freeSheetName(book, type == 1 ? "Sheet" : "Macro"),
                                     type == 1 ? host::SheetKind::Worksheet : host::SheetKind::MacroSheet);
  s.activate(added);
  return xlretSuccess;
}

int renameSheet(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  host::Sheet* target = sheetNamed(s, args.text(0));
  if (!target) return setBool(out, false), xlretSuccess;
  // A new name may carry the sheet's own workbook in brackets: the sheet takes the part after them.
  std::string name = args.text(1);
  if (!name.empty() && name.front() == '[') {
    size_t close = name.find(']');
    // Compares addresses. An unknown workbook gives null, which differs from the sheet's own, so
    // it is refused too. "[Book1.xlsx]Totals" passes for a sheet of Book1.xlsx and leaves
    // "Totals".
    if (close == std::string::npos || s.host.workbook(name.substr(1, close - 1)) != &target->workbook())
      return setBool(out, false), xlretSuccess;
    name.erase(0, close + 1);
  }
  try {
    target->workbook().renameSheet(*target, name);
  } catch (const std::invalid_argument&) {
    setBool(out, false);
  }
  return xlretSuccess;
}

int hideSheet(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  host::Sheet* target = sheetNamed(s, args.text(0));
  if (!target) return setBool(out, false), xlretSuccess;
  // The second argument asks for "very hidden"; either way the sheet is hidden.
  target->setHidden(true);
  return xlretSuccess;
}

int deleteSheet(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  host::Sheet* target = sheetNamed(s, args.text(0));
  // The last sheet can't be deleted; the front() call further down relies on one being left.
  if (!target || target->workbook().sheets().size() < 2) return setBool(out, false), xlretSuccess;
  host::Workbook& book = target->workbook();
  // The workbook and the id are taken before removeSheet, as `target` must not be used after it.
  uint32_t id = target->id();
  s.views.erase(id);
  // count() comes first because operator[] would add an entry for a workbook that has none.
  bool shown = s.bookActiveSheet.count(&book) && s.bookActiveSheet[&book] == id;
  book.removeSheet(*target);
  if (shown || s.activeSheet == id) {
    // The entry would name a removed sheet. Without it, activateDocument() and getWorkbook() fall
    // back to the first sheet.
    s.bookActiveSheet.erase(&book);
    if (s.activeSheet == id) s.activate(*book.sheets().front());
  }
  return xlretSuccess;
}

}  // namespace

int ApplicationState::callCommand(int function, XLOPER& out, std::span<LPXLOPER> list) {
  CallArguments args(*this, list);
  if (busy) return setError(out, xlerrValue), xlretFailed;
  // Recorded before the command runs, so failed and unknown commands are in the list too; those
  // refused while busy are not.
  commandsRun.push_back(function);
  // TRUE is the answer unless a handler overwrites it, which is why most handlers write `out` only
  // to refuse.
  setBool(out, true);
  switch (function) {
    // Calculation, workspace settings, the status bar and the application window.
    case xlcCalculateNow:
      // A worksheet function cannot recalculate the book it is part of.
      if (functionDepth > 0) return setError(out, xlerrValue), xlretFailed;
      host.calculate();
      return xlretSuccess;
    case xlcCalculation: {
      int mode = int(args.number(0, 1));
      if (mode < 1 || mode > 3) return setBool(out, false), xlretSuccess;
      // Modes 1 and 2 are both Automatic to the host, so the number asked for is kept here.
      calculationMode = mode;
      host.setCalculationMode(mode == 3 ? host::CalculationMode::Manual : host::CalculationMode::Automatic);
      return xlretSuccess;
    }
    case xlcWorkspace:
      // Without the third argument the style stays as it is. GET.WORKSPACE(4) reports it and
      // GET.CELL(6) writes formulas in it.
      if (args.given(2)) r1c1 = args.boolean(2, r1c1);
      return xlretSuccess;
    case xlcError: errorChecking = int(args.number(0, 0)); return xlretSuccess;
    case xlcMessage:
      host.setStatusBar(args.boolean(0, false) ? std::optional<std::string>(args.text(1)) : std::nullopt);
      return xlretSuccess;
    // Without an argument ECHO toggles the setting instead of turning it on.
    case xlcEcho: screenUpdating = args.given(0) ? args.boolean(0, true) : !screenUpdating; return xlretSuccess;
    case xlcAppActivate: return xlretSuccess;
    // The numbers are the ones GET.WINDOW(23) hands back: 1 restored, 2 minimized, 3 maximized.
    case xlcAppMinimize: windowState = 2; return xlretSuccess;
    case xlcAppMaximize: windowState = 3; return xlretSuccess;
    case xlcAppRestore: windowState = 1; return xlretSuccess;

    case xlcActivate: return activateDocument(*this, args, out);
    case xlcSelect: return selectCells(*this, args, out);
    case xlcFormulaGoto: return formulaGoto(*this, args, out);
    case xlcFormulaFind: setBool(out, formulaFind(*this, args)); return xlretSuccess;

    case xlcFormula: return enterFormula(*this, args, out);

    case xlcOpen: return openWorkbook(*this, args, out);
    case xlcNewWindow: return newWindow(*this, out);
    case xlcClose: return closeWindowOrWorkbook(*this, out);

    case xlcWorkbookInsert: return insertSheet(*this, args, out);
    case xlcWorkbookName: return renameSheet(*this, args, out);
    case xlcWorkbookHide: return hideSheet(*this, args, out);
    case xlcWorkbookDelete: return deleteSheet(*this, args, out);

    // RUN gets the raw argument list, not the CallArguments wrapper, just as xlUDF does in
    // callFunction().
    case xlcRun: return runMacroCall(out, list);

    default: return xlretInvXlfn;
  }
}

}  // namespace vexa::xll
