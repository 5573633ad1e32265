// The depth-first node walk every evaluation phase, the path enumeration and the profile use: iterative,
// with its own stack, so that deep trees do not use the machine stack.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tree_table.h"

namespace kestra {

// Visits every node below `start` branchCount + 1 times: with branch index 0 before its first child and
// with branchCount after its last (an end node once). The walk position (Trees()) is set before each call
// of `visit`, which returns false to stop the walk. Ends false when stopped, when a successor names no
// node, or when the path grows longer than the tree has nodes (successors that lead back in a circle).
template <typename Visit>
bool WalkTree(const DendTreeRecord& record, int32_t start, Visit&& visit) {
  std::vector<std::pair<int32_t, int32_t>> stack{{start, 0}};
  TreeState& trees = Trees();
  while (!stack.empty()) {
    const auto [n, b] = stack.back();
    const DendNode* node = NodeAt(record, n);
    if (node == nullptr || int64_t(stack.size()) > int64_t(record.nodeCount) + 1) return false;
    trees.walkNode = n;
    trees.walkBranch = uint8_t(b);
    trees.walkDepth = int32_t(stack.size()) - 1;
    if (!visit()) return false;
    node = NodeAt(record, n);  // the visit may have grown the node array
    if (b < node->branchCount) {
      stack.back().second = b + 1;
      stack.emplace_back(node->successors()[b], 0);
    } else {
      stack.pop_back();
    }
  }
  return true;
}

}  // namespace kestra
