// The evaluator: runs compiled code over a value stack. Numbers take the fast path without allocation;
// references, arrays and texts take the general path.
#include <algorithm>
#include <cmath>
#include <exception>

#include "host_core.h"
#include "numeric_kernels.h"
#include "text_util.h"
#include "value_ops.h"
#include "worksheet_math.h"

namespace vexa::host {

namespace {

// Counts a level for as long as run is active, also when an exception leaves it. run picks its
// value stack by this depth, so a missed decrement would shift later runs to another stack.
struct DepthGuard {
  uint32_t& depth;
  explicit DepthGuard(uint32_t& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

// Applies f element by element over arrays (a scalar or a 1-wide dimension repeats; past the end of a
// shorter array the element is #N/A).
template <typename F>
Value elementwise(const Value& a, const Value& b, F f) {
  // A scalar counts as 1x1. A 3x1 column with a 1x2 row gives 3x2, while a 3x1 with a 2x1 column
  // gives 3x1 whose last element sees #N/A on the shorter side.
  uint32_t ra = a.isArray() ? a.rows() : 1, ca = a.isArray() ? a.columns() : 1;
  uint32_t rb = b.isArray() ? b.rows() : 1, cb = b.isArray() ? b.columns() : 1;
  uint32_t rows = std::max(ra, rb), columns = std::max(ca, cb);
  auto element = [](const Value& v, uint32_t r, uint32_t c, uint32_t vr, uint32_t vc) -> Value {
    if (!v.isArray()) return v;
    if (vr == 1) r = 0;
    if (vc == 1) c = 0;
    if (r >= vr || c >= vc) return Value(ErrorCode::NA);
    return v.at(r, c);
  };
  std::vector<Value> out;
  out.reserve(size_t(rows) * columns);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) {
      out.push_back(f(element(a, r, c, ra, ca), element(b, r, c, rb, cb)));
    }
  return Value::array(rows, columns, std::move(out));
}

}  // namespace

// Rows are counted from 0 inside and from 1 in the text, so row 4 in the first column reads A5. An
// unknown sheet id leaves the prefix out.
std::string HostCore::cellName(uint32_t sheetId, uint32_t row, uint16_t column) const {
  const Sheet* sheet = sheetById(sheetId);
  std::string prefix = sheet ? quoteSheetPrefix({}, sheet->name()) + "!" : std::string();
  return prefix + columnLetters(column) + std::to_string(row + 1);
}

// Reduces a reference to one value by implicit intersection: a one-column range gives the cell in
// the caller's row, a one-row range the cell in the caller's column. A caller beside neither, or a
// reference of several areas, gives #VALUE!.
Value HostCore::scalar(const Value& value, const CellAddress& caller) const {
  if (!value.isReference()) return value;
  const auto& areas = value.areas();
  if (areas.size() != 1) return Value(ErrorCode::Value);
  const RangeRef& a = areas.front();
  if (a.isCell()) return cellValue(a.sheet, a.row1, a.column1);
  if (a.column1 == a.column2 && caller.row >= a.row1 && caller.row <= a.row2)
    return cellValue(a.sheet, caller.row, a.column1);
  if (a.row1 == a.row2 && caller.column >= a.column1 && caller.column <= a.column2)
    return cellValue(a.sheet, a.row1, caller.column);
  return Value(ErrorCode::Value);
}

// Copies the cells of a one-area reference into an array, row by row. Other values pass through
// unchanged, so the result may still be a scalar.
Value HostCore::toArray(const Value& value) const {
  if (!value.isReference()) return value;
  const auto& areas = value.areas();
  if (areas.size() != 1) return Value(ErrorCode::Value);
  const RangeRef& a = areas.front();
  if (a.isCell()) return Value::array(1, 1, {cellValue(a.sheet, a.row1, a.column1)});
  const Sheet* sheet = sheetById(a.sheet);
  if (!sheet) return Value(ErrorCode::Ref);
  std::vector<Value> values;
  values.reserve(size_t(a.rows()) * a.columns());
  // The column counter is wider than the 16 bits of a column, so the loop ends even if the last
  // column is the highest 16-bit value.
  for (uint32_t r = a.row1; r <= a.row2; ++r)
    for (uint32_t c = a.column1; c <= a.column2; ++c) {
      // Slot 0 means there is no cell here. An empty value takes its place, because the array is
      // filled by position and a gap would shift what follows.
      uint32_t slot = sheet->slotAt(r, uint16_t(c));
      values.push_back(slot ? valueAt(slot) : Value());
    }
  return Value::array(a.rows(), a.columns(), std::move(values));
}

// Prepares an operand for calculation. A single cell is read as a scalar even in array mode, so
// toArray is reached just for larger ranges, and an omitted argument counts as empty.
Value HostCore::operand(const Value& value, bool arrayMode, const CellAddress& caller) const {
  if (value.isReference()) {
    if (value.areas().size() == 1 && value.areas().front().isCell()) {
      const RangeRef& a = value.areas().front();
      return cellValue(a.sheet, a.row1, a.column1);
    }
    return arrayMode ? toArray(value) : scalar(value, caller);
  }
  if (value.isMissing()) return Value();
  return value;
}

// The range and intersection operators work on the references themselves and read no cell. The
// other operators get values, and run element by element as soon as one side is an array.
Value HostCore::binary(const Instr& instr, const Value& a, const Value& b, const CellAddress& caller) {
  if (instr.op == Op::Range || instr.op == Op::Intersect) {
    // An error operand is passed on, the left one first; anything else that is no reference gives
    // #VALUE!.
    if (!a.isReference() || !b.isReference()) return a.isError() ? a : b.isError() ? b : Value(ErrorCode::Value);
    RangeRef x = a.areas().front(), y = b.areas().front();
    for (const RangeRef& r : a.areas())
      if (r.sheet != x.sheet) return Value(ErrorCode::Value);
    if (x.sheet != y.sheet) return Value(ErrorCode::Value);
    if (instr.op == Op::Range) {
      // The result is the smallest rectangle around the areas of both sides: A1:B2 with D5 gives
      // A1:D5.
      RangeRef box = x;
      for (const auto* areas : {&a.areas(), &b.areas()})
        for (const RangeRef& r : *areas) {
          box.row1 = std::min(box.row1, r.row1);
          box.row2 = std::max(box.row2, r.row2);
          box.column1 = std::min(box.column1, r.column1);
          box.column2 = std::max(box.column2, r.column2);
        }
      return Value::reference(box);
    }
    // The overlap takes the later start and the earlier end in each direction: A1:C3 with B2:D4
    // gives B2:C3. A start past its end means no overlap, which is #NULL!.
    RangeRef cut = x;
    cut.row1 = std::max(x.row1, y.row1);
    cut.row2 = std::min(x.row2, y.row2);
    cut.column1 = std::max(x.column1, y.column1);
    cut.column2 = std::min(x.column2, y.column2);
    if (cut.row1 > cut.row2 || cut.column1 > cut.column2) return Value(ErrorCode::Null);
    return Value::reference(cut);
  }
  bool arrayMode = instr.flags & kArrayMode;
  Value x = operand(a, arrayMode, caller), y = operand(b, arrayMode, caller);
  if (x.isArray() || y.isArray())
    return elementwise(x, y, [op = instr.op](const Value& p, const Value& q) { return scalarBinary(op, p, q); });
  return scalarBinary(instr.op, x, y);
}

Value HostCore::unary(const Instr& instr, const Value& a, const CellAddress& caller) {
  Value x = operand(a, instr.flags & kArrayMode, caller);
  // The second parameter is ignored; it lets the same function serve elementwise, where the empty
  // second operand counts as 1x1 and leaves the shape to x. Percent is the other case here, so 50
  // becomes 0.5.
  auto apply = [op = instr.op](const Value& v, const Value&) -> Value {
    double n;
    ErrorCode e;
    if (!toNumber(v, n, e)) return Value(e);
    return Value(op == Op::Negate ? -n : n / 100);
  };
  return x.isArray() ? elementwise(x, Value(), apply) : apply(x, Value());
}

// Calls a function with arguments in place on the caller's stack. If an argument of kind 'V' is an
// array, the function is called once per element and the results form an array; arguments of other
// kinds are handed over whole.
Value HostCore::callFunction(const Instr& instr, Value* args, const CellAddress& caller) {
  const FunctionSpec& spec = functions_[instr.operand];
  if (!spec.body) return Value(ErrorCode::Name);
  bool arrayMode = instr.flags & kArrayMode;
  CallContext context(*this, caller, arrayMode);
  bool lift = false;
  uint32_t rows = 1, columns = 1;
  for (uint32_t i = 0; i < instr.count; ++i) {
    // The last kind repeats for further arguments, so "RV" with four arguments reads R, V, V, V.
    // With no kinds given, every argument is a 'V'.
    char kind = spec.argKinds.empty() ? 'V' : spec.argKinds[std::min<size_t>(i, spec.argKinds.size() - 1)];
    if (kind != 'V') continue;
    // The argument is overwritten on the stack, so the calls below see the value and not the
    // reference.
    if (args[i].isReference()) args[i] = operand(args[i], arrayMode, caller);
    if (args[i].isArray()) {
      lift = true;
      rows = std::max(rows, args[i].rows());
      columns = std::max(columns, args[i].columns());
    }
  }
  try {
    if (!lift) return spec.body(context, std::span<const Value>(args, instr.count));
    std::vector<Value> out;
    out.reserve(size_t(rows) * columns);
    // Starts as a copy of the arguments. The loop replaces just the lifted ones, so the others
    // keep their value in every call.
    std::vector<Value> element(args, args + instr.count);
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < columns; ++c) {
        for (uint32_t i = 0; i < instr.count; ++i) {
          char kind = spec.argKinds.empty() ? 'V' : spec.argKinds[std::min<size_t>(i, spec.argKinds.size() - 1)];
          const Value& a = args[i];
          if (kind != 'V' || !a.isArray()) continue;
          // A single row or column repeats along the result; a shorter array gives #N/A past its
          // end.
          uint32_t ar = a.rows() == 1 ? 0 : r, ac = a.columns() == 1 ? 0 : c;
          element[i] = (ar < a.rows() && ac < a.columns()) ? a.at(ar, ac) : Value(ErrorCode::NA);
        }
        Value v = spec.body(context, element);
        // Each element can hold one value, so an array result counts by its top left element. It
        // is copied out first, as v is overwritten in the same statement.
        if (v.isArray()) v = Value(v.at(0, 0));
        if (v.isReference()) v = scalar(v, caller);
        out.push_back(std::move(v));
      }
    return Value::array(rows, columns, std::move(out));
  } catch (const std::exception&) {
    // A failing function gives an error value; it never stops the recalculation.
    return Value(ErrorCode::Value);
  }
}

// Gives a text the number by which numeric code refers to it. The number is the list's size before
// the text is appended, so map and list must grow together and entries must keep their places.
uint32_t HostCore::numericText(const Value& text) {
  const auto [at, added] = numericTextNumbers_.try_emplace(std::string(text.text()), uint32_t(numericTexts_.size()));
  if (added) numericTexts_.push_back(text);
  return at->second;
}

double HostCore::cellText(const NumericInstr& op) const {
  // The cell's value as valueAt gives it, without copying a text.
  const double x = numbers_[op.slot];
  // This value counts only while x is a NaN tag. Once x is a real number it is the cell's content,
  // and the value held here may be older.
  const Value& held = cells_[op.slot].value;
  if (op.op == NumericOp::TextLength)
    return x != x && held.isText() ? double(unitCount(held.text())) : numeric::kGiveUp;
  // An error in the cell has to become the formula's result, so it is left to the general code and
  // not compared.
  if (x != x && held.isError()) return numeric::kGiveUp;
  // The instruction's number field carries the index of the text here, not a number to calculate
  // with.
  const Value& text = numericTexts_[size_t(op.number)];
  // A label stored from the same text (a formula's branch) is that text.
  const int order = x == x ? compareValues(Value(x), text) : held.sharesWith(text) ? 0 : compareValues(held, text);
  // The result is 1 when the finding and the operation agree: equal content under TextEqual, or
  // different content under its opposite.
  return (order == 0) == (op.op == NumericOp::TextEqual) ? 1 : 0;
}

// Entry point for native code, which holds just the context. The owner must be the HostCore whose
// slots the instruction names.
double HostCore::nativeCellText(NativeContext* context, const NumericInstr* op) {
  return static_cast<const HostCore*>(context->owner)->cellText(*op);
}

// The text arrives as its index in numericTexts_, carried in a double because numeric code has no
// other type. The index goes into the low 32 bits of the tag.
void HostCore::storeText(uint32_t slot, double text) {
  // A cell tagged with the text holds it. The cell's value is its own only while its number says "other" or
  // tags a text (a number stored since is in numbers_ alone); the tag then replaces "other".
  const uint64_t tag = plain_number::kText | uint32_t(text);
  // The cell holds this very text already, so a repeated calculation ends here without touching
  // its value.
  if (plain_number::is(numbers_[slot], tag)) return;
  const Value& value = numericTexts_[size_t(text)];
  if (!plain_number::is(numbers_[slot], plain_number::kOther) || !cells_[slot].value.sharesWith(value))
    setCellValue(slot, value);
  // bit_cast keeps the tag's bits; an ordinary conversion would store its numeric value instead.
  numbers_[slot] = std::bit_cast<double>(tag);
}

// Counterpart of nativeCellText for storing. The owner is cast to a changeable HostCore, since the
// cell is written.
void HostCore::nativeStoreText(NativeContext* context, uint32_t slot, double text) {
  static_cast<HostCore*>(context->owner)->storeText(slot, text);
}

// Runs numeric code in one of two ways. Without a chain it calculates one formula into result and
// returns false if the general code has to do it. With a chain it runs step after step up to
// `until`, stores each result itself, sends a step it cannot do to evaluateStep and goes on, then
// returns true.
bool HostCore::runNumeric(const NumericInstr* code, double& result, ChainRun* chain, uint32_t until) {
  // Pushes are not checked against the size, so the code passed in must not need more than
  // kMaxNumericStack entries.
  double stack[kMaxNumericStack];
  double* sp = stack;
  // Reread after the general code ran: it may have made cells. The numeric code reads the plain numbers.
  double* numbers = numbers_.data();
  using plain_number::is;
  // An empty cell reads as 0; anything else but a number leaves the formula to the general code.
  auto cell = [&numbers](uint32_t slot, double& x) {
    x = numbers[slot];
    if (x == x) return true;
    const bool empty = is(x, plain_number::kEmpty);
    // x is set to 0 even when the answer is false, so a caller must look at the answer before
    // using x.
    x = 0;
    return empty;
  };
  // Excel's errors (#DIV/0!, #NUM!) and non-finite values are the general code's business. Arithmetic lets
  // an infinity or NaN run on (the result is checked at the end); whatever could drop it on the way (a
  // condition, a comparison, MIN, MAX, AND, OR, a lookup, NPV's rate) checks it first, where the general
  // code would have had the error.
  auto finite = [](double x) { return x - x == 0; };
  // x - x is NaN for an infinity as well as for a NaN, so finite needs one comparison for both.
  auto allFinite = [finite](const double* x, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k)
      if (!finite(x[k])) return false;
    return true;
  };
  // Threaded dispatch (one indirect jump per operation, each predicted on its own): the formulas of a
  // model repeat a few shapes, and this keeps the jumps between their operations predictable.
  // clang-format off
  static const void* const labels[] = {
      &&cell_, &&number_, &&numbers_, &&add_, &&subtract_, &&multiply_, &&divide_, &&power_,
      &&addCell_, &&subtractCell_, &&multiplyCell_, &&divideCell_, &&powerCell_,
      &&addNumber_, &&subtractNumber_, &&multiplyNumber_, &&divideNumber_, &&powerNumber_,
      &&numberTimesCell_, &&addProduct_, &&subtractProduct_,
      &&negate_, &&cellNumber_, &&min_, &&max_, &&abs_, &&exp_, &&ln_,
      &&equal_, &&notEqual_, &&less_, &&lessEqual_, &&greater_, &&greaterEqual_, &&and_, &&or_,
      &&sumCells_, &&npv_, &&vLookup_, &&match_, &&index_, &&sumProduct_,
      &&fv_, &&pv_, &&pmt_, &&npvOf_, &&round_, &&roundDown_, &&roundUp_, &&mod_, &&int_, &&not_, &&choose_,
      &&cellText_, &&cellText_, &&cellText_,
      &&callPrepared_, &&callInner_, &&data_, &&data_,
      &&jumpIfZero_, &&jump_, &&lnOrJump_,
      &&jumpUnlessEqual_, &&jumpUnlessNotEqual_, &&jumpUnlessLess_, &&jumpUnlessLessEqual_, &&jumpUnlessGreater_,
      &&jumpUnlessGreaterEqual_,
      &&result_, &&general_, &&store_, &&storeText_, &&general_, &&end_};
  // clang-format on
  static_assert(sizeof labels / sizeof labels[0] == size_t(NumericOp::End) + 1);
  // The table is indexed by the operation's value, so the labels must stay in the order of
  // NumericOp. The assertion above checks their count, not their order.
  const NumericInstr* ip = code;
  double y;
// ip moves on before the jump. Code that sets ip for a jump or a list therefore stops one
// instruction short of its target.
#define VEXA_NEXT goto* labels[size_t((++ip)->op)]
#define VEXA_FAIL goto fail_
  // A chain may be taken up in the middle, so the start of its code is looked up from the step
  // reached.
  if (chain) goto nextStep_;  // from the chain's step reached
  goto* labels[size_t(ip->op)];
cell_:
  if (!cell(ip->slot, *sp)) VEXA_FAIL;
  ++sp;
  VEXA_NEXT;
number_:
  *sp++ = ip->number;
  VEXA_NEXT;
numbers_:
  // slot is the length of a run of numbers that begins with this instruction. With 3 it pushes
  // ip[0] to ip[2], moves ip by 2, and VEXA_NEXT adds the last step.
  for (uint32_t k = 0; k < ip->slot; ++k) *sp++ = ip[k].number;
  ip += ip->slot - 1;
  VEXA_NEXT;
add_:
  --sp;
  sp[-1] += sp[0];
  VEXA_NEXT;
subtract_:
  --sp;
  sp[-1] -= sp[0];
  VEXA_NEXT;
multiply_:
  --sp;
  sp[-1] *= sp[0];
  VEXA_NEXT;
divide_:
  --sp;
  // An infinite divisor must stop here too: the quotient would be 0, and the final check would no
  // longer see that something had overflowed.
  if (sp[0] == 0 || sp[0] - sp[0] != 0) VEXA_FAIL;
  sp[-1] /= sp[0];
  VEXA_NEXT;
power_:
  --sp;
  sp[-1] = numeric::power(sp[-1], sp[0]);
  // A NaN from a kernel is its sign to give up; the general code then finds the value or the
  // error.
  if (sp[-1] != sp[-1]) VEXA_FAIL;
  VEXA_NEXT;
addCell_:
  if (!cell(ip->slot, y)) VEXA_FAIL;
  sp[-1] += y;
  VEXA_NEXT;
subtractCell_:
  if (!cell(ip->slot, y)) VEXA_FAIL;
  sp[-1] -= y;
  VEXA_NEXT;
multiplyCell_:
  if (!cell(ip->slot, y)) VEXA_FAIL;
  sp[-1] *= y;
  VEXA_NEXT;
divideCell_:
  if (!cell(ip->slot, y) || y == 0 || y - y != 0) VEXA_FAIL;
  sp[-1] /= y;
  VEXA_NEXT;
powerCell_:
  if (!cell(ip->slot, y)) VEXA_FAIL;
  sp[-1] = numeric::power(sp[-1], y);
  if (sp[-1] != sp[-1]) VEXA_FAIL;
  VEXA_NEXT;
addNumber_:
  sp[-1] += ip->number;
  VEXA_NEXT;
subtractNumber_:
  sp[-1] -= ip->number;
  VEXA_NEXT;
multiplyNumber_:
  sp[-1] *= ip->number;
  VEXA_NEXT;
divideNumber_:
  if (ip->number == 0) VEXA_FAIL;
  sp[-1] /= ip->number;
  VEXA_NEXT;
powerNumber_:
  sp[-1] = numeric::power(sp[-1], ip->number);
  if (sp[-1] != sp[-1]) VEXA_FAIL;
  VEXA_NEXT;
numberTimesCell_:
  if (!cell(ip->slot, y)) VEXA_FAIL;
  *sp++ = ip->number * y;
  VEXA_NEXT;
addProduct_:
  if (!cell(ip->slot, y)) VEXA_FAIL;
  // The product goes straight into the top entry: with 10 on top, the number 3 and a cell of 4, it
  // becomes 22.
  sp[-1] += ip->number * y;
  VEXA_NEXT;
subtractProduct_:
  if (!cell(ip->slot, y)) VEXA_FAIL;
  sp[-1] -= ip->number * y;
  VEXA_NEXT;
negate_:
  sp[-1] = -sp[-1];
  VEXA_NEXT;
cellNumber_:
  y = numbers[ip->slot];
  if (y != y) VEXA_FAIL;  // MIN and MAX skip empty cells, texts and booleans
  *sp++ = y;
  VEXA_NEXT;
min_:
  if (!allFinite(sp - ip->slot, ip->slot)) VEXA_FAIL;
  // slot is the number of arguments. They are folded into sp[0], and ++sp leaves that as the one
  // result: 5, 2, 9 becomes 2.
  sp -= ip->slot;
  for (uint32_t k = 1; k < ip->slot; ++k)
    if (sp[k] < sp[0]) sp[0] = sp[k];
  ++sp;
  VEXA_NEXT;
max_:
  if (!allFinite(sp - ip->slot, ip->slot)) VEXA_FAIL;
  sp -= ip->slot;
  for (uint32_t k = 1; k < ip->slot; ++k)
    if (sp[k] > sp[0]) sp[0] = sp[k];
  ++sp;
  VEXA_NEXT;
abs_:
  sp[-1] = std::fabs(sp[-1]);
  VEXA_NEXT;
exp_:
  sp[-1] = numeric::exp(sp[-1]);
  if (sp[-1] != sp[-1]) VEXA_FAIL;
  VEXA_NEXT;
ln_:
  sp[-1] = numeric::ln(sp[-1]);
  if (sp[-1] != sp[-1]) VEXA_FAIL;
  VEXA_NEXT;
#define VEXA_COMPARE(label, op)                      \
  label:                                             \
  if (!finite(sp[-1]) || !finite(sp[-2])) VEXA_FAIL; \
  --sp;                                              \
  sp[-1] = sp[-1] op sp[0];                          \
  VEXA_NEXT;
  // The comparisons leave 1 or 0 on the stack, which is what jumpIfZero_, and_ and or_ take as a
  // condition.
  VEXA_COMPARE(equal_, ==)
  VEXA_COMPARE(notEqual_, !=)
  VEXA_COMPARE(less_, <)
  VEXA_COMPARE(lessEqual_, <=)
  VEXA_COMPARE(greater_, >)
  VEXA_COMPARE(greaterEqual_, >=)
#undef VEXA_COMPARE
and_:
  if (!allFinite(sp - ip->slot, ip->slot)) VEXA_FAIL;
  sp -= ip->slot;
  for (uint32_t k = 1; k < ip->slot; ++k) sp[0] = (sp[0] != 0 && sp[k] != 0);
  // With a single argument the loop above does not run, so this line turns a value such as 7 into
  // 1.
  sp[0] = sp[0] != 0;
  ++sp;
  VEXA_NEXT;
or_:
  if (!allFinite(sp - ip->slot, ip->slot)) VEXA_FAIL;
  sp -= ip->slot;
  for (uint32_t k = 1; k < ip->slot; ++k) sp[0] = (sp[0] != 0 || sp[k] != 0);
  sp[0] = sp[0] != 0;
  ++sp;
  VEXA_NEXT;
sumCells_:
  *sp = numeric::sum(numbers, ip);
  if (*sp != *sp) VEXA_FAIL;
  ++sp;
  // The operand list lies behind the instruction in the same code. It has to be skipped, since
  // running into a data entry fails the formula.
  ip += listLength(ip);
  VEXA_NEXT;
npv_:
  // The rate on top of the stack is replaced by the result, so the stack keeps its height.
  sp[-1] = numeric::npv(numbers, ip, sp[-1]);
  if (sp[-1] != sp[-1]) VEXA_FAIL;
  ip += listLength(ip);
  VEXA_NEXT;
vLookup_:
match_:
  // Both operations share one kernel. It gets the instruction with its list, and the value sought
  // from the top of the stack.
  sp[-1] = numeric::lookup(numbers, ip, sp[-1]);
  if (sp[-1] != sp[-1]) VEXA_FAIL;
  ip += listLength(ip);
  VEXA_NEXT;
index_:
  sp[-1] = numeric::index(numbers, ip, sp[-1]);
  if (sp[-1] != sp[-1]) VEXA_FAIL;
  ip += listLength(ip);
  VEXA_NEXT;
#define VEXA_KERNEL(label, ...) \
  label:                        \
  y = __VA_ARGS__;              \
  if (y != y) VEXA_FAIL;        \
  sp -= ip->slot;               \
  *sp++ = y;                    \
  VEXA_NEXT;
  // These kernels read their arguments from the stack, then slot entries are dropped and the
  // result is pushed. Where the positions are fixed, slot has to agree with them: 2 for rounding
  // and mod_, 1 for int_ and not_.
  VEXA_KERNEL(fv_, numeric::fv(sp - ip->slot, ip->slot))
  VEXA_KERNEL(pv_, numeric::pv(sp - ip->slot, ip->slot))
  VEXA_KERNEL(pmt_, numeric::pmt(sp - ip->slot, ip->slot))
  VEXA_KERNEL(npvOf_, numeric::npvOf(sp - ip->slot, ip->slot))
  VEXA_KERNEL(round_, numeric::round(sp[-2], sp[-1], Rounding::Nearest))
  VEXA_KERNEL(roundDown_, numeric::round(sp[-2], sp[-1], Rounding::Down))
  VEXA_KERNEL(roundUp_, numeric::round(sp[-2], sp[-1], Rounding::Up))
  VEXA_KERNEL(mod_, numeric::mod(sp[-2], sp[-1]))
  VEXA_KERNEL(int_, numeric::integer(sp[-1]))
  VEXA_KERNEL(not_, numeric::negation(sp[-1]))
#undef VEXA_KERNEL
choose_:
  // The index below the options.
  y = numeric::choose(sp[-int(ip->slot) - 1], sp - ip->slot, ip->slot);
  if (y != y) VEXA_FAIL;
  // The options are dropped and the result overwrites the index: with three options, four entries
  // become one.
  sp -= ip->slot;
  sp[-1] = y;
  VEXA_NEXT;
sumProduct_:
  *sp = numeric::sumProduct(numbers, ip);
  if (*sp != *sp) VEXA_FAIL;
  ++sp;
  ip += listLength(ip);
  VEXA_NEXT;
cellText_:
  *sp = cellText(*ip);
  if (*sp != *sp) VEXA_FAIL;
  ++sp;
  VEXA_NEXT;
callPrepared_:
  // Arguments that are not finite numbers are errors, which the general code hands to the function.
  if (!chain || !allFinite(sp - ip->slot, ip->slot)) VEXA_FAIL;
  // This call completes its step. Nothing is pushed or stored here, so the stack starts afresh and
  // the next step follows.
  callPrepared(*chain, sp - ip->slot);
  numbers = numbers_.data();
  sp = stack;
  ++chain->step;
  goto nextStep_;
callInner_:
  if (!chain || !allFinite(sp - ip->slot, ip->slot)) VEXA_FAIL;
  // If the call is not made, substituteAt_ stays unset and the general code makes it when it
  // calculates the formula.
  if (!callSite(*chain, sp - ip->slot, substitute_)) VEXA_FAIL;
  numbers = numbers_.data();
  // Called: whatever happens next, the general code must not call again.
  substituteAt_ = &stepProgram(*chain).code[stepProgram(*chain).callAt];
  // A result that is no number cannot go on this stack. It waits in substitute_, and run takes it
  // up when the general code reaches the same call.
  if (!substitute_.isNumber()) VEXA_FAIL;
  sp -= ip->slot;
  *sp++ = substitute_.number();
  VEXA_NEXT;
data_:
  VEXA_FAIL;
jumpIfZero_:
  if (!finite(*--sp)) VEXA_FAIL;
  // slot is the distance to the target: with 4, ip moves by 3 here and by 1 in VEXA_NEXT. The
  // condition is popped whether or not the jump is taken.
  if (*sp == 0) ip += ip->slot - 1;
  VEXA_NEXT;
jump_:
  ip += ip->slot - 1;
  VEXA_NEXT;
lnOrJump_:
  // An infinity would have been an error before LN: the general code's business.
  if (!finite(sp[-1])) VEXA_FAIL;
  // A positive number is replaced by its logarithm. Otherwise the number is dropped before the
  // jump, so the other branch starts with the stack as it was before the number.
  if (sp[-1] > 0) {
    sp[-1] = std::log(sp[-1]);
  } else {
    --sp;
    ip += ip->slot - 1;
  }
  VEXA_NEXT;
#define VEXA_JUMP_UNLESS(label, op)                  \
  label:                                             \
  if (!finite(sp[-1]) || !finite(sp[-2])) VEXA_FAIL; \
  sp -= 2;                                           \
  if (!(sp[0] op sp[1])) ip += ip->slot - 1;         \
  VEXA_NEXT;
  // Comparison and jump in one operation, with both numbers popped: for "less", 3 and 5 go on with
  // the next instruction, 5 and 3 jump.
  VEXA_JUMP_UNLESS(jumpUnlessEqual_, ==)
  VEXA_JUMP_UNLESS(jumpUnlessNotEqual_, !=)
  VEXA_JUMP_UNLESS(jumpUnlessLess_, <)
  VEXA_JUMP_UNLESS(jumpUnlessLessEqual_, <=)
  VEXA_JUMP_UNLESS(jumpUnlessGreater_, >)
  VEXA_JUMP_UNLESS(jumpUnlessGreaterEqual_, >=)
#undef VEXA_JUMP_UNLESS
result_:
  // An infinity or NaN that ran through the arithmetic is caught here. result is written even
  // then, so the caller must go by the return value.
  result = sp[-1];
  return result - result == 0;
store_:
  // This operation and storeText_ use chain without testing it, so they may stand only in code run
  // with a chain.
  if (sp[-1] - sp[-1] != 0) VEXA_FAIL;
  ++evaluations;
  // Just the plain number is written; the cell's Value stays behind, which is why cellText looks
  // at the number first.
  numbers[ip->slot] = sp[-1];
  // The formula is finished without the general code, so a call result kept for it must not be
  // found by a later run.
  substituteAt_ = nullptr;
  sp = stack;
  ++chain->step;
  // Steps lie one after another in the packed code, so normally the next instruction already
  // begins the next step. The lookup is needed only to skip steps done early or to stop at
  // `until`.
  if (chain->anyEarly || chain->step == until) goto nextStep_;
  VEXA_NEXT;
storeText_:
  ++evaluations;
  // The top entry is the index of a text in numericTexts_, not a value.
  storeText(ip->slot, sp[-1]);
  substituteAt_ = nullptr;
  sp = stack;
  ++chain->step;
  if (chain->anyEarly || chain->step == until) goto nextStep_;
  VEXA_NEXT;
general_:
fail_:
  // Without a chain nothing has been stored, so the caller can have the general code calculate the
  // whole formula.
  if (!chain) return false;
  evaluateStep(*chain);
  // Cleared even if the general code took a path that did not reach the call, so the kept result
  // cannot turn up in another evaluation.
  substituteAt_ = nullptr;
  numbers = numbers_.data();
  sp = stack;
  ++chain->step;
nextStep_ : {
  // Past the formulas that a function had evaluated before their step.
  const PackedChain& packed = chain->packed;
  while (chain->anyEarly && chain->step < packed.steps.size() && early_[packed.steps[chain->step].formula])
    ++chain->step;
  if (chain->step >= until) return true;
  // If `until` lies beyond the last step, execution goes on at the code's end position instead of
  // reading a step that does not exist.
  ip = code + (chain->step < packed.steps.size() ? packed.steps[chain->step].code : packed.end);
  goto* labels[size_t(ip->op)];
}
end_:
  return true;
#undef VEXA_NEXT
#undef VEXA_FAIL
}

// Decides which argument of a lazy function is evaluated, for the Guard instructions in run.
// Arguments are counted from 0, the first one being the condition, value or index, so IF gives 1
// for true and 2 for false.
uint16_t HostCore::pick(PickRule rule, const Value& first, const CellAddress& caller) const {
  // The first argument as the function will see it; an array (or an omitted argument) leaves the choice
  // to the function, which then gets every argument.
  const Value v = first.isReference() ? operand(first, false, caller) : first;
  if (v.isArray() || v.isMissing()) return kAllArguments;
  ErrorCode error;
  switch (rule) {
    case PickRule::If: {
      bool condition;
      if (!toBoolean(v, condition, error)) return kNoArgument;  // IF returns the error
      return condition ? 1 : 2;
    }
    // The replacement is needed only for an error; for any other value its code is skipped.
    case PickRule::IfError: return v.isError() ? 1 : kNoArgument;
    case PickRule::Choose: {
      double index;
      if (!toNumber(v, index, error)) return kNoArgument;
      index = std::trunc(index);
      // The range is tested before the conversion to 16 bits, which would otherwise wrap: 2.9
      // picks argument 2, while 0 and 70000 pick none.
      return index >= 1 && index < 65535 ? uint16_t(index) : kNoArgument;
    }
  }
  return kAllArguments;
}

// Runs one compiled program on a stack of Values and returns what its Result instruction finds on
// top. Functions called from here may evaluate other formulas and so enter run again, each level
// with its own stack.
Value HostCore::run(const Program& program, const CellAddress& caller) {
  // A function that evaluates formulas which call it again must end somewhere.
  if (depth_ >= kMaxEvaluationDepth) return Value(ErrorCode::Value);
  // The stacks are held by pointer, so they stay where they are when the list grows; outer runs
  // still hold references to theirs.
  if (depth_ >= stacks_.size()) stacks_.push_back(std::make_unique<std::vector<Value>>());
  std::vector<Value>& stack = *stacks_[depth_];
  // A stack is kept for later runs at the same depth and grows when a program needs more. Pushes
  // are not checked, so maxStack must be right.
  if (stack.size() < program.maxStack + 1) stack.resize(program.maxStack + 1);
  // The depth is raised after this level has picked its stack, so a nested run gets the next one.
  DepthGuard guard(depth_);
  Value* sp = stack.data();
  const double* numbers = program.numbers.data();
  const Instr* code = program.code.data();
  uint16_t taken[kMaxLazySites];  // per lazy call site: the argument taken, kNoArgument or kAllArguments
  for (const Instr* ip = code;; ++ip) {
    switch (ip->op) {
      // Looks at the first argument without popping it, because the function still gets it.
      case Op::Pick: taken[ip->flags] = pick(PickRule(ip->operand), sp[-1], caller); break;
      case Op::Guard: {
        const uint16_t t = taken[ip->flags];
        // The argument is wanted, so its code follows. Otherwise a missing value fills its place,
        // keeping the argument count, and ip goes one short of the target because the loop adds 1.
        // For IF(TRUE, x, y) the guard of argument 2 skips y.
        if (t == kAllArguments || t == ip->count) break;
        *sp++ = Value::missing();
        ip = code + ip->operand - 1;
        break;
      }
      case Op::Number:
        sp->setNumber(numbers[ip->operand]);
        ++sp;
        break;
      case Op::Constant: *sp++ = program.constants[ip->operand]; break;
      case Op::Cell: *sp++ = valueAt(ip->operand); break;
      case Op::Missing: *sp++ = Value::missing(); break;
      case Op::Add:
      case Op::Subtract:
      case Op::Multiply:
      case Op::Divide: {
        Value& a = sp[-2];
        const Value& b = sp[-1];
        --sp;
        // Two numbers are calculated in place in the left operand's entry. Anything else goes
        // through binary, which deals with references, arrays and texts.
        if (a.isNumber() && b.isNumber()) {
          double x = a.number(), y = b.number(), r;
          switch (ip->op) {
            case Op::Add: r = x + y; break;
            case Op::Subtract: r = x - y; break;
            case Op::Multiply: r = x * y; break;
            default:
              if (y == 0) {
                a = Value(ErrorCode::Div0);
                // Goes straight to the next instruction; a break would leave just the inner
                // switch, and r would be read unset.
                continue;
              }
              r = x / y;
          }
          // r - r is 0 for finite numbers alone, so 1e308 * 10, which overflows, becomes #NUM!.
          if (r - r == 0)
            a.setNumber(r);
          else
            a = Value(ErrorCode::Num);
        } else {
          a = binary(*ip, a, b, caller);
        }
        break;
      }
      case Op::Equal:
      case Op::NotEqual:
      case Op::Less:
      case Op::LessEqual:
      case Op::Greater:
      case Op::GreaterEqual:
        // Two numbers are compared directly; any other pair falls through to binary, which pops
        // and replaces in the same way.
        if (sp[-2].isNumber() && sp[-1].isNumber()) {
          const double x = sp[-2].number(), y = sp[-1].number();
          bool r;
          switch (ip->op) {
            case Op::Equal: r = x == y; break;
            case Op::NotEqual: r = x != y; break;
            case Op::Less: r = x < y; break;
            case Op::LessEqual: r = x <= y; break;
            case Op::Greater: r = x > y; break;
            default: r = x >= y; break;
          }
          --sp;
          sp[-1] = Value(r);
          break;
        }
        [[fallthrough]];
      case Op::Power:
      case Op::Concat:
      case Op::Range:
      case Op::Intersect:
        --sp;
        sp[-1] = binary(*ip, sp[-1], sp[0], caller);
        break;
      case Op::Negate:
        if (sp[-1].isNumber())
          sp[-1].setNumber(-sp[-1].number());
        else
          sp[-1] = unary(*ip, sp[-1], caller);
        break;
      case Op::Percent: sp[-1] = unary(*ip, sp[-1], caller); break;
      // Joins the areas of `count` references in order. The first operand that is no reference
      // ends it, with its own error or #VALUE!.
      case Op::Union: {
        std::vector<RangeRef> areas;
        Value* first = sp - ip->count;
        Value result;
        for (Value* v = first; v < sp; ++v) {
          if (!v->isReference()) {
            result = v->isError() ? *v : Value(ErrorCode::Value);
            break;
          }
          // Areas are appended without merging, so a cell that lies in two of them stays in both.
          areas.insert(areas.end(), v->areas().begin(), v->areas().end());
        }
        sp = first + 1;
        *first = result.isError() ? result : Value::reference(std::move(areas));
        break;
      }
      case Op::CallFast: {
        Value* first = sp - ip->count;
        Value result;
        // flags holds the fast function's number here, so the general call gets an instruction of
        // its own with flags 0, which means no array mode. It works on the same arguments, so a
        // fast call that declines must have left them intact.
        if (!compiledRoad_ || !callFast(FastFunction(ip->flags), first, ip->count, result))
          result = callFunction(Instr{Op::Call, 0, ip->count, ip->operand}, first, caller);
        sp = first + 1;
        *first = std::move(result);
        break;
      }
      case Op::Call: {
        Value* first = sp - ip->count;
        Value result;
        // The call is recognised by the address of its instruction, and the mark is cleared so
        // that the result is used once. The arguments on the stack are dropped unused.
        if (ip == substituteAt_) {  // called already by the formula's numeric code
          substituteAt_ = nullptr;
          result = std::move(substitute_);
        } else {
          result = callFunction(*ip, first, caller);
        }
        // The result takes the place of the arguments. With none, first equals sp and the result
        // becomes a new entry.
        sp = first + 1;
        *first = std::move(result);
        break;
      }
      case Op::Result: return std::move(sp[-1]);
    }
  }
}

// Calculates a formula given as text, as if it stood in the context cell. An unknown sheet throws
// here, and so does text that cannot be parsed, where evaluateName and parseReference answer an
// unknown sheet with #REF!.
Value HostCore::evaluate(std::string_view text, const CellAddress& context, const FormulaSyntax& syntax) {
  Sheet* sheet = sheetById(context.sheet);
  if (!sheet) throw std::invalid_argument("No such sheet");
  Ast ast = parseFormula(text, syntax, context.row, context.column);
  Program program = compileProgram(*this, ast, *sheet, false, nullptr, nullptr);
  return run(program, context);
}

// Resolves a name by parsing it as a formula of its own and running it for the context cell. Two
// limits keep this finite: a list of the names being resolved stops cycles, and a counter stops
// wide nesting.
Value HostCore::evaluateName(std::string_view name, const CellAddress& context) {
  Sheet* sheet = sheetById(context.sheet);
  if (!sheet) return Value(ErrorCode::Ref);
  // A name reached again while it is resolved (through INDIRECT, which the compiler cannot see through)
  // would resolve for ever.
  std::string key = toUpperAscii(name);
  // The key is in upper case, so a name reached again in another spelling of its letters is still
  // found.
  if (std::find(resolvingNames_.begin(), resolvingNames_.end(), key) != resolvingNames_.end())
    return Value(ErrorCode::Ref);
  // Names that each resolve another twice would take 2^depth resolutions: a formula's resolutions are bounded.
  if (resolvingNames_.empty()) nameResolutions_ = 0;
  // The counter starts again only with an outermost name and also counts resolutions that have
  // ended, which the list does not show. Names nested 20 deep, each using the next twice, would
  // need over a million.
  if (++nameResolutions_ > kMaxNameResolutions) return Value(ErrorCode::Ref);
  Ast ast = parseFormula("=" + std::string(name), FormulaSyntax{}, context.row, context.column);
  Program program = compileReference(*this, ast, *sheet);
  // Added after parsing and compiling, so an exception from those leaves nothing to remove.
  resolvingNames_.push_back(std::move(key));
  // Takes the name off the list on any way out of run, also by an exception; a name left behind
  // would give #REF! from then on.
  struct Resolved {
    std::vector<std::string>& names;
    ~Resolved() { names.pop_back(); }
  } resolved{resolvingNames_};
  return run(program, context);
}

// Turns a text into a reference without reading a cell. The whole text must be one reference to
// one sheet: a larger formula, a span of sheets or a text that cannot be parsed gives #REF!.
Value HostCore::parseReference(std::string_view text, const CellAddress& context, ReferenceStyle style) {
  Sheet* sheet = sheetById(context.sheet);
  if (!sheet) return Value(ErrorCode::Ref);
  FormulaSyntax syntax;
  syntax.style = style;
  Ast ast;
  try {
    ast = parseFormula(text, syntax, context.row, context.column);
  } catch (const FormulaError&) {
    return Value(ErrorCode::Ref);
  }
  const AstNode& root = ast.nodes[ast.root];
  if (root.kind != AstNode::Kind::Reference || root.ref.kind == ParsedRef::Kind::Invalid || !root.ref.lastSheet.empty())
    return Value(ErrorCode::Ref);
  Sheet* target = resolveSheet(root.ref.book, root.ref.sheet, *sheet);
  if (!target) return Value(ErrorCode::Ref);
  const ParsedRef& r = root.ref;
  // The corners may be written in either order; B5:A1 becomes rows 0 to 4 and columns 0 to 1, with
  // each start before its end.
  RangeRef range{target->id(), std::min(r.first.row, r.last.row), std::max(r.first.row, r.last.row),
                 std::min(r.first.column, r.last.column), std::max(r.first.column, r.last.column)};
  return Value::reference(range);
}

// Writes a range as absolute text in A1 or R1C1 style. The prefix names workbook and sheet if
// external, the sheet alone if relativeTo is absent or on another sheet, and is left out
// otherwise.
std::string HostCore::referenceText(const RangeRef& range, ReferenceStyle style, bool external,
                                    const CellAddress* relativeTo) const {
  const Sheet* sheet = sheetById(range.sheet);
  if (!sheet) return "#REF!";
  std::string prefix;
  if (external)
    prefix = quoteSheetPrefix(sheet->workbook().name(), sheet->name()) + "!";
  else if (!relativeTo || relativeTo->sheet != range.sheet)
    prefix = quoteSheetPrefix({}, sheet->name()) + "!";
  // A range over all rows is written by its columns alone, one over all columns by its rows alone.
  bool wholeColumns = range.row1 == 0 && range.row2 == kRowCount - 1;
  bool wholeRows = range.column1 == 0 && range.column2 == kColumnCount - 1;
  auto end = [&](uint32_t row, uint16_t column) {
    std::string s;
    if (style == ReferenceStyle::R1C1) {
      if (!wholeColumns) s += "R" + std::to_string(row + 1);
      // A range over the whole sheet sets both flags. It is written as columns, since dropping
      // rows and columns alike would leave no text at all.
      if (!wholeRows || wholeColumns) s += "C" + std::to_string(column + 1);
    } else {
      if (!wholeRows || wholeColumns) s += "$" + columnLetters(column);
      if (!wholeColumns) s += "$" + std::to_string(row + 1);
    }
    return s;
  };
  std::string text = prefix + end(range.row1, range.column1);
  // A whole column or row needs both ends even when they are the same: the third column is $C:$C,
  // as $C alone would be no reference.
  if (!range.isCell() || wholeColumns || wholeRows) text += ":" + end(range.row2, range.column2);
  return text;
}

}  // namespace vexa::host
