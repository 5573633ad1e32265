// The spreadsheet the add-in runs in, reached through its own Excel.Application object: formula texts of any
// length, copies of the open workbooks for worker spreadsheets, the installed add-ins, the Excel 4 check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vexa/xll/xloper.h>

#include <vexa/automation/dispatch.h>

#include "excel_automation.h"

namespace kestra {

// The host's application object: hostApplication holds a reference of the add-in's own; hostDispatch is the
// same object, or the one a macro handed over (SetExcelIDispatch), without a reference.
struct HostAutomation {
  ExcelObject hostApplication;
  vexa::automation::Dispatch* hostDispatch = nullptr;
  bool hostDispatchSet = false;
};
HostAutomation& Host();

// Connects to the host's own application object, once; nothing when the host serves none. The host's window
// ends in the state it had before (restored, minimised or maximised); a window whose state cannot be read is
// maximised when the host's settings say that it opens maximised.
void ConnectHostExcel();

// The host's setting "Maximized" (bit of value 2: it opens maximised), kept as the user's own settings are, in
// the section of the host's key in WIN.INI; 0 when it is missing or no number.
uint32_t ReadExcelMaximized();

// The value of the one cell `reference` refers to, into `result` (which the caller frees); false, `result`
// untouched, for a reference of more than one cell or none. A text cell that the version 8 host cannot hand
// over while it is busy is read through the application.
bool ReadCellValue(const XLOPER* reference, XLOPER* result);

// Connects (ConnectHostExcel) and tells whether the host's application object can be reached: the host serves
// one, or a macro handed one over.
bool ApplicationConnected();
// A cell's formula, of any length, through the application (FormulaLocal, or by name Formula when only a
// handed-over object is known); false with an empty formula when there is no connection or no text came.
bool GetCellFormulaByAutomation(const char* referenceText, std::string& formula);
// Writes a formula through the application: shorter than 1024 characters as FormulaLocal, longer ones by
// name through Formula, with error boxes. False when there is no connection.
bool SetCellFormulaByAutomation(const char* referenceText, const char* formula);

// Saves a copy of every open workbook into `directory` (a folder text ending in its separator), replacing
// files of the same names; the copies' names in `list`. Calculation stays manual and no recalculation runs
// before the saves.
bool SaveWorkbookCopies(const std::string& directory, std::vector<std::string>& list);
void GetHostAddinList(std::vector<std::string>& list);
// An open workbook is in an Excel 4 worksheet or workbook format (33, 35).
bool Excel4WorkbookOpen();

}  // namespace kestra
