// Files the optimizer writes (run logs, the debug trace), often in a folder that others share: never through
// a link, never into a file of another user or one with other names; a new file is created exclusively (0600).
#pragma once

#include <string>

namespace gx {

enum class OwnFile {
  Existing,       // the user's file as it is
  ExistingOrNew,  // the user's file as it is, else a new one
  Fresh,          // a new file, in place of the user's own file of that name
};

// The descriptor opened with `flags` (O_WRONLY, O_RDWR, O_APPEND ...), or -1 when the file is refused.
int OpenOwnFile(const std::string& path, int flags, OwnFile how);

}  // namespace gx
