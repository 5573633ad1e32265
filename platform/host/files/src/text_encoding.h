// UTF-8 checks and conversions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::files {

bool isValidUtf8(std::string_view text);
void appendUtf8(std::string& out, uint32_t codePoint);

}  // namespace vexa::files
