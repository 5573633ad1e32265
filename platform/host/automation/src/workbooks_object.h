// Workbooks: the open workbooks (add-in workbooks are not among them).
#pragma once

#include <vector>

#include "excel_object.h"

namespace vexa::excelserver {

// Holds no list of its own, only the link to the shared state, so one object stays valid while
// workbooks come and go.
class WorkbooksObject : public ExcelObject {
 public:
  explicit WorkbooksObject(std::weak_ptr<ExcelState> state) : ExcelObject(std::move(state)) {}

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  // The pointers belong to the host; use them within the call that fetched them.
  std::vector<host::Workbook*> members(ExcelState& state) const;
  automation::Variant open(automation::Arguments& args) const;
  automation::Variant add(automation::Arguments& args) const;
};

}  // namespace vexa::excelserver
