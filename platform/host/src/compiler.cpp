// Parsed formula to flat code. References are resolved now: a cell used as a value becomes its slot, a
// range (or a cell passed where a function takes references) a Reference constant; names are expanded in
// place; an unknown function or name compiles to #NAME?.
#include <algorithm>
#include <optional>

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
      {"SUM", FastFunction::Sum}, {"MIN", FastFunction::Min}, {"MAX", FastFunction::Max}, {"ABS", FastFunction::Abs},
      {"EXP", FastFunction::Exp}, {"LN", FastFunction::Ln},   {"NPV", FastFunction::Npv}, {"IF", FastFunction::If},
      {"IFERROR", FastFunction::IfError}, {"AND", FastFunction::And}, {"OR", FastFunction::Or}};
  for (const auto& [name, kind] : table)
    if (equalsIgnoreCase(function, name)) return kind;
  return std::nullopt;
}

class Compiler {
 public:
  Compiler(HostCore& core, Sheet& sheet, std::vector<uint32_t>* slots, std::vector<RangeRef>* ranges,
           std::vector<std::string>* functionNames)
      : core_(core), sheet_(sheet), slots_(slots), ranges_(ranges), functionNames_(functionNames) {}

  Program compile(const Ast& ast, bool arrayFormula) {
    node(ast, ast.root, sheet_, false, arrayFormula);
    emit({Op::Result}, 0);
    if (!arrayFormula) buildNumeric();
    return std::move(program_);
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

  // The sheets a reference spans: one, or those from the first to the last sheet of a 3-D reference in
  // the workbook's order (either way round). Empty when a sheet does not exist.
  std::vector<Sheet*> sheetsOf(const ParsedRef& ref, Sheet& defaultSheet) const {
    if (ref.kind == ParsedRef::Kind::Invalid) return {};
    Sheet* first = core_.resolveSheet(ref.book, ref.sheet, defaultSheet);
    if (!first) return {};
    if (ref.lastSheet.empty()) return {first};
    Sheet* last = core_.resolveSheet(ref.book, ref.lastSheet, defaultSheet);
    if (!last) return {};
    std::vector<Sheet*> all = first->workbook().sheets();
    auto a = std::find(all.begin(), all.end(), first), b = std::find(all.begin(), all.end(), last);
    if (a > b) std::swap(a, b);
    return std::vector<Sheet*>(a, b + 1);
  }

  void reference(const ParsedRef& ref, Sheet& defaultSheet, bool wantRef) {
    std::vector<Sheet*> sheets = sheetsOf(ref, defaultSheet);
    if (sheets.empty()) {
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
      for (Sheet* sheet : sheets) {
        range.sheet = sheet->id();
        areas.push_back(range);
        if (ranges_) ranges_->push_back(range);
      }
      return constant(Value::reference(std::move(areas)));
    }
    Sheet* sheet = sheets.front();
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
      if (definition) scope = &defaultSheet;
      else definition = book->findName(n.text);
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
    expanding_.push_back(key);
    node(ast, ast.root, *base, wantRef, arrayMode);
    expanding_.pop_back();
  }

  void call(const Ast& ast, const AstNode& n, Sheet& defaultSheet, bool arrayMode) {
    if (functionNames_) functionNames_->push_back(toUpperAscii(functionName(n.text)));
    int index = core_.functionIndex(functionName(n.text));
    if (index < 0) return constant(Value(ErrorCode::Name));
    const FunctionSpec& spec = core_.functionAt(uint32_t(index));
    int argc = int(n.children.size());
    if (argc < spec.minArgs || argc > spec.maxArgs)
      throw FormulaError("Invalid formula: " + spec.name + " takes " +
                         (spec.minArgs == spec.maxArgs ? std::to_string(spec.minArgs)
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
      node(ast, n.children[size_t(i)], defaultSheet, kind != 'V', arrayMode || kind == 'A');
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
      case AstNode::Kind::Paren: node(ast, n.children[0], defaultSheet, wantRef, arrayMode); break;
      case AstNode::Kind::Union:
        for (uint32_t child : n.children) node(ast, child, defaultSheet, true, arrayMode);
        emit({Op::Union, flags, uint16_t(n.children.size()), 0}, 1 - int(n.children.size()));
        break;
      case AstNode::Kind::Unary:
        if (n.op == Operator::Plus) return node(ast, n.children[0], defaultSheet, wantRef, arrayMode);
        node(ast, n.children[0], defaultSheet, false, arrayMode);
        emit({n.op == Operator::Negate ? Op::Negate : Op::Percent, flags}, 0);
        break;
      case AstNode::Kind::Binary: {
        bool refs = n.op == Operator::Range || n.op == Operator::Intersect;
        node(ast, n.children[0], defaultSheet, refs, arrayMode);
        node(ast, n.children[1], defaultSheet, refs, arrayMode);
        emit({binaryOp(n.op), flags}, -1);
        break;
      }
    }
  }

  // The numeric form of the code, when every instruction has one.
  void buildNumeric() {
    if (program_.maxStack > kMaxNumericStack) return;
    std::vector<NumericInstr> out;
    auto fold = [&](NumericOp plain, NumericOp withCell, NumericOp withNumber) {
      NumericInstr& last = out.back();
      if (last.op == NumericOp::Cell) last.op = withCell;
      else if (last.op == NumericOp::Number) last.op = withNumber;
      else out.push_back({plain});
    };
    for (const Instr& instr : program_.code) {
      switch (instr.op) {
        case Op::Number: out.push_back({NumericOp::Number, 0, program_.numbers[instr.operand]}); break;
        case Op::Cell: out.push_back({NumericOp::Cell, instr.operand}); break;
        case Op::Add: fold(NumericOp::Add, NumericOp::AddCell, NumericOp::AddNumber); break;
        case Op::Subtract: fold(NumericOp::Subtract, NumericOp::SubtractCell, NumericOp::SubtractNumber); break;
        case Op::Multiply: fold(NumericOp::Multiply, NumericOp::MultiplyCell, NumericOp::MultiplyNumber); break;
        case Op::Divide: fold(NumericOp::Divide, NumericOp::DivideCell, NumericOp::DivideNumber); break;
        case Op::Power: fold(NumericOp::Power, NumericOp::PowerCell, NumericOp::PowerNumber); break;
        case Op::Percent: out.push_back({NumericOp::DivideNumber, 0, 100}); break;
        case Op::Negate: out.push_back({NumericOp::Negate}); break;
        case Op::Constant: {
          // A single cell passed to MIN or MAX as a reference.
          const Value& c = program_.constants[instr.operand];
          if (!c.isReference() || c.areas().size() != 1 || !c.areas().front().isCell()) return;
          const RangeRef& cell = c.areas().front();
          Sheet* sheet = core_.sheetById(cell.sheet);
          if (!sheet) return;
          out.push_back({NumericOp::CellNumber, core_.ensureSlot(*sheet, cell.row1, cell.column1)});
          break;
        }
        case Op::CallFast: {
          const FastFunction f = FastFunction(instr.flags);
          if (f == FastFunction::Min || f == FastFunction::Max) {
            out.push_back({f == FastFunction::Min ? NumericOp::Min : NumericOp::Max, instr.count});
          } else if (instr.count == 1 && (f == FastFunction::Abs || f == FastFunction::Exp || f == FastFunction::Ln)) {
            out.push_back({f == FastFunction::Abs ? NumericOp::Abs : f == FastFunction::Exp ? NumericOp::Exp : NumericOp::Ln});
          } else {
            return;
          }
          break;
        }
        case Op::Result: out.push_back({NumericOp::Result}); break;
        default: return;
      }
    }
    program_.numeric = std::move(out);
  }

  HostCore& core_;
  Sheet& sheet_;
  std::vector<uint32_t>* slots_;
  std::vector<RangeRef>* ranges_;
  std::vector<std::string>* functionNames_;
  Program program_;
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

}  // namespace vexa::host
