// An influence diagram as loaded from its hidden description sheet "inflCalc_<n>" for the time of one call:
// its arcs, its nodes with their value and probability tables, the reach matrices of its sequence and
// influence arcs, and the order in which its nodes become tree levels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vexa/xll/xloper.h>

#include "dend_trees.h"

namespace kestra {

inline constexpr uint8_t kNone = 255;
inline constexpr int kMaxDiagramNodes = 200;
inline constexpr int kMaxDimensions = 16;
inline constexpr int32_t kMaxTableCells = 32767;
inline constexpr uint8_t kStructureArc = 1, kSequenceArc = 2, kInfluenceArc = 4;
inline constexpr uint8_t kValueNodeKind = 4;

// A table entry's value: a spreadsheet value of one of the kinds a cell holds.
struct CellValue {
  uint16_t type = xltypeNil;
  double number = 0;  // numbers, integers, booleans (0 or 1), error codes
  std::string text;
};

struct InflCellRecord {
  CellValue value;
  std::optional<std::string> formula;
  bool evaluated = false;
};

struct InflStateSetEntry {
  uint8_t node = kNone;         // kNone for a removed node
  std::vector<uint8_t> states;  // kNone for a removed state
};

// The dimensions and states a stored table was written for; the first entry varies fastest.
struct InflStateSet {
  bool read = false;
  std::vector<InflStateSetEntry> entries;
  int64_t combinations = 0;
};

struct InflNodeTable {
  uint8_t dimensionCount = 0;
  std::array<uint8_t, kMaxDimensions> dimensions{};   // node indices; 0 is the node itself
  std::array<uint8_t, kMaxDiagramNodes> positions{};  // dimension of each node index, kNone
  std::array<uint8_t, kMaxDimensions> sizes{};
  int32_t cellCount = 0;
  bool cellsMade = false;
  std::vector<uint8_t> cellStates;  // cellCount rows of dimensionCount states
  InflCellRecord skip;
  std::vector<InflCellRecord> values;
  std::vector<InflCellRecord> probabilities;
  std::vector<uint8_t> cacheMarks;  // the joint probabilities of the conditioning dimensions
  std::vector<NodeValue> cacheValues;
  uint8_t version = 0;
  int16_t storedOffset = 0;  // rows of the stored set below row 46: 0 for version 0, 2 for version 1
  InflStateSet storedSet;
  bool storedFormulasRead = false;
  std::vector<std::optional<std::string>> storedFormulas;  // one per stored row

  const uint8_t* StatesOf(int32_t cell) const { return cellStates.data() + std::size_t(cell) * dimensionCount; }
};

struct InflArcRecord {
  std::vector<std::pair<uint8_t, uint8_t>> entries;  // {rule kind, target state}, one per source state
  uint8_t from = kNone;
  uint8_t to = kNone;
  uint8_t flags = 0;
  uint8_t ruleBits = 0;
};

struct InflNodeRecord {
  bool exists = false;  // an empty slot is skipped by every loop
  std::vector<uint16_t> outgoing;
  std::vector<uint16_t> incoming;
  InflNodeTable table;
  int32_t orderKey1 = 0;
  int32_t orderKey2 = 0;
  uint8_t index = 0;
  uint8_t kind = 0;  // 1 chance, 2 decision, 4 value, 7 calculation
  uint8_t stateCount = 0;
  uint8_t incomingRuleBits = 0;
  std::string name;
  std::vector<std::string> stateNames;

  bool IsChance() const { return kind != 2 && kind != 4 && kind != 7; }
};

struct InflDiagramRecord {
  std::string workbookName;
  uint8_t number = 0;
  uint32_t sheetId = 0;
  std::vector<InflArcRecord> arcs;
  int16_t nodeCount = 0;
  std::vector<uint8_t> sequence;
  std::array<uint8_t, kMaxDiagramNodes> positions{};
  std::vector<std::vector<uint8_t>> sequenceReach;   // [i][j]: j reaches i through sequence arcs
  std::vector<std::vector<uint8_t>> influenceReach;  // the same through influence arcs
  uint8_t valueNodeCount = 0;
  uint8_t valueNode = kNone;
  std::vector<InflNodeRecord> nodes;
  std::string error;  // why the description sheet could not be loaded; empty when it has no sheet

  const InflNodeRecord* Node(int index) const {
    return index >= 0 && index < int(nodes.size()) && nodes[std::size_t(index)].exists ? &nodes[std::size_t(index)]
                                                                                       : nullptr;
  }
  InflNodeRecord* Node(int index) {
    return const_cast<InflNodeRecord*>(static_cast<const InflDiagramRecord&>(*this).Node(index));
  }
};

// Loads the diagram; false when there is no description sheet or its contents cannot describe a diagram
// (then `error` says why).
bool LoadInflDiagram(InflDiagramRecord& diagram, const char* workbookName, int number);

// With kNone, the diagram's sequence and positions; with a node index, that node table's dimensions and their
// positions. False when the sequence arcs among the nodes concerned form a cycle, or a table would have more
// than 16 dimensions.
bool BuildNodeSequence(InflDiagramRecord& diagram, uint8_t node);

// Digit k = index modulo radix k, the index then divided by it (the first digit varies fastest); true when
// the index was in range.
bool SplitMixedRadix(int64_t index, uint8_t* digits, const uint8_t* radices, int count);

// The decimal numbers of a list on a description sheet, each followed by one separator character whatever it
// is; nothing is read past the end of the text. NumberAt gives 0 for a number the list does not have.
std::vector<long> ReadNumbers(const std::string& text);
inline long NumberAt(const std::vector<long>& numbers, std::size_t i) { return i < numbers.size() ? numbers[i] : 0; }

// The "[book]inflCalc_<n>" name of a diagram's description sheet, the name given with or without brackets.
std::string DiagramSheetName(const char* workbookName, int number);

}  // namespace kestra
