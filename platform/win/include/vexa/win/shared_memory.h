// Named shared memory with the lifetime of a Windows named file mapping, and shared data sections.
//
// A mapping exists while some process holds it. It is discarded when the last holder closes it or ends
// (also by a crash), so exists() answers as on Windows. Objects are private to the user (mode 0600); an
// object of that name owned by someone else is refused. Memory is reserved, not touched: a mapping of
// gigabytes costs nothing until its pages are written.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vexa/win/export.h"

namespace vexa::win {

class SharedMemory;

namespace detail {
enum class Lifetime {
  WhileHeld,  // discarded with its last holder, like every Windows kernel object
  Session,    // like the global atom table: kept while any process that opened it lives, discarded when
              // the last one ends (or, when it was killed, by the next process to start in the namespace)
};
// Runs on a new object's zero-filled bytes before any other process can open it.
using Initialiser = std::function<void(std::span<std::byte>)>;
// Creates or opens the object `name` of one kind ("mem", "mutex", "section", ...) in the current namespace.
VEXA_WIN_API SharedMemory createObject(std::string_view kind, std::string_view name, std::size_t size,
                                       Lifetime lifetime, const Initialiser& initialise);
}  // namespace detail

class VEXA_WIN_API SharedMemory {
 public:
  enum class Access { ReadOnly, ReadWrite };

  // Creates the mapping `name` with `size` zero bytes, or opens it when it exists already (its size stays
  // as first created: check size()). Throws std::system_error when it can be neither created nor opened.
  static SharedMemory create(std::string_view name, std::size_t size);
  // Opens an existing mapping; nullopt when there is none. Throws std::system_error on other failures.
  static std::optional<SharedMemory> open(std::string_view name, Access access = Access::ReadWrite);
  // Whether some process holds a mapping of that name.
  static bool exists(std::string_view name);

  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  void* data() const { return data_; }
  std::size_t size() const { return size_; }
  // True when this call made the object (its bytes start as zeros), false when it opened an existing one.
  bool created() const { return created_; }
  // Unmaps and lets go of the object; the last holder to let go discards it. Also done by the destructor.
  void close() noexcept;
  // Lets go of the object but leaves its bytes mapped in this process until it ends.
  void closeKeepingMapped() noexcept;

 private:
  friend SharedMemory detail::createObject(std::string_view, std::string_view, std::size_t, detail::Lifetime,
                                           const detail::Initialiser&);
  // `holdFd` keeps the object held (-1 for a session object).
  SharedMemory(std::string objectName, std::string lockName, int holdFd, void* data, std::size_t size, bool created);
  void release(bool unmap) noexcept;

  std::string objectName_;
  std::string lockName_;
  int fd_ = -1;
  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool created_ = false;
};

// Removes the objects of this process's namespace that no process holds any more, as the next program to start in
// the namespace would: for a process that ended another by force, whose own end would have removed what it alone
// held.
VEXA_WIN_API void reclaimObjectsOfEndedProcesses();

// A shared data section: one T for every process of the namespace that opens the section `name`, like a
// library's shared section on Windows. It is made zero-filled by its first opener, which also runs
// `initialise` before any other process can see it (the values a Windows section has in the image).
// It lives while some process holds it.
template <typename T>
class SharedSection {
  static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>,
                "a shared section holds plain data only: no pointers into one process");

 public:
  explicit SharedSection(std::string_view name, const std::function<void(T&)>& initialise = {})
      : memory_(detail::createObject("section", name, sizeof(T), detail::Lifetime::WhileHeld,
                                     [&](std::span<std::byte> bytes) {
                                       if (initialise) initialise(*reinterpret_cast<T*>(bytes.data()));
                                     })) {
    if (memory_.size() < sizeof(T)) throw std::length_error("shared section is smaller than its record");
  }

  T& operator*() const { return *get(); }
  T* operator->() const { return get(); }
  T* get() const { return static_cast<T*>(memory_.data()); }
  // True in the process that made the section.
  bool created() const { return memory_.created(); }

 private:
  SharedMemory memory_;
};

}  // namespace vexa::win
