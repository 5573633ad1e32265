// The model program's one wrapper of the spreadsheet: the host's Application object that the add-in
// workbook hands over, with the host's process, main window and add-in workbook name. Every contact with the
// spreadsheet goes through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/variant.h>

#include "error_codes.h"

namespace vxkmodel {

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

 private:
  std::shared_ptr<vexa::automation::Dispatch> application_;
  int32_t processId_ = 0;
  uint32_t window_ = 0;
  std::string xlaName_;
  int version_ = 0;
  bool international_ = false;
};

}  // namespace vxkmodel
