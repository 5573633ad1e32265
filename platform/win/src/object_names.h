// How named objects of a namespace become files of the user's private object folder, and the namespace
// lock that makes creating, opening and letting go of them atomic across processes.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::win::detail {

// "/vexa.<namespace>/<kind>.<name>", each part escaped so that any object name fits a file name; the file
// of that name under namedObjectDirectory(). Each namespace has a folder of its own there, so that what one
// namespace does never reads the objects of the others (nor what killed processes left in them).
std::string objectName(std::string_view namespaceName, std::string_view kind, std::string_view name);
// The folder of a namespace's objects in namedObjectDirectory(); it lives as long as the namespace has any.
std::string namespaceFolder(std::string_view namespaceName);
// The shared-memory name of the namespace lock.
std::string lockName(std::string_view namespaceName);

// Opens an object and refuses one that another user owns or that others may use (and a link); with
// O_CREAT, makes the namespace's folder when it has none. Returns the descriptor (and its status in `status`
// when given), or -1 with errno set.
int openPrivateObject(const std::string& name, int flags, struct stat* status = nullptr);
// Removes an object by name; nothing when it is gone already.
void removeObject(const std::string& name);

// Throws std::system_error about `what`; an object refused by openPrivateObject is named as such.
[[noreturn]] void throwOpenError(int error, const std::string& what, const std::string& name);

// Every object of a namespace: the names that objectName() gives, the lock's included.
std::vector<std::string> namespaceObjects(std::string_view namespaceName);

// Counts the objects of the namespace of `lockName` that this process holds open (delta +1 or -1). While it
// holds one, the namespace is not empty, and letting go of the lock needs no look through the folder.
void countHeldObject(const std::string& lockName, int delta);

// Holds the namespace lock (an exclusive file lock on the lock object) for its lifetime. The lock object
// lives only as long as the namespace has other objects: the holder that made it, or that removed an object,
// removes it as well when it finds the namespace empty.
class NamespaceLock {
 public:
  // A namespace removed as a whole has no lock left: ExistingOnly then throws (ENOENT) rather than
  // making the lock again.
  enum class Open { CreateIfMissing, ExistingOnly };
  explicit NamespaceLock(const std::string& lockName, Open open = Open::CreateIfMissing);  // throws std::system_error
  ~NamespaceLock();
  NamespaceLock(const NamespaceLock&) = delete;
  NamespaceLock& operator=(const NamespaceLock&) = delete;

  // Removes an object of the namespace (shm_unlink) under this lock.
  void unlink(const std::string& object);

 private:
  std::string name_;
  int fd_ = -1;
  bool mayBeLast_ = false;  // the namespace may have no object left but the lock
};

}  // namespace vexa::win::detail
