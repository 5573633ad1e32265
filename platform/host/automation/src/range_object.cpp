/*
 * Answers automation calls on a block of cells: its values, formulas, address, sub-ranges and
 * formatting. invoke finds the member in one table shared by the range objects and hands the call
 * to a handler. A range holds only its area, a kind and a weak reference to the state, so the
 * sheet is looked up again for each call that needs it. Navigation members return new ranges on
 * the same state, and formatting members work through a FormattedArea. Setting values or formulas
 * calls requireWritable before the first cell changes.
 */
#include "range_object.h"

#include <algorithm>
#include <cctype>

#include "application_object.h"
#include "range_format.h"
#include "value_conversion.h"
#include "worksheet_object.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::AutomationError;
using automation::Variant;
using automation::VariantType;

namespace {

// The notation setFormula uses to enter one formula in a whole block. It does not depend on the
// local syntax, and a relative reference in it reads the same in every cell.
constexpr host::FormulaSyntax EnglishR1C1{host::ReferenceStyle::R1C1, '.', ',', ',', ';'};

// Area bounds are zero-based and inclusive, so the last row is kRowCount - 1. An area covering the
// entire sheet passes both this test and wholeRows, and address() has to decide between them.
bool wholeColumns(const host::RangeRef& area) { return area.row1 == 0 && area.row2 == host::kRowCount - 1; }
bool wholeRows(const host::RangeRef& area) { return area.column1 == 0 && area.column2 == host::kColumnCount - 1; }

// A constant as the formula bar shows it; numbers with the decimal separator of the syntax.
std::string constantText(const host::Value& value, char decimalSeparator) {
  std::string text = host::displayText(value);
  if (value.isNumber() && decimalSeparator != '.') std::replace(text.begin(), text.end(), '.', decimalSeparator);
  return text;
}

// A column given as a number or as letters ("B", "iv"); 0 when the letters name no column.
int32_t columnNumber(const Variant& column) {
  // Numbers pass through unchecked, zero and negatives included; cell() and line() do the range
  // check against the sheet.
  if (column.type() != VariantType::String) return column.toInt32();
  const std::string letters = column.toString();
  int32_t number = 0;
  for (const char c : letters) {
    // The size test runs before the next multiplication, so a long string of letters ends here
    // instead of overflowing number. The cast is needed because isalpha is undefined for negative
    // char values.
    if (!std::isalpha(static_cast<unsigned char>(c)) || number > int32_t(host::kColumnCount)) return 0;
    // Letters are digits in base 26 running from 1 to 26, without a zero: "AB" gives 1, then 1 *
    // 26 + 2 = 28.
    number = number * 26 + (std::toupper(static_cast<unsigned char>(c)) - 'A' + 1);
  }
  return number;
}

// Takes a zero-based row and writes it one-based: row 4 becomes "$5", or "5" when relative.
std::string rowPart(uint32_t row, bool absolute) { return (absolute ? "$" : "") + std::to_string(row + 1); }
std::string columnPart(uint16_t column, bool absolute) { return (absolute ? "$" : "") + host::columnLetters(column); }

// One half of an R1C1 reference. With index 4, absolute gives "R5"; relative to origin 2 it gives
// "R[2]", and relative to origin 4 a bare "R". The parameters are signed 64-bit so that an index
// before the origin yields a negative offset, not a wrapped unsigned number.
std::string r1c1Part(char letter, int64_t index, bool absolute, int64_t origin) {
  if (absolute) return letter + std::to_string(index + 1);
  if (index == origin) return std::string(1, letter);
  return letter + ("[" + std::to_string(index - origin) + "]");
}

}  // namespace

// Finds the sheet by its id on each use, because a client can keep a range after its sheet is
// gone. Use the returned reference within the current call only.
host::Sheet& RangeObject::sheet(ExcelState& state) const {
  host::Sheet* sheet = state.host.sheetById(area_.sheet);
  if (!sheet) objectModelError("The range's sheet has been deleted or closed.");
  return *sheet;
}

// Passes on the weak reference, so an Interior, Font or Borders object that a client holds does
// not keep the state alive.
FormattedArea RangeObject::formatted() const { return FormattedArea(weakState(), area_); }

// Takes an area in sheet coordinates, not relative to this range. The kind falls back to Cells
// when the caller gives none.
std::shared_ptr<RangeObject> RangeObject::part(const host::RangeRef& area, Kind kind) const {
  return std::make_shared<RangeObject>(weakState(), area, kind);
}

// The position may lie outside the block: on a range starting at C3, cell(0, 1) is C2. Only
// leaving the sheet is an error.
std::shared_ptr<RangeObject> RangeObject::cell(int32_t row, int32_t column) const {
  // Widened to 64 bits before adding. In 32-bit unsigned arithmetic a position above the first row
  // would wrap to a huge number and the test for r < 0 could not work.
  const int64_t r = int64_t(area_.row1) + row - 1;
  const int64_t c = int64_t(area_.column1) + column - 1;
  if (r < 0 || r >= host::kRowCount || c < 0 || c >= host::kColumnCount) {
    objectModelError("Application-defined or object-defined error.");
  }
  return part({area_.sheet, uint32_t(r), uint32_t(r), uint16_t(c), uint16_t(c)});
}

// Moves along one dimension and keeps the extent of the other: row 2 of B2:D5 is B3:D3. As in
// cell(), the index may run past the block but not off the sheet.
std::shared_ptr<RangeObject> RangeObject::line(Kind kind, int32_t index) const {
  host::RangeRef area = area_;
  if (kind == Kind::Rows) {
    const int64_t r = int64_t(area_.row1) + index - 1;
    if (r < 0 || r >= host::kRowCount) objectModelError("Application-defined or object-defined error.");
    area.row1 = area.row2 = uint32_t(r);
  } else {
    const int64_t c = int64_t(area_.column1) + index - 1;
    if (c < 0 || c >= host::kColumnCount) objectModelError("Application-defined or object-defined error.");
    area.column1 = area.column2 = uint16_t(c);
  }
  return part(area, kind);
}

// Item(row[, column]) of a block; Item(n) of rows or columns is the n-th one, of cells the n-th cell
// counted along the rows.
std::shared_ptr<RangeObject> RangeObject::item(Arguments& args) const {
  args.expectCount(1, 2);
  // With two arguments the kind plays no part, and the result is a single cell even on Rows or
  // Columns.
  if (args.has(1)) return cell(args.int32(0), columnNumber(args.required(1)));
  const int32_t index = args.int32(0);
  if (kind_ != Kind::Cells) return line(kind_, index);
  // The division and remainder below count from zero and need a positive index.
  if (index < 1) objectModelError("Application-defined or object-defined error.");
  const int32_t columns = int32_t(area_.columns());
  // In a block three columns wide, index 5 gives 4 / 3 + 1 = row 2 and 4 % 3 + 1 = column 2. An
  // index beyond the last cell goes on in the rows below the block.
  return cell((index - 1) / columns + 1, (index - 1) % columns + 1);
}

// A single cell gives a plain value; anything larger gives a two-dimensional array, even when it
// is one row or one column.
Variant RangeObject::value() const {
  const auto state = this->state();
  const host::Sheet& sheet = this->sheet(*state);
  if (area_.isCell()) return toVariant(sheet.value(area_.row1, area_.column1));
  return toVariantArray(area_.rows(), area_.columns(), [&](uint32_t r, uint32_t c) {
    return toVariant(sheet.value(area_.row1 + r, uint16_t(area_.column1 + c)));
  });
}

void RangeObject::setValue(const Variant& value) {
  const auto state = this->state();
  host::Sheet& sheet = this->sheet(*state);
  state->requireWritable(area_);
  // The whole value is converted before the loop, so an unsuitable type is refused while the cells
  // are still unchanged.
  const host::Value values = toHostValue(value);
  // toHostValue turns a Range object into a reference, which cannot be stored as a cell's content.
  if (values.isReference()) throw AutomationError(automation::codes::TypeMismatch);
  try {
    // An array of one row is repeated down the block, and one of one column across it. Assigning
    // {1, 2, 3} to A1:D2 puts 1, 2, 3 in both rows and #N/A in D1 and D2.
    for (uint32_t r = 0; r < area_.rows(); ++r) {
      for (uint32_t c = 0; c < area_.columns(); ++c) {
        // An array fills the cells it covers; the cells beyond it read #N/A, as when Excel assigns one.
        host::Value v = !values.isArray()                            ? values
                        : r < values.rows() && c < values.columns()  ? values.at(r, c)
                        : values.rows() == 1 && c < values.columns() ? values.at(0, c)
                        : values.columns() == 1 && r < values.rows() ? values.at(r, 0)
                                                                     : host::Value(host::ErrorCode::NA);
        const uint32_t row = area_.row1 + r;
        const auto column = uint16_t(area_.column1 + c);
        // Text is entered as typed: "12" becomes a number, "=A1" a formula.
        if (v.isText())
          sheet.setFormula(row, column, v.text());
        else
          sheet.setValue(row, column, v);
      }
    }
  } catch (const host::FormulaError& error) {
    objectModelError(error.what());
  }
}

// Cells without a formula give their constant as text, so a client reads strings for numbers too.
// The local flag decides the syntax of formulas and the decimal separator of constants alike.
Variant RangeObject::formula(bool local) const {
  const auto state = this->state();
  const host::Sheet& sheet = this->sheet(*state);
  const host::FormulaSyntax syntax = local ? state->host.international().localSyntax() : host::FormulaSyntax{};
  auto text = [&](uint32_t row, uint16_t column) {
    if (sheet.hasFormula(row, column)) return Variant(sheet.formula(row, column, syntax));
    return Variant(constantText(sheet.value(row, column), syntax.decimalSeparator));
  };
  if (area_.isCell()) return text(area_.row1, area_.column1);
  return toVariantArray(area_.rows(), area_.columns(),
                        [&](uint32_t r, uint32_t c) { return text(area_.row1 + r, uint16_t(area_.column1 + c)); });
}

void RangeObject::setFormula(const Variant& value, bool local) {
  const auto state = this->state();
  host::Sheet& sheet = this->sheet(*state);
  state->requireWritable(area_);
  const host::FormulaSyntax syntax = local ? state->host.international().localSyntax() : host::FormulaSyntax{};
  try {
    // With an array each cell gets its own text, entered as it stands: references are not shifted
    // from cell to cell as they are for a single formula below.
    if (value.type() == VariantType::Array) {
      const host::Value texts = toHostValue(value);
      for (uint32_t r = 0; r < area_.rows(); ++r) {
        for (uint32_t c = 0; c < area_.columns(); ++c) {
          const bool inside = r < texts.rows() && c < texts.columns();
          const std::string text = inside ? host::displayText(texts.at(r, c)) : "#N/A";
          sheet.setFormula(area_.row1 + r, uint16_t(area_.column1 + c), text, syntax);
        }
      }
      return;
    }
    const std::string text = value.toString();
    if (area_.isCell()) {
      sheet.setFormula(area_.row1, area_.column1, text, syntax);
      return;
    }
    // One formula for a block: its references are relative to the top left cell and move with each cell.
    const bool isFormula = !text.empty() && text[0] == '=';
    // Converting to R1C1 relative to the top left cell lets the same text serve all cells. "=A1"
    // entered in B2:B3 becomes an offset of one row up and one column left, so B3 refers to A2.
    const std::string entered =
        isFormula ? state->host.convertFormula(text, {area_.sheet, area_.row1, area_.column1}, syntax, EnglishR1C1)
                  : text;
    for (uint32_t r = area_.row1; r <= area_.row2; ++r) {
      for (uint32_t c = area_.column1; c <= area_.column2; ++c) {
        // The syntax must match the text: a converted formula is in EnglishR1C1, while a constant
        // is still as the caller wrote it.
        sheet.setFormula(r, uint16_t(c), entered, isFormula ? EnglishR1C1 : syntax);
      }
    }
  } catch (const host::FormulaError& error) {
    objectModelError(error.what());
  }
}

// Address(RowAbsolute, ColumnAbsolute, ReferenceStyle, External, RelativeTo).
Variant RangeObject::address(Arguments& args) const {
  const auto state = this->state();
  // Called only for its check, so that a range whose sheet is gone raises an error instead of
  // giving an address.
  sheet(*state);
  // A flag left out counts as true, which makes the plain address absolute, such as "$C$3".
  const bool rowAbsolute = !args.has(0) || args.boolean(0);
  const bool columnAbsolute = !args.has(1) || args.boolean(1);
  const int32_t style = args.has(2) ? args.int32(2) : xlA1;
  const bool external = args.has(3) && args.boolean(3);
  // Starts as the first cell of the sheet. Only relative R1C1 parts use it: C3 without RelativeTo
  // is "R[2]C[2]".
  host::RangeRef origin{};
  if (args.has(4)) {
    const auto* relativeTo = dynamic_cast<const RangeObject*>(args.object(4).get());
    // The cast gives null for an object of another class as well as for an empty one.
    if (!relativeTo) throw AutomationError(automation::codes::TypeMismatch, {}, 4);
    origin = relativeTo->area();
  }
  // Writes one corner. Whole columns leave out the row and whole rows the column; an area that is
  // both is written as whole columns, since otherwise nothing would remain.
  auto end = [&](uint32_t row, uint16_t column) {
    std::string text;
    if (style == xlR1C1) {
      if (!wholeColumns(area_)) text += r1c1Part('R', row, rowAbsolute, origin.row1);
      if (!wholeRows(area_) || wholeColumns(area_)) text += r1c1Part('C', column, columnAbsolute, origin.column1);
    } else {
      if (!wholeRows(area_) || wholeColumns(area_)) text += columnPart(column, columnAbsolute);
      if (!wholeColumns(area_)) text += rowPart(row, rowAbsolute);
    }
    return text;
  };
  std::string text = end(area_.row1, area_.column1);
  // A whole row or column needs both ends even when it is just one, as in "$3:$3"; "$3" alone is
  // no reference.
  if (!area_.isCell() || wholeRows(area_) || wholeColumns(area_)) text += ":" + end(area_.row2, area_.column2);
  if (external) {
    // Only the part up to the last "!" is kept, so the A1 style asked for here does not affect the
    // result. If there were no "!", npos + 1 wraps to 0 and the prefix is empty.
    const std::string full = state->host.referenceText(area_, host::ReferenceStyle::A1, true);
    text = full.substr(0, full.rfind('!') + 1) + text;
  }
  return Variant(text);
}

Variant RangeObject::invoke(std::string_view member, automation::CallKind kind, std::span<automation::Argument> args) {
  using Self = RangeObject;
  // Built on the first call and then kept for the life of the program. Handlers must therefore
  // take the range as their parameter and capture nothing that belongs to one object.
  static const auto table = [] {
    auto members =
        automation::MemberTable<Self>()
            .property(
                "Value", [](Self& r, Arguments&) { return r.value(); },
                [](Self& r, Arguments&, const Variant& v) { r.setValue(v); })
            .property(
                "Formula", [](Self& r, Arguments&) { return r.formula(false); },
                [](Self& r, Arguments&, const Variant& v) { r.setFormula(v, false); })
            .property(
                "FormulaLocal", [](Self& r, Arguments&) { return r.formula(true); },
                [](Self& r, Arguments&, const Variant& v) { r.setFormula(v, true); })
            .method("Address", [](Self& r, Arguments& a) { return r.address(a); })
            .property("Count",
                      [](Self& r, Arguments&) {
                        // The kind decides what is counted: B2:D5 has 12 cells, 4 as Rows and 3 as
                        // Columns.
                        const uint32_t count = r.kind_ == Kind::Rows      ? r.area_.rows()
                                               : r.kind_ == Kind::Columns ? r.area_.columns()
                                                                          : r.area_.rows() * r.area_.columns();
                        return Variant(int32_t(count));
                      })
            .property("Row", [](Self& r, Arguments&) { return Variant(int32_t(r.area_.row1 + 1)); })
            .property("Column", [](Self& r, Arguments&) { return Variant(int32_t(r.area_.column1 + 1)); })
            .property("Rows",
                      [](Self& r, Arguments& a) {
                        if (a.has(0)) return Variant(r.line(Kind::Rows, a.int32(0)));
                        return Variant(r.part(r.area_, Kind::Rows));
                      })
            .property("Columns",
                      [](Self& r, Arguments& a) {
                        // Letters count from the first column of the range, not of the sheet:
                        // Columns("B") of C1:E5 is column D.
                        if (a.has(0)) return Variant(r.line(Kind::Columns, columnNumber(a.required(0))));
                        return Variant(r.part(r.area_, Kind::Columns));
                      })
            .property("Cells",
                      [](Self& r, Arguments& a) {
                        // Wrapping the same area again drops the Rows or Columns kind, so Count
                        // and Item of the result work in cells.
                        if (a.count() == 0) return Variant(r.part(r.area_));
                        return Variant(r.part(r.item(a)->area()));
                      })
            .property("Item", [](Self& r, Arguments& a) { return Variant(r.item(a)); })
            .property("EntireRow",
                      [](Self& r, Arguments&) {
                        // Widens a copy, leaving this range as it is. The Rows kind makes Count
                        // and Item of the result go by rows.
                        host::RangeRef rows = r.area_;
                        rows.column1 = 0;
                        rows.column2 = uint16_t(host::kColumnCount - 1);
                        return Variant(r.part(rows, Kind::Rows));
                      })
            .property(
                "Locked",
                [](Self& r, Arguments&) {
                  return r.formatted().common([](const files::CellStyle& s) { return Variant(s.locked); });
                },
                [](Self& r, Arguments&, const Variant& v) {
                  // Converted once, before any style is touched, so a value that is no boolean
                  // fails without a partial change.
                  const bool locked = v.toBool();
                  r.formatted().change([&](files::CellStyle& s) { s.locked = locked; });
                })
            .method("Select",
                    [](Self& r, Arguments&) {
                      const auto state = r.state();
                      state->select(r.sheet(*state), r.area_);
                      return Variant(true);
                    })
            .property("Worksheet",
                      [](Self& r, Arguments&) {
                        const auto state = r.state();
                        return Variant(state->worksheetObject(r.sheet(*state)));
                      })
            .property("Parent",
                      [](Self& r, Arguments&) {
                        const auto state = r.state();
                        return Variant(state->worksheetObject(r.sheet(*state)));
                      })
            .property("Application", [](Self& r, Arguments&) { return Variant(r.state()->application.lock()); })
            .property("Interior",
                      [](Self& r, Arguments&) { return Variant(std::make_shared<InteriorObject>(r.formatted())); })
            .property("Font", [](Self& r, Arguments&) { return Variant(std::make_shared<FontObject>(r.formatted())); })
            .property("Borders",
                      [](Self& r, Arguments& a) {
                        auto borders = std::make_shared<BordersObject>(r.formatted(), std::nullopt);
                        if (a.count() == 0) return Variant(borders);
                        // Borders(index) goes through the Item member of the object for all edges,
                        // so both ways of asking give the same result.
                        return automation::get(*borders, "Item", {a.required(0)});
                      })
            .method("ClearFormats", [](Self& r, Arguments&) {
              const auto state = r.state();
              r.sheet(*state).clearFormats(r.area_);
              return Variant(true);
            });
    // Adds the properties listed in kFormatProperties, so a new entry there needs no change here.
    // Each handler captures property by value because it outlives the loop.
    for (const auto& [name, property] : kFormatProperties)
      std::move(members).property(
          name, [property](Self& r, Arguments&) { return formatProperty(r.formatted(), property); },
          [property](Self& r, Arguments&, const Variant& v) { setFormatProperty(r.formatted(), property, v); });
    return members;
  }();
  return table.invoke(*this, member, kind, args);
}

}  // namespace vexa::excelserver
