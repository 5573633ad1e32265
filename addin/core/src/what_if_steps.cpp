/*
 * Works out how many runs a what-if analysis needs. PrepareWhatIfSteps reads the function records
 * the engine holds, lets StepCounter derive the steps of each from its argument text, and stores
 * them in the engine as running totals, beside a table for the multi-way functions. ScanArguments
 * supplies the argument positions for that, and IsSteppedFunction decides which records take part.
 * ListInventoryFunctions hands the engine a function list from the model inventory, bracketed by a
 * start and a complete call.
 */
#include "what_if_steps.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include <vexa/win/message_box.h>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "local_strings.h"
#include "model_inventory.h"
#include "reference_text.h"
#include "value_conversion.h"
#include "vxk/function_list.h"
#include "vxk/vary_tables.h"

namespace kestra {
namespace {

constexpr int16_t kRunSet = 1;
// Passed in place of a size to ask for the current group size without setting one.
constexpr int32_t kReadOnly = -32767;
constexpr uint16_t kStringNoMemory = 16;
constexpr uint16_t kStringInvalidRange = 17;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// substr cuts at the end of a shorter text, which then simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void ShowStopMessage(const std::string& text) {
  vexa::win::messageBox(text, Addin().errorCaption, vexa::win::MB_ICONHAND);
}

// One record of the engine's function list split into its call, its cell and the cell's formula.
struct FunctionRecord {
  std::string call, cell, formula;
};

bool ReadRecord(int32_t index, std::vector<char>& buffer, FunctionRecord& record) {
  buffer[0] = '\0';
  if (ENGINE(VXK4_GetFuncStr)(Addin().engineHandle, index, buffer.data()) != 0) return false;
  const std::string_view text(buffer.data());
  const std::size_t first = text.find('|');
  const std::size_t second = first == std::string_view::npos ? first : text.find('|', first + 1);
  record.call = std::string(text.substr(0, first));
  // With no second bar, `second` is npos and the huge count is clamped by substr, so the field
  // runs to the end of the record. The formula below relies on the same rule.
  record.cell = first == std::string_view::npos ? "" : std::string(text.substr(first + 1, second - first - 1));
  const std::size_t third = second == std::string_view::npos ? second : text.find('|', second + 1);
  record.formula = second == std::string_view::npos ? "" : std::string(text.substr(second + 1, third - second - 1));
  return true;
}

// Holds the engine's default step counts, which apply whenever a call's arguments do not say
// otherwise, and remembers across functions whether a range could not be resolved.
class StepCounter {
 public:
  StepCounter(int16_t singleDefault, int16_t multiDefault)
      : singleDefault_(singleDefault), multiDefault_(multiDefault) {}

  // Stays true once set, so the user sees one message however many ranges fail.
  bool invalidRange = false;

  // The single-way and multi-way steps of one stepped function, its record's upper-cased call given.
  void Count(const FunctionRecord& record, const std::string& upper, int32_t* single, int32_t* multi) {
    *single = singleDefault_;
    *multi = multiDefault_;
    // Relies on "VEXA" being present, which IsSteppedFunction has checked for the same text.
    const std::string name = upper.substr(upper.find("VEXA") + 4);
    const bool rangeVary = StartsWith(name, "VARY(") || StartsWith(name, "AUTOVARY(") || StartsWith(name, "VARYMULTI(");
    const bool tableVary = StartsWith(name, "VARYTABLE(") || StartsWith(name, "VARYMULTITABLE(");
    const bool discreteUniform = StartsWith(name, "DUNIFORM");
    const std::size_t open = record.call.find('(');
    // A name without parentheses has no arguments to read and keeps the defaults.
    if (open == std::string::npos) return;
    const std::string_view arguments = std::string_view(record.call).substr(open + 1);
    const char separator = Addin().listSeparator ? Addin().listSeparator : ',';
    const ArgumentScan scan = ScanArguments(arguments, separator);
    // The fifth argument, when given, is the number of steps. An empty argument starts at its own
    // separator, which is how a skipped one is told apart; strtol stops at the character behind
    // the digits.
    if (rangeVary && scan.count >= 5 && arguments[scan.starts[4]] != separator) {
      *single = *multi =
          static_cast<int32_t>(std::strtol(std::string(arguments.substr(scan.starts[4])).c_str(), nullptr, 10));
    } else if (tableVary && scan.count > 2) {
      *single = *multi = scan.count - 1;
    } else if (tableVary || discreteUniform) {
      // A table function with just two arguments takes its values from the second, DUNIFORM from
      // its first. With more, as in VexaVaryTable(5,1,2,3), the branch above counts the values
      // listed behind the first: 3.
      const int which = tableVary ? 1 : 0;
      if (scan.count <= which) return;
      *single = *multi = ValuesOf(record, arguments.substr(scan.starts[which]), scan.arrayElements);
    }
  }

 private:
  // An array's elements, 1 for a single number, else the cells of the range the text names.
  int32_t ValuesOf(const FunctionRecord& record, std::string_view argument, int arrayElements) {
    if (!argument.empty() && argument.front() == '{') return arrayElements;
    const std::string text(argument);
    const char* end = nullptr;
    ParseLocaleNumber(text.c_str(), &end);
    // A number counts as a single value only when the ")" follows directly; the row range "2:4)"
    // stops at ":" and goes on to be resolved as a reference.
    if (end && end != text.c_str() && *end == ')') return 1;
    return CountReferenceCells(record, text.substr(0, text.find(')')));
  }

  int32_t CountReferenceCells(const FunctionRecord& record, const std::string& text) {
    XLOPER reference{};
    // The text is resolved relative to the cell the function stands in.
    if (!ResolveNameOrReference(record.cell.c_str(), text.c_str(), &reference)) {
      if (!invalidRange) {
        char message[512];
        std::snprintf(message, sizeof message, LocalString(kStringInvalidRange), text.c_str());
        ShowStopMessage(message);
      }
      invalidRange = true;
      return 0;
    }
    int32_t cells = 0;
    if (TypeOf(reference) == xltypeRef && reference.val.mref.lpmref) {
      const XLMREF& areas = *reference.val.mref.lpmref;
      // First and last are both inside an area, hence the + 1: B2:C4 has 3 rows and 2 columns, 6
      // cells. Areas of a multiple reference are added up, so cells in an overlap count twice.
      for (int a = 0; a < areas.count; ++a)
        cells += (areas.reftbl[a].rwLast - areas.reftbl[a].rwFirst + 1) *
                 (areas.reftbl[a].colLast - areas.reftbl[a].colFirst + 1);
    } else if (TypeOf(reference) == xltypeSRef) {
      const XLREF& area = reference.val.sref.ref;
      cells = (area.rwLast - area.rwFirst + 1) * (area.colLast - area.colFirst + 1);
    }
    // Freed only now, because the areas were read through the reference's own pointer.
    FreeXloper(&reference);
    return cells;
  }

  int16_t singleDefault_;
  int16_t multiDefault_;
};

}  // namespace

// The text begins behind the call's "(", so the depth starts at 1 and the scan ends at the
// matching ")". "5,,7)" gives three arguments starting at 0, 2 and 3: the empty one is recorded at
// its separator. An empty argument right before the ")" is not counted.
ArgumentScan ScanArguments(std::string_view text, char listSeparator) {
  ArgumentScan scan;
  int depth = 1;
  bool inString = false;
  bool inArray = false;
  bool argumentOpen = false;
  for (std::size_t i = 0; i < text.size() && depth > 0; ++i) {
    const char c = text[i];
    if (!argumentOpen && c != ')') {
      // Arguments past the eighth are counted but their starts are not kept, so callers may index
      // `starts` only below 8.
      if (scan.count < 8) scan.starts[scan.count] = i;
      ++scan.count;
      argumentOpen = true;
    }
    if (c == '"') {
      if (inString && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;  // a doubled quote inside a text
        continue;
      }
      inString = !inString;
      continue;
    }
    if (inString) continue;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (depth != 1) continue;
    if (c == '{') {
      inArray = true;
      // The brace stands for the first element and each separator or ";" inside adds one:
      // {1,2;3,4} gives 4. Separators in an array do not end the argument.
      ++scan.arrayElements;
    } else if (c == '}') {
      inArray = false;
    } else if (c == listSeparator || (inArray && c == ';')) {
      if (inArray)
        ++scan.arrayElements;
      else
        argumentOpen = false;
    }
  }
  return scan;
}

bool IsSteppedFunction(std::string_view upperText) {
  const std::size_t at = upperText.find("VEXA");
  if (at == std::string_view::npos) return false;
  const std::string_view name = upperText.substr(at + 4);
  // Entries with "(" exclude exactly that name; "COLLECT" excludes each name that begins with it.
  // The caller must pass upper case.
  for (std::string_view excluded : {"COLLECT", "CORRMAT(", "INDEP(", "DEP(", "INDEPC(", "DEPC("})
    if (StartsWith(name, excluded)) return false;
  return true;
}

// True means trouble: no memory for the count list, in which case the outputs are not written, or
// a range that could not be resolved, in which case they are.
bool PrepareWhatIfSteps(int32_t* runCount, int32_t* multiWayCount) {
  const int32_t handle = Addin().engineHandle;
  int16_t singleDefault = 0, multiDefault = 0;
  ENGINE(VXK4_GetVaryDefaults)(handle, nullptr, nullptr, nullptr, &singleDefault, &multiDefault, nullptr);
  const int32_t groupSize = ENGINE(VXK4_VaryMultiGroupSize)(handle, kReadOnly);

  std::vector<char> buffer(FunctionStringSize);
  FunctionRecord record;
  int32_t count = 0;
  // Counted first because the list is made for a fixed number of functions; the second pass must
  // apply the same test to match it.
  for (int32_t i = 0; ReadRecord(i, buffer, record); ++i)
    if (IsSteppedFunction(Upper(record.call))) ++count;
  if (ENGINE(VXK4_MakeVaryCountList)(handle, count) == 0) {
    ShowStopMessage(LocalString(kStringNoMemory));
    return true;
  }

  StepCounter counter(singleDefault, multiDefault);
  std::vector<VaryMultiPair> table;
  int32_t function = 0;
  for (int32_t i = 0; ReadRecord(i, buffer, record); ++i) {
    const std::string upper = Upper(record.call);
    if (!IsSteppedFunction(upper)) continue;
    int32_t single = 0, multi = 0;
    counter.Count(record, upper, &single, &multi);
    const bool isMulti = upper.find("MULTI", upper.find("VEXA") + 4) != std::string::npos;
    // Done before `function` is raised: the table numbers functions from 0, while the count list
    // has them from 1, with entry 0 as the base of the totals.
    if (isMulti && table.size() < VXK_VARY_MULTI_CAPACITY) table.push_back({function, multi});
    ++function;
    ENGINE(VXK4_SetVaryCountListEntry)(handle, function, single);
  }
  ENGINE(VXK4_SetVaryCountListEntry)(handle, 0, 0);
  // -1 means no group size was chosen, and all multi-way functions found then form the group.
  if (groupSize == -1) ENGINE(VXK4_VaryMultiGroupSize)(handle, static_cast<int32_t>(table.size()));

  const auto entries = static_cast<int32_t>(table.size());
  // Set now with provisional totals so that the combinations can be stepped through; the second
  // call below stores the final ones.
  ENGINE(VXK4_SetVaryMultis)(handle, table.data(), entries, count, 0);
  ENGINE(VXK4_InitVaryMultiTable)(handle);
  std::vector<int32_t> chosen(VXK_VARY_MULTI_CAPACITY);
  int32_t multiWay = 0;
  // Each step returns the runs one combination spans; a negative value ends the walk.
  for (int32_t spanned = 0; (spanned = ENGINE(VXK4_IncVaryMultiTable)(handle, chosen.data())) >= 0;)
    multiWay += spanned;

  // Turns steps into running totals, in ascending order because each entry needs the finished one
  // before it: 3, 5, 2 becomes 3, 8, 10, and the last entry is the number of single-way runs.
  for (int32_t k = 1; k <= count; ++k) ENGINE(VXK4_SetVaryCountListEntry)
  (handle, k, ENGINE(VXK4_GetVaryCountListEntry)(handle, k - 1) + ENGINE(VXK4_GetVaryCountListEntry)(handle, k));
  const int32_t singleWay = ENGINE(VXK4_GetVaryCountListEntry)(handle, count);
  ENGINE(VXK4_SetVaryMultis)(handle, table.data(), entries, singleWay, multiWay);
  *runCount = singleWay + multiWay;
  *multiWayCount = multiWay;
  return counter.invalidRange;
}

int16_t ListInventoryFunctions() {
  const int32_t handle = Addin().engineHandle;
  int16_t status = ENGINE(VXK4_FuncList)(handle, FuncListStart, nullptr, nullptr, nullptr, nullptr);
  const InventoryCell* previous = nullptr;
  for (const InventoryInput* input : Inventory(kRunSet).inputs()) {
    if (status != 0) break;
    // Several inputs can share a cell, which is listed once; this works for inputs of a cell that
    // follow each other.
    if (input->cell == previous) continue;
    previous = input->cell;
    status = ENGINE(VXK4_FuncList)(handle, FuncListAdd, "Vexa", input->cell->userFormula.c_str(),
                                   CellFullAddress(*input->cell).c_str(), input->cell->label.c_str());
  }
  // The list is completed even after a failure, and the earlier status takes precedence over the
  // one from here.
  const int16_t ended = ENGINE(VXK4_FuncList)(handle, FuncListComplete, nullptr, nullptr, nullptr, nullptr);
  return status != 0 ? status : ended;
}

}  // namespace kestra
