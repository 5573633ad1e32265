/*
 * Keeps lists of texts in shared memory, with one block for the array of handles and one block per
 * text. Reads and writes of an entry find their slot through EntrySlot, which checks the index
 * first. SetTextListCount has to size the list before entries can be set, and it empties the list
 * through FreeTextList before making the new array.
 */
#include "text_lists.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "modelinfo/model_info_blocks.h"
#include "modelinfo_status.h"
#include "shared_blocks.h"

namespace vxk::modelinfo {
namespace {

// The entry's slot, or null for an index outside the count or the array.
CorvMemHandle* EntrySlot(const ListHeader& list, int32_t index) {
  auto* handles = LockSharedBlock<CorvMemHandle>(list.entryArray);
  if (!handles || index < 0 || index >= list.count) return nullptr;
  // The count lives in the header, apart from the array, so the index is also held against the
  // block's real size.
  return static_cast<uint32_t>(index) < SharedBlockSize(list.entryArray) / sizeof(CorvMemHandle) ? &handles[index]
                                                                                                 : nullptr;
}

}  // namespace

CorvMemHandle WriteTextBlock(const std::string& text) {
  CorvMemHandle block = AllocateSharedBlock(static_cast<uint32_t>(text.size() + 1));
  char* bytes = LockSharedBlock<char>(block);
  if (!bytes) {
    block = FreeSharedBlock(block);
    return 0;
  }
  std::memcpy(bytes, text.c_str(), text.size() + 1);
  return block;
}

std::optional<std::string> ReadTextBlock(CorvMemHandle block) {
  const char* bytes = LockSharedBlock<const char>(block);
  // A block that cannot be locked gives an empty span, and the block's size bounds the search, so
  // a missing NUL ends in nullopt.
  std::span<const char> all(bytes, bytes ? SharedBlockSize(block) : 0);
  auto end = std::find(all.begin(), all.end(), '\0');
  if (end == all.end()) return std::nullopt;
  return std::string(all.begin(), end);
}

void FreeTextList(ListHeader& list) {
  list.entryArray = FreeHandleArray(list.entryArray, list.count, Level::Input);  // entries are leaves, as inputs are
  list.count = 0;
}

int16_t SetTextListCount(ListHeader& list, int32_t count) {
  FreeTextList(list);
  std::optional<CorvMemHandle> entries = NewHandleArray(count);
  // The old entries are already freed here, so a failure leaves the list empty.
  if (!entries) return kOutOfMemory;
  list.entryArray = *entries;
  list.count = std::max(count, 0);
  return kOk;
}

int16_t SetTextListEntry(ListHeader& list, int32_t index, const std::string& text) {
  CorvMemHandle* slot = EntrySlot(list, index);
  if (!slot) return kParameterError;
  *slot = FreeSharedBlock(*slot);
  *slot = WriteTextBlock(text);
  return *slot != 0 ? kOk : kOutOfMemory;
}

int16_t GetTextListEntry(const ListHeader& list, int32_t index, std::string& text) {
  CorvMemHandle* slot = EntrySlot(list, index);
  if (!slot) return kParameterError;
  std::optional<std::string> stored = ReadTextBlock(*slot);
  if (!stored) return kOutOfMemory;
  text = std::move(*stored);
  return kOk;
}

}  // namespace vxk::modelinfo
