#include "tree_loading.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "call_excel.h"
#include "exports.h"
#include "local_strings.h"
#include "spreadsheet_calls.h"
#include "tree_table.h"
#include "value_conversion.h"

namespace kestra {
namespace {

char textBuffer[256];
constexpr std::size_t kCountedTextLimit = 255;

// Reads the integer field at `position` (optional sign, leading blanks, stops at the first non-digit) and
// moves past the next ",".
struct FieldReader {
  const char* position;

  bool AtEnd() const { return *position == '\0'; }
  // An optional field: absent or empty, the default.
  long Optional(long absent) {
    if (AtEnd()) return absent;
    if (*position == ',') {
      ++position;
      return absent;
    }
    return Integer();
  }
  long Integer() {
    const long value = std::strtol(position, nullptr, 10);
    Skip();
    return value;
  }
  std::string Text() {
    const char* comma = std::strchr(position, ',');
    std::string text = comma ? std::string(position, comma) : std::string(position);
    position = comma ? comma + 1 : position + std::strlen(position);
    return text;
  }
  void Skip() {
    const char* comma = std::strchr(position, ',');
    position = comma ? comma + 1 : position + std::strlen(position);
  }
};

// GET.CELL(6) of one cell of a sheet: its formula as text; false when no text comes.
bool CellFormulaText(uint32_t sheetId, int row, int column, std::string& text) {
  XLMREF area{1, {XLREF{uint16_t(row), uint16_t(row), uint8_t(column), uint8_t(column)}}};
  XLOPER reference{};
  reference.xltype = xltypeRef;
  reference.val.mref.lpmref = &area;
  reference.val.mref.idSheet = sheetId;
  XLOPER result{};
  CallExcel(xlfGetCell, &result, 2, MakeTempNumber(6), &reference);
  const std::optional<std::string_view> whole = XloperTextView(&result);
  if (whole) text = *whole;
  FreeXloper(&result);
  return whole.has_value();
}

}  // namespace

const char* TreeTextBuffer() { return textBuffer; }

const XLOPER* ElementOf(const XLOPER* value, int32_t i) {
  if (value == nullptr) return nullptr;
  if (TypeOf(*value) != xltypeMulti) return value;
  if (i < 0 || i >= int32_t(value->val.array.rows) * int32_t(value->val.array.columns)) return nullptr;
  return &value->val.array.lparray[i];
}

NodeValue ElementNodeValue(const XLOPER* value, int32_t i) {
  textBuffer[0] = '\0';
  const XLOPER* element = ElementOf(value, i);
  if (element == nullptr) return NodeValue{0.0, 1};
  switch (TypeOf(*element)) {
    case xltypeNum: return NodeValue{element->val.num, 0};
    case xltypeInt: return NodeValue{double(element->val.w), 0};
    case xltypeNil: return NodeValue{0.0, 0};
    case xltypeBool: return NodeValue{element->val.xbool ? 1.0 : 0.0, 0};
    case xltypeStr: XloperToCString(element, textBuffer, sizeof textBuffer); return NodeValue{0.0, 1};
    default: return NodeValue{0.0, 1};
  }
}

uint16_t ElementValueType(const XLOPER* value, int32_t i) {
  const XLOPER* element = ElementOf(value, i);
  if (element == nullptr) return xltypeMissing;
  const int type = TypeOf(*element);
  return type == xltypeInt || type == xltypeNil ? uint16_t(xltypeNum) : uint16_t(type);
}

int32_t SettingsTreeNumber(const char* spec) {
  FieldReader fields{spec};
  fields.Skip();
  if (fields.AtEnd()) return -1;
  const long tree = fields.Integer();
  return tree >= 0 && tree < kTreeSlots ? int32_t(tree) : -1;
}

namespace {

// The fields from extraFlag on, shared by tree and diagram settings.
bool ParseEvaluationFields(FieldReader& fields, DendTreeRecord& record) {
  record.extraFlag = fields.Integer() != 0;
  record.useUtility = fields.Integer() != 0;
  const std::string function = fields.Text();
  std::memset(record.utilityFunction, 0, sizeof record.utilityFunction);
  if (strcasecmp(function.c_str(), LocalString(31)) == 0) {
    record.utilityFunction[0] = 1;
  } else if (strcasecmp(function.c_str(), LocalString(32)) == 0) {
    record.utilityFunction[0] = 2;
  } else {
    // A user function's name must fit its field whole: a cut name would call another function.
    if (function.size() >= sizeof record.utilityFunction) return false;
    std::memcpy(record.utilityFunction, function.data(), function.size());
  }
  record.utilityConstant = NodeValue{std::strtod(fields.position, nullptr), 0};
  fields.Skip();
  record.displayMode = uint8_t(fields.Integer());
  if (record.useUtility == 0) record.displayMode = 0;
  record.maximize = fields.Integer() != 0;
  // The two optional fields: absent or empty, they keep their defaults.
  record.sampleAfterRollBack = uint8_t(fields.Optional(0));
  record.simulateTree = fields.Optional(1) != 0;
  return true;
}

}  // namespace

bool ParseTreeSettings(const char* spec, DendTreeRecord& record) {
  const std::string text = std::string(spec) + ",";
  FieldReader fields{text.c_str()};
  record.endValueMode = uint8_t(fields.Integer());
  fields.Skip();  // the tree number, read before
  record.rootNode = int32_t(fields.Integer());
  return ParseEvaluationFields(fields, record);
}

bool ParseDiagramSettings(const char* settings, DendTreeRecord& record) {
  FieldReader fields{settings != nullptr ? settings : ""};
  fields.Skip();  // the end-value mode, which is always the diagram's
  record.endValueMode = 2;
  return ParseEvaluationFields(fields, record);
}

LoadResult LoadTreeNodes(DendTreeRecord& record, int tree, const XLOPER* definitions, const XLOPER* values,
                         const XLOPER* probabilities, const XLOPER* names, std::string& refusal) {
  ClearTreeNodeArrays(record);
  record.nodeCount = 0;
  record.loadedNodeCount = 0;
  const bool isArray = definitions != nullptr && TypeOf(*definitions) == xltypeMulti;
  const int64_t count = isArray ? int64_t(definitions->val.array.rows) * definitions->val.array.columns
                                : (XloperTextView(definitions) ? 1 : 0);
  // Node numbers travel in 16-bit fields.
  if (count > INT16_MAX) {
    refusal =
        "the tree has " + std::to_string(count) + " nodes; a tree can have at most " + std::to_string(INT16_MAX) + ".";
    return LoadResult::BadData;
  }
  if (record.rootNode < 1 || record.rootNode > count) return LoadResult::BadData;

  for (int32_t k = 1; k <= count; ++k) {
    const XLOPER* element = ElementOf(definitions, k - 1);
    const std::optional<std::string_view> definition = XloperTextView(element);
    if (!definition) continue;
    const std::string text = std::string(*definition) + ",";
    FieldReader fields{text.c_str()};
    const long type = fields.Integer();
    const long forced = fields.Integer();
    const long branchValueMode = fields.Integer();
    const long branchCount = fields.Integer();
    if (branchCount > UINT8_MAX)
      refusal = "node " + std::to_string(k) + " has " + std::to_string(branchCount) +
                " branches; a node can have at most " + std::to_string(UINT8_MAX) + ".";
    if (branchCount < 0 || branchCount > UINT8_MAX) return LoadResult::BadData;
    // A counted text holds 255 characters: a longer definition (a node of some 85 branches or more) comes cut
    // there, and a cut list of successors, parent and link would be read as another tree.
    if (TypeOf(*element) == xltypeStr && definition->size() >= kCountedTextLimit) {
      refusal = "the definition of node " + std::to_string(k) + " (" + std::to_string(branchCount) + " branches) has " +
                std::to_string(kCountedTextLimit) +
                " characters or more, more than a node's definition can carry whole.";
      return LoadResult::BadData;
    }
    const int slots = type == kReferenceNode && branchCount < 1 ? 1 : int(branchCount);
    DendNode* node = AllocNode(record, slots);
    if (node == nullptr || !SetNodeAt(record, k, node)) return LoadResult::OutOfMemory;
    for (long b = 0; b < branchCount; ++b) {
      const long successor = fields.Integer();
      if (successor < 1 || successor > count) return LoadResult::BadData;
      node->successors()[b] = int32_t(successor);
    }
    const long parent = fields.Integer();
    const long linkTree = fields.Integer();
    const long linkNode = fields.Integer();
    if (parent < 0 || parent > count || linkTree < 0 || linkTree >= kTreeSlots || linkNode < 0 || linkNode > INT16_MAX)
      return LoadResult::BadData;
    node->type = uint8_t(type);
    node->forced = uint8_t(forced);
    node->branchValueMode = uint8_t(branchValueMode);
    node->branchCount = uint8_t(branchCount);
    node->parent = k == record.rootNode ? 0 : parent == 0 ? record.rootNode : int32_t(parent);
    node->linkTree = uint8_t(linkTree);
    node->linkNode = int16_t(linkNode);
    node->probability = ElementNodeValue(probabilities, k - 1);
    node->value = ElementNodeValue(values, k - 1);
    node->status = ' ';
  }
  record.loadedNodeCount = int16_t(count);
  record.nodeCount = int32_t(count);

  if (names != nullptr && TypeOf(*names) != xltypeMissing) {
    for (int32_t k = 1; k <= count; ++k) {
      ElementNodeValue(names, k - 1);
      char* name = nullptr;
      if (textBuffer[0] != '\0' && (name = PoolText(record, textBuffer)) == nullptr) return LoadResult::OutOfMemory;
      if (!SetTextAt(record.nodeNames, k, name)) return LoadResult::OutOfMemory;
    }
  }

  // The calculation sheet is read by a macro-sheet function, run through the spreadsheet's evaluation.
  Trees().loading = &record;
  XLOPER ignored{};
  CallExcel(xlfEvaluate, &ignored, 1, MakeTempString("=DendGetTreeData()"));
  FreeXloper(&ignored);
  Trees().loading = nullptr;

  for (int32_t k = 1; k <= count; ++k) {
    DendNode* node = NodeAt(record, k);
    if (node == nullptr) continue;
    node->ownTree = uint8_t(tree);
    node->ownNode = uint16_t(k);
    if (node->type != kReferenceNode) continue;
    if (node->linkTree == 0 && node->linkNode == 0) {
      node->status = 'R';
      node->value = NodeValue{0.0, 1};
    } else {
      if (node->linkTree == 0) node->linkTree = uint8_t(tree);
      if (node->linkNode == 0) node->linkNode = int16_t(record.rootNode);
    }
  }
  return LoadResult::Loaded;
}

void KeepLoadedNodesOnly(DendTreeRecord& record) { record.nodeCount = 0; }

std::pair<int32_t, int32_t> FindCycle(const DendTreeRecord& record) {
  enum : uint8_t { Unseen, OnPath, Done };
  std::vector<uint8_t> state(std::size_t(record.nodeCount) + 1, Unseen);
  std::vector<std::pair<int32_t, int>> path{{record.rootNode, 0}};
  state[std::size_t(record.rootNode)] = OnPath;
  while (!path.empty()) {
    auto& [n, b] = path.back();
    const DendNode* node = NodeAt(record, n);
    if (node == nullptr || b >= node->branchCount) {
      state[std::size_t(n)] = Done;
      path.pop_back();
      continue;
    }
    const int32_t successor = node->successors()[b++];
    if (successor < 1 || successor > record.nodeCount) continue;
    if (state[std::size_t(successor)] == OnPath) return {n, successor};
    if (state[std::size_t(successor)] == Unseen) {
      state[std::size_t(successor)] = OnPath;
      path.emplace_back(successor, 0);
    }
  }
  return {0, 0};
}

namespace {

// A reference node of a tree of the current workbook: the tree's slot and the node's number there.
struct LinkNode {
  int tree;
  int32_t node;
  bool operator==(const LinkNode&) const = default;
};

// The reference nodes of the subtree of `start` in `record`, as far as its branches go: a reference node's
// own branches (the copies an earlier expansion gave it) are its link's, which the caller follows.
std::vector<LinkNode> ReferenceNodesUnder(const DendTreeRecord& record, int tree, int32_t start) {
  // A tree refused for its links keeps its own nodes only (KeepLoadedNodesOnly).
  const int32_t count = std::max<int32_t>(record.nodeCount, record.loadedNodeCount);
  std::vector<LinkNode> found;
  std::vector<int32_t> pending{start};
  std::vector<bool> seen(std::size_t(count) + 1, false);
  while (!pending.empty()) {
    const int32_t n = pending.back();
    pending.pop_back();
    const DendNode* node = NodeAt(record, n);
    if (node == nullptr || seen[std::size_t(n)]) continue;
    seen[std::size_t(n)] = true;
    if (node->type == kReferenceNode) {
      if (node->status != 'R') found.push_back({tree, n});
      continue;
    }
    for (int b = 0; b < node->branchCount; ++b)
      if (node->successors()[b] >= 1 && node->successors()[b] <= count) pending.push_back(node->successors()[b]);
  }
  return found;
}

// Whether the workbook holds the calculation sheet of tree `tree`: the tree is there, calculated or not.
bool HasCalculationSheet(int16_t workbook, int tree) {
  const DendWorkbookTrees* entry = WorkbookEntry(workbook);
  if (entry == nullptr) return false;
  char sheet[300];
  std::snprintf(sheet, sizeof sheet, "[%s]treeCalc_%d", entry->workbookName, tree);
  return GetSheetId(sheet) != 0;
}

}  // namespace

std::string FindLinkProblem(const DendTreeRecord& record, int tree) {
  const int16_t workbook = Trees().currentWorkbook;
  auto name = [&](const LinkNode& link) {
    return "node " + std::to_string(link.node) + (link.tree == tree ? "" : " of tree " + std::to_string(link.tree));
  };
  enum : uint8_t { Unseen, OnPath, Done };
  std::vector<std::pair<LinkNode, uint8_t>> states;  // few links: a list is enough
  auto state = [&](const LinkNode& link) -> uint8_t& {
    for (auto& [known, value] : states)
      if (known == link) return value;
    return states.emplace_back(link, Unseen).second;
  };
  struct Frame {
    LinkNode link;
    std::vector<LinkNode> under;  // the reference nodes its linked subtree reaches
    std::size_t next = 0;
  };
  std::vector<Frame> path;
  // The links of the tree itself first, then of the subtrees each one leads to, depth first.
  const std::vector<LinkNode> roots = ReferenceNodesUnder(record, tree, record.rootNode);
  for (const LinkNode& root : roots) {
    if (state(root) != Unseen) continue;
    auto enter = [&](const LinkNode& link) -> std::string {
      const DendTreeRecord* own = link.tree == tree ? &record : RecordAt(workbook, link.tree);
      const DendNode* reference = own != nullptr ? NodeAt(*own, link.node) : nullptr;
      if (reference == nullptr) return {};
      const DendTreeRecord* target = reference->linkTree == tree ? &record : RecordAt(workbook, reference->linkTree);
      const std::string where = name(link) + " links to ";
      // A tree not calculated yet is no error: the evaluation stops at the link (trees that link to each other
      // are calculated one after the other, and the first finds the other not yet calculated).
      if (target == nullptr) {
        if (HasCalculationSheet(workbook, reference->linkTree)) return {};
        return where + "tree " + std::to_string(reference->linkTree) + ", which does not exist.";
      }
      // A tree whose own data are refused keeps no nodes; one refused for its links keeps them, so that a cycle
      // through it is found whichever of its trees is evaluated first.
      if (target->loadedNodeCount < 1 || target->nodes.data == nullptr)
        return where + "tree " + std::to_string(reference->linkTree) + ", which cannot be evaluated.";
      if (NodeAt(*target, reference->linkNode) == nullptr)
        return where + "node " + std::to_string(reference->linkNode) + " of tree " +
               std::to_string(reference->linkTree) + ", which is not a node of that tree.";
      state(link) = OnPath;
      path.push_back({link, ReferenceNodesUnder(*target, reference->linkTree, reference->linkNode)});
      return {};
    };
    if (std::string problem = enter(root); !problem.empty()) return problem;
    while (!path.empty()) {
      Frame& frame = path.back();
      if (frame.next == frame.under.size()) {
        state(frame.link) = Done;
        path.pop_back();
        continue;
      }
      // A link back onto the path is the expansion's to cut (status 'C') or refuse; it is followed once.
      const LinkNode next = frame.under[frame.next++];
      if (state(next) == Unseen)
        if (std::string problem = enter(next); !problem.empty()) return problem;
    }
  }
  return {};
}

}  // namespace kestra

using namespace kestra;

// Reads the default end formula (B6) and each node's own end formula (column I, row 10 + k) of the
// current tree's calculation sheet into the record being loaded.
KESTRA_API int16_t DendGetTreeData() {
  DendTreeRecord* record = Trees().loading;
  DendWorkbookTrees* entry = WorkbookEntry(Trees().currentWorkbook);
  if (record == nullptr || entry == nullptr) return 0;
  char sheet[300];
  std::snprintf(sheet, sizeof sheet, "[%s]treeCalc_%d", entry->workbookName, Trees().currentSlot);
  const uint32_t sheetId = GetSheetId(sheet);
  if (sheetId == 0) return 0;
  std::string formula;
  if (CellFormulaText(sheetId, 5, 1, formula)) record->defaultFormula = PoolText(*record, formula.c_str());
  for (int32_t k = 1; k <= record->loadedNodeCount; ++k) {
    char* own = nullptr;
    if (CellFormulaText(sheetId, 9 + k, 8, formula) && !formula.empty() && strcasecmp(formula.c_str(), "DEFAULT") != 0)
      own = PoolText(*record, formula.c_str());
    SetTextAt(record->nodeFormulas, k, own);
  }
  return 0;
}
