// Worksheet: one sheet of a workbook (macro sheets too, as members of Sheets).
#pragma once

#include "excel_object.h"

namespace vexa::excelserver {

class WorksheetObject : public ExcelObject {
 public:
  WorksheetObject(std::weak_ptr<ExcelState> state, uint32_t sheetId)
      : ExcelObject(std::move(state)), sheetId_(sheetId) {}

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  // 1004 once the sheet has been deleted or its workbook closed.
  host::Sheet& sheet(ExcelState& state) const;

  uint32_t sheetId_;
};

}  // namespace vexa::excelserver
