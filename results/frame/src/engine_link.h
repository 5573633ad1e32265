// The results program's link to the engine library VXKLIB32: the density library and the engine loaded by
// name from the suite's library folder and kept for the life of the process, the entries the program uses
// bound by name. An entry that is missing (or a library that did not load) is never called: `call` answers
// the fallback value instead, so every caller works on without the engine.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <vexa/win/library.h>

#include "engine_entry_names.h"
#include "vxk/function_list.h"
#include "vxk/lifecycle.h"
#include "vxk/model_info.h"
#include "vxk/results_store.h"
#include "vxk/review_files.h"
#include "vxk/sensitivity.h"
#include "vxk/series_statistics.h"
#include "vxk/vary_tables.h"
#include "vxk/vxklib.h"

namespace vxkrslts {

enum class EngineEntry : int {
#define RESULTS_ENGINE_ENTRY(name) name,
  RESULTS_ENGINE_ENTRIES(RESULTS_ENGINE_ENTRY)
#undef RESULTS_ENGINE_ENTRY
      Count
};

class EngineLink {
 public:
  // Loads DENSLIB32.DLL, then VXKLIB32.DLL from `directory`, and binds the entries. True when both
  // libraries loaded and every entry was found; what did load stays usable either way.
  bool load(const std::filesystem::path& directory);

  bool loaded() const { return engine_.has_value(); }
  // The engine library, for parts that bind their own entries by name; null when it did not load.
  const vexa::win::Library* library() const { return engine_ ? &*engine_ : nullptr; }
  bool bound(EngineEntry entry) const { return slots_[static_cast<int>(entry)] != nullptr; }
  // The first entry that is missing, or empty.
  const std::string& missingEntry() const { return missingEntry_; }

  // Calls the entry when it is bound; `fallback` otherwise.
  template <typename Function, typename Result, typename... Args>
  Result call(EngineEntry entry, Result fallback, Args&&... args) const {
    void* slot = slots_[static_cast<int>(entry)];
    if (slot == nullptr) return fallback;
    auto* function = reinterpret_cast<Function*>(slot);
    // An entry without a result answers the fallback after the call.
    if constexpr (std::is_void_v<std::invoke_result_t<Function*, Args...>>) {
      function(std::forward<Args>(args)...);
      return fallback;
    } else {
      return static_cast<Result>(function(std::forward<Args>(args)...));
    }
  }

 private:
  std::optional<vexa::win::Library> density_;
  std::optional<vexa::win::Library> engine_;
  std::array<void*, static_cast<int>(EngineEntry::Count)> slots_{};
  std::string missingEntry_;
};

}  // namespace vxkrslts

// Calls an engine export through the link, typed by the engine's own declaration; `fallback` when unbound.
#define RESULTS_ENGINE(link, name, fallback, ...) \
  (link).call<decltype(::name)>(::vxkrslts::EngineEntry::name, fallback, __VA_ARGS__)
