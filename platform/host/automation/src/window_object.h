// Window: the window of a workbook; its WindowState is kept for the clients that set and read it.
#pragma once

#include "excel_object.h"

namespace vexa::excelserver {

class WindowObject : public ExcelObject {
 public:
  WindowObject(std::weak_ptr<ExcelState> state, host::Workbook& workbook)
      : ExcelObject(std::move(state)), workbook_(&workbook) {}

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  host::Workbook* workbook_;
  int32_t windowState_ = xlMaximized;
};

// A window state a client sets: xlMaximized, xlMinimized or xlNormal; 1004 for anything else.
int32_t checkedWindowState(const automation::Variant& value);

}  // namespace vexa::excelserver
