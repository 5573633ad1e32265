/*
 * Keeps the windows of several processes in one fixed-size table, which detail::sessionTable
 * provides. The public functions reach it through a LockedTable, which takes the lock, drops
 * entries of ended processes and then serves lookups until it goes out of scope. Handles come from
 * a counter rather than from the slot, and stacking follows two more counters, one rising and one
 * falling. Close requests are a flag that one process sets and the owning process takes.
 */
#include "vexa/win/window_registry.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "process_identity.h"
#include "session_table.h"
#include "text.h"

namespace vexa::win {
namespace {

constexpr std::size_t WindowCount = 4096;
constexpr WindowHandle FirstHandle = 0x10000;

// Holds its texts in arrays instead of pointers, since a pointer would mean nothing in another
// process. The texts are not null-terminated; the length fields bound them.
struct WindowEntry {
  WindowHandle handle;  // 0: free
  pid_t processId;
  // Tells the registering process from a later one that was given the same process id.
  uint64_t processStart;
  uint16_t classLength;
  uint16_t titleLength;
  bool topmost;
  bool closePosted;  // WM_CLOSE waits for the window's program
  bool visible;
  int64_t zOrder;  // higher is nearer the top, within the window's band
  WindowRect rect;
  char className[MaxWindowClassLength];
  char title[MaxWindowTitleLength];

  std::string_view classText() const { return {className, classLength}; }
  // Pairs compare the topmost flag first, so a topmost window with zOrder 2 is above an ordinary
  // one with zOrder 9.
  bool above(const WindowEntry& other) const {
    return std::pair(topmost, zOrder) > std::pair(other.topmost, other.zOrder);
  }
  std::string_view titleText() const { return {title, titleLength}; }
  WindowInfo info() const {
    WindowInfo window;
    window.handle = handle;
    window.className = classText();
    window.title = titleText();
    window.processId = static_cast<uint32_t>(processId);
    window.topmost = topmost;
    window.rect = rect;
    window.visible = visible;
    return window;
  }
  void setTitle(std::string_view text) {
    // Longer titles are cut to the array's size, here and not in the callers.
    titleLength = static_cast<uint16_t>(std::min(text.size(), MaxWindowTitleLength));
    std::memcpy(title, text.data(), titleLength);
  }
};

struct WindowTable {
  pthread_mutex_t mutex;
  WindowHandle lastHandle;
  // Grows when no free slot lies below it and is not lowered again, so scans stop here instead of
  // running through all 4096 entries.
  uint32_t used;    // entries below this index have been in use
  int64_t zTop;     // the last zOrder given to a window brought to the top
  int64_t zBottom;  // the last zOrder given to a window sent to the bottom
  WindowEntry entries[WindowCount];
};

// The table, locked, with the windows of ended processes dropped.
class LockedTable {
 public:
  // Members are initialised in the order they are declared, so table_ must stay declared before
  // lock_, which uses its mutex.
  LockedTable() : table_(detail::sessionTable<WindowTable>("windows")), lock_(table_.mutex) {
    for (uint32_t i = 0; i < table_.used; ++i) {
      WindowEntry& entry = table_.entries[i];
      // Clearing the handle is enough to free the slot; the other fields stay until registerWindow
      // overwrites them.
      if (entry.handle != 0 && !detail::processAlive(entry.processId, entry.processStart)) entry.handle = 0;
    }
  }
  WindowTable* operator->() { return &table_; }

  WindowEntry* find(WindowHandle window) {
    // Without this test, 0 would match the first free entry.
    if (window == 0) return nullptr;
    for (uint32_t i = 0; i < table_.used; ++i) {
      if (table_.entries[i].handle == window) return &table_.entries[i];
    }
    return nullptr;
  }

  // Live entries, newest first.
  std::vector<const WindowEntry*> newestFirst() const {
    // The pointers lead into the shared table, so they may be used only while this object holds
    // the lock.
    std::vector<const WindowEntry*> entries;
    for (uint32_t i = 0; i < table_.used; ++i) {
      if (table_.entries[i].handle != 0) entries.push_back(&table_.entries[i]);
    }
    // Handles are given out in rising order, so the larger one is the newer window.
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->handle > b->handle; });
    return entries;
  }

 private:
  WindowTable& table_;
  detail::RobustLock lock_;
};

}  // namespace

WindowHandle registerWindow(std::string_view className, std::string_view title) {
  // Without a start time the entry could not be checked by processAlive later, so nothing is
  // registered and 0 is returned.
  const auto start = detail::processStartTime(getpid());
  if (!start) return 0;
  LockedTable t;
  uint32_t index = 0;
  while (index < t->used && t->entries[index].handle != 0) ++index;
  // The search stops at the first free slot or at used; reaching 4096 means the table is full.
  if (index == WindowCount) return 0;
  if (index == t->used) ++t->used;
  // Counts 0x10000, 0x10001 and so on, starting over after UINT32_MAX. A reused slot thus gets a
  // new handle, and an old handle does not find the new window.
  t->lastHandle = (t->lastHandle < FirstHandle || t->lastHandle == UINT32_MAX) ? FirstHandle : t->lastHandle + 1;
  WindowEntry& entry = t->entries[index];
  entry.handle = t->lastHandle;
  entry.processId = getpid();
  entry.processStart = *start;
  entry.classLength = static_cast<uint16_t>(std::min(className.size(), MaxWindowClassLength));
  std::memcpy(entry.className, className.data(), entry.classLength);
  entry.setTitle(title);
  entry.topmost = false;
  // The slot may have belonged to another window, whose pending close request must not reach this
  // one.
  entry.closePosted = false;
  entry.visible = false;
  // A new window starts at the top of the ordinary band, but stays marked invisible until
  // setWindowPlacement says otherwise.
  entry.zOrder = ++t->zTop;
  entry.rect = {};
  return entry.handle;
}

bool setWindowTitle(WindowHandle window, std::string_view title) {
  LockedTable t;
  WindowEntry* entry = t.find(window);
  if (entry == nullptr) return false;
  entry->setTitle(title);
  return true;
}

bool setWindowTopmost(WindowHandle window, bool topmost) {
  LockedTable t;
  WindowEntry* entry = t.find(window);
  if (entry == nullptr) return false;
  entry->topmost = topmost;
  // Changing the band also renumbers the window: true takes the next number of the rising counter,
  // false the next of the falling one.
  entry->zOrder = topmost ? ++t->zTop : --t->zBottom;
  return true;
}

bool setWindowPlacement(WindowHandle window, const WindowRect& rect, bool visible) {
  LockedTable t;
  WindowEntry* entry = t.find(window);
  if (entry == nullptr) return false;
  entry->rect = rect;
  entry->visible = visible;
  return true;
}

bool bringWindowToTop(WindowHandle window) {
  LockedTable t;
  WindowEntry* entry = t.find(window);
  if (entry == nullptr) return false;
  // Moves the window within its band only; an ordinary window still stays below the topmost ones.
  entry->zOrder = ++t->zTop;
  return true;
}

bool unregisterWindow(WindowHandle window) {
  LockedTable t;
  WindowEntry* entry = t.find(window);
  if (entry == nullptr) return false;
  entry->handle = 0;
  return true;
}

// Works for windows of other processes too. Several requests before the owner looks merge into
// one, as this is a flag and not a queue.
bool postCloseMessage(WindowHandle window) {
  LockedTable t;
  WindowEntry* entry = t.find(window);
  if (entry == nullptr) return false;
  entry->closePosted = true;
  return true;
}

bool takeCloseMessage(WindowHandle window) {
  LockedTable t;
  WindowEntry* entry = t.find(window);
  // Only the process that registered the window may take the request; for others it stays pending.
  if (entry == nullptr || entry->processId != getpid() || !entry->closePosted) return false;
  entry->closePosted = false;
  return true;
}

// A missing className or title matches any window, while an empty title given matches only windows
// with an empty title. Among several matches the newest wins, whatever the stacking order.
WindowHandle findWindow(std::optional<std::string_view> className, std::optional<std::string_view> title) {
  LockedTable t;
  for (const WindowEntry* entry : t.newestFirst()) {
    if ((!className || detail::equalsIgnoreCase(entry->classText(), *className)) &&
        (!title || detail::equalsIgnoreCase(entry->titleText(), *title)))
      return entry->handle;
  }
  return 0;
}

std::optional<WindowInfo> windowInfo(WindowHandle window) {
  LockedTable t;
  const WindowEntry* entry = t.find(window);
  if (entry == nullptr) return std::nullopt;
  return entry->info();
}

bool windowExists(WindowHandle window) { return windowInfo(window).has_value(); }

// Ordered by registration, newest first, not by stacking; invisible windows are included.
std::vector<WindowInfo> topLevelWindows() {
  LockedTable t;
  std::vector<WindowInfo> windows;
  for (const WindowEntry* entry : t.newestFirst()) windows.push_back(entry->info());
  return windows;
}

std::vector<WindowInfo> windowsAbove(WindowHandle window) {
  LockedTable t;
  const WindowEntry* self = t.find(window);
  if (self == nullptr) return {};
  std::vector<const WindowEntry*> above;
  for (const WindowEntry* entry : t.newestFirst())
    if (entry->above(*self)) above.push_back(entry);
  // Puts the lowest first, so the list starts with the window directly above. For a window at
  // zOrder 3 with others at 9 and 5 and a topmost one at 1, the result is 5, 9, then the topmost
  // one.
  std::sort(above.begin(), above.end(), [](auto* a, auto* b) { return b->above(*a); });
  std::vector<WindowInfo> windows;
  for (const WindowEntry* entry : above) windows.push_back(entry->info());
  return windows;
}

}  // namespace vexa::win
