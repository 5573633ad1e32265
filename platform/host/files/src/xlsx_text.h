// Texts in .xlsx parts: characters that XML cannot carry are written as "_xHHHH_".
#pragma once

#include <string>
#include <string_view>

namespace vexa::files {

std::string decodeXlsxText(std::string_view text);
// Escapes control characters (other than tab and line feed) and literal "_xHHHH_" runs.
std::string encodeXlsxText(std::string_view text);

// Text and attribute values with XML's five special characters escaped.
void appendEscaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);

}  // namespace vexa::files
