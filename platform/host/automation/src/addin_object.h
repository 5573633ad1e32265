// AddIn: one add-in file of the add-in list; Installed loads or unloads it.
#pragma once

#include <filesystem>

#include "excel_object.h"

namespace vexa::excelserver {

class AddInObject : public ExcelObject {
 public:
  AddInObject(std::weak_ptr<ExcelState> state, std::filesystem::path file)
      : ExcelObject(std::move(state)), file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  bool installed(ExcelState& state) const;
  void setInstalled(ExcelState& state, bool installed);

  std::filesystem::path file_;
};

}  // namespace vexa::excelserver
