// The instance's function list: one record per call of a distribution or correlation function found in the
// formulas of the workbooks, numbered with the Collect inputs first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "instance_state.h"

namespace vxk::functionlist {

#pragma pack(push, 1)
struct FunctionListRecord {
  uint8_t collect;        // 1 for a distribution call that followed a VexaCollect() of its formula
  CorvMemHandle text;     // "call|cell|formula|label|" for a formula's first record, else "call||||"
  int32_t formulaNumber;  // the formula the call came from
};
#pragma pack(pop)
static_assert(sizeof(FunctionListRecord) == 9);
static_assert(offsetof(FunctionListRecord, text) == 1);
static_assert(offsetof(FunctionListRecord, formulaNumber) == 5);

inline constexpr int32_t kFunctionListGrowth = 1000;

// Frees every text and the record array, and clears the list's fields.
void FreeFunctionList(EngineInstanceState& state);

// Adds a record for every call of the formula found after `prefix`. 0; 1 when the formula's texts could
// not be returned in a FunctionStringSize buffer (nothing added); 12 when memory cannot be had (what was
// added stays).
int16_t AddFormulaToFunctionList(EngineInstanceState& state, std::string_view prefix, std::string_view formula,
                                 std::string_view cell, std::string_view label, int32_t formulaNumber);

// The entry `index` with its "Y"/"N" marker; the statuses of VXK4_GetFuncStr.
int16_t FunctionListEntry(const EngineInstanceState& state, int32_t index, std::string& entry);

}  // namespace vxk::functionlist
