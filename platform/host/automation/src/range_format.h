// How a range is drawn, as the object model offers it: its Interior, Font and Borders objects, and the
// range's own formatting properties (alignment, wrapping, number format, row heights, column widths).
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "excel_object.h"

namespace vexa::excelserver {

// The cells of one range of a sheet, for reading and changing their styles.
class FormattedArea {
 public:
  FormattedArea(std::weak_ptr<ExcelState> state, const host::RangeRef& area) : state_(std::move(state)), area_(area) {}

  // The value every cell of the area gives, Null when they differ.
  automation::Variant common(const std::function<automation::Variant(const files::CellStyle&)>& read) const;
  void change(const std::function<void(files::CellStyle&)>& write) const;
  // The part of the area one edge of its border lies on (xlEdgeLeft ... xlInsideHorizontal); none for an inside
  // edge of a single row or column.
  std::optional<host::RangeRef> edgeArea(int32_t edge) const;

  std::shared_ptr<ExcelState> state() const;
  host::Sheet& sheet() const;
  const host::RangeRef& area() const { return area_; }
  const std::weak_ptr<ExcelState>& weakState() const { return state_; }

 private:
  std::weak_ptr<ExcelState> state_;
  host::RangeRef area_;
};

// Colours travel as Excel's RGB numbers (red in the low byte); styles keep 0xRRGGBB.
uint32_t swapRedBlue(uint32_t color);

class InteriorObject : public automation::Dispatch {
 public:
  explicit InteriorObject(FormattedArea area) : area_(std::move(area)) {}
  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  FormattedArea area_;
};

class FontObject : public automation::Dispatch {
 public:
  explicit FontObject(FormattedArea area) : area_(std::move(area)) {}
  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  FormattedArea area_;
};

// Borders: every edge and inside line of the range at once, or one of them as Borders(index).
class BordersObject : public automation::Dispatch {
 public:
  BordersObject(FormattedArea area, std::optional<int32_t> edge) : area_(std::move(area)), edge_(edge) {}
  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  // The edges the object stands for.
  std::vector<int32_t> edges() const;
  automation::Variant read(const std::function<automation::Variant(const files::Border&)>& get) const;
  void write(const std::function<void(files::Border&)>& set) const;

  FormattedArea area_;
  std::optional<int32_t> edge_;
};

// The range's own formatting properties.
enum class FormatProperty {
  HorizontalAlignment,
  VerticalAlignment,
  WrapText,
  NumberFormat,
  RowHeight,
  ColumnWidth,
  UseStandardHeight
};
inline constexpr std::pair<std::string_view, FormatProperty> kFormatProperties[] = {
    {"HorizontalAlignment", FormatProperty::HorizontalAlignment},
    {"VerticalAlignment", FormatProperty::VerticalAlignment},
    {"WrapText", FormatProperty::WrapText},
    {"NumberFormat", FormatProperty::NumberFormat},
    {"RowHeight", FormatProperty::RowHeight},
    {"ColumnWidth", FormatProperty::ColumnWidth},
    {"UseStandardHeight", FormatProperty::UseStandardHeight}};
automation::Variant formatProperty(const FormattedArea& area, FormatProperty property);
void setFormatProperty(const FormattedArea& area, FormatProperty property, const automation::Variant& value);

}  // namespace vexa::excelserver
