// The numeric code of a chain as x86-64 machine code. Every operation does what the interpreter
// (HostCore::runNumeric) does, in the same order of floating-point operations, so both give the same bits;
// powers, EXP, LN, the worksheet functions (and NPV on a deep stack) call the kernels both share.
//
// Registers: r12 the context, rbx the plain numbers (a cell is reached without an index byte). The value
// stack lives in xmm2..xmm14 (deeper values in the context), its depth known at each instruction; xmm0 and
// xmm1 are scratch.
// Which values of the stack are surely finite (constants, flags, the results of MIN, MAX, SUM, NPV, EXP
// and of powers) is known at each instruction too, and their checks are left out.
//
// A run of formulas that call nothing outside the code (a segment) does not check each value it stores:
// xmm15 gathers them (x * 0 added, NaN for an infinity or a NaN) and is checked once where the segment
// ends or a formula of it gives up. Should it be NaN, the first step that stored a value that is not
// finite goes to the general code, as it would have without the gathering; the steps after it, which
// read that value, are run again.
#include "native_chain.h"

#include <asmjit/x86.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

#include "host_core.h"
#include "numeric_kernels.h"

namespace vexa::host {

namespace {

namespace x86 = asmjit::x86;
using asmjit::Label;

const x86::Gp kContext = x86::r12;
const x86::Gp kNumbers = x86::rbx;
const x86::Gp kRunningStep = x86::r13;  // NativeHooks::runningStep
constexpr uint32_t kRegisterDepth = 13;
// The segment's stored values gathered (see above).
const x86::Xmm kGathered = x86::xmm15;

asmjit::JitRuntime& runtime() {
  static asmjit::JitRuntime instance;
  return instance;
}

class ErrorFlag : public asmjit::ErrorHandler {
 public:
  void handleError(asmjit::Error, const char*, asmjit::BaseEmitter*) override { failed = true; }
  bool failed = false;
};

double callPower(double x, double y) { return numeric::power(x, y); }
double callNpv(const double* numbers, const NumericInstr* ip, double rate) { return numeric::npv(numbers, ip, rate); }
double callLookup(const double* numbers, const NumericInstr* ip, double wanted) {
  return numeric::lookup(numbers, ip, wanted);
}
double callSum(const double* numbers, const NumericInstr* ip, double) { return numeric::sum(numbers, ip); }
double callSumProduct(const double* numbers, const NumericInstr* ip, double) {
  return numeric::sumProduct(numbers, ip);
}
double callRound(double x, double digits) { return numeric::round(x, digits, Rounding::Nearest); }
double callRoundDown(double x, double digits) { return numeric::round(x, digits, Rounding::Down); }
double callRoundUp(double x, double digits) { return numeric::round(x, digits, Rounding::Up); }
double callMod(double n, double d) { return numeric::mod(n, d); }
double callInt(double x) { return numeric::integer(x); }
double callFv(const double* args, uint32_t count) { return numeric::fv(args, count); }
double callPv(const double* args, uint32_t count) { return numeric::pv(args, count); }
double callPmt(const double* args, uint32_t count) { return numeric::pmt(args, count); }

// The first step from max(entered, first) to `end` whose stored value (at slots[step]) is not finite: the
// one that the general code must do. From there if none is (which the gathering rules out).
uint32_t firstNotFinite(const double* numbers, uint32_t entered, uint32_t first, uint32_t end, const uint32_t* slots) {
  const uint32_t from = std::max(entered, first);
  for (uint32_t s = from; s < end; ++s)
    if (!std::isfinite(numbers[slots[s]])) return s;
  return from;
}

class Emitter {
 public:
  Emitter(asmjit::CodeHolder& holder, const std::vector<NumericInstr>& code, const std::vector<uint32_t>& steps,
          const NativeHooks& hooks, const double* numbers)
      : a_(&holder), code_(code), steps_(steps), hooks_(hooks), hint_(numbers) {}

  bool emit() {
    if (code_.empty() || code_.back().op != NumericOp::End) return false;
    // Cells are reached at 32-bit displacements.
    for (const NumericInstr& in : code_)
      if (uint64_t(in.slot) * 8 > INT32_MAX - 64) return false;
    labels_.resize(code_.size());
    depthAt_.assign(code_.size(), -1);
    finiteAt_.assign(code_.size(), ~0u);
    plainAt_.assign(code_.size(), ~0u);
    // Labels only where code is entered or jumped to.
    for (uint32_t first : steps_) labels_[first] = a_.newLabel();
    entries_.reserve(steps_.size());
    labels_.back() = a_.newLabel();
    for (size_t k = 0; k < code_.size(); ++k)
      if (code_[k].op >= NumericOp::JumpIfZero && code_[k].op <= NumericOp::JumpUnlessGreaterEqual &&
          !labels_[k + code_[k].slot].isValid())
        labels_[k + code_[k].slot] = a_.newLabel();
    epilogue_ = a_.newLabel();
    const Label table = a_.newLabel();
    gather_ = fma_ && segmentsSafe();

    a_.push(x86::rbx);
    a_.push(x86::r12);
    a_.push(kRunningStep);
    a_.sub(x86::rsp, kFrame);  // calls out find the stack 16-byte aligned
    a_.mov(kContext, x86::rdi);
    if (hooks_.runningStep) a_.mov(kRunningStep, uint64_t(reinterpret_cast<uintptr_t>(hooks_.runningStep)));
    reloadBases();
    if (gather_) {
      a_.mov(entered(), x86::esi);
      a_.vxorpd(kGathered, kGathered, kGathered);
    }
    a_.mov(x86::esi, x86::esi);
    a_.lea(x86::rcx, x86::ptr(table));
    a_.movsxd(x86::rax, x86::dword_ptr(x86::rcx, x86::rsi, 2));
    a_.add(x86::rax, x86::rcx);
    a_.jmp(x86::rax);

    for (uint32_t s = 0; s < steps_.size(); ++s)
      if (!step(s, steps_[s], stepEnd(s))) return false;
    endSegment(uint32_t(steps_.size()));
    a_.bind(labels_.back());
    exit(NativeContext::Stop::End, uint32_t(steps_.size()));

    a_.bind(epilogue_);
    a_.add(x86::rsp, kFrame);
    a_.pop(kRunningStep);
    a_.pop(x86::r12);
    a_.pop(x86::rbx);
    a_.ret();
    for (auto& stub : stubs_) stub();
    const Label storedSlots = a_.newLabel();
    if (gather_) {
      // Leaves for the general code at the first step of [edx, ecx) (or after the step entered at) that
      // stored a value that is not finite.
      a_.bind(redo_);
      a_.mov(x86::rdi, kNumbers);
      a_.mov(x86::esi, entered());
      a_.lea(x86::r8, x86::ptr(storedSlots));
      call(reinterpret_cast<const void*>(&firstNotFinite));
      a_.mov(x86::byte_ptr(kContext, offset(offsetof(NativeContext, stop))), uint8_t(NativeContext::Stop::General));
      a_.jmp(epilogue_);
    }
    a_.align(asmjit::AlignMode::kData, 8);
    for (const auto& [bits, label] : constants_) {
      a_.bind(label);
      a_.embedUInt64(bits);
    }
    for (const auto& [label, args] : argTables_) {
      a_.bind(label);
      for (double x : args) a_.embedDouble(x);
    }
    a_.align(asmjit::AlignMode::kData, 4);
    for (const auto& [label, offsets] : tables_) {
      a_.bind(label);
      for (uint32_t offset : offsets) a_.embedUInt32(offset);
    }
    if (gather_) {
      a_.bind(storedSlots);
      for (uint32_t slot : storedSlot_) a_.embedUInt32(slot);
    }
    a_.bind(table);
    for (const Label& entry : entries_) a_.embedLabelDelta(entry, table, 4);
    a_.embedLabelDelta(labels_.back(), table, 4);
    return true;
  }

 private:
  static constexpr int32_t offset(size_t bytes) { return int32_t(bytes); }
  // Where step `s`'s code ends: the next step's start, or the last operation (the chain's end).
  uint32_t stepEnd(uint32_t s) const { return s + 1 < steps_.size() ? steps_[s + 1] : uint32_t(code_.size() - 1); }
  // The frame below the saved registers: the step the code was entered at, and kGathered across calls.
  static constexpr int32_t kFrame = 16;
  static x86::Mem entered() { return x86::dword_ptr(x86::rsp); }
  static x86::Mem gatheredAcrossCall() { return x86::qword_ptr(x86::rsp, 8); }
  static x86::Xmm reg(uint32_t depth) { return x86::xmm(2 + depth); }
  static bool inRegister(uint32_t depth) { return depth < kRegisterDepth; }
  x86::Mem spill(uint32_t depth) const {
    return x86::qword_ptr(kContext, offset(offsetof(NativeContext, stack) + 8 * depth));
  }
  asmjit::Operand at(uint32_t depth) const {
    return inRegister(depth) ? asmjit::Operand(reg(depth)) : asmjit::Operand(spill(depth));
  }
  // The register of the stack's entry at `depth`, or xmm0 for an entry kept in the context.
  x86::Xmm target(uint32_t depth) const { return inRegister(depth) ? reg(depth) : x86::xmm0; }
  // Completes a value made in target(depth).
  void settle(uint32_t depth) {
    if (!inRegister(depth)) a_.movsd(spill(depth), x86::xmm0);
  }
  x86::Mem number(uint32_t slot) const { return x86::qword_ptr(kNumbers, offset(size_t(slot) * 8)); }
  // The slot of the j-th cell (from 0) listed for the range operation code_[k].
  uint32_t listed(uint32_t k, uint32_t j) const { return listedCells(&code_[k])[j].slot; }
  x86::Mem constant(double x) { return quad(std::bit_cast<uint64_t>(x)); }
  // Eight bytes kept with the constants (a number's, or a function's address).
  x86::Mem quad(uint64_t bits) {
    auto it = constants_.find(bits);
    if (it == constants_.end()) it = constants_.emplace(bits, a_.newLabel()).first;
    return x86::qword_ptr(it->second);
  }

  void load(x86::Xmm to, uint32_t depth) {
    if (inRegister(depth))
      a_.movapd(to, reg(depth));
    else
      a_.movsd(to, spill(depth));
  }
  void put(uint32_t depth, x86::Xmm from) {
    if (inRegister(depth))
      a_.movapd(reg(depth), from);
    else
      a_.movsd(spill(depth), from);
  }
  void reloadBases() { a_.mov(kNumbers, x86::qword_ptr(kContext, offset(offsetof(NativeContext, numbers)))); }

  // What is known of the stack's entries: bit d set when entry d is surely finite; in plain_, when it is a
  // cell's number as it stands (or its negation or absolute value), which no error made infinite.
  bool isFinite(uint32_t depth) const { return depth < 32 && (finite_ >> depth & 1); }
  bool isPlain(uint32_t depth) const { return depth < 32 && (plain_ >> depth & 1); }
  void setFinite(uint32_t depth, bool finite) {
    if (depth >= 32) return;
    finite_ = finite ? finite_ | 1u << depth : finite_ & ~(1u << depth);
    plain_ &= ~(1u << depth);
  }
  void setPlain(uint32_t depth) {
    setFinite(depth, false);
    if (depth < 32) plain_ |= 1u << depth;
  }

  // Leaves the machine code at step `s` for the caller.
  void exit(NativeContext::Stop stop, uint32_t s) {
    a_.mov(x86::byte_ptr(kContext, offset(offsetof(NativeContext, stop))), uint8_t(stop));
    a_.mov(x86::eax, s);
    a_.jmp(epilogue_);
  }

  // Jumps to the step's end in the general code unless the value is finite (x - x is 0, not NaN).
  void requireFinite(x86::Xmm value) {
    const x86::Xmm scratch = value.id() == 1 ? x86::xmm0 : x86::xmm1;
    if (avx_) {
      a_.vsubsd(scratch, value, value);
    } else {
      a_.movapd(scratch, value);
      a_.subsd(scratch, value);
    }
    a_.ucomisd(scratch, scratch);
    a_.jp(fail_);
  }
  // The same for the stack's entry at `depth`, unless it is known to be finite.
  void requireFinite(uint32_t depth) {
    if (isFinite(depth)) return;
    if (inRegister(depth)) {
      requireFinite(reg(depth));
    } else {
      a_.movsd(x86::xmm0, spill(depth));
      requireFinite(x86::xmm0);
    }
    setFinite(depth, true);
  }
  // Gives up unless the value is a number.
  void requireNumber(x86::Xmm value) {
    a_.ucomisd(value, value);
    a_.jp(fail_);
  }

  // Whether the cell holds a number now. Such a cell is read without a check: should it hold anything else
  // later, its NaN goes on through the arithmetic, and whatever could drop it checks for it first (see
  // runNumeric), so that the formula goes to the general code. Cells that do not hold a number now are
  // checked where they are read, so that an empty cell keeps reading as 0 here.
  bool holdsNumber(uint32_t slot) const { return hint_ && hint_[slot] == hint_[slot]; }

  // A cell as a number: an empty cell reads as 0, anything else gives up (or is a NaN, see holdsNumber).
  void readCell(x86::Xmm to, uint32_t slot) {
    if (holdsNumber(slot)) return void(a_.movsd(to, number(slot)));
    const Label other = a_.newLabel(), back = a_.newLabel();
    a_.movsd(to, number(slot));
    a_.ucomisd(to, to);
    a_.jp(other);
    a_.bind(back);
    stubs_.push_back([this, to, slot, other, back, fail = fail_] {
      a_.bind(other);
      a_.mov(x86::rax, number(slot));
      a_.mov(x86::rcx, plain_number::kEmpty);
      a_.cmp(x86::rax, x86::rcx);
      a_.jne(fail);
      a_.xorpd(to, to);
      a_.jmp(back);
    });
  }

  // The stack's registers below `depth` kept across a call of a function.
  void save(uint32_t depth) {
    for (uint32_t d = 0; d < std::min(depth, kRegisterDepth); ++d) a_.movsd(spill(d), reg(d));
    if (gather_) a_.movsd(gatheredAcrossCall(), kGathered);
  }
  void restore(uint32_t depth) {
    for (uint32_t d = 0; d < std::min(depth, kRegisterDepth); ++d) a_.movsd(reg(d), spill(d));
    if (gather_) a_.movsd(kGathered, gatheredAcrossCall());
  }
  // Through the function's address kept with the constants: one instruction, no 8-byte immediate.
  void call(const void* function) { a_.call(quad(reinterpret_cast<uintptr_t>(function))); }
  // The top of the stack (at `depth`) replaced by kernel(numbers, ip, top), giving up on NaN.
  void kernel(const void* function, const NumericInstr* ip, uint32_t depth) {
    load(x86::xmm0, depth);
    save(depth);
    a_.mov(x86::rdi, kNumbers);
    a_.mov(x86::rsi, uint64_t(reinterpret_cast<uintptr_t>(ip)));
    call(function);
    restore(depth);
    requireNumber(x86::xmm0);
    put(depth, x86::xmm0);
  }
  // The top of the stack replaced by function(top) or function(top, y): a kernel of one or two doubles.
  void mathCall(const void* function, uint32_t target) {
    save(target);
    call(function);
    restore(target);
    requireNumber(x86::xmm0);
    put(target, x86::xmm0);
  }

  // stack[target] op= source.
  void arithmetic(asmjit::InstId id, uint32_t target, const asmjit::Operand& source) {
    if (inRegister(target)) {
      a_.emit(id, reg(target), source);
    } else {
      a_.movsd(x86::xmm0, spill(target));
      a_.emit(id, x86::xmm0, source);
      a_.movsd(spill(target), x86::xmm0);
    }
    setFinite(target, false);
  }
  // Division by `divisor` (xmm1 or a register of the stack): zero or not finite gives up.
  void divideBy(uint32_t target, x86::Xmm divisor, bool finite) {
    a_.xorpd(x86::xmm0, x86::xmm0);
    a_.ucomisd(divisor, x86::xmm0);
    a_.je(fail_);  // also when unordered
    if (!finite) requireFinite(divisor);
    arithmetic(x86::Inst::kIdDivsd, target, divisor);
  }

  // Compares stack[depth-2] with stack[depth-1]; the flags as ucomisd leaves them. A value that could be
  // infinite through an error is checked first, where the general code would have had the error; a cell's
  // infinity compares as the general code compares it, and only a NaN (no number) gives up.
  void compareTop() {
    const uint32_t x = depth_ - 2, y = depth_ - 1;
    const bool plain = (isPlain(x) && !isFinite(x)) || (isPlain(y) && !isFinite(y));
    if (!isPlain(x)) requireFinite(x);
    if (!isPlain(y)) requireFinite(y);
    if (!inRegister(x)) a_.movsd(x86::xmm0, spill(x));
    a_.emit(x86::Inst::kIdUcomisd, target(x), at(y));
    if (plain) a_.jp(fail_);
  }
  void pushFlag(uint32_t depth) {
    a_.movzx(x86::eax, x86::al);
    const x86::Xmm to = target(depth);
    a_.xorpd(to, to);
    a_.cvtsi2sd(to, x86::eax);
    settle(depth);
    setFinite(depth, true);
  }

  // NPV, lookups and INDEX read their cells in place, each at its own address in the code: no call, no
  // walk over the operation's Data. They do what numeric::npv, lookup and index do, in the same order.

  // NPV at the rate on top over the cells after code_[k]; false when the stack leaves too few registers. A
  // cell that is no number makes the sum NaN, and then the kernel decides.
  bool npv(uint32_t k) {
    const uint32_t d = depth_;
    if (!inRegister(d + 1)) return false;
    const x86::Xmm sum = reg(d), factor = reg(d + 1);
    const Label slow = a_.newLabel(), done = a_.newLabel();
    requireFinite(d - 1);
    load(x86::xmm0, d - 1);
    a_.ucomisd(x86::xmm0, constant(-1.0));
    a_.je(fail_);
    a_.addsd(x86::xmm0, constant(1.0));  // 1 + rate, each period's divisor
    a_.movsd(factor, constant(1.0));
    a_.xorpd(sum, sum);
    for (uint32_t j = 1; j <= code_[k].slot; ++j) {
      a_.divsd(factor, x86::xmm0);
      a_.movsd(x86::xmm1, number(listed(k, j - 1)));
      a_.mulsd(x86::xmm1, factor);
      a_.addsd(sum, x86::xmm1);
    }
    requireFiniteOr(sum, slow);
    a_.movapd(reg(d - 1), sum);
    a_.bind(done);
    stubs_.push_back([this, k, d, slow, done, fail = fail_] {
      // The rate is still on top, where the kernel finds it.
      a_.bind(slow);
      fail_ = fail;
      kernel(reinterpret_cast<const void*>(&callNpv), &code_[k], d - 1);
      a_.jmp(done);
    });
    return true;
  }

  // VLOOKUP or MATCH of the value on top in the key cells after code_[k]: the row's value cell or its
  // 1-based number on top. Each key is compared where it lies, and the key above the value (or equal to it)
  // leaves the scan at a place of its own, which knows the row. Not found, or a value cell that is no number
  // leaves the formula to the general code; a key that is no number leaves the lookup to the kernel.
  void lookup(uint32_t k) {
    const NumericInstr& in = code_[k];
    const uint32_t rows = in.slot, top = depth_ - 1;
    const bool ascending = in.number != 0;
    const Label done = a_.newLabel(), slow = a_.newLabel();
    // xmm0 = the answer of row `row`.
    auto answer = [this, match = in.op == NumericOp::Match, k, rows](uint32_t row) {
      if (match)
        a_.movsd(x86::xmm0, constant(double(row) + 1));
      else
        a_.movsd(x86::xmm0, number(listed(k, rows + row)));
    };
    requireFinite(top);
    load(x86::xmm0, top);
    // A key that is no number compares unordered, which takes the key's way out too: that way checks it.
    std::vector<Label> stops(rows);
    for (uint32_t j = 0; j < rows; ++j) {
      stops[j] = a_.newLabel();
      a_.ucomisd(x86::xmm0, number(listed(k, j)));
      a_.emit(ascending ? x86::Inst::kIdJb : x86::Inst::kIdJe, stops[j]);
    }
    if (ascending)
      answer(rows - 1);
    else
      a_.jmp(fail_);
    const Label got = a_.newLabel();
    a_.bind(got);
    if (in.op == NumericOp::VLookup) requireNumber(x86::xmm0);
    put(top, x86::xmm0);
    a_.bind(done);
    stubs_.push_back([this, k, top, rows, ascending, stops, answer, got, slow, done, fail = fail_] {
      for (uint32_t j = 0; j < rows; ++j) {
        a_.bind(stops[j]);
        a_.jp(slow);  // the flags of the key's comparison
        const uint32_t row = ascending ? j - 1 : j;
        if (ascending && j == 0) {
          a_.jmp(fail);
        } else {
          answer(row);
          a_.jmp(got);
        }
      }
      a_.bind(slow);
      fail_ = fail;
      kernel(reinterpret_cast<const void*>(&callLookup), &code_[k], top);
      a_.jmp(done);
    });
    setFinite(top, in.op == NumericOp::Match);
  }

  // MIN or MAX of the value below and the number code_[k] (the operation after it): the number taken where it
  // lies, no register loaded. Only for a finite number other than zero, where either order of the two
  // operands gives the same bits as MIN's and MAX's own (equal values then have equal bits).
  bool minOrMaxWithConstant(uint32_t k, uint32_t end, uint32_t depth) {
    const double x = code_[k].number;
    if (depth == 0 || !inRegister(depth - 1) || k + 1 >= end || labels_[k + 1].isValid() || code_[k + 1].slot != 2 ||
        (code_[k + 1].op != NumericOp::Min && code_[k + 1].op != NumericOp::Max) || !std::isfinite(x) || x == 0)
      return false;
    requireFinite(depth - 1);
    a_.emit(code_[k + 1].op == NumericOp::Min ? x86::Inst::kIdMinsd : x86::Inst::kIdMaxsd, reg(depth - 1), constant(x));
    setFinite(depth - 1, true);
    return true;
  }

  // SUMPRODUCT of two ranges, pushed at `depth`: numeric::sumProduct's products and sum in its order. A cell
  // that is no number makes the sum NaN, where the kernel gives up, and so does a sum that is not finite.
  void sumProductOfPair(uint32_t k, uint32_t depth) {
    const uint32_t places = code_[k].slot;
    const x86::Xmm sum = target(depth);
    a_.xorpd(sum, sum);
    for (uint32_t p = 0; p < places; ++p) {
      a_.movsd(x86::xmm1, number(listed(k, p)));
      a_.mulsd(x86::xmm1, number(listed(k, places + p)));
      a_.addsd(sum, x86::xmm1);
    }
    requireFinite(sum);
    settle(depth);
  }

  // INDEX: the cell after code_[k] at the position on top (1-based, truncated); 0 or beyond gives up.
  void index(uint32_t k) {
    load(x86::xmm0, depth_ - 1);
    a_.cvttsd2si(x86::rax, x86::xmm0);  // NaN and out of range give INT64_MIN
    a_.cmp(x86::rax, 1);
    a_.jl(fail_);
    a_.cmp(x86::rax, int32_t(code_[k].slot));
    a_.jg(fail_);
    readListed(k, code_[k].slot, -4);
    put(depth_ - 1, x86::xmm0);
    setFinite(depth_ - 1, false);
  }

  // xmm0 = the number of the rax-th of the `count` cells listed for code_[k] (a table of their offsets in
  // the code's data, `bias` bytes added to its address), giving up unless it is a number.
  void readListed(uint32_t k, uint32_t count, int32_t bias) {
    std::vector<uint32_t> offsets(count);
    for (uint32_t j = 0; j < count; ++j) offsets[j] = listed(k, j) * 8;
    const Label table = a_.newLabel();
    tables_.emplace_back(table, std::move(offsets));
    a_.lea(x86::rcx, x86::ptr(table));
    a_.mov(x86::ecx, x86::dword_ptr(x86::rcx, x86::rax, 2, bias));
    a_.movsd(x86::xmm0, x86::qword_ptr(kNumbers, x86::rcx));
    requireNumber(x86::xmm0);
  }

  void jumpTo(size_t target, asmjit::InstId jump) {
    depthAt_[target] = int(depth_);
    finiteAt_[target] &= finite_;
    plainAt_[target] &= plain_;
    a_.emit(jump, labels_[target]);
  }

  bool step(uint32_t s, uint32_t first, uint32_t end) {
    fail_ = a_.newLabel();
    depth_ = 0;
    finite_ = 0;
    plain_ = 0;
    const bool inSegment = gather_ && staysInCode(first, end);
    if (!inSegment || (segmentFirst_ != kNoStep && s - segmentFirst_ >= kSegmentSteps)) endSegment(s);
    if (inSegment && segmentFirst_ == kNoStep) {
      segmentFirst_ = s;
      // A step of the segment that gives up at step ecx: the first step that stored a value that is not
      // finite goes to the general code instead, if any did.
      segmentGivesUp_ = a_.newLabel();
      stubs_.push_back([this, giveUp = segmentGivesUp_, first = s] {
        a_.bind(giveUp);
        a_.mov(x86::edx, first);
        a_.vucomisd(kGathered, kGathered);
        a_.jp(redo_);
        a_.mov(x86::eax, x86::ecx);
        a_.mov(x86::byte_ptr(kContext, offset(offsetof(NativeContext, stop))), uint8_t(NativeContext::Stop::General));
        a_.jmp(epilogue_);
      });
      // After a step that called out (the entry clears it too).
      if (calledOut_) a_.vxorpd(kGathered, kGathered, kGathered);
    }
    calledOut_ = !inSegment;
    bool callsInner = false, madeInner = false, jumped = false;
    // The formula before stored its value from the stack's first register, where this formula would read
    // it again: the code coming from there goes on with it, and the caller enters past a load of its own.
    const uint32_t carried = std::exchange(carried_, kNoSlot);
    bool reuse = false;
    if (carried != kNoSlot && carried == code_[first].slot && holdsNumber(carried) &&
        (code_[first].op == NumericOp::Cell || code_[first].op == NumericOp::NumberTimesCell)) {
      const Label entry = a_.newLabel(), loaded = labels_[first];
      entries_.push_back(entry);
      stubs_.push_back([this, entry, loaded, carried] {
        a_.bind(entry);
        a_.movsd(reg(0), number(carried));
        a_.jmp(loaded);
      });
      reuse = true;
    } else {
      entries_.push_back(labels_[first]);
    }
    for (uint32_t k = first; k < end; ++k) {
      const NumericInstr& in = code_[k];
      if (labels_[k].isValid()) a_.bind(labels_[k]);
      if (depthAt_[k] >= 0) {
        depth_ = uint32_t(depthAt_[k]);
        // Reached by jumps only, or by them and from the instruction before.
        finite_ = jumped ? finiteAt_[k] : finite_ & finiteAt_[k];
        plain_ = jumped ? plainAt_[k] : plain_ & plainAt_[k];
      }
      jumped = false;
      const uint32_t d = depth_;
      switch (in.op) {
        case NumericOp::Cell:
          if (d >= kMaxNumericStack) return false;
          if (!reuse || k != first) readCell(target(d), in.slot);
          settle(d);
          setPlain(d);
          ++depth_;
          break;
        case NumericOp::Number:
          if (d == 0 && constantCall(s, k, 1)) {
            k = end;
            break;
          }
          if (minOrMaxWithConstant(k, end, d)) {
            ++k;
            break;
          }
          if (d >= kMaxNumericStack) return false;
          a_.movsd(target(d), constant(in.number));
          settle(d);
          setFinite(d, std::isfinite(in.number));
          ++depth_;
          break;
        case NumericOp::Numbers:
          if (d == 0 && constantCall(s, k, in.slot)) {
            k = end;
            break;
          }
          if (d + in.slot > kMaxNumericStack) return false;
          for (uint32_t j = 0; j < in.slot; ++j) {
            a_.movsd(target(d + j), constant(code_[k + j].number));
            settle(d + j);
            setFinite(d + j, std::isfinite(code_[k + j].number));
          }
          depth_ += in.slot;
          k += in.slot - 1;
          break;
        case NumericOp::Add: arithmetic(x86::Inst::kIdAddsd, d - 2, at(d - 1)), --depth_; break;
        case NumericOp::Subtract: arithmetic(x86::Inst::kIdSubsd, d - 2, at(d - 1)), --depth_; break;
        case NumericOp::Multiply: arithmetic(x86::Inst::kIdMulsd, d - 2, at(d - 1)), --depth_; break;
        case NumericOp::Divide:
          if (inRegister(d - 1)) {
            divideBy(d - 2, reg(d - 1), isFinite(d - 1));
          } else {
            load(x86::xmm1, d - 1);
            divideBy(d - 2, x86::xmm1, isFinite(d - 1));
          }
          --depth_;
          break;
        case NumericOp::Power:
          load(x86::xmm0, d - 2);
          load(x86::xmm1, d - 1);
          mathCall(reinterpret_cast<const void*>(&callPower), d - 2);
          setFinite(d - 2, true);
          --depth_;
          break;
        case NumericOp::AddCell:
        case NumericOp::SubtractCell:
        case NumericOp::MultiplyCell: {
          const asmjit::InstId id = in.op == NumericOp::AddCell        ? x86::Inst::kIdAddsd
                                    : in.op == NumericOp::SubtractCell ? x86::Inst::kIdSubsd
                                                                       : x86::Inst::kIdMulsd;
          if (holdsNumber(in.slot)) {
            arithmetic(id, d - 1, number(in.slot));
          } else {
            readCell(x86::xmm1, in.slot);
            arithmetic(id, d - 1, x86::xmm1);
          }
          break;
        }
        case NumericOp::DivideCell:
          readCell(x86::xmm1, in.slot);
          divideBy(d - 1, x86::xmm1, false);
          break;
        case NumericOp::PowerCell:
          readCell(x86::xmm1, in.slot);
          load(x86::xmm0, d - 1);
          mathCall(reinterpret_cast<const void*>(&callPower), d - 1);
          setFinite(d - 1, true);
          break;
        case NumericOp::AddNumber: arithmetic(x86::Inst::kIdAddsd, d - 1, constant(in.number)); break;
        case NumericOp::SubtractNumber: arithmetic(x86::Inst::kIdSubsd, d - 1, constant(in.number)); break;
        case NumericOp::MultiplyNumber: arithmetic(x86::Inst::kIdMulsd, d - 1, constant(in.number)); break;
        case NumericOp::DivideNumber:
          if (in.number == 0)
            a_.jmp(fail_);
          else
            arithmetic(x86::Inst::kIdDivsd, d - 1, constant(in.number));
          break;
        case NumericOp::PowerNumber:
          load(x86::xmm0, d - 1);
          a_.movsd(x86::xmm1, constant(in.number));
          mathCall(reinterpret_cast<const void*>(&callPower), d - 1);
          setFinite(d - 1, true);
          break;
        case NumericOp::NumberTimesCell:
          if (d >= kMaxNumericStack) return false;
          if (!reuse || k != first) readCell(target(d), in.slot);
          a_.mulsd(target(d), constant(in.number));
          settle(d);
          setFinite(d, false);
          ++depth_;
          break;
        case NumericOp::AddProduct:
        case NumericOp::SubtractProduct:
          readCell(x86::xmm1, in.slot);
          a_.mulsd(x86::xmm1, constant(in.number));
          arithmetic(in.op == NumericOp::AddProduct ? x86::Inst::kIdAddsd : x86::Inst::kIdSubsd, d - 1, x86::xmm1);
          break;
        case NumericOp::Negate:
        case NumericOp::Abs:
          // The sign bit flipped or cleared, as the interpreter's negation and fabs do.
          a_.movsd(x86::xmm1, constant(std::bit_cast<double>(in.op == NumericOp::Negate ? 1ull << 63 : ~(1ull << 63))));
          if (inRegister(d - 1)) {
            a_.emit(in.op == NumericOp::Negate ? x86::Inst::kIdXorpd : x86::Inst::kIdAndpd, reg(d - 1), x86::xmm1);
          } else {
            a_.movsd(x86::xmm0, spill(d - 1));
            a_.emit(in.op == NumericOp::Negate ? x86::Inst::kIdXorpd : x86::Inst::kIdAndpd, x86::xmm0, x86::xmm1);
            a_.movsd(spill(d - 1), x86::xmm0);
          }
          // ABS of an infinity is an error where minus one is not.
          if (in.op == NumericOp::Abs) setFinite(d - 1, isFinite(d - 1));
          break;
        case NumericOp::CellNumber:  // MIN and MAX skip empty cells, texts and booleans
          if (d >= kMaxNumericStack) return false;
          a_.movsd(target(d), number(in.slot));
          if (!checkedByMinOrMax(k, d)) requireNumber(target(d));
          settle(d);
          setFinite(d, false);
          ++depth_;
          break;
        case NumericOp::Min:
        case NumericOp::Max: {
          const uint32_t base = d - in.slot;
          for (uint32_t j = base; j < d; ++j) requireFinite(j);
          // best = x < best ? x : best (x > best for MAX), as minsd and maxsd take their first operand: in
          // registers, each value becomes the best so far in place.
          const asmjit::InstId id = in.op == NumericOp::Min ? x86::Inst::kIdMinsd : x86::Inst::kIdMaxsd;
          if (inRegister(d - 1)) {
            for (uint32_t j = base + 1; j < d; ++j) a_.emit(id, reg(j), reg(j - 1));
            if (d - 1 != base) a_.movapd(reg(base), reg(d - 1));
          } else {
            load(x86::xmm0, base);
            for (uint32_t j = base + 1; j < d; ++j) {
              load(x86::xmm1, j);
              a_.emit(id, x86::xmm1, x86::xmm0);
              a_.movapd(x86::xmm0, x86::xmm1);
            }
            put(base, x86::xmm0);
          }
          setFinite(base, true);
          depth_ = base + 1;
          break;
        }
        case NumericOp::Exp:
          // numeric::exp with its checks here and the library's function called directly.
          requireFinite(d - 1);
          load(x86::xmm0, d - 1);
          save(d - 1);
          call(reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::exp)));
          restore(d - 1);
          requireFinite(x86::xmm0);
          put(d - 1, x86::xmm0);
          setFinite(d - 1, true);
          break;
        case NumericOp::Ln:
          // numeric::ln: a number above 0, whose logarithm is a number (infinite for infinity).
          load(x86::xmm0, d - 1);
          a_.xorpd(x86::xmm1, x86::xmm1);
          a_.ucomisd(x86::xmm0, x86::xmm1);
          a_.jbe(fail_);  // also when unordered
          save(d - 1);
          call(reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::log)));
          restore(d - 1);
          put(d - 1, x86::xmm0);
          setFinite(d - 1, false);
          break;
        case NumericOp::Equal:
        case NumericOp::NotEqual:
        case NumericOp::Less:
        case NumericOp::LessEqual:
        case NumericOp::Greater:
        case NumericOp::GreaterEqual: {
          static const asmjit::InstId kSet[] = {x86::Inst::kIdSete,  x86::Inst::kIdSetne, x86::Inst::kIdSetb,
                                                x86::Inst::kIdSetbe, x86::Inst::kIdSeta,  x86::Inst::kIdSetae};
          compareTop();
          a_.emit(kSet[size_t(in.op) - size_t(NumericOp::Equal)], x86::al);
          pushFlag(d - 2);
          --depth_;
          break;
        }
        case NumericOp::And:
        case NumericOp::Or: {
          const uint32_t base = d - in.slot;
          for (uint32_t j = base; j < d; ++j) requireFinite(j);
          a_.xorpd(x86::xmm1, x86::xmm1);
          // Each value compared with 0.
          auto compare = [this](uint32_t j) {
            if (!inRegister(j)) a_.movsd(x86::xmm0, spill(j));
            a_.ucomisd(target(j), x86::xmm1);
          };
          if (k + 1 < end && code_[k + 1].op == NumericOp::JumpIfZero && depthAt_[k + 1] < 0) {
            // The condition of an IF: no 1 or 0 made, the jump taken as soon as the answer is known.
            const NumericInstr& jump = code_[++k];
            const Label taken = a_.newLabel();
            depth_ = base;
            for (uint32_t j = base; j < d; ++j) {
              compare(j);
              if (in.op == NumericOp::And)
                jumpTo(k + jump.slot, x86::Inst::kIdJe);
              else if (j + 1 < d)
                a_.jne(taken);
              else
                jumpTo(k + jump.slot, x86::Inst::kIdJe);
            }
            a_.bind(taken);
            if (labels_[k].isValid()) a_.bind(labels_[k]);
            break;
          }
          a_.mov(x86::edx, in.op == NumericOp::And ? 1 : 0);
          for (uint32_t j = base; j < d; ++j) {
            compare(j);
            a_.setne(x86::cl);
            if (in.op == NumericOp::And)
              a_.and_(x86::dl, x86::cl);
            else
              a_.or_(x86::dl, x86::cl);
          }
          a_.mov(x86::eax, x86::edx);
          pushFlag(base);
          depth_ = base + 1;
          break;
        }
        case NumericOp::SumCells: {
          // In SUM's order. A cell that is no number (empty ones included) makes the sum NaN, and then the
          // kernel decides.
          if (d >= kMaxNumericStack) return false;
          const x86::Xmm sum = target(d);
          const Label slow = a_.newLabel(), done = a_.newLabel();
          a_.xorpd(sum, sum);
          for (uint32_t j = 0; j < in.slot; ++j) a_.addsd(sum, number(listed(k, j)));
          requireFiniteOr(sum, slow);
          settle(d);
          a_.bind(done);
          stubs_.push_back([this, k, d, slow, done, fail = fail_] {
            a_.bind(slow);
            fail_ = fail;
            kernel(reinterpret_cast<const void*>(&callSum), &code_[k], d);
            a_.jmp(done);
          });
          setFinite(d, true);
          ++depth_;
          k += listLength(&in);
          break;
        }
        case NumericOp::Npv:
          if (!npv(k)) kernel(reinterpret_cast<const void*>(&callNpv), &in, d - 1);
          setFinite(d - 1, true);
          k += listLength(&in);
          break;
        case NumericOp::VLookup:
        case NumericOp::Match:
          lookup(k);
          k += listLength(&in);
          break;
        case NumericOp::Index:
          index(k);
          k += listLength(&in);
          break;
        case NumericOp::SumProduct:
          if (d >= kMaxNumericStack) return false;
          if (uint32_t(in.number) == 2)
            sumProductOfPair(k, d);
          else
            kernel(reinterpret_cast<const void*>(&callSumProduct), &in, d);
          setFinite(d, true);
          ++depth_;
          k += listLength(&in);
          break;
        case NumericOp::Fv:
        case NumericOp::Pv:
        case NumericOp::Pmt: {
          // The arguments in the context's, where the kernel reads them.
          const uint32_t base = d - in.slot;
          for (uint32_t j = base; j < d; ++j) {
            if (!inRegister(j)) a_.movsd(x86::xmm0, spill(j));
            a_.movsd(x86::qword_ptr(kContext, offset(offsetof(NativeContext, args) + 8 * (j - base))), target(j));
          }
          save(base);
          a_.lea(x86::rdi, x86::ptr(kContext, offset(offsetof(NativeContext, args))));
          a_.mov(x86::esi, in.slot);
          call(in.op == NumericOp::Fv   ? reinterpret_cast<const void*>(&callFv)
               : in.op == NumericOp::Pv ? reinterpret_cast<const void*>(&callPv)
                                        : reinterpret_cast<const void*>(&callPmt));
          restore(base);
          requireNumber(x86::xmm0);
          put(base, x86::xmm0);
          setFinite(base, true);
          depth_ = base + 1;
          break;
        }
        case NumericOp::Round:
        case NumericOp::RoundDown:
        case NumericOp::RoundUp:
        case NumericOp::Mod:
          load(x86::xmm0, d - 2);
          load(x86::xmm1, d - 1);
          mathCall(in.op == NumericOp::Round       ? reinterpret_cast<const void*>(&callRound)
                   : in.op == NumericOp::RoundDown ? reinterpret_cast<const void*>(&callRoundDown)
                   : in.op == NumericOp::RoundUp   ? reinterpret_cast<const void*>(&callRoundUp)
                                                   : reinterpret_cast<const void*>(&callMod),
                   d - 2);
          setFinite(d - 2, true);
          --depth_;
          break;
        case NumericOp::Int:
          load(x86::xmm0, d - 1);
          mathCall(reinterpret_cast<const void*>(&callInt), d - 1);
          setFinite(d - 1, true);
          break;
        case NumericOp::Not:
          requireFinite(d - 1);
          load(x86::xmm0, d - 1);
          a_.xorpd(x86::xmm1, x86::xmm1);
          a_.ucomisd(x86::xmm0, x86::xmm1);
          a_.sete(x86::al);
          pushFlag(d - 1);
          break;
        case NumericOp::Choose: {
          // The option at the index below the options, each compared where it lies; the index truncated
          // (NaN, infinities and what lies beyond 64 bits give INT64_MIN).
          const uint32_t base = d - in.slot - 1;
          const Label done = a_.newLabel();
          bool finite = true;
          load(x86::xmm0, base);
          a_.cvttsd2si(x86::rax, x86::xmm0);
          for (uint32_t j = 1; j <= in.slot; ++j) {
            const Label next = a_.newLabel();
            a_.cmp(x86::rax, j);
            a_.jne(next);
            load(x86::xmm0, base + j);
            a_.jmp(done);
            a_.bind(next);
            finite = finite && isFinite(base + j);
          }
          a_.jmp(fail_);
          a_.bind(done);
          put(base, x86::xmm0);
          setFinite(base, finite);
          depth_ = base + 1;
          break;
        }
        case NumericOp::TextEqual:
        case NumericOp::TextNotEqual:
        case NumericOp::TextLength:
          if (d >= kMaxNumericStack || !hooks_.cellText) return false;
          cellText(in, d);
          setFinite(d, true);
          ++depth_;
          break;
        case NumericOp::CallPrepared:
        case NumericOp::CallInner: {
          // Arguments that are not finite numbers are errors, which the general code hands to the function.
          const uint32_t base = d - in.slot;
          for (uint32_t j = base; j < d; ++j) {
            requireFinite(j);
            if (!inRegister(j)) a_.movsd(x86::xmm0, spill(j));
            a_.movsd(x86::qword_ptr(kContext, offset(offsetof(NativeContext, args) + 8 * (j - base))), target(j));
          }
          if (in.op == NumericOp::CallPrepared) {
            callPrepared(s, x86::ptr(kContext, offset(offsetof(NativeContext, args))));
            depth_ = 0;
            k = end;
            break;
          }
          if (const DirectCall* direct = directCall(s); direct && hooks_.substitute) {
            callInnerDirect(s, *direct, base);
            madeInner = true;
            setFinite(base, false);
            depth_ = base + 1;
            break;
          }
          save(base);
          a_.mov(x86::rdi, kContext);
          a_.mov(x86::esi, s);
          callsInner = true;
          call(reinterpret_cast<const void*>(hooks_.callInner));
          reloadBases();
          restore(base);
          a_.test(x86::al, x86::al);
          a_.jz(fail_);
          a_.movsd(x86::xmm0, x86::qword_ptr(kContext, offset(offsetof(NativeContext, result))));
          put(base, x86::xmm0);
          setFinite(base, false);
          depth_ = base + 1;
          break;
        }
        case NumericOp::JumpIfZero:
          requireFinite(d - 1);
          if (!inRegister(d - 1)) load(x86::xmm0, d - 1);
          --depth_;
          a_.xorpd(x86::xmm1, x86::xmm1);
          a_.ucomisd(target(d - 1), x86::xmm1);
          jumpTo(k + in.slot, x86::Inst::kIdJe);
          break;
        case NumericOp::Jump:
          jumpTo(k + in.slot, x86::Inst::kIdJmp);
          jumped = true;
          break;
        case NumericOp::LnOrJump:
          // numeric::ln's way, a number at most 0 taking the jump instead of giving up.
          requireFinite(d - 1);
          load(x86::xmm0, d - 1);
          a_.xorpd(x86::xmm1, x86::xmm1);
          a_.ucomisd(x86::xmm0, x86::xmm1);
          depth_ = d - 1;
          jumpTo(k + in.slot, x86::Inst::kIdJbe);
          depth_ = d;
          save(d - 1);
          call(reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::log)));
          restore(d - 1);
          put(d - 1, x86::xmm0);
          setFinite(d - 1, true);
          break;
        case NumericOp::JumpUnlessEqual:
        case NumericOp::JumpUnlessNotEqual:
        case NumericOp::JumpUnlessLess:
        case NumericOp::JumpUnlessLessEqual:
        case NumericOp::JumpUnlessGreater:
        case NumericOp::JumpUnlessGreaterEqual: {
          static const asmjit::InstId kUnless[] = {x86::Inst::kIdJne, x86::Inst::kIdJe,  x86::Inst::kIdJae,
                                                   x86::Inst::kIdJa,  x86::Inst::kIdJbe, x86::Inst::kIdJb};
          compareTop();
          depth_ -= 2;
          jumpTo(k + in.slot, kUnless[size_t(in.op) - size_t(NumericOp::JumpUnlessEqual)]);
          break;
        }
        case NumericOp::Store: {
          if (!inSegment) {
            requireFinite(d - 1);
          } else if (!isFinite(d - 1)) {
            if (!inRegister(d - 1)) a_.movsd(x86::xmm0, spill(d - 1));
            a_.vfmadd231sd(kGathered, target(d - 1), kGathered);
            gathered_ = true;
          }
          if (inSegment) storedSlot_[s] = in.slot;
          if (inRegister(d - 1)) {
            a_.movsd(number(in.slot), reg(d - 1));  // the cell's value (see CellSlot)
            if (d == 1) carried_ = in.slot;
          } else {
            a_.movsd(x86::xmm0, spill(d - 1));
            a_.movsd(number(in.slot), x86::xmm0);
          }
          // The formula is done: the general code has no call's result to take any more.
          if (callsInner) {
            a_.mov(x86::rax, x86::qword_ptr(kContext, offset(offsetof(NativeContext, madeCall))));
            a_.mov(x86::qword_ptr(x86::rax), 0);
          }
          if (madeInner) a_.mov(innerMade(), uint8_t(NativeContext::InnerMade::None));
          depth_ = 0;
          break;
        }
        case NumericOp::StoreText:
          // The text's number goes to the hook, which stores the text as the general code would.
          if (!hooks_.storeText) return false;
          load(x86::xmm0, d - 1);
          storeText(in.slot);
          depth_ = 0;
          break;
        case NumericOp::General:
          exit(NativeContext::Stop::General, s);
          k = end;
          break;
        default: return false;  // Data is read by its operation, Result and End end no step
      }
      if (depth_ > kMaxNumericStack) return false;
    }
    stubs_.push_back([this, s, fail = fail_, giveUp = inSegment ? segmentGivesUp_ : Label()] {
      a_.bind(fail);
      if (giveUp.isValid()) {
        a_.mov(x86::ecx, s);
        a_.jmp(giveUp);
      } else {
        exit(NativeContext::Stop::General, s);
      }
    });
    return true;
  }

  // TextEqual, TextNotEqual or TextLength of the cell `in` names, at `depth`: a cell whose plain number
  // tags one of the texts known when the code was made is answered here, anything else by the hook.
  void cellText(const NumericInstr& in, uint32_t depth) {
    const bool length = in.op == NumericOp::TextLength;
    const uint32_t text = length ? 0 : uint32_t(in.number);
    if (!hooks_.texts || (!length && text >= hooks_.texts)) return textHook(in, depth);
    const Label hook = a_.newLabel(), done = a_.newLabel();
    a_.mov(x86::rax, number(in.slot));
    a_.mov(x86::rcx, x86::rax);
    a_.shr(x86::rcx, 32);
    a_.cmp(x86::ecx, plain_number::kTextHigh);
    a_.jne(hook);
    a_.cmp(x86::eax, hooks_.texts);
    a_.jae(hook);
    a_.mov(x86::eax, x86::eax);  // the text's number alone, the index of the tables below
    if (length) {
      if (!textUnits_.isValid()) {
        textUnits_ = a_.newLabel();
        argTables_.emplace_back(textUnits_, std::vector<double>(hooks_.textUnits, hooks_.textUnits + hooks_.texts));
      }
      a_.lea(x86::rcx, x86::ptr(textUnits_));
      a_.movsd(target(depth), x86::qword_ptr(x86::rcx, x86::rax, 3));
      settle(depth);
    } else {
      if (!textClasses_.isValid()) {
        textClasses_ = a_.newLabel();
        tables_.emplace_back(textClasses_, std::vector<uint32_t>(hooks_.textClass, hooks_.textClass + hooks_.texts));
      }
      a_.lea(x86::rcx, x86::ptr(textClasses_));
      a_.cmp(x86::dword_ptr(x86::rcx, x86::rax, 2), hooks_.textClass[text]);
      a_.emit(in.op == NumericOp::TextEqual ? x86::Inst::kIdSete : x86::Inst::kIdSetne, x86::al);
      pushFlag(depth);
    }
    a_.bind(done);
    stubs_.push_back([this, op = &in, depth, hook, done, fail = fail_] {
      a_.bind(hook);
      fail_ = fail;
      textHook(*op, depth);
      a_.jmp(done);
    });
  }
  void textHook(const NumericInstr& in, uint32_t depth) {
    save(depth);
    a_.mov(x86::rdi, kContext);
    a_.mov(x86::rsi, uint64_t(reinterpret_cast<uintptr_t>(&in)));
    call(reinterpret_cast<const void*>(hooks_.cellText));
    restore(depth);
    requireNumber(x86::xmm0);
    put(depth, x86::xmm0);
  }
  // The text whose number is in xmm0 stored in cell `slot`: nothing to do when the cell's plain number tags
  // that text already (the same branch as the last calculation), else the hook stores and tags it.
  void storeText(uint32_t slot) {
    const Label hook = a_.newLabel(), done = a_.newLabel();
    a_.cvttsd2si(x86::rax, x86::xmm0);
    a_.mov(x86::rcx, plain_number::kText);
    a_.or_(x86::rax, x86::rcx);
    a_.cmp(x86::rax, number(slot));
    a_.jne(hook);
    a_.bind(done);
    stubs_.push_back([this, slot, hook, done] {
      a_.bind(hook);
      save(0);
      a_.mov(x86::rdi, kContext);
      a_.mov(x86::esi, slot);
      call(reinterpret_cast<const void*>(hooks_.storeText));
      restore(0);
      reloadBases();
      a_.jmp(done);
    });
  }

  // Whether the value pushed at `depth` by code_[k] is an operand of a MIN or MAX that comes after pushes
  // only, which checks it anyway: a NaN (no number) gives up there as it would have here.
  bool checkedByMinOrMax(uint32_t k, uint32_t depth) const {
    uint32_t d = depth + 1;
    for (uint32_t j = k + 1; j < code_.size() && !labels_[j].isValid(); ++j) switch (code_[j].op) {
        case NumericOp::Cell:
        case NumericOp::Number:
        case NumericOp::CellNumber:
        case NumericOp::NumberTimesCell: ++d; break;
        case NumericOp::Min:
        case NumericOp::Max: return d - code_[j].slot <= depth;
        default: return false;
      }
    return false;
  }
  // Whether the formula in code_[first, end) calls nothing that the code cannot run twice.
  bool staysInCode(uint32_t first, uint32_t end) const {
    for (uint32_t k = first; k < end; ++k) switch (code_[k].op) {
        case NumericOp::CallPrepared:
        case NumericOp::CallInner:
        case NumericOp::StoreText:
        case NumericOp::General: return false;
        default: break;
      }
    return true;
  }
  // Segments run steps again after one that went to the general code: safe unless a step reads a cell
  // that the chain stores at that step or later (a circular reference), which would then read this
  // calculation's value where it read the last one's.
  bool segmentsSafe() {
    storedSlot_.assign(steps_.size(), 0);
    std::unordered_map<uint32_t, uint32_t> storedAt;  // a cell's slot -> its step
    for (uint32_t s = 0; s < steps_.size(); ++s) {
      const uint32_t end = stepEnd(s);
      if (code_[end - 1].op == NumericOp::Store || code_[end - 1].op == NumericOp::StoreText)
        storedAt.emplace(code_[end - 1].slot, s);
    }
    for (uint32_t s = 0; s < steps_.size(); ++s) {
      const uint32_t end = stepEnd(s);
      for (uint32_t k = steps_[s]; k < end; ++k) {
        if (!readsCell(code_[k].op)) continue;
        const auto it = storedAt.find(code_[k].slot);
        if (it != storedAt.end() && it->second >= s) return false;
      }
    }
    return true;
  }
  static bool readsCell(NumericOp op) {
    switch (op) {
      case NumericOp::Cell:
      case NumericOp::AddCell:
      case NumericOp::SubtractCell:
      case NumericOp::MultiplyCell:
      case NumericOp::DivideCell:
      case NumericOp::PowerCell:
      case NumericOp::NumberTimesCell:
      case NumericOp::AddProduct:
      case NumericOp::SubtractProduct:
      case NumericOp::CellNumber:
      case NumericOp::TextEqual:
      case NumericOp::TextNotEqual:
      case NumericOp::TextLength:
      case NumericOp::Data: return true;
      default: return false;
    }
  }
  // Ends the segment before step `s`: its gathered values checked.
  void endSegment(uint32_t s) {
    if (gathered_) {
      const Label notClean = a_.newLabel();
      a_.vucomisd(kGathered, kGathered);
      a_.jp(notClean);
      stubs_.push_back([this, notClean, first = segmentFirst_, s] {
        a_.bind(notClean);
        a_.mov(x86::edx, first);
        a_.mov(x86::ecx, s);
        a_.jmp(redo_);
      });
    }
    gathered_ = false;
    segmentFirst_ = kNoStep;
  }

  // The call of step `s` that the code makes through the site's number entry, if it has one.
  const DirectCall* directCall(uint32_t s) const {
    return hooks_.direct && hooks_.direct[s].entry ? &hooks_.direct[s] : nullptr;
  }
  x86::Mem innerMade() const { return x86::byte_ptr(kContext, offset(offsetof(NativeContext, innerMade))); }

  // The prepared call that is the whole formula of step `s`, its arguments at `args`: a site with a number
  // entry is called directly and its plain number stored here; otherwise the hook stores the result.
  void callPrepared(uint32_t s, const x86::Mem& args) {
    const DirectCall* direct = directCall(s);
    if (direct && uint64_t(direct->slot) * 8 <= INT32_MAX - 64) return callDirect(s, *direct, args);
    a_.lea(x86::rdx, args);
    a_.mov(x86::rdi, kContext);
    a_.mov(x86::esi, s);
    call(reinterpret_cast<const void*>(hooks_.callPrepared));
    reloadBases();
    a_.test(x86::al, x86::al);
    stopAfter(s);
  }

  // Calls the site's own entry for step `s`, its arguments already in rsi: the site, its caller, where a result
  // other than a plain number goes, and the running step set for the host's questions.
  void enterSite(uint32_t s, const DirectCall& direct, Value* other) {
    a_.mov(x86::rdi, uint64_t(reinterpret_cast<uintptr_t>(direct.site)));
    a_.mov(x86::rdx, uint64_t(reinterpret_cast<uintptr_t>(direct.caller)));
    a_.mov(x86::rcx, uint64_t(reinterpret_cast<uintptr_t>(other)));
    a_.mov(x86::dword_ptr(kRunningStep), s);
    call(reinterpret_cast<const void*>(direct.entry));
  }

  void callDirect(uint32_t s, const DirectCall& direct, const x86::Mem& args) {
    if (direct.take.take) return callTake(s, direct, args);
    const Label other = a_.newLabel(), done = a_.newLabel();
    a_.lea(x86::rsi, args);
    enterSite(s, direct, hooks_.result);
    a_.cmp(x86::eax, uint32_t(PreparedCall::Made::Number));
    a_.jne(other);
    a_.movsd(number(direct.slot), x86::xmm0);
    a_.bind(done);
    settleStub(s, other, done);
  }

  // After a site's call of step `s` that gave no plain number (at `other`): the outcome stored by the hook,
  // then on at `done` unless the code must stop.
  void settleStub(uint32_t s, const Label& other, const Label& done) {
    stubs_.push_back([this, s, other, done] {
      a_.bind(other);
      a_.mov(x86::rdi, kContext);
      a_.mov(x86::esi, s);
      a_.mov(x86::edx, x86::eax);
      call(reinterpret_cast<const void*>(hooks_.settlePrepared));
      reloadBases();
      a_.test(x86::al, x86::al);
      a_.jz(done);
      exit(NativeContext::Stop::Next, s + 1);
    });
  }

  // The site's library function called here with its record (PreparedCall::DirectTake): a plain number is
  // stored and counted as the site's call; a site in use or gone, any other outcome and a NaN go to the
  // site's settle, whose outcome is the number entry's.
  void callTake(uint32_t s, const DirectCall& direct, const x86::Mem& args) {
    const PreparedCall::DirectTake& take = direct.take;
    const Label notCalled = a_.newLabel(), settle = a_.newLabel(), other = a_.newLabel(), done = a_.newLabel();
    const x86::Mem taken = x86::qword_ptr(kContext, offset(offsetof(NativeContext, result)));
    a_.mov(x86::rax, uint64_t(reinterpret_cast<uintptr_t>(take.busy)));
    a_.cmp(x86::byte_ptr(x86::rax), 0);
    a_.jne(notCalled);
    a_.mov(x86::rax, uint64_t(reinterpret_cast<uintptr_t>(take.alive)));
    a_.cmp(x86::byte_ptr(x86::rax), 0);
    a_.je(notCalled);
    a_.mov(x86::rdi, uint64_t(reinterpret_cast<uintptr_t>(take.record)));
    a_.lea(x86::rsi, taken);
    call(reinterpret_cast<const void*>(take.take));
    a_.test(x86::eax, x86::eax);
    a_.jne(settle);
    a_.movsd(x86::xmm0, taken);
    a_.ucomisd(x86::xmm0, x86::xmm0);
    a_.jp(settle);
    a_.mov(x86::rax, uint64_t(reinterpret_cast<uintptr_t>(take.calls)));
    a_.add(x86::qword_ptr(x86::rax), 1);
    a_.movsd(number(direct.slot), x86::xmm0);
    a_.bind(done);
    stubs_.push_back([this, s, direct, args, taken, notCalled, settle, other, done] {
      a_.bind(notCalled);
      a_.mov(x86::eax, -1);
      a_.bind(settle);
      a_.movsxd(x86::r8, x86::eax);
      a_.movsd(x86::xmm0, taken);
      a_.lea(x86::rsi, args);
      a_.mov(x86::rdi, uint64_t(reinterpret_cast<uintptr_t>(direct.site)));
      a_.mov(x86::rdx, uint64_t(reinterpret_cast<uintptr_t>(direct.caller)));
      a_.mov(x86::rcx, uint64_t(reinterpret_cast<uintptr_t>(hooks_.result)));
      a_.mov(x86::dword_ptr(kRunningStep), s);
      call(reinterpret_cast<const void*>(direct.take.settle));
      a_.cmp(x86::eax, uint32_t(PreparedCall::Made::Number));
      a_.jne(other);
      a_.movsd(number(direct.slot), x86::xmm0);
      a_.jmp(done);
    });
    settleStub(s, other, done);
  }

  // The prepared call inside the formula of step `s`, its arguments in the context's: a plain number goes on
  // at `base` in xmm0 (the stack below restored); no call leaves the formula to the general code, and any
  // other result too, marked as made (NativeContext::innerMade) so that the general code takes it.
  void callInnerDirect(uint32_t s, const DirectCall& direct, uint32_t base) {
    const Label other = a_.newLabel();
    save(base);
    a_.lea(x86::rsi, x86::ptr(kContext, offset(offsetof(NativeContext, args))));
    enterSite(s, direct, hooks_.substitute);
    restore(base);
    a_.cmp(x86::eax, uint32_t(PreparedCall::Made::Number));
    a_.jne(other);
    // Kept for the general code, should the formula give up after the call.
    a_.movsd(x86::qword_ptr(kContext, offset(offsetof(NativeContext, result))), x86::xmm0);
    a_.mov(innerMade(), uint8_t(NativeContext::InnerMade::Number));
    put(base, x86::xmm0);
    stubs_.push_back([this, other, fail = fail_] {
      a_.bind(other);
      a_.cmp(x86::eax, uint32_t(PreparedCall::Made::Nothing));
      a_.je(fail);
      a_.mov(innerMade(), uint8_t(NativeContext::InnerMade::Value));
      a_.jmp(fail);
    });
  }

  // A formula that is a prepared call of `count` finite numbers from code_[k] on: they are passed from the
  // code's data as they stand. False for any other formula.
  bool constantCall(uint32_t s, uint32_t k, uint32_t count) {
    const NumericInstr& next = code_[k + count];
    if (next.op != NumericOp::CallPrepared || next.slot != count) return false;
    std::vector<double> args(count);
    for (uint32_t j = 0; j < count; ++j) {
      args[j] = code_[k + j].number;
      if (!std::isfinite(args[j])) return false;
    }
    const Label table = a_.newLabel();
    argTables_.emplace_back(table, std::move(args));
    callPrepared(s, x86::ptr(table));
    return true;
  }

  // After step `s`: stops for the caller when the flags say not equal.
  void stopAfter(uint32_t s) {
    const Label next = a_.newLabel();
    a_.jne(next);
    stubs_.push_back([this, next, s] {
      a_.bind(next);
      exit(NativeContext::Stop::Next, s + 1);
    });
  }

  // Jumps to `otherwise` unless the value is finite.
  void requireFiniteOr(x86::Xmm value, Label otherwise) {
    const Label fail = fail_;
    fail_ = otherwise;
    requireFinite(value);
    fail_ = fail;
  }

  x86::Assembler a_;
  const std::vector<NumericInstr>& code_;
  const std::vector<uint32_t>& steps_;
  const NativeHooks& hooks_;
  const double* hint_;          // the plain numbers when the code is made
  std::vector<Label> labels_;   // per instruction, where one is needed
  std::vector<Label> entries_;  // per step, where the caller enters it
  static constexpr uint32_t kNoSlot = ~0u;
  uint32_t carried_ = kNoSlot;                // the cell stored from the first register just before
  std::vector<int> depthAt_;                  // the stack's depth where a jump lands
  std::vector<uint32_t> finiteAt_;            // what is known finite where a jump lands, of all jumps there
  std::vector<uint32_t> plainAt_;             // and what is known to be cells' numbers
  std::vector<std::function<void()>> stubs_;  // out of the way of the straight path, emitted last
  std::unordered_map<uint64_t, Label> constants_;
  std::vector<std::pair<Label, std::vector<uint32_t>>> tables_;   // cell offsets of INDEX
  std::vector<std::pair<Label, std::vector<double>>> argTables_;  // the numbers of prepared calls
  Label epilogue_, fail_;
  Label textUnits_, textClasses_;  // the known texts' lengths and classes (NativeHooks::texts), once used
  Label redo_ = a_.newLabel();
  // Segments (see above): whether the code gathers stored values, whether the running segment has gathered
  // any, its first step, and the slot each step stores.
  const bool fma_ = asmjit::CpuInfo::host().hasFeature(asmjit::CpuFeatures::X86::kFMA);
  bool gather_ = false;
  bool gathered_ = false;
  static constexpr uint32_t kNoStep = ~0u;
  uint32_t segmentFirst_ = kNoStep;
  Label segmentGivesUp_;
  std::vector<uint32_t> storedSlot_;
  bool calledOut_ = false;  // the step before may have called out
  // Steps of a segment at most: a value that stops being a number runs the steps after it again, up to
  // the segment's end, and so does each formula that reads it; short segments keep that below the cost
  // of the general code's evaluation that follows, while their checks cost a few instructions.
  static constexpr uint32_t kSegmentSteps = 16;
  // Three-operand forms where the processor has them (the same operations, one copy fewer).
  const bool avx_ = asmjit::CpuInfo::host().hasFeature(asmjit::CpuFeatures::X86::kAVX);
  uint32_t depth_ = 0;
  uint32_t finite_ = 0;
  uint32_t plain_ = 0;
};

std::unique_ptr<NativeChain> compileNative(const std::vector<NumericInstr>& code, const std::vector<uint32_t>& steps,
                                           const NativeHooks& hooks, const double* numbers) {
  asmjit::JitRuntime& jit = runtime();
  asmjit::CodeHolder holder;
  ErrorFlag errors;
  holder.init(jit.environment());
  holder.setErrorHandler(&errors);
  Emitter emitter(holder, code, steps, hooks, numbers);
  if (!emitter.emit() || errors.failed) return nullptr;
  NativeChain::Function function = nullptr;
  if (jit.add(&function, &holder) != asmjit::kErrorOk) return nullptr;
  return std::make_unique<NativeChain>(function, [](NativeChain::Function f) { runtime().release(f); });
}

[[maybe_unused]] const bool registered = (NativeChain::setCompiler(&compileNative), true);

}  // namespace

}  // namespace vexa::host
