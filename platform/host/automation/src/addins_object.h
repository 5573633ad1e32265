// AddIns: the add-in list, which holds the add-ins added to it and every add-in that is loaded.
#pragma once

#include <memory>
#include <vector>

#include "excel_object.h"

namespace vexa::excelserver {

class AddInObject;

class AddInsObject : public ExcelObject {
 public:
  explicit AddInsObject(std::weak_ptr<ExcelState> state) : ExcelObject(std::move(state)) {}

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  // The list, with the add-ins loaded by other roads added to its end.
  std::vector<AddInObject*> members(ExcelState& state) const;
  std::shared_ptr<AddInObject> entry(ExcelState& state, const std::filesystem::path& file) const;
};

}  // namespace vexa::excelserver
