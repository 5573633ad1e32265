// The engine's temp directory and the names of its temp files.
#pragma once

#include <string>

namespace vxk {

// KESTRA.INI [DIRECTORIES] TEMP, else the user's private temp folder (made 0700 in TMPDIR or /tmp; a fresh
// private folder there when that name is taken by someone else); the result ends in a separator. Empty when
// no folder can be had.
std::string SetUpTempDirectory();

// Creates a new empty file "~VXK" + four hex digits + ".TMP" in `directory` (ending in a separator) and
// returns its path; the name is taken exclusively, never one whose file exists. Empty when none can be made.
std::string MakeTempFileName(const std::string& directory);

// True when `path` names an existing regular file.
bool FileExists(const std::string& path);

}  // namespace vxk
