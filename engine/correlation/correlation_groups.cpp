// VexaCorrmat, VexaIndepC and VexaDepC: the members of a group get the uniforms of a whole block of
// iterations at once from the rank-order correlation pass, and each evaluation hands on the uniform of
// its iteration as the forced uniform.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <vexa/win/message_box.h>

#include "correlation/rank_correlation.h"
#include "correlation_functions.h"
#include "correlation_status.h"
#include "correlation_texts.h"
#include "engine_library.h"
#include "engine_strings.h"
#include "functionlist/correlation_registration.h"
#include "instance_table.h"
#include "lifecycle/input_uniforms.h"
#include "lifecycle/run_services.h"
#include "shared_blocks.h"
#include "uniform_sources.h"
#include "vxk/distributions.h"
#include "vxk/lifecycle.h"
#include "vxk/progress.h"

namespace vxk::correlation {
namespace {

using functionlist::CorrelationGroup;
using functionlist::kRegenerateMember;

inline constexpr uint32_t kPrivateBlockFlags = 0x42;  // private to this process, zero-filled
// Stored in group.size for the pair kinds, where a matrix group keeps its order. Being negative,
// it never passes the kProgressGroupSize test.
inline constexpr int16_t kPairGroupSize = -2;
inline constexpr int32_t kProgressGroupSize = 50;
inline constexpr int32_t kProgressIterations = 10000;

// This process's part of the groups: the kept orders of the correlation passes (keyed by the group's
// orderHandle) and the matrix of the VexaCorrmat call being evaluated.
struct ProcessGroups {
  std::unordered_map<CorvMemHandle, GroupOrder> orders;
  // Starts at 1 because an orderHandle of 0 means that the group has no order yet.
  CorvMemHandle nextOrder = 1;
  std::vector<double> matrixArgument;
};
ProcessGroups process;

// The allocator takes a 32-bit size, so a larger request gives 0 here instead of being cut to a
// smaller block; callers treat 0 as out of memory.
CorvMemHandle AllocatePrivate(uint64_t bytes) {
  return bytes <= UINT32_MAX ? CorvMem().alloc(kPrivateBlockFlags, static_cast<uint32_t>(bytes)) : 0;
}

// Both give 0, the handle's field's new value.
CorvMemHandle FreeBlock(CorvMemHandle handle) {
  if (handle) CorvMem().free(handle);
  return 0;
}

CorvMemHandle FreeOrder(CorvMemHandle handle) {
  process.orders.erase(handle);
  return 0;
}

// The order a group keeps between passes, made empty on first use.
GroupOrder& OrderOf(CorrelationGroup& group) {
  // The search for a key passes over 0 and any key still in the map, so two groups can never be
  // given the same order.
  if (group.orderHandle == 0) {
    while (process.nextOrder == 0 || process.orders.contains(process.nextOrder)) ++process.nextOrder;
    group.orderHandle = process.nextOrder++;
  }
  return process.orders[group.orderHandle];
}

// The progress window as the correlation pass sees it.
class ProgressWindowCaption final : public CorrelationProgress {
 public:
  explicit ProgressWindowCaption(int32_t instance) : instance_(instance) {}
  std::string caption() const override {
    char buffer[32];
    ZAZ4_GetWindowText(instance_, buffer);
    return buffer;
  }
  void setCaption(std::string_view text) override {
    // A string_view need not end in a null character, so the title is copied before its c_str() is
    // passed on.
    const std::string title(text);
    ZAZ4_SetWindowText(instance_, title.c_str(), nullptr, nullptr, nullptr, nullptr);
  }
  void setPercent(int percent) override { ZAZ4_UpdatePercent(instance_, static_cast<int16_t>(percent)); }

 private:
  int32_t instance_;
};

CorrelationGroup* LockGroupTable(const EngineInstanceState& state) {
  return LockSharedBlock<CorrelationGroup>(state.correlationGroupTable);
}

// The length is bounded because a name that fills the whole array has no terminator.
std::string_view GroupName(const CorrelationGroup& group) {
  return {group.name, strnlen(group.name, functionlist::kCorrelationNameLength)};
}

// With the handle at 0, the next CorrelationGroupOfInput builds the map again from the group
// table.
void FreeInputMap(EngineInstanceState& state) { state.correlationInputMap = FreeBlock(state.correlationInputMap); }

// Makes the samples of the group's member and leaves this iteration's uniform for the next sample.
int16_t CorrelationGroupSample(EngineInstanceState& state, CorrelationKind kind, int32_t inputNumber,
                               int32_t groupIndex, double coefficient, int32_t column) {
  CorrelationGroup* groups = LockGroupTable(state);
  if (!groups) return kStatusLockError;
  CorrelationGroup& group = groups[groupIndex];
  if (kind != CorrelationKind::Corrmat) group.size = kPairGroupSize;
  const int32_t strata = state.strataCount;
  // The iteration is turned into a place within a block of strataCount samples; at->row is the
  // index used in the member's share below.
  const std::optional<SampleBlockPosition> at = SampleBlockOf(state.currentIteration, strata);
  if (!at || group.memberCount < 1) return kStatusParameterError;
  // A member registered since the block was made needs a larger one.
  if (SharedBlockSize(group.samplesHandle) < static_cast<uint64_t>(group.memberCount) * strata * sizeof(float))
    group.samplesHandle = FreeBlock(group.samplesHandle);
  if (!group.samplesHandle) {
    // One float per member and stratum: 3 members with 1,000 strata take 12,000 bytes, and a
    // fourth member raises the need to 16,000, so the smaller block was freed above.
    group.samplesHandle = AllocatePrivate(static_cast<uint64_t>(group.memberCount) * strata * sizeof(float));
    if (!group.samplesHandle) return kStatusOutOfMemory;
  }
  auto* ids = LockSharedBlock<uint32_t>(group.memberIds);
  auto* samples = LockSharedBlock<float>(group.samplesHandle);
  if (!ids || !samples) return kStatusLockError;
  int32_t member = 0;
  // The regenerate flag shares the word with the input number, so it is masked off before
  // comparing.
  while (member < group.memberCount && (ids[member] & ~kRegenerateMember) != static_cast<uint32_t>(inputNumber))
    ++member;
  // The substitution registers every member; an input outside the group has no samples here.
  if (member == group.memberCount)
    return kind == CorrelationKind::Corrmat ? kStatusCorrmatNotDefined : kStatusInvalidDep;
  // Members lie one after another in the block: with 1,000 strata, member 2 owns the floats 2,000
  // to 2,999.
  std::span<float> own(samples + static_cast<std::size_t>(member) * strata, static_cast<std::size_t>(strata));

  // Row 0 opens a new block of iterations, so the samples of the last block are spent. Later rows
  // skip the pass and only read from own, unless the flag was set elsewhere.
  if (at->row == 0) ids[member] |= kRegenerateMember;
  if (ids[member] & kRegenerateMember) {
    std::vector<double> pairMatrix;
    std::span<double> matrix;
    int32_t order = 0;
    if (kind == CorrelationKind::Corrmat) {
      // This relies on CorrmatEvaluate having filled the process's matrix just before the call,
      // and having set group.size to its order.
      matrix = process.matrixArgument;
      order = group.size;
    } else {
      // A pair is treated as a matrix group of order 2, with ones on the diagonal and the
      // coefficient in one of the other two places; IndepC passes 0 for it.
      pairMatrix = {1, coefficient, 0, 1};
      matrix = pairMatrix;
      order = 2;
    }
    int16_t errorFlag = state.correlationError;
    uint8_t cancelled = group.cancelled;
    MatrixReport report;
    report.name = GroupName(group);
    report.askUser = JobId() == 0;
    report.correctedFile = state.corrmatFileName;
    report.decimalSeparator = state.decimalSeparator;
    report.warningCaption = state.warningCaption;
    if (state.hostWindow != 0)
      report.toHost = [&state](const std::string& text) {
        // The message call takes a writable buffer, so the constant text is copied first.
        std::string copy = text;
        VXK4_CorrmatMessage(state.instanceHandle, 1, copy.data());
      };
    report.errorFlag = &errorFlag;
    report.cancelled = &cancelled;
    ProgressWindowCaption progress(state.instanceHandle);
    // Either limit alone is enough, and both are exclusive: 51 members or 10,001 iterations show
    // progress, 50 and 10,000 do not.
    const bool showProgress = group.size > kProgressGroupSize || state.iterationCount > kProgressIterations;
    const CorrelationPass pass{kind,
                               strata,
                               state.samplingMode == kSamplingLatinHypercube,
                               order,
                               matrix,
                               column,
                               showProgress ? &progress : nullptr};
    const int16_t status = CorrelateGroupSamples(pass, EngineSampleSources(state), report, OrderOf(group), own);
    // Both flags are written back before the status is tested, so an error or a cancellation is
    // remembered even when the pass fails.
    state.correlationError = errorFlag;
    group.cancelled = cancelled;
    if (status != kStatusOk) return status;
    // Cleared only after success: a member whose pass failed keeps its flag and is tried again at
    // its next evaluation.
    ids[member] &= ~kRegenerateMember;
  }
  // In any other run mode the samples are still made, but no uniform is forced on the distribution
  // that follows.
  if (state.runSamplingMode == kSamplingMonteCarlo || state.runSamplingMode == kSamplingLatinHypercube)
    SetForcedUniform(own[at->row]);
  return kStatusOk;
}

// The message with its "%d" replaced by the number.
std::string WithNumber(const std::string& format, int32_t number) {
  const std::size_t at = format.find("%d");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + std::to_string(number) + format.substr(at + 2);
}

// Outside a run the group functions leave nothing for the sample: it takes its ordinary value.
bool OutsideRun(const EngineInstanceState* state) { return !state || !state->simulationActive; }

}  // namespace

// Answers from a table with one group index per input, built on the first call and reused until
// FreeInputMap drops it. The index is written only once the table is there, so callers set their
// own start value for the early error returns.
int16_t CorrelationGroupOfInput(int32_t inputNumber, int32_t* index) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  const int32_t inputs = std::max(state->inputCount, 0);
  if (!state->correlationInputMap) {
    // At least one byte is asked for, so that a model without inputs does not request an empty
    // block.
    const CorvMemHandle map = AllocatePrivate(std::max<uint64_t>(static_cast<uint64_t>(inputs) * 4, 1));
    if (!map) return kStatusOutOfMemory;
    auto* entries = LockSharedBlock<int32_t>(map);
    const CorrelationGroup* groups = LockGroupTable(*state);
    if (!entries || !groups) {
      // The map is not yet stored in the state, so it must be freed here; the next call then
      // starts afresh.
      CorvMem().free(map);
      return kStatusLockError;
    }
    // -1 marks an input that belongs to no group.
    std::fill_n(entries, inputs, -1);
    // Groups are walked in ascending order and overwrite each other's entries: an input in groups
    // 1 and 3 ends up with 3.
    for (int32_t g = 0; g < state->correlationGroupCount; ++g) {
      const auto* ids = LockSharedBlock<uint32_t>(groups[g].memberIds);
      for (int32_t m = 0; ids && m < groups[g].memberCount; ++m)
        if (const uint32_t id = ids[m] & ~kRegenerateMember; id < static_cast<uint32_t>(inputs)) entries[id] = g;
    }
    // Stored only when complete, so no later call can find a half-filled map.
    state->correlationInputMap = map;
  }
  const auto* entries = LockSharedBlock<int32_t>(state->correlationInputMap);
  const int32_t group = entries && inputNumber >= 0 && inputNumber < inputs ? entries[inputNumber] : -1;
  if (index) *index = group;
  return group < 0 ? kStatusCorrmatNotDefined : kStatusOk;
}

// Checks the matrix and the position, finds the group by input number, copies the matrix into the
// process's buffer and leaves the sampling to CorrelationGroupSample. The copy has to come before
// that call, which takes its matrix from the buffer and not from an argument.
int16_t CorrmatEvaluate(int32_t inputNumber, const FloatingPointArray* matrix, int32_t position) {
  EngineInstanceState* state = AttachedInstance();
  if (OutsideRun(state)) return kStatusOk;
  if (!matrix) return kStatusParameterError;
  const int32_t n = matrix->rows;
  if (matrix->columns != n) return kStatusNotSquare;
  if (position < 1 || position > n) return kStatusInvalidColumn;
  int32_t groupIndex = -1;
  if (int16_t status = CorrelationGroupOfInput(inputNumber, &groupIndex)) {
    // An input without a group is reported to the user at once and also marks the run through
    // correlationError, besides the status returned.
    vexa::win::messageBox(WithNumber(LoadEngineString(kStringCorrmatNotRegistered), inputNumber), state->errorCaption,
                          vexa::win::MB_OK);
    state->correlationError = 1;
    return status;
  }
  CorrelationGroup* groups = LockGroupTable(*state);
  if (!groups) return kStatusLockError;
  groups[groupIndex].size = static_cast<int16_t>(n);
  // Once a group is cancelled its cells go on without an error: no uniform is forced, so each
  // distribution takes its ordinary value.
  if (groups[groupIndex].cancelled) return kStatusOk;
  try {
    process.matrixArgument.resize(static_cast<std::size_t>(n) * n);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  // The pass receives a writable span, so it works on this copy and the caller's constant array
  // stays as it was.
  std::memcpy(process.matrixArgument.data(), matrix->values, process.matrixArgument.size() * sizeof(double));
  // Positions count from 1 and columns from 0, so position 1 becomes column 0.
  return CorrelationGroupSample(*state, CorrelationKind::Corrmat, inputNumber, groupIndex, 0, position - 1);
}

// Finds the group by its name, not through the input map, and samples as column 0 of the pair with
// coefficient 0. The dependent partner in DepcEvaluate takes column 1.
int16_t IndepcEvaluate(int32_t inputNumber, const char* name) {
  EngineInstanceState* state = AttachedInstance();
  if (OutsideRun(state)) return kStatusOk;
  int32_t groupIndex = -1;
  if (!name) return kStatusParameterError;
  if (int16_t status =
          functionlist::FindOrAddCorrelationGroup(*state, name, functionlist::kLookUpOnly, inputNumber, groupIndex))
    return status;
  return CorrelationGroupSample(*state, CorrelationKind::IndepC, inputNumber, groupIndex, 0, 0);
}

int16_t DepcEvaluate(int32_t inputNumber, const char* name, double coefficient) {
  EngineInstanceState* state = AttachedInstance();
  if (OutsideRun(state)) return kStatusOk;
  // Written as a negated comparison so that a NaN, which fails every comparison, is refused too;
  // fabs(c) > 1 would let it through.
  if (!(std::fabs(coefficient) <= 1)) return kStatusInvalidDep;
  int32_t groupIndex = -1;
  if (!name) return kStatusParameterError;
  if (int16_t status =
          functionlist::FindOrAddCorrelationGroup(*state, name, functionlist::kLookUpOnly, inputNumber, groupIndex))
    return status;
  // Column 1 is the dependent side of the pair; this is the only caller that hands on a
  // coefficient of its own.
  return CorrelationGroupSample(*state, CorrelationKind::DepC, inputNumber, groupIndex, coefficient, 1);
}

// Each freed handle is set to 0 in the table, which is what makes CorrelationGroupSample and
// OrderOf create new ones later. Without an attached instance nothing happens.
void FreeDepcMemory(int16_t keep) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return;
  if (CorrelationGroup* groups = LockGroupTable(*state)) {
    for (int32_t g = 0; g < state->correlationGroupCount; ++g) {
      CorrelationGroup& group = groups[g];
      if (keep == 0) {
        group.name[0] = '\0';
        group.memberIds = FreeBlock(group.memberIds);
        group.memberCount = 0;
      } else if (auto* ids = LockSharedBlock<uint32_t>(group.memberIds)) {
        // The flags are needed because the samples are freed below: without them, an evaluation in
        // the middle of a block would read zeros from the newly allocated, zero-filled one.
        for (int32_t m = 0; m < group.memberCount; ++m) ids[m] |= kRegenerateMember;
      }
      group.samplesHandle = FreeBlock(group.samplesHandle);
      group.orderHandle = FreeOrder(group.orderHandle);
    }
  }
  if (keep == 0) {
    state->correlationGroupCount = 0;
    // The map holds indexes of groups that are now forgotten, so it has to go with them.
    FreeInputMap(*state);
  }
}

}  // namespace vxk::correlation

namespace vxk {

// Makes every member draw anew at its next evaluation. Unlike FreeDepcMemory with a keep other
// than 0, it leaves the sample blocks allocated, to be overwritten in place, and it works on the
// state it is given.
void MarkCorrelationGroupsForRegeneration(EngineInstanceState& state) {
  auto* groups = LockSharedBlock<functionlist::CorrelationGroup>(state.correlationGroupTable);
  if (!groups) return;
  for (int32_t g = 0; g < state.correlationGroupCount; ++g) {
    if (auto* ids = LockSharedBlock<uint32_t>(groups[g].memberIds))
      for (int32_t m = 0; m < groups[g].memberCount; ++m) ids[m] |= functionlist::kRegenerateMember;
    // Without the old order, the next pass of the group starts from an empty one made by OrderOf.
    groups[g].orderHandle = correlation::FreeOrder(groups[g].orderHandle);
  }
}

// The argument is not used: FreeDepcMemory works on the attached instance, and 0 makes it forget
// the groups as well as free their blocks.
void FreeCorrelationGroupMemory(EngineInstanceState&) { correlation::FreeDepcMemory(0); }

}  // namespace vxk
