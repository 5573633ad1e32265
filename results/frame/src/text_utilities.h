// Text helpers used throughout the results program. Positions are character positions; comparisons are
// exact. The helpers that take the text by reference change it and return the changed text as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vxkrslts {

// The text before the first delimiter, the text keeping what follows it; an empty result (and the text
// unchanged) when the delimiter does not occur. Range member lists ("3#4#5#") are consumed this way.
std::string SplitHead(std::string& text, char delimiter);

// Removes every occurrence of the character.
std::string RemoveChar(std::string& text, char character);

// Replaces every occurrence of `find`, searching on directly behind each inserted text (so neither the
// inserted text is searched again nor an occurrence right after a replaced one is missed).
std::string ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);

// The number of the text (read with "." as the point; no number gives 0) with at most `decimals` decimals,
// no trailing zeros, no leading zero before the separator, and "0" for zero.
std::string FormatDecimals(int16_t decimals, std::string_view number, std::string_view decimalSeparator);

// Replaces every occurrence of the single-byte (Windows-1252) character `code` by `replacement`, keeping
// the number of characters.
std::string ReplaceCharacter(std::string& text, int16_t code, int16_t replacement);

}  // namespace vxkrslts
