// A calculation chain's numeric code translated to machine code (x86-64, through asmjit) when it is packed:
// each operation becomes a few instructions over doubles kept in registers, cells are read straight from
// the plain numbers, and nothing is dispatched at run time. Whatever the numeric code leaves to the general
// code (a General step, a formula that gives up) stops the machine code at that step; the caller does the
// step and starts the code again at the next one. A prepared call, inside a formula or the whole of it, is
// made through a hook without leaving the code.
// A long chain's code is made once per shape of step instead (the same operations, differing only in their
// cells and numbers): each step's cells, numbers and pointers are read from a record of its own, the
// records laid out in the chain's order. The code then stays in the caches however long the chain grows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "program.h"
#include "vexa/host/export.h"

namespace vexa::host {

struct CellSlot;

// What the machine code reads and leaves; the caller keeps `numbers` current.
struct NativeContext {
  // General: the general code makes the step returned; Checked: the interpreter makes the steps from the
  // one returned up to `until` (a segment's gathered values were not all finite, see native_chain.cpp).
  enum class Stop : uint8_t { End, General, Next, Checked };
  double* numbers = nullptr;
  uint32_t prepared = 0;  // prepared calls made through the hook (each counts its own evaluation)
  Stop stop = Stop::End;
  void* owner = nullptr;  // the caller's, for the hooks
  void* run = nullptr;
  // The general code's record of a prepared call made inside a formula, cleared once the formula is stored.
  const Instr** madeCall = nullptr;
  double result = 0;  // of CallInner
  uint32_t until = 0;  // of Stop::Checked
  // A prepared call inside the running formula that the code made itself, and what it gave, cleared once
  // the formula is stored: should the formula give up after it, the general code takes this result
  // rather than calling again.
  enum class InnerMade : uint8_t { None, Number, Value };  // Number: in `result`; Value: in NativeHooks::substitute
  InnerMade innerMade = InnerMade::None;
  // Both written by the code before it reads them (left unset: a context is made for every calculation).
  double stack[kMaxNumericStack];
  // Of a prepared call (CallInner, and CallPrepared of values made here), and of FV, PV and PMT.
  double args[kMaxNumericStack];
  // Direct calls taken together (PreparedCall::DirectTake::takeRun) for the sites of a run from its first step
  // up to step takenUpTo, each site's number at its place in the run.
  static constexpr uint32_t kMostTaken = 128;
  uint32_t takenUpTo = 0;
  double taken[kMostTaken];  // written by a run before it is read
  std::exception_ptr failure;        // what a hook caught, thrown again by the caller
  const uint8_t* records = nullptr;  // of code per shape (set by NativeChain::run)
  // The tops of the tables that ascending lookups look at first (see NativeHooks::cells): a table's last key
  // where every key is a number no greater than it, else NaN; as of NativeHooks::cellsChanged `topsAt`, and
  // -infinity until the code first works them out.
  static constexpr uint32_t kMostTables = 8;
  uint64_t topsAt = ~uint64_t(0);
  double tops[kMostTables];
  NativeContext() { std::fill_n(tops, kMostTables, -std::numeric_limits<double>::infinity()); }
};

// A step's prepared call that the machine code makes itself, through the site's number entry. A call that is
// the whole formula: a plain number goes straight into the cell's slot, anything else to
// NativeHooks::settlePrepared. A call inside a formula: a plain number goes on in the code, anything else
// leaves the formula to the general code (NativeContext::innerMade).
struct DirectCall {
  PreparedCall::NumberEntry entry = nullptr;  // null: the step's call goes through NativeHooks::callPrepared
  PreparedCall* site = nullptr;
  const CellAddress* caller = nullptr;
  uint32_t slot = 0;
  PreparedCall::DirectTake take;  // the site's library function, which a call that is the whole formula calls
};

// What the machine code calls back.
struct NativeHooks {
  // The prepared call inside the formula of step `step` with the arguments in ctx->args: true with a number
  // in ctx->result; false leaves the formula to the general code (also when functions evaluated formulas
  // of the chain early, which the machine code does not look for). May change ctx->numbers.
  bool (*callInner)(NativeContext* ctx, uint32_t step);
  // The prepared call that is the whole formula of step `step`, with these arguments, made and its result
  // stored: true when the machine code must stop after the step (functions evaluated formulas of the chain
  // early, or the call failed: ctx->failure). May change ctx->numbers.
  bool (*callPrepared)(NativeContext* ctx, uint32_t step, const double* args);
  // The steps whose calls the code makes itself (null, or one entry per step), the running step it sets
  // before each such call (a function may ask for cells of the chain), and where the site puts a result
  // that is not a plain number.
  const DirectCall* direct = nullptr;
  uint32_t* runningStep = nullptr;
  Value* result = nullptr;
  // Where a direct call inside a formula puts a result that is not a plain number (see innerMade).
  Value* substitute = nullptr;
  // The outcome of a direct call of step `step` that is not a plain number (`made` a PreparedCall::Made,
  // the value in *result) stored: true as for callPrepared. May change ctx->numbers.
  bool (*settlePrepared)(NativeContext* ctx, uint32_t step, uint64_t made, double number) = nullptr;
  // The operation TextEqual, TextNotEqual or TextLength as the interpreter gives it (NaN to give up); without
  // it, code with such operations is not made.
  double (*cellText)(NativeContext* ctx, const NumericInstr* op) = nullptr;
  // A formula's text stored in cell `slot` (NumericOp::StoreText); without it, code with texts is not made.
  // The hook tags the cell's plain number with the text's number (plain_number::kText).
  void (*storeText)(NativeContext* ctx, uint32_t slot, double text) = nullptr;
  // Of the first `texts` numeric texts (a cell's tagged text is one of them, or any later one), each text's
  // length in units and the number of the first text that compares equal to it (two texts compare equal
  // when these agree): a cell holding a tagged text is compared or measured here, without cellText.
  uint32_t texts = 0;
  const double* textUnits = nullptr;
  const uint32_t* textClass = nullptr;
  // The cells by slot, read while the code is made, and the count of changes made to cells other than by their
  // formulas (a value set, also while a calculation runs; a formula entered or removed). An ascending lookup
  // over keys without formulas compares its value with the table's top first: at or above it, the scan would
  // pass every key. The tops hold while the count stands. Without these, lookups scan.
  const CellSlot* cells = nullptr;
  const uint64_t* cellsChanged = nullptr;
};

// Machine code is made by a compiler that programs link in (the object library vexa_host_native), since the
// code generator's archive cannot go into a shared library; without it every chain is interpreted.
class NativeChain {
 public:
  using Function = uint32_t (*)(NativeContext*, uint32_t);
  using Release = void (*)(Function);
  using Compiler = std::unique_ptr<NativeChain> (*)(const std::vector<NumericInstr>& code,
                                                    const std::vector<uint32_t>& steps, const NativeHooks& hooks,
                                                    const double* numbers, bool perShape);
  VEXA_HOST_API static void setCompiler(Compiler compiler);
  // Longer code is made per shape of step (see above): straight code for every step would be streamed from
  // memory once per calculation.
  static constexpr size_t kMaxStraightCode = 32768;
  // The machine code of a packed chain (`steps`: each step's offset in `code`, which ends with End), or
  // null when it cannot be made here. `code` must outlive the result. `numbers`, the cells' plain numbers
  // now, shape the code for what the cells hold (any values give the same results). `perShape`: code per
  // shape of step (see above), else straight code.
  static std::unique_ptr<NativeChain> compile(const std::vector<NumericInstr>& code, const std::vector<uint32_t>& steps,
                                              const NativeHooks& hooks, const double* numbers, bool perShape);

  // `records`: what code per shape reads of each step.
  NativeChain(Function function, Release release, std::vector<uint8_t> records = {})
      : function_(function), release_(release), records_(std::move(records)) {}
  ~NativeChain() { release_(function_); }
  NativeChain(const NativeChain&) = delete;
  NativeChain& operator=(const NativeChain&) = delete;

  // Runs from step `first` until a step the caller must do (ctx.stop) or the end; returns that step (the
  // number of steps at the end, the step to go on with for Stop::Next).
  uint32_t run(NativeContext& ctx, uint32_t first) const {
    ctx.records = records_.data();
    return function_(&ctx, first);
  }

 private:
  Function function_;
  Release release_;
  std::vector<uint8_t> records_;
};

}  // namespace vexa::host
