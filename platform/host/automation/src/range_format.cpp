/*
 * Reads and writes the formatting of a cell area for the Range, Interior, Font and Borders
 * objects. Reads go through FormattedArea::common or a row or column loop, which give one value
 * when all cells agree and Null when they differ. Writes convert and check the client's value
 * first and only then change cells, so a refused value leaves the area as it was. Settings are
 * translated both ways between the style's enums and the object model's numbers, and colours
 * between two byte orders. Borders are handled as one strip of cells per edge.
 */
#include "range_format.h"

#include <algorithm>
#include <cmath>

#include "value_conversion.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;
using files::BorderLine;
using files::CellStyle;
using files::HorizontalAlignment;
using files::VerticalAlignment;

namespace {

[[noreturn]] void cannotSet(std::string_view property, std::string_view object) {
  objectModelError("Unable to set the " + std::string(property) + " property of the " + std::string(object) + " class");
}

// Values that pair a style's setting with its number in the object model.
template <typename T>
struct Code {
  T setting;
  int32_t number;
};

// The first entry of each table doubles as the fallback of numberOf, so the order matters: here a
// setting that is not listed reads as xlGeneral.
constexpr Code<HorizontalAlignment> kHorizontal[] = {{HorizontalAlignment::General, xlGeneral},
                                                     {HorizontalAlignment::Left, xlLeft},
                                                     {HorizontalAlignment::Center, xlCenter},
                                                     {HorizontalAlignment::Right, xlRight}};
constexpr Code<VerticalAlignment> kVertical[] = {
    {VerticalAlignment::Bottom, xlBottom}, {VerticalAlignment::Center, xlCenter}, {VerticalAlignment::Top, xlTop}};
constexpr Code<BorderLine> kWeights[] = {{BorderLine::Hair, xlHairline},
                                         {BorderLine::Thin, xlThin},
                                         {BorderLine::Medium, xlMedium},
                                         {BorderLine::Thick, xlThick}};

template <typename T, size_t N>
int32_t numberOf(const Code<T> (&codes)[N], T setting) {
  for (const auto& code : codes)
    if (code.setting == setting) return code.number;
  return codes[0].number;
}

// The reverse of numberOf, but without a fallback: an unknown number gives nullopt, which the
// setters turn into 1004.
template <typename T, size_t N>
std::optional<T> settingOf(const Code<T> (&codes)[N], const Variant& value) {
  const int32_t number = value.toInt32();
  for (const auto& code : codes)
    if (code.number == number) return code.setting;
  return std::nullopt;
}

// A colour number of 24 bits, or 1004.
uint32_t colorOf(const Variant& value, std::string_view object) {
  const double number = value.toDouble();
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  // Fractions such as 255.5 are refused, not rounded.
  if (!(number >= 0 && number <= 0xFFFFFF) || number != std::floor(number)) cannotSet("Color", object);
  return swapRedBlue(uint32_t(number));
}

// A size within [low, high], or 1004.
double sizeOf(const Variant& value, double low, double high, std::string_view property, std::string_view object) {
  const double number = value.toDouble();
  // Both limits are allowed; the negated form refuses NaN as well.
  if (!(number >= low && number <= high)) cannotSet(property, object);
  return number;
}

// The rows of an area that can differ from one another: those up to the last the sheet formats or fills.
uint32_t lastDistinctRow(const host::Sheet& sheet, const host::RangeRef& area) {
  const auto used = sheet.usedRange();
  // One row past the last used or formatted row is kept, as it stands for all the untouched rows
  // below. With cells used to row index 10 and formats to 4, reach is 11, so a whole-column area
  // is read to row 11 and no further.
  const uint32_t reach = std::max(used ? used->row2 : 0, sheet.lastFormattedRow().value_or(0)) + 1;
  // An area that starts below reach still yields its own first row, and a short area ends at its
  // own last row.
  return std::min(area.row2, std::max(area.row1, reach));
}

// The common value of a row property, Null when the rows differ.
Variant commonRows(const host::Sheet& sheet, const host::RangeRef& area,
                   const std::function<Variant(uint32_t row)>& read) {
  const Variant first = read(area.row1);
  // Stops at the first row that differs. An area of one row skips the loop and answers with that
  // row's value.
  for (uint32_t row = area.row1 + 1; row <= lastDistinctRow(sheet, area); ++row)
    if (read(row) != first) return Variant::null();
  return first;
}

}  // namespace

// The object model keeps red in the low byte, styles keep it in the high one: 255 (red) becomes
// 0xFF0000. Applying it twice gives the colour back, so getters and setters share it; bits above
// the 24 are dropped.
uint32_t swapRedBlue(uint32_t color) { return (color >> 16 & 0xFF) | (color & 0xFF00) | (color & 0xFF) << 16; }

// Only a weak reference is held, so a format object that a client keeps does not keep the
// application's state alive; using it afterwards gives Disconnected.
std::shared_ptr<ExcelState> FormattedArea::state() const {
  auto state = state_.lock();
  if (!state) throw automation::AutomationError(automation::codes::Disconnected);
  return state;
}

// Looks the sheet up by its id on each call, so a deleted sheet gives 1004 instead of a dangling
// pointer.
host::Sheet& FormattedArea::sheet() const {
  host::Sheet* sheet = state()->host.sheetById(area_.sheet);
  if (!sheet) objectModelError("The range's sheet has been deleted or closed.");
  return *sheet;
}

// Compares each cell with the top left one and returns Null at the first difference. Rows beyond
// lastDistinctRow are not visited, which keeps whole-column ranges quick to read.
Variant FormattedArea::common(const std::function<Variant(const CellStyle&)>& read) const {
  const host::Sheet& sheet = this->sheet();
  const Variant first = read(sheet.style(area_.row1, area_.column1));
  const uint32_t lastRow = lastDistinctRow(sheet, area_);
  for (uint32_t row = area_.row1; row <= lastRow; ++row)
    for (uint32_t column = area_.column1; column <= area_.column2; ++column)
      if (read(sheet.style(row, uint16_t(column))) != first) return Variant::null();
  return first;
}

// The setters' lambdas capture their locals by reference, so write must have run for all cells by
// the time format returns.
void FormattedArea::change(const std::function<void(CellStyle&)>& write) const { sheet().format(area_, write); }

// Gives the cells that carry one edge, to be paired with the side that edgeOf picks. For B2:D4 the
// left edge is B2:B4, the inside verticals are the right sides of B2:C4 and the inside horizontals
// the bottom sides of B2:D3. A single column or row has no inside lines of that direction and
// gives nullopt; an unknown index throws.
std::optional<host::RangeRef> FormattedArea::edgeArea(int32_t edge) const {
  host::RangeRef part = area_;
  switch (edge) {
    case xlEdgeLeft: part.column2 = part.column1; break;
    case xlEdgeRight: part.column1 = part.column2; break;
    case xlEdgeTop: part.row2 = part.row1; break;
    case xlEdgeBottom: part.row1 = part.row2; break;
    case xlInsideVertical:
      if (area_.columns() == 1) return std::nullopt;
      --part.column2;
      break;
    case xlInsideHorizontal:
      if (area_.rows() == 1) return std::nullopt;
      --part.row2;
      break;
    default: objectModelError("Unable to get the Item property of the Borders class");
  }
  return part;
}

// ---------------------------------------------------------------- Interior

Variant InteriorObject::invoke(std::string_view member, automation::CallKind kind,
                               std::span<automation::Argument> args) {
  using Self = InteriorObject;
  static const auto table = automation::MemberTable<Self>().property(
      "Color",
      [](Self& i, Arguments&) {
        // Cells without an interior show white.
        return i.area_.common(
            [](const CellStyle& s) { return Variant(int32_t(swapRedBlue(s.fill.value_or(0xFFFFFF)))); });
      },
      [](Self& i, Arguments&, const Variant& v) {
        // Converted before change() runs, so a bad colour throws before a cell is touched.
        const uint32_t color = colorOf(v, "Interior");
        i.area_.change([&](CellStyle& s) { s.fill = color; });
      });
  return table.invoke(*this, member, kind, args);
}

// ---------------------------------------------------------------- Font

Variant FontObject::invoke(std::string_view member, automation::CallKind kind, std::span<automation::Argument> args) {
  using Self = FontObject;
  static const auto table =
      automation::MemberTable<Self>()
          .property(
              "Bold",
              [](Self& f, Arguments&) { return f.area_.common([](const CellStyle& s) { return Variant(s.bold); }); },
              [](Self& f, Arguments&, const Variant& v) {
                const bool bold = v.toBool();
                f.area_.change([&](CellStyle& s) { s.bold = bold; });
              })
          .property(
              "Size",
              [](Self& f, Arguments&) {
                return f.area_.common(
                    [](const CellStyle& s) { return Variant(s.fontSize.value_or(StandardFontSize)); });
              },
              [](Self& f, Arguments&, const Variant& v) {
                const double size = sizeOf(v, 1, 409, "Size", "Font");
                f.area_.change(
                    [&](CellStyle& s) { s.fontSize = size == StandardFontSize ? std::nullopt : std::optional(size); });
              });
  return table.invoke(*this, member, kind, args);
}

// ---------------------------------------------------------------- Borders

namespace {

// Must agree with edgeArea: an inside line belongs to the cell left of it or above it, hence right
// for xlInsideVertical and bottom for xlInsideHorizontal.
template <typename Style>  // CellStyle, or const CellStyle
auto& edgeOf(Style& style, int32_t edge) {
  switch (edge) {
    case xlEdgeLeft: return style.left;
    case xlEdgeTop: return style.top;
    case xlEdgeBottom:
    case xlInsideHorizontal: return style.bottom;
    default: return style.right;  // xlEdgeRight, xlInsideVertical
  }
}

}  // namespace

// An object made by Item stands for its one edge; the Borders collection itself stands for all
// six, so a property set on it reaches the outline and the inside lines.
std::vector<int32_t> BordersObject::edges() const {
  if (edge_) return {*edge_};
  return {xlEdgeLeft, xlEdgeTop, xlEdgeBottom, xlEdgeRight, xlInsideVertical, xlInsideHorizontal};
}

// Takes the common value of each edge's strip, then compares the strips. A strip that is mixed
// within itself gives Null, which makes the whole result Null.
Variant BordersObject::read(const std::function<Variant(const files::Border&)>& get) const {
  std::optional<Variant> result;
  for (const int32_t edge : edges()) {
    const auto part = area_.edgeArea(edge);
    // Edges the area does not have take no part, so a single cell is judged by its four sides
    // alone.
    if (!part) continue;
    const Variant value =
        FormattedArea(area_.weakState(), *part).common([&](const CellStyle& s) { return get(edgeOf(s, edge)); });
    if (result && *result != value) return Variant::null();
    result = value;
  }
  // Reached with no value when the one edge asked for does not exist, such as the inside lines of
  // a single cell; it then reads as a border never set.
  return result.value_or(get(files::Border{}));
}

// Each edge is a separate pass over its own strip. Edges that the area lacks are skipped silently,
// so setting the inside lines of a single cell changes nothing.
void BordersObject::write(const std::function<void(files::Border&)>& set) const {
  for (const int32_t edge : edges())
    if (const auto part = area_.edgeArea(edge))
      FormattedArea(area_.weakState(), *part).change([&](CellStyle& s) { set(edgeOf(s, edge)); });
}

Variant BordersObject::invoke(std::string_view member, automation::CallKind kind,
                              std::span<automation::Argument> args) {
  using Self = BordersObject;
  static const auto table =
      automation::MemberTable<Self>()
          .property(
              "LineStyle",
              [](Self& b, Arguments&) {
                return b.read([](const files::Border& border) {
                  return Variant(border.line == BorderLine::None     ? xlNone
                                 : border.line == BorderLine::Double ? xlDouble
                                                                     : xlContinuous);
                });
              },
              [](Self& b, Arguments&, const Variant& v) {
                const int32_t style = v.toInt32();
                if (style != xlNone && style != xlContinuous && style != xlDouble) cannotSet("LineStyle", "Border");
                b.write([&](files::Border& border) {
                  // xlNone resets the whole border, its colour included. xlContinuous keeps a
                  // weight that is already there: a medium line stays medium, while no line or a
                  // double one becomes thin.
                  if (style == xlNone)
                    border = {};
                  else if (style == xlDouble)
                    border.line = BorderLine::Double;
                  else if (border.line == BorderLine::None || border.line == BorderLine::Double)
                    border.line = BorderLine::Thin;
                });
              })
          .property(
              "Weight",
              [](Self& b, Arguments&) {
                return b.read([](const files::Border& border) {
                  // A double line has no entry in kWeights and reports xlThick; a missing line
                  // reports xlThin.
                  if (border.line == BorderLine::Double) return Variant(xlThick);
                  return Variant(numberOf(kWeights, border.line == BorderLine::None ? BorderLine::Thin : border.line));
                });
              },
              [](Self& b, Arguments&, const Variant& v) {
                const std::optional<BorderLine> line = settingOf(kWeights, v);
                if (!line) cannotSet("Weight", "Border");
                // Setting a weight also draws a line where there was none and turns a double line
                // into a single one; the colour stays.
                b.write([&](files::Border& border) { border.line = *line; });
              })
          .property(
              "Color",
              [](Self& b, Arguments&) {
                return b.read([](const files::Border& border) { return Variant(int32_t(swapRedBlue(border.color))); });
              },
              [](Self& b, Arguments&, const Variant& v) {
                const uint32_t color = colorOf(v, "Border");
                b.write([&](files::Border& border) {
                  // A colour needs a line to show on, so an edge without one gets a thin line.
                  if (border.line == BorderLine::None) border.line = BorderLine::Thin;
                  border.color = color;
                });
              })
          .property("Item", [](Self& b, Arguments& a) {
            const int32_t edge = a.int32(0);
            (void)b.area_.edgeArea(edge);  // 1004 for an index that names no edge
            // Keeps the whole area and narrows only the edge; the strip of cells is worked out at
            // each read or write.
            return Variant(std::make_shared<BordersObject>(b.area_, edge));
          });
  return table.invoke(*this, member, kind, args);
}

// ---------------------------------------------------------------- the range's own properties

Variant formatProperty(const FormattedArea& area, FormatProperty property) {
  const host::RangeRef& cells = area.area();
  switch (property) {
    case FormatProperty::HorizontalAlignment:
      return area.common([](const CellStyle& s) { return Variant(numberOf(kHorizontal, s.horizontal)); });
    case FormatProperty::VerticalAlignment:
      return area.common([](const CellStyle& s) { return Variant(numberOf(kVertical, s.vertical)); });
    case FormatProperty::WrapText: return area.common([](const CellStyle& s) { return Variant(s.wrapText); });
    case FormatProperty::NumberFormat:
      // An empty format in the style means General. The setter stores "General" as empty, so both
      // ways of having no special format compare equal.
      return area.common(
          [](const CellStyle& s) { return Variant(s.numberFormat.empty() ? std::string("General") : s.numberFormat); });
    case FormatProperty::RowHeight:
      // A row without a height of its own counts as the standard height, so it matches a row set
      // to exactly that number.
      return commonRows(area.sheet(), cells,
                        [&](uint32_t row) { return Variant(area.sheet().rowHeight(row).value_or(StandardRowHeight)); });
    case FormatProperty::UseStandardHeight:
      // True only for rows with no height of their own; a row explicitly set to the standard
      // height reads False.
      return commonRows(area.sheet(), cells, [&](uint32_t row) { return Variant(!area.sheet().rowHeight(row)); });
    case FormatProperty::ColumnWidth: {
      const host::Sheet& sheet = area.sheet();
      const Variant first(sheet.columnWidth(cells.column1).value_or(StandardColumnWidth));
      // Every column of the area is compared, as the shortcut of lastDistinctRow holds for rows
      // only.
      for (uint32_t column = cells.column1 + 1; column <= cells.column2; ++column)
        if (Variant(sheet.columnWidth(uint16_t(column)).value_or(StandardColumnWidth)) != first) return Variant::null();
      return first;
    }
  }
  return {};
}

void setFormatProperty(const FormattedArea& area, FormatProperty property, const Variant& value) {
  const host::RangeRef& cells = area.area();
  switch (property) {
    case FormatProperty::HorizontalAlignment: {
      const auto alignment = settingOf(kHorizontal, value);
      if (!alignment) cannotSet("HorizontalAlignment", "Range");
      area.change([&](CellStyle& s) { s.horizontal = *alignment; });
      return;
    }
    case FormatProperty::VerticalAlignment: {
      const auto alignment = settingOf(kVertical, value);
      if (!alignment) cannotSet("VerticalAlignment", "Range");
      area.change([&](CellStyle& s) { s.vertical = *alignment; });
      return;
    }
    case FormatProperty::WrapText: {
      const bool wrap = value.toBool();
      area.change([&](CellStyle& s) { s.wrapText = wrap; });
      return;
    }
    case FormatProperty::NumberFormat: {
      std::string format = value.toString();
      if (format == "General") format.clear();
      area.change([&](CellStyle& s) { s.numberFormat = format; });
      return;
    }
    case FormatProperty::RowHeight: {
      const double height = sizeOf(value, 0, 409, "RowHeight", "Range");
      // Unlike the reads, this goes through every row of the range, also those below the used
      // cells, since each one has to store its height. Zero is an accepted height.
      for (uint32_t row = cells.row1; row <= cells.row2; ++row) area.sheet().setRowHeight(row, height);
      return;
    }
    case FormatProperty::UseStandardHeight:
      // True removes the rows' own heights. False does nothing, as it names no height to use
      // instead.
      if (value.toBool())
        for (uint32_t row = cells.row1; row <= cells.row2; ++row) area.sheet().setRowHeight(row, std::nullopt);
      return;
    case FormatProperty::ColumnWidth: {
      const double width = sizeOf(value, 0, 255, "ColumnWidth", "Range");
      for (uint32_t column = cells.column1; column <= cells.column2; ++column)
        area.sheet().setColumnWidth(uint16_t(column), width);
      return;
    }
  }
}

}  // namespace vexa::excelserver
