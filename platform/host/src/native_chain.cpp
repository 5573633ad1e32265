// The numeric code of a chain as x86-64 machine code. Every operation does what the interpreter
// (HostCore::runNumeric) does, in the same order of floating-point operations, so both give the same bits;
// powers, EXP, LN, the worksheet functions (and NPV on a deep stack) call the kernels both share. FV, PV and
// PMT are worked out inline while their rate and periods are what the code was made for (the formula's
// numbers and the cells as they were then): the model's rates and terms, which stay, without their power.
//
// Registers: r12 the context, rbx the plain numbers (a cell is reached without an index byte). The value
// stack lives in xmm2..xmm14 (deeper values in the context), its depth known at each instruction; xmm0 and
// xmm1 are scratch.
// Which values of the stack are surely finite (constants, flags, the results of MIN, MAX, SUM, NPV, EXP
// and of powers) is known at each instruction too, and their checks are left out.
//
// A run of formulas that call nothing outside the code (a segment) does not check each value it stores,
// nor the values that an operation must see finite (a divisor, what MIN, MAX, a comparison or a condition
// takes): xmm15 gathers them (x * 0 added, NaN for an infinity or a NaN) and is checked once where the
// segment ends or a formula of it gives up. Should it be NaN, the interpreter makes the segment's steps
// again from the first one this entry ran, checking each value where it must, up to the segment's end (or
// the step that gave up, which then goes to the general code as before).
//
// A chain longer than NativeChain::kMaxStraightCode is made as code per shape of step instead: steps whose
// code differs only in the cells it reads and stores, its numbers and the pointers of its calls share one
// piece of code, which reads them from the step's record (r15; the records are the NativeChain's, laid out
// in the chain's order): the shape's code address, the step's number, then its fields in the order the code
// first asked for them. Each piece ends by going on to the next record's code. The cells of lookups and
// INDEX stay in the code (a model's lookups read a few tables, which are part of the shape); those of SUM,
// NPV and SUMPRODUCT come from the record. Stored values are checked one by one (no segments).
#include "native_chain.h"

#include <asmjit/x86.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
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
// Code per shape: the running step's record, and a cell's offset read from it.
const x86::Gp kRecord = x86::r15;
const x86::Gp kField = x86::r11;
constexpr uint32_t kRegisterDepth = 13;
// The segment's stored values gathered (see above).
const x86::Xmm kGathered = x86::xmm15;
// A double's sign bit.
constexpr uint64_t kSignBit = 1ull << 63;
// roundsd's mode of std::floor: toward minus infinity, no inexact signal.
constexpr uint32_t kFloor = 9;

asmjit::JitRuntime& runtime() {
  static asmjit::JitRuntime instance;
  return instance;
}

class ErrorFlag : public asmjit::ErrorHandler {
 public:
  void handleError(asmjit::Error, const char*, asmjit::BaseEmitter*) override { failed = true; }
  bool failed = false;
};

// libm's exp and log without the wrappers around them, which check the result only to set errno (the code
// checks it itself): the very functions the wrappers call, by the names glibc keeps for programs linked
// before 2.31; the wrappers where those are missing. Looked up when code is first made.
const void* libmCore(const char* name, double (*wrapper)(double)) {
  if (void* core = dlvsym(RTLD_DEFAULT, name, "GLIBC_2.15")) return core;
  return reinterpret_cast<const void*>(wrapper);
}
const void* expCore() {
  static const void* const core = libmCore("__exp_finite", &::exp);
  return core;
}
const void* logCore() {
  static const void* const core = libmCore("__log_finite", &::log);
  return core;
}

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
const void* roundKernel(NumericOp op) {
  return op == NumericOp::Round       ? reinterpret_cast<const void*>(&callRound)
         : op == NumericOp::RoundDown ? reinterpret_cast<const void*>(&callRoundDown)
                                      : reinterpret_cast<const void*>(&callRoundUp);
}
double callInt(double x) { return numeric::integer(x); }
double callFv(const double* args, uint32_t count) { return numeric::fv(args, count); }
double callPv(const double* args, uint32_t count) { return numeric::pv(args, count); }
double callPmt(const double* args, uint32_t count) { return numeric::pmt(args, count); }
double callNpvOf(const double* args, uint32_t count) { return numeric::npvOf(args, count); }

class Emitter {
 public:
  Emitter(asmjit::CodeHolder& holder, const std::vector<NumericInstr>& code, const std::vector<uint32_t>& steps,
          const NativeHooks& hooks, const double* numbers, bool perShape)
      : a_(&holder), code_(code), steps_(steps), hooks_(hooks), hint_(numbers), shared_(perShape) {}

  bool emit() {
    if (code_.empty() || code_.back().op != NumericOp::End) return false;
    // Cells are reached at 32-bit displacements.
    for (const NumericInstr& in : code_)
      if (uint64_t(in.slot) * 8 > INT32_MAX - 64) return false;
    // Labels only where code is entered or jumped to (in code per shape, of the shapes' steps alone).
    if (!shared_) {
      window(0, uint32_t(code_.size()));
      for (uint32_t s = 0; s < steps_.size(); ++s) makeLabels(steps_[s], stepEnd(s));
      findRuns();
    }
    entries_.reserve(steps_.size());
    end_ = a_.newLabel();
    epilogue_ = a_.newLabel();
    const Label table = a_.newLabel();
    gather_ = !shared_ && fma_ && segmentsSafe();

    a_.push(x86::rbx);
    a_.push(x86::r12);
    a_.push(kRunningStep);
    if (shared_) {
      a_.push(x86::r14);  // unused: keeps the stack aligned
      a_.push(kRecord);
    }
    a_.sub(x86::rsp, kFrame);  // calls out find the stack 16-byte aligned
    a_.mov(kContext, x86::rdi);
    if (hooks_.runningStep) a_.mov(kRunningStep, uint64_t(reinterpret_cast<uintptr_t>(hooks_.runningStep)));
    reloadBases();
    if (gather_) {
      a_.mov(entered(), x86::esi);
      a_.vxorpd(kGathered, kGathered, kGathered);
    }
    a_.mov(x86::esi, x86::esi);
    if (shared_) {
      // The records start with each step's record's offset from their start (see records()).
      a_.mov(kRecord, x86::qword_ptr(kContext, offset(offsetof(NativeContext, records))));
      a_.mov(x86::eax, x86::dword_ptr(kRecord, x86::rsi, 2));
      a_.add(kRecord, x86::rax);
      a_.jmp(x86::qword_ptr(kRecord));
      if (!shapes()) return false;
    } else {
      a_.lea(x86::rcx, x86::ptr(table));
      a_.movsxd(x86::rax, x86::dword_ptr(x86::rcx, x86::rsi, 2));
      a_.add(x86::rax, x86::rcx);
      a_.jmp(x86::rax);
      for (uint32_t s = 0; s < steps_.size(); ++s)
        if (!step(s, steps_[s], stepEnd(s))) return false;
      endSegment(uint32_t(steps_.size()));
    }
    a_.bind(end_);
    a_.mov(x86::eax, uint32_t(steps_.size()));
    leave(NativeContext::Stop::End);

    a_.bind(epilogue_);
    a_.add(x86::rsp, kFrame);
    if (shared_) {
      a_.pop(kRecord);
      a_.pop(x86::r14);
    }
    a_.pop(kRunningStep);
    a_.pop(x86::r12);
    a_.pop(x86::rbx);
    a_.ret();
    gatherChecks_ = false;  // the stubs check as they go
    for (auto& stub : stubs_) stub();
    if (gather_) {
      // Leaves for the interpreter at max(entered, edx), the segment's first step, up to step r9d.
      a_.bind(redo_);
      a_.mov(x86::eax, entered());
      a_.cmp(x86::eax, x86::edx);
      a_.cmovb(x86::eax, x86::edx);
      a_.mov(x86::dword_ptr(kContext, offset(offsetof(NativeContext, until))), x86::r9d);
      a_.mov(x86::byte_ptr(kContext, offset(offsetof(NativeContext, stop))), uint8_t(NativeContext::Stop::Checked));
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
    for (const auto& [label, records] : recordTables_) {
      a_.bind(label);
      for (const void* record : records) a_.embedUInt64(uint64_t(reinterpret_cast<uintptr_t>(record)));
    }
    a_.align(asmjit::AlignMode::kData, 4);
    for (const auto& [label, offsets] : tables_) {
      a_.bind(label);
      for (uint32_t offset : offsets) a_.embedUInt32(offset);
    }
    if (shared_) return patchSizes();
    a_.bind(table);
    for (const Label& entry : entries_) a_.embedLabelDelta(entry, table, 4);
    a_.embedLabelDelta(end_, table, 4);
    return true;
  }

 private:
  static constexpr int32_t offset(size_t bytes) { return int32_t(bytes); }
  // The labels of the step in code_[first, end): its entry, and where its jumps land.
  void makeLabels(uint32_t first, uint32_t end) {
    labelAt(first) = a_.newLabel();
    for (uint32_t k = first; k < end; ++k)
      if (code_[k].op >= NumericOp::JumpIfZero && code_[k].op <= NumericOp::JumpUnlessGreaterEqual &&
          !labelAt(k + code_[k].slot).isValid())
        labelAt(k + code_[k].slot) = a_.newLabel();
  }
  // What is kept per instruction, for code_[first, end) (in code per shape, one step's at a time).
  void window(uint32_t first, uint32_t end) {
    base_ = first;
    labels_.assign(end - first, Label());
    depthAt_.assign(end - first, -1);
    finiteAt_.assign(end - first, ~0u);
    plainAt_.assign(end - first, ~0u);
  }
  bool inWindow(uint32_t k) const { return k >= base_ && k - base_ < labels_.size(); }
  Label& labelAt(uint32_t k) { return labels_[k - base_]; }
  const Label& labelAt(uint32_t k) const { return labels_[k - base_]; }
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

  // Leaves the machine code for the caller, the step returned in eax.
  void leave(NativeContext::Stop stop) {
    a_.mov(x86::byte_ptr(kContext, offset(offsetof(NativeContext, stop))), uint8_t(stop));
    a_.jmp(epilogue_);
  }
  // Leaves the machine code at step `s` (`plus` steps on) for the caller.
  void exit(NativeContext::Stop stop, uint32_t s, uint32_t plus = 0) {
    stepInto(x86::eax, s, plus);
    leave(stop);
  }

  // Code per shape (see above). A field of a step's record: what it holds, of the operation `at` places
  // into the step (0 for the step's own call), at `offset` in the record.
  enum class Field : uint8_t {
    Cell,
    Slot,
    Number,
    Instr,
    First,   // the first cell listed for a range operation (evenlySpaced)
    Listed,  // a cell listed for a range operation
    Site,
    Caller,
    Entry,
    Stored,
    Busy,
    Alive,
    Record,
    Take,
    Calls,
    Settle
  };
  struct FieldAt {
    Field field;
    uint32_t at;
    uint32_t index;  // of the cells listed for the operation (Listed)
    uint32_t offset;
  };
  // A record starts with its shape's code address and its step's number.
  static constexpr uint32_t kRecordHeader = 12;
  static constexpr int32_t kStepField = 8;
  static constexpr uint32_t kSizePlaceholder = 1 << 16;
  struct Shape {
    Label code;
    uint32_t step;  // the first step of the shape, whose code is made
    std::vector<FieldAt> fields;
    uint32_t size = kRecordHeader;
    size_t sizeAt = 0;  // where the code holds the record's size, known once the shape's stubs are made
  };
  static uint32_t width(Field field) {
    return field == Field::Cell || field == Field::Slot || field == Field::First || field == Field::Listed ||
                   field == Field::Stored
               ? 4
               : 8;
  }
  // The offset of the field for code_[k] of the running shape's step.
  int32_t fieldOffset(Field field, uint32_t k, uint32_t index = 0) {
    Shape& shape = shapes_[shape_];
    const uint32_t at = k - steps_[shape.step];
    for (const FieldAt& f : shape.fields)
      if (f.field == field && f.at == at && f.index == index) return int32_t(f.offset);
    shape.fields.push_back({field, at, index, shape.size});
    shape.size += width(field);
    return int32_t(shape.fields.back().offset);
  }
  // The number of the cell that code_[k] names. In code per shape its address takes kField, loaded here:
  // use it before asking for the next.
  x86::Mem cellOf(uint32_t k) {
    if (!shared_) return number(code_[k].slot);
    a_.mov(kField.r32(), x86::dword_ptr(kRecord, fieldOffset(Field::Cell, k)));
    return x86::qword_ptr(kNumbers, kField);
  }
  // How the cells listed for a range operation are read: at places fixed in the code (and in the shape: a
  // model's lookups and INDEXes read the same few tables); in code per shape, those of SUM, NPV and
  // SUMPRODUCT (ranges of each formula's own) evenly spaced (as a column's or a row's cells may be) off the
  // first one's place, which the record holds, the shape keeping only their count and spacing (in slots);
  // or each at the place the record holds.
  struct List {
    enum class Kind : uint8_t { Fixed, Spaced, Fields } kind = Kind::Fixed;
    int64_t spacing = 0;
  };
  List listOf(uint32_t k) const {
    const NumericInstr& in = code_[k];
    List list;
    if (!shared_ || (in.op != NumericOp::SumCells && in.op != NumericOp::Npv && in.op != NumericOp::SumProduct))
      return list;
    list.kind = List::Kind::Fields;
    if (in.op == NumericOp::SumProduct || in.slot < 2) return list;
    const NumericInstr* cells = listedCells(&in);
    const int64_t spacing = int64_t(cells[1].slot) - int64_t(cells[0].slot);
    for (uint32_t j = 2; j < in.slot; ++j)
      if (int64_t(cells[j].slot) - int64_t(cells[j - 1].slot) != spacing) return list;
    if ((spacing < 0 ? -spacing : spacing) * 8 * int64_t(in.slot) >= INT32_MAX / 2) return list;
    list.kind = List::Kind::Spaced;
    list.spacing = spacing;
    return list;
  }
  // The list of code_[k] to be read by listedCell (spaced cells off kField, loaded here).
  List readList(uint32_t k) {
    const List list = listOf(k);
    if (list.kind == List::Kind::Spaced) a_.mov(kField.r32(), x86::dword_ptr(kRecord, fieldOffset(Field::First, k)));
    return list;
  }
  // The j-th cell listed for code_[k]; a cell at the place the record holds takes kField, loaded here: use it
  // before asking for the next.
  x86::Mem listedCell(const List& list, uint32_t k, uint32_t j) {
    switch (list.kind) {
      case List::Kind::Fixed: break;
      case List::Kind::Spaced: return x86::qword_ptr(kNumbers, kField, 0, int32_t(list.spacing * 8 * int64_t(j)));
      case List::Kind::Fields:
        a_.mov(kField.r32(), x86::dword_ptr(kRecord, fieldOffset(Field::Listed, k, j)));
        return x86::qword_ptr(kNumbers, kField);
    }
    return number(listed(k, j));
  }
  // The number that code_[k] holds.
  x86::Mem numberOf(uint32_t k) {
    if (!shared_) return constant(code_[k].number);
    return x86::qword_ptr(kRecord, fieldOffset(Field::Number, k));
  }
  // A pointer of step `s`'s into `to`, or called.
  void pointer(x86::Gp to, uint32_t s, Field field, const void* value) {
    if (!shared_) return void(a_.mov(to, uint64_t(reinterpret_cast<uintptr_t>(value))));
    a_.mov(to, x86::qword_ptr(kRecord, fieldOffset(field, steps_[s])));
  }
  void callPointer(uint32_t s, Field field, const void* function) {
    if (!shared_) return call(function);
    a_.call(x86::qword_ptr(kRecord, fieldOffset(field, steps_[s])));
  }
  // Where the prepared call of step `s` stores a plain number.
  x86::Mem stored(uint32_t s, uint32_t slot) {
    if (!shared_) return number(slot);
    a_.mov(kField.r32(), x86::dword_ptr(kRecord, fieldOffset(Field::Stored, steps_[s])));
    return x86::qword_ptr(kNumbers, kField);
  }
  // The number of step `s` (`plus` steps on) into `to`.
  void stepInto(x86::Gp to, uint32_t s, uint32_t plus = 0) {
    if (!shared_) return void(a_.mov(to, s + plus));
    a_.mov(to, x86::dword_ptr(kRecord, kStepField));
    if (plus) a_.add(to, plus);
  }
  void setRunningStep(uint32_t s) {
    if (!shared_) return void(a_.mov(x86::dword_ptr(kRunningStep), s));
    stepInto(kField.r32(), s);
    a_.mov(x86::dword_ptr(kRunningStep), kField.r32());
  }
  // Code made out of the straight path, after all of it: in code per shape, for the shape being made.
  void stub(std::function<void()> make) {
    if (!shared_) return stubs_.push_back(std::move(make));
    stubs_.push_back([this, make = std::move(make), shape = shape_] {
      shape_ = shape;
      make();
    });
  }

  // Jumps to the step's end in the general code unless the value is finite (x - x is 0, not NaN); in a
  // segment, gathers it instead (see above).
  void requireFinite(x86::Xmm value) {
    const x86::Xmm scratch = value.id() == 1 ? x86::xmm0 : x86::xmm1;
    if (gatherChecks_) {
      a_.vfmadd231sd(kGathered, value, kGathered);
      gathered_ = true;
      return;
    }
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
  void readCell(x86::Xmm to, uint32_t k) {
    if (holdsNumber(code_[k].slot)) return void(a_.movsd(to, cellOf(k)));
    const Label other = a_.newLabel(), back = a_.newLabel();
    a_.movsd(to, cellOf(k));
    a_.ucomisd(to, to);
    a_.jp(other);
    a_.bind(back);
    stub([this, to, k, other, back, fail = fail_] {
      a_.bind(other);
      a_.mov(x86::rax, cellOf(k));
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
  // The top of the stack (at `depth`) replaced by kernel(numbers, &code_[k], top), giving up on NaN.
  void kernel(const void* function, uint32_t k, uint32_t depth) {
    load(x86::xmm0, depth);
    save(depth);
    a_.mov(x86::rdi, kNumbers);
    instrInto(x86::rsi, k);
    call(function);
    restore(depth);
    requireNumber(x86::xmm0);
    put(depth, x86::xmm0);
  }
  // The address of code_[k] into `to`.
  void instrInto(x86::Gp to, uint32_t k) {
    if (!shared_) return void(a_.mov(to, uint64_t(reinterpret_cast<uintptr_t>(&code_[k]))));
    a_.mov(to, x86::qword_ptr(kRecord, fieldOffset(Field::Instr, k)));
  }
  // The top of the stack replaced by function(top) or function(top, y): a kernel of one or two doubles.
  void mathCall(const void* function, uint32_t target) {
    save(target);
    call(function);
    restore(target);
    requireNumber(x86::xmm0);
    put(target, x86::xmm0);
  }

  // stack[target] = floor(stack[target]).
  void floorInPlace(uint32_t target) {
    if (inRegister(target)) return void(a_.roundsd(reg(target), reg(target), kFloor));
    a_.roundsd(x86::xmm0, spill(target), kFloor);
    a_.movsd(spill(target), x86::xmm0);
  }
  // MOD of stack[n] by stack[n + 1] into stack[n], as numeric::mod takes it: n - d * floor(n / d), each step
  // rounded as the kernel's is. The kernel gives up on a number that is not finite, a divisor of zero and a
  // result that is not finite; the first two make the result NaN or infinite, so one check covers all three.
  void modulo(uint32_t n) {
    load(x86::xmm1, n + 1);
    load(x86::xmm0, n);
    a_.divsd(x86::xmm0, x86::xmm1);
    a_.roundsd(x86::xmm0, x86::xmm0, kFloor);
    a_.mulsd(x86::xmm1, x86::xmm0);
    arithmetic(x86::Inst::kIdSubsd, n, x86::xmm1);
    requireFinite(n);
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
  // Division by `divisor` (xmm1 or a register of the stack): one that is not finite gives up. A zero makes
  // the quotient infinite or NaN, which gives up as any value not known finite does.
  void divideBy(uint32_t target, x86::Xmm divisor, bool finite) {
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
    const List list = readList(k);
    for (uint32_t j = 1; j <= code_[k].slot; ++j) {
      a_.divsd(factor, x86::xmm0);
      a_.movsd(x86::xmm1, listedCell(list, k, j - 1));
      a_.mulsd(x86::xmm1, factor);
      a_.addsd(sum, x86::xmm1);
    }
    requireFiniteOr(sum, slow);
    a_.movapd(reg(d - 1), sum);
    a_.bind(done);
    stub([this, k, d, slow, done, fail = fail_] {
      // The rate is still on top, where the kernel finds it.
      a_.bind(slow);
      fail_ = fail;
      kernel(reinterpret_cast<const void*>(&callNpv), k, d - 1);
      a_.jmp(done);
    });
    return true;
  }

  // VLOOKUP or MATCH of the value on top in the key cells after code_[k]: the row's value cell or its
  // 1-based number on top. Each key is compared where it lies, and the key above the value (or equal to it)
  // leaves the scan at a place of its own, which knows the row. Not found, or a value cell that is no number
  // leaves the formula to the general code; a key that is no number leaves the lookup to the kernel. A MATCH
  // that an INDEX takes at once (INDEX(range,MATCH(...))) gives that range's cell of the row itself, the
  // INDEX taken with it, where no jump lands between them. An ascending lookup over a table of constants looks at
  // the table's top first (NativeHooks::cells). The last instruction taken.
  uint32_t lookup(uint32_t k) {
    const NumericInstr& in = code_[k];
    const uint32_t rows = in.slot, top = depth_ - 1;
    const bool ascending = in.number != 0;
    const uint32_t next = k + 1 + listLength(&in);
    const bool indexed = in.op == NumericOp::Match && next < code_.size() && code_[next].op == NumericOp::Index &&
                         !labelAt(next).isValid();
    const Label done = a_.newLabel(), slow = a_.newLabel();
    // xmm0 = the answer of row `row`, or the formula to the general code (a row beyond INDEX's range).
    auto answer = [this, match = in.op == NumericOp::Match, indexed, k, next, rows, fail = fail_](uint32_t row) {
      if (indexed && row < code_[next].slot)
        a_.movsd(x86::xmm0, number(listed(next, row)));
      else if (indexed)
        a_.jmp(fail);
      else if (match)
        a_.movsd(x86::xmm0, constant(double(row) + 1));
      else
        a_.movsd(x86::xmm0, number(listed(k, rows + row)));
    };
    requireFinite(top);
    load(x86::xmm0, top);
    const uint32_t table = ascending ? orderedTable(k) : kNoTable;
    const Label scan = a_.newLabel(), last = a_.newLabel(), pastTop = a_.newLabel();
    if (table != kNoTable) {
      // At or above the table's top (unordered where it has none), the scan would pass every key.
      a_.ucomisd(x86::xmm0, tableTop(table));
      a_.jae(pastTop);
    }
    a_.bind(scan);
    // A key that is no number compares unordered, which takes the key's way out too: that way checks it.
    std::vector<Label> stops(rows);
    for (uint32_t j = 0; j < rows; ++j) {
      stops[j] = a_.newLabel();
      a_.ucomisd(x86::xmm0, number(listed(k, j)));
      a_.emit(ascending ? x86::Inst::kIdJb : x86::Inst::kIdJe, stops[j]);
    }
    a_.bind(last);
    if (ascending)
      answer(rows - 1);
    else
      a_.jmp(fail_);
    const Label got = a_.newLabel();
    a_.bind(got);
    if (in.op == NumericOp::VLookup || indexed) requireNumber(x86::xmm0);
    put(top, x86::xmm0);
    a_.bind(done);
    if (table != kNoTable) {
      stub([this, table, scan, last, pastTop, workOut = workOutTops()] {
        // The top holds while no cell changed since it was worked out; else the tops are worked out again.
        a_.bind(pastTop);
        cellsChangedIntoRax();
        a_.cmp(x86::rax, topsAt());
        a_.je(last);
        a_.call(workOut);
        a_.ucomisd(x86::xmm0, tableTop(table));
        a_.jae(last);
        a_.jmp(scan);
      });
    }
    stub([this, k, top, rows, ascending, indexed, stops, answer, got, slow, done, fail = fail_] {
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
      if (indexed) return void(a_.jmp(fail));
      kernel(reinterpret_cast<const void*>(&callLookup), k, top);
      a_.jmp(done);
    });
    setFinite(top, in.op == NumericOp::Match && !indexed);
    return indexed ? next + listLength(&code_[next]) : next - 1;
  }

  // The table of the ascending lookup code_[k] (its key cells) when it can be looked at first: keys that hold
  // no formula and are numbers no greater than the last one now, in a table among the first kMostTables;
  // else kNoTable.
  uint32_t orderedTable(uint32_t k) {
    const uint32_t rows = code_[k].slot;
    if (!hooks_.cells || !hooks_.cellsChanged || !hint_ || rows < 2) return kNoTable;
    const double last = hint_[listed(k, rows - 1)];
    std::vector<uint32_t> keys(rows);
    for (uint32_t j = 0; j < rows; ++j) {
      keys[j] = listed(k, j);
      if (hooks_.cells[keys[j]].formula != 0 || !(hint_[keys[j]] <= last)) return kNoTable;
    }
    const auto known = std::find(keyTables_.begin(), keyTables_.end(), keys);
    if (known != keyTables_.end()) return uint32_t(known - keyTables_.begin());
    if (keyTables_.size() == NativeContext::kMostTables) return kNoTable;
    keyTables_.push_back(std::move(keys));
    return uint32_t(keyTables_.size() - 1);
  }
  x86::Mem tableTop(uint32_t table) const {
    return x86::qword_ptr(kContext, offset(offsetof(NativeContext, tops) + 8 * table));
  }
  static x86::Mem topsAt() { return x86::qword_ptr(kContext, offset(offsetof(NativeContext, topsAt))); }
  void cellsChangedIntoRax() {
    a_.mov(x86::rax, quad(reinterpret_cast<uintptr_t>(hooks_.cellsChanged)));
    a_.mov(x86::rax, x86::qword_ptr(x86::rax));
  }
  // A subroutine that works out every table's top (NativeContext::tops) and notes the count of cells changed;
  // it changes rax and xmm1 alone. Made with the stubs, when every table is known.
  Label workOutTops() {
    if (tops_.isValid()) return tops_;
    tops_ = a_.newLabel();
    stub([this] {
      a_.bind(tops_);
      cellsChangedIntoRax();
      a_.mov(topsAt(), x86::rax);
      for (uint32_t t = 0; t < keyTables_.size(); ++t) {
        const std::vector<uint32_t>& keys = keyTables_[t];
        const Label none = a_.newLabel(), next = a_.newLabel();
        a_.movsd(x86::xmm1, number(keys.back()));
        // Below a key, or unordered with it (either of them no number).
        for (size_t j = 0; j + 1 < keys.size(); ++j) {
          a_.ucomisd(x86::xmm1, number(keys[j]));
          a_.jb(none);
        }
        a_.movsd(tableTop(t), x86::xmm1);
        a_.jmp(next);
        a_.bind(none);
        a_.movsd(x86::xmm1, constant(std::numeric_limits<double>::quiet_NaN()));
        a_.movsd(tableTop(t), x86::xmm1);
        a_.bind(next);
      }
      a_.ret();
    });
    return tops_;
  }

  // MIN or MAX of the value below and the number code_[k] (the operation after it): the number taken where it
  // lies, no register loaded. Only for a finite number other than zero, where either order of the two
  // operands gives the same bits as MIN's and MAX's own (equal values then have equal bits).
  bool minOrMaxWithConstant(uint32_t k, uint32_t end, uint32_t depth) {
    const double x = code_[k].number;
    if (depth == 0 || !inRegister(depth - 1) || k + 1 >= end || labelAt(k + 1).isValid() || code_[k + 1].slot != 2 ||
        (code_[k + 1].op != NumericOp::Min && code_[k + 1].op != NumericOp::Max) || !std::isfinite(x) || x == 0)
      return false;
    requireFinite(depth - 1);
    a_.emit(code_[k + 1].op == NumericOp::Min ? x86::Inst::kIdMinsd : x86::Inst::kIdMaxsd, reg(depth - 1), numberOf(k));
    setFinite(depth - 1, true);
    return true;
  }

  // ROUND, ROUNDDOWN or ROUNDUP (the operation after code_[k]) of the value below to the number code_[k] of
  // places, worked out here as roundDigits works it out where its fifteen-digit guard lets the value round as
  // it stands, step for step; where the guard does not (a value at a boundary, beyond 1e15, not finite), the
  // kernel. Places within 15 either way, the value and two more entries in registers; not in code per shape,
  // whose steps have places of their own.
  bool roundToConstantDigits(uint32_t k, uint32_t end, uint32_t depth) {
    if (shared_ || !sse41_ || depth == 0 || depth + 1 >= kRegisterDepth || k + 1 >= end || labelAt(k + 1).isValid())
      return false;
    const NumericOp op = code_[k + 1].op;
    const double digits = code_[k].number;
    if ((op != NumericOp::Round && op != NumericOp::RoundDown && op != NumericOp::RoundUp) || !(std::fabs(digits) < 16))
      return false;
    const int places = int(std::trunc(digits));
    const double scale = std::pow(10.0, std::abs(places));  // as roundDigits' table holds it
    const auto scaleUp = places >= 0 ? x86::Inst::kIdMulsd : x86::Inst::kIdDivsd;
    const auto scaleDown = places >= 0 ? x86::Inst::kIdDivsd : x86::Inst::kIdMulsd;
    const x86::Xmm x = reg(depth - 1), value = reg(depth), whole = reg(depth + 1);
    const x86::Mem magnitude = quad(~kSignBit), sign = quad(kSignBit);
    const Label kernelRoad = a_.newLabel(), done = a_.newLabel();
    // |x scaled| under 1e15 (a NaN or an infinity goes to the kernel, which gives up), its whole part and
    // fraction, and the guard's margin.
    a_.movapd(value, x);
    a_.emit(scaleUp, value, constant(scale));
    a_.movsd(x86::xmm1, magnitude);
    a_.movapd(x86::xmm0, value);
    a_.andpd(x86::xmm0, x86::xmm1);
    a_.movsd(x86::xmm1, constant(1e15));
    a_.ucomisd(x86::xmm1, x86::xmm0);
    a_.jbe(kernelRoad);
    a_.roundsd(whole, x86::xmm0, kFloor);
    a_.movapd(value, x86::xmm0);
    a_.subsd(value, whole);
    a_.mulsd(x86::xmm0, constant(1e-13));
    if (op == NumericOp::Round) {
      // The fraction's distance from a half; one more where it lies above the half (halves away from zero).
      a_.subsd(value, constant(0.5));
      a_.movsd(x86::xmm1, magnitude);
      a_.andpd(x86::xmm1, value);
      a_.ucomisd(x86::xmm1, x86::xmm0);
      a_.jbe(kernelRoad);
      a_.xorpd(x86::xmm1, x86::xmm1);
      a_.emit(x86::Inst::kIdCmpsd, x86::xmm1, value, asmjit::Imm(2));  // 0 <= fraction - 0.5: all ones
      a_.movsd(x86::xmm0, constant(1));
      a_.andpd(x86::xmm1, x86::xmm0);
      a_.addsd(whole, x86::xmm1);
    } else {
      // The fraction's distance from the nearer integer; up to the next one for ROUNDUP (the fraction is not 0).
      a_.movsd(x86::xmm1, constant(1));
      a_.subsd(x86::xmm1, value);
      a_.minsd(x86::xmm1, value);
      a_.ucomisd(x86::xmm1, x86::xmm0);
      a_.jbe(kernelRoad);
      if (op == NumericOp::RoundUp) a_.addsd(whole, constant(1));
    }
    // The value's sign, the scale taken back, and 0 for -0.
    a_.movsd(x86::xmm1, sign);
    a_.andpd(x86::xmm1, x);
    a_.orpd(whole, x86::xmm1);
    a_.emit(scaleDown, whole, constant(scale));
    a_.xorpd(x86::xmm1, x86::xmm1);
    a_.addsd(whole, x86::xmm1);
    a_.movapd(x, whole);
    a_.bind(done);
    stub([this, kernelRoad, done, function = roundKernel(op), digits, at = depth - 1, fail = fail_] {
      a_.bind(kernelRoad);
      a_.movapd(x86::xmm0, reg(at));
      a_.movsd(x86::xmm1, constant(digits));
      save(at);
      call(function);
      restore(at);
      a_.ucomisd(x86::xmm0, x86::xmm0);
      a_.jp(fail);
      a_.movapd(reg(at), x86::xmm0);
      a_.jmp(done);
    });
    setFinite(depth - 1, true);
    return true;
  }

  // SUMPRODUCT of two ranges, pushed at `depth`: numeric::sumProduct's products and sum in its order. A cell
  // that is no number makes the sum NaN, where the kernel gives up, and so does a sum that is not finite.
  void sumProductOfPair(uint32_t k, uint32_t depth) {
    const uint32_t places = code_[k].slot;
    const x86::Xmm sum = target(depth);
    a_.xorpd(sum, sum);
    const List list = readList(k);
    for (uint32_t p = 0; p < places; ++p) {
      a_.movsd(x86::xmm1, listedCell(list, k, p));
      a_.mulsd(x86::xmm1, listedCell(list, k, places + p));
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
    depthAt_[target - base_] = int(depth_);
    finiteAt_[target - base_] &= finite_;
    plainAt_[target - base_] &= plain_;
    a_.emit(jump, labelAt(target));
  }

  bool step(uint32_t s, uint32_t first, uint32_t end) {
    fail_ = a_.newLabel();
    depth_ = 0;
    finite_ = 0;
    plain_ = 0;
    const bool inSegment = gather_ && staysInCode(first, end);
    if (!inSegment || (segmentFirst_ != kNoStep && s - segmentFirst_ >= kSegmentSteps)) endSegment(s);
    gatherChecks_ = inSegment;
    if (inSegment && segmentFirst_ == kNoStep) {
      segmentFirst_ = s;
      // A step of the segment that gives up at step ecx: should anything gathered not be finite, the
      // interpreter makes the segment's steps again up to that one (see above).
      segmentGivesUp_ = a_.newLabel();
      stub([this, giveUp = segmentGivesUp_, first = s] {
        a_.bind(giveUp);
        a_.mov(x86::edx, first);
        a_.lea(x86::r9d, x86::ptr(x86::rcx, 1));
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
      const Label entry = a_.newLabel(), loaded = labelAt(first);
      entries_.push_back(entry);
      stub([this, entry, loaded, carried] {
        a_.bind(entry);
        a_.movsd(reg(0), number(carried));
        a_.jmp(loaded);
      });
      reuse = true;
    } else {
      entries_.push_back(labelAt(first));
    }
    for (uint32_t k = first; k < end; ++k) {
      const NumericInstr& in = code_[k];
      if (labelAt(k).isValid()) a_.bind(labelAt(k));
      if (k == first && !runOf_.empty() && runOf_[s] != kNoStep && runs_[runOf_[s]][0] == s)
        takeRun(runs_[runOf_[s]]);
      if (depthAt_[k - base_] >= 0) {
        depth_ = uint32_t(depthAt_[k - base_]);
        // Reached by jumps only, or by them and from the instruction before.
        finite_ = jumped ? finiteAt_[k - base_] : finite_ & finiteAt_[k - base_];
        plain_ = jumped ? plainAt_[k - base_] : plain_ & plainAt_[k - base_];
      }
      jumped = false;
      const uint32_t d = depth_;
      switch (in.op) {
        case NumericOp::Cell:
          if (d >= kMaxNumericStack) return false;
          if (!reuse || k != first) readCell(target(d), k);
          settle(d);
          setPlain(d);
          ++depth_;
          break;
        case NumericOp::Number:
          if (d == 0 && constantCall(s, k, 1)) {
            k = end;
            break;
          }
          if (minOrMaxWithConstant(k, end, d) || roundToConstantDigits(k, end, d)) {
            ++k;
            break;
          }
          if (d >= kMaxNumericStack) return false;
          a_.movsd(target(d), numberOf(k));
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
            a_.movsd(target(d + j), numberOf(k + j));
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
            arithmetic(id, d - 1, cellOf(k));
          } else {
            readCell(x86::xmm1, k);
            arithmetic(id, d - 1, x86::xmm1);
          }
          break;
        }
        case NumericOp::DivideCell:
          readCell(x86::xmm1, k);
          divideBy(d - 1, x86::xmm1, false);
          break;
        case NumericOp::PowerCell:
          readCell(x86::xmm1, k);
          load(x86::xmm0, d - 1);
          mathCall(reinterpret_cast<const void*>(&callPower), d - 1);
          setFinite(d - 1, true);
          break;
        case NumericOp::AddNumber: arithmetic(x86::Inst::kIdAddsd, d - 1, numberOf(k)); break;
        case NumericOp::SubtractNumber: arithmetic(x86::Inst::kIdSubsd, d - 1, numberOf(k)); break;
        case NumericOp::MultiplyNumber: arithmetic(x86::Inst::kIdMulsd, d - 1, numberOf(k)); break;
        case NumericOp::DivideNumber:
          if (in.number == 0)
            a_.jmp(fail_);
          else
            arithmetic(x86::Inst::kIdDivsd, d - 1, numberOf(k));
          break;
        case NumericOp::PowerNumber:
          load(x86::xmm0, d - 1);
          a_.movsd(x86::xmm1, numberOf(k));
          mathCall(reinterpret_cast<const void*>(&callPower), d - 1);
          setFinite(d - 1, true);
          break;
        case NumericOp::NumberTimesCell:
          if (d >= kMaxNumericStack) return false;
          if (!reuse || k != first) readCell(target(d), k);
          a_.mulsd(target(d), numberOf(k));
          settle(d);
          setFinite(d, false);
          ++depth_;
          break;
        case NumericOp::AddProduct:
        case NumericOp::SubtractProduct:
          readCell(x86::xmm1, k);
          a_.mulsd(x86::xmm1, numberOf(k));
          arithmetic(in.op == NumericOp::AddProduct ? x86::Inst::kIdAddsd : x86::Inst::kIdSubsd, d - 1, x86::xmm1);
          break;
        case NumericOp::Negate:
        case NumericOp::Abs:
          // The sign bit flipped or cleared, as the interpreter's negation and fabs do.
          a_.movsd(x86::xmm1, quad(in.op == NumericOp::Negate ? kSignBit : ~kSignBit));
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
          a_.movsd(target(d), cellOf(k));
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
          call(expCore());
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
          call(logCore());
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
          if (k + 1 < end && code_[k + 1].op == NumericOp::JumpIfZero && depthAt_[k + 1 - base_] < 0) {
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
            if (labelAt(k).isValid()) a_.bind(labelAt(k));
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
          const List list = readList(k);
          for (uint32_t j = 0; j < in.slot; ++j) a_.addsd(sum, listedCell(list, k, j));
          requireFiniteOr(sum, slow);
          settle(d);
          a_.bind(done);
          stub([this, k, d, slow, done, fail = fail_] {
            a_.bind(slow);
            fail_ = fail;
            kernel(reinterpret_cast<const void*>(&callSum), k, d);
            a_.jmp(done);
          });
          setFinite(d, true);
          ++depth_;
          k += listLength(&in);
          break;
        }
        case NumericOp::Npv:
          if (!npv(k)) kernel(reinterpret_cast<const void*>(&callNpv), k, d - 1);
          setFinite(d - 1, true);
          k += listLength(&in);
          break;
        case NumericOp::VLookup:
        case NumericOp::Match:
          k = lookup(k);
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
            kernel(reinterpret_cast<const void*>(&callSumProduct), k, d);
          setFinite(d, true);
          ++depth_;
          k += listLength(&in);
          break;
        case NumericOp::Fv:
        case NumericOp::Pv:
        case NumericOp::Pmt:
        case NumericOp::NpvOf: {
          const uint32_t base = d - in.slot;
          const Label kernelRoad = a_.newLabel(), done = a_.newLabel();
          const bool inlined = annuityInline(first, k, base, kernelRoad);
          if (inlined) {
            put(base, x86::xmm0);
            a_.jmp(done);
            a_.bind(kernelRoad);
          }
          // The arguments in the context's, where the kernel reads them.
          for (uint32_t j = base; j < d; ++j) {
            if (!inRegister(j)) a_.movsd(x86::xmm0, spill(j));
            a_.movsd(x86::qword_ptr(kContext, offset(offsetof(NativeContext, args) + 8 * (j - base))), target(j));
          }
          save(base);
          a_.lea(x86::rdi, x86::ptr(kContext, offset(offsetof(NativeContext, args))));
          a_.mov(x86::esi, in.slot);
          call(in.op == NumericOp::Fv    ? reinterpret_cast<const void*>(&callFv)
               : in.op == NumericOp::Pv  ? reinterpret_cast<const void*>(&callPv)
               : in.op == NumericOp::Pmt ? reinterpret_cast<const void*>(&callPmt)
                                         : reinterpret_cast<const void*>(&callNpvOf));
          restore(base);
          requireNumber(x86::xmm0);
          put(base, x86::xmm0);
          if (inlined) a_.bind(done);
          setFinite(base, true);
          depth_ = base + 1;
          break;
        }
        case NumericOp::Mod:
          if (sse41_) {
            modulo(d - 2);
            --depth_;
            break;
          }
          [[fallthrough]];
        case NumericOp::Round:
        case NumericOp::RoundDown:
        case NumericOp::RoundUp:
          load(x86::xmm0, d - 2);
          load(x86::xmm1, d - 1);
          mathCall(in.op == NumericOp::Mod ? reinterpret_cast<const void*>(&callMod) : roundKernel(in.op), d - 2);
          setFinite(d - 2, true);
          --depth_;
          break;
        case NumericOp::Int:
          if (sse41_) {
            requireFinite(d - 1);
            floorInPlace(d - 1);
          } else {
            load(x86::xmm0, d - 1);
            mathCall(reinterpret_cast<const void*>(&callInt), d - 1);
          }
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
          cellText(k, d);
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
          stepInto(x86::esi, s);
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
          call(logCore());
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
          if (inRegister(d - 1)) {
            a_.movsd(cellOf(k), reg(d - 1));  // the cell's value (see CellSlot)
            if (d == 1 && !shared_) carried_ = in.slot;
          } else {
            a_.movsd(x86::xmm0, spill(d - 1));
            a_.movsd(cellOf(k), x86::xmm0);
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
          storeText(k);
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
    stub([this, s, fail = fail_, giveUp = inSegment ? segmentGivesUp_ : Label()] {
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
  void cellText(uint32_t k, uint32_t depth) {
    const NumericInstr& in = code_[k];
    const bool length = in.op == NumericOp::TextLength;
    const uint32_t text = length ? 0 : uint32_t(in.number);
    if (!hooks_.texts || (!length && text >= hooks_.texts)) return textHook(k, depth);
    const Label hook = a_.newLabel(), done = a_.newLabel();
    a_.mov(x86::rax, cellOf(k));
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
    stub([this, k, depth, hook, done, fail = fail_] {
      a_.bind(hook);
      fail_ = fail;
      textHook(k, depth);
      a_.jmp(done);
    });
  }
  void textHook(uint32_t k, uint32_t depth) {
    save(depth);
    a_.mov(x86::rdi, kContext);
    instrInto(x86::rsi, k);
    call(reinterpret_cast<const void*>(hooks_.cellText));
    restore(depth);
    requireNumber(x86::xmm0);
    put(depth, x86::xmm0);
  }
  // The text whose number is in xmm0 stored in the cell code_[k] names: nothing to do when the cell's plain
  // number tags that text already (the same branch as the last calculation), else the hook stores and tags it.
  void storeText(uint32_t k) {
    const Label hook = a_.newLabel(), done = a_.newLabel();
    a_.cvttsd2si(x86::rax, x86::xmm0);
    a_.mov(x86::rcx, plain_number::kText);
    a_.or_(x86::rax, x86::rcx);
    a_.cmp(x86::rax, cellOf(k));
    a_.jne(hook);
    a_.bind(done);
    stub([this, k, hook, done] {
      a_.bind(hook);
      save(0);
      a_.mov(x86::rdi, kContext);
      if (shared_)
        a_.mov(x86::esi, x86::dword_ptr(kRecord, fieldOffset(Field::Slot, k)));
      else
        a_.mov(x86::esi, code_[k].slot);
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
    for (uint32_t j = k + 1; inWindow(j) && !labelAt(j).isValid(); ++j) switch (code_[j].op) {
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
  // What code_[k] (of a step from `first`) takes off the stack and puts on it; none for a jump, a call or a
  // formula's end.
  struct Effect {
    uint32_t pops, pushes;
  };
  std::optional<Effect> effectOf(uint32_t first, uint32_t k) const {
    const NumericInstr& in = code_[k];
    switch (in.op) {
      case NumericOp::Cell:
      case NumericOp::Number:
      case NumericOp::Numbers:
      case NumericOp::NumberTimesCell:
      case NumericOp::CellNumber:
      case NumericOp::SumCells:
      case NumericOp::SumProduct:
      case NumericOp::TextEqual:
      case NumericOp::TextNotEqual:
      case NumericOp::TextLength: return Effect{0, 1};
      case NumericOp::Data: return Effect{0, pushedNumber(first, k) ? 1u : 0u};
      case NumericOp::Shared: return Effect{0, 0};
      case NumericOp::AddCell:
      case NumericOp::SubtractCell:
      case NumericOp::MultiplyCell:
      case NumericOp::DivideCell:
      case NumericOp::PowerCell:
      case NumericOp::AddNumber:
      case NumericOp::SubtractNumber:
      case NumericOp::MultiplyNumber:
      case NumericOp::DivideNumber:
      case NumericOp::PowerNumber:
      case NumericOp::AddProduct:
      case NumericOp::SubtractProduct:
      case NumericOp::Negate:
      case NumericOp::Abs:
      case NumericOp::Exp:
      case NumericOp::Ln:
      case NumericOp::Int:
      case NumericOp::Not:
      case NumericOp::Npv:
      case NumericOp::VLookup:
      case NumericOp::Match:
      case NumericOp::Index: return Effect{1, 1};
      case NumericOp::Add:
      case NumericOp::Subtract:
      case NumericOp::Multiply:
      case NumericOp::Divide:
      case NumericOp::Power:
      case NumericOp::Equal:
      case NumericOp::NotEqual:
      case NumericOp::Less:
      case NumericOp::LessEqual:
      case NumericOp::Greater:
      case NumericOp::GreaterEqual:
      case NumericOp::Round:
      case NumericOp::RoundDown:
      case NumericOp::RoundUp:
      case NumericOp::Mod: return Effect{2, 1};
      case NumericOp::Min:
      case NumericOp::Max:
      case NumericOp::And:
      case NumericOp::Or:
      case NumericOp::Fv:
      case NumericOp::Pv:
      case NumericOp::Pmt:
      case NumericOp::NpvOf: return Effect{in.slot, 1};
      case NumericOp::Choose: return Effect{in.slot + 1, 1};
      default: return std::nullopt;
    }
  }
  // The number that code_[k] pushes when it is one of the formula's: a Number, or one of a Numbers' run.
  std::optional<double> pushedNumber(uint32_t first, uint32_t k) const {
    if (code_[k].op == NumericOp::Number || code_[k].op == NumericOp::Numbers) return code_[k].number;
    if (code_[k].op != NumericOp::Data) return std::nullopt;
    uint32_t head = k;
    while (head > first && code_[head].op == NumericOp::Data) --head;
    if (code_[head].op == NumericOp::Numbers && k - head < code_[head].slot) return code_[k].number;
    return std::nullopt;
  }
  // What the argument whose code ends before `end` (moved to where it starts) holds now, when it is a number
  // or a cell, or one with operations on it by numbers or cells: the cells read as they are while the code
  // is made. `fixed` says whether it reads no cell and no jump lands in it after its number: the code then
  // makes the very same value every time.
  std::optional<double> guessBefore(uint32_t first, uint32_t& end, bool& fixed) const {
    fixed = true;
    const auto cell = [this, &fixed](uint32_t k) {
      fixed = false;
      return holdsNumber(code_[k].slot) ? hint_[code_[k].slot] : numeric::kGiveUp;
    };
    uint32_t start = end;
    std::optional<double> x;
    while (!x) {
      if (start == first) return std::nullopt;
      --start;
      x = code_[start].op == NumericOp::Cell ? cell(start) : pushedNumber(first, start);
    }
    for (uint32_t j = start + 1; j < end; ++j) {
      const double c = code_[j].number;
      switch (code_[j].op) {
        case NumericOp::AddNumber: *x += c; break;
        case NumericOp::SubtractNumber: *x -= c; break;
        case NumericOp::MultiplyNumber: *x *= c; break;
        case NumericOp::DivideNumber: *x /= c; break;
        case NumericOp::AddCell: *x += cell(j); break;
        case NumericOp::SubtractCell: *x -= cell(j); break;
        case NumericOp::MultiplyCell: *x *= cell(j); break;
        case NumericOp::DivideCell: *x /= cell(j); break;
        case NumericOp::Negate: *x = -*x; break;
        default: return std::nullopt;
      }
    }
    for (uint32_t j = start + 1; j <= end; ++j)
      if (labelAt(j).isValid()) fixed = false;
    end = start;
    return x;
  }
  // A guess at the rate and periods of the FV, PV or PMT at code_[k] (of the step from `first`) as the code
  // pushes them, one after the other before its other arguments: the numbers of the formula and the cells as
  // they hold now. Not in code per shape, whose numbers are each step's own.
  struct AnnuityGuess {
    double rate, periods;
    bool rateFixed, periodsFixed;  // made by the code from its own numbers alone (see guessBefore)
  };
  std::optional<AnnuityGuess> annuityGuess(uint32_t first, uint32_t k) const {
    if (shared_) return std::nullopt;
    // Back from the call to the start of its third argument: the code from there pushes the other arguments
    // and reads nothing below them.
    uint32_t j = k, needs = 0, gives = 0;
    do {
      if (j == first) return std::nullopt;
      const std::optional<Effect> e = effectOf(first, --j);
      if (!e) return std::nullopt;
      const uint32_t used = std::min(e->pushes, needs);
      needs = e->pops + needs - used;
      gives += e->pushes - used;
    } while (needs != 0 || gives != code_[k].slot - 2);
    AnnuityGuess guess{};
    const std::optional<double> periods = guessBefore(first, j, guess.periodsFixed);
    const std::optional<double> rate = periods ? guessBefore(first, j, guess.rateFixed) : std::nullopt;
    if (!rate || *rate == 0 || !std::isfinite(*rate) || !std::isfinite(*periods)) return std::nullopt;
    guess.rate = *rate;
    guess.periods = *periods;
    return guess;
  }
  // FV, PV or PMT (code_[k], its arguments from `base` on the stack) into xmm0 without its kernel, when the
  // code is made with a guess at its rate and periods and it has no type: while the arguments are the
  // guessed ones, step for step as the function computes it (1 + rate * type is 1, the growth worked out
  // now); otherwise, and when the value is not finite (the function gives up, also on arguments that are not
  // finite), to `kernel`. False when it is the kernel's alone.
  bool annuityInline(uint32_t first, uint32_t k, uint32_t base, const Label& kernel) {
    const NumericInstr& in = code_[k];
    const auto guess = in.op != NumericOp::NpvOf && in.slot <= 4 ? annuityGuess(first, k) : std::nullopt;
    if (!guess) return false;
    const auto [rate, periods, rateFixed, periodsFixed] = *guess;
    const double growth = annuityGrowth(rate, periods), one = 1 + rate * 0.0;
    if (growth == 0 || !std::isfinite(growth) || (in.op == NumericOp::Pmt && periods == 0)) return false;
    // Equal arguments give the same value, signed zeros too: 1 + rate and a power of zero are the same.
    for (uint32_t j = 0; j < 2; ++j) {
      if (j == 0 ? rateFixed : periodsFixed) continue;
      load(x86::xmm1, base + j);
      a_.ucomisd(x86::xmm1, constant(j == 0 ? rate : periods));
      a_.jne(kernel);
      a_.jp(kernel);
    }
    // The fourth argument (the future or present value), or 0.
    const auto fourth = [&](x86::Xmm to) {
      if (in.slot == 4)
        load(to, base + 3);
      else
        a_.xorpd(to, to);
    };
    const auto negate = [this] {
      a_.movsd(x86::xmm1, quad(kSignBit));
      a_.xorpd(x86::xmm0, x86::xmm1);
    };
    load(x86::xmm0, base + 2);
    if (in.op == NumericOp::Pmt) {
      // -(fv + pv * growth) * rate / ((1 + rate * type) * (growth - 1))
      a_.mulsd(x86::xmm0, constant(growth));
      fourth(x86::xmm1);
      a_.addsd(x86::xmm0, x86::xmm1);
      negate();
      a_.mulsd(x86::xmm0, constant(rate));
      a_.divsd(x86::xmm0, constant(one * (growth - 1)));
    } else {
      // pmt * (1 + rate * type) * (growth - 1) / rate, then
      // FV: -(pv * growth + that), PV: -(fv + that) / growth
      a_.mulsd(x86::xmm0, constant(one));
      a_.mulsd(x86::xmm0, constant(growth - 1));
      a_.divsd(x86::xmm0, constant(rate));
      fourth(x86::xmm1);
      if (in.op == NumericOp::Fv) a_.mulsd(x86::xmm1, constant(growth));
      a_.addsd(x86::xmm0, x86::xmm1);
      negate();
      if (in.op == NumericOp::Pv) a_.divsd(x86::xmm0, constant(growth));
    }
    // The kernel would give up on a value that is not finite, as the general code does where it is
    // gathered.
    if (gatherChecks_)
      requireFinite(x86::xmm0);
    else
      requireFiniteOr(x86::xmm0, kernel);
    return true;
  }
  // Whether code_[first, end) holds any of `ops`.
  bool holdsAny(uint32_t first, uint32_t end, std::initializer_list<NumericOp> ops) const {
    return std::any_of(code_.begin() + first, code_.begin() + end, [ops](const NumericInstr& in) {
      return std::find(ops.begin(), ops.end(), in.op) != ops.end();
    });
  }
  // Whether step `s` calls a function, itself or through the general code.
  bool callsFunction(uint32_t s) const {
    return holdsAny(steps_[s], stepEnd(s), {NumericOp::CallPrepared, NumericOp::CallInner, NumericOp::General});
  }
  // Whether the formula in code_[first, end) calls nothing that the code cannot run twice.
  bool staysInCode(uint32_t first, uint32_t end) const {
    return !holdsAny(first, end,
                     {NumericOp::CallPrepared, NumericOp::CallInner, NumericOp::StoreText, NumericOp::General});
  }
  // Segments run steps again after one that went to the general code: safe unless a step reads a cell
  // that the chain stores at that step or later (a circular reference), which would then read this
  // calculation's value where it read the last one's.
  bool segmentsSafe() {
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
      stub([this, notClean, first = segmentFirst_, s] {
        a_.bind(notClean);
        a_.mov(x86::edx, first);
        a_.mov(x86::r9d, s);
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
    stepInto(x86::esi, s);
    call(reinterpret_cast<const void*>(hooks_.callPrepared));
    reloadBases();
    a_.test(x86::al, x86::al);
    stopAfter(s);
  }

  // Calls the site's own entry for step `s`, its arguments already in rsi: the site, its caller, where a result
  // other than a plain number goes, and the running step set for the host's questions.
  void enterSite(uint32_t s, const DirectCall& direct, Value* other) {
    pointer(x86::rdi, s, Field::Site, direct.site);
    pointer(x86::rdx, s, Field::Caller, direct.caller);
    a_.mov(x86::rcx, uint64_t(reinterpret_cast<uintptr_t>(other)));
    setRunningStep(s);
    callPointer(s, Field::Entry, reinterpret_cast<const void*>(direct.entry));
  }

  void callDirect(uint32_t s, const DirectCall& direct, const x86::Mem& args) {
    if (direct.take.take) return callTake(s, direct, args);
    const Label other = a_.newLabel(), done = a_.newLabel();
    a_.lea(x86::rsi, args);
    enterSite(s, direct, hooks_.result);
    a_.cmp(x86::eax, uint32_t(PreparedCall::Made::Number));
    a_.jne(other);
    a_.movsd(stored(s, direct.slot), x86::xmm0);
    a_.bind(done);
    settleStub(s, other, done);
  }

  // After a site's call of step `s` that gave no plain number (at `other`): the outcome stored by the hook,
  // then on at `done` unless the code must stop.
  void settleStub(uint32_t s, const Label& other, const Label& done) {
    stub([this, s, other, done] {
      a_.bind(other);
      a_.mov(x86::rdi, kContext);
      stepInto(x86::esi, s);
      a_.mov(x86::edx, x86::eax);
      call(reinterpret_cast<const void*>(hooks_.settlePrepared));
      reloadBases();
      a_.test(x86::al, x86::al);
      a_.jz(done);
      exit(NativeContext::Stop::Next, s, 1);
    });
  }

  // Runs of steps that are each a whole formula's direct call of one library with a takeRun, nothing but
  // their constant arguments before it (sites), with no step between them that calls a function (their
  // general code too calls none): at most NativeContext::kMostTaken sites each.
  void findRuns() {
    runOf_.assign(steps_.size(), kNoStep);
    placeInRun_.assign(steps_.size(), 0);
    const auto takeRunOf = [this](uint32_t s) -> const void* {
      const DirectCall* direct = directCall(s);
      if (!direct || !direct->take.take || !direct->take.takeRun || uint64_t(direct->slot) * 8 > INT32_MAX - 64)
        return nullptr;
      for (uint32_t k = steps_[s]; k < stepEnd(s); ++k) switch (code_[k].op) {
          case NumericOp::Number:
          case NumericOp::Numbers:
          case NumericOp::Data:
            if (!std::isfinite(code_[k].number)) return nullptr;
            break;
          case NumericOp::CallPrepared: return reinterpret_cast<const void*>(direct->take.takeRun);
          default: return nullptr;
        }
      return nullptr;
    };
    for (uint32_t s = 0; s < steps_.size(); ++s) {
      const void* takeRun = takeRunOf(s);
      if (!takeRun) continue;
      std::vector<uint32_t> sites{s};
      for (uint32_t t = s + 1; t < steps_.size() && sites.size() < NativeContext::kMostTaken; ++t) {
        if (takeRunOf(t) == takeRun)
          sites.push_back(t);
        else if (callsFunction(t))
          break;
      }
      if (sites.size() < 2) continue;
      for (uint32_t i = 0; i < sites.size(); ++i) {
        runOf_[sites[i]] = uint32_t(runs_.size());
        placeInRun_[sites[i]] = i;
      }
      s = sites.back();
      runs_.push_back(std::move(sites));
    }
  }
  // At the first step of a run: its calls taken together, while none of its sites is in use or gone, and
  // NativeContext::takenUpTo set past those taken (each step then stores its own, see callTake).
  void takeRun(const std::vector<uint32_t>& sites) {
    const Label skip = a_.newLabel(), records = a_.newLabel(), upTo = a_.newLabel();
    std::vector<const void*> list;
    std::vector<const bool*> alive;
    // No site in use: where the sites share a count of those in use, it alone says so.
    const int* busySites = directCall(sites[0])->take.busySites;
    for (uint32_t t : sites)
      if (directCall(t)->take.busySites != busySites) busySites = nullptr;
    if (busySites) {
      pointer(x86::rax, sites[0], Field::Busy, busySites);
      a_.cmp(x86::dword_ptr(x86::rax), 0);
      a_.jne(skip);
    }
    for (uint32_t t : sites) {
      const PreparedCall::DirectTake& take = directCall(t)->take;
      if (!busySites) {
        pointer(x86::rax, t, Field::Busy, take.busy);
        a_.cmp(x86::byte_ptr(x86::rax), 0);
        a_.jne(skip);
      }
      if (std::find(alive.begin(), alive.end(), take.alive) == alive.end()) {
        alive.push_back(take.alive);
        pointer(x86::rax, t, Field::Alive, take.alive);
        a_.cmp(x86::byte_ptr(x86::rax), 0);
        a_.je(skip);
      }
      list.push_back(take.record);
    }
    recordTables_.emplace_back(records, std::move(list));
    // The step of the first site not taken, by how many were (past the last site for all).
    std::vector<uint32_t> steps = sites;
    steps.push_back(sites.back() + 1);
    tables_.emplace_back(upTo, std::move(steps));
    a_.lea(x86::rdi, x86::ptr(records));
    a_.mov(x86::esi, uint32_t(sites.size()));
    a_.lea(x86::rdx, x86::ptr(kContext, offset(offsetof(NativeContext, taken))));
    call(reinterpret_cast<const void*>(directCall(sites[0])->take.takeRun));
    a_.mov(x86::eax, x86::eax);  // an int's upper half is the callee's
    a_.lea(x86::rcx, x86::ptr(upTo));
    a_.mov(x86::eax, x86::dword_ptr(x86::rcx, x86::rax, 2));
    a_.mov(x86::dword_ptr(kContext, offset(offsetof(NativeContext, takenUpTo))), x86::eax);
    a_.bind(skip);
  }

  // The site's library function called here with its record (PreparedCall::DirectTake): a plain number is
  // stored and counted as the site's call; a site in use or gone, any other outcome and a NaN go to the
  // site's settle, whose outcome is the number entry's.
  void callTake(uint32_t s, const DirectCall& direct, const x86::Mem& args) {
    const Label notCalled = a_.newLabel(), notNumber = a_.newLabel(), settle = a_.newLabel(), other = a_.newLabel(),
                done = a_.newLabel(), number = a_.newLabel();
    const x86::Mem taken = x86::qword_ptr(kContext, offset(offsetof(NativeContext, result)));
    // The site's own call: its outcome 0 goes on to `number` with what it took in xmm0.
    auto own = [this, s, direct, taken, notCalled, settle] {
      const PreparedCall::DirectTake& take = direct.take;
      pointer(x86::rax, s, Field::Busy, take.busy);
      a_.cmp(x86::byte_ptr(x86::rax), 0);
      a_.jne(notCalled);
      pointer(x86::rax, s, Field::Alive, take.alive);
      a_.cmp(x86::byte_ptr(x86::rax), 0);
      a_.je(notCalled);
      pointer(x86::rdi, s, Field::Record, take.record);
      a_.lea(x86::rsi, taken);
      callPointer(s, Field::Take, reinterpret_cast<const void*>(take.take));
      a_.test(x86::eax, x86::eax);
      a_.jne(settle);
      a_.movsd(x86::xmm0, taken);
    };
    if (!runOf_.empty() && runOf_[s] != kNoStep) {
      // Taken with its run's others unless the run stopped before it.
      const Label ownRoad = a_.newLabel();
      a_.cmp(x86::dword_ptr(kContext, offset(offsetof(NativeContext, takenUpTo))), s);
      a_.jbe(ownRoad);
      a_.movsd(x86::xmm0, x86::qword_ptr(kContext, offset(offsetof(NativeContext, taken) + 8 * placeInRun_[s])));
      stub([this, own, ownRoad, number] {
        a_.bind(ownRoad);
        own();
        a_.jmp(number);
      });
    } else {
      own();
    }
    a_.bind(number);
    a_.ucomisd(x86::xmm0, x86::xmm0);
    a_.jp(notNumber);
    pointer(x86::rax, s, Field::Calls, direct.take.calls);
    a_.add(x86::qword_ptr(x86::rax), 1);
    a_.movsd(stored(s, direct.slot), x86::xmm0);
    a_.bind(done);
    stub([this, s, direct, args, taken, notCalled, notNumber, settle, other, done] {
      a_.bind(notNumber);  // the outcome 0 with a NaN
      a_.movsd(taken, x86::xmm0);
      a_.xor_(x86::eax, x86::eax);
      a_.jmp(settle);
      a_.bind(notCalled);
      a_.mov(x86::eax, -1);
      a_.bind(settle);
      a_.movsxd(x86::r8, x86::eax);
      a_.movsd(x86::xmm0, taken);
      a_.lea(x86::rsi, args);
      pointer(x86::rdi, s, Field::Site, direct.site);
      pointer(x86::rdx, s, Field::Caller, direct.caller);
      a_.mov(x86::rcx, uint64_t(reinterpret_cast<uintptr_t>(hooks_.result)));
      setRunningStep(s);
      callPointer(s, Field::Settle, reinterpret_cast<const void*>(direct.take.settle));
      a_.cmp(x86::eax, uint32_t(PreparedCall::Made::Number));
      a_.jne(other);
      a_.movsd(stored(s, direct.slot), x86::xmm0);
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
    stub([this, other, fail = fail_] {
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
    if (shared_) {
      // The numbers lie one after another in the record.
      const int32_t at = fieldOffset(Field::Number, k);
      for (uint32_t j = 1; j < count; ++j)
        if (fieldOffset(Field::Number, k + j) != at + int32_t(8 * j)) return false;
      callPrepared(s, x86::ptr(kRecord, at));
      return true;
    }
    const Label table = a_.newLabel();
    argTables_.emplace_back(table, std::move(args));
    callPrepared(s, x86::ptr(table));
    return true;
  }

  // Code per shape: each shape's code made once, for its first step, going on to the next record's code.
  bool shapes() {
    std::unordered_map<std::string, uint32_t> byKey;
    std::string key;
    stepShape_.resize(steps_.size());
    for (uint32_t s = 0; s < steps_.size(); ++s) {
      shapeKey(s, key);
      const auto [it, added] = byKey.try_emplace(key, uint32_t(shapes_.size()));
      if (added) {
        shapes_.emplace_back();
        shapes_.back().code = a_.newLabel();
        shapes_.back().step = s;
      }
      stepShape_[s] = it->second;
    }
    for (shape_ = 0; shape_ < shapes_.size(); ++shape_) {
      const uint32_t s = shapes_[shape_].step;
      window(steps_[s], stepEnd(s));
      makeLabels(steps_[s], stepEnd(s));
      a_.bind(shapes_[shape_].code);
      if (!step(s, steps_[s], stepEnd(s))) return false;
      // The record's size is written in once the shape's stubs have asked for their fields (patchSizes):
      // an immediate this large takes its 32 bits, the instruction's last.
      a_.add(kRecord, kSizePlaceholder);
      shapes_[shape_].sizeAt = a_.offset() - 4;
      a_.jmp(x86::qword_ptr(kRecord));
    }
    return true;
  }

  // What the code of step `s` depends on besides its cells, numbers and calls' pointers: steps with equal
  // keys share code. The cells of ranges are part of it (they stay in the code).
  void shapeKey(uint32_t s, std::string& key) const {
    key.clear();
    // Four bytes, or a mark and eight.
    auto put = [&key](uint64_t x) {
      const uint32_t low = uint32_t(x);
      if (x < UINT32_MAX) return void(key.append(reinterpret_cast<const char*>(&low), sizeof low));
      key.append(4, '\xff');
      key.append(reinterpret_cast<const char*>(&x), sizeof x);
    };
    // A number as the code looks at it: zero, finite, or not.
    auto kind = [](double x) { return uint64_t(x == 0 ? 0 : std::isfinite(x) ? 1 : 2); };
    const DirectCall* direct = directCall(s);
    put(direct ? 1 | (direct->take.take ? 2 : 0) | (uint64_t(direct->slot) * 8 <= INT32_MAX - 64 ? 4 : 0) : 0);
    const uint32_t end = stepEnd(s);
    for (uint32_t k = steps_[s]; k < end; ++k) {
      const NumericInstr& in = code_[k];
      put(uint64_t(in.op));
      switch (in.op) {
        case NumericOp::Number:
        case NumericOp::AddNumber:
        case NumericOp::SubtractNumber:
        case NumericOp::MultiplyNumber:
        case NumericOp::DivideNumber:
        case NumericOp::PowerNumber: put(kind(in.number)); break;
        case NumericOp::NumberTimesCell:
        case NumericOp::AddProduct:
        case NumericOp::SubtractProduct:
          put(kind(in.number));
          put(holdsNumber(in.slot));
          break;
        case NumericOp::Numbers:
          put(in.slot);
          for (uint32_t j = 0; j < in.slot; ++j) put(kind(code_[k + j].number));
          k += in.slot - 1;
          break;
        case NumericOp::SumCells:
        case NumericOp::Npv:
        case NumericOp::VLookup:
        case NumericOp::Match:
        case NumericOp::Index:
        case NumericOp::SumProduct: {
          put(in.slot);
          put(std::bit_cast<uint64_t>(in.number));
          if (const List list = listOf(k); list.kind != List::Kind::Fixed) {
            put(uint64_t(list.kind));
            put(uint64_t(list.spacing));
            put(listLength(&in));
            k += listLength(&in);
            break;
          }
          const uint32_t count = in.op == NumericOp::SumProduct ? uint32_t(in.number) * in.slot
                                 : in.op == NumericOp::VLookup  ? 2 * in.slot
                                                                : in.slot;
          const NumericInstr* cells = listedCells(&in);
          for (uint32_t j = 0; j < count; ++j) put(cells[j].slot);
          // Listed here or shared: the operations after it lie as far into the step.
          put(listLength(&in));
          k += listLength(&in);
          break;
        }
        case NumericOp::Store:
        case NumericOp::StoreText: break;
        default:
          // Cells read (as numbers, or their texts), counts, jumps, texts' numbers, kinds of lookup.
          put(readsCell(in.op) ? holdsNumber(in.slot) : in.slot);
          put(std::bit_cast<uint64_t>(in.number));
      }
    }
  }

  // The records' sizes written into the shapes' code.
  bool patchSizes() {
    uint8_t* text = a_.code()->textSection()->data();
    for (const Shape& shape : shapes_) {
      uint32_t placeholder;
      std::memcpy(&placeholder, text + shape.sizeAt, sizeof placeholder);
      if (placeholder != kSizePlaceholder) return false;
      std::memcpy(text + shape.sizeAt, &shape.size, sizeof shape.size);
    }
    return true;
  }

 public:
  bool shared() const { return shared_; }
  // The records of code per shape whose code now lies at `base` (see above): first the offset of each step's
  // record from their start (and of the end's, after the last), then the records one after another. Empty
  // when they would not fit 32-bit offsets.
  std::vector<uint8_t> records(const uint8_t* base) const {
    const asmjit::CodeHolder& holder = *a_.code();
    uint64_t size = 4 * (steps_.size() + 1);
    for (uint32_t s = 0; s < steps_.size(); ++s) size += shapes_[stepShape_[s]].size;
    if (size + kRecordHeader > UINT32_MAX) return {};
    std::vector<uint8_t> out(size + kRecordHeader);
    uint8_t* next = out.data();
    auto put = [&next](const auto& x) {
      std::memcpy(next, &x, sizeof x);
      next += sizeof x;
    };
    auto address = [&put](const void* p) { put(uint64_t(reinterpret_cast<uintptr_t>(p))); };
    uint32_t at = 4 * uint32_t(steps_.size() + 1);
    for (uint32_t s = 0; s < steps_.size(); ++s) {
      put(at);
      at += shapes_[stepShape_[s]].size;
    }
    put(at);
    for (uint32_t s = 0; s < steps_.size(); ++s) {
      const Shape& shape = shapes_[stepShape_[s]];
      address(base + holder.labelOffsetFromBase(shape.code));
      put(s);
      const DirectCall* direct = hooks_.direct ? &hooks_.direct[s] : nullptr;
      for (const FieldAt& f : shape.fields) {
        const NumericInstr& in = code_[steps_[s] + f.at];
        switch (f.field) {
          case Field::Cell: put(in.slot * 8); break;
          case Field::Slot: put(in.slot); break;
          case Field::Number: put(in.number); break;
          case Field::Instr: address(&in); break;
          case Field::First: put(listedCells(&in)[0].slot * 8); break;
          case Field::Listed: put(listedCells(&in)[f.index].slot * 8); break;
          case Field::Site: address(direct->site); break;
          case Field::Caller: address(direct->caller); break;
          case Field::Entry: address(reinterpret_cast<const void*>(direct->entry)); break;
          case Field::Stored: put(direct->slot * 8); break;
          case Field::Busy: address(direct->take.busy); break;
          case Field::Alive: address(direct->take.alive); break;
          case Field::Record: address(direct->take.record); break;
          case Field::Take: address(reinterpret_cast<const void*>(direct->take.take)); break;
          case Field::Calls: address(direct->take.calls); break;
          case Field::Settle: address(reinterpret_cast<const void*>(direct->take.settle)); break;
        }
      }
    }
    address(base + holder.labelOffsetFromBase(end_));
    put(uint32_t(steps_.size()));
    return out;
  }

 private:
  // After step `s`: stops for the caller when the flags say not equal.
  void stopAfter(uint32_t s) {
    const Label next = a_.newLabel();
    a_.jne(next);
    stub([this, next, s] {
      a_.bind(next);
      exit(NativeContext::Stop::Next, s, 1);
    });
  }

  // Jumps to `otherwise` unless the value is finite.
  void requireFiniteOr(x86::Xmm value, Label otherwise) {
    const Label fail = fail_;
    const bool gather = std::exchange(gatherChecks_, false);
    fail_ = otherwise;
    requireFinite(value);
    fail_ = fail;
    gatherChecks_ = gather;
  }

  x86::Assembler a_;
  const std::vector<NumericInstr>& code_;
  const std::vector<uint32_t>& steps_;
  const NativeHooks& hooks_;
  const double* hint_;  // the plain numbers when the code is made
  // Per instruction from base_ (see window()): its label, where one is needed, and what jumps landing there
  // know.
  uint32_t base_ = 0;
  std::vector<Label> labels_;
  Label end_;                   // the chain's end
  std::vector<Label> entries_;  // per step, where the caller enters it
  static constexpr uint32_t kNoSlot = ~0u;
  uint32_t carried_ = kNoSlot;                // the cell stored from the first register just before
  std::vector<int> depthAt_;                  // the stack's depth where a jump lands
  std::vector<uint32_t> finiteAt_;            // what is known finite where a jump lands, of all jumps there
  std::vector<uint32_t> plainAt_;             // and what is known to be cells' numbers
  std::vector<std::function<void()>> stubs_;  // out of the way of the straight path, emitted last
  std::unordered_map<uint64_t, Label> constants_;
  std::vector<std::pair<Label, std::vector<uint32_t>>> tables_;   // cell offsets of INDEX, runs' steps
  std::vector<std::pair<Label, std::vector<double>>> argTables_;  // the numbers of prepared calls
  std::vector<std::pair<Label, std::vector<const void*>>> recordTables_;  // of runs' calls (takeRun)
  std::vector<std::vector<uint32_t>> runs_;  // each run's sites
  std::vector<uint32_t> runOf_;               // per step: its run, or kNoStep
  std::vector<uint32_t> placeInRun_;          // and its place among the run's sites
  Label epilogue_, fail_;
  Label textUnits_, textClasses_;  // the known texts' lengths and classes (NativeHooks::texts), once used
  // The key cells of the tables whose lookups look at their tops first, and the subroutine working them out.
  static constexpr uint32_t kNoTable = ~0u;
  std::vector<std::vector<uint32_t>> keyTables_;
  Label tops_;
  Label redo_ = a_.newLabel();
  // Segments (see above): whether the code gathers stored values, whether the running segment has gathered
  // any, its first step, and the slot each step stores.
  const bool fma_ = asmjit::CpuInfo::host().hasFeature(asmjit::CpuFeatures::X86::kFMA);
  bool gather_ = false;
  bool gathered_ = false;
  bool gatherChecks_ = false;  // requireFinite gathers (in a segment's step)
  static constexpr uint32_t kNoStep = ~0u;
  uint32_t segmentFirst_ = kNoStep;
  Label segmentGivesUp_;
  bool calledOut_ = false;  // the step before may have called out
  // Steps of a segment at most: a value that is not finite has the interpreter make the segment's steps
  // again; short segments keep that near the cost of the general code's evaluation that follows, while
  // their checks cost a few instructions.
  static constexpr uint32_t kSegmentSteps = 16;
  // Three-operand forms where the processor has them (the same operations, one copy fewer).
  const bool avx_ = asmjit::CpuInfo::host().hasFeature(asmjit::CpuFeatures::X86::kAVX);
  // The floor of INT, MOD and ROUND as one instruction (without it, their kernels).
  const bool sse41_ = asmjit::CpuInfo::host().hasFeature(asmjit::CpuFeatures::X86::kSSE4_1);
  // Code per shape (see above): whether the code is made so, its shapes, the one being made, each step's.
  const bool shared_;
  std::vector<Shape> shapes_;
  uint32_t shape_ = 0;
  std::vector<uint32_t> stepShape_;
  uint32_t depth_ = 0;
  uint32_t finite_ = 0;
  uint32_t plain_ = 0;
};

std::unique_ptr<NativeChain> compileNative(const std::vector<NumericInstr>& code, const std::vector<uint32_t>& steps,
                                           const NativeHooks& hooks, const double* numbers, bool perShape) {
  asmjit::JitRuntime& jit = runtime();
  asmjit::CodeHolder holder;
  ErrorFlag errors;
  holder.init(jit.environment());
  holder.setErrorHandler(&errors);
  Emitter emitter(holder, code, steps, hooks, numbers, perShape);
  if (!emitter.emit() || errors.failed) return nullptr;
  NativeChain::Function function = nullptr;
  if (jit.add(&function, &holder) != asmjit::kErrorOk) return nullptr;
  const auto release = [](NativeChain::Function f) { runtime().release(f); };
  if (!emitter.shared()) return std::make_unique<NativeChain>(function, release);
  std::vector<uint8_t> records = emitter.records(reinterpret_cast<const uint8_t*>(function));
  if (records.empty()) {
    release(function);
    return nullptr;
  }
  return std::make_unique<NativeChain>(function, release, std::move(records));
}

[[maybe_unused]] const bool registered = (NativeChain::setCompiler(&compileNative), true);

}  // namespace

}  // namespace vexa::host
