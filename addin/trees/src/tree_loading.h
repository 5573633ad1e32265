// Reading a tree into its record: the tree settings, the node definitions with their values,
// probabilities and names (DendEvaluate's arguments), and the calculation sheet's formulas.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <vexa/xll/xloper.h>

#include "dend_trees.h"

namespace kestra {

// Element i (0-based, row by row) of an array value, or the value itself.
const XLOPER* ElementOf(const XLOPER* value, int32_t i);
// Numbers, integers, blanks and booleans are numeric; a text leaves its characters in the add-in's shared
// text buffer (TreeTextBuffer) and, like every other type, gives not numeric.
NodeValue ElementNodeValue(const XLOPER* value, int32_t i);
// The element's type, integers and blanks reported as numbers.
uint16_t ElementValueType(const XLOPER* value, int32_t i);
const char* TreeTextBuffer();

// The tree number of a settings text (its second field), or -1 when it is not one of 0 to 199.
int32_t SettingsTreeNumber(const char* spec);
// Fills the record's settings fields; false when a field is out of range.
bool ParseTreeSettings(const char* spec, DendTreeRecord& record);
// Fills the same fields from a diagram's settings text (a tree's settings without its tree and root fields);
// nothing is read past the end of the text.
bool ParseDiagramSettings(const char* settings, DendTreeRecord& record);

enum class LoadResult { Loaded, BadData, OutOfMemory };
// Loads the nodes and names of the current tree (slot `tree`) and the formulas of its calculation sheet.
// Node numbers that index the record (successors, parent, root, linked tree) are checked: a value out of range
// gives BadData, and the record is left without nodes. A tree the user drew beyond what can be read (a node of
// more than 255 branches, a definition that a counted text cannot carry whole) is BadData with `refusal`
// saying so; it stays empty for sheet data that no tree could have.
LoadResult LoadTreeNodes(DendTreeRecord& record, int tree, const XLOPER* definitions, const XLOPER* values,
                         const XLOPER* probabilities, const XLOPER* names, std::string& refusal);

// A successor that leads back onto its own path from the root (to the root, to the node itself, to one of
// its ancestors): {node, successor}, or {0, 0} when the successors form no cycle.
std::pair<int32_t, int32_t> FindCycle(const DendTreeRecord& record);

// A tree refused for its links: no node is there for the tree's readers (its node count 0), while the nodes it
// loaded stay for FindLinkProblem of the trees that link to it.
void KeepLoadedNodesOnly(DendTreeRecord& record);

// What keeps the links of tree `tree` (its record in the current workbook) from being followed: a reference
// node, on the tree's paths or on those of the subtrees it links to, whose link names a tree that is not there,
// one whose data were refused, or a node that is not there. The refusal names the node and its tree; empty
// when every link can be followed (a link to a tree not calculated yet, or back onto its own path, included).
std::string FindLinkProblem(const DendTreeRecord& record, int tree);

}  // namespace kestra
