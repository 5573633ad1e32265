/*
 * Lays a diagram out as cells of a hidden sheet, which is reused when the workbook already has one
 * for that number. Arcs go one to a row down column A and nodes one to a column from E on, each
 * node's table starting at a fixed row below its other entries. Arcs are written first, since that
 * pass also gathers the lists of arcs leaving and entering each node that the node columns then
 * hold.
 */
#include "vexa/addins/diagram_sheets.h"

#include <string>

namespace vexa::addins {
namespace {

// Rows and columns count from 0, so the arc list starts at A11. State names start five rows below
// kFirstListRow, which leaves room for 30 of them (rows 15 to 44) before the table.
constexpr uint32_t kCountRow = 7, kFirstListRow = 10, kTableRow = 45;
constexpr uint16_t kFirstNodeColumn = 4;

std::string numberList(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers) text += std::to_string(n) + ",";
  return text;
}

void enter(host::Sheet& sheet, uint32_t row, uint16_t column, const std::string& contents) {
  // The callers move on a row even for an empty entry, so later entries keep their places.
  if (contents.empty())
    sheet.clear(row, column);
  else
    sheet.setFormula(row, column, contents);
}

void writeTable(host::Sheet& sheet, uint16_t column, const DiagramTable& table) {
  uint32_t row = kTableRow;
  sheet.setValue(row++, column, host::Value(std::string("Version 1")));
  enter(sheet, row++, column, table.skip);
  // A state set holding node 2 with states 1 and 3 gives "1,2," and then "2,1,3,". The values
  // therefore start at kTableRow + 3 plus the number of nodes in the set.
  std::vector<int> header{int(table.stateSet.size())};
  for (const auto& [node, states] : table.stateSet) header.push_back(node);
  sheet.setValue(row++, column, host::Value(numberList(header)));
  for (const auto& [node, states] : table.stateSet) {
    std::vector<int> line{int(states.size())};
    line.insert(line.end(), states.begin(), states.end());
    sheet.setValue(row++, column, host::Value(numberList(line)));
  }
  for (const std::string& value : table.values) enter(sheet, row++, column, value);
  for (const std::string& probability : table.probabilities) enter(sheet, row++, column, probability);
}

}  // namespace

host::Sheet& writeDiagramSheet(host::Workbook& workbook, const DiagramSheet& diagram) {
  const std::string name = "inflCalc_" + std::to_string(diagram.number);
  host::Sheet* sheet = workbook.sheet(name);
  if (sheet == nullptr) sheet = &workbook.addSheet(name);
  sheet->setHidden(true);
  sheet->setValue(1, 0, host::Value(diagram.settings));
  sheet->setValue(kCountRow, 1, host::Value(double(diagram.arcs.size())));
  sheet->setValue(kCountRow, 4, host::Value(double(diagram.nodes.size())));
  std::vector<std::vector<int>> outgoing(diagram.nodes.size()), incoming(diagram.nodes.size());
  for (size_t a = 0; a < diagram.arcs.size(); ++a) {
    const DiagramArc& arc = diagram.arcs[a];
    std::vector<int> fields{arc.from, arc.to, arc.flags, int(arc.entries.size())};
    for (const auto& [kind, state] : arc.entries) fields.insert(fields.end(), {kind, state});
    sheet->setValue(kFirstListRow + uint32_t(a), 0, host::Value(numberList(fields)));
    // Arc numbers count from 1. An end outside the node range stays in the arc's own row but
    // enters no node's list.
    if (arc.from >= 1 && size_t(arc.from) <= outgoing.size()) outgoing[size_t(arc.from - 1)].push_back(int(a + 1));
    if (arc.to >= 1 && size_t(arc.to) <= incoming.size()) incoming[size_t(arc.to - 1)].push_back(int(a + 1));
  }
  for (size_t i = 0; i < diagram.nodes.size(); ++i) {
    const DiagramNode& node = diagram.nodes[i];
    const uint16_t column = uint16_t(kFirstNodeColumn + i);
    // A skipped node still uses up its column, so node numbers and columns stay in step.
    if (node.kind == 0) continue;
    const int states = node.states.empty() ? 1 : int(node.states.size());
    sheet->setValue(kFirstListRow, column,
                    host::Value(numberList({node.kind, states, node.orderKey1, node.orderKey2})));
    for (auto [row, arcs] : {std::pair{kFirstListRow + 1, &outgoing[i]}, std::pair{kFirstListRow + 2, &incoming[i]}}) {
      std::vector<int> list{int(arcs->size())};
      list.insert(list.end(), arcs->begin(), arcs->end());
      sheet->setValue(row, column, host::Value(numberList(list)));
    }
    sheet->setValue(kFirstListRow + 4, column, host::Value(node.name));
    for (size_t s = 0; s < node.states.size(); ++s)
      sheet->setValue(kFirstListRow + 5 + uint32_t(s), column, host::Value(node.states[s]));
    writeTable(*sheet, column, node.table);
  }
  sheet->setArrayFormula(host::RangeRef{sheet->id(), 0, 0, 0, 4}, "=DendInflEvaluate(A3,A2,A3)");
  return *sheet;
}

}  // namespace vexa::addins
