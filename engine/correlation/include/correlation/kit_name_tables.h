// The developer's kit's containers in the shared sub-heap: a growable list of record handles searched from
// the front (outputs), and open-addressing tables keyed by name with double hashing whose two probes are
// CRC-32 values (labelled functions, correlation matrices and definitions). Each record is one block; a
// container holds its handle. The allocator is passed in, so that these work on any process's binding.
#pragma once

#include <cstdint>
#include <functional>

#include "engine_library.h"
#include "instance_state.h"

namespace vxk::correlation {

// True when the record's name equals the key.
using KitMatch = std::function<bool(const char* key, CorvMemHandle record)>;
// Makes a record, stores its handle in *slot and returns 0, or returns an engine error code.
using KitCreate = std::function<int16_t(CorvMemHandle* slot)>;
// Frees the blocks a record owns (not the record itself).
using KitCleanup = std::function<void(CorvMemHandle record)>;

// Frees every record (after its clean-up, when given) and the array; capacity keeps its value.
int16_t ClearHandleList(const CorvMemFunctions& memory, KitHandleList& list, const KitCleanup& cleanup);

// The index of the first record that matches; without a match, a record appended by `create` (may be
// empty). 0, 46 not found, 12 out of memory, or create's code (the list then unchanged).
int16_t FindInHandleList(const CorvMemFunctions& memory, KitHandleList& list, const char* key, const KitMatch& match,
                         const KitCreate& create, int32_t* index);

// Empties the table (clean-up and free of every record) and, for n > 0, gives it a prime number of slots
// below 2 n (1 for n = 1). 0, or 12 when its blocks cannot be had (the table then has no slots).
int16_t SetUpNameTable(const CorvMemFunctions& memory, KitNameTable& table, int32_t n, const KitCleanup& cleanup);

// The slot of the record whose name matches, or of a record made by `create` (may be empty) in the first
// empty slot of the key's probe path. 0; 46 not found; 47 no empty slot on the path (a table without
// slots included); create's code (the table then unchanged).
int16_t FindInNameTable(const CorvMemFunctions& memory, KitNameTable& table, const char* key, const KitMatch& match,
                        const KitCreate& create, int32_t* slot);

// The key's two probes: the CRC-32 of its bytes, and that of its complemented bytes up to the first byte
// that complements to 0, both over the key with A to Z in lower case.
struct KeyHashes {
  uint32_t first;
  uint32_t second;
};
KeyHashes HashKey(const char* key);

}  // namespace vxk::correlation
