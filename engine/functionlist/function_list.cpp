#include "function_list.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>

#include "functionlist_status.h"
#include "shared_blocks.h"
#include "substituted_names.h"
#include "vxk/function_list.h"

namespace vxk::functionlist {
namespace {

constexpr std::string_view kOtherEntryTail = "|||";
constexpr std::string_view kFollowerEnd = "||||";

// The records in use, as far as the block holds them.
std::span<FunctionListRecord> Records(const EngineInstanceState& state) {
  auto* records = LockSharedBlock<FunctionListRecord>(state.functionListTable);
  if (!records) return {};
  auto held = static_cast<int32_t>(SharedBlockSize(state.functionListTable) / sizeof(FunctionListRecord));
  return {records, static_cast<std::size_t>(std::clamp(state.functionListCount, 0, held))};
}

std::string_view RecordText(const FunctionListRecord& record) {
  const auto* text = LockSharedBlock<const char>(record.text);
  if (!text) return {};
  return {text, strnlen(text, SharedBlockSize(record.text))};
}

// Room for one more record: the array is made for 1,000 records and grown by 1,000.
bool ReserveRecord(EngineInstanceState& state) {
  auto held = static_cast<int32_t>(SharedBlockSize(state.functionListTable) / sizeof(FunctionListRecord));
  int32_t capacity = std::min(state.functionListCapacity, held);
  if (state.functionListTable != 0 && state.functionListCount < capacity) return true;
  if (state.functionListTable == 0) {
    state.functionListTable = AllocateSharedBlock(kFunctionListGrowth * sizeof(FunctionListRecord));
    if (!state.functionListTable) return false;
    state.functionListCapacity = kFunctionListGrowth;
    state.functionListCount = 0;
    state.functionListCollectCount = 0;
    return true;
  }
  if (capacity > INT32_MAX / static_cast<int32_t>(sizeof(FunctionListRecord)) - kFunctionListGrowth) return false;
  int32_t grown = capacity + kFunctionListGrowth;
  CorvMemHandle table = ReAllocateSharedBlock(state.functionListTable, grown * sizeof(FunctionListRecord));
  if (!table) return false;
  state.functionListTable = table;
  state.functionListCapacity = grown;
  return true;
}

// The end of the call whose arguments start at `from` (just after its "("), or npos when the text ends
// before its parentheses balance.
std::size_t CallEnd(std::string_view formula, std::size_t from) {
  int depth = 1;
  for (std::size_t i = from; i < formula.size(); ++i) {
    if (formula[i] == '(') ++depth;
    if (formula[i] == ')' && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

}  // namespace

void FreeFunctionList(EngineInstanceState& state) {
  for (FunctionListRecord& record : Records(state)) record.text = FreeSharedBlock(record.text);
  state.functionListTable = FreeSharedBlock(state.functionListTable);
  state.functionListCount = 0;
  state.functionListCapacity = 0;
  state.functionListCollectCount = 0;
  state.functionListComplete = 0;
}

int16_t AddFormulaToFunctionList(EngineInstanceState& state, std::string_view prefix, std::string_view formula,
                                 std::string_view cell, std::string_view label, int32_t formulaNumber) {
  // Every entry of the formula, with the formula's fields and its marker, must fit a caller's buffer; a
  // call's text is part of the formula.
  if (2 * formula.size() + cell.size() + label.size() + 7 > FunctionStringSize) return kStatusParameterError;

  bool collectPending = false;
  bool first = true;
  std::size_t from = 0;
  while (auto call = FindProductCall(formula, prefix, from)) {
    from = NextSearchPosition(*call);
    if (call->kind < 0) {
      collectPending = collectPending || call->collect;
      continue;
    }
    std::size_t end = CallEnd(formula, call->nameEnd);
    if (end == std::string_view::npos) break;

    std::string text(formula.substr(call->callStart, end - call->callStart));
    text += '|';
    if (first) {
      for (std::string_view field : {cell, formula, label}) {
        text += field;
        text += '|';
      }
    } else {
      text += kOtherEntryTail;
    }
    if (!ReserveRecord(state)) return kStatusOutOfMemory;
    CorvMemHandle block = AllocateSharedBlock(static_cast<uint32_t>(text.size() + 1));
    auto* bytes = LockSharedBlock<char>(block);
    if (!bytes) {
      block = FreeSharedBlock(block);
      return kStatusOutOfMemory;
    }
    std::memcpy(bytes, text.c_str(), text.size() + 1);

    // Only distribution calls are Collect inputs: the substitution numbers no other call, and the Collect
    // count must match the inputs it numbers as such.
    bool collect = collectPending && IsDistributionKind(call->kind);
    LockSharedBlock<FunctionListRecord>(state.functionListTable)[state.functionListCount] =
        FunctionListRecord{static_cast<uint8_t>(collect ? 1 : 0), block, formulaNumber};
    state.functionListCount += 1;
    if (collect) state.functionListCollectCount += 1;
    first = false;
    if (IsDistributionKind(call->kind)) collectPending = false;
  }
  return kStatusOk;
}

int16_t FunctionListEntry(const EngineInstanceState& state, int32_t index, std::string& entry) {
  if (state.functionListTable == 0) return state.functionListComplete ? -4 : -3;
  if (state.functionListComplete == 0) return -2;
  std::span<FunctionListRecord> records = Records(state);
  auto count = static_cast<int32_t>(records.size());
  if (index < 0 || index >= count) return -1;

  // Collect records first, each group in record order.
  int32_t collectCount = std::clamp(state.functionListCollectCount, 0, count);
  bool wantCollect = index < collectCount;
  int32_t wanted = wantCollect ? index : index - collectCount;
  auto selected = records.end();
  for (auto it = records.begin(); it != records.end(); ++it) {
    if ((it->collect != 0) == wantCollect && wanted-- == 0) {
      selected = it;
      break;
    }
  }
  if (selected == records.end()) return -1;

  entry = RecordText(*selected);
  if (entry.ends_with(kFollowerEnd)) {
    // A later call of a formula: the fields come from the formula's first record.
    for (auto it = selected; it != records.begin();) {
      std::string_view text = RecordText(*--it);
      if (text.ends_with(kFollowerEnd)) continue;
      std::size_t bar = text.find('|');
      if (bar != std::string_view::npos)
        entry.replace(entry.size() - kFollowerEnd.size(), kFollowerEnd.size(), text.substr(bar));
      break;
    }
  }

  // The formula's representative: its first Collect record, else its first record.
  auto sameFormula = [&](const FunctionListRecord& r) { return r.formulaNumber == selected->formulaNumber; };
  auto formulaBegin = selected;
  while (formulaBegin != records.begin() && sameFormula(*(formulaBegin - 1))) --formulaBegin;
  auto formulaEnd = std::find_if_not(selected, records.end(), sameFormula);
  auto representative =
      std::find_if(formulaBegin, formulaEnd, [](const FunctionListRecord& r) { return r.collect != 0; });
  if (representative == formulaEnd) representative = formulaBegin;
  entry += representative == selected ? 'Y' : 'N';
  return 0;
}

}  // namespace vxk::functionlist
