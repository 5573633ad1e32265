// The worksheet and macro-sheet functions that add-ins call through Excel4: registration, the caller, the
// information functions (GET.*), documents and names, references and formula texts, EVALUATE and xlUDF.
#include <algorithm>
#include <optional>

#include "call_arguments.h"

namespace vexa::xll {
namespace {

// A horizontal array of texts, or #N/A when there are none (as DOCUMENTS and NAMES answer).
void setTextRow(XLOPER& out, std::vector<std::string> texts) {
  if (texts.empty()) return setError(out, xlerrNA);
  std::vector<host::Value> values;
  for (auto& t : texts) values.emplace_back(t);
  // The count is read before the call because `values` is moved in the same argument list, where
  // the order of evaluation is not fixed.
  uint32_t columns = uint32_t(values.size());
  setHostValue(out, host::Value::array(1, columns, std::move(values)));
}

// Texts that differ only in case compare as equal, and std::sort promises no order among equals,
// so their order in the answer is not fixed.
void sortIgnoringCase(std::vector<std::string>& texts) {
  std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return upperAscii(x) < upperAscii(y); });
  });
}

// Has three states: both null when nothing was found, only the workbook when a workbook was named,
// or both. A sheet never comes without its workbook, so callers test `workbook` first and `sheet`
// where they need one.
struct Document {
  host::Workbook* workbook = nullptr;
  host::Sheet* sheet = nullptr;  // none when the document is a workbook
};

// A document named as "[Book]Sheet", "Sheet" (of the active workbook) or "Book"; none given: the active sheet.
Document findDocument(ApplicationState& s, const CallArguments& args, size_t i) {
  // Called for its effect on the state, before sheet() is read; the result is not needed.
  s.activeCell();
  host::Sheet* active = s.sheet();
  // With no active sheet both members are null, which callers treat like an unknown document.
  if (!args.given(i)) return {active ? &active->workbook() : nullptr, active};
  std::string name = args.text(i);
  if (!name.empty() && name.front() == '[') {
    size_t close = name.find(']');
    host::Workbook* book = close == std::string::npos ? nullptr : s.host.workbook(name.substr(1, close - 1));
    if (!book) return {};
    // Nothing after the bracket names the workbook itself: in "[Book1.xlsx]" the bracket is at 11
    // and the size is 12.
    if (close + 1 == name.size()) return {book, nullptr};
    host::Sheet* sheet = book->sheet(name.substr(close + 1));
    // An unknown sheet in a known workbook is not found at all; the answer doesn't fall back to
    // the workbook.
    return sheet ? Document{book, sheet} : Document{};
  }
  // A sheet of the active workbook wins over an open workbook of the same name.
  if (active)
    if (host::Sheet* sheet = active->workbook().sheet(name)) return {&active->workbook(), sheet};
  if (host::Workbook* book = s.host.workbook(name)) return {book, nullptr};
  return {};
}

// Formulas reach an add-in in the local syntax: the separators of the host's international settings.
std::string formulaOrValueText(const host::Sheet& sheet, uint32_t row, uint16_t column,
                               const host::FormulaSyntax& syntax) {
  if (sheet.hasFormula(row, column)) return sheet.formula(row, column, syntax);
  host::Value v = sheet.value(row, column);
  // Text is passed on as it stands; numbers, logicals and errors go through displayText.
  return v.isText() ? std::string(v.text()) : host::displayText(v);
}

// The 45 items of GET.WORKSPACE(37).
host::Value internationalSettings(const host::InternationalSettings& intl) {
  // Wraps one character as a text value. In the list below the position is the meaning: the add-in
  // picks items by number, so a value added or dropped in the middle shifts all that follow.
  auto ch = [](char c) { return host::Value(std::string(1, c)); };
  // Used where the array column separator would be the decimal separator.
  char alternate = intl.decimalSeparator == '\\' ? '|' : '\\';
  // clang-format off
  std::vector<host::Value> items = {
      host::Value(1.0), host::Value(1.0),                          // 1 country code, 2 country setting
      ch(intl.decimalSeparator), ch(intl.thousandsSeparator),      // 3, 4
      ch(intl.listSeparator),                                      // 5
      ch('R'), ch('C'), ch('r'), ch('c'), ch('['), ch(']'),        // 6-11 R1C1 letters and brackets
      ch('{'), ch('}'),                                            // 12, 13 array braces
      ch(intl.arrayColumnSeparator), ch(intl.arrayRowSeparator),   // 14, 15
      ch(alternate),                                               // 16 alternate array separator
      ch('/'), ch(':'), ch('y'), ch('m'), ch('d'), ch('h'), ch('m'), ch('s'),  // 17-24 date and time
      ch('$'), host::Value("General"),                             // 25 currency, 26 General
      host::Value(2.0), host::Value(0.0), host::Value(2.0),        // 27-29 currency digits and format, digits
      host::Value(3.0), host::Value(3.0), host::Value(0.0),        // 30-32 month and day name lengths, date order
      host::Value(false), host::Value(true), host::Value(true),    // 33 24-hour, 34 currency first, 35 trailing zeros
      host::Value(true), host::Value(true), host::Value(true),     // 36 leading time zero, 37 century, 38 month zero
      host::Value(true), host::Value(false), host::Value(false),   // 39 day zero, 40 four-digit years, 41 date-time order
      host::Value(false), host::Value(false), host::Value(false),  // 42 metric, 43-44
      host::Value(false)};                                         // 45
  // clang-format on
  uint32_t count = uint32_t(items.size());
  // `count` is taken beforehand, since `items` is moved within this call.
  return host::Value::array(1, count, std::move(items));
}

// ---- Registration

int unregisterFunction(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  // A text is looked up as a function name, anything else as the number of a registration. A
  // missing number is read as -1.
  Registration* r =
      args.type(0) == xltypeStr ? s.registrationByName(args.text(0)) : s.registrationById(args.number(0, -1));
  // The answer is settled before unregister(), after which `r` is not used again.
  setBool(out, r != nullptr);
  if (r) s.unregister(*r);
  return xlretSuccess;
}

int setName(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  // Without even a name there is nothing to set or delete, and the call itself fails instead of
  // answering with an error value.
  if (args.size() < 1) return xlretInvCount;
  std::string name = args.text(0);
  s.activeCell();
  host::Workbook* book = s.sheet() ? &s.sheet()->workbook() : nullptr;
  // A call without a second argument deletes the name; one with it defines the name.
  if (!args.given(1)) {
    // Deleting a registered function's name: the function can no longer be called by it.
    if (Registration* r = s.registrationByName(name)) {
      // The host is told first, as it needs the name that the next line clears. The registration
      // itself stays in the state, only without a name.
      s.host.unregisterFunction(r->info.functionText);
      r->info.functionText.clear();
    }
    if (book) book->removeName(name);
    // TRUE is answered whether or not the name existed, and also when no workbook is active.
    setBool(out, true);
    return xlretSuccess;
  }
  // Defining needs a workbook to hold the name, unlike deleting above.
  if (!book) return xlretFailed;
  host::Value v = args.value(1);
  // A definition is stored as formula text. A reference gives the address of its first area only,
  // and a number such as 5 gives "=5". Text goes through textLiteral, so it becomes a text
  // constant and is not read as a formula.
  std::string formula = v.isReference() ? "=" + s.host.referenceText(v.areas().front(), host::ReferenceStyle::A1, true)
                                        : "=" + (v.isText() ? host::textLiteral(v.text()) : host::displayText(v));
  book->defineName(name, formula);
  setBool(out, true);
  return xlretSuccess;
}

// ---- The caller and the active cell

int callerReference(ApplicationState& s, XLOPER& out) {
  // Empty when the call does not come from a cell; the add-in then gets #REF! as the value of a
  // call that succeeded.
  if (!s.caller.cell) return setError(out, xlerrRef), xlretSuccess;
  const host::CellAddress& cell = *s.caller.cell;
  const host::Sheet* sheet = s.host.sheetById(cell.sheet);
  if (!sheet) return setError(out, xlerrRef), xlretSuccess;
  // A cell of an array formula: the caller is the formula's whole range.
  auto range = sheet->arrayRange(cell.row, cell.column);
  setHostReference(out, cell.sheet,
                   {range ? *range : host::RangeRef{cell.sheet, cell.row, cell.row, cell.column, cell.column}});
  return xlretSuccess;
}

int activeCellReference(ApplicationState& s, XLOPER& out) {
  host::CellAddress cell = s.activeCell();
  // A sheet id of 0 means there is no active cell to refer to.
  if (cell.sheet == 0) return setError(out, xlerrRef), xlretSuccess;
  setHostReference(out, cell.sheet, {host::RangeRef{cell.sheet, cell.row, cell.row, cell.column, cell.column}});
  return xlretSuccess;
}

// ---- The information functions (GET.*)

int getWorkspace(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  // A missing item number is read as 0 and, like the numbers not listed, answered with #VALUE!.
  // The call still returns xlretSuccess, so an add-in has to look at the type of the result.
  switch (int(args.number(0, 0))) {
    case 1: setHostText(out, "Linux"); break;
    case 2: setHostText(out, std::to_string(Application::kVersion) + ".0"); break;
    case 4: setBool(out, s.r1c1); break;
    case 37: setHostValue(out, internationalSettings(s.host.international())); break;
    case 38: setNumber(out, s.errorChecking); break;
    case 40: setBool(out, s.screenUpdating); break;
    default: setError(out, xlerrValue); break;
  }
  return xlretSuccess;
}

int getDocument(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  // The document is the second argument and the item number the first.
  Document doc = findDocument(s, args, 1);
  if (!doc.workbook) return setError(out, xlerrValue), xlretSuccess;
  int type = int(args.number(0, 0));
  if (type == 1)
    setHostText(out, doc.sheet ? qualifiedSheetName(*doc.sheet) : doc.workbook->name());
  else if (type == 3)
    setNumber(out, !doc.sheet ? 5 : doc.sheet->kind() == host::SheetKind::MacroSheet ? 3 : 1);
  else if (type == 14)
    setNumber(out, s.calculationModeNow());
  else if ((type == 10 || type == 12) && doc.sheet) {
    // Items 10 and 12 need a sheet; for a workbook they fall through to #VALUE!.
    auto used = doc.sheet->usedRange();
    // Indexes count from 0 and the answer from 1: a used range ending at row2 = 9 gives 10. An
    // empty sheet gives 0.
    setNumber(out, !used ? 0 : type == 10 ? used->row2 + 1 : used->column2 + 1);
  } else {
    setError(out, xlerrValue);
  }
  return xlretSuccess;
}

int getWorkbook(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  Document doc = findDocument(s, args, 1);
  if (!doc.workbook) return setError(out, xlerrValue), xlretSuccess;
  std::vector<std::string> names;
  switch (int(args.number(0, 0))) {
    case 1:
      for (host::Sheet* sheet : doc.workbook->sheets()) names.push_back(qualifiedSheetName(*sheet));
      setTextRow(out, names);
      break;
    case 3: {
      // The remembered sheet may be missing or already deleted. The first sheet then stands in,
      // the same choice activateDocument() makes.
      auto it = s.bookActiveSheet.find(doc.workbook);
      host::Sheet* shown = it != s.bookActiveSheet.end() ? s.host.sheetById(it->second) : nullptr;
      if (!shown && !doc.workbook->sheets().empty()) shown = doc.workbook->sheets().front();
      if (shown) names.push_back(qualifiedSheetName(*shown));
      // A workbook without sheets leaves `names` empty, which setTextRow() turns into #N/A.
      setTextRow(out, names);
      break;
    }
    case 4: setNumber(out, double(doc.workbook->sheets().size())); break;
    default: setError(out, xlerrValue); break;
  }
  return xlretSuccess;
}

int getWindow(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  switch (int(args.number(0, 0))) {
    case 1: {
      s.activeCell();
      WorkbookWindows* w = s.sheet() ? s.windowsOf(s.sheet()->workbook()) : nullptr;
      // The last window in the list is the one reported, and also the one closeWindowOrWorkbook()
      // closes first. It may have no information to give, so both the list and the result are
      // tested.
      auto info = w && !w->windows.empty() ? win::windowInfo(w->windows.back()) : std::nullopt;
      if (info)
        setHostText(out, info->title);
      else
        setError(out, xlerrValue);
      break;
    }
    case 23:
      // 0 means no window state is known; the APP.MINIMIZE, APP.MAXIMIZE and APP.RESTORE commands
      // set 1 to 3.
      if (s.windowState == 0)
        setError(out, xlerrValue);
      else
        setNumber(out, s.windowState);
      break;
    default: setError(out, xlerrValue); break;
  }
  return xlretSuccess;
}

int getCell(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  // Whatever the size of the reference, only its top left cell is reported on. Without a reference
  // it is the active cell.
  host::RangeRef cell;
  if (auto ref = args.reference(1)) {
    cell = *ref;
  } else {
    host::CellAddress a = s.activeCell();
    cell = host::RangeRef{a.sheet, a.row, a.row, a.column, a.column};
  }
  const host::Sheet* sheet = s.host.sheetById(cell.sheet);
  if (!sheet) return setError(out, xlerrRef), xlretSuccess;
  uint16_t column = uint16_t(cell.column1);
  switch (int(args.number(0, 0))) {
    case 1:
      setHostText(out, s.host.referenceText(host::RangeRef{cell.sheet, cell.row1, cell.row1, column, column}));
      break;
    // The value keeps its own type here, while item 6 below always gives text.
    case 5: setHostValue(out, sheet->value(cell.row1, column)); break;
    case 6:
      // The formula follows the style chosen through the WORKSPACE command, so the same cell can
      // read "=A1" or "=RC[-1]".
      setHostText(out, formulaOrValueText(*sheet, cell.row1, column,
                                          s.host.international().localSyntax(s.r1c1 ? host::ReferenceStyle::R1C1
                                                                                    : host::ReferenceStyle::A1)));
      break;
    case 48: setBool(out, sheet->hasFormula(cell.row1, column)); break;
    default: setError(out, xlerrValue); break;
  }
  return xlretSuccess;
}

// ---- Documents and names

int getName(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  std::string text = args.text(0);
  // "!Total" is the same as "Total": a name looked up from the active sheet. The mark has to go
  // before the split below, which would otherwise see a qualifier.
  if (!text.empty() && text.front() == '!') text.erase(0, 1);
  // The definition of a name, its references in absolute R1C1 form.
  std::string qualifier, name = text;
  host::Workbook* book = nullptr;
  std::string scope;
  // Splits at the last mark: "[Book1.xlsx]Sheet2!Total" gives the qualifier "[Book1.xlsx]Sheet2"
  // and the name "Total".
  if (size_t bang = text.rfind('!'); bang != std::string::npos) {
    qualifier = text.substr(0, bang);
    name = text.substr(bang + 1);
  }
  s.activeCell();
  if (qualifier.empty()) {
    book = s.sheet() ? &s.sheet()->workbook() : nullptr;
    // The scope is set only if the name is found from the active sheet; otherwise it stays empty
    // and the lookup below is for the whole workbook.
    if (book && book->findName(name, s.sheet()->name())) scope = s.sheet()->name();
  } else if (qualifier.front() == '[') {
    size_t close = qualifier.find(']');
    book = close == std::string::npos ? nullptr : s.host.workbook(qualifier.substr(1, close - 1));
    scope = close == std::string::npos ? "" : qualifier.substr(close + 1);
  } else {
    // "Total" may be qualified by a workbook or by a sheet of the active workbook. The workbook is
    // tried first here, the other way round from findDocument().
    book = s.host.workbook(qualifier);
    if (!book && s.sheet() && s.sheet()->workbook().sheet(qualifier)) {
      book = &s.sheet()->workbook();
      scope = qualifier;
    }
  }
  const host::NameDefinition* definition = book ? book->findName(name, scope) : nullptr;
  // A name not found under its scope is tried once more without one, so a sheet qualifier also
  // reaches names of the whole workbook.
  if (!definition && book) definition = book->findName(name);
  // A definition is only ever found through a workbook, so `book` is not null once the first test
  // has passed.
  if (!definition || book->sheets().empty()) return setError(out, xlerrName), xlretSuccess;
  host::Sheet* base = scope.empty() ? book->sheets().front() : book->sheet(scope);
  try {
    // The conversion needs a cell to count relative references from: the first cell of the sheet
    // in question, or of the first sheet for a name without a scope.
    setHostText(out, s.host.convertFormula(definition->formula, host::CellAddress{base->id(), 0, 0}, {},
                                           s.host.international().localSyntax(host::ReferenceStyle::R1C1)));
  } catch (const host::FormulaError&) {
    // A definition that can't be converted is handed over as it is stored, not as an error.
    setHostText(out, definition->formula);
  }
  return xlretSuccess;
}

int documents(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  int type = int(args.number(0, 1));
  std::string match = args.given(1) ? args.text(1) : "*";
  std::vector<std::string> names;
  for (host::Workbook* book : s.host.workbooks()) {
    // Comparing the two booleans covers both kinds. Type 2 takes a workbook only if it is an
    // add-in; type 1, or any other number but 3, only if it is not; type 3 takes both.
    bool wanted = type == 3 || (type == 2) == book->isAddIn();
    if (wanted && wildcardMatch(match, book->name())) names.push_back(book->name());
  }
  sortIgnoringCase(names);
  setTextRow(out, names);
  return xlretSuccess;
}

int definedNames(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  Document doc = findDocument(s, args, 0);
  if (!doc.workbook) return setError(out, xlerrValue), xlretSuccess;
  int type = int(args.number(1, 1));
  std::string match = args.given(2) ? args.text(2) : "*";
  std::vector<std::string> names;
  for (const host::NameDefinition& n : doc.workbook->names()) {
    // Names that belong to a sheet are listed only when the document is that sheet. For a workbook
    // only those without a scope appear.
    bool scoped = n.scope.empty() || (doc.sheet && equalsIgnoreCase(n.scope, doc.sheet->name()));
    // The same test as in documents(): type 2 lists hidden names, type 3 both kinds, other numbers
    // the visible ones.
    bool kind = type == 3 || (type == 2) == n.hidden;
    if (scoped && kind && wildcardMatch(match, n.name)) names.push_back(n.name);
  }
  sortIgnoringCase(names);
  setTextRow(out, names);
  return xlretSuccess;
}

// ---- References and formula texts, EVALUATE

int evaluate(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  // A reference or a name for cells stays a reference, a single cell included.
  if (auto ref = s.referenceFromText(args.text(0), true, false)) {
    setHostReference(out, ref->sheet, {*ref});
    return xlretSuccess;
  }
  host::Value result;
  try {
    result = s.host.evaluate(args.text(0), s.contextCell(), s.host.international().localSyntax());
  } catch (const host::FormulaError&) {
    // A text that can't be evaluated is answered with #VALUE!, and the call still succeeds.
    result = host::Value(host::ErrorCode::Value);
  }
  setHostValue(out, result);
  return xlretSuccess;
}

int textref(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  // R1C1 is the default style, so a text like "A1" needs TRUE as the second argument to be read as
  // a cell.
  bool a1 = args.boolean(1, false);
  auto ref = s.referenceFromText(args.text(0), a1, false);
  if (ref)
    setHostReference(out, ref->sheet, {*ref});
  else
    setError(out, xlerrRef);
  return xlretSuccess;
}

int reftext(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  host::Value v = args.value(0);
  if (!v.isReference()) return setError(out, xlerrValue), xlretSuccess;
  bool a1 = args.boolean(1, false);
  std::string text;
  for (const host::RangeRef& area : v.areas()) {
    // Several areas are joined into one text with commas, as in "R1C1,R3C3:R4C4"; `text` is empty
    // only before the first.
    if (!text.empty()) text += ",";
    text += s.host.referenceText(area, a1 ? host::ReferenceStyle::A1 : host::ReferenceStyle::R1C1, true);
  }
  setHostText(out, text);
  return xlretSuccess;
}

int formulaConvert(ApplicationState& s, const CallArguments& args, XLOPER& out) {
  std::optional<host::ReferenceType> referenceType;
  if (args.given(3)) {
    const int type = int(args.number(3, 0));  // taken as a whole number, as integer arguments are
    // Checked before the cast, so that only 1 to 4 become a ReferenceType. 2.7 has been cut to 2
    // by now and passes.
    if (type < 1 || type > 4) return setError(out, xlerrValue), xlretSuccess;
    referenceType = host::ReferenceType(type);
  }
  // Relative references are counted from the top left cell of the fifth argument, or from the
  // active cell if there is none.
  host::CellAddress context = args.reference(4) ? host::CellAddress{args.reference(4)->sheet, args.reference(4)->row1,
                                                                    uint16_t(args.reference(4)->column1)}
                                                : s.activeCell();
  const host::ReferenceStyle fromStyle = args.boolean(1, true) ? host::ReferenceStyle::A1 : host::ReferenceStyle::R1C1;
  const host::FormulaSyntax from = s.host.international().localSyntax(fromStyle);
  // Without a third argument the target style is the source style, so the formula isn't switched
  // from one to the other.
  const host::FormulaSyntax to = s.host.international().localSyntax(
      args.boolean(2, fromStyle == host::ReferenceStyle::A1) ? host::ReferenceStyle::A1 : host::ReferenceStyle::R1C1);
  try {
    const std::string text = args.text(0);
    std::string converted = s.host.convertFormula(text, context, from, to, referenceType);
    // Remembered for enterFormula(), which puts the A1 text back in place of the R1C1 one. That
    // holds only if both mean the same, hence no change of reference type. A conversion that
    // throws never gets here and leaves the earlier record alone, which is harmless because
    // enterFormula() compares both cell and text.
    if (from.style == host::ReferenceStyle::A1 && to.style == host::ReferenceStyle::R1C1 && !referenceType &&
        text.starts_with('='))
      s.lastConversion = ApplicationState::Conversion{context, converted, text, from};
    setHostText(out, converted);
  } catch (const host::FormulaError&) {
    setError(out, xlerrValue);
  }
  return xlretSuccess;
}

}  // namespace

// Unlike callCommand(), this sets no answer beforehand: a handler that returns xlretSuccess has to
// write `out` itself on every path. Nor is there a general test for `busy`.
int ApplicationState::callFunction(int function, XLOPER& out, std::span<LPXLOPER> list) {
  CallArguments args(*this, list);
  switch (function) {
    // Registration reads the raw argument list itself; `args` is not passed on.
    case xlfRegister: return registerProcedure(list, out);
    case xlfUnregister: return unregisterFunction(*this, args, out);
    case xlfSetName: return setName(*this, args, out);

    case xlfCaller: return callerReference(*this, out);
    case xlfActiveCell: return activeCellReference(*this, out);

    case xlfGetWorkspace: return getWorkspace(*this, args, out);
    case xlfGetDocument: return getDocument(*this, args, out);
    case xlfGetWorkbook: return getWorkbook(*this, args, out);
    case xlfGetWindow: return getWindow(*this, args, out);
    case xlfGetCell: return getCell(*this, args, out);

    case xlfGetName: return getName(*this, args, out);
    case xlfDocuments: return documents(*this, args, out);
    case xlfNames: return definedNames(*this, args, out);

    case xlfEvaluate: return evaluate(*this, args, out);
    case xlfTextref: return textref(*this, args, out);
    case xlfReftext: return reftext(*this, args, out);
    case xlfFormulaConvert: return formulaConvert(*this, args, out);
    case xlfIstext: setBool(out, args.scalar(0).isText()); return xlretSuccess;

    // xlUDF and the RUN command share one path, so a change to runMacroCall() affects both.
    case xlUDF: return runMacroCall(out, list);
    case xlfCancelKey:
      cancelKeyEnabled = args.boolean(0, true);
      setBool(out, true);
      return xlretSuccess;
    // Goes through callCommand(), so ECHO called as a function is also refused while busy, is
    // recorded as xlcEcho in commandsRun, and answers TRUE.
    case xlfEcho: return callCommand(xlcEcho, out, list);

    default: return xlretInvXlfn;
  }
}

}  // namespace vexa::xll
