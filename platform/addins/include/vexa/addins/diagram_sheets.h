// The description sheet the decision-tree add-in workbook keeps for each influence diagram of a workbook:
// the hidden sheet "inflCalc_<n>" whose cells A1:E1 hold the DendInflEvaluate call over the settings in A2.
//
// Layout: B8 the arc count, E8 the node slot count; arc i in A(11 + i): "from,to,flags,entry count" and one
// "rule kind,target state" pair per entry; node i in column i + 5 (E for node 1): row 11 "kind,state count,
// order key 1,order key 2" (empty for an empty slot), rows 12 and 13 its outgoing and incoming arcs ("count,
// arc numbers"), row 15 its name, rows 16 onwards its state names, row 46 onwards its table. Node, arc and
// state numbers are 1-based.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vexa/addins/addin_workbooks.h"

namespace vexa::addins {

struct DiagramArc {
  int from = 0;
  int to = 0;
  int flags = 0;                               // 1 structure, 2 sequence, 4 influence
  std::vector<std::pair<int, int>> entries{};  // per state of the source: {rule kind, target state}
};

// A node table as stored in version 1: the skip entry, the state set it was written for ({node, its states}
// per dimension, the first varying fastest), then the values and, for chance nodes, the probabilities, one per
// combination. Entries are typed as a user types them ("=..." formulas, numbers, texts).
struct DiagramTable {
  std::string skip{};
  std::vector<std::pair<int, std::vector<int>>> stateSet{};
  std::vector<std::string> values{};
  std::vector<std::string> probabilities{};
};

struct DiagramNode {
  int kind = 0;  // 1 chance, 2 decision, 4 value, 7 calculation; 0 leaves the slot empty
  int orderKey1 = 0;
  int orderKey2 = 0;
  std::string name{};
  std::vector<std::string> states{};  // value and calculation nodes have one state, unnamed
  DiagramTable table{};
};

struct DiagramSheet {
  int number = 1;
  std::string settings;  // "end-value mode,flag,use utility,function,R,display,maximize[,...]"
  std::vector<DiagramArc> arcs;
  std::vector<DiagramNode> nodes;  // node k is nodes[k - 1]
};

// Writes (or rewrites) the diagram's hidden description sheet into the workbook; the arc lists of the nodes
// follow from the arcs.
VEXA_ADDINS_API host::Sheet& writeDiagramSheet(host::Workbook& workbook, const DiagramSheet& diagram);

}  // namespace vexa::addins
