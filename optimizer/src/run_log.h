// The run log of a population: a header file (fixed header, names, index) and "<name>.Records" (one record
// per stored result), bounded by MaxLogFileSize, after which it recycles the slots of results that were
// not new bests, then keeps the most recent new bests.
#pragma once

#include <cstdint>

namespace gx {

struct Population;

// At every run start of a population with a log name and when the name is set: 0, or -47 when the
// header could not be written (both files are then deleted). Files that cannot be created are skipped.
int16_t CreateRunLog(const Population& pop);
// After every returned result: the organism to evaluate, its result and the caller's extra data.
int16_t WriteRunLogRecord(const Population& pop, const void* extra, bool newBest);

}  // namespace gx
