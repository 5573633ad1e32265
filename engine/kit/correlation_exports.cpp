// Correlation definitions of labelled functions by name: named matrices whose columns functions take, and
// pairs of an independent and a dependent function. Each correlated function's definition is applied
// just before its sample, through the engine's correlation entry points.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "correlation_definitions.h"
#include "engine_library.h"
#include "functionlist/correlation_registration.h"
#include "kit_state.h"
#include "shared_blocks.h"
#include "vxk/correlation.h"
#include "vxk/developer_kit.h"

using namespace vxk;
using namespace vxk::kit;

namespace {

// The engine's correlation groups and pairs keep names of at most 256 characters.
constexpr std::size_t kMostGroupNameBytes = functionlist::kCorrelationNameLength - 1;

// Finds `name` in `table` without creating: the record's slot, or the find's status.
int16_t Find(KitNameTable& table, const char* name, int32_t* slot) {
  // The empty creator makes this a pure lookup. On success slot is an index into the table's
  // bucket array, which RecordInSlot turns into the record.
  return correlation::FindInNameTable(CorvMem(), table, name, NameMatch(), {}, slot);
}

// The slot is not checked here, so pass one that Find has just returned with kOk for the same
// table.
template <typename Record>
Record* RecordInSlot(const KitNameTable& table, int32_t slot) {
  return RecordAt<Record>(LockSharedBlock<CorvMemHandle>(table.buckets)[slot]);
}

// Inserts a definition record for `functionName` (which must not have one).
int16_t InsertDefinition(EngineInstanceState& state, const char* functionName, const char* group, int16_t position,
                         CorrelationKind kind, double coefficient) {
  // The record and both text copies are allocated before any is tested, so one failure branch
  // covers all three and hands back whatever was obtained.
  const auto create = [&](CorvMemHandle* slot) {
    const CorvMemHandle record = AllocateSharedBlock(sizeof(KitCorrelationRecord));
    CorvMemHandle texts[] = {CopyTextBlock(functionName), CopyTextBlock(group)};
    auto* definition = RecordAt<KitCorrelationRecord>(record);
    if (definition == nullptr || texts[0] == 0 || texts[1] == 0) {
      CorvMemHandle owned[] = {record, texts[0], texts[1]};
      for (CorvMemHandle& block : owned) block = FreeSharedBlock(block);
      return kOutOfMemory;
    }
    *definition = {texts[0], texts[1], position, static_cast<uint8_t>(kind), coefficient};
    *slot = record;
    // The table slot is written after the record is complete, so a failed allocation leaves no
    // half-filled definition behind it.
    return kOk;
  };
  int32_t slot = 0;
  return correlation::FindInNameTable(CorvMem(), state.kitCorrelationTable, functionName, NameMatch(), create, &slot);
}

// 46 when the function has no definition yet, 50 when it has one, or the find's status.
int16_t NoDefinitionYet(EngineInstanceState& state, const char* functionName) {
  int32_t slot = 0;
  const int16_t code = Find(state.kitCorrelationTable, functionName, &slot);
  // The sense is inverted for the callers: a successful find is the error, and kNotInList is the
  // answer that lets them go on.
  return code == kOk ? kDuplicateDefinition : code;
}

// Marks the function correlated, registering it without argument text when it has not been called yet.
int16_t MarkCorrelated(EngineInstanceState& state, const char* functionName, int32_t* ordinal) {
  // The flag set below is what ApplyCorrelation tests, so a stored definition has no effect until
  // this has run for its function.
  if (int16_t code = FindFunction(state, functionName, true, ordinal); code != kOk) return code;
  KitFunctionRecord* function = FunctionByOrdinal(state, *ordinal);
  if (function == nullptr) return kOutOfMemory;
  function->correlated = 1;
  return kOk;
}

}  // namespace

namespace vxk::kit {

void ApplyCorrelation(EngineInstanceState& state, const char* name, int32_t ordinal) {
  const KitFunctionRecord* function = FunctionByOrdinal(state, ordinal);
  int32_t slot = 0;
  // The flag is tested before the name lookup, so a function that is not correlated costs no table
  // search.
  if (function == nullptr || function->correlated == 0 || Find(state.kitCorrelationTable, name, &slot) != kOk) return;
  const KitCorrelationRecord* definition = RecordInSlot<KitCorrelationRecord>(state.kitCorrelationTable, slot);
  // The copy gives the lookups and entry points below a zero-terminated name held in local memory.
  const std::string group(TextOf(definition->group));
  const int32_t instance = state.instanceHandle;
  const auto input = static_cast<int16_t>(ordinal);
  switch (definition->kind) {
    case kMatrixColumn: {
      int32_t matrixSlot = 0;
      // Without its matrix the function gets no correlation call at all, and its sample is then
      // drawn uncorrelated.
      if (Find(state.kitMatrixTable, group.c_str(), &matrixSlot) != kOk) return;
      const KitMatrixRecord* matrix = RecordInSlot<KitMatrixRecord>(state.kitMatrixTable, matrixSlot);
      const auto n = static_cast<std::size_t>(matrix->order);
      // Corrmat takes one contiguous block, the array header followed directly by the n * n
      // doubles. For n = 3 that is the header plus 72 bytes.
      std::vector<unsigned char> copy(sizeof(FloatingPointArray) + n * n * sizeof(double));
      auto* array = reinterpret_cast<FloatingPointArray*>(copy.data());
      array->rows = array->columns = static_cast<uint16_t>(n);
      if (const auto* values = LockSharedBlock<double>(matrix->values))
        std::memcpy(copy.data() + sizeof(FloatingPointArray), values, n * n * sizeof(double));
      // The position was stored by VDK_CorrmatVar already counted from 1, whatever base index the
      // kit program uses.
      Corrmat(instance, input, array, definition->position);
      break;
    }
    case kIndependent: Indep(instance, input, group.c_str()); break;
    case kDependent: Dep(instance, input, group.c_str(), definition->coefficient); break;
  }
}

}  // namespace vxk::kit

// Checks and completes the matrix in the caller's own array, then stores a shared copy under its
// name. Values filled in stay in that array even when a later element makes the call return
// kBadMatrix.
int16_t VDK_Corrmat(const char* matrixName, int16_t n, double* matrix) {
  EngineInstanceState* state = Instance();
  // The bounded length reads at most one byte past the limit: a name of 256 characters passes and
  // one of 257 is refused.
  if (state == nullptr || matrixName == nullptr || strnlen(matrixName, kMostGroupNameBytes + 1) > kMostGroupNameBytes ||
      n < 1 || matrix == nullptr)
    return kParameterError;
  const auto at = [&](int i, int j) -> double& { return matrix[i * n + j]; };
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      double& a = at(i, j);
      double& b = at(j, i);
      if (a == b) continue;
      // Two different nonzero values contradict each other. With 0.5 on one side and 0 on the
      // other, the line below writes 0.5 to both.
      if (a != 0 && b != 0) return kBadMatrix;
      a = b = (a != 0 ? a : b);  // a coefficient given in one triangle only
    }
    // A zero on the diagonal counts as left out and becomes 1; anything other than 0 or 1 is
    // refused.
    if (at(i, i) != 0 && at(i, i) != 1) return kBadMatrix;
    at(i, i) = 1;
  }
  int32_t slot = 0;
  // A name can be defined once. A second definition is refused even when its values are identical,
  // so kNotInList is the one result that continues.
  if (int16_t code = Find(state->kitMatrixTable, matrixName, &slot); code != kNotInList)
    return code == kOk ? kDuplicateMatrix : code;
  const auto bytes = static_cast<std::size_t>(n) * n * sizeof(double);
  const auto create = [&](CorvMemHandle* at) {
    const CorvMemHandle record = AllocateSharedBlock(sizeof(KitMatrixRecord));
    CorvMemHandle blocks[] = {CopyTextBlock(matrixName), AllocateSharedBlock(static_cast<uint32_t>(bytes))};
    auto* stored = RecordAt<KitMatrixRecord>(record);
    auto* values = LockSharedBlock<double>(blocks[1]);
    if (stored == nullptr || blocks[0] == 0 || values == nullptr) {
      CorvMemHandle owned[] = {record, blocks[0], blocks[1]};
      for (CorvMemHandle& block : owned) block = FreeSharedBlock(block);
      return kOutOfMemory;
    }
    // This runs after the checks above, so the stored matrix is symmetric with a unit diagonal, as
    // ApplyCorrelation later passes it on.
    std::memcpy(values, matrix, bytes);
    *stored = {blocks[0], n, blocks[1]};
    *at = record;
    return kOk;
  };
  return correlation::FindInNameTable(CorvMem(), state->kitMatrixTable, matrixName, NameMatch(), create, &slot);
}

// Ties a function to one column of a matrix that must already be defined. The function must have
// neither a definition nor an entry in the function list yet.
int16_t VDK_CorrmatVar(const char* functionName, const char* matrixName, int16_t position) {
  EngineInstanceState* state = Instance();
  if (state == nullptr || !NameFits(functionName) || !NameFits(matrixName)) return kParameterError;
  // Converts from the kit's base index to a column counted from 1: with base 0, position 0 gives
  // column 1; with base 1, position 1 does.
  const int32_t column = position - Kit().baseIndex + 1;
  int32_t slot = 0;
  if (Find(state->kitMatrixTable, matrixName, &slot) != kOk) return kMatrixNotDefined;
  const KitMatrixRecord* matrix = RecordInSlot<KitMatrixRecord>(state->kitMatrixTable, slot);
  if (column < 1 || column > matrix->order) return kInvalidColumn;
  if (int16_t code = NoDefinitionYet(*state, functionName); code != kNotInList) return code;
  if (int16_t code = InsertDefinition(*state, functionName, matrixName, static_cast<int16_t>(column), kMatrixColumn, 0);
      code != kOk)
    return code;
  int32_t ordinal = 0;
  // The false argument looks the function up without registering it; MarkCorrelated does that next
  // and supplies the ordinal that the group registration needs.
  if (int16_t code = FindFunction(*state, functionName, false, &ordinal); code != kNotInList)
    return code == kOk ? kDuplicateDefinition : code;  // already sampled in this run
  if (int16_t code = MarkCorrelated(*state, functionName, &ordinal); code != kOk) return code;
  int32_t group = 0;
  functionlist::FindOrAddCorrelationGroup(*state, matrixName, functionlist::kRegisterMember, ordinal, group);
  return kOk;
}

// Expresses a pair as a 2 x 2 matrix: c = 0.7 gives rows (1, 0.7) and (0.7, 1), with the
// independent function in column 1 and the dependent one in column 2. The counter gives each call
// a new matrix name.
int16_t VDK_Depc(const char* independentName, const char* dependentName, double c) {
  const std::string name = "DepcToCorrmat " + std::to_string(++Kit().depcMatrixCounter);
  double matrix[] = {1, c, c, 1};
  if (int16_t code = VDK_Corrmat(name.c_str(), 2, matrix); code != kOk) return code;
  const int16_t base = Kit().baseIndex;
  if (int16_t code = VDK_CorrmatVar(independentName, name.c_str(), base); code != kOk) return code;
  // Positions are passed in the current base, so base + 1 comes out as column 2 whether counting
  // starts at 0 or 1.
  return VDK_CorrmatVar(dependentName, name.c_str(), static_cast<int16_t>(base + 1));
}

// Links two functions through a shared pair name instead of a matrix. Unlike VDK_CorrmatVar, it
// accepts functions that are already registered.
int16_t VDK_Dep(const char* independentName, const char* dependentName, double c) {
  EngineInstanceState* state = Instance();
  if (state == nullptr || !NameFits(independentName) || !NameFits(dependentName)) return kParameterError;
  // Both names are checked before either definition is inserted, so a clash on the second name
  // does not leave the first one defined.
  for (const char* name : {independentName, dependentName})
    if (int16_t code = NoDefinitionYet(*state, name); code != kNotInList) return code;
  const std::string pair = "(In)dep " + std::to_string(++Kit().depPairCounter);
  // Position and coefficient are 0 here because ApplyCorrelation reads neither for an independent
  // function; c goes into the dependent record.
  if (int16_t code = InsertDefinition(*state, independentName, pair.c_str(), 0, kIndependent, 0); code != kOk)
    return code;
  if (int16_t code = InsertDefinition(*state, dependentName, pair.c_str(), 0, kDependent, c); code != kOk) return code;
  int32_t ordinal = 0;
  // Marking follows both inserts, so neither function is flagged as correlated while its partner's
  // definition is still missing.
  for (const char* name : {independentName, dependentName})
    if (int16_t code = MarkCorrelated(*state, name, &ordinal); code != kOk) return code;
  return kOk;
}

VDK_CAPITALS(VDK_Corrmat, VDK_CORRMAT)
VDK_CAPITALS(VDK_CorrmatVar, VDK_CORRMATVAR)
VDK_CAPITALS(VDK_Dep, VDK_DEP)
VDK_CAPITALS(VDK_Depc, VDK_DEPC)
