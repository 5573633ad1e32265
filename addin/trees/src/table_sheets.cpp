// The exports with which the tree add-in workbook edits a node's table: laid out on a table sheet
// (InflMakeTable), entries checked as they are typed (InflIsTableEntryValid), read back and stored on the
// description sheet (InflSaveTable), and the stored tables kept in step with removed nodes and changed
// states (InflChanged).
#include <cstdint>
#include <string>
#include <vector>

#include "branch_references.h"
#include "call_excel.h"
#include "exports.h"
#include "local_strings.h"
#include "node_tables.h"
#include "sheet_cells.h"
#include "spreadsheet_calls.h"

namespace kestra {
namespace {

// Rows and columns are 0-based in these constants: combination c of the states stands in row 3 +
// c.
constexpr int kHeaderRow = 1, kSkipRow = 2, kFirstTableRow = 3;  // rows 2, 3 and 4
constexpr int kValueColumn = 1, kProbabilityColumn = 2;

// What the last laid-out table was, for the checks of the entries typed into it.
struct LaidOut {
  int dimensionCount = 0;
  uint8_t kind = 0;
};
// Set by LayOut once a table is complete and read by CheckReference, so entries are judged against
// the table laid out last, whichever sheet the check is called for.
LaidOut laidOut;

// Switches to A1 references and manual calculation for the call and back after it.
class TableCall {
 public:
  // The old settings are read in the initialisers, before the body changes them.
  TableCall() : style_(GetReferenceStyle()), mode_(GetCalculationMode()) {
    SetReferenceStyle(2);
    SetCalculationMode(3);
  }
  // Runs on each return of the export, so a failed load gives the user's settings back too.
  ~TableCall() {
    SetReferenceStyle(style_);
    SetCalculationMode(mode_);
  }
  TableCall(const TableCall&) = delete;
  TableCall& operator=(const TableCall&) = delete;

 private:
  int16_t style_, mode_;
};

// Dimension 0 stands left of the value and probability columns and the others right of them: k =
// 0, 1, 2 give columns 0, 3, 4.
int DimensionColumn(int k) { return k == 0 ? 0 : k + 2; }

// A stored formula holds calls, which are turned into cell references for this row; ReadTableEntry
// does the reverse. When an entry has both a formula and a value, the formula wins.
void WriteTableEntry(const InflDiagramRecord& diagram, const InflNodeRecord& node, uint32_t sheet, int column, int row,
                     const InflCellRecord& entry) {
  if (entry.formula.has_value())
    SetCellFormula(sheet, column, row, CallsToCellReferences(diagram, node, *entry.formula, row));
  else
    SetCellValue(sheet, column, row, entry.value);
}

void ReadTableEntry(const InflNodeRecord& node, uint32_t sheet, int column, int row, InflCellRecord& entry) {
  if (CellHasFormula(sheet, column, row)) {
    entry.formula = CellReferencesToCalls(node, GetCellFormula(sheet, column, row));
  } else {
    entry.value = GetCellValue(sheet, column, row);
    // WriteTableEntry prefers a formula, so an old one left here would hide the new value.
    entry.formula.reset();
  }
}

// Blanks the cells and marks the row of combination c that the structure rules of the arcs into the table's
// dimensions make superfluous.
bool ApplyStructureRules(const InflDiagramRecord& diagram, const InflNodeRecord& node, uint32_t sheet, int32_t c) {
  // Works from the last dimension down to 1, as a rule for the current state of dimension k acts
  // on dimensions that are not later than k. `done` marks settled dimensions: they take no further
  // rule and their own arcs are passed over. The loop ends once dimension 0 is settled.
  const InflNodeTable& table = node.table;
  const uint8_t* states = table.StatesOf(c);
  const bool valueNode = node.kind == kValueNodeKind;
  std::vector<uint8_t> done(table.dimensionCount, 0);
  bool marked = false;
  const int row = kFirstTableRow + c;
  auto blank = [&](int d) { SetCellText(sheet, DimensionColumn(d), row, ""); };
  for (int k = table.dimensionCount - 1; k >= 1 && done[0] == 0; --k) {
    if (done[std::size_t(k)] != 0) continue;
    const InflNodeRecord& source = diagram.nodes[table.dimensions[std::size_t(k)]];
    for (uint16_t a : source.outgoing) {
      const InflArcRecord& arc = diagram.arcs[a];
      // kNone means that the arc leads to a node that is no dimension of this table.
      const uint8_t t = table.positions[arc.to];
      if (!(arc.flags & kStructureArc) || t == kNone || t > k || done[t] != 0) continue;
      // A state for which the arc holds no entry has no rule.
      if (states[k] >= arc.entries.size()) continue;
      const auto [kind, target] = arc.entries[states[k]];
      switch (kind) {
        // Dimension t does not matter: its name is blanked, and only the row with its state 0
        // stays unmarked to stand for all. With three states, two of the three rows are marked;
        // for t = 0 all of them are.
        case 2:
          blank(t);
          done[t] = 1;
          marked = marked || states[t] != 0 || t == 0;
          break;
        // No earlier dimension matters. A value node keeps the one row in which all of them have
        // state 0; other nodes mark the row whatever the states.
        case 3:
          for (int d = valueNode ? 1 : 0; d < k; ++d) {
            blank(d);
            done[std::size_t(d)] = 1;
            marked = marked || !valueNode || states[d] != 0;
          }
          if (valueNode) marked = marked || states[0] != 0;
          break;
        // Kind 4 admits only the target state and kind 5 all but it: with states 0 to 2 and target
        // 1, kind 4 marks states 0 and 2, kind 5 marks state 1. Such a row settles every dimension
        // at once, which ends the search.
        case 4:
        case 5:
          if ((kind == 4) == (states[t] != target)) {
            std::fill(done.begin(), done.end(), 1);
            marked = true;
          }
          break;
        default: break;
      }
    }
  }
  return marked;
}

bool LayOut(InflDiagramRecord& diagram, InflNodeRecord& node, uint32_t sheet, int32_t capacity, int16_t* rowMarks) {
  InflNodeTable& table = node.table;
  // rowMarks receives one mark per combination, so a table longer than the capacity is refused
  // before any cell is written.
  if (sheet == 0 || table.cellCount > capacity || !MakeNodeCells(diagram, node)) return false;
  const bool chance = node.IsChance();
  SetCellText(sheet, 0, kHeaderRow, node.name);
  SetCellText(sheet, kValueColumn, kHeaderRow, LocalString(28));
  if (chance) SetCellText(sheet, kProbabilityColumn, kHeaderRow, LocalString(29));
  SetCellText(sheet, 0, kSkipRow, LocalString(44));
  WriteTableEntry(diagram, node, sheet, kValueColumn, kSkipRow, table.skip);
  // Product of the sizes of the dimensions before k, which is the distance between two names: with
  // sizes 2 and 3, dimension 0 is named for combinations 0 to 5 and dimension 1 for 0, 2 and 4.
  int32_t block = 1;
  for (int k = 0; k < table.dimensionCount; ++k) {
    const InflNodeRecord& dimension = diagram.nodes[table.dimensions[std::size_t(k)]];
    if (k > 0) SetCellText(sheet, DimensionColumn(k), kHeaderRow, dimension.name);
    const bool named = k > 0 || (node.kind != kValueNodeKind && node.kind != 7);
    for (int32_t c = 0; named && c < table.cellCount; c += block) {
      const uint8_t state = table.StatesOf(c)[k];
      const std::string name = dimension.kind == 7                   ? "Calculation"
                               : state < dimension.stateNames.size() ? dimension.stateNames[state]
                                                                     : "";
      SetCellText(sheet, DimensionColumn(k), kFirstTableRow + c, name);
    }
    block *= table.sizes[std::size_t(k)];
  }
  for (int32_t c = 0; c < table.cellCount; ++c) {
    WriteTableEntry(diagram, node, sheet, kValueColumn, kFirstTableRow + c, table.values[std::size_t(c)]);
    if (chance)
      WriteTableEntry(diagram, node, sheet, kProbabilityColumn, kFirstTableRow + c,
                      table.probabilities[std::size_t(c)]);
  }
  // Runs after all names are written, since the rules blank some of them.
  for (int32_t c = 0; c < table.cellCount; ++c) rowMarks[c] = ApplyStructureRules(diagram, node, sheet, c) ? 1 : 0;
  laidOut = LaidOut{table.dimensionCount, node.kind};
  return true;
}

// 0 when a reference may stand in the entry at (column, row), all 0-based; else 1, 2 or 3.
int16_t CheckReference(const FormulaReference& reference, int column, int row, int rowCount) {
  if (reference.range) return 1;
  if (!reference.hasColumn || !reference.hasRow) return 2;
  const int refColumn = reference.column, refRow = reference.row;
  const int dimensions = laidOut.dimensionCount;
  // The skip row may refer only to dimensions 1 and up in that same row; with three dimensions
  // these are columns 3 and 4.
  if (row == kSkipRow) {
    if (refColumn < 3 || refColumn > dimensions + 1 || refRow != kSkipRow) return 2;
  } else if (refColumn < 1 || refColumn > dimensions + 1 || refRow < kFirstTableRow ||
             refRow > rowCount + kFirstTableRow - 1) {
    return 2;
  }
  // A reference may leave the entry's row or its column, but not both.
  if (refRow != row && refColumn != column) return 2;
  if ((column == kValueColumn && refColumn == kProbabilityColumn) ||
      (column == kProbabilityColumn && refColumn == kValueColumn))
    return 2;
  const bool chance = laidOut.kind != 2 && laidOut.kind != kValueNodeKind && laidOut.kind != 7;
  if (refColumn == kProbabilityColumn && !chance) return 2;
  // Probabilities are built from probabilities alone, not from the state columns of their row.
  if (column == kProbabilityColumn && refColumn != kProbabilityColumn) return 2;
  // The value of a value node may use the states in its row but no entry of its own column.
  if (laidOut.kind == kValueNodeKind && refColumn == column) return 3;
  return 0;
}

}  // namespace
}  // namespace kestra

using namespace kestra;

// Returns 0 when the table stands on the sheet and 1 on any failure; the two counts are set only
// on success. `rowMarks` needs room for `rowCapacity` entries.
KESTRA_API int16_t InflMakeTable(const char* workbookName, int16_t number, int16_t nodeNumber, const char* tableSheet,
                                 int32_t rowCapacity, int32_t* cellCount, uint16_t* dimensionCount, int16_t* rowMarks) {
  TableCall call;
  InflDiagramRecord diagram;
  if (!LoadInflDiagram(diagram, workbookName, number)) return 1;
  InflNodeRecord* node = diagram.Node(nodeNumber - 1);
  if (node == nullptr || rowMarks == nullptr) return 1;
  if (!LayOut(diagram, *node, GetSheetId(tableSheet), rowCapacity, rowMarks)) return 1;
  if (cellCount != nullptr) *cellCount = node->table.cellCount;
  if (dimensionCount != nullptr) *dimensionCount = node->table.dimensionCount;
  return 0;
}

KESTRA_API int16_t InflSaveTable(const char* workbookName, int16_t number, int16_t nodeNumber, const char* tableSheet) {
  TableCall call;
  InflDiagramRecord diagram;
  if (!LoadInflDiagram(diagram, workbookName, number)) return 1;
  InflNodeRecord* node = diagram.Node(nodeNumber - 1);
  const uint32_t sheet = GetSheetId(tableSheet);
  // Entries are found by row alone, so the cells made here must have the same combinations in the
  // same order as when the sheet was laid out.
  if (node == nullptr || sheet == 0 || !MakeNodeCells(diagram, *node)) return 1;
  InflNodeTable& table = node->table;
  ReadTableEntry(*node, sheet, kValueColumn, kSkipRow, table.skip);
  for (int32_t c = 0; c < table.cellCount; ++c) {
    ReadTableEntry(*node, sheet, kValueColumn, kFirstTableRow + c, table.values[std::size_t(c)]);
    if (node->IsChance())
      ReadTableEntry(*node, sheet, kProbabilityColumn, kFirstTableRow + c, table.probabilities[std::size_t(c)]);
  }
  SaveNodeTable(diagram, *node);
  return 1;
}

// Column and row are 1-based; `rowCount` the table's rows of combinations.
KESTRA_API int16_t InflIsTableEntryValid(const char* tableSheet, int16_t column, int16_t row, int16_t rowCount) {
  const int16_t style = GetReferenceStyle();
  // Excel gives a formula's text in the reference style in force, so A1 is set before the text is
  // read and the user's style is put back afterwards.
  SetReferenceStyle(2);
  const uint32_t sheet = GetSheetId(tableSheet);
  int16_t verdict = 0;
  if (sheet != 0 && CellHasFormula(sheet, column - 1, row - 1)) {
    const std::string formula = GetCellFormula(sheet, column - 1, row - 1);
    for (const FormulaReference& reference : ListReferences(formula)) {
      // Qualified references are passed over; the first reference refused decides the verdict.
      if (!reference.qualified) verdict = CheckReference(reference, column - 1, row - 1, rowCount);
      if (verdict != 0) break;
    }
  }
  SetReferenceStyle(style);
  return verdict;
}

// Kind 0: the node was removed; kind 1: its states changed, `states` holding per new state two bytes, the
// first the 1-based number it had before. The stored state sets of every table are rewritten.
KESTRA_API int16_t InflChanged(const char* workbookName, int16_t number, uint16_t kind, uint8_t nodeNumber,
                               uint8_t stateCount, const uint8_t* states) {
  InflDiagramRecord diagram;
  if (!LoadInflDiagram(diagram, workbookName, number)) return 0;
  const uint8_t changed = nodeNumber >= 1 ? uint8_t(nodeNumber - 1) : kNone;
  // Any table may have the changed node in its stored set, so all of them are gone through.
  for (InflNodeRecord& node : diagram.nodes) {
    if (!node.exists) continue;
    InflStateSet& set = node.table.storedSet;
    // A removed node loses its own set. In the sets of other nodes its entry stays as kNone, so
    // the entries after it keep their positions.
    if (kind == 0 && node.index == changed) set.entries.clear();
    for (InflStateSetEntry& entry : set.entries) {
      if (entry.node != changed) continue;
      if (kind == 0) {
        entry.node = kNone;
      } else if (kind == 1) {
        // Each stored state is looked up among the old numbers to find its new index. With first
        // bytes 2, 0, 1 the old states 0, 1, 2 become 2, 0 and kNone.
        for (uint8_t& s : entry.states) {
          uint8_t moved = kNone;
          for (int u = 0; u < stateCount && moved == kNone && states != nullptr; ++u)
            if (states[2 * u] != 0 && states[2 * u] - 1 == s) moved = uint8_t(u);
          s = moved;
        }
      }
    }
    WriteStateSet(diagram, node.index, node.table.storedOffset, set);
  }
  return 0;
}
