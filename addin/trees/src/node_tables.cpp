/*
 * Moves a node's value and probability table between the description sheet and memory, carrying
 * entries over when the diagram has changed since the table was stored. ReadTableSection comes
 * first and reads the state set that the stored rows were written for; PrepareNodeTable then sizes
 * the current table, and MakeNodeCells matches each current combination to a stored row through
 * StoredIndex. Formulas arrive through the shared currentFormulas, which ReadColumnFormulas sets
 * while the spreadsheet evaluates DendGetTableFormulas. SaveNodeTable writes the layout that
 * ReadTableSection expects, so the two must change together.
 */
#include "node_tables.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "branch_references.h"
#include "call_excel.h"
#include "exports.h"
#include "sheet_cells.h"

namespace kestra {
namespace {

constexpr int kFirstNodeColumn = 4;
constexpr int kLastClearedRow = 8191;  // row 8192

// Where DendGetTableFormulas puts what it reads: set only while the add-in has it evaluated.
std::vector<std::optional<std::string>>* currentFormulas = nullptr;

int ColumnOf(int node) { return kFirstNodeColumn + node; }

// The long parameters widen int arguments such as node.index + 1 to what %ld expects.
bool Fail(InflDiagramRecord& diagram, const char* format, long a, long b = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b);
  diagram.error = text;
  return false;
}

// Parses what WriteStateSet writes: a header with the number of dimensions and their node numbers,
// then one row per dimension with its state count and state numbers. Numbers on the sheet are
// one-based with 0 for a removed item, so "2,1,5," names nodes 0 and 4. nodeCount must be set
// before, as it bounds the node numbers.
bool ReadStateSet(InflDiagramRecord& diagram, InflNodeRecord& node) {
  InflNodeTable& table = node.table;
  if (table.storedSet.read) return true;
  table.storedSet.read = true;
  const int column = ColumnOf(node.index), headerRow = kTableSectionRow + table.storedOffset;
  const std::vector<long> header = ReadNumbers(GetCellText(diagram.sheetId, column, headerRow));
  const long count = NumberAt(header, 0);
  if (count < 0 || count > kMaxDimensions)
    return Fail(diagram, "The stored table of node %ld has %ld dimensions.", node.index + 1, count);
  int64_t combinations = count > 0 ? 1 : 0;
  for (long e = 0; e < count; ++e) {
    InflStateSetEntry entry;
    const long n = NumberAt(header, std::size_t(e + 1));
    if (n < 0 || n > diagram.nodeCount)
      return Fail(diagram, "The stored table of node %ld names node %ld.", node.index + 1, n);
    entry.node = n == 0 ? kNone : uint8_t(n - 1);
    const std::vector<long> row = ReadNumbers(GetCellText(diagram.sheetId, column, headerRow + 1 + int(e)));
    const long states = NumberAt(row, 0);
    if (states < 0 || states > 255)
      return Fail(diagram, "The stored table of node %ld lists %ld states.", node.index + 1, states);
    for (long s = 0; s < states; ++s) {
      const long state = NumberAt(row, std::size_t(s + 1));
      entry.states.push_back(state < 1 || state > 255 ? kNone : uint8_t(state - 1));
    }
    combinations *= states;
    if (combinations > kMaxTableCells)
      return Fail(diagram, "The stored table of node %ld has more than %ld combinations.", node.index + 1,
                  kMaxTableCells);
    table.storedSet.entries.push_back(std::move(entry));
  }
  table.storedSet.combinations = combinations;
  return true;
}

// The values start below the header and one row per entry: with offset 2 and two entries, 45 + 2 +
// 1 + 2 = 50, zero-based.
int StoredDataRow(const InflNodeTable& table) {
  return kTableSectionRow + table.storedOffset + 1 + int(table.storedSet.entries.size());
}

// The index of a combination in the stored table, or -1 when the stored set cannot place it.
int64_t StoredIndex(const InflNodeTable& table, const uint8_t* states) {
  const auto& entries = table.storedSet.entries;
  if (entries.empty()) return -1;
  int64_t index = 0;
  // Each current dimension adds its state's position times the sizes of the stored entries before
  // it. With stored entries of 2 and 3 states, positions 1 and 2 give 1 + 2 * 2 = 5. A stored
  // entry that is no longer a dimension adds nothing, so the rows of its first state are used.
  for (int k = 0; k < table.dimensionCount; ++k) {
    int64_t multiplier = 1;
    bool found = false;
    for (const InflStateSetEntry& entry : entries) {
      if (entry.node == table.dimensions[std::size_t(k)]) {
        std::size_t u = 0;
        while (u < entry.states.size() && entry.states[u] != states[k]) ++u;
        // A state added since the table was stored has no row. The kNone of a removed state cannot
        // match, because current states stay below 255.
        if (u == entry.states.size()) return -1;
        index += int64_t(u) * multiplier;
        found = true;
        break;
      }
      multiplier *= int64_t(entry.states.size());
    }
    // A dimension the stored table lacks gives its first state the stored entries and leaves its
    // other states empty.
    if (!found && states[k] != 0) return -1;
  }
  return index;
}

// storedRow counts from the first stored value, with the probabilities following the values. A
// formula takes precedence over the cell's value, and storedFormulas must already be read.
void FillFromStored(InflDiagramRecord& diagram, InflNodeRecord& node, InflCellRecord& record, int64_t storedRow,
                    bool probability) {
  InflNodeTable& table = node.table;
  const std::optional<std::string>& formula = table.storedFormulas[std::size_t(storedRow)];
  if (formula.has_value()) {
    record.formula = RemapToStoredSet(node, *formula);
    return;
  }
  record.value = GetCellValue(diagram.sheetId, ColumnOf(node.index), StoredDataRow(table) + int(storedRow));
  // A negative probability such as -0.2 is loaded as 0; text and other kinds are kept.
  if (probability && (record.value.type == xltypeNum || record.value.type == xltypeInt) && record.value.number <= 0)
    record.value = NumberValue(0);
}

void WriteEntry(const InflDiagramRecord& diagram, int column, int row, const InflCellRecord& record) {
  if (record.formula.has_value())
    SetCellFormula(diagram.sheetId, column, row, *record.formula);
  else
    SetCellValue(diagram.sheetId, column, row, record.value);
}

}  // namespace

std::vector<std::optional<std::string>> ReadColumnFormulas(uint32_t sheetId, int column, int firstRow, int count) {
  std::vector<std::optional<std::string>> formulas;
  char call[120];
  std::snprintf(call, sizeof call, "=DendGetTableFormulas(%lu,%d,%d,%d)", static_cast<unsigned long>(sheetId), column,
                firstRow, count);
  // The formulas come back through this pointer, as DendGetTableFormulas itself returns only a
  // number. It is cleared afterwards so that the function does nothing when evaluated from
  // elsewhere.
  currentFormulas = &formulas;
  XLOPER ignored{};
  CallExcel(xlfEvaluate, &ignored, 1, MakeTempString(call));
  FreeXloper(&ignored);
  currentFormulas = nullptr;
  formulas.resize(std::size_t(count));
  return formulas;
}

bool ReadTableSection(InflDiagramRecord& diagram, InflNodeRecord& node) {
  InflNodeTable& table = node.table;
  const int column = ColumnOf(node.index);
  const std::string first = GetCellText(diagram.sheetId, column, kTableSectionRow);
  table.version = first.starts_with("Version ") ? uint8_t(std::atoi(first.c_str() + 8)) : 0;
  // Version 1 has its marker in row 46 and the skip entry in row 47, which moves the state set's
  // header to row 48; in version 0 the header is in row 46 itself.
  if (table.version == 1) {
    table.storedOffset = 2;
    std::optional<std::string> formula = ReadColumnFormulas(diagram.sheetId, column, kTableSectionRow + 1, 1)[0];
    if (formula.has_value())
      table.skip.formula = std::move(formula);
    else
      table.skip.value = GetCellValue(diagram.sheetId, column, kTableSectionRow + 1);
  }
  return ReadStateSet(diagram, node);
}

// All nodes must be loaded first, since the sizes come from their state counts. The remapped skip
// formula replaces the one read, so call this once per load.
bool PrepareNodeTable(InflDiagramRecord& diagram, InflNodeRecord& node) {
  InflNodeTable& table = node.table;
  if (table.skip.formula.has_value()) table.skip.formula = RemapToStoredSet(node, *table.skip.formula);
  if (!BuildNodeSequence(diagram, node.index)) return false;
  // 16 dimensions of up to 255 states: the product is formed in 64 bits and refused as soon as it passes the
  // limit.
  int64_t cells = 1;
  for (int k = 0; k < table.dimensionCount; ++k) {
    const InflNodeRecord* dimension = diagram.Node(table.dimensions[std::size_t(k)]);
    table.sizes[std::size_t(k)] = dimension != nullptr ? dimension->stateCount : 1;
    cells *= table.sizes[std::size_t(k)];
    if (cells > kMaxTableCells)
      return Fail(diagram, "The table of node %ld would have more than %ld combinations.", node.index + 1,
                  kMaxTableCells);
  }
  table.cellCount = int32_t(cells);
  return true;
}

// Needs the sizes and cellCount set by PrepareNodeTable. Combinations without a stored counterpart
// keep empty records.
bool MakeNodeCells(InflDiagramRecord& diagram, InflNodeRecord& node) {
  InflNodeTable& table = node.table;
  if (table.cellsMade) return true;
  table.cellsMade = true;
  const std::size_t cells = std::size_t(table.cellCount);
  table.cellStates.assign(cells * table.dimensionCount, 0);
  table.values.assign(cells, InflCellRecord{});
  table.probabilities.assign(cells, InflCellRecord{});
  table.cacheMarks.assign(cells, 0);
  table.cacheValues.assign(cells, NodeValue{});
  const int64_t storedCount = table.storedSet.combinations;
  for (int32_t c = 0; c < table.cellCount; ++c) {
    uint8_t* states = table.cellStates.data() + std::size_t(c) * table.dimensionCount;
    // With sizes 2 and 3, cell 3 gets states 1 and 1: 3 mod 2 is 1, and the quotient 1 mod 3 is 1.
    SplitMixedRadix(c, states, table.sizes.data(), table.dimensionCount);
    const int64_t stored = StoredIndex(table, states);
    if (stored < 0 || stored >= storedCount) continue;
    // One evaluation reads the values and the probabilities behind them, and only once a
    // combination is found in the stored table.
    if (!table.storedFormulasRead) {
      table.storedFormulasRead = true;
      table.storedFormulas =
          ReadColumnFormulas(diagram.sheetId, ColumnOf(node.index), StoredDataRow(table), int(2 * storedCount));
    }
    FillFromStored(diagram, node, table.values[std::size_t(c)], stored, false);
    if (node.IsChance()) FillFromStored(diagram, node, table.probabilities[std::size_t(c)], storedCount + stored, true);
  }
  return true;
}

// combinations stays 0 here; WriteStateSet uses only the entries.
InflStateSet CurrentStateSet(const InflNodeTable& table) {
  InflStateSet set;
  set.read = true;
  for (int k = 0; k < table.dimensionCount; ++k) {
    InflStateSetEntry entry;
    entry.node = table.dimensions[std::size_t(k)];
    for (int s = 0; s < table.sizes[std::size_t(k)]; ++s) entry.states.push_back(uint8_t(s));
    set.entries.push_back(std::move(entry));
  }
  return set;
}

void WriteStateSet(const InflDiagramRecord& diagram, int node, int16_t offset, const InflStateSet& set) {
  const int column = ColumnOf(node), row = kTableSectionRow + offset;
  if (set.entries.empty()) {
    ClearColumn(diagram.sheetId, column, row, kLastClearedRow);
    return;
  }
  auto number = [](uint8_t n) { return std::to_string(n == kNone ? 0 : n + 1) + ","; };
  std::string header = std::to_string(set.entries.size()) + ",";
  for (const InflStateSetEntry& entry : set.entries) header += number(entry.node);
  SetCellText(diagram.sheetId, column, row, header);
  for (std::size_t e = 0; e < set.entries.size(); ++e) {
    std::string line = std::to_string(set.entries[e].states.size()) + ",";
    for (uint8_t s : set.entries[e].states) line += number(s);
    SetCellText(diagram.sheetId, column, row + 1 + int(e), line);
  }
}

// MakeNodeCells must have run, since the loops index cellCount records. For 2 by 3 states the six
// values take zero-based rows 50 to 55 and a chance node's probabilities 56 to 61.
void SaveNodeTable(const InflDiagramRecord& diagram, const InflNodeRecord& node) {
  const InflNodeTable& table = node.table;
  const int column = ColumnOf(node.index);
  SetCellText(diagram.sheetId, column, kTableSectionRow, "Version 1");
  WriteEntry(diagram, column, kTableSectionRow + 1, table.skip);
  const InflStateSet set = CurrentStateSet(table);
  WriteStateSet(diagram, node.index, 2, set);
  const int first = kTableSectionRow + 2 + 1 + int(set.entries.size());
  for (int32_t c = 0; c < table.cellCount; ++c) WriteEntry(diagram, column, first + c, table.values[std::size_t(c)]);
  if (node.IsChance())
    for (int32_t c = 0; c < table.cellCount; ++c)
      WriteEntry(diagram, column, first + table.cellCount + c, table.probabilities[std::size_t(c)]);
}

}  // namespace kestra

using namespace kestra;

// Reads the formulas of `count` cells of a column for the table being loaded; without one, it reads nothing.
KESTRA_API int16_t DendGetTableFormulas(int32_t sheetId, int16_t column, int16_t firstRow, int16_t count) {
  if (currentFormulas == nullptr) return 0;
  // Constants also add an entry, so position i of the result stays the cell at firstRow + i.
  for (int i = 0; i < count; ++i) {
    const int row = firstRow + i;
    if (CellHasFormula(uint32_t(sheetId), column, row))
      currentFormulas->emplace_back(GetCellFormula(uint32_t(sheetId), column, row));
    else
      currentFormulas->emplace_back(std::nullopt);
  }
  return 0;
}
