// The add-in's binding of the engine library VXKLIB32: loaded by name from the suite's System directory
// when the add-in opens, its entry points bound by name into one slot table, unloaded at close. Every call
// of the add-in into the engine goes through a slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine_entry_names.h"

namespace kestra {

enum class EngineEntry : int {
#define ENGINE_ENTRY(name) name,
  ENGINE_ENTRIES(ENGINE_ENTRY)
#undef ENGINE_ENTRY
      Count
};
inline constexpr int kEngineEntryCount = static_cast<int>(EngineEntry::Count);
static_assert(kEngineEntryCount == 242);

// The name of an entry as the library exports it.
const char* EngineEntryName(EngineEntry entry);

inline constexpr int16_t kEngineLoaded = 0;
inline constexpr int16_t kEngineNotLoadable = 61;
inline constexpr int16_t kEngineEntryMissing = 62;
inline constexpr std::size_t kEngineTextBuffer = 1028;

// Loads the engine from KESTRA.INI [Directories] System and binds every entry: 0, 61 when the library
// does not load (its path copied into `libraryPathOut`), or 62 at the first missing name (the name into
// `functionNameOut`, the path into `libraryPathOut`). Buffers hold kEngineTextBuffer bytes, or are null.
// Takes the mutex "Load VXKLIB.DLL mutex" for the load and releases it on every road out, unless this
// process's load publication for the engine holds it for the load (EngineLoadPublished).
int16_t LoadEngineLibrary(char* libraryPathOut, char* functionNameOut);

// Loads the libraries the engine needs, but not the engine: they need no job and slave numbers, so they load
// before the engine's load mutex is taken, beside other worker spreadsheets' loads. Freed with the engine.
void LoadEngineLibraryNeeds();

// Frees the library when it is loaded. The slots keep their values, but EngineBound() turns false.
void UnloadEngineLibrary();

// True between a load that bound all entries and the unload: only then may slots be called.
bool EngineBound();

// The full path of the library as the last load built it.
const char* EngineLibraryPath();

// The bound address of an entry (null until bound).
void* EngineSlot(EngineEntry entry);

// An entry as a function of the engine export's own type: Engine<decltype(VXK4_Init)>(EngineEntry::VXK4_Init).
template <typename Function>
Function* Engine(EngineEntry entry) {
  return reinterpret_cast<Function*>(EngineSlot(entry));
}

}  // namespace kestra

// Calls an engine export through its slot, typed by the engine's own declaration of it.
#define ENGINE(name) (::kestra::Engine<decltype(::name)>(::kestra::EngineEntry::name))
