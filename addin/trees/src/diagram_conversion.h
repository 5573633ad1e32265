// The tree an influence diagram is turned into: the diagram fields of its nodes, the resolution of the
// BranchVal/BranchProb calls of table formulas along a tree path, the end values of its value nodes, and
// the Bayesian revision of its branch probabilities.
#pragma once

#include <cstdint>
#include <string>

#include "branch_references.h"
#include "dend_trees.h"
#include "influence_diagram.h"

namespace kestra {

// What a tree node made from a diagram node keeps of it, in the node's diagram bytes. Its formulas are the
// diagram tables' entries at these cells.
struct DiagramNodeFields {
  uint8_t diagramNode = kNone;
  uint8_t branchIndex = kNone;  // the parent diagram node's state that leads here
  uint8_t parentDiagramNode = kNone;
  int16_t parentCell = -1;  // the parent's table combination this branch stands for
  int16_t ownCell = -1;     // a value node's own table combination on this path
};
static_assert(sizeof(DiagramNodeFields) <= sizeof(DendNode::diagram));
DiagramNodeFields DiagramFields(const DendNode& node);
void SetDiagramFields(DendNode& node, const DiagramNodeFields& fields);

InflDiagramRecord& DiagramOf(const DendTreeRecord& record);

// The tree node a call names from tree node t: the branch taken at its node on t's path, 0 when the node is
// not on the path, -1 when the call cannot be placed.
int32_t ResolveBranchCall(const DendTreeRecord& record, const BranchCall& call, int32_t t);

// A formula of a diagram table, its calls replaced by their values: mode 0 along the path of tree node
// `context`, mode 1 a chance node's probability formula (context the diagram node, `group` the first cell of
// its combination), whose calls may name only that node's own probabilities.
NodeValue EvaluateNodeFormula(DendTreeRecord& record, int32_t context, const std::string& formula, int mode,
                              int32_t group = 0);

// The value of a value node's tree node: its table's entry on the node's path.
NodeValue DiagramEndValue(DendTreeRecord& record, int32_t node);

// Replaces every branch probability by its probability given the path above it; false when the revision was
// abandoned (its message shown).
bool ReviseBranchProbabilities(DendTreeRecord& record);
// The revised probability of tree node n in the record's last revision; ForgetRevision drops it.
NodeValue RevisedProbability(const DendTreeRecord& record, int32_t n);
void ForgetRevision(const DendTreeRecord& record);

}  // namespace kestra
