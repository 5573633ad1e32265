// The value of a cell or of an expression: a small tagged union. Numbers, booleans, errors and empty
// values live inline; texts, arrays and references are shared, reference-counted blocks that exist only
// where a formula makes them. The host is single-threaded (the spreadsheet's calculation thread), so the
// counts are plain integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/host/export.h"

namespace vexa::host {

// Excel's error values in the order of their codes (#NULL! = 0 ... #N/A = 7).
enum class ErrorCode : uint8_t { Null, Div0, Value, Ref, Name, Num, NA };

// "#NULL!", "#DIV/0!" ...
VEXA_HOST_API std::string_view errorText(ErrorCode error);
// The numbers the XLL interface uses for errors: 0, 7, 15, 23, 29, 36, 42.
VEXA_HOST_API int errorNumber(ErrorCode error);
// The error named by text such as "#N/A" (exact, case-insensitive); false when it names none.
VEXA_HOST_API bool parseErrorText(std::string_view text, ErrorCode& error);

// Excel's grid.
inline constexpr uint32_t kRowCount = 65536;
inline constexpr uint32_t kColumnCount = 256;

// A rectangle of cells on one sheet; rows and columns 0-based and inclusive. `sheet` is the host's
// sheet id (Host::sheetById).
struct RangeRef {
  uint32_t sheet = 0;
  uint32_t row1 = 0, row2 = 0;
  uint16_t column1 = 0, column2 = 0;

  uint32_t rows() const { return row2 - row1 + 1; }
  uint32_t columns() const { return uint32_t(column2) - column1 + 1; }
  bool isCell() const { return row1 == row2 && column1 == column2; }
  bool contains(uint32_t s, uint32_t row, uint32_t column) const {
    return s == sheet && row >= row1 && row <= row2 && column >= column1 && column <= column2;
  }
  bool operator==(const RangeRef&) const = default;
};

class Value;
// A value as the host shows it: numbers in General format with up to 15 significant digits, texts as they
// are, TRUE/FALSE, error texts, "" for empty.
VEXA_HOST_API std::string displayText(const Value& value);
// A text as a formula writes it: between double quotes, each double quote in it written twice.
VEXA_HOST_API std::string textLiteral(std::string_view text);
// A sheet's name as a reference writes it before its "!": between apostrophes (each one in it doubled) where
// it would not read as a name, e.g. "My Sheet" or "R1C1".
VEXA_HOST_API std::string sheetNameText(std::string_view sheet);

enum class ValueType : uint8_t { Empty, Number, Boolean, Error, Text, Array, Reference, Missing };

// The shared part of a text, array or reference value: its reference count first.
struct SharedBlock {
  uint32_t count = 1;
};

class VEXA_HOST_API Value {
 public:
  Value() : type_(ValueType::Empty) { payload_.number = 0; }
  Value(double number) : type_(ValueType::Number) { payload_.number = number; }
  Value(int number) : Value(double(number)) {}
  Value(bool boolean) : type_(ValueType::Boolean) {
    payload_.number = 0;
    payload_.boolean = boolean;
  }
  Value(ErrorCode error) : type_(ValueType::Error) {
    payload_.number = 0;
    payload_.error = error;
  }
  Value(std::string_view text);
  Value(const char* text) : Value(std::string_view(text)) {}
  Value(const std::string& text) : Value(std::string_view(text)) {}
  // An array of rows x columns values, row by row; the values must not be arrays or references.
  static Value array(uint32_t rows, uint32_t columns, std::vector<Value> values);
  // A reference to one or more areas (several for a union such as (A1:B2,D4)).
  static Value reference(const RangeRef& area);
  static Value reference(std::vector<RangeRef> areas);
  // An omitted function argument, as in =IF(A1,,2).
  static Value missing() {
    Value v;
    v.type_ = ValueType::Missing;
    return v;
  }

  Value(const Value& other) : type_(other.type_), payload_(other.payload_) { retain(); }
  Value(Value&& other) noexcept : type_(other.type_), payload_(other.payload_) { other.type_ = ValueType::Empty; }
  Value& operator=(const Value& other) {
    if (this != &other) {
      other.retain();
      release();
      type_ = other.type_;
      payload_ = other.payload_;
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      release();
      type_ = other.type_;
      payload_ = other.payload_;
      other.type_ = ValueType::Empty;
    }
    return *this;
  }
  ~Value() { release(); }

  ValueType type() const { return type_; }
  bool isEmpty() const { return type_ == ValueType::Empty; }
  bool isNumber() const { return type_ == ValueType::Number; }
  bool isBoolean() const { return type_ == ValueType::Boolean; }
  bool isError() const { return type_ == ValueType::Error; }
  bool isText() const { return type_ == ValueType::Text; }
  bool isArray() const { return type_ == ValueType::Array; }
  bool isReference() const { return type_ == ValueType::Reference; }
  bool isMissing() const { return type_ == ValueType::Missing; }

  double number() const { return payload_.number; }
  bool boolean() const { return payload_.boolean; }
  ErrorCode error() const { return payload_.error; }
  std::string_view text() const;
  // Arrays.
  uint32_t rows() const;
  uint32_t columns() const;
  const Value& at(uint32_t row, uint32_t column) const;
  const std::vector<Value>& elements() const;
  // References.
  const std::vector<RangeRef>& areas() const;

  // Replaces the value by a number (the evaluator's fast path).
  void setNumber(double number) {
    release();
    type_ = ValueType::Number;
    payload_.number = number;
  }

  // Same type and content (texts compared exactly); for tests and change checks.
  bool operator==(const Value& other) const;
  // A copy of `other`'s shared text, array or reference: the same content, known without reading it.
  bool sharesWith(const Value& other) const {
    return type_ == other.type_ && type_ >= ValueType::Text && type_ <= ValueType::Reference &&
           payload_.block == other.payload_.block;
  }

 private:
  void retain() const {
    if (type_ >= ValueType::Text && type_ <= ValueType::Reference) ++payload_.block->count;
  }
  void release() {
    if (type_ >= ValueType::Text && type_ <= ValueType::Reference && --payload_.block->count == 0) destroy();
  }
  void destroy();

  ValueType type_;
  union Payload {
    double number;
    bool boolean;
    ErrorCode error;
    SharedBlock* block;
  } payload_;
};

static_assert(sizeof(Value) == 16);

}  // namespace vexa::host
