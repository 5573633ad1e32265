/*
 * Keeps two tables of the instance, correlation pairs and correlation groups, whose records are
 * found by name with a linear search. An unknown name grows its table by one record, and the
 * caller gets the record's index back. Pairs count their independent inputs, and groups append
 * each input to a member list in a block of its own. CheckCorrelationPairs judges the counts
 * afterwards, so it belongs after the last registration.
 */
#include "functionlist/correlation_registration.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "functionlist_status.h"
#include "shared_blocks.h"

namespace vxk::functionlist {
namespace {

constexpr uint32_t kZeroFilledMovable = 0x42;  // the tables stay where they were made: shared

std::string_view RecordName(const char (&name)[kCorrelationNameLength]) {
  return {name, strnlen(name, kCorrelationNameLength)};
}

void SetRecordName(char (&name)[kCorrelationNameLength], std::string_view text) {
  std::memset(name, 0, kCorrelationNameLength);
  // The text must be shorter than the field, which both callers check first; the cleared remainder
  // then supplies the ending zero.
  std::memcpy(name, text.data(), text.size());
}

// The records of a table: at most as many as its block holds, whatever the count field says.
template <typename Record>
int32_t UsableCount(CorvMemHandle table, int32_t count) {
  // A negative count becomes 0, and a count of 10 over a block with room for 4 records becomes 4,
  // so searches stay inside the block.
  return std::clamp<int64_t>(count, 0, SharedBlockSize(table) / sizeof(Record));
}

template <typename Record>
int32_t FindRecord(const Record* records, int32_t count, std::string_view name) {
  for (int32_t i = 0; i < count; ++i)
    if (RecordName(records[i].name) == name) return i;
  // Not found is reported as count, which is also the index a newly added record will take.
  return count;
}

// Grows the table by one record, keeping the handle field current. False (table unchanged) when it
// cannot grow.
template <typename Record>
bool GrowTable(CorvMemHandle& table, int32_t count) {
  // The new size covers exactly count + 1 records, so count must already be the clamped value from
  // UsableCount.
  CorvMemHandle grown = CorvMem().reAlloc(table, static_cast<uint32_t>(count + 1) * sizeof(Record), kZeroFilledMovable);
  if (grown == 0) return false;
  table = grown;
  return true;
}

}  // namespace

int16_t FindOrAddCorrelationPair(EngineInstanceState& state, std::string_view name, PairKind kind, int32_t inputNumber,
                                 int32_t& index) {
  // A name that fills the whole field is refused, since no byte would be left for its ending zero.
  if (name.size() >= kCorrelationNameLength) return kStatusParameterError;
  if (!LockSharedBlock(state.correlationPairTable)) return kStatusLockFailed;
  int32_t count = UsableCount<CorrelationPair>(state.correlationPairTable, state.correlationPairCount);
  index = FindRecord(LockSharedBlock<CorrelationPair>(state.correlationPairTable), count, name);
  if (index == count) {
    if (!GrowTable<CorrelationPair>(state.correlationPairTable, count)) return kStatusOutOfMemory;
    // Growing may move the table, so the records are locked again through the updated handle.
    auto* records = LockSharedBlock<CorrelationPair>(state.correlationPairTable);
    if (!records) return kStatusLockFailed;
    CorrelationPair& added = records[count];
    added = CorrelationPair{};
    // No independent input is known yet; a pair first met through a dependent keeps -1 here and an
    // indepCount of 0.
    added.indepInputNumber = -1;
    SetRecordName(added.name, name);
    // The count rises only after the record is filled in, so the count never covers a half-made
    // record.
    state.correlationPairCount = count + 1;
  }
  CorrelationPair& pair = LockSharedBlock<CorrelationPair>(state.correlationPairTable)[index];
  if (kind == kIndependentInput) {
    if (pair.indepCount == 0) {
      pair.indepInputNumber = inputNumber;
      pair.indepCount = 1;
    }
    // Compared with the first independent input only. Input 5 sets the count to 1 and leaves it
    // there when registered again; input 7 then raises it to 2, while indepInputNumber stays 5.
    if (pair.indepInputNumber != inputNumber) pair.indepCount += 1;
  }
  return kStatusOk;
}

int16_t FindOrAddCorrelationGroup(EngineInstanceState& state, std::string_view name, GroupMode mode,
                                  int32_t inputNumber, int32_t& index) {
  if (name.size() >= kCorrelationNameLength) return kStatusParameterError;
  if (!LockSharedBlock(state.correlationGroupTable)) return kStatusLockFailed;
  int32_t count = UsableCount<CorrelationGroup>(state.correlationGroupTable, state.correlationGroupCount);
  index = FindRecord(LockSharedBlock<CorrelationGroup>(state.correlationGroupTable), count, name);
  // Looking up never adds a group or a member. For an unknown name, index is left equal to the
  // count and is not a usable record.
  if (mode == kLookUpOnly) return index == count ? kStatusInvalidDep : kStatusOk;

  if (index == count) {
    // Member lists belong to the spreadsheet process that evaluates the group: private blocks.
    CorvMemHandle members = CorvMem().alloc(kZeroFilledMovable, 1);
    if (members == 0) return kStatusOutOfMemory;
    if (!GrowTable<CorrelationGroup>(state.correlationGroupTable, count)) {
      // The member block is not yet owned by any record, so it is given back here when the table
      // cannot grow.
      CorvMem().free(members);
      return kStatusOutOfMemory;
    }
    auto* records = LockSharedBlock<CorrelationGroup>(state.correlationGroupTable);
    if (!records) return kStatusLockFailed;
    CorrelationGroup& added = records[count];
    added = CorrelationGroup{};
    added.size = -1;
    added.memberIds = members;
    SetRecordName(added.name, name);
    state.correlationGroupCount = count + 1;
  }
  CorrelationGroup& group = LockSharedBlock<CorrelationGroup>(state.correlationGroupTable)[index];
  int32_t memberCount = std::max(group.memberCount, 0);
  // Four bytes per member: the first registration takes the list from its initial 1 byte to 4, the
  // third makes it 12. A failure leaves the group's handle and count as they were.
  CorvMemHandle grown =
      CorvMem().reAlloc(group.memberIds, static_cast<uint32_t>(memberCount + 1) * 4, kZeroFilledMovable);
  if (grown == 0) return kStatusOutOfMemory;
  group.memberIds = grown;
  auto* ids = static_cast<uint32_t*>(CorvMem().lock(grown));
  if (!ids) return kStatusLockFailed;
  // The flag shares the word with the input number, so readers must mask it off to get the number.
  // An input registered twice is listed twice.
  ids[memberCount] = static_cast<uint32_t>(inputNumber) | kRegenerateMember;
  group.memberCount = memberCount + 1;
  return kStatusOk;
}

int16_t CheckCorrelationPairs(const EngineInstanceState& state) {
  const auto* records = LockSharedBlock<CorrelationPair>(state.correlationPairTable);
  if (!records) return kStatusLockFailed;
  int32_t count = UsableCount<CorrelationPair>(state.correlationPairTable, state.correlationPairCount);
  auto pairs = std::span(records, static_cast<std::size_t>(count));
  // The whole table is searched for surplus independents first, so counts of 0 and 2 give
  // kStatusMultipleIndep whatever their order.
  if (std::any_of(pairs.begin(), pairs.end(), [](const CorrelationPair& p) { return p.indepCount > 1; }))
    return kStatusMultipleIndep;
  if (std::any_of(pairs.begin(), pairs.end(), [](const CorrelationPair& p) { return p.indepCount < 1; }))
    return kStatusDepWithoutIndep;
  return kStatusOk;
}

}  // namespace vxk::functionlist
