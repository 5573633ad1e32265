// xVexaProcessVaryFuncs: the what-if front end's command that resets the ranges of the vary functions to
// the default range (mode 0) or replaces functions in their cells by their current values (modes 1 to 3).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"
#include "vxk/formula_parser.h"
#include "vxk/function_list.h"
#include "vxk/lifecycle.h"
#include "vxk/vary_tables.h"
#include "what_if_steps.h"
#include "workbook_scan.h"

namespace kestra {
namespace {

constexpr int16_t kManualCalculation = 3;
constexpr uint16_t kSamplingExpectedValue = 1;
// Bytes for one cell's formula or value text, the NUL included.
constexpr std::size_t kTextSize = 1100;

// A separator of 0 means it is not set yet; the comma stands in so that argument scans still
// split.
char ListSeparator() { return Addin().listSeparator ? Addin().listSeparator : ','; }

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

struct Record {
  std::string call, cell, formula;
  char flag = 0;
};

bool ReadRecord(int32_t index, std::vector<char>& buffer, Record& record) {
  buffer[0] = '\0';
  if (ENGINE(VXK4_GetFuncStr)(Addin().engineHandle, index, buffer.data()) != 0) return false;
  const std::string text(buffer.data());
  std::string fields[3];
  std::size_t from = 0;
  for (std::string& field : fields) {
    const std::size_t bar = text.find('|', from);
    // A record with fewer bars leaves the remaining fields empty, because `from` then rests at the
    // end of the text.
    field = text.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    from = bar == std::string::npos ? text.size() : bar + 1;
  }
  // The flag is the last character of the whole record, not a field of its own.
  record = {fields[0], fields[1], fields[2], text.empty() ? '\0' : text.back()};
  return true;
}

// Mode 0 leaves the table functions out and asks for the flag 'Y'. Mode 2 takes everything with
// VARY in it, the functions of mode 1 and the tables included; other values take every record.
bool Selected(int16_t mode, const Record& record) {
  const std::string upper = Upper(record.call);
  switch (mode) {
    case 0:
      return upper.find("VARY") != std::string::npos && upper.find("TABLE") == std::string::npos && record.flag == 'Y';
    case 1: return upper.find("AUTOVARY") != std::string::npos;
    case 2: return upper.find("VARY") != std::string::npos;
    default: return true;
  }
}

// The second and third arguments of every range vary function with three or more arguments become the
// default range.
std::string ResetRanges(std::string formula, double low, double high) {
  const std::string lowText = FormatFormulaNumber(low);
  const std::string highText = FormatFormulaNumber(high);
  const char separator = ListSeparator();
  // The "(" belongs to the name, so "VexaVary(" does not match the start of "VexaVaryTable(".
  for (const char* name : {"VexaVary(", "VexaAutoVary(", "VexaVaryMulti("}) {
    for (std::size_t at = formula.find(name); at != std::string::npos; at = formula.find(name, at + 1)) {
      // An exact name: not the tail of a longer one.
      if (at > 0 && ContinuesFormulaName(formula[at - 1])) continue;
      const std::size_t first = at + std::strlen(name);
      const std::optional<std::size_t> second = SkipArguments(formula, first, 1);
      // For a call with a single argument SkipArguments stops on the closing ")" instead of behind
      // a separator, so there is no second argument to replace.
      if (!second || formula[*second - 1] != separator) continue;
      const std::optional<std::size_t> rest = SkipArguments(formula, *second, 2);
      if (!rest) continue;
      const bool more = formula[*rest - 1] == separator;
      // With defaults -10 and 10, VexaVary(5,1,9,2) becomes VexaVary(5,-10,10,2). The stretch
      // replaced includes the separator behind the third argument when more follow, so it has to
      // be written back.
      const std::string replacement = lowText + separator + highText + (more ? std::string(1, separator) : "");
      formula.replace(*second, *rest - *second, replacement);
    }
  }
  return formula;
}

// The call at `at` (its name's first character) replaced by its value; the user's formula stays in the
// cell when the value cannot be written in its place.
void ReplaceByValue(const Record& record) {
  char current[kTextSize] = "";
  // The cell is read again instead of using the record's formula, since an earlier record may
  // already have replaced another call in the same cell.
  if (!GetCellFormulaText(record.cell.c_str(), current, sizeof current)) return;
  const std::string formula = current;
  const std::size_t at = formula.find(record.call);
  // The call is gone when it stood inside one already replaced, and nothing is left to do.
  if (at == std::string::npos) return;
  const std::size_t open = formula.find('(', at);
  if (open == std::string::npos) return;
  // One argument at a time up to the ")" that closes the call.
  std::optional<std::size_t> end;
  for (std::size_t position = open + 1;;) {
    const std::optional<std::size_t> next = SkipArguments(formula, position, 1);
    if (!next) return;
    // SkipArguments returns either the closing ")" or the place behind a separator. In "f(1,)"
    // both look alike after the first step, so a ")" preceded by a separator is taken for the end
    // only on the next step, when the scan does not move.
    if (formula[*next] == ')' && (*next == position || formula[*next - 1] != ListSeparator())) {
      end = next;
      break;
    }
    position = *next;
  }
  const std::string call = formula.substr(at, *end + 1 - at);
  // The call stands alone in the cell for a moment so that the cell's value is that of the call,
  // without the rest of the formula.
  SetCellFormula(record.cell.c_str(), ("=" + call).c_str());
  // A formula entered is calculated, in manual calculation too.
  XLOPER calculated{};
  CallExcel(xlcCalculateNow, &calculated, 0);
  FreeXloper(&calculated);
  XLOPER value{};
  GetCellValue(record.cell.c_str(), &value);
  char text[kTextSize] = "";
  XloperToText(&value, text, sizeof text);
  FreeXloper(&value);
  // "=2*VexaVary(5,1,9)+1" with a value of 5 becomes "=2*5+1".
  const std::string replaced = formula.substr(0, at) + text + formula.substr(*end + 1);
  SetCellFormula(record.cell.c_str(), replaced.c_str());
  char written[kTextSize] = "";
  GetCellFormulaText(record.cell.c_str(), written, sizeof written);
  // If the new formula was not accepted, the cell still holds the lone call, and the formula read
  // at the start is put back.
  if (("=" + call) == written) SetCellFormula(record.cell.c_str(), formula.c_str());
}

}  // namespace

// Starts inside a call's parentheses and returns the index behind the n-th separator, or of the
// closing ")" when the n-th argument is the last. On "1,9)" from 0, n = 1 gives 2, n = 2 gives 3,
// and n = 3 gives nullopt. Separators in nested parentheses or quoted texts do not count.
std::optional<std::size_t> SkipArguments(std::string_view text, std::size_t from, int n) {
  const char separator = ListSeparator();
  int depth = 0;
  bool inString = false;
  int passed = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // A doubled quote inside a text is one quote character and does not end the text.
      if (inString && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      inString = !inString;
      continue;
    }
    if (inString) continue;
    if (c == '(') ++depth;
    if (c == ')') {
      if (depth == 0) return passed == n - 1 ? std::optional<std::size_t>(i) : std::nullopt;
      --depth;
    }
    if (c == separator && depth == 0 && ++passed == n) return i + 1;
  }
  return std::nullopt;
}

}  // namespace kestra

using namespace kestra;

KESTRA_API int16_t VexaProcessVaryFuncs(int16_t mode) {
  const int32_t handle = Addin().engineHandle;
  // The sampling type and calculation mode are saved before they are changed and put back at the
  // end, also when the function search fails. A new early return in between would leave the user's
  // workbook in manual calculation.
  const uint16_t samplingType = ENGINE(VXK4_GetSamplingType)(handle);
  const int16_t calculationMode = GetCalculationMode();
  SetCalculationMode(kManualCalculation);
  ENGINE(VXK4_SetSamplingType)(handle, kSamplingExpectedValue);
  double low = 0, high = 0;
  ENGINE(VXK4_GetVaryDefaults)(handle, &low, &high, nullptr, nullptr, nullptr, nullptr);

  int16_t status = VexaFindFuncs();
  if (status == 0) {
    std::vector<char> buffer(FunctionStringSize);
    Record record;
    long count = 0;
    // The first pass only counts, so that the status message can name a total; both passes use the
    // same selection.
    for (int32_t i = 0; ReadRecord(i, buffer, record); ++i)
      if (Selected(mode, record)) ++count;
    long done = 0;
    for (int32_t i = 0; ReadRecord(i, buffer, record); ++i) {
      if (!Selected(mode, record)) continue;
      // ResetRanges treats every matching call of the formula at once, so mode 0 can work from the
      // record's formula. The other modes replace one call per record.
      if (mode == 0)
        SetCellFormula(record.cell.c_str(), ResetRanges(record.formula, low, high).c_str());
      else
        ReplaceByValue(record);
      if (++done % 20 == 0) {
        char text[kTextSize + 64];
        std::snprintf(text, sizeof text, "%s: %ld of %ld VEXA functions processed.", record.cell.c_str(), done, count);
        ShowStatusMessage(text);
      }
    }
  }
  ENGINE(VXK4_SetSamplingType)(handle, samplingType);
  SetCalculationMode(calculationMode);
  return status;
}
