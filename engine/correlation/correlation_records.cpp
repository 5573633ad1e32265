/*
 * Gives typed access to the two shared correlation tables by locking the block behind each handle,
 * and reads record names without running past their fixed array.
 */
#include "correlation/correlation_records.h"

#include <cstring>

#include "shared_blocks.h"

namespace vxk::correlation {

CorrelationPair* LockPairTable(const EngineInstanceState& state) {
  return LockSharedBlock<CorrelationPair>(state.correlationPairTable);
}

CorrelationGroup* LockGroupTable(const EngineInstanceState& state) {
  return LockSharedBlock<CorrelationGroup>(state.correlationGroupTable);
}

std::string_view RecordName(const char (&name)[kCorrelationNameLength]) {
  return {name, strnlen(name, kCorrelationNameLength)};
}

}  // namespace vxk::correlation
