// The what-if vary tables kept in the shared instance: count list, defaults, multi-way table.
#include "vxk/vary_tables.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine_strings.h"
#include "instance_table.h"
#include "shared_blocks.h"
#include "vary_combinations.h"

using namespace vxk;

// Entries pass between these two types by memcpy and by a reinterpret_cast, so a change to the
// fields of one must be made in the other as well. This check catches a difference in size, not
// one in field order.
static_assert(sizeof(VaryMultiPair) == sizeof(VaryMultiEntry));
static_assert(VXK_VARY_MULTI_CAPACITY == kVaryMultiCapacity);
// The public limit leaves out the terminator, while the internal length includes it.
static_assert(VXK_VARY_TEXT_MAX + 1 == kVaryTextLength);

namespace vxk {

// Keeps nothing between calls: the position lies in chosen and combinationsTaken, which the caller
// owns and must pass back unchanged. That lets the instance's enumeration and a temporary one use
// the same code.
int32_t NextVaryCombination(std::span<const VaryMultiEntry> entries, int32_t groupSize, int32_t& combinationsTaken,
                            int32_t* chosen) {
  const auto m = static_cast<int32_t>(entries.size());
  const int32_t k = groupSize;
  // A group refused here leaves both chosen and the counter as they were. The upper limit matches
  // the fixed arrays of kVaryMultiCapacity indices that callers in this file pass.
  if (m <= 0 || k < 1 || k > static_cast<int32_t>(kVaryMultiCapacity) || !chosen) return -1;
  if (combinationsTaken == 0) {
    for (int32_t j = 0; j < k; ++j) chosen[j] = j;
  } else {
    // From the right, pass over the positions already at their highest value (position 0 never).
    int32_t j = k - 1;
    while (j > 0 && chosen[j] + 1 == (j == k - 1 ? m : chosen[j + 1])) --j;
    // With 4 entries and a group of 3, {0, 2, 3} has its last two positions at their highest, so
    // position 0 moves to 1 and the loop below refills the rest, giving {1, 2, 3}.
    chosen[j] += 1;
    for (int32_t l = j + 1; l < k; ++l) chosen[l] = chosen[l - 1] + 1;
  }
  ++combinationsTaken;
  // The last valid combination starts at m - k. The same test covers a group larger than the
  // table, where m - k is negative and even a start of 0 is too high. It must come before the
  // product, which would otherwise read entries past the end.
  if (chosen[0] > m - k) return -1;
  // Held in 64 bits and capped after every factor, so that a long group cannot overflow while it
  // is multiplied up.
  int64_t product = 1;
  for (int32_t j = 0; j < k; ++j)
    product = std::min<int64_t>(product * entries[chosen[j]].steps, std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(product);
}

}  // namespace vxk

namespace {

// Values out of range stick to the nearest limit instead of wrapping round: 40000 becomes 32767,
// not a negative number.
int16_t CapToInt16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(), 32767));
}

// The count list's entries, or an empty span without a list.
std::span<int32_t> CountList(const EngineInstanceState& state) {
  auto* entries = LockSharedBlock<int32_t>(state.varyCountList);
  if (!entries) return {};
  // The length is worked out from the block itself, so the index checks of the callers follow what
  // was really allocated.
  return {entries, SharedBlockSize(state.varyCountList) / sizeof(int32_t)};
}

// The clamp keeps the span inside the fixed array whatever count the instance holds.
std::span<const VaryMultiEntry> MultiTable(const EngineInstanceState& state) {
  return {state.varyMultiTable,
          static_cast<std::size_t>(std::clamp<int32_t>(state.varyMultiCount, 0, kVaryMultiCapacity))};
}

}  // namespace

// The unnamed first argument has no effect: the state comes from AttachedInstance(), which is why
// the VXK form can pass 0.
int32_t VXK4_MakeVaryCountList(int32_t, int32_t n) {
  EngineInstanceState* state = AttachedInstance();
  // The limit keeps (n + 1) * 4 bytes below 2^31, and n + 1 itself from overflowing.
  if (!state || n < 0 || n >= std::numeric_limits<int32_t>::max() / 4) return 0;
  // The old list is released before the new one is requested, so a failed allocation loses the
  // previous entries too.
  state->varyCountList = FreeSharedBlock(state->varyCountList);
  state->varyCountList = AllocateSharedBlock(static_cast<uint32_t>(n + 1) * sizeof(int32_t));
  return state->varyCountList != 0 ? 1 : 0;
}
int32_t VXK_MakeVaryCountList(int32_t n) { return VXK4_MakeVaryCountList(0, n); }

int16_t VXK4_SetVaryCountListEntry(int32_t, int32_t index, int32_t value) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return 1;
  std::span<int32_t> list = CountList(*state);
  // Without a list the span is empty, so this one test also refuses every index in that case.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return 1;
  list[index] = value;
  return 0;
}
int16_t VXK_SetVaryCountListEntry(int32_t index, int32_t value) { return VXK4_SetVaryCountListEntry(0, index, value); }

int32_t VXK4_GetVaryCountListEntry(int32_t, int32_t index) {
  const EngineInstanceState* state = AttachedInstance();
  if (!state) return -1;
  std::span<int32_t> list = CountList(*state);
  // An entry that holds -1 cannot be told apart from this failure value.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return -1;
  return list[index];
}
int32_t VXK_GetVaryCountListEntry(int32_t index) { return VXK4_GetVaryCountListEntry(0, index); }

void VXK4_GetVaryCountList(int32_t, int16_t* counts, int16_t n) {
  if (!counts || n <= 0) return;
  const EngineInstanceState* state = AttachedInstance();
  // No attached instance is treated like no list: the caller's n counts are still all written, as
  // zeros.
  std::span<int32_t> list = state ? CountList(*state) : std::span<int32_t>{};
  for (int32_t i = 0; i < n; ++i)
    counts[i] = static_cast<std::size_t>(i) + 1 < list.size() ? CapToInt16(list[i + 1] - list[i]) : int16_t{0};
}
void VXK_GetVaryCountList(int16_t* counts, int16_t n) { VXK4_GetVaryCountList(0, counts, n); }

int16_t VXK4_SetVaryDefaults(int32_t, double low, double high, int16_t type, int16_t steps, int16_t option,
                             const char* text) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return 1;
  // Tested before the first assignment, so a text that is too long leaves all the stored defaults
  // as they were.
  if (text && std::strlen(text) > VXK_VARY_TEXT_MAX) return 1;
  state->varyDefaultLow = low;
  state->varyDefaultHigh = high;
  state->varyDefaultType = type;
  state->varyDefaultSteps = steps;
  state->varyDefaultOption = option;
  // A null text keeps the stored one while the other defaults change.
  if (text) CopyText(text, state->varyDefaultText, kVaryTextLength);
  return 0;
}
int16_t VXK_SetVaryDefaults(double low, double high, int16_t type, int16_t steps, int16_t option, const char* text) {
  return VXK4_SetVaryDefaults(0, low, high, type, steps, option, text);
}

void VXK4_GetVaryDefaults(int32_t, double* low, double* high, int16_t* type, int16_t* steps, int16_t* option,
                          char* text) {
  const EngineInstanceState* state = AttachedInstance();
  // Without an instance the caller's variables are left untouched, so they need a value
  // beforehand.
  if (!state) return;
  if (low) *low = state->varyDefaultLow;
  if (high) *high = state->varyDefaultHigh;
  if (type) *type = state->varyDefaultType;
  if (steps) *steps = state->varyDefaultSteps;
  if (option) *option = state->varyDefaultOption;
  // The read is bounded by the buffer length and does not rely on a terminator being there. The
  // caller's buffer must hold kVaryTextLength characters.
  if (text)
    CopyText(std::string_view(state->varyDefaultText, strnlen(state->varyDefaultText, kVaryTextLength)), text,
             kVaryTextLength);
}
void VXK_GetVaryDefaults(double* low, double* high, int16_t* type, int16_t* steps, int16_t* option, char* text) {
  VXK4_GetVaryDefaults(0, low, high, type, steps, option, text);
}

int16_t VXK4_SetVaryMultis(int32_t, const VaryMultiPair* entries, int32_t count, int32_t first, int32_t extra) {
  EngineInstanceState* state = AttachedInstance();
  // All arguments are checked before the table is written, so a refused call leaves the stored one
  // whole. A count of 0 is valid, even with null entries, and empties the table.
  if (!state || count < 0 || count > VXK_VARY_MULTI_CAPACITY || (count > 0 && !entries)) return 1;
  if (count > 0) std::memcpy(state->varyMultiTable, entries, static_cast<std::size_t>(count) * sizeof(VaryMultiPair));
  // The combination counter is not reset here; an enumeration over the new table has to start with
  // VXK4_InitVaryMultiTable.
  state->varyMultiCount = count;
  state->varyMultiFirstRecalc = first;
  state->varyMultiExtra = extra;
  return 0;
}
int16_t VXK_SetVaryMultis(const VaryMultiPair* entries, int16_t count, int32_t first, int32_t extra) {
  return VXK4_SetVaryMultis(0, entries, count, first, extra);
}

void VXK4_GetVaryMultis(int32_t, VaryMultiPair* entries, int32_t* count, int32_t* first, int32_t* extra) {
  const EngineInstanceState* state = AttachedInstance();
  if (!state) return;
  std::span<const VaryMultiEntry> table = MultiTable(*state);
  // The call is not told the size of the caller's array, which therefore needs room for the whole
  // stored table, up to kVaryMultiCapacity entries.
  if (entries && !table.empty()) std::memcpy(entries, table.data(), table.size_bytes());
  if (count) *count = static_cast<int32_t>(table.size());
  if (first) *first = state->varyMultiFirstRecalc;
  if (extra) *extra = state->varyMultiExtra;
}
void VXK_GetVaryMultis(VaryMultiPair* entries, int16_t* count, int32_t* first, int32_t* extra) {
  // Starts at 0 so that the 16-bit form reports an empty table when no instance is attached, where
  // the 32-bit form leaves count alone.
  int32_t wide = 0;
  VXK4_GetVaryMultis(0, entries, &wide, first, extra);
  if (count) *count = CapToInt16(wide);
}

int32_t VXK4_VaryMultiGroupSize(int32_t, int32_t size) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return 0;
  // -32767 only reads the size and so can never be stored. Other values are not checked here;
  // NextVaryCombination refuses those outside 1 to the capacity.
  if (size != -32767) state->varyMultiGroupSize = size;
  return state->varyMultiGroupSize;
}
int16_t VXK_VaryMultiGroupSize(int16_t size) { return CapToInt16(VXK4_VaryMultiGroupSize(0, size)); }

void VXK4_InitVaryMultiTable(int32_t) {
  if (EngineInstanceState* state = AttachedInstance()) state->varyMultiCombination = 0;
}
void VXK_InitVaryMultiTable() { VXK4_InitVaryMultiTable(0); }

int32_t VXK4_IncVaryMultiTable(int32_t, int32_t* chosen) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return -1;
  // Only the counter lives in the instance. The indices stay with the caller, who must pass the
  // array from the previous call again.
  int32_t taken = state->varyMultiCombination;
  const int32_t spanned = NextVaryCombination(MultiTable(*state), state->varyMultiGroupSize, taken, chosen);
  state->varyMultiCombination = taken;
  return spanned;
}
int16_t VXK_IncVaryMultiTable(int16_t* chosen) {
  const EngineInstanceState* state = AttachedInstance();
  if (!state || !chosen) return -1;
  const int32_t k = std::clamp<int32_t>(state->varyMultiGroupSize, 0, kVaryMultiCapacity);
  std::array<int32_t, kVaryMultiCapacity> wide{};
  // The incoming indices have to be widened too, not just the results narrowed, because the
  // generator advances from them.
  for (int32_t j = 0; j < k; ++j) wide[j] = chosen[j];
  const int32_t result = VXK4_IncVaryMultiTable(0, wide.data());
  for (int32_t j = 0; j < k; ++j) chosen[j] = CapToInt16(wide[j]);
  // A product above 32767 is reported as 32767, so the exact number of steps is available only
  // from the 32-bit form.
  return CapToInt16(result);
}

void VXK4_GetUsedVaryMultis(int32_t, int32_t recalc, int32_t firstRecalc, const VaryMultiPair* entries, int32_t count,
                            int32_t groupSize, int32_t* inputs) {
  if (!inputs || groupSize < 1 || groupSize > VXK_VARY_MULTI_CAPACITY) return;
  // Filled first so that every later return without a match leaves -1 in all groupSize places.
  std::fill_n(inputs, groupSize, -1);
  if (!entries || count < 1 || recalc < firstRecalc) return;
  // The caller's table is read where it lies: nothing is copied into the instance's fixed-size table.
  std::span<const VaryMultiEntry> table(reinterpret_cast<const VaryMultiEntry*>(entries),
                                        static_cast<std::size_t>(count));
  // Local indices and a local counter keep an enumeration in progress on the instance undisturbed.
  std::array<int32_t, kVaryMultiCapacity> chosen{};
  int32_t taken = 0;
  // Subtracted in 64 bits, since a large recalculation number and a negative first one could
  // overflow 32.
  int64_t remaining = static_cast<int64_t>(recalc) - firstRecalc;
  int32_t spanned = NextVaryCombination(table, groupSize, taken, chosen.data());
  // Skips whole combinations until the recalculation falls inside one. With products 6, 12 and 8,
  // an offset of 18 becomes 12, then 0, and lands on the third. The test is >= because an offset
  // equal to the product already belongs to the next combination.
  while (spanned >= 0 && remaining >= spanned) {
    remaining -= spanned;
    spanned = NextVaryCombination(table, groupSize, taken, chosen.data());
  }
  if (spanned < 0) return;
  for (int32_t j = 0; j < groupSize; ++j) inputs[j] = table[chosen[j]].inputNumber;
}
void VXK_GetUsedVaryMultis(int32_t recalc, int32_t firstRecalc, const VaryMultiPair* entries, int16_t count,
                           int16_t groupSize, int16_t* inputs) {
  // The same check as in the 32-bit form is needed here as well: that form would return without a
  // word, and the copy below would then run past the end of wide.
  if (!inputs || groupSize < 1 || groupSize > VXK_VARY_MULTI_CAPACITY) return;
  std::array<int32_t, kVaryMultiCapacity> wide{};
  VXK4_GetUsedVaryMultis(0, recalc, firstRecalc, entries, count, groupSize, wide.data());
  for (int32_t j = 0; j < groupSize; ++j) inputs[j] = CapToInt16(wide[j]);
}

int16_t VXK4_IsMultiFunc(int32_t, int16_t value) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return 0;
  // 2 is the marker for reading, so any other value, not only 0 and 1, is stored as the flag.
  if (value != 2) state->multiFunctionFlag = value;
  return state->multiFunctionFlag;
}
int16_t VXK_IsMultiFunc(int16_t value) { return VXK4_IsMultiFunc(0, value); }
