// The engine's temp directory and the names of its temp files.
#pragma once

#include <string>

namespace vxk {

// KESTRA.INI [DIRECTORIES] TEMP, else the user's temp directory (then written back to KESTRA.INI without
// its trailing separator); the result ends in a separator.
std::string SetUpTempDirectory();

// Creates a new empty file "~VXK" + four hex digits + ".TMP" in `directory` (ending in a separator) and
// returns its path; the name is taken exclusively, never one whose file exists. Empty when none can be made.
std::string MakeTempFileName(const std::string& directory);

// True when `path` names an existing regular file.
bool FileExists(const std::string& path);

}  // namespace vxk
