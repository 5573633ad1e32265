// The automation value: empty, null, 16- and 32-bit integers, doubles, booleans, texts, dates, error values,
// object references and arrays (any rank, any lower bounds, elements of any kind). Conversions follow the
// automation rules callers expect: true is -1, empty is 0 or "", numbers round half to even into integers,
// texts parse as numbers without regard to the locale, and what cannot convert raises Type mismatch or
// Overflow.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vexa/automation/export.h"

namespace vexa::automation {

class Dispatch;
class VariantArray;

enum class VariantType : uint8_t { Empty, Null, Int16, Int32, Double, Boolean, String, Date, Error, Object, Array };

// A date is a day number as automation keeps it: days since 1899-12-30, the time as the fraction.
struct DateValue {
  double serial = 0;
  friend bool operator==(const DateValue&, const DateValue&) = default;
};

class VEXA_AUTOMATION_API Variant {
 public:
  Variant() = default;
  Variant(int16_t value) : value_(value) {}
  Variant(int32_t value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(bool value) : value_(value) {}
  Variant(const char* text) : value_(std::string(text)) {}
  Variant(std::string_view text) : value_(std::string(text)) {}
  Variant(std::string text) : value_(std::move(text)) {}
  Variant(DateValue date) : value_(date) {}
  Variant(std::shared_ptr<Dispatch> object);
  Variant(VariantArray array);

  static Variant null();
  static Variant error(int32_t code);
  // The value of an optional argument the caller left out (an error value with code ParameterNotFound).
  static Variant missing();

  VariantType type() const;
  bool isEmpty() const { return type() == VariantType::Empty; }
  bool isNull() const { return type() == VariantType::Null; }
  bool isMissing() const;
  bool isNumeric() const;

  // Conversions; they raise AutomationError (TypeMismatch, Overflow) where the value does not convert.
  int16_t toInt16() const;
  int32_t toInt32() const;
  double toDouble() const;
  bool toBool() const;
  std::string toString() const;
  DateValue toDate() const;
  // The object, or null for Empty and Null (an unset object variable); other values: TypeMismatch.
  std::shared_ptr<Dispatch> toObject() const;
  int32_t errorCode() const;          // TypeMismatch unless type() is Error
  const VariantArray& array() const;  // TypeMismatch unless type() is Array
  VariantArray& array();              // the same; unshares the elements first

  // Same kind and same value; arrays element by element, objects by identity.
  friend VEXA_AUTOMATION_API bool operator==(const Variant& a, const Variant& b);

 private:
  struct NullValue {
    friend bool operator==(NullValue, NullValue) { return true; }
  };
  struct ErrorValue {
    int32_t code;
    friend bool operator==(ErrorValue, ErrorValue) = default;
  };
  // Arrays are shared between copies until one of them is changed.
  std::variant<std::monostate, NullValue, int16_t, int32_t, double, bool, std::string, DateValue, ErrorValue,
               std::shared_ptr<Dispatch>, std::shared_ptr<VariantArray>>
      value_;
};

struct ArrayBound {
  int32_t lowerBound = 0;
  int32_t count = 0;
  friend bool operator==(const ArrayBound&, const ArrayBound&) = default;
};

// An array of variants with one bound per dimension. Elements are kept with the first index running fastest
// (so a 2-D array of rows and columns holds its first column first), as automation lays out arrays.
class VEXA_AUTOMATION_API VariantArray {
 public:
  VariantArray() = default;
  // Raises InvalidArgument when a count is negative or the element count overflows.
  explicit VariantArray(std::vector<ArrayBound> bounds);
  // A 1-D array of the values, indexed from lowerBound.
  static VariantArray vector(std::vector<Variant> values, int32_t lowerBound = 0);

  const std::vector<ArrayBound>& bounds() const { return bounds_; }
  std::size_t rank() const { return bounds_.size(); }
  // Bounds of a dimension (0-based here); BadIndex for a dimension the array does not have.
  int32_t lowerBound(std::size_t dimension) const;
  int32_t upperBound(std::size_t dimension) const;

  // One index per dimension, each within its bounds, else BadIndex.
  const Variant& at(std::initializer_list<int32_t> indexes) const;
  Variant& at(std::initializer_list<int32_t> indexes);

  std::span<const Variant> elements() const { return elements_; }
  std::span<Variant> elements() { return elements_; }
  // The array from its bounds and its elements (first index fastest); InvalidArgument when they disagree.
  static VariantArray fromElements(std::vector<ArrayBound> bounds, std::vector<Variant> elements);

  friend bool operator==(const VariantArray&, const VariantArray&) = default;

 private:
  std::size_t offset(std::span<const int32_t> indexes) const;

  std::vector<ArrayBound> bounds_;
  std::vector<Variant> elements_;
};

}  // namespace vexa::automation
