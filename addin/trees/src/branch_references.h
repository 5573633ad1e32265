// The BranchVal and BranchProb calls of table formulas: finding and replacing them, remapping them to a
// table's stored state set, and turning them into table-sheet cell references and back.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "influence_diagram.h"

namespace kestra {

// One call: "BranchVal(n)" (short form) or "BranchVal(n,"rc",{a,s;b,t})" (long form), 1-based on the sheet.
struct BranchCall {
  std::string text;  // the call as it stands
  bool longForm = false;
  bool probability = false;
  uint8_t node = kNone;                // the named node, 0-based (kNone for node 0)
  uint8_t flags = 0;                   // long form: 2 the column, 1 the row of the table-sheet reference is absolute
  std::vector<uint8_t> nodes, states;  // long form: the pairs, 0-based (kNone for 0)
};

// A reference of an A1 formula, as FindAllRefsInFormula finds it: its place in the text and its first corner
// (0-based column and row).
struct FormulaReference {
  std::size_t start = 0, length = 0;
  bool qualified = false;  // it names a sheet
  bool range = false;
  bool hasColumn = false, hasRow = false;
  int column = 0, row = 0;
  bool columnAbsolute = false, rowAbsolute = false;
};
std::vector<FormulaReference> ListReferences(const std::string& formula);

// The formula with every call of the given names replaced, left to right, by the callback's text; replaced
// text is not searched again.
std::string RewriteBranchCalls(const std::string& formula, std::initializer_list<const char*> names,
                               const std::function<std::string(const BranchCall&)>& replace);
inline std::string RewriteBranchCalls(const std::string& formula,
                                      const std::function<std::string(const BranchCall&)>& replace) {
  return RewriteBranchCalls(formula, {"BranchVal(", "BranchProb("}, replace);
}

// Calls of nodes that the stored set does not hold name node 0; long forms name the table's own node.
std::string RemapToStoredSet(const InflNodeRecord& node, const std::string& formula);
// The calls of an entry laid out on table-sheet row `row` (0-based) as references into the table.
std::string CallsToCellReferences(const InflDiagramRecord& diagram, const InflNodeRecord& node,
                                  const std::string& formula, int row);
// A table-sheet formula's references into the table as calls.
std::string CellReferencesToCalls(const InflNodeRecord& node, const std::string& formula);

}  // namespace kestra
