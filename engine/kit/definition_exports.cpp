// Outputs and labelled functions: their definitions, the readers through which the kit program and the
// results program see them, and the translation of names into ids.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine_library.h"
#include "family_names.h"
#include "kit_state.h"
#include "shared_blocks.h"
#include "vxk/developer_kit.h"

using namespace vxk;
using namespace vxk::kit;

namespace {

// Writes a text's length and the text with its NUL where the caller asked for them. Every kit text is
// bounded where it is made (names, the function text), so the documented buffer of length + 1 holds it.
void Report(std::string_view text, int16_t* length, char* buffer) {
  // The length leaves out the NUL, so an empty text reports 0 and, when a buffer is given, writes
  // a single NUL byte.
  if (length != nullptr) *length = static_cast<int16_t>(text.size());
  if (buffer != nullptr) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
  }
}

// The returned array is indexed from 0 in order of definition, and each entry is the handle of one
// KitOutputRecord.
const CorvMemHandle* OutputHandles(const EngineInstanceState& state) {
  return LockSharedBlock<CorvMemHandle>(state.kitOutputList.array);
}

}  // namespace

// Without an attached instance there is no list to empty, and the call still answers kOk.
// ClearOutputList also drops the values addresses that this process has remembered.
int16_t VDK_ClearOutputs() {
  if (EngineInstanceState* state = Instance()) ClearOutputList(*state);
  return kOk;
}

int16_t VDK_DefineOutput(const char* name, const char* rangeName, double* values, int16_t cells) {
  EngineInstanceState* state = Instance();
  // The name is required, while a null range name is accepted and kept as handle 0.
  if (state == nullptr || !NameFits(name) || (rangeName != nullptr && !NameFits(rangeName))) return kParameterError;
  KitHandleList& list = state->kitOutputList;
  // Comparing the count before and after the find tells a new output from a known one. With three
  // outputs, a new name makes the count 4 and answers kOk, naming index 1 again answers
  // kDuplicateOutput, and naming index 2, the last one, answers kOk.
  const int32_t countBefore = list.count;
  const auto create = [&](CorvMemHandle* slot) {
    const CorvMemHandle record = AllocateSharedBlock(sizeof(KitOutputRecord));
    CorvMemHandle texts[] = {CopyTextBlock(name), rangeName ? CopyTextBlock(rangeName) : 0};
    auto* output = RecordAt<KitOutputRecord>(record);
    // The values address is remembered after this check, so a definition that runs out of memory
    // leaves neither blocks nor an entry in the process's address table.
    if (output == nullptr || texts[0] == 0 || (rangeName != nullptr && texts[1] == 0)) {
      CorvMemHandle owned[] = {record, texts[0], texts[1]};
      for (CorvMemHandle& block : owned) block = FreeSharedBlock(block);
      return kOutOfMemory;
    }
    *output = {texts[0], texts[1], RememberOutputValues(values), cells};
    *slot = record;
    return kOk;
  };
  int32_t index = 0;
  if (int16_t code = correlation::FindInHandleList(CorvMem(), list, name, NameMatch(), create, &index); code != kOk)
    return code;
  // Found before the list grew: a second definition. The output defined last answers 0 (documented).
  return list.count == countBefore && index != countBefore - 1 ? kDuplicateOutput : kOk;
}

int16_t VDK_GetNumOutputs() {
  const EngineInstanceState* state = Instance();
  return state ? static_cast<int16_t>(state->kitOutputList.count) : 0;
}

int16_t VDK_GetOutputDef(int16_t number, int16_t* cells, int16_t* nameLength, char* name, int16_t* rangeNameLength,
                         char* rangeName) {
  const EngineInstanceState* state = Instance();
  if (state == nullptr) return kOutputNotDefined;
  // Callers count from Kit().baseIndex, which starts at 1, so number 1 then means list index 0.
  const int32_t n = number - Kit().baseIndex;
  const CorvMemHandle* handles = OutputHandles(*state);
  if (n < 0 || n >= state->kitOutputList.count || handles == nullptr) return kOutputNotDefined;
  const KitOutputRecord* output = RecordAt<KitOutputRecord>(handles[n]);
  if (output == nullptr) return kOutputNotDefined;
  Report(TextOf(output->name), nameLength, name);
  // An output defined without a range name has handle 0 here and reports length 0 and an empty
  // text.
  Report(TextOf(output->rangeName), rangeNameLength, rangeName);
  if (cells != nullptr) *cells = static_cast<int16_t>(output->cells);
  return kOk;
}

int16_t VDK_GetNumFunctions() {
  const EngineInstanceState* state = Instance();
  if (state == nullptr) return 0;
  // FindFunction can register more functions than the instance may sample. Those beyond
  // maxLabelledFunctions stay in the table but are not counted here.
  return std::min(static_cast<int16_t>(state->maxLabelledFunctions),
                  static_cast<int16_t>(state->kitFunctionTable.count));
}

int16_t VDK_GetFunctionDef(int16_t number, int16_t* nameLength, char* name, int16_t* textLength, char* text) {
  EngineInstanceState* state = Instance();
  if (state == nullptr) return kFunctionNotDefined;
  const int32_t n = number - Kit().baseIndex;
  // The count bounds n from above, and FunctionByOrdinal answers null for a negative n.
  const KitFunctionRecord* function = n < VDK_GetNumFunctions() ? FunctionByOrdinal(*state, n) : nullptr;
  if (function == nullptr) return kFunctionNotDefined;
  Report(TextOf(function->name), nameLength, name);
  // A record is created without argument text, which the first sampling call of that name fills
  // in. Until then the text shows a question mark.
  const std::string_view arguments = function->argumentText ? TextOf(function->argumentText) : "?";
  // With a comma as list separator, a normal function first called with 10 and 2 reads
  // VDK_Normal(10,2).
  std::string functionText = "VDK_" + std::string(FamilyName(function->kind)) + "(" + std::string(arguments) + ")";
  // One byte of the documented buffer is left for the NUL that Report adds.
  functionText.resize(std::min<std::size_t>(functionText.size(), VDK_FUNCTION_TEXT_BUFFER - 1));
  Report(functionText, textLength, text);
  return kOk;
}

// Sampled functions get negative ids and output cells get ids from 0 up, so one number tells both
// apart. Kind 0 asks for a function and ignores the position; other kinds ask for an output.
int16_t VDK_GetOutputOrSampleId(int16_t kind, const char* name, int16_t position, int16_t* id) {
  EngineInstanceState* state = Instance();
  if (state == nullptr || !NameFits(name) || id == nullptr) return kNotInList;
  const int32_t cell = position - Kit().baseIndex;
  if (kind == 0) {
    int32_t ordinal = 0;
    // The find runs without creation, so asking for an unknown name registers nothing. Ordinal 0
    // becomes id -1, ordinal 1 becomes -2.
    if (int16_t code = FindFunction(*state, name, false, &ordinal); code != kOk) return code;
    *id = static_cast<int16_t>(-(ordinal + 1));
    return kOk;
  }
  int32_t index = 0;
  // The empty creator makes this a pure search that leaves the list as it is.
  if (int16_t code = correlation::FindInHandleList(CorvMem(), state->kitOutputList, name, NameMatch(), {}, &index);
      code != kOk)
    return code;
  const CorvMemHandle* handles = OutputHandles(*state);
  int32_t first = 0;
  // An output's first id is the number of cells defined before it. With outputs of 1, 3 and 2
  // cells and base index 1, position 2 of the second output gives first 1, cell 1 and id 2.
  for (int32_t k = 0; k < index; ++k) first += RecordAt<KitOutputRecord>(handles[k])->cells;
  const int32_t cells = RecordAt<KitOutputRecord>(handles[index])->cells;
  // The position counts just for outputs of several cells; a single-cell output answers its first
  // id whatever position is passed.
  if (cells > 1 && (cell < 0 || cell >= cells)) return kNotInList;
  *id = static_cast<int16_t>(first + (cells > 1 ? cell : 0));
  // The cell count is stored after every check has passed, so a failed search or a function id
  // leaves the previous value in place.
  Kit().lastOutputCellCount = cells;
  return kOk;
}

// An alias must have its target defined in the same translation unit, so these lines have to stay
// in the file that defines the functions.
VDK_CAPITALS(VDK_ClearOutputs, VDK_CLEAROUTPUTS)
VDK_CAPITALS(VDK_DefineOutput, VDK_DEFINEOUTPUT)
VDK_CAPITALS(VDK_GetNumOutputs, VDK_GETNUMOUTPUTS)
VDK_CAPITALS(VDK_GetOutputDef, VDK_GETOUTPUTDEF)
VDK_CAPITALS(VDK_GetNumFunctions, VDK_GETNUMFUNCTIONS)
VDK_CAPITALS(VDK_GetFunctionDef, VDK_GETFUNCTIONDEF)
VDK_CAPITALS(VDK_GetOutputOrSampleId, VDK_GETOUTPUTORSAMPLEID)
