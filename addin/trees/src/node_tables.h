// The value and probability tables of a diagram's nodes: the table section below each node's column on the
// description sheet (a state set, then the stored values and probabilities), the combinations of a table's
// dimensions, and the writing back of tables and state sets.
#pragma once

#include "influence_diagram.h"

namespace kestra {

inline constexpr int kTableSectionRow = 45;  // row 46: "Version 1", or a version-0 table's state set

// Reads the version, the skip entry and the stored state set of a node being loaded.
bool ReadTableSection(InflDiagramRecord& diagram, InflNodeRecord& node);
// Dimensions and cell count, once all nodes are loaded; false for a table above 32767 cells.
bool PrepareNodeTable(InflDiagramRecord& diagram, InflNodeRecord& node);
// The combinations, values and probabilities of the table, filled from the stored table (once per load).
bool MakeNodeCells(InflDiagramRecord& diagram, InflNodeRecord& node);

// Every dimension with all its states.
InflStateSet CurrentStateSet(const InflNodeTable& table);
// Writes a state set at row 46 + offset of the node's column; with no entries, clears the column from there.
void WriteStateSet(const InflDiagramRecord& diagram, int node, int16_t offset, const InflStateSet& set);
// Writes the table in version 1 form: skip entry, the current state set, the values, the probabilities.
void SaveNodeTable(const InflDiagramRecord& diagram, const InflNodeRecord& node);

// The formulas of `count` cells of a column (none where a cell holds a constant), read by the spreadsheet
// evaluating DendGetTableFormulas, which may read cell formulas.
std::vector<std::optional<std::string>> ReadColumnFormulas(uint32_t sheetId, int column, int firstRow, int count);

}  // namespace kestra
