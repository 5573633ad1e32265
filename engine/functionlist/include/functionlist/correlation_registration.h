// Registration of correlation functions met by the substitution: the pair and group tables of the instance,
// as far as the substitution fills and checks them. The evaluation of the correlation functions during a run
// reads the same records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instance_state.h"

namespace vxk::functionlist {

inline constexpr std::size_t kCorrelationNameLength = 257;  // 256 characters and the zero byte

#pragma pack(push, 1)
// One VexaIndep/VexaDep name.
struct CorrelationPair {
  float indepUniform;
  float depUniform;
  int32_t indepInputNumber;  // -1 in a new record
  int32_t indepCount;        // independent registrations counted
  uint8_t drawn;
  char name[kCorrelationNameLength];  // compared exactly
};

// One correlation matrix or VexaIndepC name.
struct CorrelationGroup {
  int16_t size;  // -1 in a new record
  int32_t memberCount;
  CorvMemHandle samplesHandle;
  CorvMemHandle orderHandle;
  CorvMemHandle memberIds;  // private block of memberCount int32 input numbers; bit 31: regenerate
  char name[kCorrelationNameLength];
  uint8_t cancelled;
};
#pragma pack(pop)

static_assert(sizeof(CorrelationPair) == 274);
static_assert(offsetof(CorrelationPair, indepInputNumber) == 8);
static_assert(offsetof(CorrelationPair, drawn) == 16);
static_assert(offsetof(CorrelationPair, name) == 17);
static_assert(sizeof(CorrelationGroup) == 276);
static_assert(offsetof(CorrelationGroup, memberCount) == 2);
static_assert(offsetof(CorrelationGroup, memberIds) == 14);
static_assert(offsetof(CorrelationGroup, name) == 18);
static_assert(offsetof(CorrelationGroup, cancelled) == 275);

inline constexpr uint32_t kRegenerateMember = 0x80000000u;

enum PairKind { kIndependentInput = 0, kDependentInput = 1 };
enum GroupMode { kRegisterMember = 0, kLookUpOnly = 1 };

// Finds the pair `name` or appends it; kind 0 counts an independent registration of `inputNumber`. Status
// 0 with the record's index, 1 for a name longer than 256 characters, 3 when the table cannot be locked,
// 12 when it cannot grow.
int16_t FindOrAddCorrelationPair(EngineInstanceState& state, std::string_view name, PairKind kind, int32_t inputNumber,
                                 int32_t& index);

// Finds the group `name`; mode 1 only looks (18 when it is not there), any other mode appends the group
// when needed and `inputNumber` to its members. Statuses as above.
int16_t FindOrAddCorrelationGroup(EngineInstanceState& state, std::string_view name, GroupMode mode,
                                  int32_t inputNumber, int32_t& index);

// The end-of-run check of the pairs: 20 when a name has several independent inputs, else 17 when one has
// none, else 0; 3 when the table cannot be locked.
int16_t CheckCorrelationPairs(const EngineInstanceState& state);

}  // namespace vxk::functionlist
