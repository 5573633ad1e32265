// Walks folders through directory descriptors (openat and friends, never following a link below the
// given folder), so that neither packing, unpacking nor deleting can reach outside the tree it was given.
#include "folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "vexa/compound/compound_file.h"
#include "vexa/compound/corvcompf.h"

namespace vexa::compound {
namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;
// Each level holds a descriptor open; the limit keeps a deep tree from exhausting them (and the stack).
constexpr int kMaxDepth = 128;

[[noreturn]] void failWith(int16_t code) { throw FolderTreeError{code}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The names in a folder, without "." and "..".
std::vector<std::string> listFolder(int folderFd, int16_t failure) {
  int copy = ::dup(folderFd);  // closedir closes the descriptor it is given
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) ::close(copy);
    failWith(failure);
  }
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  bool failed = errno != 0;
  ::closedir(dir);
  if (failed) failWith(failure);
  return names;
}

// --- packing

void copyFileToStream(int fileFd, Stream stream) {
  std::vector<std::byte> chunk(kCopyChunk);
  for (;;) {
    ssize_t got = ::read(fileFd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failWith(CORVCOMPF_CANNOT_READ_FOLDER);
    if (got == 0) return;
    stream.write(std::span(chunk.data(), static_cast<std::size_t>(got)));
  }
}

void packEntries(int folderFd, const Storage& storage, int depth) {
  if (depth > kMaxDepth) failWith(CORVCOMPF_TOO_DEEP);
  for (const std::string& name : listFolder(folderFd, CORVCOMPF_CANNOT_READ_FOLDER)) {
    // Compound files compare names without regard to case, so "a.bff" and "A.bff" cannot both go in.
    if (invalidNameReason(name) || storage.find(name)) failWith(CORVCOMPF_NAME_NOT_STORABLE);
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) failWith(CORVCOMPF_CANNOT_READ_FOLDER);
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub.valid())
        failWith(errno == ELOOP || errno == ENOTDIR ? CORVCOMPF_SPECIAL_FILE : CORVCOMPF_CANNOT_READ_FOLDER);
      packEntries(sub.get(), storage.createStorage(name), depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      // O_NONBLOCK: a file swapped for a FIFO after the check must not hang the open.
      Fd file(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!file.valid()) failWith(errno == ELOOP ? CORVCOMPF_SPECIAL_FILE : CORVCOMPF_CANNOT_READ_FOLDER);
      if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) failWith(CORVCOMPF_SPECIAL_FILE);
      copyFileToStream(file.get(), storage.createStream(name));
    } else {
      failWith(CORVCOMPF_SPECIAL_FILE);
    }
  }
}

// --- unpacking

// A stream or storage name becomes a file name in one folder only: nothing that climbs or names a path.
bool isSafeFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void copyStreamToFile(Stream stream, int fileFd) {
  std::vector<std::byte> chunk(kCopyChunk);
  while (std::size_t got = stream.read(chunk)) {
    for (std::size_t done = 0; done < got;) {
      ssize_t put = ::write(fileFd, chunk.data() + done, got - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) failWith(CORVCOMPF_CANNOT_WRITE_FOLDER);
      done += static_cast<std::size_t>(put);
    }
  }
}

void unpackEntries(const Storage& storage, int folderFd, int depth) {
  if (depth > kMaxDepth) failWith(CORVCOMPF_TOO_DEEP);
  for (const Entry& entry : storage.children()) {
    if (!isSafeFileName(entry.name)) failWith(CORVCOMPF_UNSAFE_NAME);
    const char* name = entry.name.c_str();
    if (entry.type == EntryType::Storage) {
      if (::mkdirat(folderFd, name, 0700) != 0 && errno != EEXIST) failWith(CORVCOMPF_CANNOT_WRITE_FOLDER);
      // An existing link in its place is refused by O_NOFOLLOW rather than followed.
      Fd sub(::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub.valid()) failWith(CORVCOMPF_CANNOT_WRITE_FOLDER);
      unpackEntries(storage.openStorage(entry.name), sub.get(), depth + 1);
    } else {
      // Whatever held the name before (a file, a link) goes; the new file is created, never opened through it.
      if (::unlinkat(folderFd, name, 0) != 0 && errno != ENOENT) failWith(CORVCOMPF_CANNOT_WRITE_FOLDER);
      Fd file(::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!file.valid()) failWith(CORVCOMPF_CANNOT_WRITE_FOLDER);
      copyStreamToFile(storage.openStream(entry.name), file.get());
      if (::fsync(file.get()) != 0) failWith(CORVCOMPF_CANNOT_WRITE_FOLDER);
    }
  }
}

// --- deleting

void deleteContents(int folderFd, int depth) {
  if (depth > kMaxDepth) failWith(CORVCOMPF_TOO_DEEP);
  for (const std::string& name : listFolder(folderFd, CORVCOMPF_CANNOT_DELETE_FOLDER)) {
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      failWith(CORVCOMPF_CANNOT_DELETE_FOLDER);
    }
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub.valid()) failWith(CORVCOMPF_CANNOT_DELETE_FOLDER);
      deleteContents(sub.get(), depth + 1);
      if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) failWith(CORVCOMPF_CANNOT_DELETE_FOLDER);
    } else if (::unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
      failWith(CORVCOMPF_CANNOT_DELETE_FOLDER);
    }
  }
}

}  // namespace

void packFolder(const std::string& folder, const std::string& file) {
  Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.valid()) failWith(errno == ENOENT ? CORVCOMPF_FOLDER_NOT_FOUND : CORVCOMPF_CANNOT_READ_FOLDER);
  CompoundFile compound = CompoundFile::create(file);
  packEntries(folderFd.get(), compound.root(), 0);
  try {
    compound.commit();
  } catch (const CompoundError&) {
    failWith(CORVCOMPF_CANNOT_WRITE_FILE);
  }
}

void unpackFile(const std::string& file, const std::string& folder) {
  CompoundFile compound = CompoundFile::open(file);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) failWith(CORVCOMPF_CANNOT_WRITE_FOLDER);
  Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.valid()) failWith(CORVCOMPF_CANNOT_WRITE_FOLDER);
  unpackEntries(compound.root(), folderFd.get(), 0);
}

void deleteFolder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    failWith(CORVCOMPF_CANNOT_DELETE_FOLDER);
  }
  // A link given as the folder is removed itself; what it points to is left alone.
  if (S_ISLNK(st.st_mode)) {
    if (::unlink(folder.c_str()) != 0) failWith(CORVCOMPF_CANNOT_DELETE_FOLDER);
    return;
  }
  if (!S_ISDIR(st.st_mode)) failWith(CORVCOMPF_CANNOT_DELETE_FOLDER);
  {
    Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderFd.valid()) failWith(CORVCOMPF_CANNOT_DELETE_FOLDER);
    deleteContents(folderFd.get(), 0);
  }
  if (::rmdir(folder.c_str()) != 0) failWith(CORVCOMPF_CANNOT_DELETE_FOLDER);
}

}  // namespace vexa::compound
