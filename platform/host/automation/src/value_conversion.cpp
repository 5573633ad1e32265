/*
 * Converts between cell values and automation variants in both directions, and raises the object
 * model's errors. Blocks are built or read element by element, row by row, with scalars handled by
 * one function each way. The two directions are not exact mirrors: dates come in as plain numbers,
 * and references are accepted but not handed out.
 */
#include "value_conversion.h"

#include "excel_constants.h"
#include "range_object.h"
#include "vexa/automation/errors.h"

namespace vexa::excelserver {

using automation::AutomationError;
using automation::Variant;
using automation::VariantArray;
using automation::VariantType;

// scalarHostValue subtracts the same base again to recognise the error, so the two must stay in
// step.
Variant cellError(host::ErrorCode error) { return Variant::error(CellErrorBase + host::errorNumber(error)); }

void objectModelError(std::string text) { throw AutomationError(ObjectModelError, std::move(text)); }

Variant toVariantArray(uint32_t rows, uint32_t columns, const std::function<Variant(uint32_t, uint32_t)>& element) {
  // Each dimension is given as lower bound and count. The callback gets zero-based positions while
  // the array is indexed from 1: element(0, 2) lands at (1, 3).
  VariantArray array({{1, int32_t(rows)}, {1, int32_t(columns)}});
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) array.at({int32_t(r + 1), int32_t(c + 1)}) = element(r, c);
  return Variant(std::move(array));
}

Variant toVariant(const host::Value& value) {
  switch (value.type()) {
    case host::ValueType::Number: return Variant(value.number());
    case host::ValueType::Boolean: return Variant(value.boolean());
    case host::ValueType::Error: return cellError(value.error());
    case host::ValueType::Text: return Variant(value.text());
    case host::ValueType::Array:
      return toVariantArray(value.rows(), value.columns(),
                            [&](uint32_t r, uint32_t c) { return toVariant(value.at(r, c)); });
    case host::ValueType::Empty:
    case host::ValueType::Missing:
    case host::ValueType::Reference: break;  // a reference is turned into a Range by the caller
  }
  // Empty, missing and reference values all end as an empty variant.
  return Variant();
}

namespace {

host::Value scalarHostValue(const Variant& value) {
  switch (value.type()) {
    case VariantType::Empty:
    case VariantType::Null: return host::Value();
    case VariantType::Int16:
    case VariantType::Int32:
    case VariantType::Double:
    case VariantType::Date: return host::Value(value.toDouble());
    case VariantType::Boolean: return host::Value(value.toBool());
    case VariantType::String: return host::Value(value.toString());
    case VariantType::Error: {
      const int32_t number = value.errorCode() - CellErrorBase;
      // Searches the codes from 0 up to NA, so it relies on NA being the highest ErrorCode; one
      // placed after it would be taken for a missing argument.
      for (int e = 0; e <= int(host::ErrorCode::NA); ++e) {
        if (host::errorNumber(host::ErrorCode(e)) == number) return host::Value(host::ErrorCode(e));
      }
      return host::Value::missing();  // an argument the caller left out
    }
    case VariantType::Object: {
      const auto* range = dynamic_cast<const RangeObject*>(value.toObject().get());
      // Also reached when the variant holds no object, since the cast of a null pointer is null.
      if (!range) throw AutomationError(automation::codes::TypeMismatch);
      return host::Value::reference(range->area());
    }
    // toHostValue takes arrays apart itself, so one arriving here is nested inside another and is
    // refused.
    case VariantType::Array: break;
  }
  throw AutomationError(automation::codes::TypeMismatch);
}

}  // namespace

host::Value toHostValue(const Variant& value) {
  if (value.type() != VariantType::Array) return scalarHostValue(value);
  const VariantArray& array = value.array();
  if (array.rank() == 0 || array.rank() > 2) throw AutomationError(automation::codes::TypeMismatch);
  // The last dimension always holds the columns; a one-dimensional array has no other and becomes
  // one row.
  const uint32_t rows = array.rank() == 2 ? uint32_t(array.bounds()[0].count) : 1;
  const uint32_t columns = uint32_t(array.bounds()[array.rank() - 1].count);
  // An array without elements is refused, so callers can rely on at least one row and one column.
  if (rows == 0 || columns == 0) throw AutomationError(automation::codes::TypeMismatch);
  std::vector<host::Value> values;
  // Widened first, so that the product is not computed in 32 bits.
  values.reserve(std::size_t(rows) * columns);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      // Arrays from clients may start at any index: with bounds 0 to 2, the positions 0, 1, 2 are
      // read, and with 1 to 3, the positions 1, 2, 3.
      const int32_t column = array.lowerBound(array.rank() - 1) + int32_t(c);
      const Variant& element =
          array.rank() == 2 ? array.at({array.lowerBound(0) + int32_t(r), column}) : array.at({column});
      host::Value v = scalarHostValue(element);
      // A Range is accepted only as the whole value, not as an element of an array.
      if (v.isReference()) throw AutomationError(automation::codes::TypeMismatch);
      values.push_back(std::move(v));
    }
  }
  return host::Value::array(rows, columns, std::move(values));
}

}  // namespace vexa::excelserver
