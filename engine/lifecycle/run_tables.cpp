/*
 * Keeps the run tables of the engine records that this process works on. RunTablesIndex finds or
 * makes a record's entry and gives the index kept in the record's fields; FindRunTables turns such
 * an index back into tables and caches the answer in lastFoundRunTables, which DropRunTables
 * clears before it frees them.
 */
#include "run_tables.h"

#include <algorithm>

namespace vxk {
namespace {

struct Registered {
  const EngineInstanceState* record;
  // Held by pointer so that the tables keep their address when the vector grows; references from
  // OwnRunTables and the cached pointer rely on it.
  std::unique_ptr<RunTables> tables;
};

// Indexed from 1; an entry stays in place once made, so indices kept in records stay valid.
std::vector<Registered>& Registry() {
  static std::vector<Registered> registry;
  return registry;
}

}  // namespace

int32_t RunTablesIndex(const EngineInstanceState& state) {
  auto& registry = Registry();
  auto found = std::find_if(registry.begin(), registry.end(), [&](const Registered& r) { return r.record == &state; });
  if (found == registry.end()) {
    // A dropped entry is taken again before the list grows: with entry 1 of 2 dropped, the next
    // new record gets index 1.
    found = std::find_if(registry.begin(), registry.end(), [](const Registered& r) { return r.record == nullptr; });
    if (found == registry.end()) found = registry.insert(registry.end(), Registered{});
    found->record = &state;
    found->tables = std::make_unique<RunTables>();
  }
  return static_cast<int32_t>(found - registry.begin()) + 1;
}

RunTables& OwnRunTables(const EngineInstanceState& state) { return *Registry()[RunTablesIndex(state) - 1].tables; }

RunTables* FindRunTables(const EngineInstanceState& state, int32_t index) {
  auto& registry = Registry();
  if (index < 1 || static_cast<std::size_t>(index) > registry.size()) return nullptr;
  Registered& entry = registry[index - 1];
  // An index written by another process can be in range here and yet belong to a different record.
  if (entry.record != &state) return nullptr;
  const std::vector<float>& uniforms = entry.tables->iterationUniforms;
  lastFoundRunTables =
      LastFoundRunTables{&state, index, entry.tables.get(), uniforms.empty() ? nullptr : uniforms.data()};
  return entry.tables.get();
}

void DropRunTables(const EngineInstanceState& state) {
  lastFoundRunTables = LastFoundRunTables{};
  for (Registered& entry : Registry()) {
    if (entry.record == &state) {
      entry.record = nullptr;
      entry.tables.reset();
    }
  }
}

LatinHypercubeStrata* Strata(const EngineInstanceState& state) {
  RunTables* tables = RunTablesAt(state, state.stratumBitmaps);
  return tables && tables->strata.allocated() ? &tables->strata : nullptr;
}

}  // namespace vxk
