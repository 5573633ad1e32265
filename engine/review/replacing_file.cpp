/*
 * Builds the new file under a temporary name in the target's own folder, then renames it over the
 * target, so the rename stays within one folder. The calls run open, any number of writes, commit.
 * A pending file is known by its descriptor and temporary name, and discard clears both, whether
 * after a failure, on reopening or at destruction.
 */
#include "replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <vexa/win/temp_files.h>

namespace vxk {

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::open(const std::filesystem::path& target) {
  discard();
  if (target.filename().empty()) return false;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const std::string prefix = "." + target.filename().string() + ".";
  vexa::win::removeStaleTempFiles(folder, prefix, ".tmp");  // of earlier saves that a kill cut short
  try {
    temporary_ = vexa::win::createTempFile(folder, prefix, ".tmp");
  } catch (const std::system_error&) {
    return false;
  }
  target_ = target;
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) {
    discard();
    return false;
  }
  vexa::win::holdFile(fd_);
  return true;
}

bool ReplacingFile::write(std::span<const std::byte> bytes) {
  if (fd_ < 0) return false;
  // A write may take fewer bytes than asked, so the rest is offered again until none is left.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool ReplacingFile::commit() {
  if (fd_ < 0) return false;
  const bool flushed = ::fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  // Cleared before the failure path, or discard would close the same descriptor number twice.
  fd_ = -1;
  if (!flushed || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void ReplacingFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace vxk
