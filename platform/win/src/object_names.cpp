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
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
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

// The folder of a namespace of an object name, as a name ("/vexa.<namespace>").
std::string_view folderOf(std::string_view name) { return name.substr(0, name.find('/', 1)); }
// The object's file in that folder ("<kind>.<name>").
std::string_view fileOf(std::string_view name) { return name.substr(std::min(folderOf(name).size() + 1, name.size())); }

// The user's folder of named objects, held open: objects are opened, made and removed relative to it (a run
// does so by the hundred), so that its check (a folder of the user's that no one else may use, not a link) is
// made once on the descriptor itself rather than on the path before each use. The check stays true for the
// descriptor: only the user (or root) can change the folder's owner or mode, and it is the folder that was
// checked even when its name is taken over later: a folder removed (by the last holder of the user's objects,
// in any process) is found gone on the next miss and the name looked up and checked again, so objects are never
// made in, nor looked for in, a folder that replaced it.
struct ObjectFolder {
  std::string key;   // what chose it: $XDG_RUNTIME_DIR and the Windows directory
  std::string path;  // as namedObjectFolder() gave it
  int fd = -1;
  ~ObjectFolder() {
    if (fd >= 0) ::close(fd);
  }
};

std::mutex folderGuard;
std::shared_ptr<ObjectFolder>& currentFolder() {
  static auto* folder = new std::shared_ptr<ObjectFolder>;  // used by late destructors too
  return *folder;
}

std::string folderKey() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return std::string(runtime ? runtime : "") + '\n' + windowsDirectory().native();
}

// Throws std::system_error when the user has no such folder.
std::shared_ptr<const ObjectFolder> objectFolder() {
  std::string key = folderKey();
  std::lock_guard guard(folderGuard);
  std::shared_ptr<ObjectFolder>& current = currentFolder();
  if (current && current->key == key) return current;
  auto folder = std::make_shared<ObjectFolder>();
  folder->key = std::move(key);
  folder->path = namedObjectFolder();
  folder->fd = ::open(folder->path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  if (folder->fd < 0 || fstat(folder->fd, &status) != 0 || !privateFolderOfUser(status)) {
    const int error = folder->fd < 0 && errno != ELOOP ? errno : EACCES;
    throw std::system_error(error, std::generic_category(), "folder " + folder->path);
  }
  current = folder;
  return folder;
}

// Whether `folder` was removed (ENOENT then).
bool removed(const ObjectFolder& folder) {
  struct stat status {};
  const bool gone = fstat(folder.fd, &status) != 0 || status.st_nlink == 0;
  errno = ENOENT;
  return gone;
}

// Forgets `folder` when it was removed (its name is looked up again at the next use); whether it was.
bool forgetIfRemoved(const ObjectFolder& folder) {
  if (!removed(folder)) return false;
  std::lock_guard guard(folderGuard);
  if (currentFolder().get() == &folder) currentFolder().reset();
  return true;
}

// Runs `act(folder)` in the user's folder, which returns -1 with errno set on failure; once more in the folder
// that now has the name when the one it ran in had been removed. -1 with errno set when there is no folder.
template <typename Act>
int inObjectFolder(Act act) {
  for (int attempt = 0;; ++attempt) {
    std::shared_ptr<const ObjectFolder> folder;
    try {
      folder = objectFolder();
    } catch (const std::system_error& error) {
      errno = error.code().value();
      if (errno == ENOENT && attempt < 3) continue;  // removed again by the last holder as it was made
      return -1;
    }
    const int result = act(*folder);
    if (result >= 0 || errno != ENOENT || attempt == 3 || !forgetIfRemoved(*folder)) return result;
  }
}

// The namespace's folder in the user's folder, made (0700) when missing; -1 with errno set when it cannot be
// had or is not a private folder of the user.
int makeNamespaceFolder(const ObjectFolder& folder, const std::string& name) {
  struct stat status {};
  if (fstatat(folder.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || (mkdirat(folder.fd, name.c_str(), 0700) != 0 && errno != EEXIST) ||
        fstatat(folder.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      return -1;
  }
  if (privateFolderOfUser(status)) return 0;
  errno = EACCES;
  return -1;
}

}  // namespace

int openPrivateObject(const std::string& name, int flags, struct stat* status) {
  struct stat own {};
  if (status == nullptr) status = &own;
  const int fd = inObjectFolder([&](const ObjectFolder& folder) {
    const char* relative = name.c_str() + 1;
    int opened = ::openat(folder.fd, relative, flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The namespace's first object makes its folder (again, when the last holder of an empty namespace
    // removed it in between).
    while (opened < 0 && errno == ENOENT && (flags & O_CREAT) != 0) {
      if (makeNamespaceFolder(folder, std::string(folderOf(name).substr(1))) != 0) {
        if (errno != ENOENT || removed(folder)) return -1;
        continue;  // removed again by the last holder as it was made
      }
      opened = ::openat(folder.fd, relative, flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    return opened;
  });
  if (fd < 0) {
    if (errno == ELOOP) errno = EACCES;  // a link planted in place of the object
    return -1;
  }
  if (fstat(fd, status) != 0 || status->st_uid != detail::effectiveUserId() || (status->st_mode & 077) != 0) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

void removeObject(const std::string& name) {
  inObjectFolder([&](const ObjectFolder& folder) { return ::unlinkat(folder.fd, name.c_str() + 1, 0); });
}

namespace {

// Removes the folder of a namespace when it is empty, and the user's folder when that is empty then (no
// namespace of the user has objects); one that has an object again stays.
void removeFolderIfEmpty(std::string_view name) {
  const std::string relative(folderOf(name).substr(1));
  std::string user;
  if (inObjectFolder([&](const ObjectFolder& folder) {
        user = folder.path;
        return ::unlinkat(folder.fd, relative.c_str(), AT_REMOVEDIR);
      }) != 0)
    return;
  if (::rmdir(user.c_str()) != 0) return;
  // Removed by this process: its name is looked up again at the next use.
  std::lock_guard guard(folderGuard);
  if (currentFolder() && currentFolder()->path == user) currentFolder().reset();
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
  const std::string relative(folderName.substr(1));
  const int fd = inObjectFolder([&](const ObjectFolder& folder) {
    return ::openat(folder.fd, relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  });
  DIR* directory = fd < 0 ? nullptr : fdopendir(fd);
  if (!directory) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return error == ENOENT ? std::optional<bool>(false) : std::nullopt;
  }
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

// Whether `fd` is still named: a lock object removed by its last holder (or the namespace removed as a whole)
// while a waiter was blocked on it locks nothing any more. Objects are only ever made and removed, never
// renamed or linked elsewhere, so a file that still has a name has the one it was opened by.
bool stillNamed(int fd) {
  struct stat held {};
  return fstat(fd, &held) == 0 && held.st_nlink > 0;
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
    if (stillNamed(fd_)) return;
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
