// What every part of the developer's kit shares: the attached instance, this process's kit values, the
// records of the kit's containers with their name rules, and the waits for the results program.
#pragma once

#include <cstdint>
#include <string_view>

#include "correlation/kit_name_tables.h"
#include "instance_state.h"

// Exports every kit entry a second time under its name in capitals.
#define VDK_CAPITALS(name, capitals) \
  extern "C" __attribute__((visibility("default"), alias(#name))) decltype(name) capitals;

namespace vxk::kit {

inline constexpr int16_t kOk = 0;
inline constexpr int16_t kParameterError = 1;
inline constexpr int16_t kOutOfMemory = 12;
inline constexpr int16_t kInvalidColumn = 35;
inline constexpr int16_t kBadMatrix = 37;
inline constexpr int16_t kFunctionNotDefined = 41;
inline constexpr int16_t kOutputNotDefined = 42;
inline constexpr int16_t kDuplicateOutput = 43;
inline constexpr int16_t kCancelled = 44;
inline constexpr int16_t kNotInList = 46;
inline constexpr int16_t kListFull = 47;
inline constexpr int16_t kDuplicateMatrix = 48;
inline constexpr int16_t kMatrixNotDefined = 49;
inline constexpr int16_t kDuplicateDefinition = 50;
inline constexpr int16_t kAutoStopped = 51;

// The longest name the kit keeps: its hashed tables' complemented-key buffer holds 1,024 bytes.
inline constexpr std::size_t kMostNameBytes = 1023;

// This process's values of the kit.
struct KitProcessValues {
  int16_t baseIndex = 1;
  int16_t handshakeCopy = 0;
  int32_t runCancelled = 0;
  int32_t lastRealTimeIteration = 0;
  int32_t lastOutputCellCount = 0;
  int32_t depcMatrixCounter = 0;
  int16_t depPairCounter = 0;
};
KitProcessValues& Kit();

// The instance this process attached to, or null.
EngineInstanceState* Instance();
int32_t InstanceHandle();

// True for a name the kit can keep: not null and at most kMostNameBytes bytes.
bool NameFits(const char* name);

#pragma pack(push, 1)
struct KitOutputRecord {
  CorvMemHandle name;
  CorvMemHandle rangeName;
  int32_t values;  // index of the values address in this process's table (a shared record holds no address)
  int32_t cells;
};
struct KitFunctionRecord {
  CorvMemHandle name;
  CorvMemHandle argumentText;
  uint8_t kind;
  uint8_t correlated;
};
struct KitMatrixRecord {
  CorvMemHandle name;
  int32_t order;
  CorvMemHandle values;
};
struct KitCorrelationRecord {
  CorvMemHandle name;
  CorvMemHandle group;
  int16_t position;
  uint8_t kind;
  double coefficient;
};
#pragma pack(pop)
static_assert(sizeof(KitOutputRecord) == 16);
static_assert(sizeof(KitFunctionRecord) == 10);
static_assert(sizeof(KitMatrixRecord) == 12);
static_assert(sizeof(KitCorrelationRecord) == 19);

enum CorrelationKind : uint8_t { kMatrixColumn = 0, kIndependent = 1, kDependent = 2 };

// The record behind a handle of a container, null for 0.
template <typename Record>
Record* RecordAt(CorvMemHandle handle);

// A text block of the shared sub-heap: the text and its NUL. 0 when it cannot be had.
CorvMemHandle CopyTextBlock(std::string_view text);
// The text of a block, empty for 0.
std::string_view TextOf(CorvMemHandle handle);

// The kit's name rule: the record's name text equals the key without regard to the case of A to Z (a
// record without a name text matches the empty key). Every record type starts with its name handle.
correlation::KitMatch NameMatch();

// Frees the blocks a record owns.
void CleanUpOutput(CorvMemHandle record);
void CleanUpFunction(CorvMemHandle record);
void CleanUpMatrix(CorvMemHandle record);
void CleanUpCorrelation(CorvMemHandle record);

// Empties the three name tables (giving them `functions`, 8,192 and `functions` names of room; 0 leaves
// them without slots).
void SetUpKitTables(EngineInstanceState& state, int32_t functions);
// Empties the output list, freeing each record's texts.
void ClearOutputList(EngineInstanceState& state);

// The values address of an output record in this process (the kit program's array), null when none.
double* OutputValues(const KitOutputRecord& record);
int32_t RememberOutputValues(double* values);

// The record of labelled function `ordinal` (its registration number), null when there is none.
KitFunctionRecord* FunctionByOrdinal(EngineInstanceState& state, int32_t ordinal);
// Finds the labelled function `name`, creating it (without argument text) when `create` and it is missing.
// Status as the table find; *ordinal its registration number.
int16_t FindFunction(EngineInstanceState& state, const char* name, bool create, int32_t* ordinal);

// How long the kit waits for the results program at each handshake: KESTRA.INI [VEXA DEFAULTS]
// ResultsProgramWait in milliseconds, 10,000 when it is not set or not positive.
uint32_t ResultsProgramWaitMs();

}  // namespace vxk::kit
