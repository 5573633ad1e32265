// The public faces of the host: Host, Workbook, Sheet and CallContext, over HostCore.
#include "vexa/host/host.h"

#include <algorithm>

#include "host_core.h"
#include "text_util.h"
#include "worksheet_math.h"

namespace vexa::host {

// ---------------------------------------------------------------- Host

Host::Host() : core_(std::make_unique<HostCore>(*this)) {}
// Defined here because unique_ptr can destroy a HostCore only where that type is complete.
Host::~Host() = default;

// The core refuses an empty name, one with brackets and one already open (ignoring case) by
// throwing, so observers hear only of a book that was really added.
Workbook& Host::addWorkbook(const std::string& name) {
  Workbook& book = core_->addWorkbook(name, {});
  // The loop runs over a copy of the list, so an observer may add or remove observers from its
  // callback. One removed during the round is still called in it and must therefore outlive the
  // round.
  for (WorkbookObserver* observer : std::vector(core_->observers)) observer->workbookOpened(book);
  return book;
}

void Host::closeWorkbook(Workbook& workbook) {
  // Observers are told first, while the book and its sheets still exist. Once the core has closed
  // the book, the reference is dangling.
  for (WorkbookObserver* observer : std::vector(core_->observers)) observer->workbookClosing(workbook);
  // As in Excel, closing calculates nothing but the formulas that read the closed workbook.
  if (core_->closeWorkbook(workbook)) core_->changed();
}

void Host::renameWorkbook(Workbook& workbook, const std::string& name) {
  // A copy, because the rename overwrites the name. Observers then see the new name on the
  // workbook and get the old one as an argument.
  std::string old = workbook.name();
  core_->renameWorkbook(workbook, name);
  for (WorkbookObserver* observer : std::vector(core_->observers)) observer->workbookRenamed(workbook, old);
  // Comes last, so that observers know the new name before a calculation may start.
  core_->changed();
}

void Host::addObserver(WorkbookObserver* observer) { core_->observers.push_back(observer); }

// Erases each entry equal to the pointer, so an observer added twice is gone after one call.
// Observers are not owned by the host.
void Host::removeObserver(WorkbookObserver* observer) { std::erase(core_->observers, observer); }

// The core keeps ownership; a pointer from this list is valid until its book is closed.
std::vector<Workbook*> Host::workbooks() const {
  std::vector<Workbook*> out;
  for (const auto& book : core_->workbooks()) out.push_back(book.get());
  return out;
}

// A full name wins; failing that, the name without its extension is tried, so "Book1" finds
// "Book1.xlsx".
Workbook* Host::workbook(std::string_view name) const { return core_->findWorkbook(name); }
Sheet* Host::sheetById(uint32_t id) const { return core_->sheetById(id); }
CalculationMode Host::calculationMode() const { return core_->mode; }

void Host::setCalculationMode(CalculationMode mode) {
  core_->mode = mode;
  // Lets work left waiting under the old mode be calculated if the new mode asks for it.
  core_->changed();
}

// Evaluates what depends on changed cells, plus the volatile formulas and their dependents; with
// no change, just the latter. calculateFull takes the whole chain.
void Host::calculate() { core_->calculate(false); }
void Host::calculateFull() { core_->calculate(true); }
// Does nothing outside a running calculation. Within one, a formula whose step is still ahead is
// evaluated now, after its own due precedents, and its later step is passed over.
void Host::calculateIfDue(const CellAddress& cell) { core_->calculateIfDue(cell.sheet, cell.row, cell.column); }
bool Host::calculating() const { return core_->calculating(); }
const std::string& Host::circularReference() const { return core_->circularReference(); }
uint64_t Host::cellEvaluations() const { return core_->evaluations; }
uint64_t Host::generalEvaluations() const { return core_->generalEvaluations; }
// Also grows when compileFormula reuses a shape, as it counts before it tries one.
uint64_t Host::formulaCompilations() const { return core_->compilations; }
void Host::setCompiledRecalculation(bool on) { core_->setCompiledRoad(on); }
// Machine code needs the compiled road too: pack asks for it only when both are on, and
// evaluateChain makes it on a chain's second run.
void Host::setNativeRecalculation(bool on) { core_->setNativeRoad(on); }
void Host::setShapeMachineCode(bool on) { core_->setShapeRoad(on); }
bool Host::nativeRecalculation() const { return core_->nativeChain(); }

Value Host::evaluate(std::string_view formula, const CellAddress& context, const FormulaSyntax& syntax) {
  return core_->evaluate(formula, context, syntax);
}

Value Host::parseReference(std::string_view text, const CellAddress& context, ReferenceStyle style) const {
  return core_->parseReference(text, context, style);
}

std::string Host::referenceText(const RangeRef& range, ReferenceStyle style, bool external,
                                const CellAddress* relativeTo) const {
  return core_->referenceText(range, style, external, relativeTo);
}

std::string Host::convertFormula(std::string_view formula, const CellAddress& context, const FormulaSyntax& from,
                                 const FormulaSyntax& to, std::optional<ReferenceType> referenceType) const {
  // Of the context, only row and column are used; they anchor relative references. In cell B2,
  // RC[-1] and A2 are the same reference.
  return rewriteFormula(formula, from, to, context.row, context.column, referenceType);
}

// The formulas calling the function are compiled again and calculated at the next calculation, which
// automatic mode runs at once.
void Host::registerFunction(FunctionSpec spec) {
  // A function of the same name, ignoring case, is replaced in its place in the table, so its
  // index stays the same.
  core_->registerFunction(std::move(spec));
  core_->changed();
}

bool Host::unregisterFunction(std::string_view name) {
  // The table entry is blanked, not erased, so the indexes of the other functions still hold.
  bool removed = core_->unregisterFunction(name);
  core_->changed();
  return removed;
}
// Points into the function table: registering can move the entries and unregistering blanks one,
// so the pointer should not be kept across either.
const FunctionSpec* Host::function(std::string_view name) const { return core_->findFunction(name); }
const InternationalSettings& Host::international() const { return core_->international; }
void Host::setInternational(const InternationalSettings& settings) { core_->international = settings; }

// ---------------------------------------------------------------- Workbook

Workbook::Workbook(HostCore& core, std::string name, std::filesystem::path path)
    : core_(core), name_(std::move(name)), path_(std::move(path)) {}
Workbook::~Workbook() = default;

Host& Workbook::host() const { return core_.host; }

Sheet& Workbook::addSheet(const std::string& name, SheetKind kind) {
  // The core marks formulas that named a missing sheet for compiling, so they can pick up the new
  // one at the next calculation.
  Sheet& sheet = core_.addSheet(*this, name, kind);
  core_.changed();
  return sheet;
}

Sheet* Workbook::sheet(std::string_view name) const {
  for (const auto& s : sheets_)
    if (equalsIgnoreCase(s->name(), name)) return s.get();
  return nullptr;
}

std::vector<Sheet*> Workbook::sheets() const {
  std::vector<Sheet*> out;
  for (const auto& s : sheets_) out.push_back(s.get());
  return out;
}

void Workbook::renameSheet(Sheet& sheet, const std::string& name) {
  // Checked first because the names updated below are this book's; a sheet of another book would
  // leave that book's names behind.
  if (&sheet.workbook() != this) throw std::invalid_argument("The sheet belongs to another workbook");
  // Must be a copy: the scopes below are matched against the old name after the rename has
  // overwritten it. A refused name throws before any scope changes.
  const std::string old = sheet.name();
  core_.renameSheet(sheet, name);
  // The sheet's own names go with it.
  for (auto& n : names_)
    if (equalsIgnoreCase(n.scope, old)) n.scope = name;
  // Told before changed(), so that a calculation started there finds the names already updated.
  core_.namesChanged();
  core_.changed();
}

void Workbook::removeSheet(Sheet& sheet) {
  if (&sheet.workbook() != this) throw std::invalid_argument("The sheet belongs to another workbook");
  // Copied because the core destroys the sheet; `sheet` must not be used after that call.
  const std::string old = sheet.name();
  core_.removeSheet(sheet);
  // And they go when it goes: a name of no sheet has no place in a saved book.
  std::erase_if(names_, [&](const NameDefinition& n) { return equalsIgnoreCase(n.scope, old); });
  core_.namesChanged();
  core_.changed();
}

// The scope has to match exactly, ignoring case; an empty scope stands for the whole book. There
// is no fallback from a sheet's names to the book's, so a caller wanting one asks twice.
const NameDefinition* Workbook::findName(std::string_view name, std::string_view scope) const {
  for (const auto& n : names_)
    if (equalsIgnoreCase(n.name, name) && equalsIgnoreCase(n.scope, scope)) return &n;
  return nullptr;
}

// Checks everything before it touches names_, so a refused definition leaves the old one in place.
// The same name may exist once for the book and once for each sheet.
void Workbook::defineName(const std::string& name, std::string_view formula, const std::string& scope, bool hidden) {
  // Letters of any script (every byte of a character beyond ASCII) as well as ASCII ones; at most 255
  // characters.
  auto letter = [](char c) { return isLetter(c) || static_cast<unsigned char>(c) >= 0x80; };
  bool valid =
      !name.empty() && unitCount(name) <= 255 && (letter(name.front()) || name.front() == '_' || name.front() == '\\');
  // "Rate_2" passes; "2Rate" already failed on its first character, and "My Rate" fails here on
  // the space.
  for (char c : name) valid = valid && (letter(c) || isDigit(c) || c == '_' || c == '.' || c == '\\' || c == '?');
  if (!valid) throw std::invalid_argument("Invalid name \"" + name + "\"");
  if (!scope.empty() && !sheet(scope)) throw std::invalid_argument("No sheet named \"" + scope + "\"");
  std::string text(formula);
  // Stored formulas begin with "=", so "A1*2" becomes "=A1*2" before it is parsed.
  if (text.empty() || text.front() != '=') text.insert(text.begin(), '=');
  parseFormula(text, FormulaSyntax{}, 0, 0);  // refuses text that cannot be parsed
  NameDefinition definition{name, text, scope, hidden};
  auto it = std::find_if(names_.begin(), names_.end(), [&](const NameDefinition& n) {
    return equalsIgnoreCase(n.name, name) && equalsIgnoreCase(n.scope, scope);
  });
  if (it != names_.end())
    *it = definition;
  else
    names_.push_back(definition);
  core_.namesChanged();
  core_.changed();
}

bool Workbook::removeName(std::string_view name, std::string_view scope) {
  auto it = std::find_if(names_.begin(), names_.end(), [&](const NameDefinition& n) {
    return equalsIgnoreCase(n.name, name) && equalsIgnoreCase(n.scope, scope);
  });
  // An unknown name changes nothing, so no formula is compiled or calculated for it.
  if (it == names_.end()) return false;
  names_.erase(it);
  core_.namesChanged();
  core_.changed();
  return true;
}

// ---------------------------------------------------------------- Sheet

Sheet::Sheet(HostCore& core, Workbook& workbook, uint32_t id, std::string name, SheetKind kind)
    : core_(core), workbook_(workbook), id_(id), name_(std::move(name)), kind_(kind) {}

Value Sheet::value(uint32_t row, uint16_t column) const {
  // Slot 0 means that the position has no cell: the core keeps a placeholder there, so real slots
  // start at 1.
  const uint32_t slot = slotAt(row, column);
  return slot ? core_.valueAt(slot) : Value();
}

bool Sheet::number(uint32_t row, uint16_t column, double& number) const {
  const uint32_t slot = slotAt(row, column);
  // Without a cell, `number` is left untouched; read it only after a true result.
  return slot && core_.numberAt(slot, number);
}

bool Sheet::hasFormula(uint32_t row, uint16_t column) const {
  const CellSlot* cell = core_.cell(*this, row, column);
  // Formula ids start at 1, so 0 means none. Each cell of an array formula carries the array's id
  // and answers true.
  return cell && cell->formula;
}

std::string Sheet::formula(uint32_t row, uint16_t column, const FormulaSyntax& syntax) const {
  // Empty when the cell has no formula. Any cell of an array gives the text of the whole array
  // formula, converted relative to its first cell.
  return core_.formulaText(*this, row, column, syntax);
}

std::optional<RangeRef> Sheet::arrayRange(uint32_t row, uint16_t column) const {
  const CellSlot* cell = core_.cell(*this, row, column);
  const Formula* f = cell ? core_.formulaOf(*cell) : nullptr;
  if (!f || !f->isArray) return std::nullopt;
  return f->arrayRange;
}

// Throws for a position outside the sheet and for references, arrays and missing values. Writing
// to an array's first cell clears the whole array; writing to another of its cells throws.
void Sheet::setValue(uint32_t row, uint16_t column, const Value& value) { core_.setValue(*this, row, column, value); }

void Sheet::setFormula(uint32_t row, uint16_t column, std::string_view text, const FormulaSyntax& syntax) {
  // Text without a leading "=" is taken as typed input: "12" becomes a number and "TRUE" a
  // boolean. A formula that cannot be parsed throws before the cell is touched.
  core_.setFormula(*this, row, column, text, syntax);
}

void Sheet::setArrayFormula(const RangeRef& range, std::string_view text, const FormulaSyntax& syntax) {
  // Array formulas lying wholly inside the range are replaced; one that reaches beyond it makes
  // the call throw, with no cell changed.
  core_.setArrayFormula(*this, range, text, syntax);
}

void Sheet::forEachCell(const std::function<void(uint32_t, uint16_t, const Value&)>& visit) const {
  auto used = usedRange();
  if (!used) return;
  for (uint32_t r = used->row1; r <= used->row2; ++r)
    for (uint32_t c = used->column1; c <= used->column2; ++c) {
      const CellSlot* cell = core_.cell(*this, r, uint16_t(c));
      // A formula cell is visited even when its value is empty. The value comes from valueAt
      // because storeResult writes a numeric result to numbers_ alone.
      if (cell && (cell->formula || !cell->value.isEmpty()))
        visit(r, uint16_t(c), core_.valueAt(slotAt(r, uint16_t(c))));
    }
}

std::optional<RangeRef> Sheet::usedRange() const {
  // The bounds start inverted, so the first filled cell sets all four through min and max.
  RangeRef used{id_, kRowCount, 0, uint16_t(kColumnCount), 0};
  bool any = false;
  for (size_t c = 0; c < columns_.size(); ++c) {
    const auto& column = columns_[c];
    auto filled = [&](size_t r) {
      const CellSlot* cell = column[r] ? core_.cell(*this, uint32_t(r), uint16_t(c)) : nullptr;
      // A cell that was set to empty keeps its slot, so having a slot is not enough to count as
      // filled.
      return cell && (cell->formula || !cell->value.isEmpty());
    };
    // A column's first and last filled cells are all it adds: look for them from either end.
    size_t first = 0;
    while (first < column.size() && !filled(first)) ++first;
    // Also catches a column without entries, for which size() - 1 below would wrap. Past this
    // point a filled cell exists, so the search from the end stops at `first` at the latest.
    if (first == column.size()) continue;
    size_t last = column.size() - 1;
    while (!filled(last)) --last;
    any = true;
    // With cells filled at rows 2 and 5 of column 1 and row 0 of column 3, the result is rows 0 to
    // 5 and columns 1 to 3.
    used.row1 = std::min(used.row1, uint32_t(first));
    used.row2 = std::max(used.row2, uint32_t(last));
    used.column1 = std::min(used.column1, uint16_t(c));
    used.column2 = std::max(used.column2, uint16_t(c));
  }
  // Without this, a sheet with no filled cell would return the inverted starting bounds.
  if (!any) return std::nullopt;
  return used;
}

// ---------------------------------------------------------------- CallContext

Host& CallContext::host() const { return core_.host; }

Value CallContext::cellValue(uint32_t sheet, uint32_t row, uint16_t column) const {
  // An unknown or removed sheet id gives #REF!, while a position without a cell gives an empty
  // value.
  return core_.cellValue(sheet, row, column);
}

Value CallContext::scalar(const Value& value) const { return core_.scalar(value, caller_); }
Value CallContext::toArray(const Value& value) const { return core_.toArray(value); }

void CallContext::forEachCell(const RangeRef& area,
                              const std::function<void(uint32_t, uint16_t, const Value&)>& visit) const {
  // Goes row by row and stops at the last stored row and column, so a reference to whole columns
  // costs no more than what is stored. Empty values are skipped, even those of formula cells,
  // unlike in Sheet::forEachCell.
  core_.forEachCell(area, visit);
}

}  // namespace vexa::host
