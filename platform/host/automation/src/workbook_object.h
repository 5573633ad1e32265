// Workbook: one open workbook.
#pragma once

#include "excel_object.h"

namespace vexa::excelserver {

class WorkbookObject : public ExcelObject {
 public:
  WorkbookObject(std::weak_ptr<ExcelState> state, host::Workbook& workbook)
      : ExcelObject(std::move(state)), workbook_(&workbook) {}

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  // 1004 once the workbook has been closed.
  host::Workbook& workbook(ExcelState& state) const;
  void save(ExcelState& state, const std::filesystem::path& path) const;
  automation::Variant close(automation::Arguments& args) const;
  automation::Variant runAutoMacros(automation::Arguments& args) const;

  host::Workbook* workbook_;
};

// Workbook.FileFormat of a file, by its extension.
int32_t fileFormat(const std::filesystem::path& path);

}  // namespace vexa::excelserver
