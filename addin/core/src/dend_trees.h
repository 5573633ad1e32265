// The decision-tree and influence-diagram tables the add-in keeps per open workbook: one record per tree,
// rebuilt and evaluated on every recalculation of the tree's calculation sheet and read by the tree
// functions until the next one. The add-in's close frees them.
#pragma once

#include <cstdint>

#include "containers.h"

namespace kestra {

// One quantity of a node: a number, or not numeric (missing, an error, not computable) with value 0.
struct NodeValue {
  double value;
  uint8_t notNumeric;
};

// A probability kept as a product of its non-zero factors and a count of its zero factors, so that a zero
// can be divided out again.
struct ZeroCountedProbability {
  double factor;
  uint8_t notNumeric;
  uint16_t zeroCount;
};

// One node: this header, then branchCount successor numbers (one slot for a reference node even without a
// branch), allocated together from the record's pool.
struct DendNode {
  NodeValue probability;  // of the branch into this node
  NodeValue value;        // payoff of the branch into this node
  NodeValue expectedValue;
  NodeValue expectedUtility;
  ZeroCountedProbability pathProbability;
  int32_t parent;    // 0 for the root
  int16_t linkNode;  // reference node: where the linked subtree starts
  uint16_t ownNode;  // number in the tree the node came from
  uint8_t ownTree;
  uint8_t linkTree;
  uint8_t type;
  uint8_t forced;
  uint8_t branchValueMode;
  uint8_t branchCount;
  char status;
  uint8_t diagram[19];  // written only by the diagram conversion

  int32_t* successors() { return reinterpret_cast<int32_t*>(this + 1); }
  const int32_t* successors() const { return reinterpret_cast<const int32_t*>(this + 1); }
};
static_assert(alignof(DendNode) >= alignof(int32_t) && sizeof(DendNode) % alignof(int32_t) == 0);

inline constexpr int kUtilityNameSize = 33;

// One tree or influence diagram.
struct DendTreeRecord {
  uint8_t diagramWork[400];
  uint8_t diagramNodes[200];
  uint8_t endValueMode;
  int16_t loadedNodeCount;
  int32_t nodeCount;  // highest node number in use; grows when references are expanded
  int32_t rootNode;
  uint8_t extraFlag;
  uint8_t useUtility;
  char utilityFunction[kUtilityNameSize];  // first byte 1 exponential, 2 logarithmic, else a name
  NodeValue utilityConstant;
  uint8_t displayMode;  // 0 expected value, 1 expected utility, 2 certainty equivalent
  uint8_t maximize;
  uint8_t sampleAfterRollBack;
  uint8_t simulateTree;
  GrowableArray nodes;         // DendNode* by node number (0 unused)
  GrowableArray nodeNames;     // char* by node number
  GrowableArray nodeFormulas;  // char* by node number
  char* defaultFormula;
  GrowableArray linkEndValues;  // NodeValue by node number
  GrowableArray chosenBranch;   // uint8_t by node number
  BlockPool pool;               // every node and text of the record
  void* diagram;                // the influence diagram being converted, else null
};

inline constexpr int kDendSlots = 400;  // 0 to 199 decision trees, 200 to 399 influence diagrams

struct DendWorkbookTrees {
  char* workbookName;  // on the C heap
  DendTreeRecord* slots[kDendSlots];
};

// The list of per-workbook tables: 4-byte entries in the original, pointers here.
GrowableArray& DendWorkbookList();

// Frees what a record owns (its pool, then its arrays); the caller deletes the record.
void FreeDendTreeRecord(DendTreeRecord* record);

// FreeDendTreeRecord, then the record itself.
void DeleteDendTreeRecord(DendTreeRecord* record);

// Frees one workbook's table (its name, its records, the table) and empties its element of the list.
void FreeDendWorkbookEntry(int32_t index);

// Frees every workbook's table and empties the list, so that a later close finds nothing to free twice.
void FreeDendWorkbookTrees();

}  // namespace kestra
