/*
 * Keeps the kit's outputs, labelled functions, matrices and correlations as records in shared
 * blocks that refer to their texts by handle. Names are compared through one matching rule, which
 * the list and table searches call back. The values arrays of outputs are addresses valid in one
 * process, so they stay in a process-local table and a shared record holds just an index into it.
 * Clearing the output list and that table together keeps the indexes valid.
 */
#include "kit_state.h"
#include "kit/kit_release.h"

#include <cstring>
#include <vector>

#include <vexa/win/ini.h>

#include "engine_library.h"
#include "instance_table.h"
#include "parser/ascii_case.h"
#include "shared_blocks.h"

namespace vxk::kit {
namespace {

constexpr int32_t kMatrixNames = 8192;
constexpr uint32_t kDefaultWaitMs = 10000;

// The output arrays of this process by the index their records hold (from 1).
std::vector<double*>& OutputArrays() {
  // The vector holds addresses and does not own the arrays, so clearing it frees none of them.
  static std::vector<double*> arrays;
  return arrays;
}

}  // namespace

KitProcessValues& Kit() {
  static KitProcessValues values;
  return values;
}

EngineInstanceState* Instance() { return AttachedInstance(); }

int32_t InstanceHandle() {
  const EngineInstanceState* state = AttachedInstance();
  return state ? state->instanceHandle : 0;
}

// The scan stops after 1,024 bytes, so even an unterminated name is not read further. A name of
// 1,023 bytes fits and one of 1,024 does not.
bool NameFits(const char* name) { return name != nullptr && strnlen(name, kMostNameBytes + 1) <= kMostNameBytes; }

template <typename Record>
Record* RecordAt(CorvMemHandle handle) {
  return LockSharedBlock<Record>(handle);
}
// The template's body is in this file, so every record type used elsewhere needs its own
// instantiation here or the link fails.
template KitOutputRecord* RecordAt<KitOutputRecord>(CorvMemHandle);
template KitFunctionRecord* RecordAt<KitFunctionRecord>(CorvMemHandle);
template KitMatrixRecord* RecordAt<KitMatrixRecord>(CorvMemHandle);
template KitCorrelationRecord* RecordAt<KitCorrelationRecord>(CorvMemHandle);

CorvMemHandle CopyTextBlock(std::string_view text) {
  const CorvMemHandle block = AllocateSharedBlock(static_cast<uint32_t>(text.size() + 1));
  // Just the text's bytes are copied, although the block has room for one more. When the
  // allocation failed, nothing is written and the handle is returned for the caller to test.
  if (char* bytes = LockSharedBlock<char>(block)) std::memcpy(bytes, text.data(), text.size());
  return block;
}

std::string_view TextOf(CorvMemHandle handle) {
  const char* text = LockSharedBlock<char>(handle);
  if (text == nullptr) return {};
  // The scan is limited by the block's size, so a text without a NUL ends with its block.
  return {text, strnlen(text, SharedBlockSize(handle))};
}

correlation::KitMatch NameMatch() {
  return [](const char* key, CorvMemHandle record) {
    // The record is read as a bare handle, which works for all record types because the name
    // handle is their first field.
    const auto* nameHandle = LockSharedBlock<CorvMemHandle>(record);
    if (nameHandle == nullptr || *nameHandle == 0) return *key == '\0';
    return parser::EqualsIgnoreCase(TextOf(*nameHandle), key);
  };
}

void CleanUpOutput(CorvMemHandle record) {
  if (auto* output = RecordAt<KitOutputRecord>(record)) {
    // The handle field takes the result of the free, so the record does not keep the handle of a
    // released text.
    output->name = FreeSharedBlock(output->name);
    output->rangeName = FreeSharedBlock(output->rangeName);
  }
}

void CleanUpFunction(CorvMemHandle record) {
  if (auto* function = RecordAt<KitFunctionRecord>(record)) {
    function->name = FreeSharedBlock(function->name);
    function->argumentText = FreeSharedBlock(function->argumentText);
  }
}

void CleanUpMatrix(CorvMemHandle record) {
  if (auto* matrix = RecordAt<KitMatrixRecord>(record)) {
    matrix->name = FreeSharedBlock(matrix->name);
    matrix->values = FreeSharedBlock(matrix->values);
  }
}

void CleanUpCorrelation(CorvMemHandle record) {
  if (auto* definition = RecordAt<KitCorrelationRecord>(record)) {
    definition->name = FreeSharedBlock(definition->name);
    definition->group = FreeSharedBlock(definition->group);
  }
}

void SetUpKitTables(EngineInstanceState& state, int32_t functions) {
  // A table whose set-up fails has no slots: its finds answer "not found" and its inserts "list full".
  correlation::SetUpNameTable(CorvMem(), state.kitFunctionTable, functions, CleanUpFunction);
  // Room for 0 functions also means no matrix table, which is how ReleaseKitData empties all three
  // tables.
  correlation::SetUpNameTable(CorvMem(), state.kitMatrixTable, functions > 0 ? kMatrixNames : 0, CleanUpMatrix);
  correlation::SetUpNameTable(CorvMem(), state.kitCorrelationTable, functions, CleanUpCorrelation);
}

void ClearOutputList(EngineInstanceState& state) {
  correlation::ClearHandleList(CorvMem(), state.kitOutputList, CleanUpOutput);
  // Indexes in the records count from 1 in this vector. Both are emptied together, so the next
  // output with values gets index 1 again.
  OutputArrays().clear();
}

void ReleaseKitData(EngineInstanceState& state) {
  ClearOutputList(state);
  SetUpKitTables(state, 0);
}

double* OutputValues(const KitOutputRecord& record) {
  const auto& arrays = OutputArrays();
  // Index 0 stands for an output without values. The upper bound matters because the record is
  // shared while the table belongs to one process, whose table may be shorter.
  if (record.values <= 0 || static_cast<std::size_t>(record.values) > arrays.size()) return nullptr;
  return arrays[static_cast<std::size_t>(record.values) - 1];
}

int32_t RememberOutputValues(double* values) {
  if (values == nullptr) return 0;
  OutputArrays().push_back(values);
  // The size after the append is the new entry's index counted from 1, which leaves 0 free to mean
  // none.
  return static_cast<int32_t>(OutputArrays().size());
}

KitFunctionRecord* FunctionByOrdinal(EngineInstanceState& state, int32_t ordinal) {
  const KitNameTable& table = state.kitFunctionTable;
  if (ordinal < 0 || ordinal >= table.count) return nullptr;
  const auto* order = LockSharedBlock<int32_t>(table.order);
  const auto* buckets = LockSharedBlock<CorvMemHandle>(table.buckets);
  if (order == nullptr || buckets == nullptr) return nullptr;
  // The order array turns a registration number into a table slot, and the slot's bucket holds the
  // record's handle.
  return RecordAt<KitFunctionRecord>(buckets[order[ordinal]]);
}

int16_t FindFunction(EngineInstanceState& state, const char* name, bool create, int32_t* ordinal) {
  correlation::KitCreate make;
  // Without create the creator stays empty, and the find can then report a missing name but not
  // add it.
  if (create)
    make = [name](CorvMemHandle* slot) {
      const CorvMemHandle record = AllocateSharedBlock(sizeof(KitFunctionRecord));
      const CorvMemHandle text = CopyTextBlock(name);
      auto* function = RecordAt<KitFunctionRecord>(record);
      // Either allocation may have failed, so both handles are released together and the slot is
      // left unset.
      if (function == nullptr || text == 0) {
        CorvMemHandle owned[] = {record, text};
        for (CorvMemHandle& block : owned) block = FreeSharedBlock(block);
        return kOutOfMemory;
      }
      // The argument text and the kind are not set here; the first sampling call supplies them.
      function->name = text;
      *slot = record;
      return kOk;
    };
  int32_t slot = 0;
  KitNameTable& table = state.kitFunctionTable;
  const int16_t code = correlation::FindInNameTable(CorvMem(), table, name, NameMatch(), make, &slot);
  // The ordinal is read after the find has succeeded, since a new function receives its number
  // during that call. This array maps slot to ordinal, the reverse of the one FunctionByOrdinal
  // uses.
  if (code != kOk) return code;
  *ordinal = LockSharedBlock<int32_t>(table.slotToOrdinal)[slot];
  return kOk;
}

uint32_t ResultsProgramWaitMs() {
  // The fallback of 0 sends a missing setting down the same path as a non-positive one, to the
  // default wait.
  const int32_t ms = vexa::win::getProfileInt("VEXA DEFAULTS", "ResultsProgramWait", 0, kIniFile);
  return ms > 0 ? static_cast<uint32_t>(ms) : kDefaultWaitMs;
}

}  // namespace vxk::kit
