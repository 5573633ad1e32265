// The decision-tree and influence-diagram tables the add-in keeps per open workbook. Their evaluation
// fills them; the add-in's close frees them.
#pragma once

#include "containers.h"

namespace kestra {

// One evaluated tree or diagram: one block pool and five arrays of its nodes, paths and tables.
struct DendTreeRecord {
  BlockPool pool;
  GrowableArray arrays[5];
};

inline constexpr int kDendSlots = 400;  // 0 to 199 decision trees, 200 to 399 influence diagrams

struct DendWorkbookTrees {
  char* workbookName;  // on the C heap
  DendTreeRecord* slots[kDendSlots];
};

// The list of per-workbook tables: 4-byte entries in the original, pointers here.
GrowableArray& DendWorkbookList();

// Frees what a record owns (its pool, then its arrays, the last first); the caller deletes the record.
void FreeDendTreeRecord(DendTreeRecord* record);

// Frees every workbook's table and empties the list, so that a later close finds nothing to free twice.
void FreeDendWorkbookTrees();

}  // namespace kestra
