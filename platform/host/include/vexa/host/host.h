// The host: our spreadsheet application. It holds the open workbooks, the function library (built-in and
// registered by add-ins), compiles formulas once and recalculates them in dependency order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/host/address.h"
#include "vexa/host/export.h"
#include "vexa/host/functions.h"
#include "vexa/host/value.h"
#include "vexa/host/workbook.h"

namespace vexa::host {

enum class CalculationMode : uint8_t { Automatic, Manual };

// Told of workbooks opening, changing name and closing, whichever road they take (the application layer
// keeps a window per workbook this way).
class VEXA_HOST_API WorkbookObserver {
 public:
  virtual ~WorkbookObserver() = default;
  // After the workbook was added or loaded.
  virtual void workbookOpened(Workbook&) {}
  // After the name changed.
  virtual void workbookRenamed(Workbook&, const std::string& /*oldName*/) {}
  // Before the workbook closes.
  virtual void workbookClosing(Workbook&) {}
};

class VEXA_HOST_API Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // --- workbooks
  // A new, empty workbook. Throws std::invalid_argument when a workbook of that name is open.
  Workbook& addWorkbook(const std::string& name);
  // Opens a .xlsx, .ods or .csv file: formulas are compiled, the file's cached results are kept until the
  // next recalculation. Throws vexa::files::FileError (naming the file) or std::invalid_argument, and
  // vexa::files::ReadInterrupted, with no workbook opened, once `stop` (asked between pieces of the read) says
  // so.
  Workbook& openWorkbook(const std::filesystem::path& path, const std::function<bool()>& stop = {});
  // Saves as .xlsx (formulas with their current results). Throws vexa::files::FileError.
  void saveWorkbook(const Workbook& workbook, const std::filesystem::path& path);
  // Save As: saves as .xlsx and the workbook is that file from then on, its name the file's name (observers
  // told of the new name). Throws std::invalid_argument, before writing, when another open workbook has that
  // name, and vexa::files::FileError.
  void saveWorkbookAs(Workbook& workbook, const std::filesystem::path& path);
  void closeWorkbook(Workbook& workbook);
  // Gives an open workbook another name. Throws std::invalid_argument for an invalid or taken name.
  void renameWorkbook(Workbook& workbook, const std::string& name);
  std::vector<Workbook*> workbooks() const;
  void addObserver(WorkbookObserver* observer);
  void removeObserver(WorkbookObserver* observer);
  Workbook* workbook(std::string_view name) const;  // case-insensitive
  Sheet* sheetById(uint32_t id) const;

  // --- calculation
  CalculationMode calculationMode() const;
  // Automatic: every change recalculates at once. Manual: only calculate() and calculateFull() do.
  void setCalculationMode(CalculationMode mode);
  // Recalculates what changed since the last calculation, and every volatile cell with what depends on it.
  void calculate();
  // Recalculates every formula of every open workbook.
  void calculateFull();
  // During a calculation, evaluates the cell now when its formula is due in this calculation and not yet
  // evaluated (its due precedents first), as Excel calculates a cell that a function asks for before its
  // turn; otherwise does nothing. For functions that read cells they do not depend on.
  void calculateIfDue(const CellAddress& cell);
  // Whether a calculation runs now (outside one, calculateIfDue does nothing).
  bool calculating() const;
  // After a calculation: a message naming the cells of a circular reference, empty when there is none.
  const std::string& circularReference() const;
  // Formula cells evaluated since the host started (for measurements).
  uint64_t cellEvaluations() const;
  // Of them, those the general evaluator made: formulas the compiled road does not cover, or whose compiled
  // code left them to it (an error, a text, a function's call it does not make).
  uint64_t generalEvaluations() const;
  // Formulas compiled since the host started (entered, loaded, or compiled again after a change).
  uint64_t formulaCompilations() const;
  // On (the default), formulas over numbers run as straight numeric code and common functions take their
  // fast paths; off, every formula runs through the general evaluator and every function is called (to
  // compare the two roads).
  void setCompiledRecalculation(bool on);
  // Off: the compiled code is interpreted rather than run as machine code.
  void setNativeRecalculation(bool on);
  // On: the machine code of every chain is made per shape of formula, as it is for long chains (to compare
  // the two forms of machine code).
  void setShapeMachineCode(bool on);
  // Whether the last full calculation ran as machine code.
  bool nativeRecalculation() const;

  // --- the status bar at the foot of the spreadsheet's window
  // A program's text shown there (the macro language's MESSAGE, the object model's StatusBar); none while the
  // spreadsheet shows its own.
  const std::optional<std::string>& statusBar() const { return statusBar_; }
  void setStatusBar(std::optional<std::string> text) { statusBar_ = std::move(text); }

  // --- formulas
  // Evaluates formula text (with or without its "=") as if it were in `context`. A reference stays a
  // reference. Throws FormulaError for text that cannot be parsed.
  Value evaluate(std::string_view formula, const CellAddress& context, const FormulaSyntax& syntax = {});
  // A reference written as text ("Sheet1!A1:B2", "[Book1]Sheet1!R1C1", "A1" relative to `context`'s
  // sheet), as a Reference value; #REF! when the text names no cells.
  Value parseReference(std::string_view text, const CellAddress& context,
                       ReferenceStyle style = ReferenceStyle::A1) const;
  // A range as text; `external` prefixes "[Book]Sheet!", else "Sheet!" unless the range is on `relativeTo`'s
  // sheet. R1C1 writes absolute R1C1 references.
  std::string referenceText(const RangeRef& range, ReferenceStyle style = ReferenceStyle::A1, bool external = false,
                            const CellAddress* relativeTo = nullptr) const;
  // Rewrites formula text from one syntax into another (A1 <-> R1C1, English <-> local separators),
  // relative references taken against `context`; with a reference type every reference is given that kind.
  // Everything else stays as written (blanks, line breaks, quotes, number forms, case). Throws FormulaError.
  std::string convertFormula(std::string_view formula, const CellAddress& context, const FormulaSyntax& from,
                             const FormulaSyntax& to, std::optional<ReferenceType> referenceType = std::nullopt) const;

  // --- functions
  // Adds or replaces a function; formulas that call it are compiled again.
  void registerFunction(FunctionSpec spec);
  bool unregisterFunction(std::string_view name);
  const FunctionSpec* function(std::string_view name) const;

  const InternationalSettings& international() const;
  void setInternational(const InternationalSettings& settings);

  HostCore& core() { return *core_; }

 private:
  std::unique_ptr<HostCore> core_;
  std::optional<std::string> statusBar_;
};

}  // namespace vexa::host
