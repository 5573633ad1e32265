/*
 * Translates branch calls between formula text, parsed BranchCall values and cell references on
 * the table sheet. RewriteBranchCalls cuts a call out, ParseCall turns its 1-based numbers into
 * 0-based bytes, and a callback supplies the new text; remapping and lay-out are two such
 * callbacks. The way back takes its positions from ListReferences and splices calls in where the
 * references stood. Both directions must agree on one lay-out: combination c on 0-based row c +
 * kFirstTableRow, values in column B, probabilities in column C, dimensions after the first from
 * column D.
 */
#include "branch_references.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "addin_state.h"
#include "exports.h"
#include "value_conversion.h"

KESTRA_API int32_t FindAllRefsInFormula(const char* formula, uint8_t* references, int32_t capacity);

namespace kestra {
namespace {

// The stride of the records that FindAllRefsInFormula fills. ListReferences reads its fields at
// fixed offsets within it, so size and offsets can only change together with that layout.
constexpr std::size_t kReferenceSize = 92;
constexpr int kFirstTableRow = 3;  // row 4: combination 0

// 1 becomes 0 and 255 becomes 254; 0, negative and larger numbers become kNone. A failed strtol
// gives 0 and so ends as kNone too. Written is the inverse.
uint8_t NodeByte(long n) { return n >= 1 && n <= 255 ? uint8_t(n - 1) : kNone; }
int Written(uint8_t n) { return n == kNone ? 0 : n + 1; }

// The numbers of a call: short form after "(", long form the flag digits and the pairs after "{".
BranchCall ParseCall(const std::string& text) {
  BranchCall call;
  call.text = text;
  // Index 6 is the letter after "Branch": V in BranchVal, P in BranchProb.
  call.probability = text.size() > 6 && text[6] != 'V';
  const std::size_t open = text.find('(');
  call.node = NodeByte(std::strtol(text.c_str() + open + 1, nullptr, 10));
  const std::size_t brace = text.find('{');
  if (brace == std::string::npos) return call;
  call.longForm = true;
  const char separator = Addin().listSeparator != 0 ? Addin().listSeparator : ',';
  const std::size_t comma = text.find(separator);
  // The digits follow the quote after the first separator: in BranchVal(1,"10",{1,2}) they sit at
  // comma + 2 and comma + 3 and give flags 2.
  if (comma != std::string::npos && comma + 3 < text.size())
    call.flags = uint8_t(2 * (text[comma + 2] == '1') + (text[comma + 3] == '1'));
  const char* at = text.c_str() + brace;
  const char* end = text.c_str() + text.size();
  // A round steps over one character (the brace or a semicolon), reads a node, steps over the
  // separator and reads a state. {1,2;3,1} gives nodes 0, 2 and states 1, 0. Both lists grow
  // together, so index i is one pair.
  while (at < end && *at != '}') {
    char* next = nullptr;
    const long node = std::strtol(at + 1, &next, 10);
    if (next >= end) break;
    const long state = std::strtol(next + 1, &next, 10);
    call.nodes.push_back(NodeByte(node));
    call.states.push_back(NodeByte(state));
    if (next == at || next >= end) break;
    at = next;
  }
  return call;
}

// Output is cut at 299 characters. LongForm formats pair by pair, so its whole text may be longer
// than that.
std::string Format(const char* format, auto... arguments) {
  char text[300];
  std::snprintf(text, sizeof text, format, arguments...);
  return text;
}

// "BranchVal(n,"rc",{" then "a,s;" per pair, closed with "})".
std::string LongForm(bool probability, uint8_t node, uint8_t flags, const std::vector<uint8_t>& nodes,
                     const std::vector<uint8_t>& states) {
  std::string text =
      Format("Branch%s(%d,\"%d%d\",{", probability ? "Prob" : "Val", Written(node), flags / 2, flags % 2);
  for (std::size_t i = 0; i < nodes.size(); ++i) text += Format("%d,%d;", Written(nodes[i]), Written(states[i]));
  // The last pair's semicolon becomes the closing brace: {1,2;3,1; turns into {1,2;3,1}.
  text.back() = '}';
  if (nodes.empty()) text += '}';
  return text + ")";
}

// Null means that the table's stored state set does not hold the node, which callers turn into
// node 0 or #REF!.
const InflStateSetEntry* StoredEntry(const InflNodeTable& table, uint8_t node) {
  for (const InflStateSetEntry& entry : table.storedSet.entries)
    if (entry.node == node) return &entry;
  return nullptr;
}

std::string Letters(int column) { return ColumnLetters(int16_t(column)); }

template <typename T>
T FieldAt(const uint8_t* record, std::size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

}  // namespace

std::vector<FormulaReference> ListReferences(const std::string& formula) {
  // The first call takes the count without a buffer, the second fills one of that size. A count of
  // zero or less gives an empty list.
  const int32_t count = FindAllRefsInFormula(formula.c_str(), nullptr, 0);
  std::vector<uint8_t> records(kReferenceSize * std::size_t(count > 0 ? count : 0));
  FindAllRefsInFormula(formula.c_str(), records.data(), count);
  std::vector<FormulaReference> references;
  for (int32_t r = 0; r < count; ++r) {
    const uint8_t* record = records.data() + kReferenceSize * std::size_t(r);
    FormulaReference& reference = references.emplace_back();
    reference.start = std::size_t(FieldAt<int32_t>(record, 0));
    reference.length = std::size_t(FieldAt<int32_t>(record, 4));
    reference.qualified = FieldAt<int16_t>(record, 8) != 0;
    reference.range = FieldAt<int16_t>(record, 10) != 1;
    reference.column = FieldAt<int32_t>(record, 36);
    reference.columnAbsolute = FieldAt<int16_t>(record, 40) != 0;
    reference.hasColumn = FieldAt<int16_t>(record, 42) != 0;
    reference.row = FieldAt<int32_t>(record, 52);
    reference.rowAbsolute = FieldAt<int16_t>(record, 56) != 0;
    reference.hasRow = FieldAt<int16_t>(record, 58) != 0;
  }
  return references;
}

std::string RewriteBranchCalls(const std::string& formula, std::initializer_list<const char*> names,
                               const std::function<std::string(const BranchCall&)>& replace) {
  std::string text = formula;
  for (std::size_t from = 0;;) {
    std::size_t at = std::string::npos;
    // npos is the largest size, so a name that is not found cannot win the minimum and the
    // leftmost call is taken first.
    for (const char* name : names) at = std::min(at, text.find(name, from));
    if (at == std::string::npos) return text;
    // The first closing parenthesis ends the call, so its arguments must hold none. An unclosed
    // call and the text after it stay unchanged.
    const std::size_t close = text.find(')', at);
    if (close == std::string::npos) return text;
    const std::string by = replace(ParseCall(text.substr(at, close + 1 - at)));
    text.replace(at, close + 1 - at, by);
    from = at + by.size();
  }
}

std::string RemapToStoredSet(const InflNodeRecord& node, const std::string& formula) {
  const InflNodeTable& table = node.table;
  return RewriteBranchCalls(formula, [&](const BranchCall& call) {
    if (!call.longForm) {
      const uint8_t n = StoredEntry(table, call.node) != nullptr ? call.node : kNone;
      return Format("Branch%s(%d)", call.probability ? "Prob" : "Val", Written(n));
    }
    std::vector<uint8_t> nodes = call.nodes;
    // The pair stays in the list under node 0 instead of being dropped, which keeps nodes and
    // states parallel; CallsToCellReferences answers such a pair with #REF!.
    for (uint8_t& n : nodes)
      if (StoredEntry(table, n) == nullptr) n = kNone;
    return LongForm(call.probability, node.index, call.flags, nodes, call.states);
  });
}

std::string CallsToCellReferences(const InflDiagramRecord& diagram, const InflNodeRecord& node,
                                  const std::string& formula, int row) {
  const InflNodeTable& table = node.table;
  return RewriteBranchCalls(formula, [&](const BranchCall& call) -> std::string {
    if (!call.longForm) {
      if (call.node >= kMaxDiagramNodes || table.positions[call.node] == kNone) return "#REF!";
      const int d = table.positions[call.node];
      // Dimension 0 gets column 0 and dimension 1 column 3, because columns 1 and 2 hold the
      // values and probabilities.
      return Letters(d == 0 ? 0 : d + 2) + std::to_string(row + 1);
    }
    int64_t index = 0, multiplier = 1;
    for (std::size_t i = 0; i < call.nodes.size(); ++i) {
      const uint8_t n = call.nodes[i];
      if (n == kNone) return "#REF!";
      int64_t position = 0;
      if (n < kMaxDiagramNodes && table.positions[n] != kNone) {
        const InflStateSetEntry* entry = StoredEntry(table, n);
        if (entry == nullptr) return "#REF!";
        // The position counts within the stored entry's own states: with states 0 and 2 stored,
        // state 2 is at position 1. A state not stored has no row.
        std::size_t u = 0;
        while (u < entry->states.size() && entry->states[u] != call.states[i]) ++u;
        if (u == entry->states.size()) return "#REF!";
        position = int64_t(u);
      }
      // A mixed-radix number, first pair fastest. Positions 1 and 2 of nodes with 2 and 3 states
      // give 1 + 2 * 2 = 5, which lands on sheet row 9.
      index += position * multiplier;
      if (const InflNodeRecord* slot = diagram.Node(n)) multiplier *= slot->stateCount;
    }
    return std::string(call.flags & 2 ? "$" : "") + (call.probability ? "C" : "B") + (call.flags & 1 ? "$" : "") +
           std::to_string(index + kFirstTableRow + 1);
  });
}

std::string CellReferencesToCalls(const InflNodeRecord& node, const std::string& formula) {
  const InflNodeTable& table = node.table;
  std::string text;
  std::size_t copied = 0;
  // The splicing needs the references in text order without overlap: copied marks the end of the
  // last one replaced. Skipped references do not move it, so they are copied verbatim with the
  // next piece.
  for (const FormulaReference& reference : ListReferences(formula)) {
    if (reference.qualified || reference.range) continue;
    std::string call = "#REF!";
    if (reference.column < 3) {
      const int32_t cell = reference.row - kFirstTableRow;
      if (cell >= 0 && cell < table.cellCount) {
        std::vector<uint8_t> nodes(table.dimensions.begin(), table.dimensions.begin() + table.dimensionCount);
        std::vector<uint8_t> states(table.StatesOf(cell), table.StatesOf(cell) + table.dimensionCount);
        // The first digit marks the column, the second the row, as the lay-out reads them.
        const uint8_t flags = uint8_t(2 * reference.columnAbsolute + reference.rowAbsolute);
        call = LongForm(reference.column != 1, node.index, flags, nodes, states);
      }
    } else if (reference.column - 2 < table.dimensionCount) {
      // Undoes the short-form column: column 3 is dimension 1 again.
      call = Format("BranchVal(%d)", Written(table.dimensions[std::size_t(reference.column - 2)]));
    }
    text += formula.substr(copied, reference.start - copied) + call;
    copied = reference.start + reference.length;
  }
  return text + formula.substr(copied);
}

}  // namespace kestra
