// Workbooks, cells and formulas, and the calculation chain.
#include "host_core.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "book_references.h"
#include "chain_code.h"
#include "changed_cells.h"
#include "formula_shapes.h"
#include "text_util.h"
#include "value_ops.h"
#include "vexa/host/calculation_interrupt.h"
#include "worksheet_math.h"

namespace vexa::host {

HostCore::HostCore(Host& h) : host(h) {
  sheets_.push_back(nullptr);
  cells_.emplace_back();
  numbers_.push_back(plain_number::of(Value()));
  formulas_.emplace_back();
  std::vector<FunctionSpec> builtins = builtinFunctions();
  // Room for the add-ins' functions too: a table that grows moves every entry into fresh memory, while
  // room never used is never touched.
  functions_.reserve(2 * builtins.size());
  functionIndex_.reserve(2 * builtins.size());
  // No formula calls them yet: none is pending (left pending, the names would leave the set with a table
  // sized for all of them, which every later clear of the set wipes whole).
  for (FunctionSpec& spec : builtins) addFunction(std::move(spec));
  builtinReplaced_.assign(functions_.size(), 0);
  // VEXA_NATIVE_RECALCULATION=0 keeps calculation chains interpreted (to compare, or should machine code
  // misbehave on a machine).
  const char* native = std::getenv("VEXA_NATIVE_RECALCULATION");
  nativeRoad_ = !native || std::string_view(native) != "0";
}

HostCore::~HostCore() = default;

// ---------------------------------------------------------------- model

Workbook* HostCore::findWorkbook(std::string_view name) const {
  for (const auto& book : workbooks_)
    if (equalsIgnoreCase(book->name(), name)) return book.get();
  // "[Book1]" also names "Book1.xlsx".
  for (const auto& book : workbooks_) {
    std::string_view n = book->name();
    size_t dot = n.rfind('.');
    if (dot != std::string_view::npos && equalsIgnoreCase(n.substr(0, dot), name)) return book.get();
  }
  return nullptr;
}

namespace {

// A book's name stands between brackets in references: it can hold none itself.
void CheckBookName(const std::string& name) {
  if (name.empty()) throw std::invalid_argument("Invalid workbook name \"\"");
  if (name.find_first_of("[]") != std::string::npos)
    throw std::invalid_argument("Invalid workbook name \"" + name +
                                "\": a workbook's name cannot hold [ or ] (rename the file)");
}

}  // namespace

Workbook& HostCore::addWorkbook(const std::string& name, const std::filesystem::path& path) {
  CheckBookName(name);
  for (const auto& book : workbooks_)
    if (equalsIgnoreCase(book->name(), name))
      throw std::invalid_argument("A workbook named \"" + name + "\" is already open");
  workbooks_.push_back(std::unique_ptr<Workbook>(new Workbook(*this, name, path)));
  return *workbooks_.back();
}

void HostCore::checkSheetName(const Workbook& workbook, const std::string& name) {
  // The limit is in characters (UTF-16 units, as the spreadsheet counts them), not bytes of UTF-8.
  if (name.empty() || unitCount(name) > 31 || name.find_first_of(":\\/?*[]") != std::string::npos ||
      name.front() == '\'' || name.back() == '\'')
    throw std::invalid_argument("Invalid sheet name \"" + name + "\"");
  if (workbook.sheet(name)) throw std::invalid_argument("The workbook already has a sheet named \"" + name + "\"");
}

Sheet& HostCore::addSheet(Workbook& workbook, const std::string& name, SheetKind kind) {
  checkSheetName(workbook, name);
  uint32_t id = uint32_t(sheets_.size());
  workbook.sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(*this, workbook, id, name, kind)));
  sheets_.push_back(workbook.sheets_.back().get());
  // Only formulas whose references named a sheet that was not there can read the new one.
  recompileUnresolvedPending_ = true;
  return *workbook.sheets_.back();
}

namespace {

// Puts distinct ids below `bound` in descending order, in time linear in `bound` (a sort of a large book's
// slots took longer than the load it speeds up).
void listHighestFirst(std::vector<uint32_t>& ids, size_t bound) {
  std::vector<uint8_t> listed(bound, 0);
  for (uint32_t id : ids) listed[id] = 1;
  ids.clear();
  for (size_t id = bound; id-- > 0;)
    if (listed[id]) ids.push_back(uint32_t(id));
}

}  // namespace

void HostCore::freeSheetCells(Sheet& sheet) {
  ++cellsChanged_;
  for (auto& column : sheet.columns_) {
    for (uint32_t slot : column) {
      if (!slot) continue;
      if (cells_[slot].formula && formulas_[cells_[slot].formula].slot == slot) freeFormula(cells_[slot].formula);
      cells_[slot] = CellSlot();
      numbers_[slot] = plain_number::of(Value());
      freeCells_.push_back(slot);
    }
  }
  sheet.columns_.clear();
  sheets_[sheet.id()] = nullptr;
}

bool HostCore::closeWorkbook(Workbook& workbook) {
  auto it = std::find_if(workbooks_.begin(), workbooks_.end(), [&](const auto& b) { return b.get() == &workbook; });
  if (it == workbooks_.end()) return false;
  // Only the formulas that read the closed workbook change: they are compiled again (their references
  // become #REF!) and calculated at the next calculation; nothing else is touched.
  std::vector<uint32_t> closing;
  for (const auto& sheet : workbook.sheets_) closing.push_back(sheet->id());
  auto inClosing = [&](uint32_t sheet) { return std::find(closing.begin(), closing.end(), sheet) != closing.end(); };
  for (const auto& sheet : workbook.sheets_) freeSheetCells(*sheet);
  // The free slots and records taken lowest first: a book loaded next gets them in the order a load into
  // fresh room would, its cells row by row at neighbouring places (taken column by column, as they were
  // freed, each cell of a row lay a column's length from the last, a cache miss each).
  listHighestFirst(freeCells_, cells_.size());
  listHighestFirst(freeFormulas_, formulas_.size());
  workbooks_.erase(it);
  for (uint32_t id = 1; id < formulas_.size(); ++id) {
    const Formula& f = formulas_[id];
    if (!f.live) continue;
    bool reads = std::any_of(f.precedentRanges.begin(), f.precedentRanges.end(),
                             [&](const RangeRef& r) { return inClosing(r.sheet); });
    for (size_t k = 0; !reads && k < f.precedentSlots.size(); ++k) reads = cells_[f.precedentSlots[k]].sheet == 0;
    if (reads) pendingFormulas_.push_back(id);
  }
  chainValid_ = false;
  return !pendingFormulas_.empty();
}

void HostCore::renameSheet(Sheet& sheet, const std::string& name) {
  if (equalsIgnoreCase(sheet.name_, name)) {
    sheet.name_ = name;
    return;
  }
  checkSheetName(sheet.workbook(), name);
  sheet.name_ = name;
  recompileAll();
}

void HostCore::removeSheet(Sheet& sheet) {
  Workbook& workbook = sheet.workbook();
  auto it =
      std::find_if(workbook.sheets_.begin(), workbook.sheets_.end(), [&](const auto& s) { return s.get() == &sheet; });
  if (it == workbook.sheets_.end()) return;
  freeSheetCells(sheet);
  workbook.sheets_.erase(it);
  recompileAll();
}

void HostCore::checkWorkbookName(const Workbook& workbook, const std::string& name) const {
  CheckBookName(name);
  for (const auto& book : workbooks_)
    if (book.get() != &workbook && equalsIgnoreCase(book->name(), name))
      throw std::invalid_argument("A workbook named \"" + name + "\" is already open");
}

void HostCore::renameWorkbook(Workbook& workbook, const std::string& name) {
  checkWorkbookName(workbook, name);
  // The formulas and names that name the book follow it to its new name, so that they still read it (the book is
  // asked for by its old name as long as it still has it).
  const BookRename rename{workbook.name_, name, [&](std::string_view book) { return findWorkbook(book) == &workbook; }};
  for (uint32_t id = 1; id < formulas_.size(); ++id) {
    Formula& f = formulas_[id];
    if (!f.live) continue;
    const CellSlot& cell = cells_[f.slot];
    const Workbook& own = sheets_[cell.sheet]->workbook();
    const auto ownSheet = [&](std::string_view sheet) { return own.sheet(sheet) != nullptr; };
    if (auto text = renameBookReferences(f.text, cell.row, cell.column, rename, ownSheet)) f.text = std::move(*text);
  }
  for (const auto& book : workbooks_) {
    const auto ownSheet = [&](std::string_view sheet) { return book->sheet(sheet) != nullptr; };
    for (NameDefinition& definition : book->names_)
      if (auto text = renameBookReferences(definition.formula, 0, 0, rename, ownSheet))
        definition.formula = std::move(*text);
  }
  workbook.name_ = name;
  recompileAll();
}

Sheet* HostCore::resolveSheet(const std::string& book, const std::string& sheet, const Sheet& from) const {
  const Workbook* workbook = book.empty() ? &from.workbook() : findWorkbook(book);
  if (!workbook) return nullptr;
  if (sheet.empty()) return book.empty() ? const_cast<Sheet*>(&from) : nullptr;
  return workbook->sheet(sheet);
}

// ---------------------------------------------------------------- cells

uint32_t HostCore::makeSlot(Sheet& sheet, uint32_t row, uint16_t column) {
  if (sheet.columns_.size() <= column) sheet.columns_.resize(size_t(column) + 1);
  auto& c = sheet.columns_[column];
  if (c.size() <= row) c.resize(size_t(row) + 1, 0);
  uint32_t slot;
  if (!freeCells_.empty()) {
    slot = freeCells_.back();
    freeCells_.pop_back();
  } else {
    slot = uint32_t(cells_.size());
    cells_.emplace_back();
    numbers_.push_back(plain_number::of(Value()));
  }
  CellSlot& cell = cells_[slot];
  cell.sheet = sheet.id();
  cell.row = row;
  cell.column = column;
  c[row] = slot;
  return slot;
}

const CellSlot* HostCore::cell(const Sheet& sheet, uint32_t row, uint16_t column) const {
  uint32_t slot = sheet.slotAt(row, column);
  return slot ? &cells_[slot] : nullptr;
}

Value HostCore::cellValue(uint32_t sheetId, uint32_t row, uint16_t column) const {
  const Sheet* sheet = sheetById(sheetId);
  if (!sheet) return Value(ErrorCode::Ref);
  uint32_t slot = sheet->slotAt(row, column);
  return slot ? valueAt(slot) : Value();
}

void HostCore::forEachCell(const RangeRef& area,
                           const std::function<void(uint32_t, uint16_t, const Value&)>& visit) const {
  const Sheet* sheet = sheetById(area.sheet);
  if (!sheet) return;
  uint16_t lastColumn =
      uint16_t(std::min<size_t>(area.column2, sheet->columns_.empty() ? 0 : sheet->columns_.size() - 1));
  if (sheet->columns_.empty() || area.column1 > lastColumn) return;
  size_t lastRow = 0;
  for (uint32_t c = area.column1; c <= lastColumn; ++c) lastRow = std::max(lastRow, sheet->columns_[c].size());
  if (lastRow == 0) return;
  uint32_t row2 = std::min<uint32_t>(area.row2, uint32_t(lastRow - 1));
  for (uint32_t r = area.row1; r <= row2; ++r) {
    for (uint32_t c = area.column1; c <= lastColumn; ++c) {
      uint32_t slot = sheet->slotAt(r, uint16_t(c));
      if (!slot) continue;
      if (const double x = numbers_[slot]; x == x)
        visit(r, uint16_t(c), Value(x));
      else if (!cells_[slot].value.isEmpty())
        visit(r, uint16_t(c), cells_[slot].value);
    }
  }
}

void HostCore::markChanged(uint32_t slot) {
  ++cellsChanged_;
  anyDirty_ = true;
  changedSlots_.push_back(slot);
}

void HostCore::clearCell(Sheet& sheet, uint32_t row, uint16_t column) {
  uint32_t slot = sheet.slotAt(row, column);
  if (!slot) return;
  uint32_t id = cells_[slot].formula;
  if (!id) return;
  const Formula& formula = formulas_[id];
  if (formula.isArray && formula.slot != slot) throw std::invalid_argument("Cannot change part of an array");
  if (formula.isArray) {
    RangeRef range = formula.arrayRange;
    for (uint32_t r = range.row1; r <= range.row2; ++r)
      for (uint32_t c = range.column1; c <= range.column2; ++c) {
        uint32_t s = sheet.slotAt(r, uint16_t(c));
        cells_[s].formula = 0;
        setCellValue(s, Value());
        markChanged(s);
      }
  }
  cells_[slot].formula = 0;
  freeFormula(id);
}

void HostCore::setValue(Sheet& sheet, uint32_t row, uint16_t column, const Value& value) {
  if (row >= kRowCount || column >= kColumnCount) throw std::out_of_range("Cell outside the sheet");
  if (value.isReference() || value.isArray() || value.isMissing())
    throw std::invalid_argument("A cell holds a number, text, boolean, error or nothing");
  if (!value.isEmpty() || sheet.slotAt(row, column)) {
    clearCell(sheet, row, column);
    uint32_t slot = ensureSlot(sheet, row, column);
    setCellValue(slot, value);
    markChanged(slot);
  }
  changed();
}

uint32_t HostCore::newFormula() {
  uint32_t id;
  if (!freeFormulas_.empty()) {
    // freeFormula left the record as new.
    id = freeFormulas_.back();
    freeFormulas_.pop_back();
  } else {
    id = uint32_t(formulas_.size());
    formulas_.emplace_back();
  }
  formulas_[id].live = true;
  chainValid_ = false;
  callersValid_ = false;
  return id;
}

void HostCore::freeFormula(uint32_t id) {
  formulas_[id] = Formula();
  freeFormulas_.push_back(id);
  chainValid_ = false;
}

FunctionNames functionNamesOf(std::vector<std::string> names) {
  return names.empty() ? nullptr : std::make_shared<const std::vector<std::string>>(std::move(names));
}

bool HostCore::compileFormula(uint32_t id) {
  ++compilations;
  Formula& f = formulas_[id];
  const CellSlot& cell = cells_[f.slot];
  Sheet& sheet = *sheets_[cell.sheet];
  f.precedentSlots.clear();
  f.precedentRanges.clear();
  f.functionNames = nullptr;
  bool parsed = false;
  try {
    FormulaShapes* shapes = f.isArray ? nullptr : loadingShapes.get();
    if (shapes && shapes->reuse(*this, f.text, sheet, f)) {
      chainValid_ = false;
      return true;
    }
    Ast ast = parseFormula(f.text, FormulaSyntax{}, cell.row, cell.column);
    parsed = true;
    if (shapes && shapes->reuse(*this, ast, sheet, f)) {
      chainValid_ = false;
      return true;
    }
    std::vector<std::string> functionNames;
    f.program = compileProgram(*this, ast, sheet, f.isArray, &f.precedentSlots, &f.precedentRanges, &functionNames);
    f.functionNames = functionNamesOf(std::move(functionNames));
    if (shapes) shapes->keep(*this, sheet, f);
  } catch (const FormulaError&) {
    // Text kept as it was read; it evaluates to #NAME? until the formula is entered again.
    ProgramParts parts;
    parts.constants.push_back(Value(ErrorCode::Name));
    parts.code = {{Op::Constant}, {Op::Result}};
    parts.maxStack = 1;
    f.program = Program(std::move(parts));
  }
  chainValid_ = false;
  return parsed;
}

void HostCore::recompileAll() {
  // Formulas made from now on are compiled as things stand (a book's names come before its formulas).
  recompileBelow_ = uint32_t(formulas_.size());
  callersValid_ = false;  // names may expand to other functions
  chainValid_ = false;
}

void HostCore::recompile(uint32_t id) {
  compileFormula(id);
  anyDirty_ = true;
  changedSlots_.push_back(formulas_[id].slot);
}

void HostCore::compilePending() {
  // Most calculations have nothing to compile; clearing the name set would still wipe all its buckets.
  if (recompileBelow_ == 0 && !recompileUnresolvedPending_ && pendingFunctionNames_.empty() && pendingFormulas_.empty())
    return;
  const uint32_t all = std::min(recompileBelow_, uint32_t(formulas_.size()));
  if (all == formulas_.size()) {
    for (uint32_t id = 1; id < formulas_.size(); ++id)
      if (formulas_[id].live) recompile(id);
  } else {
    std::vector<uint8_t> due(formulas_.size(), 0);
    for (uint32_t id = 1; id < all; ++id) due[id] = formulas_[id].live;
    for (uint32_t id : pendingFormulas_) due[id] = formulas_[id].live;
    if (recompileUnresolvedPending_)
      for (uint32_t id = 1; id < formulas_.size(); ++id)
        if (formulas_[id].live && formulas_[id].program.unresolvedSheet) due[id] = 1;
    if (!pendingFunctionNames_.empty() && !callersValid_) {
      callers_.clear();
      for (uint32_t id = 1; id < formulas_.size(); ++id)
        if (formulas_[id].live)
          if (const FunctionNames& names = formulas_[id].functionNames)
            for (const std::string& name : *names) callers_[name].push_back(id);
      callersValid_ = true;
    }
    for (const std::string& name : pendingFunctionNames_)
      if (auto it = callers_.find(name); it != callers_.end())
        for (uint32_t id : it->second) due[id] = formulas_[id].live;
    for (uint32_t id = 1; id < formulas_.size(); ++id)
      if (due[id]) recompile(id);
  }
  recompileBelow_ = 0;
  recompileUnresolvedPending_ = false;
  pendingFunctionNames_.clear();
  pendingFormulas_.clear();
}

namespace {

bool isEnglishA1(const FormulaSyntax& syntax) {
  return syntax.style == ReferenceStyle::A1 && syntax.decimalSeparator == '.' && syntax.listSeparator == ',' &&
         syntax.arrayColumnSeparator == ',' && syntax.arrayRowSeparator == ';';
}

// The text a cell keeps for a formula entered in `syntax`: as it was written, in English A1 notation.
std::string englishA1Text(std::string_view text, const FormulaSyntax& syntax, uint32_t row, uint16_t column) {
  return isEnglishA1(syntax) ? std::string(text) : rewriteFormula(text, syntax, FormulaSyntax{}, row, column);
}

}  // namespace

void HostCore::setFormula(Sheet& sheet, uint32_t row, uint16_t column, std::string_view text,
                          const FormulaSyntax& syntax) {
  if (row >= kRowCount || column >= kColumnCount) throw std::out_of_range("Cell outside the sheet");
  if (text.empty() || text.front() != '=') {
    Value value;
    double number;
    ErrorCode error;
    if (text.empty())
      value = Value();
    else if (parseNumberText(text, number))
      value = Value(number);
    else if (equalsIgnoreCase(text, "TRUE") || equalsIgnoreCase(text, "FALSE"))
      value = Value(equalsIgnoreCase(text, "TRUE"));
    else if (parseErrorText(text, error))
      value = Value(error);
    else
      value = Value(text);
    return setValue(sheet, row, column, value);
  }
  // Parse and compile before touching the cell, so that a bad formula changes nothing.
  Ast ast = parseFormula(text, syntax, row, column);
  std::vector<uint32_t> slots;
  std::vector<RangeRef> ranges;
  std::vector<std::string> functionNames;
  Program program = compileProgram(*this, ast, sheet, false, &slots, &ranges, &functionNames);
  ++compilations;
  clearCell(sheet, row, column);
  uint32_t slot = ensureSlot(sheet, row, column);
  uint32_t id = newFormula();
  Formula& f = formulas_[id];
  f.slot = slot;
  f.text = englishA1Text(text, syntax, row, column);
  f.program = std::move(program);
  f.precedentSlots = std::move(slots);
  f.precedentRanges = std::move(ranges);
  f.functionNames = functionNamesOf(std::move(functionNames));
  cells_[slot].formula = id;
  markChanged(slot);
  changed();
}

void HostCore::setArrayFormula(Sheet& sheet, const RangeRef& range, std::string_view text,
                               const FormulaSyntax& syntax) {
  if (range.row2 >= kRowCount || range.column2 >= kColumnCount || range.row1 > range.row2 ||
      range.column1 > range.column2)
    throw std::out_of_range("Array range outside the sheet");
  if (text.empty() || text.front() != '=') throw FormulaError("An array formula begins with \"=\"");
  Ast ast = parseFormula(text, syntax, range.row1, range.column1);
  std::vector<uint32_t> slots;
  std::vector<RangeRef> ranges;
  std::vector<std::string> functionNames;
  Program program = compileProgram(*this, ast, sheet, true, &slots, &ranges, &functionNames);
  ++compilations;
  // The range may replace whole array formulas, never part of one.
  for (uint32_t r = range.row1; r <= range.row2; ++r)
    for (uint32_t c = range.column1; c <= range.column2; ++c) {
      const CellSlot* cell = this->cell(sheet, r, uint16_t(c));
      if (cell && cell->formula && formulas_[cell->formula].isArray) {
        const RangeRef& other = formulas_[cell->formula].arrayRange;
        if (other.row1 < range.row1 || other.row2 > range.row2 || other.column1 < range.column1 ||
            other.column2 > range.column2)
          throw std::invalid_argument("Cannot change part of an array");
      }
    }
  for (uint32_t r = range.row1; r <= range.row2; ++r)
    for (uint32_t c = range.column1; c <= range.column2; ++c) {
      const CellSlot* cell = this->cell(sheet, r, uint16_t(c));
      if (cell && cell->formula && formulas_[cell->formula].slot == sheet.slotAt(r, uint16_t(c)))
        clearCell(sheet, r, uint16_t(c));
    }
  uint32_t id = newFormula();
  Formula& f = formulas_[id];
  f.slot = ensureSlot(sheet, range.row1, range.column1);
  f.text = englishA1Text(text, syntax, range.row1, range.column1);
  f.program = std::move(program);
  f.precedentSlots = std::move(slots);
  f.precedentRanges = std::move(ranges);
  f.functionNames = functionNamesOf(std::move(functionNames));
  f.isArray = true;
  f.arrayRange = range;
  f.arrayRange.sheet = sheet.id();
  for (uint32_t r = range.row1; r <= range.row2; ++r)
    for (uint32_t c = range.column1; c <= range.column2; ++c) {
      uint32_t slot = ensureSlot(sheet, r, uint16_t(c));
      cells_[slot].formula = id;
      markChanged(slot);
    }
  changed();
}

void HostCore::loadFormula(Sheet& sheet, uint32_t row, uint16_t column, std::string text, const Value& cached,
                           const RangeRef* arrayRange, bool typed) {
  uint32_t id = newFormula();
  Formula& f = formulas_[id];
  f.slot = ensureSlot(sheet, row, column);
  f.text = std::move(text);
  if (arrayRange) {
    f.isArray = true;
    f.arrayRange = *arrayRange;
    f.arrayRange.sheet = sheet.id();
    for (uint32_t r = arrayRange->row1; r <= arrayRange->row2; ++r)
      for (uint32_t c = arrayRange->column1; c <= arrayRange->column2; ++c)
        cells_[ensureSlot(sheet, r, uint16_t(c))].formula = id;
  }
  uint32_t slot = formulas_[id].slot;
  cells_[slot].formula = id;
  setCellValue(slot, cached);
  if (!compileFormula(id) && typed && !arrayRange) {
    // A spreadsheet refuses such a typed formula ("=SUM(" with its parenthesis left open): the file stays
    // readable and the cell keeps what was typed, as text.
    const Value typedText(formulas_[id].text);
    cells_[slot].formula = 0;
    freeFormula(id);
    setCellValue(slot, typedText);
  }
  markChanged(slot);
}

void HostCore::setCachedValue(Sheet& sheet, uint32_t row, uint16_t column, const Value& value) {
  uint32_t slot = sheet.slotAt(row, column);
  if (!slot) return;
  ++cellsChanged_;
  setCellValue(slot, value);
}

std::string HostCore::formulaText(const Sheet& sheet, uint32_t row, uint16_t column,
                                  const FormulaSyntax& syntax) const {
  const CellSlot* c = cell(sheet, row, column);
  if (!c || !c->formula) return {};
  const Formula& f = formulas_[c->formula];
  const CellSlot& anchor = cells_[f.slot];
  if (isEnglishA1(syntax)) return f.text;
  try {
    return rewriteFormula(f.text, FormulaSyntax{}, syntax, anchor.row, anchor.column);
  } catch (const FormulaError&) {
    return f.text;
  }
}

// ---------------------------------------------------------------- calculation chain

bool HostCore::rebuildChain() {
  size_t n = formulas_.size();
  // Each list is counted first, then filled in order of formula id: the lists in one block each.
  std::vector<uint32_t>& byCell = slotDependents_.start;
  byCell.assign(cells_.size() + 1, 0);
  for (uint32_t id = 1; id < n; ++id)
    if (formulas_[id].live)
      for (uint32_t slot : formulas_[id].precedentSlots) ++byCell[slot + 1];
  for (size_t slot = 1; slot < byCell.size(); ++slot) byCell[slot] += byCell[slot - 1];
  slotDependents_.items.resize(byCell.back());
  {
    std::vector<uint32_t> next(byCell.begin(), byCell.end() - 1);
    for (uint32_t id = 1; id < n; ++id)
      if (formulas_[id].live)
        for (uint32_t slot : formulas_[id].precedentSlots) slotDependents_.items[next[slot]++] = id;
  }
  rangeDependents_.clear();
  precedents_.start.assign(1, 0);
  precedents_.start.reserve(n + 1);
  precedents_.items.clear();
  std::vector<uint32_t> inDegree(n, 0);
  for (uint32_t id = 0; id < n; ++id) {
    // The long part of a large book's chain (every cell of every range read): an interruption ends it here.
    if (interruptRequested_.load(std::memory_order_relaxed)) return false;
    const Formula& f = formulas_[id];
    const size_t first = precedents_.items.size();
    if (id > 0 && f.live) {
      auto& p = precedents_.items;
      for (uint32_t slot : f.precedentSlots)
        if (uint32_t other = cells_[slot].formula) p.push_back(other);
      for (const RangeRef& range : f.precedentRanges) {
        rangeDependents_.emplace_back(range, id);
        const Sheet* sheet = sheetById(range.sheet);
        if (!sheet) continue;
        for (uint32_t c = range.column1; c <= range.column2 && c < sheet->columns_.size(); ++c) {
          const auto& column = sheet->columns_[c];
          if (column.empty()) continue;
          const uint32_t last = std::min<uint32_t>(range.row2, uint32_t(column.size()) - 1);
          for (uint32_t r = range.row1; r <= last; ++r)
            if (column[r] && cells_[column[r]].formula) p.push_back(cells_[column[r]].formula);
        }
      }
      std::sort(p.begin() + ptrdiff_t(first), p.end());
      p.erase(std::unique(p.begin() + ptrdiff_t(first), p.end()), p.end());
      inDegree[id] = uint32_t(p.size() - first);
    }
    precedents_.start.push_back(uint32_t(precedents_.items.size()));
  }
  // Each formula's dependents, in order of id as they were found.
  IdLists dependents;
  dependents.start.assign(n + 1, 0);
  for (uint32_t q : precedents_.items) ++dependents.start[q + 1];
  for (size_t id = 1; id <= n; ++id) dependents.start[id] += dependents.start[id - 1];
  dependents.items.resize(precedents_.items.size());
  {
    std::vector<uint32_t> next(dependents.start.begin(), dependents.start.end() - 1);
    for (uint32_t id = 1; id < n; ++id)
      for (uint32_t q : precedents_[id]) dependents.items[next[q]++] = id;
  }
  chain_.clear();
  std::vector<uint32_t> ready;
  for (uint32_t id = n - 1; id >= 1; --id)
    if (formulas_[id].live && inDegree[id] == 0) ready.push_back(id);
  while (!ready.empty()) {
    uint32_t id = ready.back();
    ready.pop_back();
    chain_.push_back(id);
    for (uint32_t d : dependents[id])
      if (--inDegree[d] == 0) ready.push_back(d);
  }
  circular_.clear();
  if (chain_.size() < n - 1 - freeFormulas_.size()) {
    // Name one cycle: walk precedents among the unresolved formulas until a formula repeats.
    std::vector<uint32_t> path;
    std::vector<int> seen(n, -1);
    uint32_t id = 0;
    for (uint32_t i = 1; i < n; ++i)
      if (formulas_[i].live && inDegree[i] > 0) {
        id = i;
        break;
      }
    while (seen[id] < 0) {
      seen[id] = int(path.size());
      path.push_back(id);
      for (uint32_t p : precedents_[id])
        if (inDegree[p] > 0) {
          id = p;
          break;
        }
    }
    std::string text = "Circular reference: ";
    for (size_t i = size_t(seen[id]); i < path.size(); ++i) {
      const CellSlot& c = cells_[formulas_[path[i]].slot];
      text += cellName(c.sheet, c.row, c.column) + " -> ";
    }
    const CellSlot& c = cells_[formulas_[id].slot];
    text += cellName(c.sheet, c.row, c.column);
    circular_ = text;
    // The cells of the cycle and what depends on them are evaluated once, after the rest.
    for (uint32_t i = 1; i < n; ++i)
      if (formulas_[i].live && inDegree[i] > 0) chain_.push_back(i);
  }
  volatileReach_.assign(n, 0);
  std::vector<uint32_t> volatileIds;
  for (uint32_t id : chain_) {
    bool reach = formulas_[id].program.isVolatile;
    for (uint32_t p : precedents_[id]) reach = reach || volatileReach_[p];
    volatileReach_[id] = reach;
    if (reach) volatileIds.push_back(id);
  }
  pack(chain_, fullChain_, true);
  pack(volatileIds, volatileChain_, true);
  dirty_.assign(n, 0);
  needed_.assign(n, 0);
  early_.assign(n, 0);
  chainValid_ = true;
  return true;
}

void HostCore::calculate(bool full) {
  if (running_ && !chainValid_) {
    // A function changed the book's formulas while chains run (a fit's link through the model program writes its
    // cell): rebuilding the chain now would free the chains under way, so the outermost calculation calculates the
    // book in full once more when it ends.
    calculateAllNext_ = true;
    changedWhileRunning_ = true;
    return;
  }
  const bool outermost = !running_;
  calculateOnce(full);
  if (outermost && std::exchange(changedWhileRunning_, false)) calculateOnce(true);
}

void HostCore::calculateOnce(bool full) {
  full = full || calculateAllNext_;
  calculateAllNext_ = false;
  if (!running_) compilePending();
  if (!chainValid_ && !rebuildChain()) {
    if (!running_) interruptRequested_ = false;
    calculateAllNext_ = true;
    return;
  }
  if (full) {
    evaluateChain(fullChain_);
  } else if (!anyDirty_) {
    evaluateChain(volatileChain_);
  } else {
    std::vector<ChangedCells::Cell> changedCells;
    changedCells.reserve(changedSlots_.size());
    for (uint32_t slot : changedSlots_) {
      if (cells_[slot].formula) dirty_[cells_[slot].formula] = 1;
      if (slot < slotDependents_.size())
        for (uint32_t id : slotDependents_[slot]) dirty_[id] = 1;
      const CellSlot& c = cells_[slot];
      changedCells.push_back({c.sheet, c.column, c.row});
    }
    const ChangedCells changedInRanges(std::move(changedCells));
    for (const auto& [range, id] : rangeDependents_)
      if (!dirty_[id] && changedInRanges.anyWithin(range)) dirty_[id] = 1;
    std::vector<uint32_t> ids;
    for (uint32_t id : chain_) {
      bool need = dirty_[id] || volatileReach_[id];
      if (!need)
        for (uint32_t p : precedents_[id])
          if (needed_[p]) {
            need = true;
            break;
          }
      needed_[id] = need;
      if (need) ids.push_back(id);
    }
    if (ids.size() == chain_.size()) {
      // Every formula is due (the first calculation of a loaded book): the chain as packed already.
      evaluateChain(fullChain_);
    } else {
      PackedChain changed;
      pack(ids, changed, false);
      evaluateChain(changed);
    }
    std::fill(dirty_.begin(), dirty_.end(), 0);
    std::fill(needed_.begin(), needed_.end(), 0);
  }
  changedSlots_.clear();
  anyDirty_ = false;
  // Only the outermost calculation takes the request: a function's own calculation leaves it to its caller's.
  if (!running_ && interruptRequested_.exchange(false)) calculateAllNext_ = true;
}

void interruptCalculation(Host& host) { host.core().interruptCalculation(); }

void HostCore::calculateIfDue(uint32_t sheet, uint32_t row, uint16_t column) {
  if (!running_) return;  // nothing is due outside a calculation: the cell need not be found
  const Sheet* s = sheetById(sheet);
  const uint32_t slot = s ? s->slotAt(row, column) : 0;
  const uint32_t id = slot ? cells_[slot].formula : 0;
  if (id && isDue(id)) evaluateDue(id);
}

bool HostCore::isDue(uint32_t id) const {
  if (!running_ || id >= running_->position.size() || early_[id]) return false;
  const uint32_t step = running_->position[id];
  return step != kNotInChain && step > runningStep_;
}

void HostCore::evaluateDue(uint32_t id) {
  // Depth first without recursion: a long chain of precedents must not exhaust the stack.
  auto take = [this](uint32_t formula) {
    early_[formula] = 1;
    earlyIds_.push_back(formula);
  };
  std::vector<std::pair<uint32_t, size_t>> stack{{id, 0}};
  take(id);
  while (!stack.empty()) {
    const uint32_t formula = stack.back().first;
    const std::span<const uint32_t> precedents = precedents_[formula];
    size_t& next = stack.back().second;
    while (next < precedents.size() && !isDue(precedents[next])) ++next;
    if (next < precedents.size()) {
      const uint32_t precedent = precedents[next++];
      take(precedent);
      stack.emplace_back(precedent, 0);
      continue;
    }
    stack.pop_back();
    evaluateFormula(formula);
  }
}

void HostCore::pack(const std::vector<uint32_t>& ids, PackedChain& packed, bool native) const {
  packed.native.reset();
  packed.runs = 0;
  packed.steps.clear();
  packed.code.clear();
  packed.position.assign(formulas_.size(), kNotInChain);
  size_t codeSize = 1;
  for (uint32_t id : ids) codeSize += std::max<size_t>(formulas_[id].program.numeric.size(), 1);
  packed.code.reserve(codeSize);
  packed.steps.reserve(ids.size());
  // A chain packed once and made as code per shape reads its lists on every calculation.
  ChainCodeWriter writer(packed.code, native && codeSize > NativeChain::kMaxStraightCode);
  for (uint32_t id : ids) {
    const Formula& f = formulas_[id];
    const uint32_t offset = uint32_t(packed.code.size());
    if (compiledRoad_ && !f.program.numeric.empty()) {
      writer.append(f.program.numeric, f.slot);
    } else {
      packed.code.push_back({NumericOp::General});
    }
    packed.position[id] = uint32_t(packed.steps.size());
    const CellSlot& cell = cells_[f.slot];
    packed.steps.push_back({id, f.slot, offset, f.program.call.get(), CellAddress{cell.sheet, cell.row, cell.column}});
  }
  packed.end = uint32_t(packed.code.size());
  packed.code.push_back({NumericOp::End});
  packed.wantsNative = native && compiledRoad_ && nativeRoad_;
}

void HostCore::makeNative(PackedChain& packed) const {
  packed.wantsNative = false;
  std::vector<uint32_t> offsets;
  offsets.reserve(packed.steps.size());
  for (const ChainStep& step : packed.steps) offsets.push_back(step.code);
  std::vector<DirectCall> direct;
  NativeHooks hooks = nativeHooks(packed, direct);
  hooks.cellText = &nativeCellText;
  hooks.cells = cells_.data();
  hooks.cellsChanged = &cellsChanged_;
  hooks.storeText = &nativeStoreText;
  // A book compares its cells with a few texts; beyond that many, the hook answers.
  constexpr size_t kMostTexts = 256;
  std::vector<double> units;
  std::vector<uint32_t> classes;
  if (numericTexts_.size() <= kMostTexts) {
    for (uint32_t t = 0; t < numericTexts_.size(); ++t) {
      units.push_back(double(unitCount(numericTexts_[t].text())));
      uint32_t first = 0;
      while (first < t && compareValues(numericTexts_[first], numericTexts_[t]) != 0) ++first;
      classes.push_back(first);
    }
    hooks.texts = uint32_t(numericTexts_.size());
    hooks.textUnits = units.data();
    hooks.textClass = classes.data();
  }
  packed.native = NativeChain::compile(packed.code, offsets, hooks, numbers_.data(),
                                       shapeRoad_ || packed.code.size() > NativeChain::kMaxStraightCode);
}

void HostCore::evaluateChain(PackedChain& packed) {
  if (packed.wantsNative && ++packed.runs >= 2) makeNative(packed);
  // A function may calculate while a chain runs (and start another): the outer chain's place is kept.
  const PackedChain* outer = running_;
  const uint32_t outerStep = runningStep_;
  const size_t outerEarly = earlyIds_.size();
  running_ = &packed;
  ChainRun run{packed, outerEarly};
  double unused;
  if (packed.native)
    runNative(run);
  else
    runNumeric(packed.code.data(), unused, &run);
  for (size_t i = outerEarly; i < earlyIds_.size(); ++i) early_[earlyIds_[i]] = 0;
  earlyIds_.resize(outerEarly);
  running_ = outer;
  runningStep_ = outerStep;
}

namespace {
NativeChain::Compiler nativeCompiler = nullptr;
}  // namespace

void NativeChain::setCompiler(Compiler compiler) { nativeCompiler = compiler; }

std::unique_ptr<NativeChain> NativeChain::compile(const std::vector<NumericInstr>& code,
                                                  const std::vector<uint32_t>& steps, const NativeHooks& hooks,
                                                  const double* numbers, bool perShape) {
  return nativeCompiler ? nativeCompiler(code, steps, hooks, numbers, perShape) : nullptr;
}

void HostCore::runNative(ChainRun& chain) {
  const std::vector<ChainStep>& steps = chain.packed.steps;
  NativeContext context;
  context.owner = this;
  context.run = &chain;
  context.madeCall = &substituteAt_;
  for (;;) {
    if (chain.anyEarly) {
      // Functions had formulas of the chain evaluated before their step: the interpreter, which steps over
      // them, does the rest.
      double unused;
      runNumeric(chain.packed.code.data(), unused, &chain);
      return;
    }
    if (chain.step >= steps.size()) return;
    context.numbers = numbers_.data();
    const uint32_t first = chain.step;
    chain.step = chain.packed.native->run(context, first);
    // Every step before the one returned was done by the code; prepared calls counted themselves.
    evaluations += chain.step - first - context.prepared;
    context.prepared = 0;
    if (context.failure) std::rethrow_exception(context.failure);
    switch (context.stop) {
      case NativeContext::Stop::End: return;
      case NativeContext::Stop::General:
        if (context.innerMade != NativeContext::InnerMade::None) {
          // The formula gave up after the code had made its call: the general code takes the call's result.
          if (context.innerMade == NativeContext::InnerMade::Number) substitute_ = Value(context.result);
          substituteAt_ = &stepProgram(chain).code[stepProgram(chain).callAt];
          context.innerMade = NativeContext::InnerMade::None;
        }
        evaluateStep(chain);
        substituteAt_ = nullptr;
        ++chain.step;
        break;
      case NativeContext::Stop::Next: break;
      case NativeContext::Stop::Checked: {
        double unused;
        runNumeric(chain.packed.code.data(), unused, &chain, context.until);
        break;
      }
    }
  }
}

bool HostCore::nativeCallInner(NativeContext* context, uint32_t step) {
  HostCore& core = *static_cast<HostCore*>(context->owner);
  ChainRun& chain = *static_cast<ChainRun*>(context->run);
  chain.step = step;
  const bool called = core.callSite(chain, context->args, core.substitute_);
  context->numbers = core.numbers_.data();
  if (!called) return false;
  // Called: whatever happens next, the general code must not call again.
  core.substituteAt_ = &core.stepProgram(chain).code[core.stepProgram(chain).callAt];
  if (!core.substitute_.isNumber() || chain.anyEarly) return false;
  context->result = core.substitute_.number();
  return true;
}

void HostCore::evaluateStep(ChainRun& run) {
  // Only functions ask for cells, and only the general code calls functions: the numeric code stays lean.
  runningStep_ = run.step;
  ++evaluations;
  evaluateGeneral(run.packed.steps[run.step].formula);
  run.anyEarly = earlyIds_.size() > run.outerEarly;
}

void HostCore::evaluateFormula(uint32_t id) {
  const Formula& f = formulas_[id];
  ++evaluations;
  double number;
  if (compiledRoad_ && !f.program.numeric.empty() && runNumeric(f.program.numeric.data(), number, nullptr)) {
    numbers_[f.slot] = number;
    return;
  }
  evaluateGeneral(id);
}

void HostCore::evaluateGeneral(uint32_t id) {
  // Interrupted: a long calculation (functions over large ranges) ends soon, the formula keeping its value.
  if (interruptRequested_.load(std::memory_order_relaxed)) return;
  ++generalEvaluations;
  const Formula& f = formulas_[id];
  const CellSlot& cell = cells_[f.slot];
  storeResult(id, run(f.program, CellAddress{cell.sheet, cell.row, cell.column}));
}

void HostCore::storeResult(uint32_t id, Value result) {
  const Formula& f = formulas_[id];
  if (f.isArray) return storeArray(f, result);
  if (result.isNumber() && result.number() == result.number()) {
    numbers_[f.slot] = result.number();  // the cell's value (see CellSlot)
    return;
  }
  const CellSlot& at = cells_[f.slot];  // the run may have made slots
  switch (result.type()) {
    case ValueType::Reference: result = scalar(result, CellAddress{at.sheet, at.row, at.column}); break;
    case ValueType::Array: result = Value(result.at(0, 0)); break;
    default: break;
  }
  if (result.isEmpty() || result.isMissing()) result = Value(0.0);
  setCellValue(f.slot, std::move(result));
}

void HostCore::storeArray(const Formula& f, const Value& raw) {
  Value result = raw.isReference() ? toArray(raw) : raw;
  const RangeRef& range = f.arrayRange;
  const Sheet& sheet = *sheets_[range.sheet];
  for (uint32_t r = range.row1; r <= range.row2; ++r) {
    for (uint32_t c = range.column1; c <= range.column2; ++c) {
      Value v;
      if (!result.isArray()) {
        v = result;
      } else {
        uint32_t i = r - range.row1, j = c - range.column1;
        // A single row or column repeats across the range; elements beyond the array are #N/A.
        if (result.rows() == 1) i = 0;
        if (result.columns() == 1) j = 0;
        v = (i < result.rows() && j < result.columns()) ? result.at(i, j) : Value(ErrorCode::NA);
      }
      if (v.isEmpty() || v.isMissing()) v = Value(0.0);
      setCellValue(sheet.slotAt(r, uint16_t(c)), std::move(v));
    }
  }
}

// ---------------------------------------------------------------- functions

void HostCore::registerFunction(FunctionSpec spec) {
  // The formulas calling it are compiled again at the next calculation, however many functions come.
  pendingFunctionNames_.insert(addFunction(std::move(spec)));
}

std::string HostCore::addFunction(FunctionSpec spec) {
  std::string key = toUpperAscii(spec.name);
  if (auto it = functionIndex_.find(key); it != functionIndex_.end()) {
    functions_[it->second] = std::move(spec);
    if (it->second < builtinReplaced_.size()) builtinReplaced_[it->second] = 1;
  } else {
    functionIndex_.emplace(key, uint32_t(functions_.size()));
    functions_.push_back(std::move(spec));
  }
  return key;
}

bool HostCore::unregisterFunction(std::string_view name) {
  auto it = functionIndex_.find(toUpperAscii(name));
  if (it == functionIndex_.end()) return false;
  functions_[it->second] = FunctionSpec();
  if (it->second < builtinReplaced_.size()) builtinReplaced_[it->second] = 1;
  pendingFunctionNames_.insert(it->first);
  functionIndex_.erase(it);
  return true;
}

int HostCore::functionIndex(std::string_view name) const {
  auto it = functionIndex_.find(toUpperAscii(name));
  return it == functionIndex_.end() ? -1 : int(it->second);
}

const FunctionSpec* HostCore::findFunction(std::string_view name) const {
  int i = functionIndex(name);
  return i < 0 ? nullptr : &functions_[size_t(i)];
}

}  // namespace vexa::host
