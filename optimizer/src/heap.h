// The shared heap: guarded blocks in up to 256 named heap arrays, named by 32-bit handles that every
// attached process can turn into an address of its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared_section.h"

namespace gx {

using GxHeapHandle = uint32_t;

inline constexpr uint32_t kPlainBlock = 2;
inline constexpr uint32_t kZeroFilledBlock = 66;  // bit 0x40 zero-fills

// Called under the library lock at process attach and detach. Attach fails when the heap mutex cannot be had.
bool AttachHeap(GxSharedSection& shared);
void DetachHeap();

// A handle of a new block of n bytes, or 0.
GxHeapHandle GxMemAlloc(uint32_t flags, uint32_t n);
// 0, or the handle itself when its heap array cannot be reached.
GxHeapHandle GxMemFree(GxHeapHandle handle);
// The block's data in this process, or null.
void* GxMemLock(GxHeapHandle handle);
int GxMemUnlock(GxHeapHandle handle);
// A new block of n bytes holding the old data (the old handle is then invalid), or 0 with the old one kept.
GxHeapHandle GxMemReAlloc(GxHeapHandle handle, uint32_t n, uint32_t flags);
// The caller bytes of a block (0 when it cannot be reached).
uint32_t GxMemSize(GxHeapHandle handle);
// The process's scratch block grown to at least n bytes; null when it cannot grow.
void* GrowScratchBlock(uint32_t n);

template <typename T>
T* Lock(GxHeapHandle handle) {
  return static_cast<T*>(GxMemLock(handle));
}

// NUL-terminated texts in blocks of their own: a copy of `text` (0 when out of memory), and the text of a
// handle ("" for 0).
GxHeapHandle NewText(std::string_view text);
const char* TextOf(GxHeapHandle handle);

}  // namespace gx
