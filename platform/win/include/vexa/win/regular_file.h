// Files given by name: only regular files are read. The open never waits (a FIFO or a device named in
// place of a file would hold the caller forever), the file is looked at before a byte is read, and its
// size is checked against the largest file its format can have, so that a device that never ends
// (/dev/zero) or a huge file is refused rather than read into memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "vexa/win/export.h"

namespace vexa::win {

// Opens `path` for reading when it is a regular file of at most `maxSize` bytes. Returns the descriptor
// (close-on-exec, reads blocking as usual), or -1 with errno set: the open's error, EINVAL for what is not
// a regular file (a folder, a FIFO, a device, a socket), EFBIG for a file larger than `maxSize`.
VEXA_WIN_API int openRegularFile(const std::filesystem::path& path, std::uintmax_t maxSize);

// The same as a stream ("rb"); nullptr with errno set as openRegularFile sets it.
VEXA_WIN_API std::FILE* openRegularStream(const std::filesystem::path& path, std::uintmax_t maxSize);

// The whole content of a regular file of at most `maxSize` bytes. Throws std::system_error whose text
// names the file and says why it cannot be read (regularFileRefusal).
VEXA_WIN_API std::string readRegularFile(const std::filesystem::path& path, std::uintmax_t maxSize);

// Why openRegularFile refused `path` with `error`, for messages: "<path> is not a regular file",
// "<path> is larger than <maxSize> bytes", else "<path>: <the error's text>".
VEXA_WIN_API std::string regularFileRefusal(const std::filesystem::path& path, int error, std::uintmax_t maxSize);

}  // namespace vexa::win
