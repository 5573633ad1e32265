// The nine exports: guarded blocks over the private table or the shared sub-heap, guard checks, the call
// log and the message boxes.
#include <corvmem/corvmem.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "heap_maps.h"
#include "platform.h"
#include "private_blocks.h"

namespace corvmem {
namespace {

constexpr std::byte kGuardByte{0xBC};
constexpr uint32_t kGuardLength = 8;
constexpr uint32_t kGuardedExtra = 16;  // both guards around the user area
constexpr uint32_t kSizeArea = 8;       // size word and the unused word before the leading guard

void Attach();
void Detach();

// This process's view of the shared maps (which are mapped, where) changes only under this mutex as well.
// Made before the library's state, whose load takes it.
std::recursive_mutex viewMutex;

// The library's per-process state; its lifetime is the library's load and unload.
struct Library {
  Library() { Attach(); }
  ~Library() { Detach(); }
  SharedTable* table = nullptr;
  std::optional<HeapMaps> maps;
  PrivateBlocks privates;
  bool logCalls = false;
  bool checkGuards = false;
  bool displayMessages = false;
  bool firstLogLine = true;
  bool firstErrorBox = true;
  bool loaded = false;
};
Library library;

// The heap mutex of every process, then this process's view.
class HeapLock {
 public:
  HeapLock() {
    platform::LockHeapMutex();
    viewMutex.lock();
  }
  ~HeapLock() {
    viewMutex.unlock();
    platform::UnlockHeapMutex();
  }
  HeapLock(const HeapLock&) = delete;
  HeapLock& operator=(const HeapLock&) = delete;
};

bool IsShared(CorvMemHandle handle) { return (handle & kSharedBit) != 0; }

__attribute__((format(printf, 1, 2))) void LogPrintf(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  HeapLock lock;
  const std::string directory = platform::TempDirectory();
  if (directory.empty()) return;
  std::string path = directory + "CorvMem.log";
  // Not blocking on a pipe put in its place; only a regular file of this user, emptied after that check.
  int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_APPEND, 0600);
  if (file < 0) return;  // the line is lost, as documented
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
      (library.firstLogLine && ftruncate(file, 0) != 0)) {
    ::close(file);
    return;
  }
  library.firstLogLine = false;
  std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1);
  [[maybe_unused]] ssize_t written = ::write(file, line, bytes);
  ::close(file);
}

std::string Format(const char* format, CorvMemHandle handle, const char* name = nullptr) {
  char text[256];
  if (name)
    std::snprintf(text, sizeof text, format, handle, name);
  else
    std::snprintf(text, sizeof text, format, handle);
  return text;
}

void MappingErrorBox(CorvMemHandle handle, const char* name) {
  if (!library.displayMessages) return;
  platform::ShowMessageBox(Format("Mapping error on HGLOBAL %8.8X in %s", handle, name), "CorvMem.DLL",
                           platform::BoxIcon::Error);
}

// The block memory (where the size word lies) and the bytes it may span; null when unresolvable.
std::byte* ResolveBlock(CorvMemHandle handle, std::size_t& limit) {
  if (handle == 0) return nullptr;
  if (!IsShared(handle)) return library.privates.resolve(handle, limit);
  std::byte* block = nullptr;
  {
    // A block in a map this process has open is found from the view alone: the heap mutex of every process
    // cost more than the rest of a lookup, made thousands of times while a model is set up.
    std::lock_guard view(viewMutex);
    if (library.maps->mapped(MapIndexOf(handle))) block = library.maps->resolve(handle, limit);
  }
  if (!block) {
    HeapLock lock;
    block = library.maps->resolve(handle, limit);
  }
  if (!block) MappingErrorBox(handle, "__GlobalLock");
  return block;
}

// The guarded area (leading guard) of a handle and its size word, checked against the block's extent.
struct GuardedArea {
  std::byte* area = nullptr;
  uint32_t sizeWord = 0;
};

std::optional<GuardedArea> HandleToArea(CorvMemHandle handle) {
  std::size_t limit = 0;
  std::byte* block = ResolveBlock(handle, limit);
  if (!block) return std::nullopt;
  uint32_t sizeWord;
  std::memcpy(&sizeWord, block, sizeof sizeWord);
  if (sizeWord < kGuardedExtra || sizeWord > limit - kSizeArea) return std::nullopt;
  return GuardedArea{block + kSizeArea, sizeWord};
}

void WriteGuards(const GuardedArea& guarded) {
  std::memset(guarded.area, 0xBC, kGuardLength);
  std::memset(guarded.area + guarded.sizeWord - kGuardLength, 0xBC, kGuardLength);
}

void CheckGuards(CorvMemHandle handle, const char* operation) {
  bool error = false;
  auto guarded = HandleToArea(handle);
  if (!guarded) {
    LogPrintf("Problem locking memory HGLOBAL %8.8X in %s.\n", handle, operation);
    error = true;
  } else {
    auto damaged = [](const std::byte* guard) {
      return std::any_of(guard, guard + kGuardLength, [](std::byte b) { return b != kGuardByte; });
    };
    const std::byte* leading = guarded->area;
    const std::byte* trailing = guarded->area + guarded->sizeWord - kGuardLength;
    int bits = (damaged(leading) ? 1 : 0) | (damaged(trailing) ? 2 : 0);
    if (bits) {
      static const char* const kinds[] = {"None", "Leading", "Trailing", "Leading & Trailing"};
      LogPrintf("Bad guard value in %s, hMem=%8.8X, Size=%d, Errors in %s guard values.\n", operation, handle,
                static_cast<int32_t>(guarded->sizeWord - kGuardedExtra), kinds[bits]);
      auto logBytes = [](const std::byte* guard) {
        char text[3 * kGuardLength + 2] = {};
        for (uint32_t i = 0; i < kGuardLength; ++i)
          std::snprintf(text + 3 * i, 4, "%2.2X ", static_cast<unsigned>(guard[i]));
        LogPrintf("%s\n", text);
      };
      if (bits & 1) logBytes(leading);
      if (bits & 2) logBytes(trailing);
      error = true;
    }
  }
  if (error && library.firstErrorBox) {
    library.firstErrorBox = false;
    platform::ShowMessageBox("Memory error", "CorvMem.DLL", platform::BoxIcon::Error);
  }
}

void InternalFree(CorvMemHandle handle, bool& mapFailed);

// Takes `needed` bytes from the heap the flags choose; returns the handle, the size word written.
CorvMemHandle InternalAlloc(uint32_t flags, uint32_t length) {
  uint64_t needed64 = uint64_t{length} + kSizeArea;
  if (needed64 > UINT32_MAX) return 0;
  auto needed = static_cast<uint32_t>(needed64);
  CorvMemHandle handle;
  if (flags & CORVMEM_SHARED) {
    HeapLock lock;
    handle = library.maps->allocate(needed);
  } else {
    handle = library.privates.allocate(needed);
  }
  if (!handle) return 0;
  std::size_t limit = 0;
  std::byte* block = ResolveBlock(handle, limit);
  if (!block) {  // reported already; an allocation that cannot be used is no allocation
    bool mapFailed;
    InternalFree(handle, mapFailed);
    return 0;
  }
  if (flags & CORVMEM_ZEROINIT) std::memset(block, 0, needed);
  std::memcpy(block, &length, sizeof length);
  return handle;
}

void InternalFree(CorvMemHandle handle, bool& mapFailed) {
  mapFailed = false;
  if (!IsShared(handle)) {
    library.privates.free(handle);
    return;
  }
  HeapLock lock;
  if (!library.maps->free(handle)) mapFailed = true;
}

void Attach() {
  library.table = platform::OpenSharedSection();
  if (!library.table) return;
  if (!platform::CreateHeapMutex()) {
    platform::CloseSharedSection();
    return;
  }
  {
    HeapLock lock;
    if (library.table->firstAttach) {
      std::memset(library.table->maps, 0, sizeof library.table->maps);
      library.table->mapCount = 0;
      library.table->nameStamp = platform::TickCount();
      library.table->firstAttach = 0;
    }
  }
  library.maps.emplace(*library.table);
  library.loaded = true;
}

void Detach() {
  if (!library.loaded) return;
  {
    HeapLock lock;
    library.maps->unmapAll();
  }
  platform::CloseHeapMutex();
  platform::CloseSharedSection();
  library.loaded = false;
}

}  // namespace
}  // namespace corvmem

using namespace corvmem;

CorvMemHandle CorvMemAlloc(uint32_t flags, uint32_t size) {
  if (library.logCalls) LogPrintf("CorvMemAlloc (%8.8X, %d)\n", flags, static_cast<int32_t>(size));
  if (!library.loaded || size > UINT32_MAX - kGuardedExtra - kSizeArea) return 0;
  CorvMemHandle handle = InternalAlloc(flags, size + kGuardedExtra);
  if (handle) {
    if (auto guarded = HandleToArea(handle)) {
      WriteGuards(*guarded);
    } else {
      platform::ShowMessageBox("Problem locking allocated memory in CorvMemAlloc", "CorvMem Error",
                               platform::BoxIcon::Information);
      bool mapFailed;
      InternalFree(handle, mapFailed);
      handle = 0;
    }
  }
  if (library.logCalls) LogPrintf("CorvMemAlloc (%8.8X, %u) = %8.8X\n", flags, size, handle);
  return handle;
}

CorvMemHandle CorvMemReAlloc(CorvMemHandle handle, uint32_t size, uint32_t flags) {
  if (library.logCalls) LogPrintf("CorvMemReAlloc (%8.8X, %d, %8.8X)\n", handle, static_cast<int32_t>(size), flags);
  if (!library.loaded || handle == 0) return 0;
  if (library.checkGuards) CheckGuards(handle, "CorvMemReAlloc");
  auto old = HandleToArea(handle);
  if (!old || size > UINT32_MAX - kGuardedExtra - kSizeArea) return 0;
  uint32_t oldLength = old->sizeWord;
  uint32_t newLength = size + kGuardedExtra;

  CorvMemHandle result = handle;
  if (IsShared(handle)) {
    result = InternalAlloc(flags | CORVMEM_SHARED, newLength);
    if (!result) return 0;
    if (auto moved = HandleToArea(result)) std::memcpy(moved->area, old->area, std::min(newLength, oldLength));
    bool mapFailed;
    InternalFree(handle, mapFailed);
  } else if (!library.privates.resize(handle, std::size_t{newLength} + kSizeArea)) {
    return 0;
  }

  std::size_t limit = 0;
  std::byte* block = ResolveBlock(result, limit);
  if (block) std::memcpy(block, &newLength, sizeof newLength);
  auto guarded = HandleToArea(result);
  if (!guarded) {
    char text[80];
    std::snprintf(text, sizeof text, "Problem locking hMem %d in CorvMemReAlloc\n", static_cast<int32_t>(handle));
    platform::ShowMessageBox(text, "CorvMem Error", platform::BoxIcon::Information);
    bool mapFailed;
    InternalFree(result, mapFailed);
    return 0;
  }
  if (newLength > oldLength && (flags & CORVMEM_ZEROINIT)) {
    // The grown bytes and the old trailing guard, now user data, read 0.
    std::memset(guarded->area + oldLength, 0, newLength - oldLength);
    std::memset(guarded->area + oldLength - kGuardLength, 0, std::min(kGuardLength, newLength - oldLength));
  }
  WriteGuards(*guarded);
  if (library.logCalls)
    LogPrintf("CorvMemReAlloc (%8.8X, %d, %8.8X) = %8.8X\n", handle, static_cast<int32_t>(size), flags, result);
  return result;
}

CorvMemHandle CorvMemFree(CorvMemHandle handle) {
  if (library.logCalls) LogPrintf("CorvMemFree (%8.8X)\n", handle);
  if (!library.loaded || handle == 0) return handle;
  if (library.checkGuards) CheckGuards(handle, "CorvMemFree");
  bool mapFailed;
  InternalFree(handle, mapFailed);
  if (mapFailed) {
    MappingErrorBox(handle, "__GlobalFree");
    return handle;
  }
  return 0;
}

void* CorvMemLock(CorvMemHandle handle) {
  if (library.logCalls) LogPrintf("CorvMemLock (%8.8X)\n", handle);
  if (!library.loaded) return nullptr;
  if (library.checkGuards) CheckGuards(handle, "CorvMemLock");
  void* address = nullptr;
  if (handle != 0) {
    if (auto guarded = HandleToArea(handle)) address = guarded->area + kGuardLength;
  }
  if (library.logCalls) LogPrintf("CorvMemLock (%8.8X) = %p\n", handle, address);
  return address;
}

int32_t CorvMemUnlock(CorvMemHandle handle) {
  if (library.logCalls) LogPrintf("CorvMemUnlock (%8.8X)\n", handle);
  if (library.loaded && library.checkGuards) CheckGuards(handle, "CorvMemUnlock");
  return 1;
}

uint32_t CorvMemSize(CorvMemHandle handle) {
  if (library.logCalls) LogPrintf("CorvMemSize (%8.8X)\n", handle);
  if (!library.loaded) return 0;
  if (library.checkGuards) CheckGuards(handle, "CorvMemSize");
  uint32_t size = 0;
  if (auto guarded = HandleToArea(handle)) size = guarded->sizeWord - kGuardedExtra;
  if (library.logCalls) LogPrintf("CorvMemSize (%8.8X) = %u\n", handle, size);
  return size;
}

int32_t CorvMemDisplayMessages(int32_t on) { return (library.displayMessages = on != 0) ? 1 : 0; }
int32_t CorvMemCheckGuardBytes(int32_t on) { return (library.checkGuards = on != 0) ? 1 : 0; }
int32_t CorvMemLogCalls(int32_t on) { return (library.logCalls = on != 0) ? 1 : 0; }
