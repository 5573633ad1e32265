/*
 * Hands a command macro called from a cell over to a receiving window. The exported commands
 * ignore the values passed to them: each gives Dispatch a pattern of argument kinds, and the
 * arguments are read from the calling cell's formula text and rewritten as literals. Dispatch puts
 * that text, the next cell's address and its formula into SONDER.XLA!Z1 to Z3 and only then
 * broadcasts the command code, since the message itself carries none of them. VexaExcelOpen stands
 * apart and runs the spreadsheet's OPEN command directly.
 */
#include "command_macros.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include <vexa/win/atoms.h>

#include "addin_state.h"
#include "call_excel.h"
#include "communication_messages.h"
#include "exports.h"
#include "host_helpers.h"
#include "reference_text.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"

namespace kestra {
namespace {

constexpr std::size_t kTextSize = 1100;
constexpr uint32_t kCommandCode = 100;
constexpr std::chrono::milliseconds kHandOverWait{2000};
constexpr const char* kMacroAtoms[3] = {"VexaMacroCalled", "QuillonMacroCalled", "VexaOptimizerMacroCalled"};

// The dispatcher's answer: the number 0 while nobody receives commands, else halt.
XLOPER& DispatcherResult() {
  // Static because the host reads the result through the returned pointer after the function has
  // ended; each Dispatch overwrites it.
  static XLOPER result;
  return result;
}

char ListSeparator() { return Addin().listSeparator ? Addin().listSeparator : ','; }

// The unsigned type keeps bytes above 0x7F out of the test: 0xE9 as a signed char would be -23 and
// count as a control character.
bool HasControlCharacter(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The address of the cell below: the row number at the end of the text plus 1.
std::string NextCellAddress(const std::string& address) {
  // "Sheet1!B9" splits into "Sheet1!B" and 9 and gives "Sheet1!B10". Without digits at the end the
  // row counts as 0, so "1" is appended.
  std::size_t digits = address.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(address[digits - 1]))) --digits;
  const long row = digits < address.size() ? std::strtol(address.c_str() + digits, nullptr, 10) : 0;
  return address.substr(0, digits) + std::to_string(row + 1);
}

std::string CellFormula(const std::string& address) {
  char formula[kTextSize] = "";
  if (!GetCellFormulaText(address.c_str(), formula, sizeof formula)) formula[0] = '\0';
  return formula;
}

// The argument's literal by its kind; the value is a reference, a number or a text.
std::string ConvertArgument(char kind, const XLOPER& value) {
  // A value that does not fit its kind still gives a result: no text for R and C, an empty literal
  // for S, 0 for #. For S a reference stands for the formula text of its cell, not for its value.
  // Arguments past the end of the pattern have kind '\0' and come out empty.
  char text[kTextSize] = "";
  const bool isReference = TypeOf(value) == xltypeRef || TypeOf(value) == xltypeSRef;
  switch (kind) {
    case 'R':
    case 'C': return isReference ? FormatReferenceText(&value) : std::string();
    case 'S':
      if (TypeOf(value) == xltypeStr) {
        XloperToCString(&value, text, sizeof text);
        return TextLiteral(text);
      }
      if (isReference) {
        GetReferenceText(&value, text, sizeof text);
        return TextLiteral(CellFormula(text));
      }
      return TextLiteral("");
    case '#': {
      double number = 0;
      if (TypeOf(value) == xltypeNum) {
        number = value.val.num;
      } else if (isReference) {
        XLOPER contents{};
        // Type 5 of GET.CELL asks for the cell's contents; anything but a number there leaves 0.
        CallExcel(xlfGetCell, &contents, 2, MakeTempInt(5), const_cast<XLOPER*>(&value));
        if (TypeOf(contents) == xltypeNum) number = contents.val.num;
        FreeXloper(&contents);
      }
      return FormatFormulaNumber(number);
    }
    default: return "";
  }
}

XLOPER* Dispatch(const char* pattern) {
  XLOPER& result = DispatcherResult();
  // Both early returns hand back this 0, when no window receives commands and when an argument is
  // refused; halt is set only after the broadcast.
  result.xltype = xltypeNum;
  result.val.num = 0;
  if (!IsResultWindowPresent() && !IsWhatIfWindowPresent()) return &result;
  std::this_thread::sleep_for(kHandOverWait);

  XLOPER caller{};
  CallExcel(xlfCaller, &caller, 0);
  char callerText[kTextSize] = "";
  GetReferenceText(&caller, callerText, sizeof callerText);
  FreeXloper(&caller);

  // The apostrophe makes the spreadsheet keep the formula as text instead of calculating it. It
  // survives the rewrite, which copies everything up to the first "(".
  std::string formula = "'" + CellFormula(callerText);
  if (!RewriteCommandArguments(pattern, callerText, formula)) return &result;
  SetCellFormulaText("SONDER.XLA!Z1", formula.c_str());
  const std::string next = NextCellAddress(callerText);
  SetCellFormulaText("SONDER.XLA!Z2", ("'" + next).c_str());
  SetCellFormulaText("SONDER.XLA!Z3", ("'" + CellFormula(next)).c_str());

  const uint8_t product = Addin().productIndex < 3 ? Addin().productIndex : 0;
  // Global atoms are counted, so one deletion may leave the name in place; the loop repeats until
  // the lookup finds nothing, and a failed deletion ends it rather than repeating forever.
  while (const vexa::win::Atom atom = vexa::win::globalFindAtom(kMacroAtoms[product]))
    if (!vexa::win::globalDeleteAtom(atom)) break;
  BroadcastCommunicationMessage(kCommandCode, 0);

  // Halt stops the calling macro at this cell; Z2 and Z3 tell which cell comes after it.
  result.xltype = xltypeFlow;
  result.val.flow.xlflow = xlflowHalt;
  return &result;
}

}  // namespace

// The new text grows in `output` and replaces `formula` only at the end, so a refusal leaves the
// caller's text as it was. A formula without "(" has nothing to rewrite and succeeds.
bool RewriteCommandArguments(const char* pattern, const std::string& callerText, std::string& formula) {
  const std::size_t open = formula.find('(');
  if (open == std::string::npos) return true;
  const char separator = ListSeparator();
  const std::size_t patternLength = std::strlen(pattern);
  std::size_t at = open + 1;
  while (at < formula.size() && formula[at] == ' ') ++at;
  std::string output = formula.substr(0, at);
  std::size_t argument = 0;
  // Without "!" the find gives npos, which plus 1 wraps to 0, so the prefix is empty.
  const std::string sheetPrefix = callerText.substr(0, callerText.find('!') + 1);
  do {
    std::size_t end = at;
    while (end < formula.size() && formula[end] != separator && formula[end] != ')') {
      // Jumps to the closing quote, so a separator or bracket inside a text does not end the
      // argument. A doubled quote reads as one text ending and the next starting; an unclosed one
      // takes the rest of the formula.
      if (formula[end] == '"') {
        const std::size_t close = formula.find('"', end + 1);
        end = close == std::string::npos ? formula.size() : close;
      }
      if (end < formula.size()) ++end;
    }
    const std::string text = formula.substr(at, end - at);
    const char kind = argument < patternLength
                          ? static_cast<char>(std::toupper(static_cast<unsigned char>(pattern[argument])))
                          : '\0';
    ++argument;

    XLOPER value{};
    bool resolved = ResolveArgumentReference(callerText.c_str(), text.c_str(), &value);
    if (!resolved) {
      FreeXloper(&value);
      // The caller's sheet is put in front so that a name is looked up there and not on whichever
      // sheet is active. If the result is neither number, text nor reference, the argument goes
      // out as it was written.
      const std::string expression = text.find('!') == std::string::npos ? sheetPrefix + text : text;
      CallExcel(xlfEvaluate, &value, 1, MakeTempString(expression.c_str()));
      resolved = TypeOf(value) == xltypeNum || TypeOf(value) == xltypeStr || TypeOf(value) == xltypeRef ||
                 TypeOf(value) == xltypeSRef;
    }
    const std::string converted = resolved ? ConvertArgument(kind, value) : text;
    FreeXloper(&value);
    // A text that would carry a line break or another control character into the receiver's command line
    // is refused with its command.
    if (HasControlCharacter(converted)) return false;
    output += converted;
    if (end < formula.size()) output += formula[end];
    at = end < formula.size() ? end + 1 : end;
    while (at < formula.size() && formula[at] == ' ') ++at;
  } while (at < formula.size());
  formula = output;
  return true;
}

}  // namespace kestra

using kestra::Dispatch;

#define X XLOPER*
KESTRA_API XLOPER* VexaCorrelate(X, X, X, X, X) { return Dispatch("C##C#"); }
KESTRA_API XLOPER* VexaAddOutput(X, X) { return Dispatch("R#"); }
KESTRA_API XLOPER* QuinAddOutput(X, X) { return Dispatch("R#"); }
KESTRA_API XLOPER* VexaShowInputs() { return Dispatch(""); }
KESTRA_API XLOPER* QuinShowInputs() { return Dispatch(""); }
KESTRA_API XLOPER* VexaNameInput(X, X, X) { return Dispatch("SC#"); }
KESTRA_API XLOPER* QuinNameInput(X, X, X) { return Dispatch("SC#"); }
KESTRA_API XLOPER* VexaSimulate(X, X, X, X, X, X, X, X, X, X, X, X, X) { return Dispatch("##########S##"); }
KESTRA_API XLOPER* VexaShowResult(X, X, X, X) { return Dispatch("C###"); }
// Pattern characters beyond the last argument go unused, since the formula's text and not the
// pattern drives the rewrite.
KESTRA_API XLOPER* QuinShowResult(X, X, X) { return Dispatch("C###"); }
KESTRA_API XLOPER* VexaCalcTarget(X, X, X) { return Dispatch("C###"); }
KESTRA_API XLOPER* VexaEditGraph(X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X) {
  return Dispatch("S#######SSS######");
}
// Laid out like VexaEditGraph but with eleven numbers after the first text instead of seven, which
// puts the other texts at arguments 13 to 15.
KESTRA_API XLOPER* VexaEditSumm(X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X) {
  return Dispatch("S###########SSS######");
}
KESTRA_API XLOPER* VexaScenario(X, X, X) { return Dispatch("CS##"); }
KESTRA_API XLOPER* VexaSetFilter(X, X, X, X, X, X) { return Dispatch("C#####"); }
KESTRA_API XLOPER* VexaCopy(X) { return Dispatch("S"); }
KESTRA_API XLOPER* VexaOpen(X) { return Dispatch("S"); }
KESTRA_API XLOPER* VexaSave(X) { return Dispatch("S"); }
KESTRA_API XLOPER* QuinCopy(X) { return Dispatch("S"); }
KESTRA_API XLOPER* QuinOpen(X) { return Dispatch("S"); }
KESTRA_API XLOPER* QuinSave(X) { return Dispatch("S"); }
KESTRA_API XLOPER* VexaReport(X, X, X, X, X, X, X, X, X, X) { return Dispatch("##########"); }
KESTRA_API XLOPER* QuinAnalyze(X, X, X, X, X, X, X) { return Dispatch("###S###"); }
KESTRA_API XLOPER* QuinEditGraph(X, X, X, X, X, X, X, X, X, X, X, X, X, X, X) { return Dispatch("S#####SSS######"); }
KESTRA_API XLOPER* QuinReport(X, X, X, X, X, X, X, X, X) { return Dispatch("#########"); }

// Opens a workbook by the spreadsheet's OPEN command without announcing its window to the suite.
KESTRA_API XLOPER* VexaExcelOpen(X a1, X a2, X a3, X a4, X a5, X a6, X a7, X a8, X a9, X a10, X a11, X a12, X a13,
                                 X a14) {
  static XLOPER result;
  // Releases what the previous call returned; the host may read that result until then.
  kestra::FreeXloper(&result);
  XLOPER* arguments[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14};
  auto missing = [](const XLOPER* value) { return !value || kestra::TypeOf(*value) == xltypeMissing; };
  // The last four arguments are passed on together: one of them given is enough for all 14,
  // otherwise OPEN gets the first ten.
  const int count = missing(a11) && missing(a12) && missing(a13) && missing(a14) ? 10 : 14;
  kestra::Addin().openingWorkbook = 1;
  kestra::CallExcelV(xlcOpen, &result, count, arguments);
  // Cleared whatever OPEN returned, or windows opened later would go unannounced too.
  kestra::Addin().openingWorkbook = 0;
  return &result;
}
#undef X
