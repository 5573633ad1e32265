/*
 * Evaluates the formulas of influence diagram tables for the tree built from the diagram.
 * EvaluateNodeFormula replaces the branch calls in a formula by numbers and has the remaining
 * arithmetic computed. In mode 0 ResolveBranchCall finds the tree node a call means, and that
 * node's diagram fields lead to a table entry, which may hold a formula and recurse. Results are
 * written back into the table entries, so an entry with a formula shows its latest evaluation;
 * formulaDepth is shared by the whole recursion.
 */
#include "diagram_conversion.h"

#include <cstring>

#include "node_values.h"
#include "sheet_cells.h"
#include "tree_evaluation.h"
#include "tree_table.h"
#include "value_conversion.h"

#include <vexa/win/message_box.h>

namespace kestra {
namespace {

// Formulas that name each other through their calls end here instead of recursing without end.
constexpr int kMaxFormulaDepth = 64;
// Counts nested EvaluateNodeFormula calls. The refusal at the limit returns before the increment,
// so increments and decrements stay paired.
int formulaDepth = 0;

NodeValue ConstantValue(const CellValue& value) {
  if (value.type == xltypeNum || value.type == xltypeInt) return Numeric(value.number);
  return NotNumeric();
}

// A result that is not numeric is kept as #VALUE!, which ConstantValue reads back as not numeric.
CellValue Stored(NodeValue v) { return v.notNumeric != 0 ? ErrorValue(xlerrValue) : NumberValue(v.value); }

const DendNode* ParentOf(const DendTreeRecord& record, const DendNode& node) { return NodeAt(record, node.parent); }

// A table entry's value in mode 0 along the path of `context`; its formula's latest result is kept.
NodeValue PathEntryValue(DendTreeRecord& record, InflCellRecord& entry, int32_t context) {
  // The evaluated mark is not set here: the result holds for this path only, and the next path
  // must compute it again. An entry that mode 1 has marked is taken as it stands.
  if (entry.formula.has_value() && !entry.evaluated) {
    const std::string formula = *entry.formula;
    entry.value = Stored(EvaluateNodeFormula(record, context, formula, 0));
  }
  return ConstantValue(entry.value);
}

}  // namespace

// Answers a copy, so changes need SetDiagramFields to reach the node.
DiagramNodeFields DiagramFields(const DendNode& node) {
  DiagramNodeFields fields;
  std::memcpy(&fields, node.diagram, sizeof fields);
  return fields;
}

void SetDiagramFields(DendNode& node, const DiagramNodeFields& fields) {
  std::memcpy(node.diagram, &fields, sizeof fields);
}

// The record must carry a diagram, as the pointer is dereferenced unchecked.
InflDiagramRecord& DiagramOf(const DendTreeRecord& record) { return *static_cast<InflDiagramRecord*>(record.diagram); }

int32_t ResolveBranchCall(const DendTreeRecord& record, const BranchCall& call, int32_t t) {
  if (call.node == kNone) return -1;
  const DendNode* node = NodeAt(record, t);
  if (node == nullptr) return -1;
  if (!call.longForm) {
    // Climbs from t and answers the child end of the branch that leaves the named node. Only
    // parents are compared, so a call naming t's own diagram node is not matched by t itself.
    for (int32_t child = t; const DendNode* c = NodeAt(record, child);) {
      const DendNode* parent = ParentOf(record, *c);
      if (parent == nullptr) return 0;
      if (DiagramFields(*parent).diagramNode == call.node) return child;
      child = c->parent;
    }
    return 0;
  }
  std::array<uint8_t, kMaxDiagramNodes> states;
  states.fill(kNone);
  // Long form: collect the states on t's path, let the call's pairs override them, then walk down
  // from the root by the result. If t lies under node 0 in state 1 and node 2 in state 0, the pair
  // (node 2, state 1) leads to t's sibling.
  for (const DendNode* c = node; const DendNode* parent = ParentOf(record, *c); c = parent) {
    const uint8_t n = DiagramFields(*parent).diagramNode;
    if (n < kMaxDiagramNodes) states[n] = DiagramFields(*c).branchIndex;
  }
  for (std::size_t i = 0; i < call.nodes.size(); ++i) {
    if (call.nodes[i] == kNone || call.nodes[i] >= kMaxDiagramNodes) return -1;
    states[call.nodes[i]] = call.states[i];
  }
  const uint8_t target = DiagramFields(*node).parentDiagramNode;
  int32_t answer = -1;
  for (const DendNode* at = NodeAt(record, record.rootNode); at != nullptr;) {
    const uint8_t n = DiagramFields(*at).diagramNode;
    if (n >= kMaxDiagramNodes) break;
    const uint8_t state = states[n];
    // A state is used up once followed, so whatever is left after the walk was never met on the
    // way and makes the answer -1.
    states[n] = kNone;
    if (state == kNone) break;
    const DendNode* next = nullptr;
    int32_t number = 0;
    for (int b = 0; b < at->branchCount && next == nullptr; ++b) {
      const DendNode* child = NodeAt(record, at->successors()[b]);
      if (child != nullptr && DiagramFields(*child).branchIndex == state) next = child, number = at->successors()[b];
    }
    if (next == nullptr) break;
    // The walk stops at a branch of the same diagram node that t is a branch of.
    if (DiagramFields(*next).parentDiagramNode == target) {
      answer = number;
      break;
    }
    at = next;
  }
  for (uint8_t s : states)
    if (s != kNone) return -1;
  return answer;
}

NodeValue EvaluateNodeFormula(DendTreeRecord& record, int32_t context, const std::string& formula, int mode,
                              int32_t group) {
  if (formulaDepth >= kMaxFormulaDepth) return NotNumeric();
  ++formulaDepth;
  InflDiagramRecord& diagram = DiagramOf(record);
  auto valueOf = [&](const BranchCall& call) -> NodeValue {
    if (mode == 1) {
      InflNodeRecord& own = diagram.nodes[std::size_t(context)];
      // The only form accepted is a long call with a single pair, both naming the context node,
      // and a state within its range.
      if (!call.longForm || call.node != context || call.nodes.size() != 1 || call.nodes[0] != context ||
          call.states[0] >= own.stateCount) {
        vexa::win::messageBox(call.text, "Invalid Function - contact Corvell", vexa::win::MB_OK);
        return NotNumeric();
      }
      // The states of one combination lie side by side: group 6 and state 1 give cell 7.
      InflCellRecord& entry = own.table.probabilities[std::size_t(group + call.states[0])];
      if (entry.formula.has_value() && !entry.evaluated) {
        entry.evaluated = true;  // before, so that a formula naming itself ends
        entry.value = ErrorValue(xlerrValue);
        entry.value = Stored(EvaluateNodeFormula(record, context, *entry.formula, 1, group));
      }
      return ConstantValue(entry.value);
    }
    const int32_t r = ResolveBranchCall(record, call, context);
    if (r < 0) return NotNumeric();
    InflNodeRecord* named = diagram.Node(call.node);
    // The named node is not on the path, so its skip entry stands in, evaluated from the caller's
    // place.
    if (r == 0 || r == record.rootNode) {
      if (named == nullptr) return NotNumeric();
      return PathEntryValue(record, named->table.skip, context);
    }
    const DiagramNodeFields fields = DiagramFields(*NodeAt(record, r));
    InflNodeRecord* parent = diagram.Node(fields.parentDiagramNode);
    if (parent == nullptr || fields.parentCell < 0 || fields.parentCell >= parent->table.cellCount) return NotNumeric();
    auto& entries = call.probability ? parent->table.probabilities : parent->table.values;
    // Evaluated from r, not from context, so that nested calls resolve along the path of the
    // branch that owns the entry.
    return PathEntryValue(record, entries[std::size_t(fields.parentCell)], r);
  };
  std::string text = formula;
  for (const char* name : {"BranchVal(", "BranchProb("}) {
    text = RewriteBranchCalls(text, {name}, [&](const BranchCall& call) -> std::string {
      const NodeValue v = valueOf(call);
      // The error goes into the text, leaving its effect to the surrounding formula.
      if (v.notNumeric != 0) return "#VALUE!";
      return FormatFormulaNumber(v.value);
    });
  }
  --formulaDepth;
  if (!text.empty() && text[0] == '=') text.erase(0, 1);
  // The parentheses keep + 0 from binding to the last operand only, and adding 0 turns a logical
  // result into a number: 1>2 becomes =(1>2)+0, which is 0.
  return EvaluateFormulaNumber(("=(" + text + ")+0").c_str());
}

NodeValue DiagramEndValue(DendTreeRecord& record, int32_t n) {
  const DendNode* node = NodeAt(record, n);
  if (node == nullptr) return NotNumeric();
  const DiagramNodeFields fields = DiagramFields(*node);
  InflNodeRecord* own = DiagramOf(record).Node(fields.diagramNode);
  // A cell of -1, the default, marks a node without a table entry of its own.
  if (own == nullptr || fields.ownCell < 0 || fields.ownCell >= own->table.cellCount) return NotNumeric();
  InflCellRecord& entry = own->table.values[std::size_t(fields.ownCell)];
  if (!entry.formula.has_value()) return ConstantValue(entry.value);
  // Computed anew on each call whatever the evaluated mark says, since the entry can serve several
  // tree paths.
  const NodeValue v = EvaluateNodeFormula(record, n, *entry.formula, 0);
  entry.value = Stored(v);
  return v;
}

}  // namespace kestra
