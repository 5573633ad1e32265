// The per-workbook table of tree records: finding (and pruning) a workbook's entry, the records in its
// slots, node lookup and node storage, and the add-in's tree state shared by every tree entry point.
#pragma once

#include <cstdint>
#include <string>

#include "dend_trees.h"

namespace kestra {

inline constexpr int kTreeSlots = 200;        // trees 0 to 199; diagrams in the 200 slots after them
inline constexpr int kMaxTreeWorkbooks = 64;  // a tree reference encodes the workbook index below 64
inline constexpr uint8_t kChanceNode = 1, kDecisionNode = 2, kLogicNode = 3, kEndNode = 4, kReferenceNode = 5,
                         kAdditiveNode = 6, kCalculationNode = 7;

// State of the tree entry points (Excel's thread only).
struct TreeState {
  int16_t currentWorkbook = 0;
  int16_t currentSlot = 0;
  // True while DendEvaluate runs: BranchVal and BranchProb read the current slot only then (slot 0, tree 0,
  // is a tree like any other).
  bool evaluating = false;
  DendTreeRecord* loading = nullptr;  // the record DendGetTreeData fills
  uint32_t calcMode = 1;
  uint32_t evaluationCounter = 0;
  // The walk position, set by WalkTree before each callback.
  int32_t walkNode = 0;
  uint8_t walkBranch = 0;
  int32_t walkDepth = 0;
};
TreeState& Trees();

// "[Book]Sheet" of the calling cell; empty when there is none.
std::string CallerSheetName();

// Prunes the table, then the index of the workbook's entry (made when missing); -1 when there is none and
// none can be made. A null name means the calling cell's workbook.
int16_t FindWorkbookTrees(const char* workbookName);
DendWorkbookTrees* WorkbookEntry(int16_t index);
// The record in a slot, or null.
DendTreeRecord* RecordAt(int16_t workbookIndex, int slot);
DendTreeRecord* NewDendTreeRecord();

// Node n of a record, or null when n names no node.
DendNode* NodeAt(const DendTreeRecord& record, int32_t n);
// Sets node n (growing the array); false when the array cannot grow.
bool SetNodeAt(DendTreeRecord& record, int32_t n, DendNode* node);
// A node from the record's pool with room for `slots` successors, zeroed; null when out of memory.
DendNode* AllocNode(DendTreeRecord& record, int slots);
// A pool copy of a text; null when out of memory.
char* PoolText(DendTreeRecord& record, const char* text);
// The text at index n of nodeNames or nodeFormulas, or null.
const char* TextAt(const GrowableArray& texts, int32_t n);
bool SetTextAt(GrowableArray& texts, int32_t n, char* text);
// Nulls every node, name and formula (counts and capacities stay) and rewinds the pool.
void ClearTreeNodeArrays(DendTreeRecord& record);

// Record lookup of the exports: -1 no workbook entry, -2 no such tree or no nodes, -3 no such node; node 0
// is the root.
struct TreeLookup {
  int16_t code = 0;
  int16_t workbookIndex = -1;
  DendTreeRecord* record = nullptr;
  DendNode* node = nullptr;
  int32_t nodeNumber = 0;
};
TreeLookup LookUpTreeNode(const char* workbookName, int slot, int32_t node);

// The answer of an export whose caller's array is too short for what it would copy: nothing is written past
// the capacity the caller gives.
inline constexpr int16_t kArrayTooShort = -4;

}  // namespace kestra
