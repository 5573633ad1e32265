/*
 * Lays a tree out on a hidden sheet named by its number, one row per node from row 11 down, and
 * puts a DendEvaluate formula over those rows in A1. An existing sheet of that name is reused, so
 * empty fields clear their cell and leave nothing of an earlier tree there.
 */
#include "vexa/addins/tree_sheets.h"

#include <string>

namespace vexa::addins {
namespace {

constexpr uint32_t kFirstNodeRow = 10;  // 0-based row of node 1 (sheet row 11)

void enter(host::Sheet& sheet, uint32_t row, uint16_t column, const std::string& contents) {
  if (contents.empty())
    sheet.clear(row, column);
  else
    sheet.setFormula(row, column, contents);
}

}  // namespace

host::Sheet& writeTreeSheet(host::Workbook& workbook, const TreeSheet& tree) {
  const std::string name = "treeCalc_" + std::to_string(tree.number);
  host::Sheet* sheet = workbook.sheet(name);
  if (sheet == nullptr) sheet = &workbook.addSheet(name);
  sheet->setHidden(true);
  // Texts of the settings and definitions are entered as texts, whatever they look like.
  sheet->setValue(0, 1, host::Value(tree.settings));
  enter(*sheet, 5, 1, tree.defaultFormula);
  for (uint32_t k = 0; k < tree.nodes.size(); ++k) {
    const TreeSheetNode& node = tree.nodes[k];
    const uint32_t row = kFirstNodeRow + k;
    sheet->setValue(row, 2, host::Value(node.definition));
    enter(*sheet, row, 3, node.value);
    enter(*sheet, row, 4, node.probability);
    if (node.name.empty())
      sheet->clear(row, 5);
    else
      sheet->setValue(row, 5, host::Value(node.name));
    enter(*sheet, row, 6, node.branchTemplate);
    enter(*sheet, row, 8, node.endFormula);
  }
  // The last node's sheet row: three nodes give 10 + 3 = 13, so column C becomes C11:C13.
  const std::string last = std::to_string(kFirstNodeRow + tree.nodes.size());
  const auto column = [&](char c) { return std::string(1, c) + "11:" + c + last; };
  sheet->setFormula(
      0, 0, "=DendEvaluate(B1," + column('C') + "," + column('D') + "," + column('E') + ",,," + column('F') + ")");
  return *sheet;
}

}  // namespace vexa::addins
