// DendEvaluate, the worksheet function of a tree's calculation sheet: rebuilds the tree's record from its
// arguments and sheet, evaluates it and answers the tree reference the tree functions read it by.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "call_excel.h"
#include "error_boxes.h"
#include "exports.h"
#include "tree_evaluation.h"
#include "tree_loading.h"
#include "tree_table.h"

#include <vexa/win/message_box.h>

namespace kestra {
namespace {

constexpr int32_t kReserveSize = 1048576;

const XLOPER* Given(const XLOPER* value) {
  return value == nullptr || TypeOf(*value) == xltypeMissing || TypeOf(*value) == xltypeNil ? nullptr : value;
}

enum class Outcome { Evaluated, BadData, BadLinks, OutOfMemory };

constexpr const char* kCycle = ": the branches of a tree cannot form a cycle.";

Outcome LoadAndEvaluate(DendTreeRecord& record, const char* spec, int tree, const XLOPER* definitions,
                        const XLOPER* values, const XLOPER* probabilities, const XLOPER* names, std::string& refusal) {
  if (!ParseTreeSettings(spec, record)) return Outcome::BadData;
  switch (LoadTreeNodes(record, tree, definitions, values, probabilities, names, refusal)) {
    case LoadResult::BadData: return Outcome::BadData;
    case LoadResult::OutOfMemory: return Outcome::OutOfMemory;
    case LoadResult::Loaded: break;
  }
  // A tree that leads back into itself has no value: its walks would never end (or end past all memory).
  if (const auto [node, successor] = FindCycle(record); node != 0) {
    refusal = "node " + std::to_string(node) + " leads back to node " + std::to_string(successor) + kCycle;
    return Outcome::BadData;
  }
  // Nor has a tree whose links lead to a tree or node that is not there, or whose copies of linked subtrees
  // would go on without end.
  if (refusal = FindLinkProblem(record, tree); !refusal.empty()) return Outcome::BadLinks;
  SetBranchValuesByMode(record);
  StartTreeProgress(CountTreeNodes(record, tree));
  if (ExpandReferences(record, refusal))
    EvaluateTree(record, Given(values), Given(probabilities));
  else if (!refusal.empty())
    return Outcome::BadLinks;
  return MemoryReserveSize() == 0 ? Outcome::OutOfMemory : Outcome::Evaluated;
}

// Sheet data that cannot describe a tree leaves the record without nodes, so that nothing reads the
// results of an earlier evaluation as this one's.
void DropNodes(DendTreeRecord& record) {
  ClearTreeNodeArrays(record);
  record.nodeCount = 0;
  record.loadedNodeCount = 0;
}

}  // namespace
}  // namespace kestra

using namespace kestra;

KESTRA_API double DendEvaluate(const char* spec, XLOPER* definitions, XLOPER* values, XLOPER* probabilities,
                               XLOPER* /*fifth*/, XLOPER* /*sixth*/, XLOPER* names) {
  constexpr double kRejected = std::numeric_limits<double>::quiet_NaN();
  // The tree number indexes the workbook's slots: anything but 0 to 199 is refused before it is used.
  const int32_t tree = SettingsTreeNumber(spec != nullptr ? spec : "");
  if (tree < 0) return kRejected;
  TreeState& trees = Trees();
  trees.currentSlot = int16_t(tree);
  trees.evaluating = true;
  TreeProgress(0);
  SetMemoryReserve(kReserveSize);

  int16_t workbook = -1;
  Outcome outcome = Outcome::Evaluated;
  if (MemoryReserveSize() == 0) {
    outcome = Outcome::OutOfMemory;
  } else {
    workbook = FindWorkbookTrees(nullptr);
    if (workbook >= 0) {
      trees.currentWorkbook = workbook;
      DendTreeRecord*& slot = WorkbookEntry(workbook)->slots[tree];
      if (slot == nullptr) slot = NewDendTreeRecord();
      if (slot == nullptr) {
        outcome = Outcome::OutOfMemory;
      } else if (trees.calcMode != 0) {
        std::string refusal;
        outcome = LoadAndEvaluate(*slot, spec, tree, definitions, values, probabilities, names, refusal);
        if (outcome == Outcome::BadData) DropNodes(*slot);
        if (outcome == Outcome::BadLinks) KeepLoadedNodesOnly(*slot);
        const std::string workbookName = WorkbookEntry(workbook)->workbookName;
        if (!refusal.empty())
          ShowErrorOnce(workbookName, tree, "Tree " + std::to_string(tree) + ": " + refusal, "Dend Error");
        else if (outcome == Outcome::Evaluated)
          ForgetShownError(workbookName, tree);
      }
    }
  }
  TreeProgress(-1);

  if (outcome == Outcome::OutOfMemory) {
    if (workbook >= 0) FreeDendWorkbookEntry(workbook);
    char text[80];
    std::snprintf(text, sizeof text, "Not enough memory to recalculate tree %d", tree);
    vexa::win::messageBox(text, "Dend Error", vexa::win::MB_OK | vexa::win::MB_ICONSTOP);
  }
  SetMemoryReserve(0);
  ++trees.evaluationCounter;
  trees.currentSlot = 0;
  trees.evaluating = false;
  if (workbook < 0 || outcome == Outcome::BadData || outcome == Outcome::BadLinks) return kRejected;
  return double(tree) + 400.0 * (double(workbook) + 64.0 * double(trees.evaluationCounter));
}
