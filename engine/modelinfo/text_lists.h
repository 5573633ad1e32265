// A list of texts in shared blocks: a header {count, entry array} in the instance record whose array holds
// one handle per entry, each of one NUL-terminated text (0 while unset). Statuses as in vxk/model_info.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "instance_state.h"

namespace vxk::modelinfo {

// A block holding one NUL-terminated text: made (0 when it cannot be allocated) and read (nullopt for 0 or
// a block without a NUL).
CorvMemHandle WriteTextBlock(const std::string& text);
std::optional<std::string> ReadTextBlock(CorvMemHandle block);

// Frees every entry and the array; the list is then empty.
void FreeTextList(ListHeader& list);
// Empties the list and gives it count unset entries (none below 1).
int16_t SetTextListCount(ListHeader& list, int32_t count);
// Replaces an entry: 1 for an index outside the list, 12 when the text cannot be stored (the entry is then
// unset). Callers hold texts to the length limit.
int16_t SetTextListEntry(ListHeader& list, int32_t index, const std::string& text);
// 1 for an index outside the list, 12 for an unset entry.
int16_t GetTextListEntry(const ListHeader& list, int32_t index, std::string& text);

}  // namespace vxk::modelinfo
