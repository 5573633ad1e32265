// VexaInputName, VexaOutputName, VexaInputIndex, VexaOutputIndex: the simulation's inputs and outputs in
// the engine's model order, counted from 1, looked up in the running simulation's model (set 1) or in the
// last scanned one (set 0).
#include <strings.h>
#include <cstring>
#include <vector>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "run_state.h"
#include "vxk/model_info.h"

namespace kestra {
namespace {

enum class Item { Input, Output };

// 255 is the largest length that a single length byte can state.
constexpr std::size_t kMaxNameLength = 255;

// Holds the one answer shared by the four lookup functions. They return a pointer into it, so it
// has static storage instead of living on the stack, and the next lookup overwrites it.
struct LookupResult {
  XLOPER value;
  char text[kMaxNameLength + 2];  // a length byte, the characters, a NUL
};
LookupResult lookup;

XLOPER* NotAvailable() {
  lookup.value = Constants().notAvailable;
  return &lookup.value;
}

int16_t SelectedSet() { return Run().runInProgress ? 1 : 0; }

// False when the engine is not bound or answers non-zero; *count is then left as it was, so
// callers test the result first.
bool Count(int16_t set, Item item, int32_t* count) {
  if (!EngineBound()) return false;
  int32_t inputs = 0, outputs = 0;
  if (ENGINE(VXK4_GetNumInputsAndOutputs)(Addin().engineHandle, set, &inputs, &outputs) != 0) return false;
  *count = item == Item::Input ? inputs : outputs;
  return true;
}

// The engine counts positions from 0 here, while the worksheet functions count from 1; the callers
// convert. The name is emptied first, so a failed call does not leave the previous one in the
// buffer.
bool NameAt(int16_t set, Item item, int32_t position, char* name) {
  const int32_t handle = Addin().engineHandle;
  int32_t workbook = 0, sheet = 0, cell = 0;
  name[0] = '\0';
  if (item == Item::Input)
    return ENGINE(VXK4_GetOrderedInputInfo)(handle, set, position, &workbook, &sheet, &cell, nullptr, nullptr, nullptr,
                                            name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0;
  return ENGINE(VXK4_GetOrderedOutputInfo)(handle, set, position, &workbook, &sheet, &cell, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, name, nullptr, nullptr, nullptr) == 0;
}

XLOPER* NameByPosition(Item item, int32_t n) {
  const int16_t set = SelectedSet();
  int32_t count = 0;
  if (!Count(set, item, &count)) return NotAvailable();
  // Widened to 64 bits before the subtraction, because the smallest 32-bit n minus 1 would
  // overflow. With 3 inputs, n = 3 gives position 2, while n = 0 (-1) and n = 4 (3) are answered
  // as not available.
  const int64_t position = static_cast<int64_t>(n) - 1;
  if (position < 0 || position >= count) return NotAvailable();
  std::vector<char> name(VXK_MODEL_INFO_TEXT_BUFFER);
  if (!NameAt(set, item, static_cast<int32_t>(position), name.data())) return NotAvailable();
  // Longer names are cut to 255 characters, which together with the length byte and the NUL
  // exactly fill lookup.text.
  const std::size_t length = std::min(std::strlen(name.data()), kMaxNameLength);
  lookup.text[0] = static_cast<char>(length);
  std::memcpy(lookup.text + 1, name.data(), length);
  lookup.text[length + 1] = '\0';
  lookup.value.xltype = xltypeStr;
  lookup.value.val.str = lookup.text;
  return &lookup.value;
}

XLOPER* PositionByName(Item item, const char* wanted) {
  const int16_t set = SelectedSet();
  int32_t count = 0;
  if (wanted == nullptr || !Count(set, item, &count) || count < 1) return NotAvailable();
  std::vector<char> name(VXK_MODEL_INFO_TEXT_BUFFER);
  for (int32_t position = 0; position < count; ++position) {
    // A position whose name cannot be read is passed over, and the search goes on behind it.
    if (!NameAt(set, item, position, name.data())) continue;
    name[256] = '\0';
    // Case is ignored and the first match wins: with the names "Cost" and "COST" at positions 0
    // and 1, both spellings answer 1.
    if (strcasecmp(name.data(), wanted) == 0) {
      lookup.value.xltype = xltypeNum;
      lookup.value.val.num = position + 1;
      return &lookup.value;
    }
  }
  return NotAvailable();
}

}  // namespace
}  // namespace kestra

using namespace kestra;

XLOPER* VexaInputName(int32_t n) { return NameByPosition(Item::Input, n); }
XLOPER* VexaOutputName(int32_t n) { return NameByPosition(Item::Output, n); }
XLOPER* VexaInputIndex(const char* name) { return PositionByName(Item::Input, name); }
XLOPER* VexaOutputIndex(const char* name) { return PositionByName(Item::Output, name); }
