// The instance's two correlation tables in the shared sub-heap: one pair record per VexaIndep/VexaDep name
// and one group record per correlation matrix or VexaIndepC name. Group members' samples and lists live in
// private blocks of the spreadsheet process; their handles stand in the shared record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instance_state.h"

namespace vxk::correlation {

inline constexpr std::size_t kCorrelationNameLength = 257;
inline constexpr uint32_t kRegenerateBit = 0x80000000u;  // in a member id: make its samples before use

#pragma pack(push, 1)
struct CorrelationPair {
  float indepUniform;        // the independent input's uniform of this iteration
  float depUniform;          // the uniform of the latest dependent input of this iteration
  int32_t indepInputNumber;  // -1 in a new record
  int32_t indepCount;        // independent registrations (0 at every iteration start)
  uint8_t drawn;             // indepUniform drawn in this iteration
  char name[kCorrelationNameLength];
};
static_assert(sizeof(CorrelationPair) == 274);

struct CorrelationGroup {
  int16_t size;                // -1 new; -2 a pair group; n for a matrix group
  int32_t memberCount;
  CorvMemHandle samplesHandle; // memberCount x strataCount floats, member-major (private)
  CorvMemHandle orderHandle;   // the kept order of the correlation pass: an id of this process's table
  CorvMemHandle memberIds;     // memberCount int32 input numbers, kRegenerateBit as flag (private)
  char name[kCorrelationNameLength];
  uint8_t cancelled;           // the user refused to repair the group's matrix
};
static_assert(sizeof(CorrelationGroup) == 276);
#pragma pack(pop)

// The first record of a table, or null when its block cannot be reached (status 3 for the caller).
CorrelationPair* LockPairTable(const EngineInstanceState& state);
CorrelationGroup* LockGroupTable(const EngineInstanceState& state);

// A record's name, as far as its terminator.
std::string_view RecordName(const char (&name)[kCorrelationNameLength]);

}  // namespace vxk::correlation
