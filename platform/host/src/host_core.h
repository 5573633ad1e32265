// The calculation engine behind Host, Workbook and Sheet: cell slots, compiled formulas, the function
// table and the calculation chain.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formula_ast.h"
#include "native_chain.h"
#include "program.h"
#include "vexa/host/host.h"

namespace vexa::host {

class FormulaShapes;

// A cell's value as the numeric code reads it, a plain double: its number, or one of these NaNs.
namespace plain_number {
inline constexpr uint64_t kEmpty = 0x7ff8'0000'0e00'0001;  // nothing
inline constexpr uint64_t kNaN = 0x7ff8'0000'0e00'0002;    // a number that is not a number
inline constexpr uint64_t kOther = 0x7ff8'0000'0e00'0003;  // a text, boolean or error
// A numeric text stored by a formula (HostCore::storeText): kText plus the text's number in the low 32 bits,
// while the cell's value shares that text (HostCore::numericTexts_). Any other value stored in the cell
// replaces it, so machine code may answer a comparison or a length from the number alone.
inline constexpr uint64_t kText = 0x7ff8'0001'0000'0000;
inline constexpr uint32_t kTextHigh = uint32_t(kText >> 32);
inline double of(const Value& value) {
  if (value.isNumber()) return value.number() == value.number() ? value.number() : std::bit_cast<double>(kNaN);
  return std::bit_cast<double>(value.isEmpty() ? kEmpty : kOther);
}
inline bool is(double x, uint64_t tag) { return std::bit_cast<uint64_t>(x) == tag; }
}  // namespace plain_number

// Lists of ids numbered 0 to n-1, held in one block: list i is items[start[i], start[i+1]). A list per
// formula or per cell in a vector of its own was an allocation each, most of the chain's building.
struct IdLists {
  std::vector<uint32_t> start{0};
  std::vector<uint32_t> items;
  std::span<const uint32_t> operator[](size_t i) const {
    return {items.data() + start[i], items.data() + start[i + 1]};
  }
  size_t size() const { return start.size() - 1; }
};

struct CellSlot {
  // The cell's value, unless its plain number (HostCore::numbers_) is a number: the numeric code stores its
  // results there alone, so that a recalculation writes 8 bytes per formula. Read it through
  // HostCore::valueAt.
  Value value;
  uint32_t formula = 0;  // the formula computing this cell (the master of an array range); 0 = constant
  uint32_t sheet = 0;    // 0 = free slot
  uint32_t row = 0;
  uint16_t column = 0;
};

// The functions a formula calls, known or not, in upper case; none when it calls none. Shared, never
// changed: the formulas of one shape that a book's load serves from one compiled formula share its list.
using FunctionNames = std::shared_ptr<const std::vector<std::string>>;
FunctionNames functionNamesOf(std::vector<std::string> names);

struct Formula {
  uint32_t slot = 0;     // the formula's cell (the top-left cell of an array range)
  bool isArray = false;  // beside the slot: storing a result reads both
  std::string text;      // English A1 text with its "="
  Program program;
  RangeRef arrayRange;  // the cells an array formula fills
  bool live = false;
  std::vector<uint32_t> precedentSlots;    // cells used as values
  std::vector<RangeRef> precedentRanges;   // references (ranges, and cells passed as references)
  FunctionNames functionNames;
};

class HostCore {
 public:
  explicit HostCore(Host& host);
  ~HostCore();

  Host& host;

  // --- model
  Workbook& addWorkbook(const std::string& name, const std::filesystem::path& path);
  // True when formulas of other workbooks read the closed one (they are calculated at the next calculation).
  bool closeWorkbook(Workbook& workbook);
  Sheet& addSheet(Workbook& workbook, const std::string& name, SheetKind kind);
  void renameSheet(Sheet& sheet, const std::string& name);
  void removeSheet(Sheet& sheet);
  void renameWorkbook(Workbook& workbook, const std::string& name);
  // Throws std::invalid_argument when `workbook` cannot take `name` (invalid, or another open workbook's).
  void checkWorkbookName(const Workbook& workbook, const std::string& name) const;
  std::vector<WorkbookObserver*> observers;
  Workbook* findWorkbook(std::string_view name) const;
  Sheet* sheetById(uint32_t id) const { return id < sheets_.size() ? sheets_[id] : nullptr; }
  const std::vector<std::unique_ptr<Workbook>>& workbooks() const { return workbooks_; }
  void namesChanged() { recompileAll(); }
  // Formulas compiled so far (a test's view of how often registration and closing recompile).
  uint64_t compilations = 0;

  // --- cells
  Value cellValue(uint32_t sheet, uint32_t row, uint16_t column) const;
  Value valueAt(uint32_t slot) const {
    const double x = numbers_[slot];
    return x == x ? Value(x) : cells_[slot].value;
  }
  // valueAt's number, when it is one, without making a value.
  bool numberAt(uint32_t slot, double& number) const {
    const double x = numbers_[slot];
    if (x == x) {
      number = x;
      return true;
    }
    const Value& value = cells_[slot].value;
    if (!value.isNumber()) return false;
    number = value.number();
    return true;
  }
  const CellSlot* cell(const Sheet& sheet, uint32_t row, uint16_t column) const;
  const Formula* formulaOf(const CellSlot& slot) const { return slot.formula ? &formulas_[slot.formula] : nullptr; }
  void setValue(Sheet& sheet, uint32_t row, uint16_t column, const Value& value);
  void setFormula(Sheet& sheet, uint32_t row, uint16_t column, std::string_view text, const FormulaSyntax& syntax);
  void setArrayFormula(Sheet& sheet, const RangeRef& range, std::string_view text, const FormulaSyntax& syntax);
  // Loading a file: a formula with its cached result, no recalculation. An unreadable formula is kept
  // and evaluates to #NAME?; one `typed` (a single cell's) is the cell's text instead.
  void loadFormula(Sheet& sheet, uint32_t row, uint16_t column, std::string text, const Value& cached,
                   const RangeRef* arrayRange, bool typed);
  // Loading a file: room for this many more cells and formulas, made at once (free ones count).
  void reserve(size_t cells, size_t formulas) {
    const size_t newCells = cells > freeCells_.size() ? cells - freeCells_.size() : 0;
    cells_.reserve(cells_.size() + newCells);
    numbers_.reserve(numbers_.size() + newCells);
    formulas_.reserve(formulas_.size() + (formulas > freeFormulas_.size() ? formulas - freeFormulas_.size() : 0));
  }
  // Loading a file: the cached value of a cell inside an array formula's range.
  void setCachedValue(Sheet& sheet, uint32_t row, uint16_t column, const Value& value);
  void forEachCell(const RangeRef& area, const std::function<void(uint32_t, uint16_t, const Value&)>& visit) const;
  std::string formulaText(const Sheet& sheet, uint32_t row, uint16_t column, const FormulaSyntax& syntax) const;

  // --- calculation
  CalculationMode mode = CalculationMode::Automatic;
  void calculate(bool full);
  void calculateOnce(bool full);
  void changed() {
    if (mode == CalculationMode::Automatic && !loading_) calculate(false);
  }
  const std::string& circularReference() const { return circular_; }
  // During a calculation: evaluates the cell now when its formula is due and not yet evaluated.
  void calculateIfDue(uint32_t sheet, uint32_t row, uint16_t column);
  bool calculating() const { return running_ != nullptr; }
  // Any thread: see vexa::host::interruptCalculation.
  void interruptCalculation() { interruptRequested_.store(true, std::memory_order_relaxed); }
  uint64_t evaluations = 0;
  uint64_t generalEvaluations = 0;  // of them, by the general evaluator
  void setCompiledRoad(bool on) {
    compiledRoad_ = on;
    chainValid_ = false;
  }
  bool nativeChain() const { return chainValid_ && (fullChain_.native || volatileChain_.native); }
  void setNativeRoad(bool on) {
    nativeRoad_ = on;
    chainValid_ = false;
  }
  void setShapeRoad(bool on) {
    shapeRoad_ = on;
    chainValid_ = false;
  }
  // Suppresses automatic recalculation while a file loads.
  bool loading_ = false;
  // While a file loads: its formulas' shapes, each compiled once.
  std::unique_ptr<FormulaShapes> loadingShapes;

  // --- evaluation
  Value evaluate(std::string_view text, const CellAddress& context, const FormulaSyntax& syntax);
  Value parseReference(std::string_view text, const CellAddress& context, ReferenceStyle style);
  // The range a defined name gives (INDIRECT of a name), a single cell kept a reference. A name that reaches
  // itself while it is resolved answers #REF!.
  Value evaluateName(std::string_view name, const CellAddress& context);
  std::string referenceText(const RangeRef& range, ReferenceStyle style, bool external,
                            const CellAddress* relativeTo) const;
  // "Sheet1!A1", or "'My Sheet'!B2".
  std::string cellName(uint32_t sheet, uint32_t row, uint16_t column) const;
  Value scalar(const Value& value, const CellAddress& caller) const;
  Value toArray(const Value& value) const;
  // The program's result at the top of a stack; references stay references.
  Value run(const Program& program, const CellAddress& caller);

  // --- functions
  void registerFunction(FunctionSpec spec);
  bool unregisterFunction(std::string_view name);
  const FunctionSpec* findFunction(std::string_view name) const;
  int functionIndex(std::string_view name) const;
  const FunctionSpec& functionAt(uint32_t index) const { return functions_[index]; }
  // A function of the built-in library that no add-in has replaced.
  bool isBuiltin(uint32_t index) const { return index < builtinReplaced_.size() && !builtinReplaced_[index]; }

  InternationalSettings international;

  // Used by the compiler. Most cells a formula names have their slot by then.
  uint32_t ensureSlot(Sheet& sheet, uint32_t row, uint16_t column) {
    const uint32_t slot = sheet.slotAt(row, column);
    return slot ? slot : makeSlot(sheet, row, column);
  }
  // The number of a text that numeric code compares cells with (NumericOp::TextEqual).
  uint32_t numericText(const Value& text);
  const Value& numericTextAt(uint32_t number) const { return numericTexts_[number]; }
  Sheet* resolveSheet(const std::string& book, const std::string& sheet, const Sheet& from) const;

 private:
  // ensureSlot for a cell without a slot.
  uint32_t makeSlot(Sheet& sheet, uint32_t row, uint16_t column);
  // Adds or replaces a function without marking the formulas that call it; its key (the upper-case name).
  std::string addFunction(FunctionSpec spec);
  friend class Sheet;
  uint32_t newFormula();
  void freeFormula(uint32_t id);
  void freeSheetCells(Sheet& sheet);
  static void checkSheetName(const Workbook& workbook, const std::string& name);
  void clearCell(Sheet& sheet, uint32_t row, uint16_t column);
  // False when the formula's text cannot be parsed (it then evaluates to #NAME?).
  bool compileFormula(uint32_t id);
  // Asks for every formula to be compiled again before the next calculation.
  void recompileAll();
  // Compiles what registrations, closed workbooks and sheet changes left to compile, each formula once,
  // and marks it changed.
  void compilePending();
  void recompile(uint32_t id);
  // False when interrupted (see interruptCalculation): the chain is left to be made again.
  bool rebuildChain();
  void markChanged(uint32_t slot);
  void evaluateFormula(uint32_t id);
  // The same by the general code alone.
  void evaluateGeneral(uint32_t id);
  // True for a formula of the running chain that is still to come and was not evaluated early.
  bool isDue(uint32_t id) const;
  // Evaluates a due formula after its due precedents, each once.
  void evaluateDue(uint32_t id);
  // A calculation chain compiled once into one run of numeric code (see NumericOp::Store): its formulas in
  // chain order, so that a recalculation reads memory front to back and goes from formula to formula
  // without leaving the code.
  struct ChainStep {
    uint32_t formula;
    uint32_t slot;
    uint32_t code;  // offset of the formula's code (numeric, or a General step) in `code`
    // The formula's prepared call and cell, kept here so that a call reaches its site without reading
    // the formula.
    PreparedCall* call = nullptr;
    CellAddress caller;
  };
  struct PackedChain {
    std::vector<ChainStep> steps;
    std::vector<NumericInstr> code;
    uint32_t end = 0;                // offset of the End instruction
    std::vector<uint32_t> position;  // by formula id: its step, or kNotInChain
    // The code as machine code, made at the chain's second run (a chain run once is not worth it) when
    // `wantsNative`.
    std::unique_ptr<NativeChain> native;
    bool wantsNative = false;
    uint32_t runs = 0;
  };
  // A chain being run: the step reached, and whether functions had formulas of it evaluated early.
  struct ChainRun {
    const PackedChain& packed;
    size_t outerEarly;
    uint32_t step = 0;
    bool anyEarly = false;
  };
  // Runs numeric code. With no chain: one formula's, whose Result is returned; false when it must be left
  // to the general code. With a chain: the chain's code from the step reached to End (or to step `until`); a
  // formula whose numeric code gives up is evaluated by the general code and the run goes on with the next one.
  bool runNumeric(const NumericInstr* code, double& result, ChainRun* chain, uint32_t until = UINT32_MAX);
  // The same for a chain with machine code.
  void runNative(ChainRun& chain);
  static bool nativeCallInner(NativeContext* context, uint32_t step);
  static bool nativeCallPrepared(NativeContext* context, uint32_t step, const double* args);
  static bool nativeSettlePrepared(NativeContext* context, uint32_t step, uint64_t made, double number);
  // The hooks of a chain's machine code; `direct` receives the steps whose calls the code makes itself.
  NativeHooks nativeHooks(const PackedChain& packed, std::vector<DirectCall>& direct) const;
  // What a direct call gives other than a plain number (see PreparedCall::numberEntry).
  Value preparedResult_;
  // A step of the running chain evaluated by the general code.
  void evaluateStep(ChainRun& run);
  // A step of the running chain that is a prepared call (NumericOp::CallPrepared) with these arguments.
  void callPrepared(ChainRun& run, const double* args);
  // The result of the running step's prepared call stored, as callPrepared does.
  void settlePrepared(ChainRun& run, PreparedCall::Made made, double number, Value& result);
  // The prepared call of the running step's formula with these arguments: false when the site did not take
  // it (nothing was called), else its result.
  bool callSite(ChainRun& run, const double* args, Value& result);
  const Program& stepProgram(const ChainRun& run) const {
    return formulas_[run.packed.steps[run.step].formula].program;
  }
  // A prepared call made inside a formula whose numeric code then gave up: the general code takes its
  // result at that instruction instead of calling.
  const Instr* substituteAt_ = nullptr;
  Value substitute_;
  // The texts that numeric code compares cells with (NumericOp::TextEqual), by number, and the number of
  // each text.
  std::vector<Value> numericTexts_;
  std::unordered_map<std::string, uint32_t> numericTextNumbers_;
  // TextEqual, TextNotEqual or TextLength as the numeric code gives it (NaN to give up).
  double cellText(const NumericInstr& op) const;
  static double nativeCellText(NativeContext* context, const NumericInstr* op);
  // A formula's text (NumericOp::StoreText) stored as the general code stores it.
  void storeText(uint32_t slot, double text);
  static void nativeStoreText(NativeContext* context, uint32_t slot, double text);
  // A formula's value as its cell keeps it (a reference's or an array's single value, 0 for nothing).
  void storeResult(uint32_t id, Value result);
  static constexpr uint32_t kNotInChain = UINT32_MAX;
  // Native: the chain is kept for many calculations, worth its machine code.
  void pack(const std::vector<uint32_t>& ids, PackedChain& packed, bool native) const;
  void makeNative(PackedChain& packed) const;
  void evaluateChain(PackedChain& packed);
  void storeArray(const Formula& formula, const Value& result);
  Value operand(const Value& value, bool arrayMode, const CellAddress& caller) const;
  Value binary(const Instr& instr, const Value& a, const Value& b, const CellAddress& caller);
  Value unary(const Instr& instr, const Value& a, const CellAddress& caller);
  Value callFunction(const Instr& instr, Value* args, const CellAddress& caller);
  // The argument a lazy call site takes (1 ...), given its first argument.
  static constexpr uint16_t kNoArgument = 0;
  static constexpr uint16_t kAllArguments = UINT16_MAX;
  uint16_t pick(PickRule rule, const Value& first, const CellAddress& caller) const;
  // The fast path of a built-in function over numbers and references to numbers; false when the
  // arguments hold anything else (the function itself then decides).
  bool callFast(FastFunction function, const Value* args, uint32_t count, Value& result) const;
  // Calls visit(x) for the numbers of a one-area reference, row by row, skipping empty cells; false for
  // any other value.
  template <typename Visit>
  bool forEachNumberIn(const Value& reference, Visit&& visit) const;
  // VLOOKUP and MATCH of a number down a one-area reference's column `column` (0-based): the 0-based
  // row found, or -1; kLookupGivesUp for a NaN, which the functions must see. Approximate: the last number
  // not above `wanted`, stopping at the first above it.
  static constexpr int64_t kLookupGivesUp = -2;
  int64_t findNumber(const RangeRef& area, uint32_t column, double wanted, bool approximate) const;

  std::vector<std::unique_ptr<Workbook>> workbooks_;
  std::vector<Sheet*> sheets_;   // by id; id 0 unused, closed sheets null
  std::vector<CellSlot> cells_;  // slot 0 unused
  // By slot, each cell's value as a plain double (plain_number), packed densely for the numeric code.
  std::vector<double> numbers_;
  void setCellValue(uint32_t slot, Value value) {
    numbers_[slot] = plain_number::of(value);
    cells_[slot].value = std::move(value);
  }
  std::vector<uint32_t> freeCells_;
  std::vector<Formula> formulas_;  // id 0 unused
  std::vector<uint32_t> freeFormulas_;

  // Calculation chain: formula ids in dependency order, their precedent formulas, and what a change of a
  // cell or a volatile function makes dirty.
  bool chainValid_ = false;
  std::vector<uint32_t> chain_;
  PackedChain fullChain_;
  PackedChain volatileChain_;
  IdLists precedents_;  // by formula id
  std::vector<uint8_t> volatileReach_;
  std::vector<uint8_t> dirty_;
  std::vector<uint8_t> needed_;
  // The running chain and its step; the formulas a function had evaluated before their step.
  const PackedChain* running_ = nullptr;
  uint32_t runningStep_ = 0;
  std::vector<uint8_t> early_;
  std::vector<uint32_t> earlyIds_;
  bool anyDirty_ = false;
  // The formulas that call functions are left as they are until the calculation under way ends; every formula is
  // due in the one after it.
  std::atomic<bool> interruptRequested_{false};
  bool calculateAllNext_ = false;
  bool changedWhileRunning_ = false;  // formulas changed while a chain ran: the outermost calculation goes again
  std::vector<uint32_t> changedSlots_;
  uint64_t cellsChanged_ = 0;  // NativeHooks::cellsChanged
  IdLists slotDependents_;  // by cell slot: the formulas using the cell's value
  std::vector<std::pair<RangeRef, uint32_t>> rangeDependents_;
  std::string circular_;

  // Compilation left for the next calculation: everything, the formulas calling functions registered or
  // unregistered since, and formulas that read a closed workbook.
  uint32_t recompileBelow_ = 0;              // the formulas made before it are due to be compiled again
  bool recompileUnresolvedPending_ = false;  // a sheet was added
  std::unordered_set<std::string> pendingFunctionNames_;
  std::vector<uint32_t> pendingFormulas_;
  // The formulas calling each function name, built when a registration first needs it after formulas
  // were entered; a registration then finds its formulas without a scan.
  std::unordered_map<std::string, std::vector<uint32_t>> callers_;
  bool callersValid_ = false;

  std::vector<FunctionSpec> functions_;
  std::vector<uint8_t> builtinReplaced_;  // by index of the built-in functions
  std::unordered_map<std::string, uint32_t> functionIndex_;

  static constexpr uint32_t kMaxEvaluationDepth = 64;
  // One value stack per nesting level (a function may evaluate formulas while a formula runs).
  std::vector<std::unique_ptr<std::vector<Value>>> stacks_;
  uint32_t depth_ = 0;
  std::vector<std::string> resolvingNames_;  // by evaluateName, outermost first
  static constexpr uint32_t kMaxNameResolutions = 4096;
  uint32_t nameResolutions_ = 0;  // by evaluateName since the outermost began
  bool compiledRoad_ = true;
  bool nativeRoad_ = true;
  bool shapeRoad_ = false;  // machine code per shape of step for every chain, not only long ones
};

// Compiles a parsed formula for a cell of `sheet`. Collects the cells and ranges it reads.
Program compileProgram(HostCore& core, const Ast& ast, Sheet& sheet, bool arrayFormula,
                       std::vector<uint32_t>* precedentSlots, std::vector<RangeRef>* precedentRanges,
                       std::vector<std::string>* functionNames = nullptr);
// Compiles a formula whose value is wanted as a reference where it gives one (a single cell too).
Program compileReference(HostCore& core, const Ast& ast, Sheet& sheet);

// The built-in function library.
std::vector<FunctionSpec> builtinFunctions();

}  // namespace vexa::host
