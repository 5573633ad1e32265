#include "formula_shapes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "formula_ast.h"

namespace vexa::host {

namespace {

// A formula whose code could not serve its shape this often is not asked again.
constexpr int kMostRefusals = 4;

// The general code's operations that a shape's code may hold: none reads a range, a text, a name or
// another sheet.
bool servesShapes(Op op) {
  switch (op) {
    case Op::Number:
    case Op::Cell:
    case Op::Constant:  // a cell passed where a function takes a reference
    case Op::Missing:
    case Op::Negate:
    case Op::Add:
    case Op::Subtract:
    case Op::Multiply:
    case Op::Divide:
    case Op::Power:
    case Op::Concat:
    case Op::Equal:
    case Op::NotEqual:
    case Op::Less:
    case Op::LessEqual:
    case Op::Greater:
    case Op::GreaterEqual:
    case Op::Call:
    case Op::Pick:
    case Op::Guard:
    case Op::CallFast:
    case Op::Result: return true;
    default: return false;
  }
}

// The numeric code's operations that a shape's code may hold, and which of their fields are a cell's slot
// or a number of the formula (every other field is the same for the whole shape: counts and jumps).
enum class Fields { None, Cell, Number, CellAndNumber, Refused };
Fields fieldsOf(NumericOp op) {
  switch (op) {
    case NumericOp::Cell:
    case NumericOp::AddCell:
    case NumericOp::SubtractCell:
    case NumericOp::MultiplyCell:
    case NumericOp::DivideCell:
    case NumericOp::PowerCell:
    case NumericOp::CellNumber: return Fields::Cell;
    case NumericOp::Number:
    case NumericOp::Numbers:
    case NumericOp::Data:  // after Numbers: the next number (a range's cells are refused with the range)
    case NumericOp::AddNumber:
    case NumericOp::SubtractNumber:
    case NumericOp::MultiplyNumber:
    case NumericOp::DivideNumber:
    case NumericOp::PowerNumber: return Fields::Number;
    case NumericOp::NumberTimesCell:
    case NumericOp::AddProduct:
    case NumericOp::SubtractProduct: return Fields::CellAndNumber;
    case NumericOp::Add:
    case NumericOp::Subtract:
    case NumericOp::Multiply:
    case NumericOp::Divide:
    case NumericOp::Power:
    case NumericOp::Negate:
    case NumericOp::Min:
    case NumericOp::Max:
    case NumericOp::Abs:
    case NumericOp::Exp:
    case NumericOp::Ln:
    case NumericOp::Equal:
    case NumericOp::NotEqual:
    case NumericOp::Less:
    case NumericOp::LessEqual:
    case NumericOp::Greater:
    case NumericOp::GreaterEqual:
    case NumericOp::And:
    case NumericOp::Or:
    case NumericOp::Fv:
    case NumericOp::Pv:
    case NumericOp::Pmt:
    case NumericOp::NpvOf:
    case NumericOp::Round:
    case NumericOp::RoundDown:
    case NumericOp::RoundUp:
    case NumericOp::Mod:
    case NumericOp::Int:
    case NumericOp::Not:
    case NumericOp::Choose:
    case NumericOp::JumpIfZero:
    case NumericOp::Jump:
    case NumericOp::LnOrJump:
    case NumericOp::JumpUnlessEqual:
    case NumericOp::JumpUnlessNotEqual:
    case NumericOp::JumpUnlessLess:
    case NumericOp::JumpUnlessLessEqual:
    case NumericOp::JumpUnlessGreater:
    case NumericOp::JumpUnlessGreaterEqual:
    case NumericOp::Result: return Fields::None;
    default: return Fields::Refused;
  }
}

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

}  // namespace

bool FormulaShapes::describe(const Ast& ast, const Sheet& sheet, Leaves& leaves) {
  leaves.numbers.clear();
  leaves.cells.clear();
  leaves.ranges.clear();
  booleans_ = false;
  // Every index then fits a byte.
  if (ast.nodes.size() > 255) return false;
  // The key written in place: a few bytes per node (one character at a time, the text's appends were most
  // of the cost of a shape); a range's node takes eleven.
  size_t size = sizeof(uint32_t) + 1 + 11 * ast.nodes.size() + ast.childIndex.size();
  for (const AstNode& n : ast.nodes)
    if (n.kind == AstNode::Kind::Function) size += n.text.size();
  key_.resize(size);
  char* out = key_.data();
  const uint32_t sheetId = sheet.id();
  std::memcpy(out, &sheetId, sizeof sheetId);
  out += sizeof sheetId;
  *out++ = char(ast.root);
  for (const AstNode& n : ast.nodes) {
    *out++ = char(n.kind);
    switch (n.kind) {
      case AstNode::Kind::Number: {
        size_t leaf = 0;
        while (leaf < leaves.numbers.size() && bitsOf(leaves.numbers[leaf]) != bitsOf(n.number)) ++leaf;
        if (leaf == leaves.numbers.size()) leaves.numbers.push_back(n.number);
        *out++ = char(leaf);
        break;
      }
      case AstNode::Kind::Reference: {
        // A single cell of the formula's own sheet (its $ signs change nothing in the code), or a range of it
        // (marked by an index no cell has, 255), with its size.
        const ParsedRef& ref = n.ref;
        if (RangeRef area; ownArea(ref, area)) {
          size_t leaf = 0;
          while (leaf < leaves.ranges.size() && leaves.ranges[leaf] != area) ++leaf;
          if (leaf == leaves.ranges.size()) leaves.ranges.push_back(area);
          const uint32_t rows = area.rows();
          const uint16_t columns = uint16_t(area.columns());
          *out++ = char(255);
          *out++ = char(leaf);
          std::memcpy(out, &rows, sizeof rows);
          out += sizeof rows;
          std::memcpy(out, &columns, sizeof columns);
          out += sizeof columns;
          break;
        }
        if (ref.kind != ParsedRef::Kind::Cell || !ref.book.empty() || !ref.sheet.empty() || !ref.lastSheet.empty())
          return false;
        const std::pair<uint32_t, uint16_t> place(ref.first.row, ref.first.column);
        size_t leaf = 0;
        while (leaf < leaves.cells.size() && leaves.cells[leaf] != place) ++leaf;
        if (leaf == leaves.cells.size()) leaves.cells.push_back(place);
        *out++ = char(leaf);
        break;
      }
      case AstNode::Kind::Function:
        if (n.text.size() > 255) return false;
        *out++ = char(n.text.size());
        out = std::copy(n.text.begin(), n.text.end(), out);
        break;
      case AstNode::Kind::Unary:
        if (n.op == Operator::Percent) return false;
        *out++ = char(n.op);
        break;
      case AstNode::Kind::Binary:
        if (n.op == Operator::Range || n.op == Operator::Intersect || n.op == Operator::Union) return false;
        *out++ = char(n.op);
        break;
      case AstNode::Kind::Boolean:
        booleans_ = true;
        *out++ = char(n.boolean);
        break;
      case AstNode::Kind::Paren:
      case AstNode::Kind::Missing: *out++ = 0; break;
      default: return false;  // texts, errors, arrays, names, unions
    }
    *out++ = char(n.firstChild);
    *out++ = char(n.childCount);
  }
  for (uint32_t child : ast.childIndex) *out++ = char(child);
  key_.resize(size_t(out - key_.data()));
  return true;
}

RangeRef FormulaShapes::cellRange(const Sheet& sheet, uint8_t leaf) const {
  RangeRef range;
  range.sheet = sheet.id();
  range.row1 = range.row2 = leaves_.cells[leaf].first;
  range.column1 = range.column2 = leaves_.cells[leaf].second;
  return range;
}

RangeRef FormulaShapes::areaRange(const Sheet& sheet, uint8_t leaf) const {
  RangeRef range = leaves_.ranges[leaf];
  range.sheet = sheet.id();
  return range;
}

const Value& FormulaShapes::reference(const RangeRef& range) {
  const uint64_t corners = (uint64_t(range.row1) << 32 | range.row2) * 0x9E3779B97F4A7C15u ^
                           (uint64_t(range.sheet) << 32 | uint32_t(range.column1) << 16 | range.column2) *
                               0xC2B2AE3D27D4EB4Fu;
  KeptReference& kept = references_[corners >> (64 - kReferenceBits)];
  if (!kept.value.isReference() || kept.range != range) {
    if (kept.value.isReference()) {
      if (replacedCount_ == replaced_.size()) {
        for (Value& value : replaced_) value = Value();
        replacedCount_ = 0;
      }
      replaced_[replacedCount_++] = std::move(kept.value);
    }
    kept = {range, Value::reference(range)};
  }
  return kept.value;
}

bool FormulaShapes::reuse(HostCore& core, const std::string& text, Sheet& sheet, Formula& formula) {
  tokenKey_.clear();
  leaves_.numbers.clear();
  leaves_.cells.clear();
  leaves_.ranges.clear();
  const uint32_t sheetId = sheet.id();
  tokenKey_.append(reinterpret_cast<const char*>(&sheetId), sizeof sheetId);
  if (!formulaTokens(text, tokenKey_, leaves_.numbers, leaves_.cells, leaves_.ranges)) {
    tokenKey_.clear();
    return false;
  }
  const auto found = byTokens_.find(tokenKey_);
  return found != byTokens_.end() && apply(core, *found->second, sheet, formula);
}

bool FormulaShapes::reuse(HostCore& core, const Ast& ast, Sheet& sheet, Formula& formula) {
  if (!describe(ast, sheet, leaves_)) {
    key_.clear();
    return false;
  }
  const auto found = shapes_.find(key_);
  if (found == shapes_.end() || !found->second.usable || !apply(core, found->second, sheet, formula)) return false;
  if (!tokenKey_.empty()) byTokens_.emplace(tokenKey_, &found->second);
  return true;
}

bool FormulaShapes::apply(HostCore& core, const Shape& shape, Sheet& sheet, Formula& formula) {
  if (shape.fixedNumbers &&
      !std::equal(leaves_.numbers.begin(), leaves_.numbers.end(), shape.fixedNumbers->begin(),
                  shape.fixedNumbers->end(), [](double a, double b) { return bitsOf(a) == bitsOf(b); }))
    return false;
  // Written in place: nothing after this refuses the formula.
  Program& program = formula.program;
  program = shape.program;
  // The cells' slots in the order the compiler asks for them (a new cell gets the next free slot).
  slots_.assign(leaves_.cells.size(), 0);
  for (const Patch& p : shape.codeCells) {
    uint32_t& slot = slots_[p.leaf];
    if (!slot) slot = core.ensureSlot(sheet, leaves_.cells[p.leaf].first, leaves_.cells[p.leaf].second);
    program.code[p.at].operand = slot;
  }
  // Then those the numeric code asks for itself (cells passed as references, and the cells of the ranges it
  // lists), in its order.
  auto listed = shape.listedCells.begin();
  const auto listUpTo = [&](uint32_t at) {
    for (; listed != shape.listedCells.end() && listed->at < at; ++listed) {
      const RangeRef& range = leaves_.ranges[listed->range];
      program.numeric[listed->at].slot =
          core.ensureSlot(sheet, range.row1 + listed->row, uint16_t(range.column1 + listed->column));
    }
  };
  for (const Patch& p : shape.numericCells) {
    listUpTo(p.at);
    uint32_t& slot = slots_[p.leaf];
    if (!slot) slot = core.ensureSlot(sheet, leaves_.cells[p.leaf].first, leaves_.cells[p.leaf].second);
    program.numeric[p.at].slot = slot;
  }
  listUpTo(UINT32_MAX);
  for (const Patch& p : shape.numbers) program.numbers[p.at] = leaves_.numbers[p.leaf];
  for (const Patch& p : shape.constants) program.constants[p.at] = reference(cellRange(sheet, p.leaf));
  for (const Patch& p : shape.rangeConstants) program.constants[p.at] = reference(areaRange(sheet, p.leaf));
  for (const Patch& p : shape.numericNumbers) {
    const double number = leaves_.numbers[p.leaf];
    program.numeric[p.at].number = p.negated ? -number : number;
  }
  formula.precedentSlots.reserve(shape.precedents.size());
  formula.precedentRanges.reserve(shape.precedentRanges.size());
  for (uint8_t leaf : shape.precedents) formula.precedentSlots.push_back(slots_[leaf]);
  for (const Reference& r : shape.precedentRanges)
    formula.precedentRanges.push_back(r.range ? areaRange(sheet, r.leaf) : cellRange(sheet, r.leaf));
  formula.functionNames = shape.functionNames;
  return true;
}

void FormulaShapes::keep(HostCore& core, Sheet& sheet, const Formula& formula) {
  if (key_.empty()) return;
  Shape& shape = shapes_[key_];
  if (shape.usable || shape.refusals >= kMostRefusals) return;
  const Program& program = formula.program;
  auto refuse = [&shape] {
    ++shape.refusals;
    shape.codeCells.clear();
    shape.numbers.clear();
    shape.numericCells.clear();
    shape.numericNumbers.clear();
    shape.precedents.clear();
    shape.listedCells.clear();
    shape.constants.clear();
    shape.rangeConstants.clear();
    shape.precedentRanges.clear();
    shape.fixedNumbers.reset();
  };
  if (program.call || program.unresolvedSheet) return refuse();
  // Every cell with a slot: a slot in the code is then the formula's cell that has it.
  std::vector<uint32_t> slots;
  for (const auto& [row, column] : leaves_.cells) {
    if (!core.cell(sheet, row, column)) return refuse();
    slots.push_back(core.ensureSlot(sheet, row, column));  // the slot the compiler gave it
  }
  // The numbers as the lexer reads them (never negative); a number in the code is then the formula's
  // whose bits it has, or the negation of one. Of the numbers the compiler writes itself, SUM's zero is
  // the only one a shape may hold (a percentage's hundred and texts are refused): a formula with SUM and a
  // 0 of its own is refused (the two would be taken for one). A boolean read as a number is taken for one of
  // the formula's only where the numbers are fixed (below).
  bool sums = false;
  for (const Instr& instr : program.code)
    sums = sums || (instr.op == Op::CallFast && FastFunction(instr.flags) == FastFunction::Sum);
  for (double number : leaves_.numbers)
    if (std::signbit(number) || !std::isfinite(number) || (sums && bitsOf(number) == 0)) return refuse();
  // A reference: one of the formula's cells (a cell passed as a reference), or one of its ranges.
  const auto referenceOf = [this, &sheet](const RangeRef& range) -> std::optional<Reference> {
    if (range.sheet != sheet.id()) return std::nullopt;
    RangeRef area = range;
    area.sheet = 0;
    for (size_t leaf = 0; leaf < leaves_.ranges.size(); ++leaf)
      if (leaves_.ranges[leaf] == area) return Reference{uint8_t(leaf), true};
    if (!range.isCell()) return std::nullopt;
    for (size_t leaf = 0; leaf < leaves_.cells.size(); ++leaf)
      if (leaves_.cells[leaf] == std::pair(range.row1, range.column1)) return Reference{uint8_t(leaf), false};
    return std::nullopt;
  };
  bool fixed = booleans_;  // the numbers steer the code
  for (size_t at = 0; at < program.constants.size(); ++at) {
    const Value& constant = program.constants[at];
    if (constant.isBoolean()) continue;  // part of the shape: it stays
    if (!constant.isReference() || constant.areas().size() != 1) return refuse();
    const std::optional<Reference> r = referenceOf(constant.areas().front());
    if (!r) return refuse();
    (r->range ? shape.rangeConstants : shape.constants).push_back({uint32_t(at), r->leaf});
  }
  for (const RangeRef& range : formula.precedentRanges) {
    const std::optional<Reference> r = referenceOf(range);
    if (!r) return refuse();
    shape.precedentRanges.push_back(*r);
  }
  // The ranges' cells that have slots, by slot (the compiler asked for every cell its code lists): none may lie
  // in two ranges (its place would be ambiguous). The compiler asks for a range's cells only as its numeric
  // code lists them: code it left unfinished may have asked for cells it does not list.
  if (!leaves_.ranges.empty() && program.numeric.empty()) return refuse();
  constexpr uint32_t kMostListedCells = 64;  // the compiler lists no larger range
  struct Place {
    uint8_t range;
    uint32_t row;
    uint16_t column;
  };
  std::unordered_map<uint32_t, Place> places;
  for (size_t leaf = 0; leaf < leaves_.ranges.size(); ++leaf) {
    const RangeRef& range = leaves_.ranges[leaf];
    if (range.rows() * range.columns() > kMostListedCells) return refuse();
    for (uint32_t row = range.row1; row <= range.row2; ++row)
      for (uint32_t column = range.column1; column <= range.column2; ++column) {
        if (!core.cell(sheet, row, uint16_t(column))) continue;
        const uint32_t slot = core.ensureSlot(sheet, row, uint16_t(column));
        if (!places.emplace(slot, Place{uint8_t(leaf), row - range.row1, uint16_t(column - range.column1)}).second)
          return refuse();
      }
  }
  const auto cellLeaf = [&slots](uint32_t slot) {
    for (size_t leaf = 0; leaf < slots.size(); ++leaf)
      if (slots[leaf] == slot) return int(leaf);
    return -1;
  };
  const auto numberLeaf = [this](double number) {
    for (size_t leaf = 0; leaf < leaves_.numbers.size(); ++leaf)
      if (bitsOf(leaves_.numbers[leaf]) == bitsOf(number)) return int(leaf);
    return -1;
  };
  // The cells whose slots the compiler asked for (the general code's, then the numeric code's): the cell of a
  // reference that no code reads may have no slot, and reuse makes none for it.
  std::vector<bool> asked(slots.size(), false);
  for (size_t at = 0; at < program.code.size(); ++at) {
    const Instr& instr = program.code[at];
    if (!servesShapes(instr.op)) return refuse();
    if (instr.op != Op::Cell) continue;
    const int leaf = cellLeaf(instr.operand);
    if (leaf < 0) return refuse();
    asked[size_t(leaf)] = true;
    shape.codeCells.push_back({uint32_t(at), uint8_t(leaf)});
  }
  for (size_t at = 0; at < program.numbers.size(); ++at) {
    const int leaf = numberLeaf(program.numbers[at]);
    if (leaf < 0) return refuse();
    shape.numbers.push_back({uint32_t(at), uint8_t(leaf)});
  }
  for (size_t at = 0; at < program.numeric.size(); ++at) {
    const NumericInstr& instr = program.numeric[at];
    const bool lookup = instr.op == NumericOp::VLookup || instr.op == NumericOp::Match || instr.op == NumericOp::Index;
    if (instr.op == NumericOp::SumCells || instr.op == NumericOp::Npv || lookup) {
      // Its count is its range's size, the listed cells follow; a lookup's column and kind of match are
      // numbers of the formula.
      fixed = fixed || lookup;
      if (at + 1 >= program.numeric.size()) return refuse();
      const uint32_t length = listLength(&instr);
      if ((!lookup && bitsOf(instr.number) != 0) || at + length >= program.numeric.size()) return refuse();
      for (uint32_t k = 1; k <= length; ++k) {
        const NumericInstr& data = program.numeric[at + k];
        const auto place = places.find(data.slot);
        if (data.op != NumericOp::Data || bitsOf(data.number) != 0 || place == places.end()) return refuse();
        shape.listedCells.push_back({uint32_t(at + k), place->second.range, place->second.row, place->second.column});
      }
      at += length;
      continue;
    }
    const Fields fields = fieldsOf(instr.op);
    if (fields == Fields::Refused) return refuse();
    if (fields == Fields::Cell || fields == Fields::CellAndNumber) {
      const int leaf = cellLeaf(instr.slot);
      if (leaf < 0) return refuse();
      asked[size_t(leaf)] = true;
      shape.numericCells.push_back({uint32_t(at), uint8_t(leaf)});
    } else if (instr.op == NumericOp::Data && instr.slot != 0) {
      return refuse();
    }
    if (fields == Fields::Number || fields == Fields::CellAndNumber) {
      const int leaf = numberLeaf(instr.number), negated = numberLeaf(-instr.number);
      if (leaf < 0 && negated < 0) return refuse();
      shape.numericNumbers.push_back({uint32_t(at), uint8_t(leaf >= 0 ? leaf : negated), leaf < 0});
    } else if (bitsOf(instr.number) != 0) {
      return refuse();
    }
  }
  for (uint32_t slot : formula.precedentSlots) {
    const int leaf = cellLeaf(slot);
    if (leaf < 0 || !asked[size_t(leaf)]) return refuse();
    shape.precedents.push_back(uint8_t(leaf));
  }
  // A cell that only a reference names, whose slot the compiler asked for in code it then left out, or
  // not at all: reuse could not tell whether to make its slot.
  if (std::find(asked.begin(), asked.end(), false) != asked.end()) return refuse();
  if (fixed) shape.fixedNumbers = leaves_.numbers;
  shape.program = program;
  shape.functionNames = formula.functionNames;
  shape.usable = true;
  if (!tokenKey_.empty()) byTokens_.emplace(tokenKey_, &shape);
}

}  // namespace vexa::host
