// The compiled form of a formula: flat postfix code over a value stack. Cell references that are used as
// values are resolved to cell slots; ranges are Reference constants; numbers sit in their own table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/host/functions.h"
#include "vexa/host/value.h"

namespace vexa::host {

// clang-format off
enum class Op : uint8_t {
  Number,    // push numbers[operand]
  Constant,  // push constants[operand] (texts, errors, arrays, references)
  Cell,      // push the value of cell slot `operand`
  Missing,   // push an omitted argument
  Negate, Percent,
  Add, Subtract, Multiply, Divide, Power, Concat,
  Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
  Range, Intersect, Union,  // `count` operands for Union
  Call,                     // function `operand` with `count` arguments
  // IF, IFERROR and CHOOSE evaluate only the argument they return, as Excel does: `Pick` (site `flags`,
  // choice rule `operand`) decides from the first argument on the stack which one that is; the code of
  // each later argument starts with `Guard` (site `flags`, argument `count`), which pushes an omitted
  // argument instead and jumps to instruction `operand` when the argument is not taken.
  Pick,
  Guard,
  // A built-in function with a fast path over numbers (kind `flags`, see FastFunction), which falls back to
  // calling function `operand` with `count` arguments.
  CallFast,
  Result,                   // end of code
};
// clang-format on

// clang-format off
enum class FastFunction : uint8_t {
  Sum, Min, Max, Abs, Exp, Ln, Npv, If, IfError, And, Or, VLookup, Match, SumProduct
};
// clang-format on

enum class PickRule : uint32_t { If, IfError, Choose };
// Lazy call sites per formula; a formula with more evaluates the rest of its IFs eagerly.
inline constexpr uint32_t kMaxLazySites = 64;

// Instruction flag: the operands are evaluated as arrays (array formula or array argument).
inline constexpr uint8_t kArrayMode = 1;

struct Instr {
  Op op;
  uint8_t flags = 0;
  uint16_t count = 0;
  uint32_t operand = 0;
};
static_assert(sizeof(Instr) == 8);

// A second form of purely arithmetic formulas (numbers, cells, + - * / ^ %, unary minus, comparisons, IF,
// AND, OR, MIN, MAX, ABS, EXP, LN, SUM and NPV of a small range, VLOOKUP, HLOOKUP, MATCH and INDEX over a
// small table, CHOOSE, FV, PV, PMT, NPV of values, ROUND, ROUNDDOWN, ROUNDUP, MOD, INT, NOT) over doubles: an
// operand that is a cell or a number is folded into the operator that uses it; the cells of a range follow
// the operation that reads them. It runs only while every cell read holds a number (or nothing) and no error
// arises; otherwise the general code runs.
// clang-format off
enum class NumericOp : uint8_t {
  Cell, Number,                           // push
  Numbers,              // push the `slot` numbers of this operation and of the Data that follow
  Add, Subtract, Multiply, Divide, Power, // on the two top values
  AddCell, SubtractCell, MultiplyCell, DivideCell, PowerCell,            // top op cell
  AddNumber, SubtractNumber, MultiplyNumber, DivideNumber, PowerNumber,  // top op number
  NumberTimesCell,                        // push number * cell
  AddProduct, SubtractProduct,            // top op (number * cell)
  Negate,
  CellNumber,           // push a cell passed as a reference: a number, else the general code
  Min, Max,             // of the top `slot` values
  Abs, Exp, Ln,         // of the top value
  Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,  // 1 or 0 for the two top values
  And, Or,              // 1 or 0 for the top `slot` values
  SumCells,             // push the sum of the `slot` cells that follow (empty cells add nothing)
  // NPV at the rate on top over the `slot` cells that follow; the cells' numbers are Data.
  Npv,
  // The top value looked up in the `slot` key cells that follow (ascending when `number` is 1, exact when
  // 0): VLOOKUP (and HLOOKUP) then gives the value cell at the key's place (the `slot` cells after the keys),
  // MATCH the 1-based position.
  VLookup, Match,
  Index,                // the cell of the `slot` cells that follow at the position on top
  // SUMPRODUCT of `number` ranges of `slot` cells each, which follow one range after another: push the sum
  // of the products of each place, as the function sums them.
  SumProduct,
  // Worksheet functions of the top `slot` values (numeric_kernels.h): FV, PV and PMT of 3 to 5, NPV of its rate
  // and the values after it, ROUND, ROUNDDOWN, ROUNDUP and MOD of 2, INT and NOT (1 or 0) of 1.
  Fv, Pv, Pmt, NpvOf, Round, RoundDown, RoundUp, Mod, Int, Not,
  // CHOOSE: of the `slot` values on top, the one at the position below them (truncated, from 1). Every one
  // of them was evaluated: none calls out, and any that gives up leaves the formula to the general code.
  Choose,
  // A cell (`slot`) compared with a text (HostCore::numericText `number`) by = or <>: 1 or 0; LEN of the
  // text a cell holds. Anything that the comparison would give as an error, and LEN of anything but a text,
  // gives up.
  TextEqual, TextNotEqual, TextLength,
  // The formula's prepared call (Program::call) with the top `slot` values as its arguments: its result,
  // whatever it is, is the formula's value. Only in a chain, as the formula's last operation.
  CallPrepared,
  // The same call inside a larger formula (the instruction Program::callAt of its code): a number result
  // replaces the arguments on top; with anything else the general code evaluates the formula, taking this
  // result instead of calling again. Only in a chain.
  CallInner,
  Data,                 // a cell `slot` of the operation before; never run
  // In a chain, in place of the Data of SumCells, Npv, VLookup, Match, Index or SumProduct: the same cells as the Data
  // that start `slot` instructions back (another formula's range); never run.
  Shared,
  JumpIfZero,           // pop; when 0, jump `slot` instructions ahead
  Jump,                 // jump `slot` instructions ahead
  // IFERROR(LN(x), ...): LN of the top value; when it is a number at most 0 (LN's error), pop it and jump
  // `slot` instructions ahead, to IFERROR's second argument.
  LnOrJump,
  // A comparison of the two top values fused with the JumpIfZero after it: pop both; unless the comparison
  // holds, jump `slot` instructions ahead.
  JumpUnlessEqual, JumpUnlessNotEqual, JumpUnlessLess, JumpUnlessLessEqual, JumpUnlessGreater,
  JumpUnlessGreaterEqual,
  Result,
  // The end of a formula whose value is the text numbered by the top value (HostCore::numericText): in a
  // chain alone, where it becomes StoreText.
  ResultText,
  // A calculation chain's code is its formulas' code one after another: each formula's Result becomes a
  // Store of the top value into cell `slot` (ResultText a StoreText of that text), a formula without this
  // form is a General step (the general code evaluates it), and End ends the chain.
  Store, StoreText, General, End,
};
// clang-format on

struct NumericInstr {
  NumericOp op;
  uint32_t slot = 0;
  double number = 0;
};

// The cells a range operation (SumCells, Npv, VLookup, Match, Index, SumProduct) reads: its Data, or those it shares.
inline const NumericInstr* listedCells(const NumericInstr* op) {
  return op[1].op == NumericOp::Shared ? op + 1 - op[1].slot : op + 1;
}
// How many instructions follow a range operation before the next operation.
inline uint32_t listLength(const NumericInstr* op) {
  if (op[1].op == NumericOp::Shared) return 1;
  if (op->op == NumericOp::SumProduct) return uint32_t(op->number) * op->slot;
  return op->op == NumericOp::VLookup ? 2 * op->slot : op->slot;
}

// Programs deeper than this keep to the general code.
inline constexpr uint32_t kMaxNumericStack = 32;

// One of a program's lists, which lie in the program's one block.
template <typename T>
class ProgramList {
 public:
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T& back() const { return data_[size_ - 1]; }

 private:
  friend struct Program;
  T* data_ = nullptr;
  uint32_t size_ = 0;
};

// The lists of a program as the compiler builds them.
struct ProgramParts {
  std::vector<Instr> code;
  std::vector<NumericInstr> numeric;  // empty unless the formula is purely arithmetic
  std::vector<double> numbers;
  std::vector<Value> constants;
  uint32_t maxStack = 0;
  bool isVolatile = false;
  // The call site of a formula that calls a function with prepared calls over numbers and cells (one such
  // call per formula), and that call's instruction in `code`.
  std::shared_ptr<PreparedCall> call;
  uint32_t callAt = 0;
  // A reference named a sheet or workbook that was not open: a new sheet may resolve it.
  bool unresolvedSheet = false;
};

// A compiled program: its lists in one block of its own (a book's load copies a program for each formula of a
// shape, and a block for each list was most of that).
struct Program {
  ProgramList<Instr> code;
  ProgramList<NumericInstr> numeric;  // empty unless the formula is purely arithmetic
  ProgramList<double> numbers;
  ProgramList<Value> constants;
  uint32_t maxStack = 0;
  bool isVolatile = false;
  std::shared_ptr<PreparedCall> call;  // as ProgramParts::call
  uint32_t callAt = 0;
  bool unresolvedSheet = false;

  Program() = default;
  explicit Program(ProgramParts&& parts);
  Program(const Program& other);
  Program(Program&& other) noexcept;
  Program& operator=(const Program& other);
  Program& operator=(Program&& other) noexcept;
  ~Program();

 private:
  // The block for lists of these sizes, the lists pointed into it (their elements not yet made); then the
  // constants, numeric code, numbers and code one after another.
  void allocate(size_t code, size_t numeric, size_t numbers, size_t constants);
  // The constants of the block made from `first` on (as many as the list holds); on a throw, released.
  template <typename From>
  void makeConstants(From first);
  void release();
  std::byte* block_ = nullptr;
};

}  // namespace vexa::host
