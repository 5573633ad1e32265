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

// True adds one, false takes one away, nothing leaves the counter; true while the counter is above 0.
bool SuppressControlEvents();
bool SuppressControlEvents(bool change);

}  // namespace vxkmodel
