// A job folder's files for workers that cannot reach the master's socket (on other machines): "<slave>.SLV"
// with which such a worker registers (its display name in 257 bytes), "<slave>.STP" with which it leaves, and
// its two message files "<slave>.TOS" (master to worker) and "<slave>.FRS" (worker to master). Slave numbers
// are printed as eight digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestra {

inline constexpr size_t kSlaveFileSize = 257;

// `jobFolder` (with or without its trailing '/') + the slave number as eight digits + `extension` (".SLV",
// ".STP", ".TOS" or ".FRS").
std::string SlaveFilePath(const std::string& jobFolder, uint32_t slave, const std::string& extension);

// The worker's side of registering by file: claims the first free number from a random one on by writing its
// `name` (cut to 256 characters) into that number's .SLV file. 0 when the job folder is gone (or no number
// could be claimed).
uint32_t ClaimSlaveNumber(const std::string& jobFolder, const std::string& name);

// The master's side: the name in a .SLV file once it holds its 257 bytes (waiting at most 5 seconds, then
// "Unknown"); none when the file is refused (a link, not a regular file, larger than 257 bytes, or on this
// machine's disks another user's or writable by others). The file is removed in either case.
std::optional<std::string> ReadSlaveFile(const std::string& path);

}  // namespace kestra
