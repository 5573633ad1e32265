/*
 * Implements the parts of Value that live on the heap, and the mapping between error codes and
 * their texts and numbers. Texts, arrays and references each have their own block type, and the
 * type tag set beside the block pointer tells which one it is. Accessors and the destruction code
 * cast by that tag without checking it, so a caller must test the type before reading.
 */
#include "vexa/host/value.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <utility>

#include "text_util.h"

namespace vexa::host {

namespace {

struct TextData : SharedBlock {
  std::string text;
};

struct ArrayData : SharedBlock {
  uint32_t rows = 0, columns = 0;
  std::vector<Value> values;
};

struct ReferenceData : SharedBlock {
  std::vector<RangeRef> areas;
};

// Indexed by ErrorCode's numeric value, as is the table in errorNumber; the order of the enum and
// of both tables must stay the same.
constexpr std::array<std::string_view, 7> kErrorTexts = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                         "#NAME?", "#NUM!",   "#N/A"};

}  // namespace

std::string_view errorText(ErrorCode error) { return kErrorTexts[size_t(error)]; }

// Shares its index with errorText: the entry at index 1 pairs "#DIV/0!" with 7.
int errorNumber(ErrorCode error) {
  static constexpr std::array<int, 7> numbers = {0, 7, 15, 23, 29, 36, 42};
  return numbers[size_t(error)];
}

// Needs the whole text to match, ignoring case; `error` is left untouched when nothing does.
bool parseErrorText(std::string_view text, ErrorCode& error) {
  for (size_t i = 0; i < kErrorTexts.size(); ++i) {
    if (equalsIgnoreCase(text, kErrorTexts[i])) {
      error = ErrorCode(i);
      return true;
    }
  }
  return false;
}

Value::Value(std::string_view text) : type_(ValueType::Text) {
  auto* block = new TextData;
  block->text.assign(text);
  payload_.block = block;
}

Value Value::array(uint32_t rows, uint32_t columns, std::vector<Value> values) {
  // Values are stored row by row, so 2 rows of 3 columns need exactly 6. Widening to size_t first
  // keeps the product from wrapping at 32 bits.
  assert(values.size() == size_t(rows) * columns);
  auto* block = new ArrayData;
  block->rows = rows;
  block->columns = columns;
  block->values = std::move(values);
  Value v;
  v.type_ = ValueType::Array;
  v.payload_.block = block;
  return v;
}

Value Value::reference(const RangeRef& area) { return reference(std::vector<RangeRef>{area}); }

Value Value::reference(std::vector<RangeRef> areas) {
  auto* block = new ReferenceData;
  block->areas = std::move(areas);
  Value v;
  v.type_ = ValueType::Reference;
  v.payload_.block = block;
  return v;
}

// Deletes the block without looking at whether another Value holds it, so it may run only for the
// last holder. The cast to the concrete type is what gets the string or vector inside destroyed;
// other types own no block.
void Value::destroy() {
  switch (type_) {
    case ValueType::Text: delete static_cast<TextData*>(payload_.block); break;
    case ValueType::Array: delete static_cast<ArrayData*>(payload_.block); break;
    case ValueType::Reference: delete static_cast<ReferenceData*>(payload_.block); break;
    default: break;
  }
}

// The view points into the block, so it must not be used after the block is freed.
std::string_view Value::text() const { return static_cast<const TextData*>(payload_.block)->text; }
uint32_t Value::rows() const { return static_cast<const ArrayData*>(payload_.block)->rows; }
uint32_t Value::columns() const { return static_cast<const ArrayData*>(payload_.block)->columns; }
const Value& Value::at(uint32_t row, uint32_t column) const {
  const auto* a = static_cast<const ArrayData*>(payload_.block);
  // Row-major and without a bounds check: row 1, column 2 of a 3-column array is element 1 * 3 + 2
  // = 5.
  return a->values[size_t(row) * a->columns + column];
}
const std::vector<Value>& Value::elements() const { return static_cast<const ArrayData*>(payload_.block)->values; }
const std::vector<RangeRef>& Value::areas() const { return static_cast<const ReferenceData*>(payload_.block)->areas; }

// Strict equality, unlike compareValues: types must match, so Empty differs from Missing and from
// 0, and texts are case-sensitive. Arrays compare their elements through this same operator.
bool Value::operator==(const Value& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case ValueType::Empty:
    case ValueType::Missing: return true;
    case ValueType::Number: return number() == other.number();
    case ValueType::Boolean: return boolean() == other.boolean();
    case ValueType::Error: return error() == other.error();
    case ValueType::Text: return text() == other.text();
    case ValueType::Array:
      return rows() == other.rows() && columns() == other.columns() && elements() == other.elements();
    case ValueType::Reference: return areas() == other.areas();
  }
  return false;
}

}  // namespace vexa::host
