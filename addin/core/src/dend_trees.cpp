/*
 * Holds the list of per-workbook tree tables and frees it level by level: the list frees its
 * workbook entries, an entry its records, a record its pool and arrays.
 */
#include "dend_trees.h"

#include <cstdlib>

namespace kestra {

GrowableArray& DendWorkbookList() {
  static GrowableArray list{};
  return list;
}

void FreeDendTreeRecord(DendTreeRecord* record) {
  FreeBlockPool(&record->pool);
  FreeArray(&record->nodes);
  FreeArray(&record->nodeNames);
  FreeArray(&record->nodeFormulas);
  FreeArray(&record->linkEndValues);
  FreeArray(&record->chosenBranch);
  // The text lay in the pool freed above, so the pointer must not outlive it.
  record->defaultFormula = nullptr;
}

void DeleteDendTreeRecord(DendTreeRecord* record) {
  FreeDendTreeRecord(record);
  delete record;
}

void FreeDendWorkbookEntry(int32_t index) {
  GrowableArray& list = DendWorkbookList();
  auto** entries = static_cast<DendWorkbookTrees**>(list.data);
  if (entries == nullptr || index < 0 || index >= list.count || entries[index] == nullptr) return;
  DendWorkbookTrees* trees = entries[index];
  std::free(trees->workbookName);
  for (DendTreeRecord* record : trees->slots)
    if (record != nullptr) DeleteDendTreeRecord(record);
  delete trees;
  // The check above skips an emptied element, so freeing the same index twice does nothing.
  entries[index] = nullptr;
}

void FreeDendWorkbookTrees() {
  GrowableArray& list = DendWorkbookList();
  for (int32_t i = 0; list.data != nullptr && i < list.count && i < list.capacity; ++i) FreeDendWorkbookEntry(i);
  FreeArray(&list);
}

}  // namespace kestra
