// Name: one defined name of a workbook or sheet.
#pragma once

#include <string>

#include "excel_object.h"

namespace vexa::excelserver {

class NameObject : public ExcelObject {
 public:
  NameObject(std::weak_ptr<ExcelState> state, host::Workbook& workbook, std::string name, std::string scope)
      : ExcelObject(std::move(state)), workbook_(&workbook), name_(std::move(name)), scope_(std::move(scope)) {}

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  // 1004 once the name has been deleted or its workbook closed.
  const host::NameDefinition& definition(ExcelState& state) const;
  void redefine(const std::string& formula, bool hidden);

  host::Workbook* workbook_;
  std::string name_;
  std::string scope_;
};

// The formula a name refers to, from what a client gave: formula text ("=Sheet1!$A$1", in R1C1 when
// `r1c1`), other text as a text constant, a Range as its absolute address. English A1 text with its "=".
std::string nameFormula(ExcelState& state, host::Workbook& workbook, const automation::Variant& refersTo, bool r1c1);

}  // namespace vexa::excelserver
