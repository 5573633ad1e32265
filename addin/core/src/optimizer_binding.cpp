/*
 * Loads the optimizer library, looks up its entry points by name and keeps them in `slots`,
 * through which the GX macro calls. LoadOptimizerLibrary starts from an unloaded state, binds the
 * whole table, sets `bound` and only then calls GxInit. UnloadOptimizerLibrary goes the other way
 * and calls GxFree while the module is still loaded.
 */
#include "optimizer_binding.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/message_box.h>

namespace kestra {
namespace {

// Expands the same list as the OptimizerEntry enum, so that index i names the entry of slot i.
constexpr const char* kEntryNames[] = {
#define OPTIMIZER_ENTRY(name) #name,
    OPTIMIZER_ENTRIES(OPTIMIZER_ENTRY)
#undef OPTIMIZER_ENTRY
};

void* slots[kOptimizerEntryCount];
std::optional<vexa::win::Library> optimizerModule;
bool bound = false;
std::string libraryPath;

void ShowError(const char* text) { vexa::win::messageBox(text, "Error", vexa::win::MB_ICONINFORMATION); }

bool CheckOptimizerFunction(void* address, const char* name) {
  char message[600];
  std::snprintf(message, sizeof message, "The function %s could not be found in %s", name, libraryPath.c_str());
  if (address == nullptr) ShowError(message);
  return address != nullptr;
}

int16_t BindOptimizerFunctions() {
  // Stops at the first missing entry with `bound` still false, so a partly filled table is not
  // used for GxFree.
  for (int i = 0; i < kOptimizerEntryCount; ++i) {
    slots[i] = optimizerModule->entry(kEntryNames[i]);
    if (!CheckOptimizerFunction(slots[i], kEntryNames[i])) return kOptimizerEntryMissing;
  }
  return 0;
}

}  // namespace

int16_t LoadOptimizerLibrary(const char* given, int16_t baseIndex, int16_t debugFlags) {
  UnloadOptimizerLibrary();  // a set-up that failed after the load left it loaded and started
  std::string directory =
      given && given[0] ? std::string(given) : vexa::win::getProfileString("Directories", "System", "", "KESTRA.INI");
  // With the separator and the file name, the path has at most 268 characters and fits the
  // 600-byte messages.
  if (directory.size() > 256) directory.resize(256);
  libraryPath = directory;
  if (!libraryPath.empty() && libraryPath.back() != '\\' && libraryPath.back() != '/') libraryPath += '/';
  libraryPath += "GXLIB32.DLL";
  // An empty directory would load whatever file of that name the current directory holds: not loadable.
  if (!directory.empty()) {
    // A load error leaves the optional empty, and the test below reports it.
    try {
      optimizerModule.emplace(vexa::win::Library::load(directory, "GXLIB32.DLL"));
    } catch (const vexa::win::LibraryError&) {
    }
  }
  if (!optimizerModule) {
    char message[600];
    std::snprintf(message, sizeof message, "Could not load %s (error code = %ld)", libraryPath.c_str(),
                  static_cast<long>(errno));
    ShowError(message);
    return kOptimizerNotLoadable;
  }
  if (int16_t code = BindOptimizerFunctions()) return code;
  // Set before GxInit runs, so a later unload calls GxFree even when GxInit answered with an
  // error.
  bound = true;
  return GX(GxInit)(baseIndex, debugFlags);
}

int16_t UnloadOptimizerLibrary() {
  // Slots of a failed bind or of an unloaded library point nowhere: GxFree only through a bound one.
  int16_t status = bound ? GX(GxFree)() : 0;
  bound = false;
  optimizerModule.reset();
  return status;
}

bool OptimizerBound() { return bound; }

const char* OptimizerLibraryPath() { return libraryPath.c_str(); }

void* OptimizerSlot(OptimizerEntry entry) { return slots[static_cast<int>(entry)]; }

}  // namespace kestra
