// Names of a workbook (every name of the book) or of a worksheet (the names scoped to that sheet).
#pragma once

#include <string>
#include <vector>

#include "excel_object.h"

namespace vexa::excelserver {

class NamesObject : public ExcelObject {
 public:
  // `scope` empty: the workbook's names; else the names of that sheet.
  NamesObject(std::weak_ptr<ExcelState> state, host::Workbook& workbook, std::string scope)
      : ExcelObject(std::move(state)), workbook_(&workbook), scope_(std::move(scope)) {}

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  host::Workbook& workbook(ExcelState& state) const;
  std::vector<const host::NameDefinition*> members(ExcelState& state) const;
  automation::Variant add(automation::Arguments& args) const;

  host::Workbook* workbook_;
  std::string scope_;
};

// "Name", or "Sheet1!Name" for a name of a sheet, as Name.Name shows it.
std::string qualifiedName(const host::NameDefinition& name);

}  // namespace vexa::excelserver
