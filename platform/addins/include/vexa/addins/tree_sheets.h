// The calculation sheet the decision-tree add-in workbook keeps for each tree of a workbook: the hidden
// sheet "treeCalc_<n>" whose cell A1 holds the DendEvaluate call over the tree's node table.
//
// Layout: A1 =DendEvaluate(B1, C11:C<10+N>, D11:D<10+N>, E11:E<10+N>, , , F11:F<10+N>); B1 the tree
// settings; B6 the default end-value formula; row 10 + k describes node k: C its definition, D the value
// and E the probability of the branch into it, F its name, G its branch-value template, I its own end-value
// formula (or "DEFAULT").
#pragma once

#include <string>
#include <vector>

#include "vexa/addins/addin_workbooks.h"

namespace vexa::addins {

// Cell contents as a user types them ("=..." formulas, numbers, TRUE/FALSE, texts); empty leaves the cell empty.
struct TreeSheetNode {
  std::string definition{};  // "type,forced,branch-value mode,n,successor 1..n,parent,linked tree,linked node"
  std::string value{};
  std::string probability{};
  std::string name{};
  std::string branchTemplate{};
  std::string endFormula{};
};

struct TreeSheet {
  int number = 1;
  std::string settings;  // "end-value mode,tree,root,flag,use utility,function,R,display,maximize[,...]"
  std::string defaultFormula;
  std::vector<TreeSheetNode> nodes;  // node k is nodes[k - 1]
};

// Writes (or rewrites) the tree's hidden calculation sheet into the workbook; its name is "treeCalc_<n>".
VEXA_ADDINS_API host::Sheet& writeTreeSheet(host::Workbook& workbook, const TreeSheet& tree);

}  // namespace vexa::addins
