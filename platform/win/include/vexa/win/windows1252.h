// Windows-1252, the single-byte text of the spreadsheet's functions (CHAR, CODE), of the suite's byte
// streams and of files from Windows programs, and UTF-8, the text in memory. The five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are the control characters of the same number both ways, as
// Windows and the spreadsheet convert them, so that every byte survives a text read and written again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vexa/win/export.h"

namespace vexa::win {

VEXA_WIN_API char32_t windows1252Character(unsigned char byte);
// '?' for a character the code page lacks.
VEXA_WIN_API unsigned char windows1252Byte(char32_t character);

// One byte per character; a character the code page lacks (or a byte that is not UTF-8) becomes '?'.
VEXA_WIN_API std::string utf8ToWindows1252(std::string_view utf8);
VEXA_WIN_API std::string windows1252ToUtf8(std::string_view text);
// The number of characters of a UTF-8 text: its length in Windows-1252.
VEXA_WIN_API std::size_t windows1252Length(std::string_view utf8);

}  // namespace vexa::win
