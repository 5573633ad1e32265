/*
 * Wraps the vexa::win primitives in the few calls the allocator needs, turning the
 * std::system_error of a failed create or open into null, false or an empty string. Mappings are
 * handed out as objects the caller owns, while the mutex and the shared section are single objects
 * of the process, held in two pointers here. CreateHeapMutex must have succeeded before
 * LockHeapMutex or UnlockHeapMutex, which go straight through that pointer.
 */
#include "platform.h"

#include <vexa/win/clock.h>
#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>
#include <vexa/win/named_mutex.h>
#include <vexa/win/shared_memory.h>
#include <vexa/win/temp_files.h>

#include <optional>
#include <system_error>

namespace corvmem::platform {
namespace {

// Owns the shared memory for as long as the Mapping lives; the address from view() is good no
// longer than that.
class SharedMapping final : public Mapping {
 public:
  explicit SharedMapping(vexa::win::SharedMemory memory) : memory_(std::move(memory)) {}
  void* view() const override { return memory_.data(); }

 private:
  vexa::win::SharedMemory memory_;
};

// Owned by the library's load and unload, never by static destruction, whose order is not ours.
vexa::win::NamedMutex* heapMutex = nullptr;
vexa::win::SharedSection<SharedTable>* sharedSection = nullptr;

}  // namespace

std::unique_ptr<Mapping> CreateMapping(const std::string& name, uint32_t size) {
  try {
    auto memory = vexa::win::SharedMemory::create(name, size);
    // A mapping of that name that is already there belongs to blocks this process does not know of.
    if (!memory.created() || memory.size() < size) return nullptr;
    return std::make_unique<SharedMapping>(std::move(memory));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

std::unique_ptr<Mapping> OpenMapping(const std::string& name, uint32_t size) {
  try {
    auto memory = vexa::win::SharedMemory::open(name);
    // A smaller mapping is refused, since a heap laid out for `size` bytes would run past its end;
    // a larger one is accepted.
    if (!memory || memory->size() < size) return nullptr;
    return std::make_unique<SharedMapping>(std::move(*memory));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

bool MappingExists(const std::string& name) { return vexa::win::SharedMemory::exists(name); }

bool CreateHeapMutex() {
  try {
    // If the constructor throws, the assignment never happens and heapMutex stays null, so
    // CloseHeapMutex has nothing to delete.
    heapMutex = new vexa::win::NamedMutex("ShrMemHeapMutex");
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void CloseHeapMutex() {
  delete heapMutex;
  heapMutex = nullptr;
}
void LockHeapMutex() { heapMutex->lock(); }
void UnlockHeapMutex() { heapMutex->unlock(); }

uint32_t TickCount() { return vexa::win::tickCount(); }

void ShowMessageBox(const std::string& text, const char* caption, BoxIcon icon) {
  vexa::win::messageBox(text, caption,
                        icon == BoxIcon::Error ? vexa::win::MB_ICONERROR : vexa::win::MB_ICONINFORMATION);
}

std::string TempDirectory() {
  std::string directory = vexa::win::getProfileString("DIRECTORIES", "TEMP", "", "KESTRA.INI");
  if (directory.empty()) {
    try {
      directory = vexa::win::privateTempDirectory().string();
    } catch (const std::system_error&) {
      return {};  // no log
    }
  }
  // A TEMP of /var/log becomes /var/log/, so a file name can be appended directly.
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

SharedTable* OpenSharedSection() {
  try {
    // The callback sets up the image for the process that maps the section first.
    sharedSection = new vexa::win::SharedSection<SharedTable>("CorvMem.SHAREDAT",
                                                              [](SharedTable& table) { table.firstAttach = 1; });
    return sharedSection->get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

void CloseSharedSection() {
  delete sharedSection;
  sharedSection = nullptr;
}

}  // namespace corvmem::platform
