// DendInflEvaluate, the worksheet function of a diagram's description sheet: loads the diagram, turns it into
// a tree kept in slot 200 + n of the workbook's table, gives the tree its branch values and revised
// probabilities, rolls it back and answers the rolled-back value with its outcome profile's spread.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "call_excel.h"
#include "diagram_conversion.h"
#include "error_boxes.h"
#include "exports.h"
#include "node_tables.h"
#include "node_values.h"
#include "sheet_cells.h"
#include "tree_evaluation.h"
#include "tree_loading.h"
#include "tree_table.h"

KESTRA_API int32_t DendCalcProfile(const char* workbookName, int16_t isTree, int32_t tree, int16_t start,
                                   uint8_t valueKind, int32_t* leftOut);
KESTRA_API int16_t DendCalcProfileStats(uint8_t* stats);

namespace kestra {
namespace {

// Held from the start of a calculation to its end. A reserve that reads back as 0 stops the build
// and makes DendInflEvaluate empty the tree.
constexpr int32_t kReserveSize = 1048576;
constexpr std::size_t kPrefixLength = 9;  // "inflCalc_"
// A tree of more nodes would take longer to build and evaluate than anyone waits.
constexpr int64_t kMaxTreeNodes = 1000000;

// The function returns a pointer into these two, so they must outlive the call. The next
// evaluation overwrites them.
XLOPER resultElements[5];
XLOPER result;

// The box is remembered under kTreeSlots + number, so diagram 3 and tree 3 keep separate entries.
// ShowErrorOnce compares the finished text, so a message that varied between recalculations would
// come up each time.
void ShowDiagramError(const std::string& workbookName, int number, const std::string& text) {
  char message[400];
  std::snprintf(message, sizeof message, "Influence diagram %d cannot be evaluated. %s", number, text.c_str());
  ShowErrorOnce(workbookName, kTreeSlots + number, message, "DEND Error");
}

// The diagram number of the calling cell's sheet "[Book]inflCalc_<n>", or -1.
int CallerDiagramNumber() {
  // "[Book1]inflCalc_12" loses everything up to the bracket, then the nine characters of the
  // prefix by count, and "12" is left to parse.
  const std::string sheet = CallerSheetName();
  std::string_view name = sheet;
  const std::size_t close = name.find(']');
  if (close != std::string_view::npos) name.remove_prefix(close + 1);
  if (name.size() <= kPrefixLength) return -1;
  const std::string digits(name.substr(kPrefixLength));
  char* end = nullptr;
  const long n = std::strtol(digits.c_str(), &end, 10);
  // The digits must be consumed to their end and stay below kTreeSlots: "3a" and "200" both give
  // -1, and kTreeSlots + n stays within the diagrams' half of the slots.
  return end != digits.c_str() && *end == '\0' && n >= 0 && n < kTreeSlots ? int(n) : -1;
}

// Builds the tree of a diagram, level after level of its sequence.
class TreeBuilder {
 public:
  // The record must already have its diagram attached. ConvertAndEvaluate requires one value node,
  // which BuildNodeSequence puts last, so last_ is the place of the tree's end nodes.
  explicit TreeBuilder(DendTreeRecord& record)
      : record_(record), diagram_(DiagramOf(record)), last_(int(diagram_.sequence.size()) - 1) {}

  // The node count of the tree; counting stops once it passes `limit`.
  int64_t Size(int place, int depth, int64_t limit) {
    // An end node counts 1. With a decision of 2 states, a chance node of 3 and the value node,
    // the chance subtree counts 1 + 3 = 4 and the whole tree 1 + 2 * 4 = 9.
    if (place >= last_) return 1;
    const uint8_t n = diagram_.sequence[std::size_t(place)];
    // levels() maps a diagram node to its depth on the current path, and Applies and CellOnPath
    // find path nodes through it. It goes back to kNone on the way out, or sibling subtrees would
    // take this node for an ancestor.
    levels()[n] = uint8_t(depth);
    int64_t count = 1;
    for (int s = 0; s < diagram_.nodes[n].stateCount && count <= limit; ++s) {
      // Set before the rule test and the descent, because the levels below read this state to
      // choose their own branches and cells.
      pathStates()[depth] = uint8_t(s);
      if (depth > 0 && Applies(n, 5, uint8_t(s))) continue;
      // The child gets only what is left of the limit, so the whole walk ends at limit + 1 at the
      // latest, however large the tree would be.
      count += Size(NextPlace(place), depth + 1, limit - count);
    }
    levels()[n] = kNone;
    return count;
  }

  // The number of the node built at `place`, or 0 when the build stopped.
  int32_t Build(int place, int depth) {
    // Node numbers start at 1, which leaves 0 free to mean a stopped build. Each caller passes the
    // 0 up at once, and the root's 0 makes ConvertAndEvaluate give up.
    if (!TreeProgress(1) || MemoryReserveSize() == 0) return 0;
    const uint8_t n = diagram_.sequence[std::size_t(place)];
    const InflNodeRecord& dnode = diagram_.nodes[n];
    if (depth == 0) std::fill(levels(), levels() + kMaxDiagramNodes, kNone);
    pathNodes()[depth] = n;
    levels()[n] = uint8_t(depth);
    const int branches = place >= last_ ? 0 : dnode.stateCount;
    std::vector<int32_t> children;
    int32_t number = 0;
    for (int s = 0; s < branches; ++s) {
      // A node takes its number halfway through its states, so its first subtrees have lower
      // numbers and the others higher ones. With 3 states leading to end nodes, the first end node
      // is 1, this node 2 and the other two 3 and 4. It happens before the rule test, so a
      // ruled-out middle state doesn't lose the number.
      if (s == branches / 2) number = ++record_.nodeCount;
      pathStates()[depth] = uint8_t(s);
      if (depth > 0 && Applies(n, 5, uint8_t(s))) continue;
      const int32_t child = Build(NextPlace(place), depth + 1);
      if (child == 0) return 0;
      children.push_back(child);
    }
    // Reached without a number only by end nodes, which have no states to loop over.
    if (number == 0) number = ++record_.nodeCount;
    if (depth == 0) record_.rootNode = number;
    // An end node chooses no state, but CellOnPath below reads this depth for the node's own
    // dimension. A state left there by a sibling path would select another cell.
    if (branches == 0) pathStates()[depth] = 0;

    // Allocated only after the children are built, since the rules decide how many of the states
    // become branches.
    DendNode* node = AllocNode(record_, int(children.size()));
    if (node == nullptr || !SetNodeAt(record_, number, node)) return 0;
    DiagramNodeFields fields;
    fields.diagramNode = n;
    if (depth > 0) {
      // The parent is still inside its loop over states, so its entry on the path is the branch
      // that leads here.
      fields.branchIndex = pathStates()[depth - 1];
      fields.parentDiagramNode = pathNodes()[depth - 1];
      // Limiting the depth to the parent's makes a dimension that stands for this node count as
      // state 0, because its state isn't part of the parent's combination.
      fields.parentCell = int16_t(CellOnPath(fields.parentDiagramNode, depth - 1));
      // A rule of kind 4 on the parent names this branch as its target. The rule comes from a node
      // above the parent, so it takes a depth of at least 2.
      node->forced = depth >= 2 && Applies(fields.parentDiagramNode, 4, fields.branchIndex);
    }
    if (dnode.kind == kValueNodeKind) fields.ownCell = int16_t(CellOnPath(n, depth));
    SetDiagramFields(*node, fields);
    node->type = dnode.kind;
    node->status = ' ';
    node->branchCount = uint8_t(children.size());
    for (std::size_t b = 0; b < children.size(); ++b) {
      node->successors()[b] = children[b];
      // The children exist by now but couldn't know their parent's number while they were built,
      // so the link back is set here.
      NodeAt(record_, children[b])->parent = number;
    }
    levels()[n] = kNone;
    return number;
  }

 private:
  uint8_t* pathStates() { return record_.diagramWork; }
  uint8_t* pathNodes() { return record_.diagramWork + kMaxDiagramNodes; }
  uint8_t* levels() { return record_.diagramNodes; }

  // The same bits as kBits in ReadArc, where the arcs' ruleBits come from. If the two differed,
  // Applies would turn away rules that are there.
  static uint8_t RuleBit(int kind) { return kind == 2 ? 1 : kind == 3 ? 2 : kind == 4 ? 4 : 8; }

  // Whether a structure rule of that kind reaches node n from a node on the path (kinds 4 and 5 only with
  // `state` as their target state).
  bool Applies(uint8_t n, int kind, uint8_t state) {
    const InflNodeRecord& node = diagram_.nodes[n];
    // The bits are the union over the incoming arcs, collected at loading, so a node without such
    // a rule costs no walk through its arcs.
    if ((node.incomingRuleBits & RuleBit(kind)) == 0) return false;
    for (uint16_t a : node.incoming) {
      const InflArcRecord& arc = diagram_.arcs[a];
      const uint8_t level = levels()[arc.from];
      // A source that isn't on this path, for instance because NextPlace passed over it, has no
      // state and so triggers nothing.
      if (level == kNone) continue;
      const uint8_t sourceState = pathStates()[level];
      if (sourceState >= arc.entries.size()) continue;
      // Entry s of an arc says what happens when its source takes state s. Kinds 2 and 3 act on
      // the node as a whole, so their target isn't compared.
      const auto [entryKind, target] = arc.entries[sourceState];
      if (entryKind == kind && (kind < 4 || target == state)) return true;
    }
    return false;
  }

  // Rules of kind 2 pass over a node and a rule of kind 3 goes straight to the last place. Kind 3
  // is tested first and wins when both apply. The last place itself isn't tested, so each path
  // ends there.
  int NextPlace(int place) {
    int next = place + 1;
    while (next < last_) {
      const uint8_t n = diagram_.sequence[std::size_t(next)];
      if (Applies(n, 3, 0)) return last_;
      if (!Applies(n, 2, 0)) break;
      ++next;
    }
    return next;
  }

  // The combination of node n's table on the path, its dimensions on the path no deeper than `depth`.
  int32_t CellOnPath(uint8_t n, int depth) {
    const InflNodeTable& table = diagram_.nodes[n].table;
    int32_t cell = 0, multiplier = 1;
    for (int k = 0; k < table.dimensionCount; ++k) {
      const uint8_t level = levels()[table.dimensions[std::size_t(k)]];
      // The first dimension varies fastest: with sizes 2 and 3 and states 1 and 2 the cell is 1 *
      // 1 + 2 * 2 = 5. A dimension off the path counts as state 0, but its size still enters the
      // multiplier, or the later dimensions would shift.
      if (level != kNone && level <= depth) cell += pathStates()[level] * multiplier;
      multiplier *= table.sizes[std::size_t(k)];
    }
    return cell;
  }

  DendTreeRecord& record_;
  InflDiagramRecord& diagram_;
  int last_;
};

NodeValue EntryNumber(const InflCellRecord& entry) {
  const CellValue& v = entry.value;
  return v.type == xltypeNum || v.type == xltypeInt ? Numeric(v.number) : NotNumeric();
}

// Branch values from the parents' value tables; chance tables' probabilities evaluated and normalised per
// combination; first branch probabilities from the parents' probability tables.
void SetBranchValuesAndProbabilities(DendTreeRecord& record) {
  // The order of the passes matters: the last one copies chance probabilities that the second has
  // evaluated and normalised.
  InflDiagramRecord& diagram = DiagramOf(record);
  for (int32_t t = 1; t <= record.nodeCount; ++t) {
    DendNode* node = NodeAt(record, t);
    if (node == nullptr) continue;
    const DiagramNodeFields fields = DiagramFields(*node);
    InflNodeRecord* parent = diagram.Node(fields.parentDiagramNode);
    if (t == record.rootNode || parent == nullptr) {
      node->value = Numeric(0.0);
      continue;
    }
    InflCellRecord& entry = parent->table.values[std::size_t(fields.parentCell)];
    // A value formula is evaluated anew for each tree node, with that node as its place. A
    // probability formula below is evaluated once per table cell.
    node->value = entry.formula.has_value() ? EvaluateNodeFormula(record, t, *entry.formula, 0) : EntryNumber(entry);
  }
  for (InflNodeRecord& node : diagram.nodes) {
    if (!node.exists || node.kind != 1) continue;
    auto& probabilities = node.table.probabilities;
    // A node's own states are the first dimension of its table, so one combination of its parents
    // is a run of stateCount cells. With 3 states and 12 cells the groups start at 0, 3, 6 and 9.
    for (int32_t group = 0; group + node.stateCount <= node.table.cellCount; group += node.stateCount) {
      NodeValue sum = Numeric(0.0);
      for (int s = 0; s < node.stateCount; ++s) {
        InflCellRecord& entry = probabilities[std::size_t(group + s)];
        if (entry.formula.has_value() && !entry.evaluated) {
          // Marked as evaluated and set to an error before the formula runs, so a look at this
          // entry in the meantime finds an error and not an old value.
          entry.evaluated = true;
          entry.value = ErrorValue(xlerrValue);
          const NodeValue v = EvaluateNodeFormula(record, node.index, *entry.formula, 1, group);
          entry.value = v.notNumeric != 0 ? ErrorValue(xlerrValue) : NumberValue(v.value);
        }
        const NodeValue p = EntryNumber(entry);
        sum.value += p.value;
        sum.notNumeric |= p.notNumeric;
      }
      for (int s = 0; s < node.stateCount; ++s) {
        InflCellRecord& entry = probabilities[std::size_t(group + s)];
        // Numeric entries 2, 3 and 5 become 0.2, 0.3 and 0.5. One entry that isn't numeric, or a
        // sum of 0, turns the whole group into #VALUE!.
        const bool usable = sum.notNumeric == 0 && sum.value != 0 && entry.value.type == xltypeNum;
        entry.value = usable ? NumberValue(entry.value.number * (1.0 / sum.value)) : ErrorValue(xlerrValue);
      }
    }
  }
  for (int32_t t = 1; t <= record.nodeCount; ++t) {
    DendNode* node = NodeAt(record, t);
    if (node == nullptr) continue;
    const DiagramNodeFields fields = DiagramFields(*node);
    InflNodeRecord* parent = diagram.Node(fields.parentDiagramNode);
    // The root has no branch leading to it and counts as certain, as do the branches of nodes that
    // aren't chance nodes.
    if (t == record.rootNode || parent == nullptr)
      node->probability = Numeric(1.0);
    else if (parent->kind == 1)
      node->probability = EntryNumber(parent->table.probabilities[std::size_t(fields.parentCell)]);
    else
      node->probability = Numeric(1.0);
  }
}

// A node that leads to itself through influence arcs: its table and the tables it is conditioned on could
// only be combined by a chain rule without end.
const InflNodeRecord* InfluenceCycle(const InflDiagramRecord& diagram) {
  // The reach is already transitive, so a mark on the diagonal covers longer loops such as A to B
  // to A as well as an arc from a node to itself.
  for (const InflNodeRecord& node : diagram.nodes)
    if (node.exists && diagram.influenceReach[node.index][node.index] != 0) return &node;
  return nullptr;
}

// The two flags are separate because a tree may roll back while its profile fails. The cell then
// shows the value and leaves the spread at #N/A.
struct Rolled {
  bool rolledBack = false;
  NodeValue root{};
  bool withStats = false;
  double stats[3]{};  // standard deviation, minimum, maximum
};

void ConvertAndEvaluate(DendTreeRecord& record, const char* settings, const std::string& workbookName, int number,
                        Rolled& rolled) {
  // Each early return leaves `rolled` as it was, so the four result cells stay at #N/A.
  InflDiagramRecord& diagram = DiagramOf(record);
  if (diagram.valueNodeCount != 1) return;
  if (const InflNodeRecord* node = InfluenceCycle(diagram)) {
    ShowDiagramError(workbookName, number, "The influence arcs lead from node \"" + node->name +
                                 "\" back to itself: tables that are conditioned on each other cannot be combined.");
    return;
  }
  for (InflNodeRecord& node : diagram.nodes)
    if (node.exists && !MakeNodeCells(diagram, node)) return;
  if (diagram.sequence.empty() || !ParseDiagramSettings(settings, record)) return;
  record.loadedNodeCount = 0;
  record.nodeCount = 0;
  std::fill(record.diagramNodes, record.diagramNodes + kMaxDiagramNodes, kNone);
  TreeBuilder builder(record);
  // Counting first refuses an oversized tree before a node is allocated. It also gives the
  // progress display its total, as Build reports one step per node.
  const int64_t size = builder.Size(0, 0, kMaxTreeNodes);
  if (size == 0) return;
  if (size > kMaxTreeNodes) {
    ShowDiagramError(workbookName, number, "Its tree would have more than " + std::to_string(kMaxTreeNodes) + " nodes.");
    return;
  }
  StartTreeProgress(size);
  if (builder.Build(0, 0) == 0) return;
  // Evaluation needs branch values and probabilities, and the revision works on the probabilities
  // set here, so these three calls keep their order.
  SetBranchValuesAndProbabilities(record);
  if (!ReviseBranchProbabilities(record)) return;
  if (!EvaluateTree(record, nullptr, nullptr)) return;
  const DendNode* root = NodeAt(record, record.rootNode);
  rolled.rolledBack = true;
  // After a success the same error counts as new and gets its box again.
  ForgetShownError(workbookName, kTreeSlots + number);
  rolled.root = record.displayMode == 1 ? root->expectedUtility : root->expectedValue;
  int32_t leftOut = 0;
  const std::string book = "[" + workbookName + "]";
  // The profile is asked for in the same kind of value as the root above. A profile that left
  // something out gives no spread, since its minimum and maximum might be wrong.
  if (DendCalcProfile(book.c_str(), 0, number, 0, record.displayMode, &leftOut) < 0 || leftOut != 0) return;
  uint8_t stats[58];
  if (DendCalcProfileStats(stats) != 1) return;
  rolled.withStats = true;
  // Copied bytewise because a byte buffer needn't be aligned for doubles.
  std::memcpy(&rolled.stats[0], stats + 24, sizeof(double));
  std::memcpy(&rolled.stats[1], stats + 0, sizeof(double));
  std::memcpy(&rolled.stats[2], stats + 8, sizeof(double));
}

void SetElement(int i, const NodeValue& v) {
  XLOPER& e = resultElements[i];
  if (v.notNumeric != 0) {
    e.xltype = xltypeErr;
    e.val.err = xlerrValue;
  } else {
    e.xltype = xltypeNum;
    e.val.num = v.value;
  }
}

}  // namespace
}  // namespace kestra

using namespace kestra;

KESTRA_API XLOPER* DendInflEvaluate(const char* /*text*/, const char* settings, XLOPER* /*value*/) {
  TreeState& trees = Trees();
  // Paired with TreeProgress(-1) near the end, which is reached on each path because the function
  // has no early return.
  TreeProgress(0);
  Rolled rolled;
  int16_t workbook = -1;
  if (trees.calcMode != 0) {
    SetMemoryReserve(kReserveSize);
    const int number = MemoryReserveSize() != 0 ? CallerDiagramNumber() : -1;
    if (number >= 0) {
      XLOPER ignored{};
      CallExcel(xlfEvaluate, &ignored, 1, MakeTempString("=0"));
      FreeXloper(&ignored);
      workbook = FindWorkbookTrees(nullptr);
    }
    if (workbook >= 0) {
      trees.currentWorkbook = workbook;
      trees.currentSlot = int16_t(kTreeSlots + number);
      DendWorkbookTrees* entry = WorkbookEntry(workbook);
      InflDiagramRecord diagram;
      const bool loaded = LoadInflDiagram(diagram, entry->workbookName, number);
      if (!loaded && !diagram.error.empty()) ShowDiagramError(entry->workbookName, number, diagram.error);
      // A reference into the table, so a record created here stays in the slot for later calls.
      DendTreeRecord*& slot = entry->slots[kTreeSlots + number];
      if (slot == nullptr) slot = NewDendTreeRecord();
      if (slot != nullptr) {
        // The former tree goes even when loading failed, so no tree of an earlier state of the
        // sheet is left in the slot.
        ClearTreeNodeArrays(*slot);
        slot->nodeCount = 0;
        ForgetRevision(*slot);
        if (loaded) {
          // The diagram is a local that the record only borrows. The pointer must be cleared
          // before this block ends, or it would dangle in a slot that lives on.
          slot->diagram = &diagram;
          ConvertAndEvaluate(*slot, settings, entry->workbookName, number, rolled);
          slot->diagram = nullptr;
        }
        // Without the reserve the pool is given back, and no node may point into it.
        if (MemoryReserveSize() == 0) {
          ClearTreeNodeArrays(*slot);
          slot->nodeCount = 0;
        }
      }
    }
    SetMemoryReserve(0);
  }
  ++trees.evaluationCounter;
  // Slot 203 in workbook 1 at counter 2 gives 203 + 400 * (1 + 64 * 2) = 51803. The counter makes
  // the code differ from one call to the next. It has to be computed before currentSlot is reset
  // below.
  const double code = double(trees.currentSlot) +
                      400.0 * (double(workbook < 0 ? 0 : workbook) + 64.0 * double(trees.evaluationCounter));
  resultElements[0].xltype = xltypeNum;
  resultElements[0].val.num = code;
  for (int i = 1; i < 5; ++i) {
    resultElements[i].xltype = xltypeErr;
    resultElements[i].val.err = xlerrNA;
  }
  // A roll-back that ran shows its value, #VALUE! when it is not numeric; the spread only with a whole profile.
  if (rolled.rolledBack) SetElement(1, rolled.root);
  if (rolled.withStats)
    for (int i = 0; i < 3; ++i) SetElement(2 + i, Numeric(rolled.stats[i]));
  TreeProgress(-1);
  trees.currentSlot = 0;
  result.xltype = xltypeMulti;
  result.val.array.lparray = resultElements;
  result.val.array.rows = 1;
  result.val.array.columns = 5;
  return &result;
}
