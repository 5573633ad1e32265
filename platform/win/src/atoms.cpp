/*
 * Keeps a table of names, each known by a number from 0xC000 up and counted by its users. Adding a
 * name already there, in any letter case, raises its count and returns the same number; deleting
 * lowers the count, and at zero the entry is free again. The public functions take the table's
 * mutex before they look at an entry, and the helpers rely on that.
 */
#include "vexa/win/atoms.h"

#include <pthread.h>

#include <cstring>

#include "session_table.h"
#include "text.h"

namespace vexa::win {
namespace {

constexpr Atom FirstAtom = 0xC000;
constexpr std::size_t AtomCount = 0x4000;  // 0xC000 to 0xFFFF

struct AtomEntry {
  // Zero marks a free entry, whatever name is still in it.
  uint16_t references;
  uint8_t length;
  char name[MaxAtomLength];

  std::string_view text() const { return {name, length}; }
};

struct AtomTable {
  pthread_mutex_t mutex;
  uint32_t used;  // entries below this index have been in use; the rest are untouched pages
  AtomEntry entries[AtomCount];
};

AtomTable& table() { return detail::sessionTable<AtomTable>("atoms"); }

// The index of the entry holding `name`, or AtomCount.
std::size_t findEntry(const AtomTable& t, std::string_view name) {
  for (std::size_t i = 0; i < t.used; ++i) {
    if (t.entries[i].references != 0 && detail::equalsIgnoreCase(t.entries[i].text(), name)) return i;
  }
  return AtomCount;
}

AtomEntry* entryOf(AtomTable& t, Atom atom) {
  if (atom < FirstAtom || static_cast<uint32_t>(atom - FirstAtom) >= t.used) return nullptr;
  // Atom 0xC005 is entry 5.
  AtomEntry& entry = t.entries[atom - FirstAtom];
  return entry.references != 0 ? &entry : nullptr;
}

bool validName(std::string_view name) { return !name.empty() && name.size() <= MaxAtomLength; }

}  // namespace

Atom globalAddAtom(std::string_view name) {
  if (!validName(name)) return 0;
  AtomTable& t = table();
  detail::RobustLock lock(t.mutex);
  std::size_t index = findEntry(t, name);
  if (index != AtomCount) {
    AtomEntry& entry = t.entries[index];
    if (entry.references < UINT16_MAX) ++entry.references;  // a full count pins the atom, as on Windows
    return static_cast<Atom>(FirstAtom + index);
  }
  // Takes the lowest freed entry before growing into a new one; with none free the loop ends at
  // `used`, which is AtomCount when the table is full.
  for (index = 0; index < t.used && t.entries[index].references != 0; ++index) {
  }
  if (index == AtomCount) return 0;
  if (index == t.used) ++t.used;
  AtomEntry& entry = t.entries[index];
  std::memcpy(entry.name, name.data(), name.size());
  entry.length = static_cast<uint8_t>(name.size());
  entry.references = 1;
  return static_cast<Atom>(FirstAtom + index);
}

Atom globalFindAtom(std::string_view name) {
  if (!validName(name)) return 0;
  AtomTable& t = table();
  detail::RobustLock lock(t.mutex);
  const std::size_t index = findEntry(t, name);
  return index == AtomCount ? 0 : static_cast<Atom>(FirstAtom + index);
}

bool globalDeleteAtom(Atom atom) {
  AtomTable& t = table();
  detail::RobustLock lock(t.mutex);
  AtomEntry* entry = entryOf(t, atom);
  if (entry == nullptr) return false;
  // At zero the old name stays behind, but both lookups skip it.
  if (entry->references != UINT16_MAX) --entry->references;
  return true;
}

std::optional<std::string> globalAtomName(Atom atom) {
  AtomTable& t = table();
  detail::RobustLock lock(t.mutex);
  const AtomEntry* entry = entryOf(t, atom);
  if (entry == nullptr) return std::nullopt;
  // Copied under the lock, as the entry may be reused once it is released.
  return std::string(entry->text());
}

}  // namespace vexa::win
