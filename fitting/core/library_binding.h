// The fitting library's binding of the density library DENSLIB32 and the engine VXKLIB32: both loaded by
// name from KESTRA.INI [Directories] System when the library is loaded, 43 entry points bound by name into
// one slot table, both released when it is unloaded. Every call into either library goes through a slot.
#pragma once

#include <locale.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "bound_entry_names.h"
#include "denslib32.h"
#include "vxk/lifecycle.h"
#include "vxk/sample_statistics.h"

namespace tailrix {

enum class BoundEntry : int {
#define BOUND_ENTRY(name) name,
  TAILRIX_ENGINE_ENTRIES(BOUND_ENTRY) TAILRIX_DENSITY_ENTRIES(BOUND_ENTRY)
#undef BOUND_ENTRY
      Count
};
inline constexpr int kBoundEntryCount = static_cast<int>(BoundEntry::Count);
static_assert(kBoundEntryCount == 43);

// Loader results.
inline constexpr int16_t kLoaded = 0;
inline constexpr int16_t kDensityNotLoadable = -1;
inline constexpr int16_t kEngineNotLoadable = -2;
inline constexpr int16_t kEngineEntryMissing = -3;
inline constexpr int16_t kDensityEntryMissing = -4;

// Loads both libraries and binds every entry, showing "Could not load %s" or "%s not found in %s" (caption
// "Error") on the first failure. A System directory that is missing or not absolute loads nothing: the
// density library counts as not loadable. After a failure of a missing entry the libraries stay held
// until UnloadBoundLibraries().
int16_t LoadBoundLibraries();
// Releases the engine, then the density library.
void UnloadBoundLibraries();

// The whole load-time set-up: the loader, then the user's locale and thousands separator, and a clean
// floating-point status. True on success.
bool AttachLibrary();
// True between a successful attach and the unload: only then may a slot be called.
bool LibrariesBound();

const std::string& DensityLibraryPath();
const std::string& EngineLibraryPath();

// The user's locale (numbers in spreadsheet text follow its decimal sign) and its thousands separator
// (empty when the locale has none or could not be had). The process's global locale is left alone.
locale_t UserLocale();
const std::string& ThousandsSeparator();

void* BoundSlot(BoundEntry entry);

template <typename Function>
Function* Bound(BoundEntry entry) {
  return reinterpret_cast<Function*>(BoundSlot(entry));
}

}  // namespace tailrix

// A bound entry as a function of its library's own declared type.
#define DENSITY(name) (::tailrix::Bound<std::remove_pointer_t<name##_fn>>(::tailrix::BoundEntry::name))
#define ENGINE(name) (::tailrix::Bound<decltype(::name)>(::tailrix::BoundEntry::name))
