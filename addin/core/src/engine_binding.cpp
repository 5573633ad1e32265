#include "engine_binding.h"

#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/named_mutex.h>

#include "job_slave_publication.h"

namespace kestra {
namespace {

constexpr const char* kEntryNames[] = {
#define ENGINE_ENTRY(name) #name,
    ENGINE_ENTRIES(ENGINE_ENTRY)
#undef ENGINE_ENTRY
};

void* slots[kEngineEntryCount];
std::vector<vexa::win::Library> engineNeeds;
std::optional<vexa::win::Library> engineModule;
bool bound = false;
char libraryPath[kEngineTextBuffer];

void CopyOut(char* buffer, const char* text) {
  if (buffer == nullptr) return;
  std::strncpy(buffer, text, kEngineTextBuffer - 1);
  buffer[kEngineTextBuffer - 1] = '\0';
}

// Binds the slots in their order; stops at the first missing name.
int16_t BindEngineEntryPoints(char* libraryPathOut, char* functionNameOut) {
  for (int i = 0; i < kEngineEntryCount; ++i) {
    slots[i] = engineModule->entry(kEntryNames[i]);
    if (slots[i] == nullptr) {
      CopyOut(functionNameOut, kEntryNames[i]);
      CopyOut(libraryPathOut, libraryPath);
      return kEngineEntryMissing;
    }
  }
  return kEngineLoaded;
}

// An empty System directory would make the path relative to whatever the current directory is, where any
// file of that name could be planted: it counts as a library that does not load.
std::string EngineDirectory() {
  std::string directory = vexa::win::getProfileString("Directories", "System", "", "KESTRA.INI");
  if (directory.size() > 1024) directory.resize(1024);
  return directory;
}

}  // namespace

const char* EngineEntryName(EngineEntry entry) { return kEntryNames[static_cast<int>(entry)]; }

void LoadEngineLibraryNeeds() {
  const std::string directory = EngineDirectory();
  if (!directory.empty() && engineNeeds.empty()) engineNeeds = vexa::win::Library::loadNeeded(directory, "VXKLIB32.DLL");
}

int16_t LoadEngineLibrary(char* libraryPathOut, char* functionNameOut) {
  const std::string directory = EngineDirectory();
  std::string path = directory;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '/';
  path += "VXKLIB32.DLL";
  if (path.size() >= kEngineTextBuffer) path.resize(kEngineTextBuffer - 1);
  std::memcpy(libraryPath, path.c_str(), path.size() + 1);

  // Under this process's publication for the engine the numbers are this process's own: no other load can
  // take them, and nothing is held.
  std::optional<vexa::win::NamedMutex> mutex;
  if (!EngineLoadPublished()) {
    try {
      mutex.emplace("Load VXKLIB.DLL mutex");
      mutex->wait();
    } catch (const std::system_error&) {
      mutex.reset();
    }
  }

  int16_t result = kEngineNotLoadable;
  engineModule.reset();
  bound = false;
  if (!directory.empty()) {
    try {
      engineModule.emplace(vexa::win::Library::load(directory, "VXKLIB32.DLL"));
    } catch (const vexa::win::LibraryError&) {
    }
  }
  if (!engineModule) {
    CopyOut(libraryPathOut, libraryPath);
  } else {
    result = BindEngineEntryPoints(libraryPathOut, functionNameOut);
    bound = result == kEngineLoaded;
  }
  if (mutex) mutex->release();
  return result;
}

void UnloadEngineLibrary() {
  bound = false;
  engineModule.reset();
  engineNeeds.clear();
}

bool EngineBound() { return bound; }

const char* EngineLibraryPath() { return libraryPath; }

void* EngineSlot(EngineEntry entry) { return slots[static_cast<int>(entry)]; }

}  // namespace kestra
