// Evaluation of a tree record: reference expansion, the phases from branch probabilities to the roll-back
// and the probabilities of reaching each node, and the spreadsheet formulas the phases evaluate.
#pragma once

#include <cstdint>
#include <string>

#include <vexa/xll/xloper.h>

#include "dend_trees.h"

namespace kestra {

// Phases 2 to 9; false when a phase did not complete (cancelled, or a successor that names no node).
bool EvaluateTree(DendTreeRecord& record, const XLOPER* values, const XLOPER* probabilities);

// Nodes counted from the root, following links into other trees (the progress total). A link back to a
// reference node already followed on the current path is not followed again.
int64_t CountTreeNodes(const DendTreeRecord& record, int slot);

// Copies linked subtrees under the reference nodes; a reference node whose linked subtree holds the node
// itself gets status 'C' and no copy. False when cancelled, out of memory, when a link names a tree without
// nodes (one not calculated yet) or no node, or when the copies would go on without end: a copy of a reference
// node met again below itself, which `unending` then names.
bool ExpandReferences(DendTreeRecord& record, std::string& unending);

// Branch values of nodes whose branch-value mode is 1 (zero) or 2 (the template formula of column G).
void SetBranchValuesByMode(DendTreeRecord& record);

// The value of end node n's end formula, evaluated with the walk position at n.
NodeValue EndFormulaValue(const DendTreeRecord& record, const DendNode& node);

// Draws a chance node's branch through the engine's discrete distribution.
bool SampleChanceBranch(const DendTreeRecord& record, const DendNode& node, int* branch);

// A number from the spreadsheet's evaluation of a formula, else not numeric.
NodeValue EvaluateFormulaNumber(const char* formula);

// Progress window of long evaluations: phase 0 starts, 1 to 9 count, -1 ends; false when the user stops.
void StartTreeProgress(int64_t total);
bool TreeProgress(int phase);
// A step of the current phase that takes long (the copy of a linked tree): the window opens when due and takes the
// user's Cancel and Esc all along it, while its position stays; false when the user stops.
bool TreeProgressWithin();

}  // namespace kestra
