// Tables that live for the whole session of a namespace (atoms, windows): one shared object per namespace,
// opened once per process and kept mapped.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "robust_mutex.h"
#include "vexa/win/environment.h"
#include "vexa/win/shared_memory.h"

namespace vexa::win::detail {

// The table of type Table (which starts with a pthread_mutex_t named `mutex`) in the current namespace.
template <typename Table>
Table& sessionTable(const char* kind) {
  static std::mutex guard;
  static std::map<std::string, SharedMemory> tables;
  const std::string ns = namespaceName();
  std::lock_guard lock(guard);
  auto found = tables.find(ns);
  if (found == tables.end()) {
    SharedMemory memory = createObject(kind, "table", sizeof(Table), Lifetime::Session, [](std::span<std::byte> bytes) {
      initialiseRobustMutex(reinterpret_cast<Table*>(bytes.data())->mutex, false);
    });
    if (memory.size() < sizeof(Table)) throw std::length_error(std::string(kind) + " table is too small");
    found = tables.emplace(ns, std::move(memory)).first;
  }
  return *static_cast<Table*>(found->second.data());
}

}  // namespace vexa::win::detail
