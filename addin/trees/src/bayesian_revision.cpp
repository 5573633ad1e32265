// The branch probabilities of a diagram's tree given the path above each branch: joint probabilities of
// sets of events (a node in a state) by the chain rule over the diagram's tables, with a cache per table of
// the joint probability of its conditioning dimensions.
#include <array>
#include <unordered_map>
#include <vector>

#include "diagram_conversion.h"
#include "node_values.h"
#include "tree_table.h"
#include "tree_walk.h"

#include <vexa/win/message_box.h>

namespace kestra {
namespace {

constexpr int kMaxPasses = 256;

struct Event {
  uint8_t node;
  uint8_t state;
};
using EventSet = std::vector<Event>;

// By tree node number, per diagram tree; a record's array is replaced by each of its revisions.
std::unordered_map<const DendTreeRecord*, std::vector<NodeValue>> revisedByTree;

class Revision {
 public:
  explicit Revision(InflDiagramRecord& diagram) : diagram_(diagram) {}
  bool failed() const { return failed_; }

  NodeValue JointProbability(EventSet set) {
    NodeValue result = Numeric(1.0);
    std::array<uint8_t, kMaxDiagramNodes> done{};
    int passes = 0;
    while (!set.empty() && !failed_) {
      if (passes++ == kMaxPasses) return Abandon("Too many passes");
      const int chosen = ChooseEvent(set);
      if (chosen < 0) return Abandon("Can't find node with no precedents");
      std::vector<uint8_t> matched(set.size(), 0);
      const NodeValue step = ChainStep(set, set[std::size_t(chosen)].node, matched, done);
      result.value *= step.value;
      result.notNumeric |= step.notNumeric;
      EventSet left;
      for (std::size_t e = 0; e < set.size(); ++e)
        if (matched[e] == 0 && done[set[e].node] == 0) left.push_back(set[e]);
      set = std::move(left);
    }
    if (result.notNumeric != 0) result.value = 0;
    return failed_ ? NotNumeric() : result;
  }

 private:
  NodeValue Abandon(const char* text) {
    if (!failed_) vexa::win::messageBox(text, "DEND Error", vexa::win::MB_OK | vexa::win::MB_ICONSTOP);
    failed_ = true;
    return NotNumeric();
  }

  // The first event whose node leads through influence arcs to no other event's node.
  int ChooseEvent(const EventSet& set) const {
    for (std::size_t i = 0; i < set.size(); ++i) {
      bool free = true;
      for (std::size_t j = 0; j < set.size() && free; ++j)
        free = j == i || diagram_.influenceReach[set[j].node][set[i].node] == 0;
      if (free) return int(i);
    }
    return -1;
  }

  // P(events) summed over the combinations of X's table that agree with them: X's probability times the joint
  // probability of X's conditioning dimensions with the events X's table does not hold.
  NodeValue ChainStep(const EventSet& set, uint8_t x, std::vector<uint8_t>& matched,
                      std::array<uint8_t, kMaxDiagramNodes>& done) {
    InflNodeRecord& node = diagram_.nodes[x];
    InflNodeTable& table = node.table;
    std::vector<std::pair<std::size_t, uint8_t>> matches;  // (event, dimension)
    for (std::size_t e = 0; e < set.size(); ++e) {
      const uint8_t u = table.positions[set[e].node];
      if (u == kNone) continue;
      matched[e] = 1;
      matches.emplace_back(e, u);
    }
    const bool cached = set.size() == table.dimensionCount && matches.size() == set.size();
    NodeValue sum = Numeric(0.0);
    for (int32_t c = 0; c < table.cellCount && !failed_; ++c) {
      const uint8_t* states = table.StatesOf(c);
      bool agrees = true;
      for (const auto& [e, u] : matches) agrees = agrees && states[u] == set[e].state;
      if (!agrees) continue;
      NodeValue p = Numeric(1.0);
      if (node.IsChance()) {
        const CellValue& entry = table.probabilities[std::size_t(c)].value;
        p = entry.type == xltypeNum || entry.type == xltypeInt ? Numeric(entry.number) : NotNumeric();
      }
      NodeValue q;
      if (cached && table.cacheMarks[std::size_t(c)] != 0) {
        q = table.cacheValues[std::size_t(c)];
      } else {
        EventSet conditioning;
        for (int k = 1; k < table.dimensionCount; ++k)
          conditioning.push_back({table.dimensions[std::size_t(k)], states[k]});
        if (!cached)
          for (std::size_t e = 0; e < set.size(); ++e)
            if (matched[e] == 0) conditioning.push_back(set[e]);
        q = JointProbability(std::move(conditioning));
        if (cached && !failed_) {
          table.cacheMarks[std::size_t(c)] = 1;
          table.cacheValues[std::size_t(c)] = q;
        }
      }
      sum.value += p.value * q.value;
      sum.notNumeric |= p.notNumeric | q.notNumeric;
    }
    for (int k = 0; k < table.dimensionCount; ++k) done[table.dimensions[std::size_t(k)]] = 1;
    for (const Event& e : set) done[e.node] = 1;
    if (sum.notNumeric != 0) sum.value = 0;
    return sum;
  }

  InflDiagramRecord& diagram_;
  bool failed_ = false;
};

}  // namespace

NodeValue RevisedProbability(const DendTreeRecord& record, int32_t n) {
  const auto found = revisedByTree.find(&record);
  if (found == revisedByTree.end() || n < 0 || std::size_t(n) >= found->second.size()) return NotNumeric();
  return found->second[std::size_t(n)];
}

void ForgetRevision(const DendTreeRecord& record) { revisedByTree.erase(&record); }

bool ReviseBranchProbabilities(DendTreeRecord& record) {
  Revision revision(DiagramOf(record));
  uint8_t* pathStates = record.diagramWork;
  uint8_t* pathNodes = record.diagramWork + kMaxDiagramNodes;
  uint8_t* levels = record.diagramNodes;
  std::vector<NodeValue> joint;  // of the path down to each depth
  std::vector<NodeValue>& revised = revisedByTree[&record];
  revised.assign(std::size_t(record.nodeCount) + 1, NotNumeric());
  const TreeState& trees = Trees();
  return WalkTree(record, record.rootNode, [&] {
    DendNode& node = *NodeAt(record, trees.walkNode);
    const DiagramNodeFields fields = DiagramFields(node);
    const int d = trees.walkDepth;
    if (trees.walkBranch == 0) {
      if (d >= kMaxDiagramNodes) return false;
      joint.resize(std::size_t(d) + 1);
      if (d == 0) {
        joint[0] = Numeric(1.0);
        revised[std::size_t(trees.walkNode)] = node.probability;
        std::fill(levels, levels + kMaxDiagramNodes, kNone);
      } else {
        pathStates[d - 1] = fields.branchIndex;
        EventSet events;
        for (int k = 0; k < d; ++k) events.push_back({pathNodes[k], pathStates[k]});
        joint[std::size_t(d)] = revision.JointProbability(std::move(events));
        if (revision.failed()) return false;
        const NodeValue above = joint[std::size_t(d) - 1], here = joint[std::size_t(d)];
        // Below a path that cannot happen a branch has no conditional probability: 0, not numeric. The first
        // branch of probability 0 stays a numeric 0, which the roll-back weighs as nothing.
        if (above.notNumeric != 0 || here.notNumeric != 0 || above.value == 0)
          node.probability = NotNumeric();
        else
          node.probability = Numeric(here.value / above.value);
        revised[std::size_t(trees.walkNode)] = node.probability;
      }
      if (fields.diagramNode != kNone) {
        pathNodes[d] = fields.diagramNode;
        levels[fields.diagramNode] = uint8_t(d);
      }
    }
    if (trees.walkBranch == node.branchCount && fields.diagramNode != kNone) levels[fields.diagramNode] = kNone;
    return true;
  });
}

}  // namespace kestra
