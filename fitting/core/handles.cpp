/*
 * Hands out numbers for live objects through one process-wide map, so an unknown handle fails a
 * lookup instead of being followed as an address. Registration picks the number and release drops
 * the entry without touching the object. The kind test in the lookup is what makes the cast from a
 * void pointer valid.
 */
#include "handles.h"

#include <limits>
#include <unordered_map>

namespace tailrix {
namespace {

struct Entry {
  ObjectKind kind;
  void* object;
  DistObject* distribution;
};

std::unordered_map<int32_t, Entry> table;
int32_t lastHandle = 0;

}  // namespace

int32_t RegisterObject(ObjectKind kind, void* object, DistObject* distribution) {
  if (table.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - 1)) return 0;
  do {
    // Wraps from 2147483647 to 1, so 0 and negative numbers are never given out; after a wrap the
    // loop steps over handles still in use.
    lastHandle = lastHandle == std::numeric_limits<int32_t>::max() ? 1 : lastHandle + 1;
  } while (table.contains(lastHandle));
  table.emplace(lastHandle, Entry{kind, object, distribution});
  return lastHandle;
}

void ReleaseHandle(int32_t handle) { table.erase(handle); }

void* ObjectOfHandle(int32_t handle, ObjectKind kind) {
  auto found = table.find(handle);
  return found != table.end() && found->second.kind == kind ? found->second.object : nullptr;
}

DistObject* DistributionOfHandle(int32_t handle) {
  auto found = table.find(handle);
  return found != table.end() ? found->second.distribution : nullptr;
}

InputDataSet* InputOfHandle(int32_t handle) {
  return static_cast<InputDataSet*>(ObjectOfHandle(handle, ObjectKind::InputData));
}

}  // namespace tailrix
