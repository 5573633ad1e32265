// Windows-1252, the single-byte text of the engine's streams, and UTF-8, the text in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vxk::modelinfo {

// One byte per character; a character that Windows-1252 lacks (or a byte that is not UTF-8) becomes '?'.
std::string Utf8ToWindows1252(std::string_view utf8);
// Every byte becomes its character; the five bytes without one become the control characters of the same
// number, so that a text read and written again keeps its bytes.
std::string Windows1252ToUtf8(std::string_view text);
// The number of characters of a UTF-8 text: its length once in Windows-1252.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace vxk::modelinfo
