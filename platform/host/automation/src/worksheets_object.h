// Worksheets (or Sheets, which also holds macro sheets) of one workbook.
#pragma once

#include <vector>

#include "excel_object.h"

namespace vexa::excelserver {

// One class serves both collections of a workbook. It stores a pointer it does not own, and
// workbook() must confirm that the book is still open before that pointer is used.
class WorksheetsObject : public ExcelObject {
 public:
  WorksheetsObject(std::weak_ptr<ExcelState> state, host::Workbook& workbook, bool withMacroSheets)
      : ExcelObject(std::move(state)), workbook_(&workbook), withMacroSheets_(withMacroSheets) {}

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  host::Workbook& workbook(ExcelState& state) const;
  // The pointers belong to the workbook and are gathered anew per call.
  std::vector<host::Sheet*> members(ExcelState& state) const;
  automation::Variant item(const automation::Variant& index) const;
  automation::Variant add(automation::Arguments& args) const;

  host::Workbook* workbook_;
  // True for Sheets, false for Worksheets.
  bool withMacroSheets_;
};

}  // namespace vexa::excelserver
