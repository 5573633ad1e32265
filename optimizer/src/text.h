// Texts handed to callers and compared by name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace gx {

// Copies at most size - 1 characters and a NUL; answers the length copied (0 and nothing written for size < 1).
inline int16_t CopyText(std::string_view text, char* buffer, int32_t size) {
  if (!buffer || size < 1) return 0;
  std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int16_t>(length);
}

inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace gx
