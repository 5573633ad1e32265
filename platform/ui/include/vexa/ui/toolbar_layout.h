// The toolbar layout as bytes and as a file: every band (kind, caption, visibility, docking, width, tools in
// order) and every tool of the collection with its state, so that a loaded layout gives back the toolbar as it
// was saved. Saving the same model twice gives the same bytes, and a loaded layout saves to the bytes it was
// loaded from.
//
// Layout, version 2 (little-endian, no padding; a text is a u16 byte count and that many UTF-8 bytes):
//   magic "VXTB" (4 bytes), version u16 = 2
//   tool count u16, then per tool:
//     name, id i32, kind u8 (0 button, 1 combo, 2 edit, 3 label),
//     flags u8 (bit 0 enabled, 1 checked, 2 visible, 3 begins a group; other bits 0),
//     caption, tip, picture, sub-band, text, list index i32, list count u16, that many texts,
//     tag i32, shortcut
//   band count u16, then per band:
//     name, kind u8 (0 menu bar, 1 toolbar, 2 menu, 3 pop-up), caption, visible u8 (0 or 1),
//     dock area u8 (0 top, 1 bottom, 2 left, 3 right), dock offset i32, width i32,
//     tool count u16, that many tool names
// Nothing follows the last band. Version 1, written before tools had a tag and a shortcut, lacks the last two
// fields of a tool and is still read (tag 0, no shortcut). A reader refuses anything else: another magic or version, a value out of its
// range, a band naming an unknown tool, a name used twice, a list index outside its list, short or trailing bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "vexa/ui/toolbar_model.h"

namespace vexa::ui {

inline constexpr uint16_t kToolbarLayoutVersion = 2;
// A layout file larger than this is refused unread.
inline constexpr std::size_t kMaxToolbarLayoutBytes = 4 << 20;

// Empty when a text or a count does not fit its field.
std::vector<std::byte> saveToolbarLayout(const ToolbarModel& model);
// Replaces the model's bands and tools; false, and the model unchanged, when the bytes are not a layout.
bool loadToolbarLayout(ToolbarModel& model, const std::vector<std::byte>& bytes);

// The file is written beside the target and renamed over it, so a failed save keeps the old file.
bool saveToolbarLayoutFile(const ToolbarModel& model, const std::filesystem::path& file);
bool loadToolbarLayoutFile(ToolbarModel& model, const std::filesystem::path& file);

}  // namespace vexa::ui
