/*
 * Expands the links of a decision tree, evaluates it and counts its nodes. ExpandReferences hangs
 * copies of linked subtrees below the reference nodes, so that EvaluateTree can work on one plain
 * tree; expansion reports progress as phase 1, evaluation as phases 2 to 9. Evaluation prepares
 * probabilities, sums values down to the ends, rolls expectations back up and then multiplies
 * probabilities down from the root. The callbacks of WalkTree find their place in walkNode and
 * walkBranch of the shared tree state and end the walk by returning false. The branches taken are
 * kept in the record for later evaluations.
 */
#include "tree_evaluation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diagram_conversion.h"
#include "node_values.h"
#include "run_state.h"
#include "tree_loading.h"
#include "tree_table.h"
#include "tree_walk.h"
#include "utility.h"

namespace kestra {
namespace {

// Bounds the depth of the stack in CountTreeNodes and stops the following of links once more nodes
// than this are counted.
constexpr int64_t kCountLimit = 10000000;

bool SimulationRunning() { return Run().runInProgress; }
bool LinkedModelMessage() { return Run().treeCallAfterRecalc; }

// A node without an entry yields 0, the first branch.
uint8_t ChosenBranch(const DendTreeRecord& record, int32_t n) {
  if (record.chosenBranch.data == nullptr || n >= record.chosenBranch.count) return 0;
  return static_cast<const uint8_t*>(record.chosenBranch.data)[n];
}

// Branches are kept 0-based, one byte per node, at the index of the node's number.
void SetChosenBranch(DendTreeRecord& record, int32_t n, uint8_t branch) {
  auto* entry = static_cast<uint8_t*>(ArrayElementAt(&record.chosenBranch, n, sizeof(uint8_t)));
  *entry = branch;
}

// Ends beyond the array count as a numeric 0.
NodeValue LinkEndValue(const DendTreeRecord& record, int32_t n) {
  if (record.linkEndValues.data == nullptr || n >= record.linkEndValues.count) return Numeric(0.0);
  return static_cast<const NodeValue*>(record.linkEndValues.data)[n];
}

// Every node 1..nodeCount of the record, counted for the progress of `phase`; false when cancelled.
template <typename Act>
bool ForEachNode(DendTreeRecord& record, int phase, int32_t last, Act&& act) {
  for (int32_t n = 1; n <= last; ++n) {
    if (!TreeProgress(phase)) return false;
    // Numbers without a node are skipped but still advance the progress.
    if (DendNode* node = NodeAt(record, n)) act(n, *node);
  }
  return true;
}

// A chance node's branch during a simulation: the recorded one while the linked model is told of the
// recalculation, else a drawn one. All branch probabilities become 0, the taken one 1.
void TakeChanceBranch(DendTreeRecord& record, int32_t n, DendNode& node, bool withPathProbabilities) {
  // -1 matches no branch, so when the draw fails every branch gets probability 0.
  int branch = -1;
  if (LinkedModelMessage()) {
    branch = ChosenBranch(record, n);
  } else if (!SampleChanceBranch(record, node, &branch)) {
    branch = -1;
  }
  for (int b = 0; b < node.branchCount; ++b) {
    DendNode* successor = NodeAt(record, node.successors()[b]);
    if (successor == nullptr) continue;
    const bool taken = b == branch;
    successor->probability = Numeric(taken ? 1.0 : 0.0);
    // Needed only after the roll-back, which has already turned `probability` into
    // `pathProbability`; before it, RollBackNode does that itself.
    if (withPathProbabilities) successor->pathProbability = taken ? ProbabilityOne() : ProbabilityZero();
  }
}

// Scales the branches to a sum of 1: 2, 1 and 1 become 0.5, 0.25 and 0.25. One missing,
// non-numeric or negative branch, or a sum of 0, marks the node 'P' and makes all its branch
// probabilities not numeric.
void NormaliseBranches(DendTreeRecord& record, DendNode& node) {
  double sum = 0;
  bool valid = true;
  for (int b = 0; b < node.branchCount && valid; ++b) {
    const DendNode* successor = NodeAt(record, node.successors()[b]);
    valid = successor != nullptr && successor->probability.notNumeric == 0 && successor->probability.value >= 0;
    if (valid) sum += successor->probability.value;
  }
  valid = valid && sum > 0;
  if (!valid) node.status = 'P';
  for (int b = 0; b < node.branchCount; ++b) {
    DendNode* successor = NodeAt(record, node.successors()[b]);
    if (successor == nullptr) continue;
    if (valid)
      successor->probability.value *= 1.0 / sum;
    else
      successor->probability = NotNumeric();
  }
}

// Roll-back of one node whose successors are done: conditional probabilities, the decision, the sums.
void RollBackNode(DendTreeRecord& record, DendNode& node) {
  const int count = node.branchCount;
  auto successor = [&](int b) { return NodeAt(record, node.successors()[b]); };
  bool undecided = false;  // a decision over a branch without a number chooses none and has no value
  // Until phase 9 pathProbability holds just the probability of the step from the parent to the
  // node.
  if (node.type != kDecisionNode) {
    for (int b = 0; b < count; ++b)
      if (DendNode* s = successor(b)) s->pathProbability = MakeProbability(s->probability);
  } else {
    // The first forced branch wins outright, even without a numeric value.
    int chosen = -1;
    for (int b = 0; b < count && chosen < 0; ++b)
      if (successor(b) != nullptr && successor(b)->forced != 0) chosen = b;
    if (chosen < 0) {
      // The comparison is strict, so of equal branches the first is chosen, and a score must lie
      // above -1e300 to be chosen at all.
      double best = -1e300;
      // When values are to be minimised the sign is turned: 30 and 20 score -30 and -20, and the
      // second wins. With utility in use the larger utility wins whatever the direction.
      const bool negate = record.maximize == 0 && record.useUtility == 0;
      for (int b = 0; b < count; ++b) {
        const DendNode* s = successor(b);
        if (s == nullptr || s->expectedUtility.notNumeric != 0 || s->probability.notNumeric != 0) {
          chosen = -1;
          break;
        }
        // The probability is 1 here: phase 3 set it, and phase 4 changes it only where a branch is
        // forced.
        double score = s->expectedUtility.value * s->probability.value;
        if (negate) score = -score;
        if (score > best) {
          best = score;
          chosen = b;
        }
      }
    }
    undecided = chosen < 0;
    if (!undecided)
      for (int b = 0; b < count; ++b)
        if (DendNode* s = successor(b)) s->pathProbability = b == chosen ? ProbabilityOne() : ProbabilityZero();
  }

  NodeValue utilitySum = Numeric(0.0), valueSum = Numeric(0.0);
  utilitySum.notNumeric = valueSum.notNumeric = undecided ? 1 : 0;
  for (int b = 0; b < count; ++b) {
    const DendNode* s = successor(b);
    if (s == nullptr) continue;
    const NodeValue p = EffectiveValue(s->pathProbability);
    // A branch that cannot be taken weighs nothing, whatever its value.
    if (p.notNumeric == 0 && p.value == 0.0) continue;
    utilitySum.value += s->expectedUtility.value * p.value;
    // One branch that can be taken but has no number makes the whole sum not numeric.
    utilitySum.notNumeric |= s->expectedUtility.notNumeric | p.notNumeric;
    valueSum.value += s->expectedValue.value * p.value;
    valueSum.notNumeric |= s->expectedValue.notNumeric | p.notNumeric;
  }
  // A flagged sum drops the partial total gathered so far.
  if (utilitySum.notNumeric != 0) utilitySum.value = 0;
  if (valueSum.notNumeric != 0) valueSum.value = 0;
  // The branches get factor 0, so phase 9 records none of them as taken.
  if (utilitySum.notNumeric != 0 && (node.type == kDecisionNode || node.type == kLogicNode))
    for (int b = 0; b < count; ++b)
      if (DendNode* s = successor(b)) s->pathProbability = ZeroCountedProbability{0.0, 1, 0};
  node.expectedUtility = utilitySum;
  node.expectedValue = valueSum;
  // Provisional, as the parent's roll-back or phase 9 sets it anew.
  node.pathProbability = MakeProbability(node.probability);
}

int BranchIndexOf(const DendNode& parent, int32_t child) {
  for (int b = 0; b < parent.branchCount; ++b)
    if (parent.successors()[b] == child) return b;
  return -1;
}

}  // namespace

// The two arrays count only when both are given; element n - 1 belongs to node n. On false, after
// a cancel or a walk that broke off, the record may be left partly evaluated.
bool EvaluateTree(DendTreeRecord& record, const XLOPER* values, const XLOPER* probabilities) {
  const int32_t root = record.rootNode;
  // Phase 2: the root, and the types of the given values and probabilities.
  const bool typesGiven = values != nullptr && probabilities != nullptr;
  // Stops at the loaded nodes, as the copies added by ExpandReferences have no element in the
  // arrays.
  bool done = ForEachNode(record, 2, record.loadedNodeCount, [&](int32_t n, DendNode& node) {
    if (n == root) {
      node.probability = Numeric(1.0);
      node.pathProbability = ProbabilityOne();
    }
    if (!typesGiven) return;
    if (ElementValueType(values, n - 1) != xltypeNum) node.value = NotNumeric();
    if (node.parent != 0) {
      const DendNode* parent = NodeAt(record, node.parent);
      // Branches of a logic node are given as booleans, those of other nodes as numbers.
      const uint16_t expected = parent != nullptr && parent->type == kLogicNode ? xltypeBool : xltypeNum;
      if (ElementValueType(probabilities, n - 1) != expected) node.probability = NotNumeric();
    }
  });
  // Phase 3: branches out of decisions carry no probability; during a simulation decisions keep the
  // branch the last evaluation chose.
  const bool keepDecisions = SimulationRunning() && (record.sampleAfterRollBack == 0 || LinkedModelMessage());
  done = done && ForEachNode(record, 3, record.nodeCount, [&](int32_t n, DendNode& node) {
           const DendNode* parent = NodeAt(record, node.parent);
           // Overrides the flag that phase 2 may have set, so a branch of a decision needs no
           // probability of its own.
           if (parent != nullptr && (parent->type == kDecisionNode || parent->type == kAdditiveNode))
             node.probability = Numeric(1.0);
           if (keepDecisions && (node.type == kDecisionNode || node.type == kLogicNode)) {
             const uint8_t b = ChosenBranch(record, n);
             if (b < node.branchCount)
               if (DendNode* s = NodeAt(record, node.successors()[b])) s->forced = 1;
           }
         });
  // Phase 4: a forced branch takes all the probability of its parent's branches.
  done = done && ForEachNode(record, 4, record.nodeCount, [&](int32_t, DendNode& node) {
           DendNode* parent = NodeAt(record, node.parent);
           if (node.forced == 0 || parent == nullptr) return;
           // Forced siblings each lead here, but the first of them in branch order takes the
           // probability every time, so the result does not depend on which is visited first.
           int first = -1;
           for (int b = 0; b < parent->branchCount && first < 0; ++b) {
             const DendNode* s = NodeAt(record, parent->successors()[b]);
             if (s != nullptr && s->forced != 0) first = b;
           }
           for (int b = 0; b < parent->branchCount; ++b) {
             DendNode* s = NodeAt(record, parent->successors()[b]);
             // A non-numeric probability is kept, so that phase 5 still finds it below a chance or
             // logic node.
             if (s != nullptr && s->probability.notNumeric == 0) s->probability = Numeric(b == first ? 1.0 : 0.0);
           }
         });
  // Phase 5: chance and logic probabilities sum to 1; during a simulation chance nodes take a branch.
  const bool sampleNow = SimulationRunning() && record.simulateTree == 1 && record.sampleAfterRollBack != 1;
  done = done && ForEachNode(record, 5, record.nodeCount, [&](int32_t n, DendNode& node) {
           if (node.type != kChanceNode && node.type != kLogicNode) return;
           NormaliseBranches(record, node);
           if (sampleNow && node.type == kChanceNode) TakeChanceBranch(record, n, node, false);
         });
  // Phase 6.
  done = done && ForEachNode(record, 6, record.nodeCount, [&](int32_t, DendNode& node) {
           // Comes after phase 5, which marks a chance or logic node without branches 'P'; 'V'
           // replaces that mark.
           if (node.branchCount == 0 && node.type != kEndNode && node.type != kReferenceNode) node.status = 'V';
         });
  if (!done) return false;

  // Phase 7: path values, summed from the root, replaced at the ends as the end-value mode says.
  NodeValue pathSum = Numeric(0.0);
  // Holds the sum in force before each open node. Putting it back on leaving also undoes the flag
  // and a replaced end value, which subtraction could not: under a root of 10 a child of 5 makes
  // 15, and its sibling starts from 10 again.
  std::vector<NodeValue> saved;
  TreeState& trees = Trees();
  if (!WalkTree(record, root, [&] {
        DendNode& node = *NodeAt(record, trees.walkNode);
        // A node is first visited with walkBranch 0 and last with walkBranch equal to branchCount.
        // For an end both are the same visit, so it pushes and pops at once.
        if (trees.walkBranch == 0) {
          if (!TreeProgress(7)) return false;
          saved.push_back(pathSum);
          pathSum.value += node.value.value;
          pathSum.notNumeric |= node.value.notNumeric;
          if (node.branchCount == 0) {
            // Ends marked 'R' keep the plain sum, as do all ends when the mode is none of those
            // tested here.
            if (node.status != 'R') {
              if (record.endValueMode == 1)
                pathSum = EndFormulaValue(record, node);
              else if (record.endValueMode == 2)
                pathSum = DiagramEndValue(record, trees.walkNode);
              else if (record.endValueMode > 254)
                pathSum = LinkEndValue(record, trees.walkNode);
            }
            node.expectedValue = pathSum;
            node.expectedUtility = Utility(record, pathSum);
            // 'O' tells an end whose utility alone fails from one whose value is already not
            // numeric.
            if (node.expectedValue.notNumeric == 0 && node.expectedUtility.notNumeric != 0) node.status = 'O';
          }
        }
        if (trees.walkBranch == node.branchCount) {
          pathSum = saved.back();
          saved.pop_back();
        }
        return true;
      }))
    return false;

  // Phase 8: roll-back, each node after all its successors.
  if (!WalkTree(record, root, [&] {
        DendNode& node = *NodeAt(record, trees.walkNode);
        // Only the last visit counts, when the successors are finished; ends have their values
        // from phase 7.
        if (node.branchCount == 0 || trees.walkBranch != node.branchCount) return true;
        if (!TreeProgress(8)) return false;
        RollBackNode(record, node);
        return true;
      }))
    return false;

  // Expected values stay those of the roll-back; only the probabilities change.
  if (SimulationRunning() && record.simulateTree == 1 && record.sampleAfterRollBack == 1) {
    for (int32_t n = 1; n <= record.nodeCount; ++n) {
      DendNode* node = NodeAt(record, n);
      if (node != nullptr && node->type == kChanceNode) TakeChanceBranch(record, n, *node, true);
    }
  }

  // Phase 9: probabilities of reaching each node; a branch of probability 1 is the one taken.
  return WalkTree(record, root, [&] {
    // First visits only: a parent's product must be final before its children use it.
    if (trees.walkBranch != 0) return true;
    if (!TreeProgress(9)) return false;
    const int32_t n = trees.walkNode;
    DendNode& node = *NodeAt(record, n);
    DendNode* parent = NodeAt(record, node.parent);
    if (n == root || parent == nullptr) {
      node.pathProbability = MakeProbability(node.probability);
      return true;
    }
    // Tested before the product, while the value is still that of the single step. The branch is
    // recorded under the parent, where later evaluations find it to keep a decision or repeat a
    // chance branch.
    if (IsExactlyOne(node.pathProbability)) {
      const int b = BranchIndexOf(*parent, n);
      if (b >= 0) SetChosenBranch(record, node.parent, uint8_t(b));
    }
    // A step of 0.5 below a node reached with 0.5 gives 0.25. Zero factors are remembered apart,
    // so DendCalcProfile can still take probabilities relative to a node that is itself not
    // reached.
    node.pathProbability = Product(node.pathProbability, parent->pathProbability);
    return true;
  });
}

// Counts the nodes with links followed but without making copies: a reference to a subtree of
// three nodes adds 1 + 3. `slot` must number trees as linkTree does, since slot and node together
// identify a reference.
int64_t CountTreeNodes(const DendTreeRecord& record, int slot) {
  struct Frame {
    const DendTreeRecord* record;
    int slot;
    int32_t node;
    // The next branch to go down; 0 also means that the node is not counted yet.
    int32_t branch;
    bool linkEntry;  // the first frame of a linked tree
  };
  std::vector<Frame> stack{{&record, slot, record.rootNode, 0, false}};
  std::vector<std::pair<int, int32_t>> followed;  // the reference nodes whose links the path went through
  int64_t count = 0;
  while (!stack.empty() && int64_t(stack.size()) <= kCountLimit) {
    Frame& frame = stack.back();
    const DendNode* node = NodeAt(*frame.record, frame.node);
    // A missing node or linked tree ends the count early, with the number reached so far.
    if (node == nullptr) break;
    if (frame.branch == 0) {
      ++count;
      const bool linked = node->type == kReferenceNode && node->branchCount == 0 &&
                          (node->linkTree != 0 || node->linkNode != 0) && count <= kCountLimit;
      const std::pair<int, int32_t> key{frame.slot, frame.node};
      // A link met again below itself is not followed, which keeps circular links finite.
      if (linked && std::find(followed.begin(), followed.end(), key) == followed.end()) {
        const DendTreeRecord* target = RecordAt(Trees().currentWorkbook, node->linkTree);
        if (target == nullptr || target->nodeCount < 1) break;
        // Set before the push, which may move the frames. As the reference has no branches of its
        // own, 1 sends it straight to the pop on return and keeps it from being counted twice.
        frame.branch = 1;
        followed.push_back(key);
        stack.push_back(Frame{target, node->linkTree, node->linkNode, 0, true});
        continue;
      }
    }
    if (frame.branch < node->branchCount) {
      const int32_t next = node->successors()[frame.branch++];
      stack.push_back(Frame{frame.record, frame.slot, next, 0, false});
      continue;
    }
    // The link is closed, so the same reference may be followed again on another path.
    if (frame.linkEntry) followed.pop_back();
    stack.pop_back();
  }
  return count;
}

// nodeCount grows as copies are added, so references inside the copies get their turn too.
// `unending` is written only for links without end; a false that leaves it alone comes from a
// cancel, a lack of memory, or a missing or empty linked tree.
bool ExpandReferences(DendTreeRecord& record, std::string& unending) {
  TreeState& trees = Trees();
  for (int32_t i = 1; i <= record.nodeCount; ++i) {
    if (!TreeProgress(1)) return false;
    DendNode* reference = NodeAt(record, i);
    if (reference == nullptr || reference->type != kReferenceNode || reference->status == 'R' ||
        reference->status == 'C' || reference->branchCount != 0)
      continue;
    // A copy takes these two over from its source, so they identify a reference through all its
    // copies.
    const uint8_t ownTree = reference->ownTree;
    const uint16_t ownNode = reference->ownNode;
    const DendTreeRecord* linked = RecordAt(trees.currentWorkbook, reference->linkTree);
    if (linked == nullptr || linked->nodeCount < 1) return false;
    const int32_t start = reference->linkNode;
    // Leads from a node's number in the linked tree to the number of its copy.
    std::vector<int32_t> map(std::size_t(linked->nodeCount) + 1, 0);
    int32_t next = record.nodeCount;
    bool circular = false;
    const bool walked = WalkTree(*linked, start, [&] {
      if (!TreeProgressWithin()) return false;
      const DendNode* source = NodeAt(*linked, trees.walkNode);
      // A node is copied on its last visit, when its successors already have their numbers: next
      // to 5 nodes, a subtree of three becomes 6, 7 and 8, its top last.
      if (trees.walkBranch != source->branchCount) return true;
      if (MemoryReserveSize() == 0) return false;
      // A reference node needs one slot even without branches, for the top of its own link later.
      // The memcpy below reads that slot from the source as well, so each reference node must be
      // allocated with it.
      const int slots = source->type == kReferenceNode ? std::max<int>(1, source->branchCount) : source->branchCount;
      DendNode* copy = AllocNode(record, slots);
      const int32_t number = next + 1;
      if (copy == nullptr || !SetNodeAt(record, number, copy)) return false;
      source = NodeAt(*linked, trees.walkNode);  // the array may have moved when the tree links to itself
      std::memcpy(copy, source, sizeof(DendNode) + sizeof(int32_t) * std::size_t(slots));
      next = number;
      map[std::size_t(trees.walkNode)] = number;
      for (int b = 0; b < copy->branchCount; ++b) {
        const int32_t mapped = map[std::size_t(source->successors()[b])];
        copy->successors()[b] = mapped;
        static_cast<DendNode**>(record.nodes.data)[mapped]->parent = number;
      }
      if (copy->type == kReferenceNode && copy->ownTree == ownTree && copy->ownNode == ownNode) circular = true;
      return true;
    });
    if (!walked) return false;
    // Fetched again, since the walk has added nodes to this record.
    reference = NodeAt(record, i);
    if (circular) {
      reference->status = 'C';
      if (DendTreeRecord* origin = RecordAt(trees.currentWorkbook, ownTree))
        if (DendNode* originNode = NodeAt(*origin, ownNode)) originNode->status = 'C';
      // The copies are dropped: their numbers are free again.
      for (int32_t n = record.nodeCount + 1; n <= next; ++n) SetNodeAt(record, n, nullptr);
      continue;
    }
    // Below a copy of the same reference node its copies would repeat for ever: the 'C' rule cuts only a link
    // whose subtree holds the node itself.
    for (const DendNode* up = NodeAt(record, reference->parent); up != nullptr; up = NodeAt(record, up->parent))
      if (up->type == kReferenceNode && up->ownTree == ownTree && up->ownNode == ownNode) {
        for (int32_t n = record.nodeCount + 1; n <= next; ++n) SetNodeAt(record, n, nullptr);
        unending = "node " + std::to_string(ownNode) + " of tree " + std::to_string(ownTree) + " links to node " +
                   std::to_string(reference->linkNode) + " of tree " + std::to_string(reference->linkTree) +
                   ", whose links lead back to it without end.";
        return false;
      }
    const int32_t top = map[std::size_t(start)];
    reference->branchCount = 1;
    reference->successors()[0] = top;
    DendNode* copy = NodeAt(record, top);
    // The reference node already carries the value and probability of this place in the tree, so
    // the top copy adds nothing to the path sum and is certain to be reached from it.
    copy->probability = Numeric(1.0);
    copy->value = Numeric(0.0);
    copy->parent = i;
    // Raised only now, so copies that were dropped above are not counted and their numbers are
    // given out again.
    record.nodeCount = next;
  }
  return true;
}

}  // namespace kestra
