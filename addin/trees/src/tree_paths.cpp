// The paths of an evaluated tree, enumerated one by one from a start node to every end node, with the
// probability of reaching each end, and the end values a linked model stores per path.
#include <algorithm>
#include <utility>
#include <vector>

#include "exports.h"
#include "node_values.h"
#include "run_state.h"
#include "tree_table.h"

namespace kestra {
namespace {

constexpr double kNotNumeric = 1e308;

struct PathEnumeration {
  int16_t workbook = -1;
  int16_t slot = -1;
  int32_t start = 0;
  std::vector<std::pair<int32_t, int32_t>> stack;  // (node, next branch index)
  int32_t lastEnd = 0;
};
PathEnumeration enumeration;

const DendTreeRecord* EnumeratedRecord() { return RecordAt(enumeration.workbook, enumeration.slot); }

// During a simulation a tree that follows the scenario lists the sampled paths only.
bool Admitted(const DendTreeRecord& record, const DendNode& successor) {
  if (!Run().runInProgress || record.simulateTree != 1) return true;
  const DendNode* parent = NodeAt(record, successor.parent);
  if (parent == nullptr || SameProbability(successor.pathProbability, parent->pathProbability)) return true;
  if (record.sampleAfterRollBack != 1) return false;
  for (const DendNode* n = &successor; n != nullptr; n = NodeAt(record, n->parent))
    if (n->type == kDecisionNode) return true;
  return false;
}

}  // namespace
}  // namespace kestra

using namespace kestra;

// The next path's node count (0 when all were given). The tree and node numbers of the depths entered since
// the previous path are written into the arrays, when given; a path longer than their capacity is passed and
// refused.
KESTRA_API int32_t DendGetNextPath(int16_t* trees, int16_t* nodes, int32_t capacity) {
  const DendTreeRecord* record = EnumeratedRecord();
  if (record == nullptr) {
    enumeration.stack.clear();
    return 0;
  }
  auto& stack = enumeration.stack;
  while (!stack.empty()) {
    const auto [n, b] = stack.back();
    stack.pop_back();
    const DendNode* node = NodeAt(*record, n);
    if (node == nullptr) break;
    const int32_t depth = int32_t(stack.size());
    Trees().walkNode = n;
    Trees().walkBranch = uint8_t(b);
    Trees().walkDepth = depth;
    if (b == 0 && depth < capacity) {
      if (trees != nullptr) trees[depth] = node->ownTree;
      if (nodes != nullptr) nodes[depth] = int16_t(node->ownNode);
    }
    if (node->branchCount == 0) {
      enumeration.lastEnd = n;
      return (trees != nullptr || nodes != nullptr) && depth >= capacity ? kArrayTooShort : depth + 1;
    }
    if (b < node->branchCount) {
      stack.emplace_back(n, b + 1);
      const DendNode* successor = NodeAt(*record, node->successors()[b]);
      if (successor != nullptr && Admitted(*record, *successor)) stack.emplace_back(node->successors()[b], 0);
    }
  }
  stack.clear();
  return 0;
}

KESTRA_API int32_t DendGetMaxPathLength(const char* workbookName, uint8_t tree, int16_t start) {
  if (tree >= kTreeSlots) return FindWorkbookTrees(workbookName) < 0 ? -1 : -2;
  const TreeLookup found = LookUpTreeNode(workbookName, tree, start);
  if (found.code != 0) return found.code;
  enumeration.workbook = found.workbookIndex;
  enumeration.slot = tree;
  enumeration.start = found.nodeNumber;
  enumeration.stack.assign(1, {found.nodeNumber, 0});
  int32_t longest = 0;
  for (int32_t length; (length = DendGetNextPath(nullptr, nullptr, 0)) != 0;) longest = std::max(longest, length);
  enumeration.stack.assign(1, {found.nodeNumber, 0});
  return longest;
}

// The probability of reaching each path's end from the root, one per path: 0, the negative code of
// DendGetMaxPathLength, or kArrayTooShort (nothing written) when the paths outnumber the capacity.
KESTRA_API int32_t DendGetPathProbabilities(const char* workbookName, uint8_t tree, int16_t start,
                                            double* probabilities, int32_t capacity) {
  const int32_t longest = DendGetMaxPathLength(workbookName, tree, start);
  if (longest < 0) return longest;
  const DendTreeRecord* record = EnumeratedRecord();
  std::vector<double> found;
  while (DendGetNextPath(nullptr, nullptr, 0) != 0) {
    const NodeValue p = EffectiveValue(NodeAt(*record, enumeration.lastEnd)->pathProbability);
    found.push_back(p.notNumeric != 0 ? kNotNumeric : p.value);
  }
  if (found.empty()) return 0;
  if (probabilities == nullptr || int64_t(found.size()) > capacity) return kArrayTooShort;
  std::copy(found.begin(), found.end(), probabilities);
  return 0;
}

KESTRA_API void DendSetLinkEndValue(double value) {
  DendTreeRecord* record = RecordAt(enumeration.workbook, enumeration.slot);
  if (record == nullptr || enumeration.lastEnd < 1) return;
  auto* entry = static_cast<NodeValue*>(ArrayElementAt(&record->linkEndValues, enumeration.lastEnd, sizeof(NodeValue)));
  *entry = value == kNotNumeric ? NotNumeric() : Numeric(value);
}
