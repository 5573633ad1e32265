/*
 * Reads an influence diagram from its description sheet into a record and works out the order in
 * which its nodes follow each other. Loading goes from the counts to the arcs and then to the
 * nodes, whose arc lists are checked against the arcs already read. The arcs then give the reach
 * matrices, from which the node sequence is built, for the whole diagram or for the dimensions of
 * one node's table. Loading stops at the first failing step. Nodes, arcs and states count from 1
 * on the sheet and from 0 in the records.
 */
#include "influence_diagram.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "node_tables.h"
#include "sheet_cells.h"
#include "spreadsheet_calls.h"

namespace kestra {
namespace {

constexpr int kCountRow = 7;       // row 8: B the arc count, E the node count
constexpr int kFirstListRow = 10;  // row 11: arc i in column A, node descriptions in the node columns
constexpr int kFirstNodeColumn = 4;
constexpr int kMaxSheetColumn = 255;

// Returns false in each case, so a caller can report and leave in one statement.
bool Fail(InflDiagramRecord& diagram, std::string error) {
  diagram.error = std::move(error);
  return false;
}

std::string Text(const char* format, long a, long b = 0, long c = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

bool ReadArc(InflDiagramRecord& diagram, int i) {
  InflArcRecord& arc = diagram.arcs[std::size_t(i)];
  const std::string cell = GetCellText(diagram.sheetId, 0, kFirstListRow + i);
  // An unused slot isn't an error. The arc keeps its default ends, which ReadArcList recognises by
  // kNone.
  if (cell.empty()) return true;
  const std::vector<long> list = ReadNumbers(cell);
  const long from = NumberAt(list, 0), to = NumberAt(list, 1), flags = NumberAt(list, 2), count = NumberAt(list, 3);
  if (from < 1 || from > diagram.nodeCount || to < 1 || to > diagram.nodeCount)
    return Fail(diagram, Text("Arc %ld joins nodes %ld and %ld, which the diagram does not have.", i + 1, from, to));
  if (flags < 0 || flags > 255 || count < 0 || count > 255)
    return Fail(diagram, Text("Arc %ld has flags %ld and %ld structure entries.", i + 1, flags, count));
  arc.from = uint8_t(from - 1);
  arc.to = uint8_t(to - 1);
  arc.flags = uint8_t(flags);
  for (long e = 0; e < count; ++e) {
    // Each entry is a pair after the four leading numbers, so entry 1 is at 6 and 7. A target
    // state of 0 wraps to 255, which matches no state, as a node's states run from 0 to 254 at
    // most.
    long kind = NumberAt(list, std::size_t(4 + 2 * e));
    const long state = NumberAt(list, std::size_t(5 + 2 * e));
    if (kind == 0) kind = 1;
    arc.entries.emplace_back(uint8_t(kind), uint8_t(state - 1));
    static constexpr uint8_t kBits[] = {0, 0, 1, 2, 4, 8};
    if (kind >= 1 && kind <= 5) arc.ruleBits |= kBits[kind];
  }
  // Without the structure flag the entries keep their number but lose their effect: kind 1 has no
  // rule bit, and Applies isn't asked about it.
  if ((arc.flags & kStructureArc) == 0) {
    for (auto& entry : arc.entries) entry = {1, 0};
    arc.ruleBits = 0;
  }
  return true;
}

// The first number is the count and the arc numbers follow, so "2,5,7" lists arcs 5 and 7, stored
// as 4 and 6.
bool ReadArcList(InflDiagramRecord& diagram, int node, int row, std::vector<uint16_t>& arcs) {
  const std::vector<long> list = ReadNumbers(GetCellText(diagram.sheetId, kFirstNodeColumn + node, row));
  const long count = NumberAt(list, 0);
  if (count < 0 || count > 255) return Fail(diagram, Text("Node %ld lists %ld arcs.", node + 1, count));
  for (long k = 0; k < count; ++k) {
    const long arc = NumberAt(list, std::size_t(k + 1));
    if (arc < 1 || arc > long(diagram.arcs.size()))
      return Fail(diagram, Text("Node %ld lists arc %ld, which the diagram does not have.", node + 1, arc));
    // An arc whose cell is empty joins nothing.
    if (diagram.arcs[std::size_t(arc - 1)].from != kNone) arcs.push_back(uint16_t(arc - 1));
  }
  return true;
}

bool ReadNode(InflDiagramRecord& diagram, int i) {
  InflNodeRecord& node = diagram.nodes[std::size_t(i)];
  node.index = uint8_t(i);
  const int column = kFirstNodeColumn + i;
  const std::string description = GetCellText(diagram.sheetId, column, kFirstListRow);
  if (description.empty()) return true;
  const std::vector<long> list = ReadNumbers(description);
  const long kind = NumberAt(list, 0), states = NumberAt(list, 1);
  node.orderKey1 = int32_t(NumberAt(list, 2));
  node.orderKey2 = int32_t(NumberAt(list, 3));
  node.kind = uint8_t(kind);
  // These kinds have a single state whatever the sheet says, so the state count is checked only
  // for the others.
  if (kind == 4 || kind == 7) {
    node.stateCount = 1;
  } else if (states < 1 || states > 255) {
    return Fail(diagram, Text("Node %ld has %ld states; a node has 1 to 255.", i + 1, states));
  } else {
    node.stateCount = uint8_t(states);
  }
  node.exists = true;
  if (!ReadArcList(diagram, i, kFirstListRow + 1, node.outgoing) ||
      !ReadArcList(diagram, i, kFirstListRow + 2, node.incoming))
    return false;
  node.name = GetCellText(diagram.sheetId, column, kFirstListRow + 4);
  for (int s = 0; s < node.stateCount; ++s)
    node.stateNames.push_back(GetCellText(diagram.sheetId, column, kFirstListRow + 5 + s));
  return ReadTableSection(diagram, node);
}

// reach[i][k] is set when node k leads to node i over arcs with this flag, directly or through
// others. For arcs A to B and B to C, the first loop marks B for C, and the passes below then add
// A for C.
void BuildReach(InflDiagramRecord& diagram, uint8_t flag, std::vector<std::vector<uint8_t>>& reach) {
  const std::size_t n = std::size_t(diagram.nodeCount);
  reach.assign(n, std::vector<uint8_t>(n, 0));
  for (const InflNodeRecord& node : diagram.nodes) {
    if (!node.exists) continue;
    for (uint16_t a : node.incoming)
      if (diagram.arcs[a].flags & flag) reach[node.index][diagram.arcs[a].from] = 1;
  }
  // Marks are only ever added, so the passes end once one of them finds nothing new.
  for (bool grew = true; grew;) {
    grew = false;
    for (const InflNodeRecord& node : diagram.nodes) {
      if (!node.exists) continue;
      for (std::size_t k = 0; k < n; ++k) {
        if (reach[node.index][k] == 0 || !diagram.nodes[k].exists) continue;
        for (uint16_t a : diagram.nodes[k].incoming) {
          const InflArcRecord& arc = diagram.arcs[a];
          if ((arc.flags & flag) && reach[node.index][arc.from] == 0) reach[node.index][arc.from] = grew = true;
        }
      }
    }
  }
}

// Both callers pass their nodes in index order, and the stable sort keeps that order for equal
// keys, so the result doesn't vary between loads.
void SortGroup(const InflDiagramRecord& diagram, std::vector<uint8_t>::iterator first,
               std::vector<uint8_t>::iterator last) {
  std::stable_sort(first, last, [&](uint8_t a, uint8_t b) {
    const InflNodeRecord &x = diagram.nodes[a], &y = diagram.nodes[b];
    return x.orderKey1 != y.orderKey1 ? x.orderKey1 < y.orderKey1 : x.orderKey2 < y.orderKey2;
  });
}

}  // namespace

std::vector<long> ReadNumbers(const std::string& text) {
  std::vector<long> numbers;
  for (const char* at = text.c_str(); *at != '\0';) {
    char* end = nullptr;
    numbers.push_back(std::strtol(at, &end, 10));
    // One character of whatever kind separates two numbers. "4,,5" gives 4, 0, 5, since a missing
    // number reads as 0, and the step past the separator guarantees progress.
    at = *end != '\0' ? end + 1 : end;
  }
  return numbers;
}

// "Book1" and 3 give "[Book1]inflCalc_3", the form that CallerDiagramNumber takes apart. A name
// already in brackets is kept.
std::string DiagramSheetName(const char* workbookName, int number) {
  const std::string name = workbookName != nullptr ? workbookName : "";
  return (name.starts_with("[") ? name : "[" + name + "]") + "inflCalc_" + std::to_string(number);
}

// The reverse of CellOnPath: index 5 with radices 2 and 3 gives the digits 1 and 2. Index 6 leaves
// a rest of 1 and so returns false, being past the last combination.
bool SplitMixedRadix(int64_t index, uint8_t* digits, const uint8_t* radices, int count) {
  for (int k = 0; k < count; ++k) {
    // A radix of 0 counts as 1, which avoids a division by zero and gives the digit 0.
    const int64_t radix = radices[k] == 0 ? 1 : radices[k];
    digits[k] = uint8_t(index % radix);
    index /= radix;
  }
  return index == 0;
}

bool BuildNodeSequence(InflDiagramRecord& diagram, uint8_t forNode) {
  const int n = diagram.nodeCount;
  std::vector<uint8_t> marked(std::size_t(n), 0), placed(std::size_t(n), 0), sequence;
  auto node = [&](int i) -> const InflNodeRecord& { return diagram.nodes[std::size_t(i)]; };
  auto isMarked = [&](int i) { return marked[std::size_t(i)] != 0 && node(i).exists; };
  if (forNode == kNone) {
    // For the whole diagram only nodes that lead to the value node take part. The value node
    // itself is unmarked again below, because it is appended at the end.
    if (diagram.valueNodeCount != 0)
      for (int j = 0; j < n; ++j)
        marked[std::size_t(j)] = diagram.influenceReach[diagram.valueNode][std::size_t(j)] |
                                 diagram.sequenceReach[diagram.valueNode][std::size_t(j)];
    if (diagram.valueNodeCount != 0) marked[diagram.valueNode] = 0;
  } else {
    // A table is conditioned only on the nodes with a direct influence arc, not on those further
    // back.
    for (uint16_t a : node(forNode).incoming)
      if (diagram.arcs[a].flags & kInfluenceArc) marked[diagram.arcs[a].from] = 1;
  }
  const auto& seqReach = diagram.sequenceReach;

  // Decisions first, in passes: a decision once no unplaced decision leads to it.
  int decisions = 0;
  for (int i = 0; i < n; ++i) decisions += isMarked(i) && node(i).kind == 2;
  for (int placedDecisions = 0; placedDecisions < decisions;) {
    const std::size_t groupStart = sequence.size();
    for (int i = 0; i < n; ++i) {
      if (!isMarked(i) || node(i).kind != 2 || placed[std::size_t(i)]) continue;
      // The reach is transitive, so an earlier decision holds this one back even when only
      // uncertainties lie between them.
      bool free = true;
      for (int j = 0; j < n && free; ++j)
        free =
            !(isMarked(j) && node(j).kind == 2 && !placed[std::size_t(j)] && seqReach[std::size_t(i)][std::size_t(j)]);
      if (free) sequence.push_back(uint8_t(i));
    }
    // A pass that places nothing would repeat without end.
    if (sequence.size() == groupStart) return Fail(diagram, "The sequence arcs between the decisions form a cycle.");
    SortGroup(diagram, sequence.begin() + std::ptrdiff_t(groupStart), sequence.end());
    // Marked only after the pass, so decisions found in the same pass don't free each other and
    // are ordered by their keys alone.
    for (std::size_t k = groupStart; k < sequence.size(); ++k) placed[sequence[k]] = 1;
    placedDecisions += int(sequence.size() - groupStart);
  }
  // Chance nodes that inform a placed node go just before it.
  for (std::size_t p = 0; p < sequence.size(); ++p) {
    for (uint16_t a : node(sequence[p]).incoming) {
      const InflArcRecord& arc = diagram.arcs[a];
      if (!(arc.flags & kSequenceArc) || !isMarked(arc.from) || placed[arc.from] || node(arc.from).kind != 1) continue;
      sequence.insert(sequence.begin() + std::ptrdiff_t(p), arc.from);
      placed[arc.from] = 1;
      // The insertion moved the examined node one place on, and p follows it. With A and B
      // informing D, the sequence goes from D to A D and then to A B D.
      ++p;
    }
  }
  // What informs no decision comes after the last one.
  for (int i = 0; i < n; ++i)
    if (isMarked(i) && !placed[std::size_t(i)]) sequence.push_back(uint8_t(i));
  // Each run of other nodes between decisions: a node after the nodes of its run that lead to it.
  for (std::size_t start = 0; start < sequence.size();) {
    if (node(sequence[start]).kind == 2) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < sequence.size() && node(sequence[end]).kind != 2) ++end;
    // A copy, because the run's places in the sequence are overwritten while its nodes are still
    // being read.
    std::vector<uint8_t> run(sequence.begin() + std::ptrdiff_t(start), sequence.begin() + std::ptrdiff_t(end));
    std::sort(run.begin(), run.end());
    std::vector<uint8_t> inRun(std::size_t(n), 0);
    for (uint8_t i : run) inRun[i] = 1;  // 1 unplaced, 2 placed
    std::size_t at = start;
    while (at < end) {
      std::vector<uint8_t> group;
      for (uint8_t i : run) {
        if (inRun[i] != 1) continue;
        bool free = true;
        for (uint16_t a : node(i).incoming)
          if ((diagram.arcs[a].flags & kSequenceArc) && inRun[diagram.arcs[a].from] == 1) free = false;
        if (free) group.push_back(i);
      }
      if (group.empty()) return Fail(diagram, "The sequence arcs between the uncertainties form a cycle.");
      SortGroup(diagram, group.begin(), group.end());
      for (uint8_t i : group) {
        // Changed only once the group is complete, so a node and its successor can't land in the
        // same group.
        inRun[i] = 2;
        sequence[at++] = i;
      }
    }
    start = end;
  }

  if (forNode == kNone) {
    // The value node must come last, since TreeBuilder ends each path at the last place.
    if (diagram.valueNodeCount != 0) sequence.push_back(diagram.valueNode);
    if (sequence.size() > std::size_t(kMaxDiagramNodes)) return Fail(diagram, "The diagram has too many nodes.");
    diagram.sequence = sequence;
    diagram.positions.fill(kNone);
    for (std::size_t k = 0; k < sequence.size(); ++k) diagram.positions[sequence[k]] = uint8_t(k);
    return true;
  }
  sequence.push_back(forNode);
  // The reversal puts the node itself first, so its states vary fastest and each combination of
  // its parents is one run of cells. For A, B and the node C the dimensions are C, B, A.
  std::reverse(sequence.begin(), sequence.end());
  if (sequence.size() > std::size_t(kMaxDimensions))
    return Fail(diagram, Text("The table of node %ld would have %ld dimensions; a table has at most 16.", forNode + 1,
                              long(sequence.size())));
  InflNodeTable& table = diagram.nodes[forNode].table;
  table.dimensionCount = uint8_t(sequence.size());
  table.positions.fill(kNone);
  for (std::size_t k = 0; k < sequence.size(); ++k) {
    table.dimensions[k] = sequence[k];
    table.positions[sequence[k]] = uint8_t(k);
  }
  return true;
}

bool LoadInflDiagram(InflDiagramRecord& diagram, const char* workbookName, int number) {
  diagram.workbookName = workbookName != nullptr ? workbookName : "";
  diagram.number = uint8_t(number);
  diagram.sheetId = GetSheetId(DiagramSheetName(workbookName, number).c_str());
  // A missing sheet fails without a text, so DendInflEvaluate shows no box for it.
  if (diagram.sheetId == 0) return false;
  const long nodes = NumberAt(ReadNumbers(GetCellText(diagram.sheetId, 4, kCountRow)), 0);
  const long arcs = NumberAt(ReadNumbers(GetCellText(diagram.sheetId, 1, kCountRow)), 0);
  // Besides the limit on nodes, the last node's column must exist: 252 nodes end in column 255 and
  // still fit, 253 don't.
  if (nodes < 0 || nodes > kMaxDiagramNodes || kFirstNodeColumn + nodes - 1 > kMaxSheetColumn)
    return Fail(diagram, Text("The diagram has %ld node slots; it may have 0 to %ld.", nodes, kMaxDiagramNodes));
  if (arcs < 0 || arcs > 32767) return Fail(diagram, Text("The diagram has %ld arcs.", arcs));
  diagram.nodeCount = int16_t(nodes);
  diagram.arcs.resize(std::size_t(arcs));
  for (int i = 0; i < arcs; ++i)
    if (!ReadArc(diagram, i)) return false;
  diagram.nodes.resize(std::size_t(nodes));
  for (int i = 0; i < nodes; ++i)
    if (!ReadNode(diagram, i)) return false;
  BuildReach(diagram, kInfluenceArc, diagram.influenceReach);
  BuildReach(diagram, kSequenceArc, diagram.sequenceReach);
  for (const InflNodeRecord& node : diagram.nodes) {
    if (!node.exists || node.kind != kValueNodeKind) continue;
    ++diagram.valueNodeCount;
    // With several value nodes the last one stays here; the count lets ConvertAndEvaluate turn
    // such a diagram away.
    diagram.valueNode = node.index;
  }
  // Needs both reach matrices and the value node, so it can't move further up.
  if (!BuildNodeSequence(diagram, kNone)) return false;
  for (InflNodeRecord& node : diagram.nodes) {
    if (!node.exists) continue;
    // Collected for the quick test in TreeBuilder's Applies; a bit missing here would switch its
    // rule off.
    for (uint16_t a : node.incoming) node.incomingRuleBits |= diagram.arcs[a].ruleBits;
    if (!PrepareNodeTable(diagram, node)) return false;
  }
  return true;
}

}  // namespace kestra
