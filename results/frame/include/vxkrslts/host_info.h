// What the results program keeps of its host, the spreadsheet: given by the add-in workbook that created
// the program's automation server (Server.SetExcelInfo) and by the model program (SetModelAppProcessID).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vexa/automation/dispatch.h>
#include <vexa/win/window_registry.h>

namespace vxkrslts {

// The spreadsheet's main window as found by its class.
struct SpreadsheetWindow {
  vexa::win::WindowHandle handle = 0;
  std::string title;  // at most 39 characters
};

struct HostInfo {
  uint32_t spreadsheetProcessId = 0;
  vexa::win::WindowHandle spreadsheetWindow = 0;
  std::shared_ptr<vexa::automation::Dispatch> application;  // the spreadsheet's Application object
  std::string addinWorkbookName;                            // its macros are run as name + "!" + macro
  uint32_t modelProgramProcessId = 0;
  SpreadsheetWindow lastFound;  // as last looked up by a results load or a chart in the spreadsheet
};

}  // namespace vxkrslts
