// What the results program keeps of its host, the spreadsheet: given by the add-in workbook that created
// the program's automation server (Server.SetExcelInfo) and by the model program (SetModelAppProcessID).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vexa/automation/dispatch.h>
#include <vexa/win/window_registry.h>

namespace vxkrslts {

struct HostInfo {
  uint32_t spreadsheetProcessId = 0;
  vexa::win::WindowHandle spreadsheetWindow = 0;
  std::shared_ptr<vexa::automation::Dispatch> application;  // the spreadsheet's Application object
  std::string addinWorkbookName;                            // its macros are run as name + "!" + macro
  uint32_t modelProgramProcessId = 0;
};

}  // namespace vxkrslts
