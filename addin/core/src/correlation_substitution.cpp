#include "correlation_substitution.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "addin_state.h"
#include "call_excel.h"
#include "cell_formulas.h"
#include "engine_binding.h"
#include "local_strings.h"
#include "reference_text.h"
#include "run_state.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"
#include "vxk/formula_parser.h"
#include "vxk/function_list.h"
#include "vxk/progress.h"

namespace kestra {
namespace {

constexpr const char* kPrefix = "Vexa";
// In the order they are looked for; the first four take a group identifier, the last a matrix range.
constexpr const char* kCorrelationFunctions[] = {"VEXAINDEP(", "VEXAINDEPC(", "VEXADEP(", "VEXADEPC(", "VEXACORRMAT("};
constexpr int16_t kStatusTooLong = 1;  // "Parameter error": the text outgrew its buffer
constexpr int16_t kStatusInvalidFormula = 63;

int32_t substitutedCount = 0;
std::string lastCell;
bool oldStyle = false;
// Per processed function of the last set-up: whether its cell was written (a worker writes only formulas
// whose correlation arguments changed, and its restore writes back just those).
std::vector<bool> writtenInSetup;

char ListSeparator() { return Addin().listSeparator != 0 ? Addin().listSeparator : ','; }

std::size_t FindTextNoCase(const std::string& text, const std::string& pattern, std::size_t from) {
  const auto at =
      std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(), pattern.begin(),
                  pattern.end(), [](char a, char b) {
                    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
                  });
  return at == text.end() ? std::string::npos : static_cast<std::size_t>(at - text.begin());
}

// The text of an argument's value as the cell computes it: the value's display text, for a matrix range its
// fully qualified address. The argument is evaluated on the cell's sheet instead of being written into the
// cell, so that the cell holds the user's formula until the finished one replaces it.
std::string ArgumentValue(const std::string& cellText, const std::string& argument, bool address) {
  char book[256] = "", sheet[256] = "", cell[256] = "";
  if (cellText.size() < 2048) ENGINE(VXK4_SplitExcelRef)(cellText.c_str(), book, sheet, cell);
  std::string workbook = book;
  if (workbook.size() >= 2 && workbook.front() == '[' && workbook.back() == ']')
    workbook = workbook.substr(1, workbook.size() - 2);
  XLOPER value{};
  EvaluateOnSheet(argument, workbook.c_str(), sheet, &value);
  char text[512] = "";
  if (address && (TypeOf(value) == xltypeRef || TypeOf(value) == xltypeSRef))
    std::snprintf(text, sizeof text, "%s", FormatReferenceText(&value).c_str());
  else if (TypeOf(value) == xltypeRef || TypeOf(value) == xltypeSRef) {
    XLOPER single{};
    CallExcel(xlCoerce, &single, 1, &value);
    XloperToText(&single, text, sizeof text);
    FreeXloper(&single);
  } else {
    XloperToText(&value, text, sizeof text);
  }
  FreeXloper(&value);
  return text;
}

bool SubstituteFirstArgument(const std::string& cellText, std::string& formula, const std::string& name) {
  const bool corrmat = name == "VEXACORRMAT(";
  bool changed = false;
  for (std::size_t at = FindTextNoCase(formula, name, 0); at != std::string::npos;
       at = FindTextNoCase(formula, name, at + 1)) {
    const std::size_t open = at + name.size() - 1;
    if (open + 1 < formula.size() && formula[open + 1] == '"') continue;  // already a text
    const auto starts = SplitFunctionArguments(formula, open);
    if (!starts || starts->size() < 2) continue;
    std::size_t end = (*starts)[1];
    if (end > (*starts)[0] && formula[end - 1] == ListSeparator()) --end;
    const std::string argument = formula.substr((*starts)[0], end - (*starts)[0]);
    const std::string value = ArgumentValue(cellText, argument, corrmat);
    formula.replace((*starts)[0], end - (*starts)[0], corrmat ? value : TextLiteral(value));
    changed = true;
  }
  return changed;
}

bool Parses(const std::string& formula) {
  ParsedFormula* parsed = nullptr;
  if (ENGINE(VXK4_ParseExcelFormula)(Addin().engineHandle, 1, formula.c_str(), &parsed) != 0) return false;
  ENGINE(VXK4_FreeParsedExcelFormula)(parsed);
  return true;
}

// The formula a set-up writes for one function: correlation arguments made constant, then the engine's
// rewrite. 0, or the status that stops the pass.
int16_t SetUpFormula(const std::string& cellText, std::string& formula, bool& changed) {
  if (oldStyle) {
    char older[2048] = "";
    if (ENGINE(VXK4_ReformatSpecialFunctionFormulaToOldStyle)(Addin().engineHandle, 1, formula.c_str(), older) != 0)
      formula = older;
  }
  changed = SubstituteCorrelationFunctions(cellText, formula);
  if (!Parses(formula)) return kStatusInvalidFormula;
  if (formula.size() >= SubstitutionBufferSize) return kStatusTooLong;
  std::vector<char> buffer(SubstitutionBufferSize, '\0');
  std::copy(formula.begin(), formula.end(), buffer.begin());
  if (int16_t error = ENGINE(VXK4_ChangeStringVB)(Addin().engineHandle, buffer.data(), 3)) return error;
  formula = buffer.data();
  // A longer formula would reach the cell cut short.
  if (formula.size() > kMaxCarriedFormula) return kStatusTooLong;
  return 0;
}

void ShowFoundCount(int32_t nextIndex, int32_t count) {
  if (Run().driverProgressWindow == 0 || nextIndex % 10 != 0) return;
  char caption[256];
  std::snprintf(caption, sizeof caption, LocalString(22), static_cast<long>(count));
  ENGINE(ZAZ4_SetWindowText)(Addin().engineHandle, caption, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int32_t SubstitutedFunctionCount() { return substitutedCount; }
const std::string& LastSubstitutedCell() { return lastCell; }
void SetOldStyleSubstitution(bool older) { oldStyle = older; }

std::optional<std::vector<std::size_t>> SplitFunctionArguments(const std::string& text, std::size_t open) {
  if (open >= text.size() || text[open] != '(') return std::nullopt;
  std::vector<std::size_t> starts;
  if (open + 1 < text.size() && text[open + 1] != ')') starts.push_back(open + 1);
  const char L = ListSeparator();
  int depth = 1;
  bool quoted = false, inArray = false;
  std::size_t i = open + 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"')
        ++i;  // "" is a quote inside the text
      else
        quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '(')
      ++depth;
    else if (c == ')' && --depth == 0)
      break;
    else if (depth == 1 && c == '{')
      inArray = true;
    else if (depth == 1 && c == '}')
      inArray = false;
    else if (depth == 1 && c == L && !inArray)
      starts.push_back(i + 1);
  }
  starts.push_back(i);
  return starts;
}

bool SubstituteCorrelationFunctions(const std::string& cellText, std::string& formula) {
  bool changed = false;
  for (const char* name : kCorrelationFunctions) changed = SubstituteFirstArgument(cellText, formula, name) || changed;
  return changed;
}

}  // namespace kestra

using namespace kestra;

int16_t VexaStringSubst(int16_t mode) {
  const int32_t handle = Addin().engineHandle;
  const int16_t referenceStyle = GetReferenceStyle();
  lastCell.clear();
  SetReferenceStyle(2);
  ENGINE(VXK4_InitChangeString)(handle, kPrefix, kPrefix);
  const bool setUp = mode == 1 || mode == 3;
  if (setUp) writtenInSetup.clear();
  int16_t result = 0;
  int32_t count = 0;
  std::vector<char> entry(FunctionStringSize, '\0');

  for (int32_t index = 0; ENGINE(VXK4_GetFuncStr)(handle, index, entry.data()) == 0; ++index) {
    if (!setUp && count >= substitutedCount) break;
    // "call|cell|formula|label|" and the representative mark.
    const std::string text = entry.data();
    const std::size_t first = text.find('|');
    const std::size_t second = first == std::string::npos ? first : text.find('|', first + 1);
    const std::size_t third = second == std::string::npos ? second : text.find('|', second + 1);
    if (third == std::string::npos || text.empty() || text.back() != 'Y') continue;
    const std::string cell = text.substr(first + 1, second - first - 1);
    const std::string stored = text.substr(second + 1, third - second - 1);
    std::string formula = stored;
    bool changed = false;
    // A refused formula leaves its cell untouched: the restore will not come to this function.
    if (mode == 3 && (result = SetUpFormula(cell, formula, changed)) != 0) break;
    const bool write = setUp ? !(Addin().workerMode && !changed)
                             : (!Addin().workerMode ||
                                (static_cast<std::size_t>(count) < writtenInSetup.size() && writtenInSetup[count]));
    if (write) SetCellFormula(cell.c_str(), formula.c_str());
    if (setUp) writtenInSetup.push_back(write);
    lastCell = cell;
    ++count;
    ShowFoundCount(index + 1, count);
  }
  if (setUp && result == 0) result = ENGINE(VXK4_EndChangeString)(handle);
  if (setUp) substitutedCount = count;
  SetReferenceStyle(referenceStyle);
  return result;
}
