/*
 * Opens two DLLs from one folder and fills the table of function addresses that `call` looks up by
 * EngineEntry.
 */
#include "engine_link.h"

namespace vxkrslts {
namespace {

constexpr const char* kEntryNames[] = {
#define RESULTS_ENGINE_ENTRY(name) #name,
    RESULTS_ENGINE_ENTRIES(RESULTS_ENGINE_ENTRY)
#undef RESULTS_ENGINE_ENTRY
};
static_assert(std::size(kEntryNames) == static_cast<std::size_t>(EngineEntry::Count));

}  // namespace

bool EngineLink::load(const std::filesystem::path& directory) {
  bool complete = true;
  try {
    // A library already held is kept, so a repeated load retries what failed before.
    if (!density_) density_.emplace(vexa::win::Library::load(directory, "DENSLIB32.DLL"));
  } catch (const vexa::win::LibraryError&) {
    complete = false;
  }
  try {
    if (!engine_) engine_.emplace(vexa::win::Library::load(directory, "VXKLIB32.DLL"));
  } catch (const vexa::win::LibraryError&) {
    // The slots are still null here and missingEntry_ is still empty, so an empty missingEntry_
    // does not prove that the engine loaded.
    return false;
  }
  missingEntry_.clear();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i] = engine_->entry(kEntryNames[i]);
    if (slots_[i] == nullptr && missingEntry_.empty()) missingEntry_ = kEntryNames[i];
  }
  return complete && missingEntry_.empty();
}

}  // namespace vxkrslts
