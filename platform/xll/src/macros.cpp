// Running macros by name or reference (RUN, xlUDF, Application::runMacro), and reading reference texts.
#include <array>
#include <utility>

#include "application_state.h"
#include "call_arguments.h"
#include "text.h"
#include "xloper_values.h"

namespace vexa::xll {
namespace {

// Counts runMacro calls nested in one another: the 65th is refused with an XllError, so a macro
// that runs itself ends before it exhausts the stack.
constexpr int kMaxMacroDepth = 64;
// A macro sheet's macro ends at RETURN, HALT or an empty cell, and at the latest after this many cells.
constexpr uint32_t kMaxMacroCells = 65536;

// Refers to the counter it raises, so the depth also comes down when a macro throws.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

// Splits "[Book]Sheet!Name", "[Book]Name", "Book!Name", "Sheet!Name" and "Name" into qualifier and name; the qualifier
// loses the quotes of "'My Sheet'!Name".
void splitQualified(std::string_view text, std::string& qualifier, std::string& name) {
  // The last '!' divides, so one inside a quoted qualifier stays there: "'A!B'!Go" gives "A!B" and
  // "Go".
  size_t bang = text.rfind('!');
  if (bang == std::string_view::npos && !text.empty() && text.front() == '[' &&
      text.find(']') != std::string_view::npos) {
    // The qualifier keeps its brackets, "[Book]Go" giving "[Book]" and "Go": both callers tell a
    // bracketed book from a plain book or sheet by the leading '['.
    size_t close = text.find(']');
    qualifier = std::string(text.substr(0, close + 1));
    name = std::string(text.substr(close + 1));
    return;
  }
  if (bang == std::string_view::npos) {
    qualifier.clear();
    name = std::string(text);
    return;
  }
  std::string_view q = text.substr(0, bang);
  // Only the outer pair goes, so "'[Book]My Sheet'!Go" leaves a qualifier that starts with '[' and
  // is read as book and sheet.
  if (q.size() >= 2 && q.front() == '\'' && q.back() == '\'') q = q.substr(1, q.size() - 2);
  qualifier = std::string(q);
  name = std::string(text.substr(bang + 1));
}

}  // namespace

// Reads the text as a direct reference first, then as a defined name, and gives the first area
// alone when there are several. Text that leads to no cells gives nullopt, never an exception of
// its own, so runMacro can go on to its next source.
std::optional<host::RangeRef> ApplicationState::referenceFromText(std::string_view text, bool a1, bool r1c1Too) {
  text = trimBlanks(text);
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  host::CellAddress context = contextCell();
  if (context.sheet != 0) {
    for (host::ReferenceStyle style : {host::ReferenceStyle::A1, host::ReferenceStyle::R1C1}) {
      // With a1 set, A1 is tried, and R1C1 after it only if r1c1Too; without a1, R1C1 alone. The
      // order matters for a text valid in both styles: "RC1" is then column RC, row 1.
      bool wanted = style == host::ReferenceStyle::A1 ? a1 : (!a1 || r1c1Too);
      if (!wanted) continue;
      host::Value ref = host.parseReference(text, context, style);
      if (ref.isReference()) return ref.areas().front();
    }
  }
  // A defined name that stands for cells.
  std::string qualifier, name;
  splitQualified(text, qualifier, name);
  host::Workbook* book = nullptr;
  std::string scope;
  if (qualifier.empty()) {
    host::Sheet* sheet = host.sheetById(context.sheet);
    book = sheet ? &sheet->workbook() : nullptr;
    // The sheet's own scope is tried first. An empty scope makes the lookup below search without a
    // sheet, and the name's formula is then read from the workbook's first sheet.
    if (book && book->findName(name, sheet->name())) scope = sheet->name();
  } else if (qualifier.front() == '[') {
    size_t close = qualifier.find(']');
    if (close == std::string::npos) return std::nullopt;
    book = host.workbook(qualifier.substr(1, close - 1));
    scope = qualifier.substr(close + 1);
    // A sheet that does not know the name is dropped from the search, so "[Book]Sheet1!Go" can
    // still find a name of the book itself.
    if (book && !scope.empty() && !book->findName(name, scope)) scope.clear();
  } else if ((book = host.workbook(qualifier))) {
  } else if (host::Sheet* sheet = host.sheetById(context.sheet); sheet && sheet->workbook().sheet(qualifier)) {
    // Reached only when no workbook answers to the qualifier: a workbook takes precedence over a
    // sheet of the same name.
    book = &sheet->workbook();
    scope = book->sheet(qualifier)->name();
  }
  if (!book) return std::nullopt;
  // "Book.xla!$A$1": a cell of the workbook's sheet named like the book, else of its first sheet.
  if (!qualifier.empty() && qualifier.front() != '[' && host.workbook(qualifier) == book && !book->sheets().empty()) {
    std::string_view stem(book->name());
    // "Book.xla" becomes "Book"; a name without a dot stays whole, because rfind then gives npos.
    stem = stem.substr(0, stem.rfind('.'));
    host::Sheet* base = book->sheet(stem) ? book->sheet(stem) : book->sheets().front();
    host::Value ref = host.parseReference(name, host::CellAddress{base->id(), 0, 0},
                                          a1 ? host::ReferenceStyle::A1 : host::ReferenceStyle::R1C1);
    if (ref.isReference()) return ref.areas().front();
  }
  const host::NameDefinition* definition = book->findName(name, scope);
  if (!definition) return std::nullopt;
  // The sheet on which the definition's formula is read: the one that scopes the name, else the
  // first.
  host::Sheet* base = scope.empty() ? nullptr : book->sheet(scope);
  if (!base && !book->sheets().empty()) base = book->sheets().front();
  if (!base) return std::nullopt;
  // The formula's leading '=' is cut off before parsing, so the definition must hold at least that
  // character.
  host::Value ref =
      host.parseReference(std::string_view(definition->formula).substr(1), host::CellAddress{base->id(), 0, 0});
  if (!ref.isReference()) return std::nullopt;
  return ref.areas().front();
}

// The first entry in the order of macros that fits wins, whether by its full name or by its last
// part. The pointer leads into macros and holds only until that list changes, which is why
// runMacro copies the function before calling it.
const MacroEntry* ApplicationState::findMacro(std::string_view text) {
  // A message sent every iteration names the same macro each time: find it once.
  if (resolvedMacro.changes == macroChanges && resolvedMacro.text == text) return &macros[resolvedMacro.index];
  std::string qualifier, name;
  splitQualified(text, qualifier, name);
  std::string bookName, module;
  if (!qualifier.empty() && qualifier.front() == '[') {
    size_t close = qualifier.find(']');
    bookName = qualifier.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos) module = qualifier.substr(close + 1);
  } else if (!qualifier.empty()) {
    (host.workbook(qualifier) ? bookName : module) = qualifier;
  }
  host::Workbook* book = bookName.empty() ? nullptr : host.workbook(bookName);
  // A book that was named but is not found ends the search, rather than letting another book's
  // macro of the same name run.
  if (!bookName.empty() && !book) return nullptr;
  // An entry may join module and name with '!' or '.', so "Module1!Go" has to find both
  // "Module1!Go" and "Module1.Go".
  const std::string qualified = module.empty() ? name : module + "!" + name;
  const std::string dotted = module.empty() ? name : module + "." + name;
  for (size_t i = 0; i < macros.size(); ++i) {
    const MacroEntry& m = macros[i];
    if (book && m.workbook != book) continue;
    bool match = equalsIgnoreCase(m.name, qualified) || equalsIgnoreCase(m.name, dotted);
    // "Book!Name" also finds "Module!Name" of that book.
    if (!match && module.empty()) {
      // For "Go", an entry "Module1.Go" is cut after its last separator and compared by "Go".
      size_t sep = m.name.find_last_of("!.");
      match = sep != std::string::npos && equalsIgnoreCase(std::string_view(m.name).substr(sep + 1), name);
    }
    if (match) {
      resolvedMacro = {std::string(text), macroChanges, i};
      return &m;
    }
  }
  return nullptr;
}

// Tries workbook macros, then macro sheets, then registered procedures, and throws XllError when
// none has the name. The arguments reach the first and third kind only; a macro sheet is run
// without them.
host::Value ApplicationState::runMacro(std::string_view text, std::span<host::Value> args) {
  if (macroDepth >= kMaxMacroDepth) throw XllError("Macros nest too deeply");
  DepthGuard guard(macroDepth);
  text = trimBlanks(text);
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);

  // 1. An add-in workbook macro.
  if (const MacroEntry* m = findMacro(text)) {
    MacroFunction function = m->function;  // the macro may redefine macros while it runs
    return function(app, args);
  }

  // 2. A macro sheet's macro, by reference or by a name for its first cell.
  if (auto start = referenceFromText(text, true, true)) return runMacroSheet(*start);

  // 3. A registered command or function by its function text.
  if (Registration* r = registrationByName(text)) {
    host::CellAddress cell = contextCell();
    host::CallContext context(host.core(), cell, false);
    // With fromCell false, callProcedure opens its ProcedureScope without a caller cell, while the
    // context still supplies the sheet against which references are converted.
    return invoke(*r, args, context, false);
  }
  throw XllError("Cannot find the macro \"" + std::string(text) + "\"");
}

// Starts at the top left cell of the range and stays in that column. The result is RETURN's value,
// or true when the macro ends otherwise or RETURN gives a reference.
host::Value ApplicationState::runMacroSheet(const host::RangeRef& start) {
  host::Sheet* sheet = host.sheetById(start.sheet);
  if (!sheet) throw XllError("Cannot run a macro on a closed sheet");
  // Formulas run downwards from the first cell until RETURN, HALT or an empty cell.
  for (uint32_t row = start.row1; row < host::kRowCount && row < start.row1 + kMaxMacroCells; ++row) {
    host::CellAddress cell{sheet->id(), row, start.column1};
    if (!sheet->hasFormula(row, start.column1)) {
      // A constant, such as a label between formulas, is stepped over; only an empty cell ends the
      // macro.
      if (sheet->value(row, start.column1).isEmpty()) break;
      continue;
    }
    // A copy, since evaluating the formula may change the sheet and the text is read again
    // afterwards.
    std::string formula = sheet->formula(row, start.column1);
    host::Value value;
    {
      CallerScope scope(caller, {&cell, nullptr});
      // Registered commands (macro type 2) give #VALUE! unless this flag is set. The former value
      // comes back even on an exception, so a nested macro leaves the outer one's state as it was.
      const bool outer = std::exchange(macroCellRunning, true);
      struct Restore {
        bool& flag;
        bool was;
        ~Restore() { flag = was; }
      } restore{macroCellRunning, outer};
      value = host.evaluate(formula, cell);
    }
    std::string_view f = trimBlanks(std::string_view(formula).substr(1));
    // Tested after evaluation, so the formula has run and value holds its result. Only a formula
    // that begins with RETURN( counts, blanks after the '=' aside.
    if (startsWithIgnoreCase(f, "RETURN(")) return value.isReference() ? host::Value(true) : value;
    if (startsWithIgnoreCase(f, "HALT(")) return host::Value(true);
  }
  return host::Value(true);
}

// The first argument says which macro, the others are passed to it. A reference goes straight to
// runMacroSheet; anything else is taken as text and looked up by runMacro, whose exceptions pass
// through to the caller.
int ApplicationState::runMacroCall(XLOPER& out, std::span<LPXLOPER> list) {
  CallArguments args(*this, list);
  if (args.size() < 1) return xlretInvCount;
  // The few arguments of a message stay off the heap.
  constexpr size_t kInlineArguments = 4;
  std::array<host::Value, kInlineArguments> inlineRest;
  std::vector<host::Value> heapRest;
  std::span<host::Value> rest;
  // The size check above keeps this subtraction from wrapping. A name with four arguments stays
  // inline; a fifth argument moves them all to the vector.
  if (args.size() - 1 <= kInlineArguments) {
    for (size_t i = 1; i < args.size(); ++i) inlineRest[i - 1] = args.value(i);
    rest = std::span<host::Value>(inlineRest.data(), args.size() - 1);
  } else {
    for (size_t i = 1; i < args.size(); ++i) heapRest.push_back(args.value(i));
    // Taken after the loop, because push_back may move the elements.
    rest = heapRest;
  }
  host::Value result;
  if (auto ref = args.reference(0))
    result = runMacroSheet(*ref);
  else if (args.type(0) == xltypeStr || args.type(0) == xltypeLongStr)
    result = runMacro(countedText(args[0]), rest);
  else
    result = runMacro(args.text(0), rest);
  setHostValue(out, result);
  return xlretSuccess;
}

}  // namespace vexa::xll
