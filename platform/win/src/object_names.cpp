#include "object_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "process_identity.h"
#include "user_folder.h"
#include "vexa/win/environment.h"
#include "vexa/win/temp_files.h"

namespace vexa::win::detail {
namespace {

// Letters, digits, '-' and '_' stand as they are; every other byte becomes %XX ('.' separates the parts).
// Names too long for a file name keep their start and end in a hash of the whole.
std::string escapePart(std::string_view part) {
  constexpr std::size_t maxLength = 96;
  std::string out;
  for (unsigned char c : part) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  if (out.size() <= maxLength) return out;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : part) hash = (hash ^ c) * 1099511628211ull;
  char digest[20];
  std::snprintf(digest, sizeof digest, "~%016llX", static_cast<unsigned long long>(hash));
  return out.substr(0, maxLength - 17) + digest;
}

}  // namespace

std::string namespaceFolder(std::string_view namespaceName) { return "vexa." + escapePart(namespaceName); }

std::string objectName(std::string_view namespaceName, std::string_view kind, std::string_view name) {
  return "/" + namespaceFolder(namespaceName) + "/" + std::string(kind) + "." + escapePart(name);
}

std::string lockName(std::string_view namespaceName) { return "/" + namespaceFolder(namespaceName) + "/lock"; }

namespace {

// The name is "/<folder>/<file>": the path is the user's folder followed by it, made without splitting it into
// parts (a run opens objects by the hundred).
std::string objectPath(const std::string& name) { return namedObjectFolder() + name; }

// The folder of the namespace of an object name, as a name ("/vexa.<namespace>").
std::string_view folderOf(std::string_view name) { return name.substr(0, name.find('/', 1)); }
// The object's file in that folder ("<kind>.<name>").
std::string_view fileOf(std::string_view name) { return name.substr(std::min(folderOf(name).size() + 1, name.size())); }

}  // namespace

int openPrivateObject(const std::string& name, int flags) {
  std::string path;
  try {
    path = objectPath(name);
  } catch (const std::system_error& error) {
    errno = error.code().value();
    return -1;
  }
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The namespace's first object makes its folder (again, when the last holder of an empty namespace
  // removed it in between).
  while (fd < 0 && errno == ENOENT && (flags & O_CREAT) != 0) {
    try {
      path = objectPath(name);  // the user's folder, made again when the last holder removed it
      makePrivateFolder(std::filesystem::path(path).parent_path());
    } catch (const std::system_error& error) {
      errno = error.code().value();
      if (errno == ENOENT) continue;  // removed again by the last holder as it was made
      return -1;
    }
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  if (fd < 0) {
    if (errno == ELOOP) errno = EACCES;  // a link planted in place of the object
    return -1;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || status.st_uid != detail::effectiveUserId() || (status.st_mode & 077) != 0) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

void removeObject(const std::string& name) {
  try {
    std::error_code error;
    std::filesystem::remove(objectPath(name), error);
  } catch (const std::system_error&) {
    // No folder of our own: nothing of ours to remove.
  }
}

namespace {

// Removes the folder of a namespace when it is empty, and the user's folder when that is empty then (no
// namespace of the user has objects); one that has an object again stays.
void removeFolderIfEmpty(std::string_view name) {
  try {
    const std::string folder = objectPath(std::string(folderOf(name)));
    if (::rmdir(folder.c_str()) == 0) ::rmdir(std::filesystem::path(folder).parent_path().c_str());
  } catch (const std::system_error&) {
  }
}

}  // namespace

void throwOpenError(int error, const std::string& what, const std::string& name) {
  if (error == EACCES) {
    // The namespace's folder is named for the user's secret token: the message names the user's folder and
    // the object's own name only.
    std::string where;
    try {
      where = namedObjectDirectory().string();
    } catch (const std::system_error& folderError) {
      throw std::system_error(error, std::generic_category(), what + ": " + folderError.what());
    }
    throw std::system_error(error, std::generic_category(),
                            what + ": its file " + std::string(fileOf(name)) + " in " + where +
                                " belongs to another user or others may use it");
  }
  throw std::system_error(error, std::generic_category(), what);
}

namespace {

// Reads the folder of a namespace ("/vexa.<namespace>") once, calling `visit` with each file name until it
// returns true; whether one did (false when the folder is gone), or nullopt when it cannot be read. Only the
// namespace's own objects are read: those of other namespaces live in folders of their own.
template <typename Visit>
std::optional<bool> findNamespaceFile(std::string_view folderName, Visit visit) {
  std::string folder;
  try {
    folder = objectPath(std::string(folderName));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  DIR* directory = opendir(folder.c_str());
  if (!directory) return errno == ENOENT ? std::optional<bool>(false) : std::nullopt;
  bool found = false;
  errno = 0;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view file = entry->d_name;
    if (file != "." && file != ".." && visit(file)) {
      found = true;
      break;
    }
  }
  const bool unreadable = !found && errno != 0;
  closedir(directory);
  if (unreadable) return std::nullopt;
  return found;
}

}  // namespace

std::vector<std::string> namespaceObjects(std::string_view namespaceName) {
  const std::string folder = "/" + namespaceFolder(namespaceName);
  std::vector<std::string> names;
  findNamespaceFile(folder, [&](std::string_view file) {
    names.push_back(folder + "/" + std::string(file));
    return false;
  });
  return names;
}

namespace {

// Whether `fd` is still the object named `name`: a lock object removed by its last holder (or the namespace
// removed as a whole) while a waiter was blocked on it locks nothing any more.
bool stillNamed(int fd, const std::string& name) {
  struct stat held {
  }, named{};
  try {
    return fstat(fd, &held) == 0 && stat(objectPath(name).c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
  } catch (const std::system_error&) {
    return false;
  }
}

std::mutex heldGuard;
// By lock name. It outlives static destruction: objects held by other libraries' statics are let go then.
std::map<std::string, int, std::less<>>& heldObjects() {
  static auto* held = new std::map<std::string, int, std::less<>>;
  return *held;
}

bool holdsObjects(const std::string& lockName) {
  std::lock_guard guard(heldGuard);
  const auto held = heldObjects().find(lockName);
  return held != heldObjects().end() && held->second > 0;
}

// Whether the namespace of the lock holds an object other than the lock itself (when the folder cannot be
// read, the lock is kept).
bool namespaceHasObjects(const std::string& lockName) {
  if (holdsObjects(lockName)) return true;
  return findNamespaceFile(folderOf(lockName), [](std::string_view file) { return file != "lock"; }).value_or(true);
}

}  // namespace

void countHeldObject(const std::string& lockName, int delta) {
  std::lock_guard guard(heldGuard);
  const auto held = heldObjects().try_emplace(lockName, 0).first;
  held->second += delta;
  if (held->second <= 0) heldObjects().erase(held);
}

NamespaceLock::NamespaceLock(const std::string& lockName, Open open) : name_(lockName) {
  for (;;) {
    // The lock is there whenever the namespace has objects: looked for first, made when missing.
    fd_ = openPrivateObject(name_, O_RDWR);
    mayBeLast_ = false;
    if (fd_ < 0 && errno == ENOENT && open == Open::CreateIfMissing) {
      fd_ = openPrivateObject(name_, O_RDWR | O_CREAT | O_EXCL);
      mayBeLast_ = fd_ >= 0;
      if (fd_ < 0 && errno == EEXIST) continue;  // made in between
    }
    if (fd_ < 0) throwOpenError(errno, "namespace lock", name_);
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "namespace lock");
      }
    }
    if (stillNamed(fd_, name_)) return;
    ::close(fd_);
  }
}

NamespaceLock::~NamespaceLock() {
  // Removed while still held, so that a waiter that opened it finds it gone and opens the next one.
  if (mayBeLast_ && !namespaceHasObjects(name_)) {
    removeObject(name_);
    removeFolderIfEmpty(name_);
  }
  ::close(fd_);
}

void NamespaceLock::unlink(const std::string& object) {
  removeObject(object);
  mayBeLast_ = true;
}

}  // namespace vexa::win::detail

namespace vexa::win {

std::filesystem::path namespaceObjectFolder(std::string_view namespaceName) {
  return namedObjectDirectory() / detail::namespaceFolder(namespaceName);
}

void removeNamespaceObjects(std::string_view namespaceName) {
  for (const std::string& name : detail::namespaceObjects(namespaceName)) detail::removeObject(name);
  detail::removeFolderIfEmpty(detail::lockName(namespaceName));
}

}  // namespace vexa::win
