// The set of texts the precedent walk keeps: texts in the order they were added, each with a 16-bit tag,
// and an index sorted by text for the membership test. Texts that differ only in case are one text. One set
// per process, used on the spreadsheet's thread by one walk at a time.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

// Room for texts grows in steps of these sizes.
inline constexpr uint16_t kStringSetEntryStep = 256;
inline constexpr int32_t kStringSetStorageStep = 16384;

// An empty set: 0, or 12 when memory cannot be had (the set is then released).
int16_t StringSetInit();
// Adds the text unless an equal one is there: 0 (also when it was there), or 12 when memory runs out or the
// set already holds 65535 texts; after 12 the set is released.
int16_t StringSetAdd(const char* text, uint16_t tag);
// True when an equal text is held; `position` is its place in sorted order, or where it would go.
bool StringSetFind(const char* text, uint32_t* position);
uint16_t StringSetCount();
// The index-th text in order of addition, and its tag when `tag` is not null; an index outside the set gives
// an empty text and leaves the tag alone.
std::string StringSetGet(uint32_t index, uint16_t* tag);
void StringSetFree();

// For tests: the room for entries and text, and the insertion number at sorted place j.
uint16_t StringSetCapacity();
int32_t StringSetStorageSize();
uint32_t StringSetSortedEntry(uint32_t j);

}  // namespace kestra
