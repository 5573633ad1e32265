// The parsed form of a formula: a tree of nodes kept in one vector. References hold absolute positions
// plus their relative/absolute flags, so the tree can be written again in A1 or R1C1 form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/host/address.h"
#include "vexa/host/value.h"

namespace vexa::host {

// clang-format off
enum class Operator : uint8_t {
  Range, Intersect, Union,                  // reference operators
  Negate, Plus, Percent,                    // unary
  Power, Multiply, Divide, Add, Subtract,   // arithmetic
  Concat, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual
};
// clang-format on

struct RefEnd {
  uint32_t row = 0;
  uint16_t column = 0;
  bool rowAbsolute = false;
  bool columnAbsolute = false;
  // The column letters written in lower case, bit k for the k-th letter ("aB": bit 0), every bit for "r"/"c" in
  // R1C1: kept through a change of style, so that a formula converted is written in its author's case.
  uint8_t lowerLetters = 0;
};

struct ParsedRef {
  enum class Kind : uint8_t { Cell, Area, Columns, Rows, Invalid };  // Invalid: #REF!
  Kind kind = Kind::Cell;
  std::string book;       // "[Book1.xlsx]" without brackets; empty for the formula's own book
  std::string sheet;      // empty for the formula's own sheet
  std::string lastSheet;  // the last sheet of a 3-D reference (Jan:Dec!B2); empty otherwise
  RefEnd first, last;
};

struct AstNode {
  // clang-format off
  enum class Kind : uint8_t {
    Number, Text, Boolean, Error, Array, Reference, Name, Function, Unary, Binary, Missing, Paren, Union
  };
  // clang-format on
  Kind kind = Kind::Missing;
  Operator op = Operator::Add;
  double number = 0;
  bool boolean = false;
  ErrorCode error = ErrorCode::NA;
  std::string text;       // text constant, name, or function name as written
  std::string qualifier;  // a name's "Sheet1" or "Book1.xlsx" prefix
  ParsedRef ref;
  Value array;  // array constant
  // The node's operands or arguments: Ast::childIndex[firstChild, firstChild + childCount).
  uint32_t firstChild = 0;
  uint32_t childCount = 0;
};

struct Ast {
  std::vector<AstNode> nodes;
  // Every node's children, one node's after another: a list of its own per node was an allocation each.
  std::vector<uint32_t> childIndex;
  uint32_t root = 0;

  std::span<const uint32_t> children(const AstNode& node) const {
    return {childIndex.data() + node.firstChild, node.childCount};
  }

  Ast() = default;
  Ast(const Ast&) = default;
  Ast(Ast&&) = default;
  Ast& operator=(const Ast&) = default;
  Ast& operator=(Ast&&) = default;
  // Leaves its node storage to the next parse on this thread: a book's load parses one formula after another,
  // and a fresh block of a few kilobytes for each was a large share of the parse.
  ~Ast();
};

// Parses formula text (the leading "=" optional). Relative R1C1 references are taken against (baseRow,
// baseColumn). Throws FormulaError.
Ast parseFormula(std::string_view text, const FormulaSyntax& syntax, uint32_t baseRow, uint16_t baseColumn);

// The area of a range of the formula's own sheet, corners in order (the sheet left 0), as the compiler takes
// it; false for any other reference (a single cell, other sheets, entire rows or columns).
bool ownArea(const ParsedRef& ref, RangeRef& area);

// The shape of an English A1 formula's tokens: one entry per token in `key` (its kind, whether spaces stand
// before it, its operator or function name, a boolean's value, for a number or a single cell of the formula's own sheet
// the index of that number or cell among the formula's distinct ones, which go to `numbers` and `cells` in their order,
// and for a range of its own sheet (ownArea) its index among the distinct ones in `ranges` and its size). Formulas of
// one key parse to trees of one shape, their numbers, cells and ranges in the same order. False for a formula with any
// other token (texts, names, errors, other sheets, arrays) or text the lexer refuses.
bool formulaTokens(const std::string& text, std::string& key, std::vector<double>& numbers,
                   std::vector<std::pair<uint32_t, uint16_t>>& cells, std::vector<RangeRef>& ranges);

// Writes a parsed formula with a leading "=".

std::string writeFormula(const Ast& ast, const FormulaSyntax& syntax, uint32_t baseRow, uint16_t baseColumn);

// A reference as a formula writes it, its book and sheets quoted where they need quotes.
std::string writeReference(const ParsedRef& ref, const FormulaSyntax& syntax, uint32_t baseRow, uint16_t baseColumn);

// The formula (the leading "=" optional) in another syntax as its author wrote it: only what the two syntaxes write
// differently changes (references between A1 and R1C1, list, decimal and array separators); blanks, line breaks,
// quoted sheet names, number forms and letter case stay. With a reference type every reference is given that kind.
// Throws FormulaError for text that cannot be parsed.
std::string rewriteFormula(std::string_view text, const FormulaSyntax& from, const FormulaSyntax& to, uint32_t baseRow,
                           uint16_t baseColumn, std::optional<ReferenceType> referenceType = std::nullopt);

// Writes a sheet or book name, quoted when it needs quotes.
std::string quoteSheetPrefix(std::string_view book, std::string_view sheet);

// Writes a number as formula text: the shortest text that reads back to the same number.
std::string numberLiteral(double value, char decimalSeparator);

}  // namespace vexa::host
