// The program's folders and the user's defaults file "VxkModel.def": a compound file in the personal
// folder, unpacked on demand into a folder of this process's own under TEMP, read entry by entry and packed
// back after every write. A defaults file that cannot be unpacked is never read nor replaced: its readers take their
// built-in defaults and the user is told once.
#pragma once

#include <filesystem>
#include <string>

#include "error_codes.h"

namespace vxkmodel {

// KESTRA.INI [DIRECTORIES] TEMP; false (with the message when asked) when it is missing.
bool GetTempDirectory(std::filesystem::path& path, bool showError);
// KESTRA.INI [DIRECTORIES] VEXA4PERSONAL, else the program's own folder.
std::filesystem::path GetPersonalDirectory();
// A new folder under TEMP that only this user can read, with a name no other process has: -4208 without a
// TEMP entry, -4201 when it cannot be made.
ErrorCode MakeWorkFolder(const std::string& prefix, std::filesystem::path& folder);

namespace Defaults {

inline constexpr char kDefaultsFileName[] = "VxkModel.def";

// This process's defaults folder under TEMP (made at first use); -4208 without a TEMP entry.
ErrorCode GetDefaultsDirectory(std::filesystem::path& path);
std::filesystem::path GetDefaultsFilePath();
ErrorCode DeleteDefaultsDirectory();
// The defaults folder emptied and filled from the defaults file (left empty when there is none).
ErrorCode UnpackDefaultsFile();
// The defaults folder packed into the defaults file, which is replaced only when the new one is complete.
ErrorCode PackDefaultsFile();
// The entry's path in the defaults folder. For writing the folder is unpacked afresh first (so that the
// pack keeps every stored entry); for reading only when the entry is missing (-4211 when it still is).
ErrorCode OpenDefaultsFile(bool forWriting, const std::string& entry, std::filesystem::path& path);
// The graph delimiters' defaults (fractions, 0.05 and 0.95 built in): saved and packed, or read.
ErrorCode DelimiterDefaults(bool save, double& left, double& right);

}  // namespace Defaults
}  // namespace vxkmodel
