// The range exchange (KestraSetNumRanges, KestraDefineRangeAddr, KestraGetSetRange): what its callers and
// tests may ask of it besides the exports.
#pragma once

#include <cstdint>

namespace kestra {

// Whether the set writes cell by cell (true) or in blocks at present.
bool RangeExchangeWritesCellByCell(int setIndex);

// The millisecond tick count that times the write measurement; null restores the system's.
using TickSource = uint32_t (*)();
void SetRangeExchangeTickSource(TickSource source);

}  // namespace kestra
