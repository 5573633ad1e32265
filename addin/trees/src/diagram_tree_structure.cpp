// DendInflTreeStructure: the tree an evaluated diagram was turned into, node by node, with its formulas
// rewritten from the diagram's BranchVal/BranchProb calls into the conventions of a decision tree's sheet.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "caller_records.h"
#include "diagram_conversion.h"
#include "exports.h"
#include "node_tables.h"
#include "node_values.h"
#include "tree_table.h"
#include "value_conversion.h"

namespace kestra {
namespace {

// The sizes fit the offsets in FillNodeInfo: 30 successors of 2 bytes fill 34 to 93, and five
// texts of 257 bytes from 94 on end at 1379.
constexpr std::size_t kInfoSize = 1379, kTextSize = 257, kSuccessorSlots = 30;
// Skip formulas may refer to each other in a circle. Beyond this depth the call becomes #REF! and
// the recursion ends.
constexpr int kMaxRewriteDepth = 64;

// The diagram kept from a start to the last node, and where its tree is.
struct Iteration {
  std::unique_ptr<InflDiagramRecord> diagram;
  std::string workbookName;
  int number = 0;
  // The number last given out; it is raised before use, so the first node is 1.
  int32_t next = 0;
};
// There is one iteration for the whole add-in, and starting another drops the diagram of the one
// before.
Iteration iteration;

// Text beyond 256 bytes is cut, which leaves room for the terminating zero and keeps the next
// field intact.
void PutText(uint8_t* info, std::size_t offset, const std::string& text) {
  const std::size_t length = std::min(text.size(), kTextSize - 1);
  std::memcpy(info + offset, text.data(), length);
  info[offset + length] = 0;
}

std::string DisplayText(const CellValue& value) {
  XLOPER x{};
  switch (value.type) {
    case xltypeStr: return value.text;
    case xltypeNum:
    case xltypeInt: x.xltype = xltypeNum, x.val.num = value.number; break;
    case xltypeBool: x.xltype = xltypeBool, x.val.xbool = value.number != 0; break;
    case xltypeErr: x.xltype = xltypeErr, x.val.err = uint16_t(value.number); break;
    default: x.xltype = xltypeNil; break;
  }
  char text[256];
  XloperToText(&x, text, sizeof text);
  return text;
}

// The root has 0 ancestors and its children 1. FillNodeInfo adds 1 to this, so the levels it
// reports start at 1.
int Ancestors(const DendTreeRecord& record, int32_t n) {
  int count = 0;
  for (const DendNode* node = NodeAt(record, n); node != nullptr && node->parent != 0;
       node = NodeAt(record, node->parent))
    ++count;
  return count;
}

// Calls are resolved as seen from tree node t. One that leads to node 7 with 2 ancestors becomes
// BranchVal(7,2) in a branch formula. In a payoff formula it becomes PayoffVal(7) in the long form
// and otherwise names the parent diagram node, as in BranchVal("Price").
std::string RewriteForTreeSheet(const DendTreeRecord& record, int32_t t, const std::string& formula, bool payoff,
                                int depth = 0) {
  const InflDiagramRecord& diagram = DiagramOf(record);
  auto replace = [&](const BranchCall& call) -> std::string {
    const int32_t r = ResolveBranchCall(record, call, t);
    if (r < 0) return "#REF!";
    const std::string name = call.probability ? "BranchProb" : "BranchVal";
    // Neither 0 nor the root has a branch to refer to, so the skip cell of the called diagram node
    // takes the place of the call.
    if (r == 0 || r == record.rootNode) {
      const InflNodeRecord* node = diagram.Node(call.node);
      if (node == nullptr || depth >= kMaxRewriteDepth) return "#REF!";
      const InflCellRecord& skip = node->table.skip;
      if (!skip.formula.has_value()) return DisplayText(skip.value);
      std::string inner = *skip.formula;
      // The formula lands inside another one, so "=2+1" loses its sign and comes back as "(2+1)".
      // The parentheses keep its operators from binding to the text around it.
      if (!inner.empty() && inner[0] == '=') inner.erase(0, 1);
      return "(" + RewriteForTreeSheet(record, t, inner, payoff, depth + 1) + ")";
    }
    if (!payoff) return name + "(" + std::to_string(r) + "," + std::to_string(Ancestors(record, r)) + ")";
    if (call.longForm) return "PayoffVal(" + std::to_string(r) + ")";
    const InflNodeRecord* parent = diagram.Node(DiagramFields(*NodeAt(record, r)).parentDiagramNode);
    return name + "(\"" + (parent != nullptr ? parent->name : "") + "\")";
  };
  std::string text = formula;
  for (const char* call : {"BranchVal(", "BranchProb("}) text = RewriteBranchCalls(text, {call}, replace);
  return text;
}

// A null pointer means there is no such node or cell, while an empty optional means the entry
// holds a plain value. Callers have to test for both.
const std::optional<std::string>* EntryFormula(const InflDiagramRecord& diagram, uint8_t node, int16_t cell,
                                               bool probability) {
  const InflNodeRecord* owner = diagram.Node(node);
  if (owner == nullptr || cell < 0 || cell >= owner->table.cellCount) return nullptr;
  const auto& entries = probability ? owner->table.probabilities : owner->table.values;
  return &entries[std::size_t(cell)].formula;
}

void FillNodeInfo(const DendTreeRecord& record, int32_t k, uint8_t* info) {
  // Fields that are skipped below stay 0: a probability that isn't numeric leaves 0 at offset 0
  // and sets the flag at 16. The record must have its diagram attached before this is called.
  std::memset(info, 0, kInfoSize);
  const DendNode& node = *NodeAt(record, k);
  const DiagramNodeFields fields = DiagramFields(node);
  const InflDiagramRecord& diagram = DiagramOf(record);
  const DendNode* parent = NodeAt(record, node.parent);
  const NodeValue probability = RevisedProbability(record, k);
  if (probability.notNumeric == 0) PutField(info, 0, probability.value);
  if (node.value.notNumeric == 0) PutField(info, 8, node.value.value);
  PutField<uint16_t>(info, 16, probability.notNumeric != 0);
  PutField<uint16_t>(info, 18, node.value.notNumeric != 0);
  PutField<uint16_t>(info, 20, parent != nullptr ? parent->type : 0);
  PutField<uint16_t>(info, 22, uint16_t(parent != nullptr ? node.parent : 0));
  PutField<uint16_t>(info, 24, uint16_t(k));
  PutField<int16_t>(info, 26, int16_t(Ancestors(record, k) + 1));
  PutField<uint16_t>(info, 28, node.type);
  PutField<uint16_t>(info, 30, node.forced);
  PutField<uint16_t>(info, 32, node.branchCount);
  // At most 30 successors fit before the texts begin, while the branch count at 32 is given in
  // full.
  for (std::size_t b = 0; b < node.branchCount && b < kSuccessorSlots; ++b)
    PutField<uint16_t>(info, 34 + 2 * b, uint16_t(node.successors()[b]));
  const InflNodeRecord* own = diagram.Node(fields.diagramNode);
  PutText(info, 94, own != nullptr ? own->name : "");
  if (const InflNodeRecord* from = diagram.Node(fields.parentDiagramNode)) {
    const std::string branch = from->kind == 7                                ? "Calculation"
                               : fields.branchIndex < from->stateNames.size() ? from->stateNames[fields.branchIndex]
                                                                              : "";
    PutText(info, 351, branch);
  }
  // The node's own formula comes first, rewritten as a payoff. Without one the field shows the
  // expected value as a constant formula, or #VALUE! when that isn't numeric.
  const auto* end = EntryFormula(diagram, fields.diagramNode, fields.ownCell, false);
  if (end != nullptr && end->has_value()) {
    PutText(info, 608, RewriteForTreeSheet(record, k, **end, true));
  } else if (node.expectedValue.notNumeric != 0) {
    PutText(info, 608, "#VALUE!");
  } else {
    PutText(info, 608, "=" + FormatFormulaNumber(node.expectedValue.value));
  }
  // These two describe the branch leading here, so they come from the parent's table. A plain
  // entry leaves its text empty, and its number is in the fields at 8 and 0.
  for (const auto& [offset, probabilityTable] :
       {std::pair{std::size_t(865), false}, std::pair{std::size_t(1122), true}}) {
    const auto* formula = EntryFormula(diagram, fields.parentDiagramNode, fields.parentCell, probabilityTable);
    if (formula != nullptr && formula->has_value())
      PutText(info, offset, RewriteForTreeSheet(record, k, **formula, false));
  }
}

DendTreeRecord* IterationTree() {
  // Looked up again at each step, because the slot may have been recalculated or emptied between
  // two calls, and a kept pointer could be stale.
  const TreeLookup found = LookUpTreeNode(iteration.workbookName.c_str(), kTreeSlots + iteration.number, 0);
  return found.code == 0 ? found.record : nullptr;
}

}  // namespace
}  // namespace kestra

using namespace kestra;

// Mode 0 starts (the tree's node count, -1 no workbook entry, -2 no evaluated diagram of that number), mode 1
// gives the next node's number and fills its record (0 when no iteration is going on).
KESTRA_API int32_t DendInflTreeStructure(const char* workbookName, int16_t number, int16_t mode, uint8_t* info) {
  if (mode == 0) {
    // Cleared before the checks, so a failed start also ends an iteration that was going on.
    iteration = Iteration{};
    if (FindWorkbookTrees(workbookName) < 0) return -1;
    if (number < 0 || number >= kTreeSlots) return -2;
    const TreeLookup found = LookUpTreeNode(workbookName, kTreeSlots + number, 0);
    if (found.code != 0) return found.code == -1 ? -1 : -2;
    auto diagram = std::make_unique<InflDiagramRecord>();
    // The record doesn't keep its diagram after an evaluation, so it is read from the sheet again,
    // and the tables need their cells before formulas can be looked up in them.
    if (!LoadInflDiagram(*diagram, workbookName, number)) return -2;
    for (InflNodeRecord& node : diagram->nodes)
      if (node.exists && !MakeNodeCells(*diagram, node)) return -2;
    iteration.diagram = std::move(diagram);
    iteration.workbookName = workbookName;
    iteration.number = number;
    return found.record->nodeCount;
  }
  if (mode != 1 || iteration.diagram == nullptr) return 0;
  DendTreeRecord* record = IterationTree();
  const int32_t k = ++iteration.next;
  // The tree may have shrunk since the start. A missing node, or no buffer to fill, ends the
  // iteration and frees its diagram.
  if (record == nullptr || k > record->nodeCount || NodeAt(*record, k) == nullptr || info == nullptr) {
    iteration = Iteration{};
    return 0;
  }
  // Lent for this one call and taken back right after, because the iteration owns the diagram and
  // may drop it while the record stays in its slot.
  record->diagram = iteration.diagram.get();
  FillNodeInfo(*record, k, info);
  record->diagram = nullptr;
  // The diagram is released with the last node, so a further call in mode 1 gives 0.
  if (k == record->nodeCount) iteration = Iteration{};
  return k;
}
