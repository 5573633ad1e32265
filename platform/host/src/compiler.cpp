// Parsed formula to flat code. References are resolved now: a cell used as a value becomes its slot, a
// range (or a cell passed where a function takes references) a Reference constant; names are expanded in
// place; an unknown function or name compiles to #NAME?.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "host_core.h"
#include "text_util.h"

namespace vexa::host {

namespace {

std::string_view functionName(std::string_view written) {
  for (std::string_view prefix : {"_xlfn.", "_xlws."})
    if (written.size() > prefix.size() && equalsIgnoreCase(written.substr(0, prefix.size()), prefix))
      written.remove_prefix(prefix.size());
  return written;
}

Op binaryOp(Operator op) {
  switch (op) {
    case Operator::Add: return Op::Add;
    case Operator::Subtract: return Op::Subtract;
    case Operator::Multiply: return Op::Multiply;
    case Operator::Divide: return Op::Divide;
    case Operator::Power: return Op::Power;
    case Operator::Concat: return Op::Concat;
    case Operator::Equal: return Op::Equal;
    case Operator::NotEqual: return Op::NotEqual;
    case Operator::Less: return Op::Less;
    case Operator::LessEqual: return Op::LessEqual;
    case Operator::Greater: return Op::Greater;
    case Operator::GreaterEqual: return Op::GreaterEqual;
    case Operator::Range: return Op::Range;
    default: return Op::Intersect;
  }
}

std::optional<PickRule> pickRule(std::string_view function) {
  if (equalsIgnoreCase(function, "IF")) return PickRule::If;
  if (equalsIgnoreCase(function, "IFERROR")) return PickRule::IfError;
  if (equalsIgnoreCase(function, "CHOOSE")) return PickRule::Choose;
  return std::nullopt;
}

std::optional<FastFunction> fastFunction(std::string_view function) {
  static const std::pair<const char*, FastFunction> table[] = {
      {"SUM", FastFunction::Sum},    {"MIN", FastFunction::Min}, {"MAX", FastFunction::Max},
      {"ABS", FastFunction::Abs},    {"EXP", FastFunction::Exp}, {"LN", FastFunction::Ln},
      {"NPV", FastFunction::Npv},    {"IF", FastFunction::If},   {"IFERROR", FastFunction::IfError},
      {"AND", FastFunction::And},    {"OR", FastFunction::Or},   {"VLOOKUP", FastFunction::VLookup},
      {"MATCH", FastFunction::Match}, {"SUMPRODUCT", FastFunction::SumProduct}};
  for (const auto& [name, kind] : table)
    if (equalsIgnoreCase(function, name)) return kind;
  return std::nullopt;
}

// The worksheet functions that the numeric code computes as operations of their own.
std::optional<NumericOp> numericFunction(std::string_view function) {
  static const std::pair<const char*, NumericOp> table[] = {
      {"FV", NumericOp::Fv},          {"PV", NumericOp::Pv},
      {"PMT", NumericOp::Pmt},        {"MOD", NumericOp::Mod},
      {"INT", NumericOp::Int},        {"NOT", NumericOp::Not},
      {"ROUND", NumericOp::Round},    {"ROUNDDOWN", NumericOp::RoundDown},
      {"ROUNDUP", NumericOp::RoundUp}};
  for (const auto& [name, op] : table)
    if (function == name) return op;
  return std::nullopt;
}

class Compiler {
 public:
  Compiler(HostCore& core, Sheet& sheet, std::vector<uint32_t>* slots, std::vector<RangeRef>* ranges,
           std::vector<std::string>* functionNames)
      : core_(core), sheet_(sheet), slots_(slots), ranges_(ranges), functionNames_(functionNames) {}

  Program compile(const Ast& ast, bool arrayFormula, bool wantRef = false) {
    // The lists sized once (names may expand to more, which the lists then grow for).
    size_t numbers = 0, references = 0, calls = 0;
    for (const AstNode& n : ast.nodes) {
      numbers += n.kind == AstNode::Kind::Number;
      references += n.kind == AstNode::Kind::Reference;
      calls += n.kind == AstNode::Kind::Function;
    }
    program_.code.reserve(ast.nodes.size() + 1);
    program_.numbers.reserve(numbers);
    if (slots_) slots_->reserve(slots_->size() + references);
    if (functionNames_) functionNames_->reserve(functionNames_->size() + calls);
    node(ast, ast.root, sheet_, wantRef, arrayFormula);
    emit({Op::Result}, 0);
    // Past the lazy sites an IF has no Pick to pair its call with.
    if (!arrayFormula && sites_ < kMaxLazySites) buildNumeric();
    return Program(std::move(program_));
  }

 private:
  void emit(Instr instr, int stackEffect) {
    program_.code.push_back(instr);
    depth_ += stackEffect;
    program_.maxStack = std::max(program_.maxStack, uint32_t(std::max(depth_, 0)));
  }

  void constant(Value value) {
    program_.constants.push_back(std::move(value));
    emit({Op::Constant, 0, 0, uint32_t(program_.constants.size() - 1)}, 1);
  }

  // The sheets of a 3-D reference, from `first` to the last sheet in the workbook's order (either way
  // round). Empty when the last sheet does not exist.
  std::vector<Sheet*> sheetsFrom(Sheet* first, const ParsedRef& ref, Sheet& defaultSheet) const {
    Sheet* last = core_.resolveSheet(ref.book, ref.lastSheet, defaultSheet);
    if (!last) return {};
    std::vector<Sheet*> all = first->workbook().sheets();
    auto a = std::find(all.begin(), all.end(), first), b = std::find(all.begin(), all.end(), last);
    if (a > b) std::swap(a, b);
    return std::vector<Sheet*>(a, b + 1);
  }

  void reference(const ParsedRef& ref, Sheet& defaultSheet, bool wantRef) {
    Sheet* sheet =
        ref.kind == ParsedRef::Kind::Invalid ? nullptr : core_.resolveSheet(ref.book, ref.sheet, defaultSheet);
    std::vector<Sheet*> sheets;
    if (sheet && !ref.lastSheet.empty()) {
      sheets = sheetsFrom(sheet, ref, defaultSheet);
      if (sheets.empty()) sheet = nullptr;
    }
    if (!sheet) {
      program_.unresolvedSheet = program_.unresolvedSheet || ref.kind != ParsedRef::Kind::Invalid;
      return constant(Value(ErrorCode::Ref));
    }
    RangeRef range;
    range.row1 = std::min(ref.first.row, ref.last.row);
    range.row2 = std::max(ref.first.row, ref.last.row);
    range.column1 = std::min(ref.first.column, ref.last.column);
    range.column2 = std::max(ref.first.column, ref.last.column);
    if (sheets.size() > 1) {
      // One area per sheet: functions that take references (SUM, COUNT ...) walk them all; where one
      // value is wanted the reference gives #VALUE!.
      std::vector<RangeRef> areas;
      for (Sheet* each : sheets) {
        range.sheet = each->id();
        areas.push_back(range);
        if (ranges_) ranges_->push_back(range);
      }
      return constant(Value::reference(std::move(areas)));
    }
    range.sheet = sheet->id();
    if (range.isCell() && !wantRef) {
      uint32_t slot = core_.ensureSlot(*sheet, range.row1, range.column1);
      if (slots_) slots_->push_back(slot);
      emit({Op::Cell, 0, 0, slot}, 1);
      return;
    }
    if (ranges_) ranges_->push_back(range);
    constant(Value::reference(range));
  }

  static constexpr size_t kMaxExpandedCode = size_t(1) << 20;

  void name(const AstNode& n, Sheet& defaultSheet, bool wantRef, bool arrayMode) {
    Workbook* book = &defaultSheet.workbook();
    const NameDefinition* definition = nullptr;
    Sheet* scope = nullptr;
    if (!n.qualifier.empty() && n.qualifier.front() == '[') {
      book = core_.findWorkbook(n.qualifier.substr(1, n.qualifier.find(']') - 1));
      if (book) definition = book->findName(n.text);
    } else if (!n.qualifier.empty()) {
      scope = book->sheet(n.qualifier);
      if (scope) {
        definition = book->findName(n.text, scope->name());
      } else if ((book = core_.findWorkbook(n.qualifier))) {
        definition = book->findName(n.text);
      }
    } else {
      definition = book->findName(n.text, defaultSheet.name());
      if (definition)
        scope = &defaultSheet;
      else
        definition = book->findName(n.text);
    }
    std::string key = book ? book->name() + "!" + toUpperAscii(n.text) : std::string();
    if (!definition || std::find(expanding_.begin(), expanding_.end(), key) != expanding_.end()) {
      program_.unresolvedSheet = program_.unresolvedSheet || !n.qualifier.empty();
      return constant(Value(ErrorCode::Name));
    }
    Ast ast;
    try {
      ast = parseFormula(definition->formula, FormulaSyntax{}, 0, 0);
    } catch (const FormulaError&) {
      return constant(Value(ErrorCode::Name));
    }
    Sheet* base = scope ? scope : (&defaultSheet.workbook() == book ? &defaultSheet : nullptr);
    if (!base) {
      auto sheets = book->sheets();
      if (sheets.empty()) return constant(Value(ErrorCode::Ref));
      base = sheets.front();
    }
    // Names that each name another twice, a few dozen deep, would expand past any memory.
    if (program_.code.size() > kMaxExpandedCode)
      throw FormulaError("Invalid formula: its names expand to more than " + std::to_string(kMaxExpandedCode) +
                         " operations");
    expanding_.push_back(key);
    node(ast, ast.root, *base, wantRef, arrayMode);
    expanding_.pop_back();
  }

  void call(const Ast& ast, const AstNode& n, Sheet& defaultSheet, bool arrayMode) {
    if (functionNames_) functionNames_->push_back(toUpperAscii(functionName(n.text)));
    int index = core_.functionIndex(functionName(n.text));
    if (index < 0) return constant(Value(ErrorCode::Name));
    const FunctionSpec& spec = core_.functionAt(uint32_t(index));
    const std::span<const uint32_t> children = ast.children(n);
    int argc = int(children.size());
    if (argc < spec.minArgs || argc > spec.maxArgs)
      throw FormulaError("Invalid formula: " + spec.name + " takes " +
                         (spec.minArgs == spec.maxArgs
                              ? std::to_string(spec.minArgs)
                              : std::to_string(spec.minArgs) + " to " + std::to_string(spec.maxArgs)) +
                         " arguments, not " + std::to_string(argc));
    // In an array expression every element may take another branch: all arguments are evaluated.
    const bool builtin = core_.isBuiltin(uint32_t(index));
    const std::optional<PickRule> rule =
        arrayMode || sites_ >= kMaxLazySites || !builtin ? std::nullopt : pickRule(spec.name);
    const uint8_t site = uint8_t(sites_);
    if (rule) ++sites_;
    for (int i = 0; i < argc; ++i) {
      char kind = spec.argKinds.empty() ? 'V' : spec.argKinds[std::min<size_t>(size_t(i), spec.argKinds.size() - 1)];
      const size_t guard = program_.code.size();
      if (rule && i > 0) emit({Op::Guard, site, uint16_t(i), 0}, 0);
      node(ast, children[size_t(i)], defaultSheet, kind != 'V', arrayMode || kind == 'A');
      if (rule && i > 0) program_.code[guard].operand = uint32_t(program_.code.size());
      if (rule && i == 0) emit({Op::Pick, site, 0, uint32_t(*rule)}, 0);
    }
    if (spec.isVolatile) program_.isVolatile = true;
    const std::optional<FastFunction> fast = arrayMode || !builtin ? std::nullopt : fastFunction(spec.name);
    if (fast) return emit({Op::CallFast, uint8_t(*fast), uint16_t(argc), uint32_t(index)}, 1 - argc);
    emit({Op::Call, uint8_t(arrayMode ? kArrayMode : 0), uint16_t(argc), uint32_t(index)}, 1 - argc);
  }

  void node(const Ast& ast, uint32_t index, Sheet& defaultSheet, bool wantRef, bool arrayMode) {
    const AstNode& n = ast.nodes[index];
    const std::span<const uint32_t> children = ast.children(n);
    uint8_t flags = arrayMode ? kArrayMode : 0;
    switch (n.kind) {
      case AstNode::Kind::Number:
        program_.numbers.push_back(n.number);
        emit({Op::Number, 0, 0, uint32_t(program_.numbers.size() - 1)}, 1);
        break;
      case AstNode::Kind::Text: constant(Value(n.text)); break;
      case AstNode::Kind::Boolean: constant(Value(n.boolean)); break;
      case AstNode::Kind::Error: constant(Value(n.error)); break;
      case AstNode::Kind::Array: constant(n.array); break;
      case AstNode::Kind::Missing: emit({Op::Missing}, 1); break;
      case AstNode::Kind::Reference: reference(n.ref, defaultSheet, wantRef); break;
      case AstNode::Kind::Name: name(n, defaultSheet, wantRef, arrayMode); break;
      case AstNode::Kind::Function: call(ast, n, defaultSheet, arrayMode); break;
      case AstNode::Kind::Paren: node(ast, children[0], defaultSheet, wantRef, arrayMode); break;
      case AstNode::Kind::Union:
        for (uint32_t child : children) node(ast, child, defaultSheet, true, arrayMode);
        emit({Op::Union, flags, uint16_t(children.size()), 0}, 1 - int(children.size()));
        break;
      case AstNode::Kind::Unary:
        if (n.op == Operator::Plus) return node(ast, children[0], defaultSheet, wantRef, arrayMode);
        node(ast, children[0], defaultSheet, false, arrayMode);
        emit({n.op == Operator::Negate ? Op::Negate : Op::Percent, flags}, 0);
        break;
      case AstNode::Kind::Binary: {
        bool refs = n.op == Operator::Range || n.op == Operator::Intersect;
        node(ast, children[0], defaultSheet, refs, arrayMode);
        node(ast, children[1], defaultSheet, refs, arrayMode);
        emit({binaryOp(n.op), flags}, -1);
        break;
      }
    }
  }

  // What an entry of the numeric stack holds: comparisons, AND and OR give booleans (1 or 0), which IF, AND,
  // OR and arithmetic take as Excel does; anything else refuses them. A range, an array of the formula's own
  // and an omitted argument have no code of their own: the function that reads a range (NPV, VLOOKUP,
  // MATCH, INDEX) lists its cells, a prepared call takes any of them; for anything else the formula keeps
  // to the general code. A text constant is its number (HostCore::numericText), which only IF's branches and
  // the formula's value take.
  enum class Kind : uint8_t { Number, Boolean, Range, Array, Omitted, Text };  // Range and those after it: no code
  static bool unusable(Kind k) { return k >= Kind::Range; }

  // Per IF (or IFERROR) site: the conditional jump, the jump over the second branch and the first branch's
  // kind. A CHOOSE site evaluates every option: where its options' code starts. An IFERROR whose first
  // argument's error the code cannot take (`valueOnly`) is that argument's value alone.
  struct Site {
    PickRule rule = PickRule::If;
    size_t test = 0, skip = 0;
    Kind first = Kind::Number;
    size_t start = 0;
    bool valueOnly = false;
  };

  // buildNumeric's working lists, kept on this thread from one formula to the next (a book's load compiles
  // one formula after another) and used in place; a formula compiled while they are in use has lists of
  // its own.
  struct Scratch {
    std::vector<NumericInstr> out;
    std::vector<Kind> kinds;
    std::vector<RangeRef> ranges;
    std::vector<const Value*> arrays;
    std::vector<Site> sites;
    std::vector<uint8_t> open, chooses, targets;
  };
  class ScratchLease {
   public:
    ScratchLease() : kept_(kept().busy ? nullptr : &kept()) {
      if (!kept_) return;
      kept_->busy = true;
      Scratch& held = kept_->scratch;
      held.out.clear();
      held.kinds.clear();
      held.ranges.clear();
      held.arrays.clear();
      held.open.clear();
      held.chooses.clear();
    }
    ~ScratchLease() {
      if (kept_) kept_->busy = false;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Scratch& operator*() { return kept_ ? kept_->scratch : own_; }

   private:
    struct Kept {
      Scratch scratch;
      bool busy = false;
    };
    static Kept& kept() {
      static thread_local Kept lists;
      return lists;
    }
    Kept* kept_;
    Scratch own_;
  };

  // The numeric form of the code, when every instruction has one.
  void buildNumeric() {
    if (program_.maxStack > kMaxNumericStack) return;
    ScratchLease lease;
    std::vector<NumericInstr>& out = (*lease).out;
    // Operations never fold into an instruction before the end of an IF: either branch ends there.
    size_t merged = 0;
    std::vector<Kind>& kinds = (*lease).kinds;
    std::vector<RangeRef>& ranges = (*lease).ranges;  // of the Range entries, in stack order
    std::vector<const Value*>& arrays = (*lease).arrays;  // of the Array entries, in stack order
    bool refused = false;
    auto pop = [&kinds, &refused] {
      Kind k = kinds.back();
      kinds.pop_back();
      refused = refused || unusable(k);
      return k;
    };
    // A branch of IF, which may be a text.
    auto popBranch = [&kinds, &refused] {
      Kind k = kinds.back();
      kinds.pop_back();
      refused = refused || (unusable(k) && k != Kind::Text);
      return k;
    };
    auto popRange = [&kinds, &ranges](RangeRef& range) {
      if (kinds.back() != Kind::Range) return false;
      kinds.pop_back();
      range = ranges.back();
      ranges.pop_back();
      return true;
    };
    // A constant argument just emitted (a number, or a boolean when `booleanToo`), taken out of the code.
    auto popConstant = [&out, &kinds, &merged](double& value, bool booleanToo) {
      const Kind k = kinds.back();
      if (!(k == Kind::Number || (booleanToo && k == Kind::Boolean))) return false;
      if (out.size() <= merged || out.back().op != NumericOp::Number) return false;
      value = out.back().number;
      out.pop_back();
      kinds.pop_back();
      return true;
    };
    auto fold = [&](NumericOp plain, NumericOp withCell, NumericOp withNumber) {
      pop();
      refused = refused || unusable(kinds.back());
      NumericInstr& last = out.back();
      // A weight times a cell, and a sum of such products, the commonest shapes of a model's formulas,
      // take one operation per product.
      if (plain == NumericOp::Multiply && out.size() > merged + 1 && last.op == NumericOp::Cell &&
          out[out.size() - 2].op == NumericOp::Number) {
        const uint32_t cell = last.slot;
        out.pop_back();
        out.back() = {NumericOp::NumberTimesCell, cell, out.back().number};
      } else if ((plain == NumericOp::Add || plain == NumericOp::Subtract) && out.size() > merged &&
                 last.op == NumericOp::NumberTimesCell) {
        last.op = plain == NumericOp::Add ? NumericOp::AddProduct : NumericOp::SubtractProduct;
      } else if (out.size() > merged && last.op == NumericOp::Cell) {
        last.op = withCell;
      } else if (out.size() > merged && last.op == NumericOp::Number) {
        last.op = withNumber;
      } else {
        out.push_back({plain});
      }
      kinds.back() = Kind::Number;
    };
    // The cells of a range row by row, as Data after the operation that reads them; false for a range
    // too large to list.
    constexpr uint32_t kMaxListedCells = 64;
    auto listCells = [&](const RangeRef& a) {
      if (size_t(a.rows()) * a.columns() > kMaxListedCells) return false;
      for (uint32_t r = a.row1; r <= a.row2; ++r)
        for (uint32_t col = a.column1; col <= a.column2; ++col) {
          const uint32_t slot = slotOf(a.sheet, r, col);
          if (!slot) return false;
          out.push_back({NumericOp::Data, slot});
        }
      return true;
    };
    // VLOOKUP (`vertical`) or HLOOKUP of a number in a table's first column or row; the index and the kind of
    // match constant. The one operation looks the number up in the keys and gives the value at its place.
    auto tableLookup = [&](uint32_t count, bool vertical) {
      double index = 0, approximate = 1;
      RangeRef table;
      if (count == 4 && !popConstant(approximate, true)) return false;
      if (!popConstant(index, false) || !popRange(table) || kinds.back() != Kind::Number) return false;
      index = std::trunc(index);
      if (index < 1 || index > (vertical ? table.columns() : table.rows())) return false;
      RangeRef keys = table, values = table;
      if (vertical) {
        keys.column2 = keys.column1;
        values.column1 = values.column2 = uint16_t(table.column1 + uint32_t(index) - 1);
      } else {
        keys.row2 = keys.row1;
        values.row1 = values.row2 = table.row1 + uint32_t(index) - 1;
      }
      out.push_back({NumericOp::VLookup, keys.rows() * keys.columns(), approximate != 0 ? 1.0 : 0.0});
      return listCells(keys) && listCells(values);
    };
    std::vector<Site>& sites = (*lease).sites;
    sites.assign(sites_, Site{});
    // The sites of the IFs (and IFERRORs) whose call is still to come, innermost last.
    std::vector<uint8_t>& open = (*lease).open;
    // The same for CHOOSE.
    std::vector<uint8_t>& chooses = (*lease).chooses;
    size_t summedRange = 0;     // the end of the code of the range SUM's argument, when it was one
    const std::vector<Instr>& code = program_.code;
    for (size_t n = 0; n < code.size(); ++n) {
      const Instr& instr = code[n];
      switch (instr.op) {
        case Op::Number:
          out.push_back({NumericOp::Number, 0, program_.numbers[instr.operand]});
          kinds.push_back(Kind::Number);
          break;
        case Op::Cell:
          out.push_back({NumericOp::Cell, instr.operand});
          kinds.push_back(Kind::Number);
          break;
        case Op::Add: fold(NumericOp::Add, NumericOp::AddCell, NumericOp::AddNumber); break;
        case Op::Subtract: fold(NumericOp::Subtract, NumericOp::SubtractCell, NumericOp::SubtractNumber); break;
        case Op::Multiply: fold(NumericOp::Multiply, NumericOp::MultiplyCell, NumericOp::MultiplyNumber); break;
        case Op::Divide: fold(NumericOp::Divide, NumericOp::DivideCell, NumericOp::DivideNumber); break;
        case Op::Power: fold(NumericOp::Power, NumericOp::PowerCell, NumericOp::PowerNumber); break;
        case Op::Percent:
          out.push_back({NumericOp::DivideNumber, 0, 100});
          refused = refused || unusable(kinds.back());
          kinds.back() = Kind::Number;
          break;
        case Op::Negate:
          if (out.size() > merged && out.back().op == NumericOp::Number)
            out.back().number = -out.back().number;  // a negative number written in the formula
          else
            out.push_back({NumericOp::Negate});
          refused = refused || unusable(kinds.back());
          kinds.back() = Kind::Number;
          break;
        case Op::Equal:
        case Op::NotEqual:
        case Op::Less:
        case Op::LessEqual:
        case Op::Greater:
        case Op::GreaterEqual:
          // Excel ranks booleans above numbers: only numbers compare here.
          if (pop() != Kind::Number || pop() != Kind::Number) return;
          out.push_back({NumericOp(size_t(NumericOp::Equal) + (size_t(instr.op) - size_t(Op::Equal)))});
          kinds.push_back(Kind::Boolean);
          break;
        case Op::Missing: kinds.push_back(Kind::Omitted); break;
        case Op::Constant: {
          const Value& c = program_.constants[instr.operand];
          if (c.isText()) {
            // A cell = or <> a text, whatever the cell holds; else the text's number.
            const Op compare = n + 1 < code.size() ? code[n + 1].op : Op::Result;
            const double text = double(core_.numericText(c));
            if ((compare == Op::Equal || compare == Op::NotEqual) && n > 0 && code[n - 1].op == Op::Cell &&
                out.size() > merged && out.back().op == NumericOp::Cell) {
              out.back() = {compare == Op::Equal ? NumericOp::TextEqual : NumericOp::TextNotEqual, out.back().slot,
                            text};
              kinds.back() = Kind::Boolean;
              ++n;
            } else {
              out.push_back({NumericOp::Number, 0, text});
              kinds.push_back(Kind::Text);
            }
            break;
          }
          if (c.isBoolean()) {
            out.push_back({NumericOp::Number, 0, c.boolean() ? 1.0 : 0.0});
            kinds.push_back(Kind::Boolean);
            break;
          }
          if (c.isArray()) {
            arrays.push_back(&c);
            kinds.push_back(Kind::Array);
            break;
          }
          if (!c.isReference() || c.areas().size() != 1) return;
          const RangeRef& a = c.areas().front();
          if (a.isCell()) {
            // A single cell passed as a reference (to MIN, MAX, AND ...): a number, else the general code.
            out.push_back({NumericOp::CellNumber, slotOf(a.sheet, a.row1, a.column1)});
          } else {
            // A small range summed by SUM alone, in SUM's order (row by row).
            const bool summed = n + 1 < code.size() && code[n + 1].op == Op::CallFast && code[n + 1].count == 1 &&
                                FastFunction(code[n + 1].flags) == FastFunction::Sum;
            if (!summed) {
              ranges.push_back(a);
              kinds.push_back(Kind::Range);
              break;
            }
            out.push_back({NumericOp::SumCells, a.rows() * a.columns()});
            if (!listCells(a)) return;
            summedRange = out.size();
          }
          kinds.push_back(Kind::Number);
          break;
        }
        case Op::Pick: {
          const PickRule rule = PickRule(instr.operand);
          sites[instr.flags].rule = rule;
          // CHOOSE: the index stays on the stack below the options.
          if (rule == PickRule::Choose) {
            if (unusable(kinds.back())) return;
            sites[instr.flags].start = out.size();
            chooses.push_back(instr.flags);
            break;
          }
          // IFERROR(LN(x), ...): LN's error, of a number, alone takes the second argument; LN's value stays.
          // Any other IFERROR(x, ...) is x where x is a number: where x is an error the code gives up, and the
          // general code gives the second argument.
          if (rule == PickRule::IfError) {
            if (code[n - 1].op != Op::CallFast || FastFunction(code[n - 1].flags) != FastFunction::Ln ||
                out.size() <= merged || out.back().op != NumericOp::Ln) {
              sites[instr.flags].valueOnly = true;
              open.push_back(instr.flags);
              break;
            }
            out.back().op = NumericOp::LnOrJump;
            open.push_back(instr.flags);
            sites[instr.flags].test = out.size() - 1;
            break;
          }
          // IF: a jump to the second branch when the condition is 0, or when a comparison just made fails.
          pop();
          open.push_back(instr.flags);
          if (out.size() > merged && out.back().op >= NumericOp::Equal && out.back().op <= NumericOp::GreaterEqual)
            out.back().op = NumericOp(size_t(NumericOp::JumpUnlessEqual) + (size_t(out.back().op) - size_t(NumericOp::Equal)));
          else
            out.push_back({NumericOp::JumpIfZero});
          sites[instr.flags].test = out.size() - 1;
          break;
        }
        case Op::Guard: {
          Site& site = sites[instr.flags];
          if (site.rule == PickRule::Choose || (site.rule == PickRule::If && instr.count == 1)) break;
          if (site.valueOnly) {  // the second argument's code left out: on to IFERROR's call
            n = instr.operand - 1;
            break;
          }
          if (instr.count != (site.rule == PickRule::IfError ? 1 : 2)) return;
          site.first = popBranch();
          site.skip = out.size();
          out.push_back({NumericOp::Jump});
          out[site.test].slot = uint32_t(out.size() - site.test);
          break;
        }
        case Op::CallFast: {
          const FastFunction f = FastFunction(instr.flags);
          switch (f) {
            case FastFunction::Min:
            case FastFunction::Max:
              for (uint32_t k = 0; k < instr.count; ++k)
                if (pop() != Kind::Number) return;
              out.push_back({f == FastFunction::Min ? NumericOp::Min : NumericOp::Max, instr.count});
              kinds.push_back(Kind::Number);
              break;
            case FastFunction::Abs:
            case FastFunction::Exp:
            case FastFunction::Ln:
              if (instr.count != 1 || kinds.back() != Kind::Number) return;
              out.push_back({f == FastFunction::Abs   ? NumericOp::Abs
                             : f == FastFunction::Exp ? NumericOp::Exp
                                                      : NumericOp::Ln});
              break;
            case FastFunction::Sum:
              // Only a range summed above, or a number, added to 0 as SUM adds (-0 becomes 0). A range summed
              // last in a branch is not all of the value where the branches merge.
              if (instr.count != 1 || kinds.back() != Kind::Number) return;
              if (out.size() != summedRange || summedRange <= merged) out.push_back({NumericOp::AddNumber, 0, 0.0});
              break;
            case FastFunction::And:
            case FastFunction::Or:
              for (uint32_t k = 0; k < instr.count; ++k) pop();
              out.push_back({f == FastFunction::And ? NumericOp::And : NumericOp::Or, instr.count});
              kinds.push_back(Kind::Boolean);
              break;
            case FastFunction::If:
            case FastFunction::IfError: {
              // Compiled with its Pick and Guards (IF of three arguments, IFERROR of two): both ways end here.
              const bool isIf = f == FastFunction::If;
              if (instr.count != (isIf ? 3 : 2) || open.empty()) return;
              const Site& site = sites[open.back()];
              if (site.rule != (isIf ? PickRule::If : PickRule::IfError)) return;
              open.pop_back();
              if (site.valueOnly) {
                if (unusable(kinds.back())) return;
                break;
              }
              if (popBranch() != site.first) return;
              kinds.push_back(site.first);
              out[site.skip].slot = uint32_t(out.size() - site.skip);
              merged = out.size();
              break;
            }
            case FastFunction::SumProduct: {
              // One-area ranges of one shape (as many as the fast path takes), listed in the arguments' order.
              constexpr uint32_t kMostRanges = 8;
              RangeRef areas[kMostRanges];
              if (instr.count == 0 || instr.count > kMostRanges) return;
              for (uint32_t k = instr.count; k-- > 0;)
                if (!popRange(areas[k])) return;
              for (uint32_t k = 1; k < instr.count; ++k)
                if (areas[k].rows() != areas[0].rows() || areas[k].columns() != areas[0].columns()) return;
              out.push_back({NumericOp::SumProduct, areas[0].rows() * areas[0].columns(), double(instr.count)});
              for (uint32_t k = 0; k < instr.count; ++k)
                if (!listCells(areas[k])) return;
              kinds.push_back(Kind::Number);
              break;
            }
            case FastFunction::Npv: {
              // NPV(rate, value, ...) of numbers (a cell written alone is passed as a reference: an empty one
              // is not a number there).
              if (instr.count >= 2 &&
                  std::all_of(kinds.end() - instr.count, kinds.end(), [](Kind k) { return k == Kind::Number; })) {
                for (uint32_t k = 0; k < instr.count; ++k) pop();
                out.push_back({NumericOp::NpvOf, instr.count});
                kinds.push_back(Kind::Number);
                break;
              }
              // NPV(rate, range) of a one-area range.
              RangeRef range;
              if (instr.count != 2 || !popRange(range) || kinds.back() != Kind::Number) return;
              out.push_back({NumericOp::Npv, range.rows() * range.columns()});
              if (!listCells(range)) return;
              break;
            }
            case FastFunction::VLookup:
              if (!tableLookup(instr.count, true)) return;
              break;
            case FastFunction::Match: {
              // Down a column, ascending or exact (type 1 or 0, constant).
              double type = 1;
              RangeRef keys;
              if (instr.count == 3 && !popConstant(type, false)) return;
              if (!popRange(keys) || kinds.back() != Kind::Number) return;
              if (keys.columns() != 1 || keys.rows() < 2 || type < 0) return;
              out.push_back({NumericOp::Match, keys.rows(), type > 0 ? 1.0 : 0.0});
              if (!listCells(keys)) return;
              break;
            }
            default: return;
          }
          break;
        }
        case Op::Call: {
          if (core_.functionAt(instr.operand).prepare) {
            if (!prepareCall(n, out, kinds, merged, ranges, arrays)) return;
            if (out.back().op == NumericOp::Result) return keepNumeric(out, (*lease).targets);
            break;
          }
          if ((instr.flags & kArrayMode) || !core_.isBuiltin(instr.operand)) return;
          const std::string& name = core_.functionAt(instr.operand).name;
          if (name == "INDEX") {
            // INDEX(range, position) along one row or column.
            RangeRef range;
            if (instr.count != 2 || pop() != Kind::Number || !popRange(range) ||
                (range.rows() > 1 && range.columns() > 1))
              return;
            out.push_back({NumericOp::Index, range.rows() * range.columns()});
            if (!listCells(range)) return;
            kinds.push_back(Kind::Number);
            break;
          }
          if (name == "HLOOKUP") {
            if (!tableLookup(instr.count, false)) return;
            break;
          }
          if (name == "LEN") {
            // Of a cell that holds a text.
            if (code[n - 1].op != Op::Cell || out.size() <= merged || out.back().op != NumericOp::Cell) return;
            out.back().op = NumericOp::TextLength;
            break;
          }
          if (name == "CHOOSE") {
            // Compiled with its Pick: the index, then options of one kind, none of which calls out (each
            // is evaluated, where the general code evaluates the chosen one alone).
            if (chooses.empty()) return;
            const Site& site = sites[chooses.back()];
            chooses.pop_back();
            const uint32_t options = instr.count - 1u;
            const Kind kind = kinds.back();
            for (uint32_t k = 0; k < options; ++k)
              if (pop() != kind) return;
            pop();
            for (size_t k = site.start; k < out.size(); ++k)
              if (out[k].op == NumericOp::CallInner) return;
            out.push_back({NumericOp::Choose, options});
            kinds.push_back(kind);
            break;
          }
          // Functions of numbers (TRUE and FALSE are 1 and 0 to them, as here).
          const std::optional<NumericOp> op = numericFunction(name);
          if (!op) return;
          for (uint32_t k = 0; k < instr.count; ++k) pop();
          out.push_back({*op, instr.count});
          kinds.push_back(*op == NumericOp::Not ? Kind::Boolean : Kind::Number);
          break;
        }
        case Op::Result:
          if (kinds.size() != 1) return;
          if (kinds.back() == Kind::Text) {
            // Stored by the chain, which makes no call of the formula's on the way.
            for (const NumericInstr& op : out)
              if (op.op == NumericOp::CallInner) return;
            out.push_back({NumericOp::ResultText});
            break;
          }
          if (kinds.back() != Kind::Number) return;
          out.push_back({NumericOp::Result});
          break;
        default: return;
      }
      if (refused) return;
    }
    keepNumeric(out, (*lease).targets);
  }

  void keepNumeric(std::vector<NumericInstr>& code, std::vector<uint8_t>& targets) {
    joinNumbers(code, targets);
    program_.numeric.assign(code.begin(), code.end());
  }

  // Numbers pushed one after another (the constant arguments of a call, mostly) pushed by one operation,
  // whose Data carry the rest. The code keeps its length, so jumps keep their targets; a run never
  // crosses a jump's target.
  static void joinNumbers(std::vector<NumericInstr>& code, std::vector<uint8_t>& target) {
    target.assign(code.size() + 1, 0);
    for (size_t k = 0; k < code.size(); ++k)
      if (code[k].op >= NumericOp::JumpIfZero && code[k].op <= NumericOp::JumpUnlessGreaterEqual)
        target[k + code[k].slot] = 1;
    for (size_t k = 0; k < code.size();) {
      size_t end = k + 1;
      if (code[k].op == NumericOp::Number)
        while (end < code.size() && code[end].op == NumericOp::Number && !target[end]) ++end;
      if (end - k > 1) {
        code[k] = {NumericOp::Numbers, uint32_t(end - k), code[k].number};
        for (size_t d = k + 1; d < end; ++d) code[d].op = NumericOp::Data;
      }
      k = end;
    }
  }

  uint32_t slotOf(uint32_t sheetId, uint32_t row, uint32_t column) {
    Sheet* sheet = core_.sheetById(sheetId);
    return sheet ? core_.ensureSlot(*sheet, row, uint16_t(column)) : 0;
  }

  // A call of a function with prepared calls whose arguments are numbers, texts and single cells, each pushed
  // by an operation of its own, omitted ones and, where the function takes a reference, arrays of the formula's
  // own and ranges: the call site is prepared now. An array or a text is the site's from now on (a text's push
  // leaves the code); a range's cells are pushed one by one, so that a call reads them anew. A call that is the
  // whole formula makes its result, whatever it is, the formula's value (and ends the code); a call inside a
  // larger formula goes on with a number (NumericOp::CallInner). A cell that holds anything but a number leaves
  // the call to the general code, as does a boolean. False when the call cannot be prepared.
  bool prepareCall(size_t n, std::vector<NumericInstr>& out, std::vector<Kind>& kinds, size_t merged,
                   std::vector<RangeRef>& ranges, std::vector<const Value*>& arrays) {
    const Instr& call = program_.code[n];
    const size_t count = call.count;
    // One prepared call per formula.
    if ((call.flags & kArrayMode) || program_.call || kinds.size() < count) return false;
    const FunctionSpec& spec = core_.functionAt(call.operand);
    const size_t base = kinds.size() - count;
    // The call's ranges and arrays are the last of their lists; each number or cell was pushed by one
    // operation, which must not be a branch's end.
    size_t pushes = 0, rangeAt = ranges.size(), arrayAt = arrays.size();
    for (size_t k = base; k < kinds.size(); ++k) {
      pushes += kinds[k] == Kind::Number || kinds[k] == Kind::Text;
      rangeAt -= kinds[k] == Kind::Range;
      arrayAt -= kinds[k] == Kind::Array;
    }
    if (out.size() < merged + pushes) return false;
    const size_t first = out.size() - pushes, firstRange = rangeAt, firstArray = arrayAt;
    std::vector<PreparedArgument> args(count);
    for (size_t k = 0, at = first; k < count; ++k) {
      const Kind kind = kinds[base + k];
      if (kind == Kind::Boolean) return false;
      if (kind == Kind::Omitted) {
        args[k].omitted = true;
        continue;
      }
      if (kind == Kind::Text) {
        if (out[at].op != NumericOp::Number) return false;
        args[k].constant = true;
        args[k].text = &core_.numericTextAt(uint32_t(out[at].number));
        out.erase(out.begin() + std::ptrdiff_t(at));
        continue;
      }
      if (kind == Kind::Number) {
        NumericInstr& push = out[at++];
        if (push.op == NumericOp::Cell) push.op = NumericOp::CellNumber;  // an empty cell is no number
        if (push.op != NumericOp::Number && push.op != NumericOp::CellNumber) return false;
        if (push.op == NumericOp::Number) args[k] = {true, push.number};
        continue;
      }
      // An array or a range goes whole, as the general call passes it, only where the function takes a
      // reference.
      if (spec.argKinds.empty() || spec.argKinds[std::min(k, spec.argKinds.size() - 1)] != 'R') return false;
      if (kind == Kind::Array) {
        args[k].constant = true;
        args[k].array = arrays[arrayAt++];
        continue;
      }
      // A range's cells among the pushes, in its place.
      const RangeRef& range = ranges[rangeAt++];
      args[k].rows = range.rows();
      args[k].columns = range.columns();
      if (args[k].numbers() > kMaxNumericStack) return false;
      for (uint32_t r = range.row1; r <= range.row2; ++r)
        for (uint32_t c = range.column1; c <= range.column2; ++c) {
          const uint32_t slot = slotOf(range.sheet, r, c);
          if (!slot) return false;
          out.insert(out.begin() + std::ptrdiff_t(at++), NumericInstr{NumericOp::CellNumber, slot});
        }
    }
    // The stack holds the ranges' cells too.
    if (base + (out.size() - first) > kMaxNumericStack) return false;
    const bool whole = program_.code[n + 1].op == Op::Result && first == 0 && base == 0;
    std::shared_ptr<PreparedCall> site = spec.prepare(args);
    if (!site) return false;
    program_.call = std::move(site);
    program_.callAt = uint32_t(n);
    ranges.resize(firstRange);
    arrays.resize(firstArray);
    kinds.resize(base);
    kinds.push_back(Kind::Number);
    const uint32_t numbers = uint32_t(out.size() - first);
    if (!whole) {
      out.push_back({NumericOp::CallInner, numbers});
      return true;
    }
    out.push_back({NumericOp::CallPrepared, numbers});
    out.push_back({NumericOp::Result});
    return true;
  }

  HostCore& core_;
  Sheet& sheet_;
  std::vector<uint32_t>* slots_;
  std::vector<RangeRef>* ranges_;
  std::vector<std::string>* functionNames_;
  ProgramParts program_;
  int depth_ = 0;
  uint32_t sites_ = 0;
  std::vector<std::string> expanding_;
};

}  // namespace

Program compileProgram(HostCore& core, const Ast& ast, Sheet& sheet, bool arrayFormula,
                       std::vector<uint32_t>* precedentSlots, std::vector<RangeRef>* precedentRanges,
                       std::vector<std::string>* functionNames) {
  return Compiler(core, sheet, precedentSlots, precedentRanges, functionNames).compile(ast, arrayFormula);
}

Program compileReference(HostCore& core, const Ast& ast, Sheet& sheet) {
  return Compiler(core, sheet, nullptr, nullptr, nullptr).compile(ast, false, true);
}

}  // namespace vexa::host
