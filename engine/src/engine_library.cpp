// The library's load and unload: the job block, the allocator and density library bound by name, the
// named mutexes.
#include "engine_library.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/message_box.h>
#include <vexa/win/process.h>

#include "density_binding.h"
#include "engine_mutexes.h"
#include "instance_table.h"
#include "job_slave_block.h"

namespace vxk {
namespace {

// Fills the "%s" markers from left to right by plain text replacement. A format with a single
// marker ends the loop on the second pass, so `second` may be left out.
std::string FormatText(const char* format, const std::string& first, const std::string& second = {}) {
  std::string text = format;
  for (const std::string* argument : {&first, &second}) {
    auto at = text.find("%s");
    if (at == std::string::npos) break;
    text.replace(at, 2, *argument);
  }
  return text;
}

// The function pointers point into the two libraries, so they have to be cleared before the
// library they came from is reset.
struct LoadedLibraries {
  std::optional<vexa::win::Library> corvMem;
  std::optional<vexa::win::Library> density;
  CorvMemFunctions corvMemFunctions;
  std::array<void*, kDensityFunctionCount> densityEntries{};
};

// Loads `windowsName` from the System folder; on failure shows "Could not load %s" under `loadCaption`.
std::optional<vexa::win::Library> LoadByName(const char* windowsName, const char* loadCaption) {
  std::filesystem::path directory = SystemDirectory();
  try {
    return vexa::win::Library::load(directory, windowsName);
  } catch (const vexa::win::LibraryError&) {
    vexa::win::messageBox(FormatText("Could not load %s", (directory / windowsName).string()), loadCaption,
                          vexa::win::MB_ICONERROR);
    return std::nullopt;
  }
}

// Returns false in every case, so that a binding function can report the missing entry and fail in
// one return statement.
bool MissingEntry(const char* name, const char* windowsName, const char* caption) {
  vexa::win::messageBox(
      FormatText("The function %s could not be found in %s", name, (SystemDirectory() / windowsName).string()), caption,
      vexa::win::MB_ICONERROR);
  return false;
}

template <typename Function>
bool BindEntry(const vexa::win::Library& library, const char* name, Function*& target) {
  // The cast checks nothing: the signature declared in CorvMemFunctions has to match the library's
  // own, or calls through the pointer go wrong.
  target = reinterpret_cast<Function*>(library.entry(name));
  return target != nullptr || MissingEntry(name, "CorvMem.DLL", "CorvMem.DLL");
}

bool BindCorvMem(LoadedLibraries& loaded) {
  loaded.corvMem = LoadByName("CorvMem.DLL", "CorvMem");
  if (!loaded.corvMem) return false;
  const vexa::win::Library& library = *loaded.corvMem;
  CorvMemFunctions& f = loaded.corvMemFunctions;
  // The chain stops at the first missing entry, so one message is shown at most. Pointers bound
  // before it stay set until the constructor clears them.
  return BindEntry(library, "CorvMemAlloc", f.alloc) && BindEntry(library, "CorvMemReAlloc", f.reAlloc) &&
         BindEntry(library, "CorvMemFree", f.free) && BindEntry(library, "CorvMemLock", f.lock) &&
         BindEntry(library, "CorvMemUnlock", f.unlock) && BindEntry(library, "CorvMemSize", f.size) &&
         BindEntry(library, "CorvMemDisplayMessages", f.displayMessages) &&
         BindEntry(library, "CorvMemCheckGuardBytes", f.checkGuardBytes) &&
         BindEntry(library, "CorvMemLogCalls", f.logCalls);
}

bool BindDensityLibrary(LoadedLibraries& loaded) {
  loaded.density = LoadByName("DENSLIB32.DLL", "DENSLIB32.DLL");
  if (!loaded.density) return false;
  // The index ties the name table to the enum, since DensityEntry casts its argument to this
  // index. Normal is 24 and kDensityFunctionNames[24] is "pdfNormal"; a family added to one list
  // must go at the same place in the other.
  for (int i = 0; i < kDensityFunctionCount; ++i) {
    std::string name(kDensityFunctionNames[i]);
    loaded.densityEntries[i] = loaded.density->entry(name);
    if (!loaded.densityEntries[i]) return MissingEntry(name.c_str(), "DENSLIB32.DLL", "DENSLIB32.DLL");
  }
  return true;
}

// The library's per-process state; built at load, released at unload.
struct EngineProcess {
  EngineProcess();
  ~EngineProcess();

  uint32_t jobId = 0;
  uint32_t slaveNumber = 0;
  LoadedLibraries libraries;
  bool loaded = false;
};

EngineProcess::EngineProcess() {
  // Read first because the mutex names made below depend on both numbers. Without a block they
  // stay 0, which means an ordinary process.
  if (auto block = ReadJobSlaveBlock(JobSlaveTarget::Engine)) {
    jobId = block->jobId;
    slaveNumber = block->slaveNumber;
  }
  // The density library is not tried when the allocator fails to bind.
  bool bound = BindCorvMem(libraries) && BindDensityLibrary(libraries);
  if (!bound) {
    libraries.densityEntries.fill(nullptr);
    libraries.density.reset();
    libraries.corvMemFunctions = {};
    libraries.corvMem.reset();
    return;
  }
  // The shared section is opened only once the mutexes exist. If either step fails, the libraries
  // stay bound but `loaded` stays false, and EngineLoaded is what callers have to ask.
  loaded = CreateEngineMutexes(jobId, slaveNumber) && OpenSharedSection();
}

// Undoes the constructor in reverse: section, mutexes, density library, allocator. It also runs
// after a failed load, when some of these were never made.
EngineProcess::~EngineProcess() {
  CloseSharedSection();
  CloseEngineMutexes();
  libraries.densityEntries.fill(nullptr);
  libraries.density.reset();
  libraries.corvMemFunctions = {};
  libraries.corvMem.reset();
}

// A static object, so its constructor runs as the library loads and its destructor as it unloads.
EngineProcess process;

}  // namespace

bool EngineLoaded() { return process.loaded; }
const CorvMemFunctions& CorvMem() { return process.libraries.corvMemFunctions; }
uint32_t JobId() { return process.jobId; }
uint32_t SlaveNumber() { return process.slaveNumber; }

void* DensityEntry(DensityFunction function) { return process.libraries.densityEntries[static_cast<int>(function)]; }
void* const* DensityEntryPlace(DensityFunction function) {
  // The array lives inside the static `process`, so this address stays the same while the entry
  // stored there may go null.
  return &process.libraries.densityEntries[static_cast<int>(function)];
}

std::filesystem::path SystemDirectory() {
  std::string directory = vexa::win::getProfileString("Directories", "System", "", kIniFile);
  // The address of this very function identifies the module, which gives the engine library's
  // folder and not that of the host program.
  if (directory.empty()) return vexa::win::moduleDirectory(reinterpret_cast<const void*>(&SystemDirectory));
  return directory;
}

}  // namespace vxk
