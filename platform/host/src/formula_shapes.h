// Formulas of one shape while a book loads: the same operators, functions and nesting, the same cells and
// numbers repeated at the same places, differing only in which cells and numbers they are (a model's rows
// of "0.3*B4+0.5*C9+0.2*$A$7+1", its fills). The first formula of a shape is compiled; each later one takes
// that code with its own cells and numbers put in, where the compiler's every choice depends on the shape
// alone: numbers, single cells and ranges of the formula's own sheet (a range's size is part of the shape),
// booleans, operators and built-in functions, SUM, NPV and the lookups over a range (a formula with a
// lookup or a boolean, whose numbers may steer the code, only where its numbers are the first one's too); no
// texts, names, percentages or prepared calls. The code is the very code the compiler would make.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host_core.h"

namespace vexa::host {

class FormulaShapes {
 public:
  // `formula`'s program, precedents and function names from an earlier formula whose text has the tokens
  // of `text` (see formulaTokens), without a parse; false when none was kept. Then, after the parse, from an
  // earlier formula of `ast`'s shape (which `text` then joins); false when no formula of that shape was kept.
  bool reuse(HostCore& core, const std::string& text, Sheet& sheet, Formula& formula);
  bool reuse(HostCore& core, const Ast& ast, Sheet& sheet, Formula& formula);
  // Keeps `formula`, just compiled from the tree that reuse was last given and did not serve, for the later
  // formulas of its shape when its code can serve them.
  void keep(HostCore& core, Sheet& sheet, const Formula& formula);

 private:
  // A formula's numbers and cells, one entry per distinct one (by value's bits, by place), in the order
  // they first stand in the tree.
  struct Leaves {
    std::vector<double> numbers;
    std::vector<std::pair<uint32_t, uint16_t>> cells;  // row, column
    std::vector<RangeRef> ranges;                      // their sheet left 0
  };
  // Where the kept code holds a number or a cell: the index of that number or cell in Leaves.
  struct Patch {
    uint32_t at;           // the instruction
    uint8_t leaf;          // of Leaves::numbers or Leaves::cells
    bool negated = false;  // the number's negation (a minus sign written before it)
  };
  // A cell of a range that the numeric code lists (the Data after SumCells or Npv): its place in the range.
  struct ListedCell {
    uint32_t at;
    uint8_t range;  // of Leaves::ranges
    uint32_t row;
    uint16_t column;
  };
  // A reference the formula passes or reads: one of its cells, or one of its ranges.
  struct Reference {
    uint8_t leaf;
    bool range;
  };
  struct Shape {
    Program program;
    FunctionNames functionNames;
    std::vector<Patch> codeCells, numbers, numericCells, numericNumbers;
    std::vector<ListedCell> listedCells;     // in the numeric code's order, among numericCells
    std::vector<Patch> constants;            // references to one of the formula's cells
    std::vector<Patch> rangeConstants;       // references to one of its ranges
    std::vector<uint8_t> precedents;         // of Leaves::cells, in the formula's order of precedent cells
    std::vector<Reference> precedentRanges;  // in the order of its precedent references
    // A lookup's column or kind of match, or a boolean read as a number, steer the code: the numbers of the
    // formula kept, which a formula must have to be served.
    std::optional<std::vector<double>> fixedNumbers;
    bool usable = false;
    int refusals = 0;  // formulas of the shape whose code could not serve (a zero among the numbers, ...)
  };

  // The shape's key and the formula's leaves; false for a formula outside what shapes cover.
  bool describe(const Ast& ast, const Sheet& sheet, Leaves& leaves);
  // False, changing nothing, when the formula's numbers cannot take the shape's code.
  bool apply(HostCore& core, const Shape& shape, Sheet& sheet, Formula& formula);
  // The range of the formula's cell `leaf`, and of its range `leaf`.
  RangeRef cellRange(const Sheet& sheet, uint8_t leaf) const;
  RangeRef areaRange(const Sheet& sheet, uint8_t leaf) const;
  // A reference to `range`, shared with the formulas just before that passed the same one.
  const Value& reference(const RangeRef& range);

  std::unordered_map<std::string, Shape> shapes_;
  std::unordered_map<std::string, const Shape*> byTokens_;  // of shapes_, by the tokens of their formulas
  std::string key_;        // describe's key, kept for keep() after a reuse that found nothing
  bool booleans_ = false;  // describe's formula holds a boolean
  std::string tokenKey_;   // the last formula's tokens (empty when they are none of a shape's)
  Leaves leaves_;
  std::vector<uint32_t> slots_;  // reuse's slot of each of the formula's cells
  // The references made last, by a hash of their range: a model's formulas pass a few tables and fixed
  // cells over and over, whose blocks are then made once; a range of one formula's own only takes the place
  // of another (a table of every range passed grew with the book, and its look-ups missed the cache).
  struct KeptReference {
    RangeRef range;
    Value value;
  };
  static constexpr int kReferenceBits = 12;
  std::array<KeptReference, size_t(1) << kReferenceBits> references_;
  // The references that others took the places of, released a batch at a time: the formulas that hold them
  // made them long ago, and a release one by one waited on each count's cache line.
  std::array<Value, 256> replaced_;
  size_t replacedCount_ = 0;
};

}  // namespace vexa::host
