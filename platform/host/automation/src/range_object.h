// Range: a block of cells of one sheet, also as its rows (Rows, EntireRow) or its columns (Columns).
#pragma once

#include "excel_object.h"

namespace vexa::excelserver {

class FormattedArea;

class RangeObject : public ExcelObject {
 public:
  enum class Kind { Cells, Rows, Columns };

  RangeObject(std::weak_ptr<ExcelState> state, const host::RangeRef& area, Kind kind = Kind::Cells)
      : ExcelObject(std::move(state)), area_(area), kind_(kind) {}

  const host::RangeRef& area() const { return area_; }

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  host::Sheet& sheet(ExcelState& state) const;
  FormattedArea formatted() const;
  std::shared_ptr<RangeObject> part(const host::RangeRef& area, Kind kind = Kind::Cells) const;
  std::shared_ptr<RangeObject> cell(int32_t row, int32_t column) const;  // 1-based, relative to the top left
  std::shared_ptr<RangeObject> item(automation::Arguments& args) const;
  std::shared_ptr<RangeObject> line(Kind kind, int32_t index) const;  // the index-th row or column

  automation::Variant value() const;
  void setValue(const automation::Variant& value);
  automation::Variant formula(bool local) const;
  void setFormula(const automation::Variant& value, bool local);
  automation::Variant address(automation::Arguments& args) const;

  host::RangeRef area_;
  Kind kind_;
};

}  // namespace vexa::excelserver
