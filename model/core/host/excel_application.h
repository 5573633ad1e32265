// The model program's one wrapper of the spreadsheet: the host's Application object that the add-in
// workbook hands over, with the host's process, main window and add-in workbook name. Every contact with the
// spreadsheet goes through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/variant.h>

#include "error_codes.h"

namespace vxkmodel {

// Whether two formula texts are the same formula as the spreadsheet reads them: the spaces between tokens and
// the case of names and references do not count (text in quotes does, and a space that stands between two
// references, the intersection).
bool SameFormula(std::string_view a, std::string_view b);

class ExcelApplication {
 public:
  // Keeps the four values; with an application object, reads its version and array separators and whether
  // it uses other separators or function names than the English ones. -4000 for a version without ".".
  ErrorCode Attach(std::shared_ptr<vexa::automation::Dispatch> xlApp, int32_t processId, uint32_t hWnd,
                   std::string xlaName);
  void Detach();

  const std::shared_ptr<vexa::automation::Dispatch>& OLEReference() const { return application_; }
  int32_t ProcessID() const { return processId_; }
  uint32_t hWnd() const { return window_; }
  const std::string& XLAName() const { return xlaName_; }
  int Version() const { return version_; }
  bool International() const { return international_; }
  // 73 for a spreadsheet before version 8, else 250.
  int MaxNumberOfInputsInCorrelationMatrix() const { return version_ < 8 ? 73 : 250; }

  // A main window was recorded and is no longer there: the spreadsheet has gone.
  bool ExcelHasDied() const;
  // Sets the spreadsheet's status bar text; False gives it back. Ignored while detached.
  void StatusBar(const vexa::automation::Variant& text);

  // The range of a cell of a workbook's sheet; null when the spreadsheet, the workbook, the sheet or the cell
  // is not there.
  std::shared_ptr<vexa::automation::Dispatch> GetRange(const std::string& workbook, const std::string& sheet,
                                                       const std::string& cell) const;
  // The full path of the open workbook of that name; none without a spreadsheet or when no such workbook is
  // open.
  std::optional<std::string> WorkbookFullName(const std::string& name) const;
  // Writes the formula into the cell of a full qualified address ('[Book]Sheet'!A1), in the user's syntax
  // (FormulaLocal) or in English (Formula), and reads the cell's formula back into `formula`. -4900 without a
  // spreadsheet, -4904 for an address that is not there, -4901 when the cell refuses the formula.
  ErrorCode SetCellFormula(const std::string& qualifiedAddress, std::string& formula, bool localSyntax);
  // Compares a stored formula with the cell's: 0 the same, -4904 no such cell, -4914 a locked cell of a
  // protected sheet, -4915 a changed formula, -4900 without a spreadsheet.
  ErrorCode CheckCell(const std::string& qualifiedAddress, const std::string& storedFormula) const;
  // Runs a macro of the add-in workbook ("<workbook>!<macro>"); false when it could not run. With showErrors the
  // user is told why.
  bool RunMacro(const std::string& macro, bool showErrors);
  // Recalculates the open workbooks; false without a spreadsheet or when the call failed.
  bool Calculate();
  // The value of an expression ("=..." or a plain text) evaluated on a sheet, as text; none when it fails.
  std::optional<std::string> Evaluate(const std::string& workbook, const std::string& sheet,
                                      const std::string& expression) const;
  // The spreadsheet's own evaluation of a formula text ("'Book.xlsx'!Name"); none without a spreadsheet, for an
  // error value or when the call fails.
  std::optional<vexa::automation::Variant> EvaluateValue(const std::string& formula) const;
  // Whether the workbook's defined name "VexaHasSettings" is TRUE; false on any failure.
  bool WorkbookHasSettings(const std::string& workbook) const;
  // Opens a workbook file (a full path): 0 when a workbook of that file name is open already; -4900 without a
  // spreadsheet, -4204 for a name without a folder, -4913 when the spreadsheet cannot open it.
  ErrorCode OpenWorkbook(const std::string& fileName);
  // Whether a workbook of that name is open.
  bool WorkbookIsOpen(const std::string& name) const;
  // Whether `name` may become a defined name of the open workbook: 2 the workbook has that name already, 3 it is
  // no legal name, 4 no such workbook, 5 no spreadsheet, else 0.
  int CheckWorkbookDefinedName(const std::string& workbook, const std::string& name) const;
  // The active workbook's name; empty without a spreadsheet or an active workbook.
  std::string ActiveWorkbookName() const;
  // The active workbook's folder and name, the name alone when it has no folder: the name proposed for a new
  // project file. Empty without a spreadsheet or an active workbook.
  std::string GetDefaultXLSFileName() const;

  // The spreadsheet's main window in front; with unMinimize a minimised spreadsheet is shown normal again.
  void BringToForeground(bool unMinimize);
  // Takes (false) and gives back (true) the user's input to the spreadsheet while a window of this program
  // works on its behalf. Returns 0.
  ErrorCode Enable(bool enabled);
  // Deletes a sheet through the add-in's "VexaModelEvent_DeleteSheet": -4912 when it is not deleted.
  ErrorCode DeleteSheet(const std::string& workbookName, const std::string& sheetName);
  // A bracket around bulk changes of the workbooks, nestable: beginning (false) keeps the calculation mode,
  // screen updating and the explorer's redraw and turns them off (calculation manual); ending (true) gives
  // back what the latest beginning kept. An end without a beginning does nothing.
  void Process(bool ending);
  // How Process reaches the explorer tree's redraw flag.
  void SetExplorerRedraw(std::function<bool()> get, std::function<void(bool)> set);

 private:
  std::shared_ptr<vexa::automation::Dispatch> application_;
  int32_t processId_ = 0;
  uint32_t window_ = 0;
  std::string xlaName_;
  int version_ = 0;
  bool international_ = false;
  struct SavedState {
    int32_t calculation;  // kNotSaved when no workbook was open
    bool screenUpdating;
    bool treeRedraw;
  };
  std::vector<SavedState> processStack_;
  std::function<bool()> getTreeRedraw_;
  std::function<void(bool)> setTreeRedraw_;
};

// One Process bracket for the life of the object: begun when made, ended when it goes, also on an early return.
// Nothing without a spreadsheet.
class ProcessBracket {
 public:
  explicit ProcessBracket(ExcelApplication* excel) : excel_(excel) {
    if (excel_) excel_->Process(false);
  }
  ~ProcessBracket() {
    if (excel_) excel_->Process(true);
  }
  ProcessBracket(const ProcessBracket&) = delete;
  ProcessBracket& operator=(const ProcessBracket&) = delete;

 private:
  ExcelApplication* excel_;
};

}  // namespace vxkmodel
