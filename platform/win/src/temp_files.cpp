/*
 * Makes and checks the folders and files a user's processes keep in the temp directory, and clears
 * up files left behind. privateTempDirectory first gets the user's folder from
 * detail::userFolderIn, then has makePrivateFolder make or check the namespace's folder inside it.
 * Temp file names carry six generated characters between prefix and suffix, and
 * removeStaleTempFiles finds them by that shape. It spares files with an flock on them, so a
 * program keeps its file by holding it with holdFile.
 */
#include "vexa/win/temp_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "process_identity.h"
#include "user_folder.h"
#include "vexa/win/environment.h"

namespace vexa::win {

std::filesystem::path tempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return (dir && *dir) ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

std::filesystem::path makePrivateFolder(const std::filesystem::path& folder) {
  // Looked at first: the folder is there on every call but the first, and a call is one system call less.
  struct stat status {};
  if (lstat(folder.c_str(), &status) != 0) {
    // EEXIST from mkdir means another process made the folder in between, so it is looked at again
    // and judged like one that was there already.
    if (errno != ENOENT || (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) || lstat(folder.c_str(), &status) != 0)
      throw std::system_error(errno, std::generic_category(), "folder " + folder.string());
  }
  // userFolderIn recognises a taken name by this EACCES and then turns to its pointer file; other
  // codes it passes on.
  if (!detail::privateFolderOfUser(status))
    throw std::system_error(EACCES, std::generic_category(),
                            "folder " + folder.string() + " is not a private folder of this user");
  return folder;
}

std::filesystem::path privateTempDirectory() {
  std::string name;
  // Turns "a.b/c" into "a-b-c", so the name stays one path component. The cast is needed because
  // isalnum is undefined for negative char values.
  for (char c : namespaceName()) name += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '-';
  const std::filesystem::path userFolder = detail::userFolderIn(tempDirectory(), "TEMP.DIR");
  try {
    return makePrivateFolder(userFolder / name);
  } catch (const std::system_error& error) {
    // The namespace's name is the user's secret: the message names the user's folder only.
    throw std::system_error(
        error.code(), "the namespace's folder in " + userFolder.string() + " is not a private folder of this user");
  }
}

std::filesystem::path userTempDirectory() { return detail::userFolderIn(tempDirectory(), "TEMP.DIR"); }

// privateTempDirectory makes a missing folder, so this call may create the folder just to remove
// it again.
void removePrivateTempDirectoryIfEmpty() {
  try {
    // A folder that still holds something stays (ENOTEMPTY).
    ::rmdir(privateTempDirectory().c_str());
  } catch (const std::system_error&) {
    // Not the user's folder: nothing of ours to remove.
  }
}

std::filesystem::path createTempFile(const std::filesystem::path& directory, std::string_view prefix,
                                     std::string_view suffix) {
  std::string pattern = (directory / (std::string(prefix) + "XXXXXX" + std::string(suffix))).string();
  // mkostemps overwrites the six X in place and needs the suffix length to find them: with ".tmp"
  // they end 4 characters before the end.
  const int fd = mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "temp file in " + directory.string());
  close(fd);
  return pattern;
}

bool createNewFile(const std::filesystem::path& path) {
  // O_EXCL makes the check and the creation one step, so of several processes asking for the same
  // path one gets true.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  throw std::system_error(errno, std::generic_category(), "file " + path.string());
}

// Waits until the lock is free; a signal merely restarts the wait. The lock lasts until the
// descriptors of this open file are closed.
void holdFile(int fd) {
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

void removeStaleTempFiles(const std::filesystem::path& directory, std::string_view prefix, std::string_view suffix) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    // For "ab" and ".tmp" the name must have 2 + 6 + 4 = 12 characters, which also stops prefix
    // and suffix from matching the same ones.
    if (name.size() != prefix.size() + 6 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
      continue;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    const int fd = open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    // The lock is tried last and without waiting: it fails at once on a file somebody holds, and
    // that file stays.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == detail::effectiveUserId() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(entry.path().c_str());
    close(fd);
  }
}

std::filesystem::path createPrivateFolder(const std::filesystem::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "folder in " + parent.string());
  return pattern;
}

}  // namespace vexa::win
