// The rule every text of the model information, the lists and the simulation names follows.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include <vexa/win/windows1252.h>

#include "vxk/model_info.h"

namespace vxk::modelinfo {

// A text is stored only when its serialised form can carry it, so a caller buffer of
// VXK_MODEL_INFO_TEXT_BUFFER bytes holds every text that is copied out.
inline bool TextFits(std::string_view utf8) { return vexa::win::windows1252Length(utf8) <= VXK_MODEL_INFO_TEXT_CHARS; }

// Copies a stored text with its NUL into a caller's buffer; a null buffer is skipped.
inline void CopyOut(const std::string& text, char* buffer) {
  if (buffer) std::memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // namespace vxk::modelinfo
