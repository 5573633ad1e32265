/*
 * Loads the two libraries and resolves each needed function into a slot of one shared record.
 * AttachLibrary drives it: the loader fills the paths and slots and raises the bound flag last,
 * then the locale is set up and the floating-point status cleared. Slots keep their pointers after
 * an unload, so the flag, not a non-null slot, tells whether a call may be made.
 */
#include "library_binding.h"

#include <langinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/message_box.h>

#include "numerics.h"

namespace tailrix {
namespace {

// Expands the same lists in the same order as BoundEntry, so an entry's enum value is the index of
// both its name and its slot. Reordering one side alone would bind functions to the wrong slots.
constexpr const char* kEntryNames[] = {
#define BOUND_ENTRY(name) #name,
    TAILRIX_ENGINE_ENTRIES(BOUND_ENTRY) TAILRIX_DENSITY_ENTRIES(BOUND_ENTRY)
#undef BOUND_ENTRY
};
// Must equal the length of the engine list: slots 0 and 1 are looked up in the engine, slots 2 to
// 42 in the density library.
constexpr int kEngineEntryCount = 2;
constexpr const char* kDensityName = "DENSLIB32.DLL";
constexpr const char* kEngineName = "VXKLIB32.DLL";
constexpr std::size_t kTextBuffer = 1024;

struct Binding {
  std::optional<vexa::win::Library> density;
  std::optional<vexa::win::Library> engine;
  std::string densityPath;
  std::string enginePath;
  void* slots[kBoundEntryCount] = {};
  bool bound = false;
  locale_t locale = nullptr;
  std::string thousandsSeparator;
};

Binding binding;

void ShowError(const char* format, const char* first, const char* second = nullptr) {
  char text[kTextBuffer];
  if (second == nullptr)
    std::snprintf(text, sizeof text, format, first);
  else
    std::snprintf(text, sizeof text, format, first, second);
  vexa::win::messageBox(text, "Error", vexa::win::MB_OK);
}

// Turns the loader's exception into an empty result, so a failed load becomes a status code and no
// exception leaves the start-up code.
std::optional<vexa::win::Library> Load(const std::string& directory, const char* name) {
  try {
    return vexa::win::Library::load(directory, name);
  } catch (const vexa::win::LibraryError&) {
    return std::nullopt;
  }
}

// Binds entries [first, last) from a library; false (with its message) at the first missing one.
bool BindEntries(const vexa::win::Library& library, const std::string& path, int first, int last) {
  // Fills the whole range before testing it, so after a failure no slot in the range still holds a
  // pointer from an earlier load.
  for (int i = first; i < last; ++i) binding.slots[i] = library.entry(kEntryNames[i]);
  for (int i = first; i < last; ++i) {
    if (binding.slots[i] == nullptr) {
      ShowError("%s not found in %s", kEntryNames[i], path.c_str());
      return false;
    }
  }
  return true;
}

void SetUpLocale() {
  // Created once and then kept for the life of the process; the "C" locale steps in when the
  // user's cannot be built. Both can fail, hence the null test before the separator is read.
  if (binding.locale == nullptr) binding.locale = newlocale(LC_ALL_MASK, "", nullptr);
  if (binding.locale == nullptr) binding.locale = newlocale(LC_ALL_MASK, "C", nullptr);
  binding.thousandsSeparator.clear();
  if (binding.locale == nullptr) return;
  const char* separator = nl_langinfo_l(THOUSEP, binding.locale);
  if (separator != nullptr)
    binding.thousandsSeparator.assign(separator, std::min<std::size_t>(std::strlen(separator), 9));
}

}  // namespace

int16_t LoadBoundLibraries() {
  binding.bound = false;
  std::string directory = vexa::win::getProfileString("Directories", "System", "", "KESTRA.INI");
  if (directory.size() >= kTextBuffer) directory.resize(kTextBuffer - 1);
  std::string prefix = directory;
  // The separator is added only for the stored paths and messages; Load gets the directory as it
  // was read. An empty directory therefore shows as "/DENSLIB32.DLL" in the error box.
  if (prefix.empty() || (prefix.back() != '/' && prefix.back() != '\\')) prefix += '/';
  binding.densityPath = prefix + kDensityName;
  binding.enginePath = prefix + kEngineName;

  // A relative or missing directory would load whatever file of that name the current directory holds.
  bool absolute = !directory.empty() && std::filesystem::path(directory).is_absolute();
  if (absolute) binding.density = Load(directory, kDensityName);
  if (!binding.density) {
    ShowError("Could not load %s", binding.densityPath.c_str());
    return kDensityNotLoadable;
  }
  // The density entries are bound before the engine loads: the engine binds the same library as it loads,
  // and a missing entry would be told twice, in its box and in ours.
  if (!BindEntries(*binding.density, binding.densityPath, kEngineEntryCount, kBoundEntryCount)) {
    return kDensityEntryMissing;
  }
  binding.engine = Load(directory, kEngineName);
  if (!binding.engine) {
    ShowError("Could not load %s", binding.enginePath.c_str());
    binding.density.reset();
    return kEngineNotLoadable;
  }
  if (!BindEntries(*binding.engine, binding.enginePath, 0, kEngineEntryCount)) return kEngineEntryMissing;
  binding.bound = true;
  return kLoaded;
}

void UnloadBoundLibraries() {
  // The flag drops first, so LibrariesBound() is already false while the libraries go. The engine
  // goes before the density library because it binds to that library itself.
  binding.bound = false;
  binding.engine.reset();
  binding.density.reset();
}

bool AttachLibrary() {
  if (LoadBoundLibraries() != kLoaded) return false;
  SetUpLocale();
  // Loading ran both libraries' start-up code: its floating-point status is none of the first
  // evaluation's business.
  ResetFloatingPoint();
  return true;
}

bool LibrariesBound() { return binding.bound; }
const std::string& DensityLibraryPath() { return binding.densityPath; }
const std::string& EngineLibraryPath() { return binding.enginePath; }

locale_t UserLocale() {
  // Covers a call made after a failed attach, which returns before the locale is set up.
  if (binding.locale == nullptr) SetUpLocale();
  return binding.locale;
}

const std::string& ThousandsSeparator() { return binding.thousandsSeparator; }

void* BoundSlot(BoundEntry entry) { return binding.slots[static_cast<int>(entry)]; }

}  // namespace tailrix
