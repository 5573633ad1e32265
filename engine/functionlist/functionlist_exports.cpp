// The exports of the function list, the substitution run and the clipboard collection.
#include <algorithm>
#include <cstring>
#include <limits>

#include "clipboard_collector.h"
#include "function_list.h"
#include "functionlist/correlation_registration.h"
#include "functionlist/functionlist_release.h"
#include "functionlist_status.h"
#include "instance_table.h"
#include "shared_blocks.h"
#include "substitution.h"
#include "vxk/function_list.h"

namespace vxk::functionlist {
namespace {

// A null pointer from a caller counts as empty text; building a string_view from null directly is
// undefined.
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// The number of the next formula added to the list, per process.
int32_t nextFormulaNumber = 0;

// This process's clipboard collection; the instance's clipboardBlock is 1 while it holds one.
ClipboardCollector& Collector() {
  static ClipboardCollector collector;
  return collector;
}

// Clears only the instance's fields; the text held by this process's collector has to be discarded
// or handed over separately.
void ResetClipboardFields(EngineInstanceState& state) {
  state.clipboardBlock = 0;
  state.clipboardCapacity = 0;
  state.clipboardLength = 0;
}

}  // namespace

// Drops the list and any clipboard text in one go. The collector is discarded before the reset,
// because clipboardBlock is what tells whether a collection exists.
void ReleaseFunctionListData(EngineInstanceState& state) {
  FreeFunctionList(state);
  if (state.clipboardBlock != 0) Collector().discard();
  ResetClipboardFields(state);
}

}  // namespace vxk::functionlist

using namespace vxk;
using namespace vxk::functionlist;

// Drives the list through its life: start, one call per formula, then complete. The first
// parameter is unnamed and selects nothing; the work goes to the attached instance. Modes other
// than the three named ones add the formula. FuncListFree leaves the formula number running, and
// only FuncListStart sets it back to 0.
int16_t VXK4_FuncList(int32_t, int16_t mode, const char* prefix, const char* formula, const char* cell,
                      const char* label) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  switch (mode) {
    case FuncListFree: FreeFunctionList(*state); return kStatusOk;
    case FuncListStart:
      FreeFunctionList(*state);
      nextFormulaNumber = 0;
      return kStatusOk;
    // Until this flag is set, FunctionListEntry answers -2 for a list that has records.
    case FuncListComplete: state->functionListComplete = 1; return kStatusOk;
    default: {
      int16_t status =
          AddFormulaToFunctionList(*state, Text(prefix), Text(formula), Text(cell), Text(label), nextFormulaNumber);
      // The number advances even when adding failed, because running out of memory can leave some
      // of the formula's records behind. Sharing their number with the next formula would make
      // FunctionListEntry treat both as one formula when it picks the "Y" entry.
      nextFormulaNumber += 1;
      return status;
    }
  }
}

int16_t VXK_FuncList(int16_t mode, const char* prefix, const char* formula, const char* cell, const char* label) {
  return VXK4_FuncList(0, mode, prefix, formula, cell, label);
}

int16_t VXK4_GetFuncStr(int32_t, int32_t index, char* buffer) {
  const EngineInstanceState* state = AttachedInstance();
  if (!state) return -3;
  std::string entry;
  int16_t status = FunctionListEntry(*state, index, entry);
  if (status != 0) return status;
  // The buffer must hold FunctionStringSize bytes, the ending zero included. A null buffer gives
  // the same -1 as an index out of range.
  if (!buffer || entry.size() >= FunctionStringSize) return -1;
  std::memcpy(buffer, entry.c_str(), entry.size() + 1);
  return 0;
}

int16_t VXK_GetFuncStr(int32_t index, char* buffer) { return VXK4_GetFuncStr(0, index, buffer); }

int32_t VXK4_GetNumVexaCollect(int32_t) {
  const EngineInstanceState* state = AttachedInstance();
  // Read without looking at functionListComplete, so during building it is the count so far.
  return state ? state->functionListCollectCount : 0;
}

int32_t VXK_GetNumVexaCollect() { return VXK4_GetNumVexaCollect(0); }

// Returns 0 even when no instance is attached and nothing was started; VXK4_GetStringError gives
// kStatusParameterError in that case.
int16_t VXK4_InitChangeString(int32_t, const char* oldPrefix, const char* newPrefix) {
  if (EngineInstanceState* state = AttachedInstance()) StartSubstitution(*state, Text(oldPrefix), Text(newPrefix));
  return 0;
}

int16_t VXK_InitChangeString(int32_t instance, const char* oldPrefix, const char* newPrefix) {
  return VXK4_InitChangeString(instance, oldPrefix, newPrefix);
}

const char* VXK4_ChangeString(int32_t number, const char* formula, int16_t mode) {
  EngineInstanceState* state = AttachedInstance();
  // With no instance there is no substitution state to work on, so the formula goes to the buffer
  // as it came.
  if (!state) return FillSubstitutionBuffer(Text(formula));
  return SubstituteFormula(*state, number, Text(formula), mode);
}

const char* VXK_ChangeString(int32_t number, const char* formula, int16_t mode) {
  return VXK4_ChangeString(number, formula, mode);
}

// Works in place: the result replaces the caller's formula. No length is passed, so the caller's
// buffer must have room for a result longer than the input, with its ending zero.
int16_t VXK4_ChangeStringVB(int32_t number, char* formula, int16_t mode) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !formula) return kStatusParameterError;
  const char* result = SubstituteFormula(*state, number, formula, mode);
  // On an error the caller's formula is left untouched and only the status tells of it.
  if (state->substitutionError == kStatusOk) std::memcpy(formula, result, std::strlen(result) + 1);
  return state->substitutionError;
}

int16_t VXK_ChangeStringVB(int32_t number, char* formula, int16_t mode) {
  return VXK4_ChangeStringVB(number, formula, mode);
}

int16_t VXK4_GetStringError(int32_t) {
  const EngineInstanceState* state = AttachedInstance();
  return state ? state->substitutionError : kStatusParameterError;
}

int16_t VXK_GetStringError(int32_t instance) { return VXK4_GetStringError(instance); }

// Meant for the end of the run, since a pair whose dependent is registered before its independent
// has an indepCount of 0 until then.
int16_t VXK4_EndChangeString(int32_t) {
  const EngineInstanceState* state = AttachedInstance();
  return state ? CheckCorrelationPairs(*state) : kStatusLockFailed;
}

int16_t VXK_EndChangeString(int32_t instance) { return VXK4_EndChangeString(instance); }

int16_t VXK4_GetNumSubstitutedFunctions(int32_t, int32_t* count) {
  const EngineInstanceState* state = AttachedInstance();
  if (count) *count = state ? state->atFunctionCount : 0;
  return 0;
}

int16_t VXK_GetNumSubstitutedFunctions(int32_t instance, int16_t* count) {
  int32_t full = 0;
  VXK4_GetNumSubstitutedFunctions(instance, &full);
  // Held at the 16-bit maximum instead of wrapping: 40,000 functions are reported as 32,767.
  if (count) *count = static_cast<int16_t>(std::min<int32_t>(full, std::numeric_limits<int16_t>::max()));
  return 0;
}

int32_t VXK4_HaveCorrelationFunctions(int32_t) {
  const EngineInstanceState* state = AttachedInstance();
  return state && state->haveCorrelationFunctions ? 1 : 0;
}

int32_t VXK_HaveCorrelationFunctions() { return VXK4_HaveCorrelationFunctions(0); }

int16_t VXK4_RegisterCorrmat(int32_t, const char* formula) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusLockFailed;
  return RegisterCorrmatOfFormula(*state, Text(formula));
}

int16_t VXK_RegisterCorrmat(int32_t instance, const char* formula) { return VXK4_RegisterCorrmat(instance, formula); }

// Mode 0 appends a piece, mode 1 hands the collection over, and other modes do nothing and return
// kStatusOk. The text stays in this process, while the instance's fields mirror its presence,
// capacity and length.
int16_t VXK4_SaveStringsForClipboard(int32_t, int16_t mode, const char* text, int32_t window) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusLockFailed;
  ClipboardCollector& collector = Collector();
  if (mode == 0) {
    // A collection this process does not hold (another process's, or one released) starts afresh.
    if (state->clipboardBlock == 0 || collector.empty()) collector.discard();
    // When the piece does not fit, earlier pieces and the instance's fields stay as they were, so
    // they can still be handed over.
    if (!collector.append(Text(text))) return kStatusOutOfMemory;
    state->clipboardBlock = 1;
    // Both casts keep their value, because append refuses to grow past the 32-bit maximum and the
    // length stays below the capacity.
    state->clipboardCapacity = static_cast<int32_t>(collector.capacity());
    state->clipboardLength = static_cast<int32_t>(collector.length());
    return kStatusOk;
  }
  if (mode == 1) {
    bool written = collector.handOver(window);
    // The fields are reset whether or not the writer succeeded, as handOver empties the collector
    // either way; a retry has to collect the text again.
    ResetClipboardFields(*state);
    return written ? kStatusOk : kStatusNoClipboard;
  }
  return kStatusOk;
}

int16_t VXK_SaveStringsForClipboard(int16_t mode, const char* text, int32_t window) {
  return VXK4_SaveStringsForClipboard(0, mode, text, window);
}

void VXK_SetClipboardWriter(VXK_ClipboardWriterProc writer) {
  if (writer == nullptr) {
    // An empty writer puts back the state without a clipboard, in which handing over returns
    // kStatusNoClipboard.
    SetClipboardWriter({});
    return;
  }
  SetClipboardWriter([writer](int32_t window, std::string_view text) {
    // The C callback takes a 32-bit length, so longer text is refused before the call; a nonzero
    // result from the callback means success.
    return text.size() <= INT32_MAX && writer(window, text.data(), static_cast<int32_t>(text.size())) != 0;
  });
}
