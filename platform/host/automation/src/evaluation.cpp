/*
 * Turns text and client arguments into cells or values, always with a sheet as context. rangeOf()
 * resolves one or two corners through corner() and spans them, and evaluateIn() runs a formula and
 * hands its value to resultVariant(). Their failures differ: Range raises an error, while Evaluate
 * returns an error value.
 */
#include "evaluation.h"

#include <algorithm>

#include "range_object.h"
#include "value_conversion.h"

namespace vexa::excelserver {

using automation::Variant;

namespace {

std::shared_ptr<RangeObject> rangeObject(ExcelState& state, const host::RangeRef& area) {
  return std::make_shared<RangeObject>(state.weak_from_this(), area);
}

host::RangeRef corner(ExcelState& state, const Variant& cell, const host::Sheet& sheet) {
  if (cell.type() == automation::VariantType::Object) {
    const auto* range = dynamic_cast<const RangeObject*>(cell.toObject().get());
    // An object that isn't a Range can't name cells, so it is refused rather than read as text.
    if (!range) throw automation::AutomationError(automation::codes::TypeMismatch);
    return range->area();
  }
  const std::string text = cell.toString();
  const host::CellAddress context{sheet.id(), 0, 0};
  // Plain addresses are tried first; only text that isn't one goes through the evaluator.
  host::Value reference = state.host.parseReference(text, context);
  if (!reference.isReference()) {
    // A defined name, or any formula that gives a reference.
    try {
      reference = state.host.evaluate(text, context);
    } catch (const std::exception&) {
    }
  }
  // A failed evaluation was swallowed above and ends here too, as one error that shows the text.
  if (!reference.isReference() || reference.areas().empty()) objectModelError("Method 'Range' failed: " + text);
  return reference.areas().front();
}

}  // namespace

Variant resultVariant(ExcelState& state, const host::Value& value) {
  if (!value.isReference()) return toVariant(value);
  // A reference to no cells becomes #REF!, since a Range needs an area.
  if (value.areas().empty()) return cellError(host::ErrorCode::Ref);
  return Variant(rangeObject(state, value.areas().front()));
}

Variant evaluateIn(ExcelState& state, const std::string& text, const host::Sheet& sheet) {
  host::Value value;
  try {
    value = state.host.evaluate(text, {sheet.id(), 0, 0});
  } catch (const std::exception&) {
    return cellError(host::ErrorCode::Value);
  }
  return resultVariant(state, value);
}

std::shared_ptr<RangeObject> rangeOf(ExcelState& state, automation::Arguments& args, const host::Sheet& sheet) {
  args.expectCount(1, 2);
  host::RangeRef area = corner(state, args.required(0), sheet);
  if (args.has(1)) {
    const host::RangeRef other = corner(state, args.required(1), sheet);
    if (other.sheet != area.sheet) objectModelError("Method 'Range' failed: the cells are on different sheets.");
    // The corners may come in any order: C5 and A2 give rows 2 to 5 and columns A to C, hence
    // A2:C5.
    area.row1 = std::min(area.row1, other.row1);
    area.row2 = std::max(area.row2, other.row2);
    area.column1 = std::min(area.column1, other.column1);
    area.column2 = std::max(area.column2, other.column2);
  }
  return rangeObject(state, area);
}

}  // namespace vexa::excelserver
