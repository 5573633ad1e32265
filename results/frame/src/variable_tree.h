// The tree of outputs and inputs on the main window's left panel: group nodes per workbook, output ranges
// under their workbook's outputs, each variable under its group or range. The node keys are how the rest of
// the program finds a variable again: "o<n>_<name>" output n, "i<n>_<name>" input n, "f<n>_<name>" input
// function n (of a results file), "r<range>" an output range, "Outputs_<workbook>" and "Inputs_<workbook>"
// the groups.
#pragma once

#include <cstdint>
#include <string>

#include "vxkrslts/result_records.h"

namespace vexa::ui {
class TreeView;
}

namespace vxkrslts {

struct ResultsProgram;

std::string OutputsGroupKey(const std::string& workbook);
std::string InputsGroupKey(const std::string& workbook);
std::string RangeNodeKey(int16_t range);
std::string OutputNodeKey(int32_t output, const std::string& name);
std::string InputNodeKey(int32_t input, const std::string& name);
std::string FunctionNodeKey(int32_t function, const std::string& name);
// The cell address, "- " and the name (the separator only with a name); "Sheet!" before it on several sheets.
std::string VariableCaption(const std::string& cell, const std::string& name, const std::string& sheet,
                            bool severalSheets);

// The variable of a node key: outputs 1 to OutputCount, inputs after them, then input functions; a range
// key gives minus the first output of that range; 0 for a group key or a key that names nothing.
int32_t VariableOfTreeKey(const std::string& key, const ResultLists& lists);
// The node key of a variable (outputs first, then inputs, then input functions); empty for 0 or a number
// out of range.
std::string TreeKeyOfVariable(int32_t variable, const ResultLists& lists);
// True for the key of a workbook's outputs or inputs.
bool IsGroupNode(const std::string& key, const std::string& text);

// Builds the tree from the records. Outputs of an unnamed range are given the range name "Range <n>" (n
// counting the unnamed ranges in the order of their first outputs) and their positions in it.
void FillVariableTree(vexa::ui::TreeView& tree, ResultLists& lists);
// Collapses and expands every group and range node again; the first outputs node becomes the first shown.
void RestoreTreeExpansion(vexa::ui::TreeView& tree, const ResultLists& lists);

// The whole rebuild of the main window's tree. Built while the window is hidden or minimised, the tree is
// built again at the next restore (treeRebuildPending).
void BuildVariableTree(ResultsProgram& program);
// Restores the expansion when a group node of the tree has been collapsed.
void EnsureTreeExpanded(ResultsProgram& program);

}  // namespace vxkrslts
