// Small helpers of the model program: INI access, the program's folders, and the counter that keeps control
// event handlers quiet while the program itself sets the controls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vxkmodel {

// The key's value, false (and an empty value) when the file, section or key is missing or the value empty. A
// file name without a folder is the one in the Windows directory. With `stripTrailingBackslash` one final
// "\" (or "/") is removed.
bool ReadIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                   std::string& value, bool stripTrailingBackslash);

// The folder of the running program.
std::filesystem::path GetProgramDirectory();

// Text helpers of the formula code. Trim removes blanks, tabs and line breaks at both ends.
std::string Trim(std::string_view text);
// One leading and one trailing double quote removed (each only when present); a doubled quote inside
// becomes one.
std::string Unquote(std::string_view text);
// Between double quotes, an inner quote doubled: the text as a formula's text constant.
std::string Quote(std::string_view text);
// Characters first to last (1-based, inclusive) replaced by the replacement.
std::string ReplaceRange(std::string_view text, int first, int last, std::string_view replacement);
std::string StripLeadingEquals(std::string_view text);
std::string StripPrefixChar(std::string_view text, char prefix);
std::string UpperCase(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// A decimal number as the spreadsheet writes it (sign, digits, one decimal point, exponent), after trimming.
bool IsNumeric(std::string_view text);

// True adds one, false takes one away, nothing leaves the counter; true while the counter is above 0.
bool SuppressControlEvents();
bool SuppressControlEvents(bool change);

}  // namespace vxkmodel
