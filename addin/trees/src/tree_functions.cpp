// The worksheet functions that read an evaluated tree (treeValue, treeProbability, treeDecision), the branch
// references of end formulas (BranchVal, BranchProb) and the node queries of the tree add-in workbook.
#include <strings.h>
#include <cmath>
#include <cstring>

#include "call_excel.h"
#include "caller_records.h"
#include "exports.h"
#include "node_values.h"
#include "run_state.h"
#include "tree_table.h"
#include "utility.h"

namespace kestra {
namespace {

// Answers worksheet calls from evaluated tree records. The tree functions locate a node from a
// packed reference number, answer #N/A off the sampled path and then read one quantity; BranchVal
// and BranchProb instead follow the evaluation in progress, through its current tree and walk
// node. Both groups return a pointer to a shared result that the next call of the same group
// overwrites. The node queries look a node up by workbook name and report failure by a code.
XLOPER treeResult;
XLOPER branchResult;

XLOPER* Error(XLOPER& result, int code) {
  result.xltype = xltypeErr;
  result.val.err = uint16_t(code);
  return &result;
}

XLOPER* Number(XLOPER& result, NodeValue v) {
  if (v.notNumeric != 0) return Error(result, xlerrValue);
  result.xltype = xltypeNum;
  result.val.num = v.value;
  return &result;
}

struct Located {
  DendTreeRecord* record = nullptr;
  DendNode* node = nullptr;
  DendNode* root = nullptr;
};

// The record and node a tree reference and a node number name; false for anything unusable.
bool LocateNode(const XLOPER* reference, uint16_t nodeNumber, Located& located) {
  if (reference == nullptr || TypeOf(*reference) != xltypeNum || !std::isfinite(reference->val.num)) return false;
  // The number packs workbook * 400 + slot: 805 is workbook 2, slot 5. The remainder drops
  // multiples of 25600, so 26405 names the same tree, and adding 0.5 rounds a value such as
  // 804.9999999 back to 805.
  const int32_t code = int32_t(std::fmod(reference->val.num, 25600.0) + 0.5);
  if (code < 0) return false;
  const int16_t workbook = int16_t(code / 400);
  // This changes shared state: the current workbook stays switched after the call, even when the
  // lookup below fails.
  Trees().currentWorkbook = workbook;
  located.record = RecordAt(workbook, code % 400);
  // A tree refused for its links has a node count of 0 while its loaded nodes are kept, so the
  // count must be tested as well as the node array.
  if (located.record == nullptr || located.record->nodes.data == nullptr || located.record->nodeCount < 1) return false;
  located.node = NodeAt(*located.record, nodeNumber);
  located.root = NodeAt(*located.record, located.record->rootNode);
  return located.node != nullptr && located.root != nullptr;
}

// During a simulation a tree that follows the scenario answers #N/A for nodes off the sampled path.
bool OffScenario(const Located& located) {
  // Reads the located record and node, so LocateNode must have succeeded first.
  if (!Run().runInProgress || located.record->simulateTree != 1) return false;
  const NodeValue p = EffectiveValue(located.node->pathProbability);
  return p.notNumeric == 0 && p.value == 0.0;
}

// The node a BranchVal/BranchProb argument selects in the tree being evaluated, or null.
const DendNode* SelectBranch(const XLOPER* branch) {
  const TreeState& trees = Trees();
  const DendTreeRecord* record = RecordAt(trees.currentWorkbook, trees.currentSlot);
  if (record == nullptr || branch == nullptr) return nullptr;
  switch (TypeOf(*branch)) {
    case xltypeNum:
      // The range test comes first because converting a double that int32_t cannot hold is
      // undefined. A fraction is cut off, so 2.9 selects node 2.
      return std::isfinite(branch->val.num) && std::fabs(branch->val.num) < 2147483648.0
                 ? NodeAt(*record, int32_t(branch->val.num))
                 : nullptr;
    case xltypeInt: return NodeAt(*record, branch->val.w);
    case xltypeStr: {
      // The first byte of the string is its length; read as unsigned, lengths above 127 do not
      // turn negative.
      const std::string name(branch->val.str + 1, static_cast<unsigned char>(branch->val.str[0]));
      const DendNode* child = NodeAt(*record, trees.walkNode);
      // Climbs from the walk node and returns the child below the named ancestor, that is, the
      // branch the path took there. With the path 1 ("Test"), 4, 9 and the walk at 9, "Test"
      // selects node 4. If a name occurs twice on the path, the ancestor nearest the walk node
      // wins.
      while (child != nullptr && child->parent != 0) {
        const DendNode* ancestor = NodeAt(*record, child->parent);
        if (ancestor == nullptr) return nullptr;
        // Names belong to the tree a node came from, so copies of linked subtrees keep them.
        const DendTreeRecord* origin = RecordAt(trees.currentWorkbook, ancestor->ownTree);
        const char* ancestorName = origin != nullptr ? TextAt(origin->nodeNames, ancestor->ownNode) : nullptr;
        if (ancestorName != nullptr && strcasecmp(ancestorName, name.c_str()) == 0) return child;
        child = ancestor;
      }
      return nullptr;
    }
    default: return nullptr;
  }
}

XLOPER* BranchQuantity(const XLOPER* branch, NodeValue DendNode::*quantity) {
  const TreeState& trees = Trees();
  // Without an evaluation in progress there is no walk position to read, and the answer is 0 and
  // not an error.
  if (!trees.evaluating || trees.currentSlot < 0 || trees.currentSlot >= kTreeSlots) {
    branchResult.xltype = xltypeNum;
    branchResult.val.num = 0;
    return &branchResult;
  }
  const DendNode* selected = SelectBranch(branch);
  // The #VALUE! given here reaches ResolveBranchCalls as a non-numeric result, which writes
  // "#VALUE!" into the end formula.
  if (selected == nullptr) return Error(branchResult, xlerrValue);
  return Number(branchResult, selected->*quantity);
}

// Trees and the other kind share one slot range, the latter shifted by kTreeSlots: number 3 is
// slot 3 or kTreeSlots + 3. A number out of range gives -1.
int TreeSlot(int16_t isTree, int32_t tree) {
  if (tree < 0 || tree >= kTreeSlots) return -1;
  return isTree != 0 ? tree : tree + kTreeSlots;
}

}  // namespace
}  // namespace kestra

using namespace kestra;

KESTRA_API XLOPER* treeValue(XLOPER* reference, uint16_t nodeNumber) {
  Located located;
  if (!LocateNode(reference, nodeNumber, located)) return Error(treeResult, xlerrValue);
  if (OffScenario(located)) return Error(treeResult, xlerrNA);
  const DendTreeRecord& record = *located.record;
  const DendNode& node = *located.node;
  // The display mode counts only when the tree uses a utility function; otherwise the expected
  // value is shown.
  switch (record.useUtility != 0 ? record.displayMode : 0) {
    case 0: return Number(treeResult, node.expectedValue);
    case 1: return Number(treeResult, node.expectedUtility);
    // Mode 2 turns the expected utility back into a value. An end node shows its expected value
    // directly, without the way through the utility function.
    case 2:
      return Number(treeResult,
                    node.type == kEndNode ? node.expectedValue : InverseUtility(record, node.expectedUtility));
    default: return Error(treeResult, xlerrValue);
  }
}

KESTRA_API XLOPER* treeProbability(XLOPER* reference, uint16_t nodeNumber) {
  Located located;
  if (!LocateNode(reference, nodeNumber, located)) return Error(treeResult, xlerrValue);
  if (located.node->pathProbability.notNumeric != 0) return Error(treeResult, xlerrValue);
  if (OffScenario(located)) return Error(treeResult, xlerrNA);
  // The probability is relative to the root: a node at 0.12 under a root at 0.5 gives 0.24, and
  // the root itself gives 1 when its own is not zero.
  return Number(treeResult, EffectiveValue(Quotient(located.node->pathProbability, located.root->pathProbability)));
}

KESTRA_API XLOPER* treeDecision(XLOPER* reference, uint16_t nodeNumber) {
  Located located;
  if (!LocateNode(reference, nodeNumber, located)) return Error(treeResult, xlerrValue);
  if (OffScenario(located)) return Error(treeResult, xlerrNA);
  const DendNode& node = *located.node;
  bool taken = true;
  // The root counts as taken without a look at its probability or status, since it has no parent
  // to compare with.
  if (located.node != located.root) {
    if (node.pathProbability.notNumeric != 0) return Error(treeResult, xlerrValue);
    const DendNode* parent = NodeAt(*located.record, node.parent);
    // A status other than blank, such as 'C' for a cut link, means not taken. Comparing zero
    // counts with the parent judges this one branch, so a zero further up the path does not decide
    // the answer by itself.
    taken =
        node.status == ' ' && parent != nullptr && node.pathProbability.zeroCount == parent->pathProbability.zeroCount;
  }
  treeResult.xltype = xltypeBool;
  treeResult.val.xbool = taken;
  return &treeResult;
}

// The second and third arguments are accepted but not read.
KESTRA_API XLOPER* BranchVal(XLOPER* branch, XLOPER*, XLOPER*) { return BranchQuantity(branch, &DendNode::value); }

KESTRA_API XLOPER* BranchProb(XLOPER* branch, XLOPER*, XLOPER*) {
  return BranchQuantity(branch, &DendNode::probability);
}

// Fills the caller's node record (34 bytes, then the successors); a record without room for every successor is
// refused.
KESTRA_API int16_t DendGetNodeInfo(const char* workbookName, int16_t isTree, int16_t tree, int32_t node, uint8_t* info,
                                   int32_t successorCapacity) {
  const int slot = TreeSlot(isTree, tree);
  // A bad tree number still tells the two cases apart: -1 for an unknown workbook, -2 for a known
  // one.
  if (slot < 0) return FindWorkbookTrees(workbookName) < 0 ? -1 : -2;
  const TreeLookup found = LookUpTreeNode(workbookName, slot, node);
  if (found.code != 0) return found.code;
  const DendNode& n = *found.node;
  // Checked before the first write, so a refused record is left as the caller passed it.
  if (successorCapacity < n.branchCount) return kArrayTooShort;
  const DendNode* parent = NodeAt(*found.record, n.parent);
  // A non-numeric probability or value leaves its 8 bytes unwritten; the caller must test the
  // flags at 16 and 18 before using them.
  if (n.probability.notNumeric == 0) PutField(info, 0, n.probability.value);
  if (n.value.notNumeric == 0) PutField(info, 8, n.value.value);
  PutField<int16_t>(info, 16, n.probability.notNumeric != 0);
  PutField<int16_t>(info, 18, n.value.notNumeric != 0);
  PutField<int16_t>(info, 20, parent != nullptr ? parent->type : 0);
  PutField<int16_t>(info, 22, int16_t(parent != nullptr ? n.parent : 0));
  PutField<int16_t>(info, 24, int16_t(found.nodeNumber));
  int16_t depth = 1;
  // The root has depth 1 and its direct successors 2. The cap keeps the count within its 16-bit
  // field.
  for (const DendNode* up = parent; up != nullptr && depth < INT16_MAX; up = NodeAt(*found.record, up->parent)) ++depth;
  PutField<int16_t>(info, 26, depth);
  PutField<int16_t>(info, 28, n.type);
  PutField<int16_t>(info, 30, n.forced);
  PutField<int16_t>(info, 32, n.branchCount);
  // Successors take two bytes each from offset 34, so the third is at 38 and a node with three
  // branches needs 40 bytes.
  for (int b = 0; b < n.branchCount; ++b)
    PutField<int16_t>(info, 34 + 2 * std::size_t(b), int16_t(n.successors()[b]));
  return 0;
}

// Returns the number, from 1, of the first branch whose path probability equals the node's own:
// with 0.3 at the node and 0 and 0.3 at its branches, the answer is 2. No match gives the branch
// count plus 1, and a node that is neither a decision nor a logic node gives 0.
KESTRA_API int16_t DendBranchTaken(const char* workbookName, int16_t isTree, int16_t tree, int32_t node) {
  const int slot = TreeSlot(isTree, tree);
  if (slot < 0) return FindWorkbookTrees(workbookName) < 0 ? -1 : -2;
  const TreeLookup found = LookUpTreeNode(workbookName, slot, node);
  if (found.code != 0) return found.code;
  const DendNode& n = *found.node;
  if (n.type != kDecisionNode && n.type != kLogicNode) return 0;
  if (n.pathProbability.notNumeric != 0) return -4;
  const NodeValue own = EffectiveValue(n.pathProbability);
  int b = 0;
  for (; b < n.branchCount; ++b) {
    const DendNode* s = NodeAt(*found.record, n.successors()[b]);
    if (s != nullptr && NodeValueEquals(EffectiveValue(s->pathProbability), own.value, own.notNumeric)) break;
  }
  return int16_t(b + 1);
}

KESTRA_API int32_t DendCalcMode(int16_t mode) {
  const uint32_t previous = Trees().calcMode;
  // The mode is widened with its sign, so -1 is stored with all bits set and comes back as -1 from
  // the next call, which lets a caller restore the previous mode.
  Trees().calcMode = uint32_t(int32_t(mode));
  return int32_t(previous);
}
