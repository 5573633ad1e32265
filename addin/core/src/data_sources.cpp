/*
 * Resolves a cell address or a name to the engine's number for an input, output or target.
 * IdentifyDataSource turns the text into a key and looks it up in the table of its set and kind;
 * an empty table is first filled by walking the engine's model information. NormalizedAddress
 * shapes both the stored and the requested addresses, so the two compare as plain text. The tables
 * outlive a call, and one mutex guards them. ClearDataSourceTable has to run after a new scan, or
 * look-ups go on answering from the old model.
 */
#include "data_sources.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "engine_binding.h"
#include "reference_text.h"
#include "vxk/model_info.h"

namespace kestra {
namespace {

// By set and kind (input, output, target): a kind's keys are built the first time that kind is asked
// for, so that a question about outputs does not read every input of the model.
std::map<std::string, int32_t> tables[2][3];
// The statistics of a finished run are read on several threads at once, each naming its series: the first
// look-up builds a kind's keys.
std::mutex tablesGuard;

// Works byte by byte; the cast matters because toupper is undefined for a negative char.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The fixed layout in front of the text keeps addresses and names apart: the first input of a cell
// gives "0A00000000" followed by its address, an input's name gives "0N00000000" followed by the
// name.
std::string SourceKey(int16_t kind, bool byAddress, int32_t position, const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "%d%c%8.8X", kind, byAddress ? 'A' : 'N', static_cast<uint32_t>(position));
  return head + text;
}

// The first source entered keeps its key.
void Enter(std::map<std::string, int32_t>& table, const std::string& key, int32_t index) { table.emplace(key, index); }

// Targets are entered by address alone, so looking one up by name finds nothing. The stored value
// is the target's number in the engine's list.
int16_t BuildTargets(int32_t instance, int16_t set, std::map<std::string, int32_t>& table) {
  std::vector<char> cell(VXK_MODEL_INFO_TEXT_BUFFER);
  int32_t targets = 0;
  if (int16_t status = ENGINE(VXK4_SetGetNumCellRefFunctionTargets)(instance, set, 1, &targets)) return status;
  for (int32_t t = 0; t < targets; ++t) {
    if (int16_t status = ENGINE(VXK4_SetGetCellRefFunctionTarget)(instance, set, 1, t, cell.data())) return status;
    Enter(table, SourceKey(kSourceTarget, true, 0, NormalizedAddress(cell.data())), t);
  }
  return 0;
}

// The keys of the inputs or of the outputs: by cell address and position in the cell, and by name.
int16_t BuildTable(int32_t instance, int16_t set, int16_t kind, std::map<std::string, int32_t>& table) {
  if (kind == kSourceTarget) return BuildTargets(instance, set, table);
  std::vector<char> book(VXK_MODEL_INFO_TEXT_BUFFER), sheet(VXK_MODEL_INFO_TEXT_BUFFER),
      cell(VXK_MODEL_INFO_TEXT_BUFFER), name(VXK_MODEL_INFO_TEXT_BUFFER), rangeName(VXK_MODEL_INFO_TEXT_BUFFER);
  int32_t workbooks = 0;
  if (int16_t status = ENGINE(VXK4_SetGetNumWorkbooksWithInputOrOutput)(instance, set, 1, &workbooks)) return status;
  for (int32_t w = 0; w < workbooks; ++w) {
    int32_t sheets = 0;
    if (int16_t status = ENGINE(VXK4_SetGetWorkbookWithInputOrOutput)(instance, set, 1, w, &sheets, book.data()))
      return status;
    for (int32_t s = 0; s < sheets; ++s) {
      int32_t cells = 0;
      if (int16_t status = ENGINE(VXK4_SetGetSheetWithInputOrOutput)(instance, set, 1, w, s, &cells, sheet.data()))
        return status;
      for (int32_t c = 0; c < cells; ++c) {
        int32_t inputs = 0, outputs = 0;
        if (int16_t status = ENGINE(VXK4_SetGetCellWithInputOrOutput)(instance, set, 1, w, s, c, cell.data(), nullptr,
                                                                      nullptr, &inputs, &outputs))
          return status;
        const int32_t items = kind == kSourceInput ? inputs : outputs;
        if (items == 0) continue;
        const std::string address = NormalizedAddress(SheetQualifier(book.data(), sheet.data()) + cell.data());
        for (int32_t i = 0; i < items; ++i) {
          int32_t order = 0;
          // The buffer is shared by all items, so it is emptied first; otherwise an item for which
          // the engine writes no name could be entered under the previous item's name.
          name[0] = '\0';
          const int16_t status =
              kind == kSourceInput
                  ? ENGINE(VXK4_SetGetInputInfo)(instance, set, 1, w, s, c, i, &order, nullptr, nullptr, name.data(),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
                  : ENGINE(VXK4_SetGetOutputInfo)(instance, set, 1, w, s, c, i, &order, nullptr, nullptr, nullptr,
                                                  nullptr, name.data(), rangeName.data(), nullptr, nullptr);
          if (status) return status;
          // The position keeps several items of one cell apart. IdentifyDataSource asks for
          // position 0, so the second input of a cell can be reached by its name but not by the
          // address.
          Enter(table, SourceKey(kind, true, i, address), order);
          if (name[0] != '\0') Enter(table, SourceKey(kind, false, 0, Upper(name.data())), order);
        }
      }
    }
  }
  return 0;
}

}  // namespace

std::string NormalizedAddress(const std::string& address) {
  // The last "!" is taken because a quoted sheet name may contain one itself.
  const std::size_t bang = address.rfind('!');
  const std::string place = bang == std::string::npos ? std::string() : address.substr(0, bang);
  const char* p = address.c_str() + (bang == std::string::npos ? 0 : bang + 1);
  if (*p == '$') ++p;
  std::string column;
  while (std::isalpha(static_cast<unsigned char>(*p))) column += *p++;
  if (*p == '$') ++p;
  std::string row;
  while (std::isdigit(static_cast<unsigned char>(*p))) row += *p++;
  // One or two letters, then digits, then the end of the text: B7 passes, while B, 7 and B7:C9
  // give an empty string.
  if (column.empty() || column.size() > 2 || row.empty() || *p != '\0') return {};
  std::string qualifier = place;
  if (qualifier.size() >= 2 && qualifier.front() == '\'' && qualifier.back() == '\'') {
    // Inside the apostrophes an apostrophe of the name is written twice.
    std::string inner;
    for (std::size_t i = 1; i + 1 < qualifier.size(); ++i) {
      inner += qualifier[i];
      if (qualifier[i] == '\'' && qualifier[i + 1] == '\'') ++i;
    }
    qualifier = inner;
  }
  std::string book, sheet = qualifier;
  // A path before the bracket is dropped: C:\Data\[Plan.xls]Costs gives the book Plan.xls and the
  // sheet Costs. Without brackets the book stays empty, as in '[]COSTS'!B7.
  if (const std::size_t open = qualifier.find('['), close = qualifier.find(']');
      open != std::string::npos && close != std::string::npos && open < close) {
    book = qualifier.substr(open + 1, close - open - 1);
    sheet = qualifier.substr(close + 1);
  }
  // A row written with leading zeros is the same row.
  while (row.size() > 1 && row.front() == '0') row.erase(0, 1);
  return Upper("'[" + book + "]" + sheet + "'!" + column + row);
}

void ClearDataSourceTable(int16_t set) {
  std::lock_guard lock(tablesGuard);
  for (auto& table : tables[set != 0 ? 1 : 0]) table.clear();
}

}  // namespace kestra

using namespace kestra;

int16_t IdentifyDataSource(int32_t instance, int16_t set, const char* text, int16_t isReference, int16_t* kind,
                           int32_t* index, int16_t* found) {
  *found = 0;
  *index = -1;
  if (set != 0 && set != 1) return 1000;
  const bool byAddress = isReference != 0;
  const std::string key = byAddress ? NormalizedAddress(text) : Upper(text);
  int16_t status = 0;
  // Held while a table is being built too. The mutex is not recursive, so nothing under BuildTable
  // may call back into this function or ClearDataSourceTable.
  std::lock_guard lock(tablesGuard);
  // Returns -1 both for "not found" and for a failed build; status tells the two apart. A kind
  // without sources leaves its table empty, so it is read from the engine again at the next
  // question.
  auto lookUp = [&](int16_t k) {
    if (k < kSourceInput || k > kSourceTarget) return -1;
    auto& table = tables[set][k];
    if (table.empty() && (status = BuildTable(instance, set, k, table)) != 0) return -1;
    const auto at = table.find(SourceKey(k, byAddress, 0, key));
    return at == table.end() ? -1 : at->second;
  };
  if (*kind == kSourceAnyKind) {
    // Outputs are asked first, so a cell holding both an output and an input is reported as the
    // output. The first hit or engine failure ends the search.
    for (int16_t k : {kSourceOutput, kSourceInput, kSourceTarget}) {
      *kind = k;
      if ((*index = lookUp(k)) != -1 || status != 0) break;
    }
    if (*index == -1) *kind = kSourceAnyKind;
  } else {
    *index = lookUp(*kind);
  }
  if (status != 0) {
    *index = -1;
    return status;
  }
  *found = *index != -1 ? 1 : 0;
  return 0;
}
