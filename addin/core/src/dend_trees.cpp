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
  record->defaultFormula = nullptr;
}

void FreeDendWorkbookTrees() {
  GrowableArray& list = DendWorkbookList();
  auto** entries = static_cast<DendWorkbookTrees**>(list.data);
  for (int32_t i = 0; entries != nullptr && i < list.count && i < list.capacity; ++i) {
    DendWorkbookTrees* trees = entries[i];
    if (trees == nullptr) continue;
    std::free(trees->workbookName);
    for (DendTreeRecord* record : trees->slots) {
      if (record == nullptr) continue;
      FreeDendTreeRecord(record);
      delete record;
    }
    delete trees;
    entries[i] = nullptr;
  }
  FreeArray(&list);
}

}  // namespace kestra
