// Comparisons of formula text that ignore the case of ASCII letters (never the process locale).
#pragma once

#include <algorithm>
#include <string_view>

namespace vxk::parser {

// Bytes outside A to Z, including those above 127, come back unchanged.
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

inline bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

inline bool ContainsIgnoreCase(std::string_view text, std::string_view word) {
  const auto hit = std::search(text.begin(), text.end(), word.begin(), word.end(),
                               [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
  // For an empty word the search returns the beginning, which in an empty text is also the end;
  // the second test still reports a match.
  return hit != text.end() || word.empty();
}

}  // namespace vxk::parser
