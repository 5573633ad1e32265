// Windows lifetime on POSIX shared memory: every holder keeps a shared file lock on the object through a
// descriptor of its own, which the kernel drops when the holder closes it or dies. Whoever finds no lock
// left (an exclusive lock succeeds) knows the object is unheld: the last closer removes it, and a creator
// or opener that finds a leftover of a crashed holder treats it as gone. The namespace lock makes each of
// these steps atomic. Views are mapped through another descriptor, closed at once: a mapping keeps its
// open file alive, and with it any lock taken through it.
#include "vexa/win/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "object_names.h"
#include "vexa/win/environment.h"
#include "vexa/win/process.h"

namespace vexa::win {
namespace {

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

bool tryLock(int fd, int operation) {
  while (flock(fd, operation | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Whether no process holds the object behind `fd`.
bool unheld(int fd) { return tryLock(fd, LOCK_EX); }

// Objects of at most this size (a mutex, an event, a small table) are mapped with their pages in place: each is
// used at once, and one page taken with the mapping costs far less than its first touch faulting it in.
constexpr std::size_t kMappedInPlace = 16 << 10;

// Maps the whole object through a descriptor of its own; nullptr (errno set) on failure or for size 0.
void* mapWhole(const std::string& object, std::size_t size, bool writable) {
  if (size == 0) return nullptr;
  const int fd = detail::openPrivateObject(object, writable ? O_RDWR : O_RDONLY);
  if (fd < 0) return nullptr;
  void* data = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                    MAP_SHARED | (size <= kMappedInPlace ? MAP_POPULATE : 0), fd, 0);
  const int error = errno;
  ::close(fd);
  errno = error;
  return data == MAP_FAILED ? nullptr : data;
}

// Under the namespace lock: removes the namespace's objects that no process holds. Their holders died (a killed
// run's heap mappings), or they are session tables whose every user has ended; the lock object itself stays.
void removeUnheldObjects(const std::string& ns, const std::string& lock, detail::NamespaceLock& held) {
  for (const std::string& object : detail::namespaceObjects(ns)) {
    if (object == lock) continue;
    const int fd = detail::openPrivateObject(object, O_RDONLY);
    if (fd < 0) continue;  // another user's is not ours to remove
    if (unheld(fd)) held.unlink(object);
    ::close(fd);
  }
}

// The same once per process and namespace, as the process first makes or opens an object there.
void reclaimUnheldObjects(const std::string& ns, const std::string& lock, detail::NamespaceLock& held) {
  static std::mutex guard;
  static std::set<std::string> reclaimed;
  {
    std::lock_guard held(guard);
    if (!reclaimed.insert(ns).second) return;
  }
  removeUnheldObjects(ns, lock, held);
}

// Session objects stay held by every process that opened them until it ends, so that the next start can
// tell whether any user of them is left; the last process to end normally removes them itself.
struct HeldSessionObject {
  std::string object;
  std::string lock;
  int fd;
};
std::mutex heldGuard;
std::vector<HeldSessionObject>& heldSessionObjects() {
  static auto* held = new std::vector<HeldSessionObject>;  // outlives static destruction, for the exit handler
  return *held;
}

// The objects of one namespace are let go under one hold of its lock: the lock's release then looks
// through the folder once for what is left, not once per object.
void releaseSessionObjects() {
  std::lock_guard guard(heldGuard);
  std::vector<HeldSessionObject>& objects = heldSessionObjects();
  std::stable_sort(objects.begin(), objects.end(),
                   [](const HeldSessionObject& a, const HeldSessionObject& b) { return a.lock < b.lock; });
  for (auto first = objects.begin(); first != objects.end();) {
    const auto last = std::find_if(first, objects.end(),
                                   [&](const HeldSessionObject& held) { return held.lock != first->lock; });
    try {
      detail::NamespaceLock lock(first->lock, detail::NamespaceLock::Open::ExistingOnly);
      for (auto held = first; held != last; ++held) {
        ::close(std::exchange(held->fd, -1));
        detail::countHeldObject(held->lock, -1);
      }
      for (auto held = first; held != last; ++held) {
        const int fd = detail::openPrivateObject(held->object, O_RDONLY);
        if (fd >= 0) {
          if (unheld(fd)) lock.unlink(held->object);
          ::close(fd);
        }
      }
    } catch (const std::system_error&) {
      // Left to the next start, or already removed with its namespace.
      for (auto held = first; held != last; ++held) {
        if (held->fd < 0) continue;
        ::close(held->fd);
        detail::countHeldObject(held->lock, -1);
      }
    }
    first = last;
  }
  objects.clear();
}

void holdForTheProcess(const std::string& object, const std::string& lock, int fd) {
  std::lock_guard guard(heldGuard);
  if (heldSessionObjects().empty()) {
    // Also at a quick end, which a program held where it cannot end otherwise takes (endBlockedProgram).
    static const bool registered =
        std::atexit(releaseSessionObjects) == 0 && std::at_quick_exit(releaseSessionObjects) == 0;
    (void)registered;
  }
  heldSessionObjects().push_back({object, lock, fd});
  detail::countHeldObject(lock, +1);
}

}  // namespace

namespace detail {

SharedMemory createObject(std::string_view kind, std::string_view name, std::size_t size, Lifetime lifetime,
                          const Initialiser& initialise) {
  const std::string ns = namespaceName();
  const std::string object = objectName(ns, kind, name);
  const std::string lock = lockName(ns);
  NamespaceLock held(lock);
  reclaimUnheldObjects(ns, lock, held);

  struct stat status {};
  int fd = openPrivateObject(object, O_RDWR | O_CREAT, &status);
  if (fd < 0) throwOpenError(errno, "shared object " + std::string(name), object);
  // New: nobody holds it (WhileHeld), or it is still empty (Session, made once and kept). Under the namespace
  // lock its size stays as opened.
  const bool created = lifetime == Lifetime::WhileHeld ? unheld(fd) : status.st_size == 0;
  if (created) {
    // Emptying first also clears what a crashed holder left behind.
    if ((status.st_size != 0 && ftruncate(fd, 0) != 0) || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      const int error = errno;
      ::close(fd);
      fail(error, "shared object " + std::string(name));
    }
  } else {
    size = static_cast<std::size_t>(status.st_size);
  }
  tryLock(fd, LOCK_SH);  // a holder from now on (converts the test lock)
  if (lifetime == Lifetime::Session) holdForTheProcess(object, lock, std::exchange(fd, -1));

  void* data = mapWhole(object, size, true);
  if (size != 0 && data == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (created) held.unlink(object);
    fail(error, "shared object " + std::string(name));
  }
  if (created && initialise) initialise(std::span(static_cast<std::byte*>(data), size));
  return SharedMemory(object, lock, fd, data, size, created);
}

}  // namespace detail

SharedMemory::SharedMemory(std::string objectName, std::string lockName, int holdFd, void* data, std::size_t size,
                           bool created)
    : objectName_(std::move(objectName)),
      lockName_(std::move(lockName)),
      fd_(holdFd),
      data_(data),
      size_(size),
      created_(created) {
  if (fd_ >= 0) detail::countHeldObject(lockName_, +1);
}

SharedMemory SharedMemory::create(std::string_view name, std::size_t size) {
  return detail::createObject("mem", name, size, detail::Lifetime::WhileHeld, {});
}

std::optional<SharedMemory> SharedMemory::open(std::string_view name, Access access) {
  const std::string ns = namespaceName();
  const std::string object = detail::objectName(ns, "mem", name);
  const std::string lock = detail::lockName(ns);
  detail::NamespaceLock held(lock);
  reclaimUnheldObjects(ns, lock, held);

  const bool writable = access == Access::ReadWrite;
  struct stat status {};
  const int fd = detail::openPrivateObject(object, writable ? O_RDWR : O_RDONLY, &status);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    detail::throwOpenError(errno, "shared memory " + std::string(name), object);
  }
  if (unheld(fd)) {  // left behind by holders that died
    ::close(fd);
    held.unlink(object);
    return std::nullopt;
  }
  tryLock(fd, LOCK_SH);
  const auto size = static_cast<std::size_t>(status.st_size);
  void* data = mapWhole(object, size, writable);
  if (size != 0 && data == nullptr) {
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "shared memory " + std::string(name));
  }
  return SharedMemory(object, lock, fd, data, size, false);
}

void reclaimObjectsOfEndedProcesses() {
  const std::string ns = namespaceName();
  const std::string lock = detail::lockName(ns);
  try {
    detail::NamespaceLock held(lock, detail::NamespaceLock::Open::ExistingOnly);
    removeUnheldObjects(ns, lock, held);
  } catch (const std::system_error&) {
    // No namespace left: nothing to reclaim.
  }
}

bool SharedMemory::exists(std::string_view name) {
  const std::string ns = namespaceName();
  const std::string object = detail::objectName(ns, "mem", name);
  detail::NamespaceLock held(detail::lockName(ns));
  const int fd = detail::openPrivateObject(object, O_RDONLY);
  if (fd < 0) return false;
  const bool stale = unheld(fd);
  ::close(fd);
  if (stale) held.unlink(object);
  return !stale;
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : objectName_(std::move(other.objectName_)),
      lockName_(std::move(other.lockName_)),
      fd_(std::exchange(other.fd_, -1)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      created_(other.created_) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    close();
    objectName_ = std::move(other.objectName_);
    lockName_ = std::move(other.lockName_);
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    created_ = other.created_;
  }
  return *this;
}

SharedMemory::~SharedMemory() { close(); }

void SharedMemory::close() noexcept { release(true); }

void SharedMemory::closeKeepingMapped() noexcept { release(false); }

void SharedMemory::release(bool unmap) noexcept {
  if (unmap && data_ != nullptr && !mappedToProcessEnd()) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  if (fd_ < 0) return;  // closed already, or a session object that needs no hold
  try {
    // While this process holds an object the lock is there, unless the namespace was removed as a whole:
    // then there is nothing left to judge, and a lock made again would outlive the process.
    detail::NamespaceLock held(lockName_, detail::NamespaceLock::Open::ExistingOnly);
    // The last holder when its own hold becomes exclusive: no other descriptor holds the object (a failed
    // attempt may drop the shared hold, which goes with the descriptor anyway). An object removed meanwhile (its
    // namespace removed as a whole) has no name left to remove: the name may be another object's by now.
    struct stat status {};
    const bool last = unheld(fd_) && fstat(fd_, &status) == 0 && status.st_nlink > 0;
    ::close(std::exchange(fd_, -1));
    detail::countHeldObject(lockName_, -1);
    if (last) held.unlink(objectName_);
  } catch (const std::system_error&) {
    // Without the namespace lock the object cannot be judged; the next exists() or open() cleans it up
    // (a removed namespace has nothing left to clean).
    if (fd_ >= 0) {
      ::close(std::exchange(fd_, -1));
      detail::countHeldObject(lockName_, -1);
    }
  }
}

}  // namespace vexa::win
