/*
 * Keeps the evaluated trees of the open workbooks: a shared list holds one entry per workbook,
 * each entry a fixed row of slots for tree records, trees first and the "infl" sheets after them.
 * Callers turn a workbook name into a list index, then index and slot into a record, then a node
 * number into a node. Every name lookup first drops the records whose calculation sheet is gone,
 * so record and node pointers must not be kept across one. Nodes and their texts live in the
 * record's block pool and are released together.
 */
#include "tree_table.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "call_excel.h"
#include "spreadsheet_calls.h"

namespace kestra {

TreeState& Trees() {
  static TreeState state;
  return state;
}

namespace {

DendWorkbookTrees** Entries() { return static_cast<DendWorkbookTrees**>(DendWorkbookList().data); }
int32_t EntryCount() {
  const GrowableArray& list = DendWorkbookList();
  return list.data == nullptr ? 0 : list.count;
}

// A record lives only as long as its calculation sheet, and an entry only as long as one of its
// records. An entry just made by FindWorkbookTrees has no record yet, so it must get one before
// the next lookup or it is freed here.
void PruneWorkbookTrees() {
  for (int16_t i = 0; i < EntryCount(); ++i) {
    DendWorkbookTrees* entry = Entries()[i];
    if (entry == nullptr) continue;
    bool anyLeft = false;
    for (int s = 0; s < kDendSlots; ++s) {
      if (entry->slots[s] == nullptr) continue;
      char sheet[300];
      // Slot 3 of Book1.xls is looked up as "[Book1.xls]treeCalc_3", and slot kTreeSlots as
      // "[Book1.xls]inflCalc_0".
      std::snprintf(sheet, sizeof sheet, "[%s]%sCalc_%d", entry->workbookName, s < kTreeSlots ? "tree" : "infl",
                    s < kTreeSlots ? s : s - kTreeSlots);
      if (GetSheetId(sheet) == 0) {
        DeleteDendTreeRecord(entry->slots[s]);
        entry->slots[s] = nullptr;
      } else {
        anyLeft = true;
      }
    }
    if (!anyLeft) FreeDendWorkbookEntry(i);
  }
}

// The calling cell's workbook name: "[Book1.xls]Sheet1" cut after the "]".
bool CallerWorkbookName(char* name, std::size_t size) {
  const std::string text = CallerSheetName();
  if (text.empty()) return false;
  const std::size_t close = text.find(']');
  const std::size_t end = close == std::string::npos ? text.size() : close + 1;
  // Refuses a name that would leave no room for the terminating zero rather than cutting it, as a
  // shortened name could match another workbook.
  if (end >= size) return false;
  std::memcpy(name, text.data(), end);
  name[end] = '\0';
  return true;
}

}  // namespace

std::string CallerSheetName() {
  XLOPER caller{}, sheetName{};
  CallExcel(xlfCaller, &caller, 0);
  CallExcel(xlSheetNm, &sheetName, 1, &caller);
  std::string name;
  if (TypeOf(sheetName) == xltypeStr)
    name.assign(sheetName.val.str + 1, static_cast<unsigned char>(sheetName.val.str[0]));
  FreeXloper(&sheetName);
  FreeXloper(&caller);
  return name;
}

// Finds the workbook's index, adding an entry when there is none, so an unknown name normally
// gives a new empty entry and not -1. A null name means the calling cell's workbook. -1 is left
// for no caller name, a full list or no memory.
int16_t FindWorkbookTrees(const char* workbookName) {
  PruneWorkbookTrees();
  char name[256];
  if (workbookName != nullptr) {
    std::snprintf(name, sizeof name, "%s", workbookName);
  } else if (!CallerWorkbookName(name, sizeof name)) {
    return -1;
  }
  std::size_t length = std::strlen(name);
  // Entries are stored without brackets: "[Book1.xls]" has 11 characters, of which the middle 9
  // are moved to the front. The ranges overlap, hence memmove.
  if (length >= 2 && name[0] == '[' && name[length - 1] == ']') {
    std::memmove(name, name + 1, length - 2);
    name[length - 2] = '\0';
  }
  // The lowest empty place is reused, and entries are not shifted, so the indexes other code holds
  // stay valid.
  int16_t firstFree = -1;
  for (int16_t i = 0; i < EntryCount(); ++i) {
    DendWorkbookTrees* entry = Entries()[i];
    if (entry == nullptr) {
      if (firstFree < 0) firstFree = i;
    } else if (strcasecmp(entry->workbookName, name) == 0) {
      return i;
    }
  }
  const int16_t index = firstFree >= 0 ? firstFree : int16_t(EntryCount());
  // A tree reference has room for 64 workbook indexes only.
  if (index >= kMaxTreeWorkbooks) return -1;
  auto** element = static_cast<DendWorkbookTrees**>(ArrayElementAt(&DendWorkbookList(), index, sizeof(void*)));
  if (!ArrayHasStorage(&DendWorkbookList())) return -1;
  auto* entry = new (std::nothrow) DendWorkbookTrees{};
  if (entry == nullptr) return -1;
  // The entry goes into the list only once its name is copied, so a failed allocation leaves no
  // nameless entry for the comparison above to meet.
  entry->workbookName = strdup(name);
  if (entry->workbookName == nullptr) {
    delete entry;
    return -1;
  }
  *element = entry;
  return index;
}

DendWorkbookTrees* WorkbookEntry(int16_t index) {
  if (index < 0 || index >= EntryCount()) return nullptr;
  return Entries()[index];
}

DendTreeRecord* RecordAt(int16_t workbookIndex, int slot) {
  DendWorkbookTrees* entry = WorkbookEntry(workbookIndex);
  if (entry == nullptr || slot < 0 || slot >= kDendSlots) return nullptr;
  return entry->slots[slot];
}

DendTreeRecord* NewDendTreeRecord() {
  auto* record = new (std::nothrow) DendTreeRecord{};
  if (record != nullptr) {
    for (auto* array :
         {&record->nodes, &record->nodeNames, &record->nodeFormulas, &record->linkEndValues, &record->chosenBranch})
      InitArray(array);
    InitBlockPool(&record->pool);
  }
  return record;
}

// Node numbers start at 1, which lets 0 stand for "no node". The result can also be null for a
// number in range whose place is empty.
DendNode* NodeAt(const DendTreeRecord& record, int32_t n) {
  if (n < 1 || record.nodes.data == nullptr || n >= record.nodes.count) return nullptr;
  return static_cast<DendNode**>(record.nodes.data)[n];
}

bool SetNodeAt(DendTreeRecord& record, int32_t n, DendNode* node) {
  auto** slot = static_cast<DendNode**>(ArrayElementAt(&record.nodes, n, sizeof(DendNode*)));
  if (!ArrayHasStorage(&record.nodes)) return false;
  *slot = node;
  return true;
}

namespace {

// Pool pieces carry no alignment: ask for a few bytes more and align the start.
void* AlignedPoolAlloc(BlockPool* pool, std::size_t n) {
  constexpr std::size_t kAlign = alignof(DendNode);
  auto* raw = static_cast<std::byte*>(BlockPoolAlloc(pool, n + kAlign - 1));
  if (raw == nullptr) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(raw);
  // With an alignment of 8 and an address 3 past a multiple of 8, the start moves up by 5; the 7
  // extra bytes cover the worst case.
  return raw + ((kAlign - address % kAlign) % kAlign);
}

}  // namespace

// The node and its `slots` trailing integers are one piece of zeroed pool memory, so their number
// is fixed here. No constructor runs, and a node is not freed by itself.
DendNode* AllocNode(DendTreeRecord& record, int slots) {
  const std::size_t size = sizeof(DendNode) + sizeof(int32_t) * std::size_t(slots);
  void* memory = AlignedPoolAlloc(&record.pool, size);
  if (memory == nullptr) return nullptr;
  std::memset(memory, 0, size);
  return static_cast<DendNode*>(memory);
}

char* PoolText(DendTreeRecord& record, const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(BlockPoolAlloc(&record.pool, size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

const char* TextAt(const GrowableArray& texts, int32_t n) {
  if (n < 0 || texts.data == nullptr || n >= texts.count) return nullptr;
  return static_cast<char**>(texts.data)[n];
}

bool SetTextAt(GrowableArray& texts, int32_t n, char* text) {
  auto** slot = static_cast<char**>(ArrayElementAt(&texts, n, sizeof(char*)));
  if (!ArrayHasStorage(&texts)) return false;
  *slot = text;
  return true;
}

// The pointers lead into the pool, so they are cleared before it is rewound and its memory handed
// out again. The arrays keep their size, and nodeCount is left to the caller.
void ClearTreeNodeArrays(DendTreeRecord& record) {
  for (GrowableArray* array : {&record.nodes, &record.nodeNames, &record.nodeFormulas}) {
    if (array->data == nullptr) continue;
    auto** pointers = static_cast<void**>(array->data);
    for (int32_t i = 0; i < array->count; ++i) pointers[i] = nullptr;
  }
  record.defaultFormula = nullptr;
  RewindBlockPool(&record.pool);
}

// Codes: -1 no workbook entry, -2 no record or no nodes, -3 no such node. Node 0 stands for the
// root, and nodeNumber returns the number actually used.
TreeLookup LookUpTreeNode(const char* workbookName, int slot, int32_t node) {
  TreeLookup lookup;
  lookup.workbookIndex = FindWorkbookTrees(workbookName);
  if (lookup.workbookIndex < 0) {
    lookup.code = -1;
    return lookup;
  }
  lookup.record = RecordAt(lookup.workbookIndex, slot);
  // The count is tested besides the array because a refused tree keeps its loaded nodes with a
  // count of 0.
  if (lookup.record == nullptr || lookup.record->nodes.data == nullptr || lookup.record->nodeCount < 1) {
    lookup.code = -2;
    return lookup;
  }
  lookup.nodeNumber = node == 0 ? lookup.record->rootNode : node;
  lookup.node = NodeAt(*lookup.record, lookup.nodeNumber);
  if (lookup.node == nullptr) lookup.code = -3;
  return lookup;
}

}  // namespace kestra
