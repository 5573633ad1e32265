// The add-in's binding of the optimizer library GXLIB32: loaded by path from the suite's System directory
// while an optimization runs, its entry points bound by name into one slot table, started with GxInit
// and unloaded again at the optimization's clean-up.
#pragma once

#include <gxlib/gxlib32.h>

#include <cstdint>

#include "optimizer_entry_names.h"

namespace kestra {

enum class OptimizerEntry : int {
#define OPTIMIZER_ENTRY(name) name,
  OPTIMIZER_ENTRIES(OPTIMIZER_ENTRY)
#undef OPTIMIZER_ENTRY
      Count
};
inline constexpr int kOptimizerEntryCount = static_cast<int>(OptimizerEntry::Count);
static_assert(kOptimizerEntryCount == 120);

inline constexpr int16_t kOptimizerNotLoadable = -19;
inline constexpr int16_t kOptimizerEntryMissing = -20;

// Loads "GXLIB32.DLL" from the directory (none or empty: KESTRA.INI [Directories] System), binds every
// entry and answers GxInit (base index, debug flags); -19 with a box when the library does not load, -20
// with a box at the first missing entry (the library then stays loaded).
int16_t LoadOptimizerLibrary(const char* directory, int16_t baseIndex, int16_t debugFlags);
// GxFree through its slot when the library is loaded and bound (else 0), then unloads the library.
int16_t UnloadOptimizerLibrary();
// True between a load that bound every entry and the unload: only then may slots be called.
bool OptimizerBound();
const char* OptimizerLibraryPath();

void* OptimizerSlot(OptimizerEntry entry);
template <typename Function>
Function* Optimizer(OptimizerEntry entry) {
  return reinterpret_cast<Function*>(OptimizerSlot(entry));
}

}  // namespace kestra

// Calls an optimizer export through its slot, typed by the library's own declaration of it.
#define GX(name) (::kestra::Optimizer<decltype(::name)>(::kestra::OptimizerEntry::name))
