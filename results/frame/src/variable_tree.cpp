/*
 * Converts between variable numbers and the string keys of the tree's nodes, and fills the tree
 * from the result records. Filling, restoring the expansion and the lookup by variable take their
 * keys from the same key functions, and VariableOfTreeKey takes that form apart again, so a change
 * on one side needs the other. Filling goes groups first, then outputs with their ranges, then
 * inputs, then input functions, so that a node's parent is there before it. Records and variables
 * count from 1, which leaves 0 free for no variable and the minus sign for ranges.
 */
#include "variable_tree.h"

#include <vexa/ui/tree_view.h>

#include "function_figures.h"
#include "main_window.h"
#include "results_program.h"
#include "tool_states.h"

namespace vxkrslts {
namespace {

// Each prefix begins both the key and the text of its group nodes, and IsGroupNode tests for them,
// so key, text and test have to change together.
constexpr char kOutputsPrefix[] = "Outputs";
constexpr char kInputsPrefix[] = "Inputs";

std::string GroupText(const char* group, const std::string& workbook, bool severalWorkbooks) {
  return severalWorkbooks ? std::string(group) + ": " + workbook : std::string(group);
}

// The number at the start of `text`, -1 when it does not start with a digit or does not fit.
int32_t LeadingNumber(const std::string& text) {
  // -1 stands until a first digit is read, so text without one returns it. The limit is tested
  // after every digit, so the 64-bit value itself cannot overflow: "12_a" gives 12, "2147483648"
  // gives -1.
  int64_t value = -1;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = (value < 0 ? 0 : value * 10) + (c - '0');
    if (value > INT32_MAX) return -1;
  }
  return static_cast<int32_t>(value);
}

// Searches in record order. The 0 for a range without outputs stays 0 when VariableOfTreeKey
// negates it, and so reads there as a key that names nothing.
int32_t FirstOutputOfRange(const ResultLists& lists, int32_t range) {
  for (int32_t i = 1; i <= lists.OutputCount; ++i)
    if (lists.outputs[i].RangeNumber == range) return i;
  return 0;
}

}  // namespace

std::string OutputsGroupKey(const std::string& workbook) { return std::string(kOutputsPrefix) + "_" + workbook; }
std::string InputsGroupKey(const std::string& workbook) { return std::string(kInputsPrefix) + "_" + workbook; }
std::string RangeNodeKey(int16_t range) { return "r" + std::to_string(range); }
// The name may hold underscores itself: reading a key back cuts at the first one, which always
// follows the number.
std::string OutputNodeKey(int32_t output, const std::string& name) { return "o" + std::to_string(output) + "_" + name; }
std::string InputNodeKey(int32_t input, const std::string& name) { return "i" + std::to_string(input) + "_" + name; }
std::string FunctionNodeKey(int32_t function, const std::string& name) {
  return "f" + std::to_string(function) + "_" + name;
}

std::string VariableCaption(const std::string& cell, const std::string& name, const std::string& sheet,
                            bool severalSheets) {
  std::string caption = severalSheets ? sheet + "!" + cell : cell;
  if (!name.empty()) caption += "- " + name;
  return caption;
}

bool IsGroupNode(const std::string& key, const std::string& text) {
  return key.starts_with(kOutputsPrefix) || text.starts_with(kInputsPrefix);
}

int32_t VariableOfTreeKey(const std::string& key, const ResultLists& lists) {
  if (key.size() < 2) return 0;
  const std::size_t underscore = key.find('_');
  // A range key is the one form without an underscore, so its absence decides the case before any
  // number is read.
  if (underscore == std::string::npos) {
    if (key[0] != 'r') return 0;
    const int32_t range = LeadingNumber(key.substr(1));
    return range < 0 ? 0 : -FirstOutputOfRange(lists, range);
  }
  // Group keys come this far as well, but "Outputs_Book1" has no digit after its first letter, so
  // the number is -1 and the result 0.
  const int32_t n = LeadingNumber(key.substr(1, underscore - 1));
  if (n <= 0) return 0;
  // With 3 outputs and 2 inputs, "i2_Price" gives 2 + 3 = 5 and "f1_Price" gives 1 + 3 + 2 = 6. A
  // number above its own count gives 0 rather than running into the next kind.
  if (key[0] == 'i') return n <= lists.InputCount ? n + lists.OutputCount : 0;
  if (key[0] == 'o') return n <= lists.OutputCount ? n : 0;
  if (key[0] == 'f') return n <= FunctionCount(lists) ? n + lists.OutputCount + lists.InputCount : 0;
  return 0;
}

std::string TreeKeyOfVariable(int32_t variable, const ResultLists& lists) {
  if (variable >= 1 && variable <= lists.OutputCount) return OutputNodeKey(variable, lists.outputs[variable].Name);
  // Past the outputs the number is reduced step by step: with 3 outputs and 2 inputs, variable 6
  // gives input 3, which is too high, and then function 1. The tests for a positive variable below
  // are needed because 0 and negative numbers would pass the upper bounds alone.
  const int32_t input = variable - lists.OutputCount;
  if (variable > 0 && input <= lists.InputCount) return InputNodeKey(input, lists.inputs[input].Name);
  const int32_t function = input - lists.InputCount;
  if (variable > 0 && function <= FunctionCount(lists))
    return FunctionNodeKey(function, lists.inputFunctions[function].inputName);
  // Any output of a range leads to the range's key here, not only the first one.
  if (variable < 0 && -variable <= lists.OutputCount) return RangeNodeKey(lists.outputs[-variable].RangeNumber);
  return {};
}

void FillVariableTree(vexa::ui::TreeView& tree, ResultLists& lists) {
  const bool severalWorkbooks = lists.SeveralWorkbooks != 0;
  const bool severalSheets = lists.SeveralSheets != 0;
  tree.setRedraw(false);
  tree.clear();
  const auto addGroups = [&](auto& records, int32_t count, const char* group, auto keyOf) {
    for (int32_t i = 1; i <= count; ++i) {
      const std::string& workbook = records[i].WorkbookName;
      // The neighbour test spares a lookup for records of one workbook in a row; the lookup after
      // it catches a workbook that comes back later in the list.
      if (i > 1 && workbook == records[i - 1].WorkbookName) continue;
      const std::string key = keyOf(workbook);
      if (tree.contains(key)) continue;
      tree.addNode("", key, GroupText(group, workbook, severalWorkbooks));
      tree.setBold(key, true);
      tree.setExpanded(key, true);
    }
  };
  addGroups(lists.outputs, lists.OutputCount, kOutputsPrefix, OutputsGroupKey);
  addGroups(lists.inputs, lists.InputCount, kInputsPrefix, InputsGroupKey);

  // Both counters run across the outputs, so the positions rely on the outputs of an unnamed range
  // following one another. If outputs 1 and 2 form one unnamed range and 4 to 6 another, they
  // become "Range 1" with positions 1 and 2, and "Range 2" with positions 1 to 3.
  int32_t unnamedRanges = 0, position = 0;
  for (int32_t i = 1; i <= lists.OutputCount; ++i) {
    OutputResultRecord& output = lists.outputs[i];
    const std::string caption = VariableCaption(output.Cell, output.Name, output.SheetName, severalSheets);
    const std::string group = OutputsGroupKey(output.WorkbookName);
    if (output.RangeNumber == 0) {
      tree.addNode(group, OutputNodeKey(i, output.Name), caption);
      continue;
    }
    const bool firstOfRange = FirstOutputOfRange(lists, output.RangeNumber) == i;
    if (output.RangeName.empty()) {
      if (firstOfRange) {
        ++unnamedRanges;
        position = 1;
      } else {
        ++position;
      }
      // The name is written into the record, so a second fill finds it and leaves name and
      // position as they are. It must be set before the range node is added below, which shows it
      // as its text.
      output.RangeName = "Range " + std::to_string(unnamedRanges);
      output.PositionInRange = position;
    }
    const std::string range = RangeNodeKey(output.RangeNumber);
    if (firstOfRange) {
      tree.addNode(group, range, output.RangeName);
      tree.setExpanded(range, true);
    }
    tree.addNode(range, OutputNodeKey(i, output.Name), caption);
  }
  for (int32_t i = 1; i <= lists.InputCount; ++i) {
    const InputResultRecord& input = lists.inputs[i];
    tree.addNode(InputsGroupKey(input.WorkbookName), InputNodeKey(i, input.Name),
                 VariableCaption(input.Cell, input.Name, input.SheetName, severalSheets));
  }
  // Input functions (of a run's model or a results file), whose theoretical curves can be graphed; the
  // function told after the caption sets the node apart from its input's.
  for (int32_t i = 1; i <= FunctionCount(lists); ++i) {
    const InputFunctionRecord& f = lists.inputFunctions[i];
    const auto [book, sheet] = FunctionBookAndSheet(f);
    const std::string group = InputsGroupKey(book);
    // A function's workbook may have no input among the records, and then no group was made for it
    // above.
    if (!tree.contains(group)) {
      tree.addNode("", group, GroupText(kInputsPrefix, book, severalWorkbooks));
      tree.setBold(group, true);
      tree.setExpanded(group, true);
    }
    tree.addNode(group, FunctionNodeKey(i, f.inputName),
                 VariableCaption(f.inputCell, f.inputName, sheet, severalSheets) + ": " + f.functionText);
  }
  tree.setRedraw(true);
  if (lists.OutputCount > 0)
    tree.setFirstVisible(OutputsGroupKey(lists.outputs[1].WorkbookName));
  else if (lists.InputCount > 0)
    tree.setFirstVisible(InputsGroupKey(lists.inputs[1].WorkbookName));
}

void RestoreTreeExpansion(vexa::ui::TreeView& tree, const ResultLists& lists) {
  tree.setRedraw(false);
  // Unknown keys are passed over by the tree itself.
  for (const bool expanded : {false, true}) {
    // The collapsing pass runs over all nodes before the expanding one starts. Groups that were
    // made for input functions alone are not reached by either.
    for (int32_t i = 1; i <= lists.OutputCount; ++i) {
      tree.setExpanded(OutputsGroupKey(lists.outputs[i].WorkbookName), expanded);
      if (lists.outputs[i].RangeNumber != 0) tree.setExpanded(RangeNodeKey(lists.outputs[i].RangeNumber), expanded);
    }
    for (int32_t i = 1; i <= lists.InputCount; ++i)
      tree.setExpanded(InputsGroupKey(lists.inputs[i].WorkbookName), expanded);
  }
  if (lists.OutputCount > 0) {
    const std::string first = OutputsGroupKey(lists.outputs[1].WorkbookName);
    tree.setFirstVisible(first);
    // Every former selection is taken back first, so that the first outputs group ends as the only
    // selected node. Without outputs, selection and scroll position stay as they were.
    for (const std::string& key : tree.selectedKeys()) tree.setSelected(key, false);
    tree.setSelected(first, true);
  }
  tree.setRedraw(true);
}

void BuildVariableTree(ResultsProgram& program) {
  MainWindow& window = program.window();
  if (!window.isVisible() || window.isMinimized()) program.treeRebuildPending = 1;
  FillVariableTree(window.tree(), program.lists);
  // During a run the result tools wait for its end.
  if (program.runInProgress == 0) SetResultToolsEnabled(program, true);
}

void EnsureTreeExpanded(ResultsProgram& program) {
  const ResultLists& lists = program.lists;
  vexa::ui::TreeView& tree = program.window().tree();
  const bool outputs = lists.OutputCount > 0;
  const int32_t count = outputs ? lists.OutputCount : lists.InputCount;
  // Only the groups of one kind are tested, those of the inputs just when there are no outputs.
  // The first collapsed one is enough, since the restore handles all groups and ranges at once; it
  // also moves the selection to the first outputs group.
  for (int32_t i = 1; i <= count; ++i) {
    const std::string key =
        outputs ? OutputsGroupKey(lists.outputs[i].WorkbookName) : InputsGroupKey(lists.inputs[i].WorkbookName);
    if (!tree.expanded(key)) {
      RestoreTreeExpansion(tree, lists);
      return;
    }
  }
}

}  // namespace vxkrslts
