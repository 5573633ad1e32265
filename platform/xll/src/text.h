// Text helpers of the XLL layer. Names, sheet names and macro names compare ASCII-case-insensitively.
#pragma once

#include <string>
#include <string_view>

namespace vexa::xll {

// Bytes outside a-z come back unchanged whatever the locale, so the bytes of a multi-byte UTF-8
// character have to match exactly.
inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

inline bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  // The size test must come first: without it a shorter text would be compared as a whole.
  return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

inline bool endsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

inline std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Excel's wildcards: '*' any run, '?' one character, '~' takes the next one literally; case ignored.
inline bool wildcardMatch(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // Tries each split, from '*' taking nothing to '*' taking all; i == text.size() is included so
    // that "A*" matches "a".
    for (size_t i = 0; i <= text.size(); ++i)
      if (wildcardMatch(pattern.substr(1), text.substr(i))) return true;
    return false;
  }
  if (text.empty()) return false;
  // Dropping '~' skips the '?' test and falls through to the literal comparison, so "~?" matches
  // only "?". A '~' that ends the pattern has nothing to escape and stands for itself.
  if (pattern.front() == '~' && pattern.size() > 1)
    pattern.remove_prefix(1);
  else if (pattern.front() == '?')
    return wildcardMatch(pattern.substr(1), text.substr(1));
  return upperAscii(pattern.front()) == upperAscii(text.front()) && wildcardMatch(pattern.substr(1), text.substr(1));
}

}  // namespace vexa::xll
