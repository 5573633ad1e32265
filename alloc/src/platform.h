// The kernel services the allocator uses, over the platform layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace corvmem::platform {

// A named shared mapping held by this process; the system discards it when its last holder lets go.
class Mapping {
 public:
  virtual ~Mapping() = default;
  virtual void* view() const = 0;
};

// Creates a new mapping of `size` bytes (null when the name is taken or no memory can be had).
std::unique_ptr<Mapping> CreateMapping(const std::string& name, uint32_t size);
// Opens an existing mapping and maps `size` bytes of it (null when it does not exist).
std::unique_ptr<Mapping> OpenMapping(const std::string& name, uint32_t size);
bool MappingExists(const std::string& name);

// The library's one named mutex, recursive for its owning thread; waits have no time limit.
bool CreateHeapMutex();
void CloseHeapMutex();
void LockHeapMutex();
void UnlockHeapMutex();

uint32_t TickCount();

enum class BoxIcon { Information, Error };
void ShowMessageBox(const std::string& text, const char* caption, BoxIcon icon);

// The configured temp directory (KESTRA.INI [DIRECTORIES] TEMP, else the user's private temp folder),
// ending in a separator; empty when none can be had.
std::string TempDirectory();

}  // namespace corvmem::platform

namespace corvmem {

inline constexpr int kMapLimit = 128;

// The library's shared data section: one copy for every process that loads the library.
#pragma pack(push, 1)
struct SharedTable {
  uint8_t firstAttach;  // 1 in the image, cleared by the first process that attaches
  uint32_t nameStamp;   // tick count of that process: part of every map name
  int16_t mapCount;     // highest map index ever created + 1
  struct {
    uint32_t capacity;  // bytes of the map as created
    uint32_t used;      // payload bytes of its allocated blocks
  } maps[kMapLimit];
};
#pragma pack(pop)

namespace platform {
// The shared section, its image set up by the first process that maps it; null when it cannot be had.
SharedTable* OpenSharedSection();
void CloseSharedSection();
}  // namespace platform

}  // namespace corvmem
