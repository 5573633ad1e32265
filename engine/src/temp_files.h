// The engine's temp directory and the names of its temp files.
#pragma once

#include <string>

namespace vxk {

// KESTRA.INI [DIRECTORIES] TEMP, else the user's private temp folder (made 0700 in TMPDIR or /tmp; a fresh
// private folder there when that name is taken by someone else); the result ends in a separator. Empty when
// no folder can be had.
std::string SetUpTempDirectory();

// Creates a new empty file "~VXK" + sixteen random hex digits + ".TMP" in `directory` (ending in a separator)
// and returns its path; the name is taken exclusively, never one whose file exists. Empty when none can be made.
// Files of that pattern that no process holds (left by runs that were killed) are removed first. Called
// under the instance-slot mutex, as is the hold of a new file, so that no new file is taken for a left one.
std::string MakeTempFileName(const std::string& directory);

// Removes the results temp files of `directory` that no process holds: their runs were killed, or ended by force.
// Called under the instance-slot mutex.
void ReclaimTempFiles(const std::string& directory);

// A process's hold on a results temp file while it has the file's instance attached: a shared lock on the
// file, which ends with the process however it ends.
class TempFileHold {
 public:
  explicit TempFileHold(const std::string& path);
  ~TempFileHold();
  TempFileHold(const TempFileHold&) = delete;
  TempFileHold& operator=(const TempFileHold&) = delete;

 private:
  int fd_ = -1;
};

// True when `path` names an existing regular file.
bool FileExists(const std::string& path);

}  // namespace vxk
