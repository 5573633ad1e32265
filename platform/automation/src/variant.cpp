#include "vexa/automation/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "vexa/automation/dispatch.h"
#include "vexa/automation/errors.h"

namespace vexa::automation {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

[[noreturn]] void typeMismatch() { throw AutomationError(codes::TypeMismatch); }

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The whole text must be one number: "12x" stops short of the end and is a type mismatch, as are
// blank text and a number too large for a double. from_chars ignores the locale but refuses a
// leading plus sign, hence its removal.
double parseNumber(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) typeMismatch();
  return value;
}

// Rounds half to even, as automation does when a number becomes an integer, and checks the range.
template <class Integer>
Integer toInteger(double value) {
  const double rounded = std::nearbyint(value);  // the default rounding mode is to nearest, ties to even
  // 2.5 becomes 2 and 3.5 becomes 4; 32767.5 rounds to 32768 and overflows an Int16. The condition
  // is negated as a whole so that NaN, which fails both comparisons, is refused before the cast.
  if (!(rounded >= double(std::numeric_limits<Integer>::min()) &&
        rounded <= double(std::numeric_limits<Integer>::max()))) {
    throw AutomationError(codes::Overflow);
  }
  return Integer(rounded);
}

std::string formatDouble(double value) {
  // Up to 15 significant digits, as automation shows doubles, without the locale.
  char buffer[64];
  // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3. Large magnitudes turn to exponent
  // form, 1e15 as "1E+15" once the letter is raised below.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

std::string formatDate(DateValue date) {
  // Day 0 is 1899-12-30; civil date from days (Howard Hinnant's algorithm), then the time of day. Serials
  // outside the years 100 to 9999 show as numbers.
  if (!(date.serial >= -657434 && date.serial < 2958466)) return formatDouble(date.serial);
  const double days = std::floor(date.serial);
  long long seconds = std::llround((date.serial - days) * 86400.0);
  long long z = static_cast<long long>(days) - 25569 + 719468;  // 25569 = days from 1899-12-30 to 1970-01-01
  // Rounding to whole seconds can fill the day: serial 1.999999 gives 86399.9 seconds, which round
  // to 86400, so the date moves on to 1900-01-01 00:00:00 instead of showing hour 24.
  if (seconds == 86400) {
    seconds = 0;
    ++z;
  }
  // An era is 400 years, 146097 days. Years are counted from 1 March, so that the leap day comes
  // last, and January and February get their year back below. Serial 25569 gives z 719468, era 4,
  // day 135080 in it, year 369, day 306: 1970-01-01.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", year, month, day, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return buffer;
}

}  // namespace

Variant::Variant(std::shared_ptr<Dispatch> object) : value_(std::move(object)) {}
Variant::Variant(VariantArray array) : value_(std::make_shared<VariantArray>(std::move(array))) {}

Variant Variant::null() {
  Variant v;
  v.value_ = NullValue{};
  return v;
}

Variant Variant::error(int32_t code) {
  Variant v;
  v.value_ = ErrorValue{code};
  return v;
}

Variant Variant::missing() { return error(codes::ParameterNotFound); }

VariantType Variant::type() const {
  // Indexed by the position of the alternative held in value_, so the entries must stay in the
  // order in which the alternatives are declared.
  static constexpr VariantType types[] = {VariantType::Empty,  VariantType::Null,   VariantType::Int16,
                                          VariantType::Int32,  VariantType::Double, VariantType::Boolean,
                                          VariantType::String, VariantType::Date,   VariantType::Error,
                                          VariantType::Object, VariantType::Array};
  return types[value_.index()];
}

bool Variant::isMissing() const {
  const auto* error = std::get_if<ErrorValue>(&value_);
  return error && error->code == codes::ParameterNotFound;
}

// Text is numeric when parseNumber() accepts it, so "true" is not, although toBool() reads it.
// Empty counts, but empty text does not.
bool Variant::isNumeric() const {
  switch (type()) {
    case VariantType::Empty:
    case VariantType::Int16:
    case VariantType::Int32:
    case VariantType::Double:
    case VariantType::Boolean:
    case VariantType::Date: return true;
    case VariantType::String: {
      try {
        parseNumber(std::get<std::string>(value_));
        return true;
      } catch (const AutomationError&) {
        return false;
      }
    }
    default: return false;
  }
}

// True is -1, as usual in automation. Null, errors, objects and arrays have no number and end in
// the generic lambda, which must declare its return type because std::visit wants the same one
// from every lambda.
double Variant::toDouble() const {
  return std::visit(Overloaded{
                        [](std::monostate) { return 0.0; },
                        [](int16_t v) { return double(v); },
                        [](int32_t v) { return double(v); },
                        [](double v) { return v; },
                        [](bool v) { return v ? -1.0 : 0.0; },
                        [](const std::string& v) { return parseNumber(v); },
                        [](DateValue v) { return v.serial; },
                        [](const auto&) -> double { typeMismatch(); },
                    },
                    value_);
}

int32_t Variant::toInt32() const {
  if (const auto* v = std::get_if<int32_t>(&value_)) return *v;
  return toInteger<int32_t>(toDouble());
}

int16_t Variant::toInt16() const {
  if (const auto* v = std::get_if<int16_t>(&value_)) return *v;
  return toInteger<int16_t>(toDouble());
}

// Words are tried first, in any case and with blanks around them. Other text must be a number: "0"
// is false, "2" is true, and "yes" is a type mismatch.
bool Variant::toBool() const {
  if (const auto* text = std::get_if<std::string>(&value_)) {
    const std::string_view word = trimmed(*text);
    if (equalsIgnoringCase(word, "true")) return true;
    if (equalsIgnoringCase(word, "false")) return false;
  }
  if (const auto* v = std::get_if<bool>(&value_)) return *v;
  return toDouble() != 0;
}

std::string Variant::toString() const {
  return std::visit(Overloaded{
                        [](std::monostate) { return std::string(); },
                        [](int16_t v) { return std::to_string(v); },
                        [](int32_t v) { return std::to_string(v); },
                        [](double v) { return formatDouble(v); },
                        [](bool v) { return std::string(v ? "True" : "False"); },
                        [](const std::string& v) { return v; },
                        [](DateValue v) { return formatDate(v); },
                        [](ErrorValue v) {
                          // Application error values (such as a cell's #N/A) show their own number.
                          const bool application = (uint32_t(v.code) & 0xFFFF0000u) == 0x800A0000u;
                          // Code 0x800A07FA prints as "Error 2042", its low 16 bits; codes outside
                          // that range print in full as signed numbers.
                          return "Error " + std::to_string(application ? v.code & 0xFFFF : v.code);
                        },
                        [](const auto&) -> std::string { typeMismatch(); },
                    },
                    value_);
}

// A number, or text holding one, is taken as the day serial. Calendar text is not parsed, so a
// date printed by toString() as 1970-01-01 00:00:00 is a type mismatch here.
DateValue Variant::toDate() const {
  if (const auto* v = std::get_if<DateValue>(&value_)) return *v;
  return DateValue{toDouble()};
}

// Empty and Null both mean no object, so callers must expect a null pointer.
std::shared_ptr<Dispatch> Variant::toObject() const {
  if (const auto* v = std::get_if<std::shared_ptr<Dispatch>>(&value_)) return *v;
  if (isEmpty() || isNull()) return nullptr;
  typeMismatch();
}

int32_t Variant::errorCode() const {
  if (const auto* v = std::get_if<ErrorValue>(&value_)) return v->code;
  typeMismatch();
}

const VariantArray& Variant::array() const {
  if (const auto* v = std::get_if<std::shared_ptr<VariantArray>>(&value_)) return **v;
  typeMismatch();
}

VariantArray& Variant::array() {
  auto* v = std::get_if<std::shared_ptr<VariantArray>>(&value_);
  if (!v) typeMismatch();
  // Copy on write: a shared array is cloned before the caller may change it, so the other holders
  // keep the old elements. Merely reading through this overload clones too; the const one does
  // not.
  if (v->use_count() > 1) *v = std::make_shared<VariantArray>(**v);
  return **v;
}

// Types must match first: Int16 5 differs from Int32 5. Arrays compare by content, where the plain
// comparison at the end would compare pointers, as it does for objects.
bool operator==(const Variant& a, const Variant& b) {
  if (a.value_.index() != b.value_.index()) return false;
  if (const auto* array = std::get_if<std::shared_ptr<VariantArray>>(&a.value_)) {
    return **array == *std::get<std::shared_ptr<VariantArray>>(b.value_);
  }
  return a.value_ == b.value_;
}

VariantArray::VariantArray(std::vector<ArrayBound> bounds) : bounds_(std::move(bounds)) {
  std::size_t count = 1;
  for (const ArrayBound& bound : bounds_) {
    // Refuses negative counts, totals above the int32_t maximum and upper bounds beyond it.
    // Dividing instead of multiplying keeps the test itself from overflowing: 65536 by 65536 fails
    // because 65536 exceeds 2147483647 / 65536 = 32767.
    if (bound.count < 0 ||
        (bound.count > 0 && count > std::numeric_limits<int32_t>::max() / std::size_t(bound.count)) ||
        int64_t(bound.lowerBound) + bound.count - 1 > std::numeric_limits<int32_t>::max()) {
      throw AutomationError(codes::InvalidArgument, "Invalid array bounds.");
    }
    count *= std::size_t(bound.count);
  }
  // Without dimensions the product is still 1, yet the array gets no elements.
  elements_.resize(bounds_.empty() ? 0 : count);
}

VariantArray VariantArray::vector(std::vector<Variant> values, int32_t lowerBound) {
  const auto count = int32_t(values.size());
  return fromElements({{lowerBound, count}}, std::move(values));
}

VariantArray VariantArray::fromElements(std::vector<ArrayBound> bounds, std::vector<Variant> elements) {
  VariantArray array(std::move(bounds));
  if (array.elements_.size() != elements.size()) {
    throw AutomationError(codes::InvalidArgument, "The element count does not match the array bounds.");
  }
  array.elements_ = std::move(elements);
  return array;
}

int32_t VariantArray::lowerBound(std::size_t dimension) const {
  if (dimension >= bounds_.size()) throw AutomationError(codes::BadIndex);
  return bounds_[dimension].lowerBound;
}

int32_t VariantArray::upperBound(std::size_t dimension) const {
  if (dimension >= bounds_.size()) throw AutomationError(codes::BadIndex);
  return bounds_[dimension].lowerBound + bounds_[dimension].count - 1;
}

// The first index runs fastest. With dimensions 1 to 2 and 1 to 3, indexes (2, 3) give 1 * 1 + 2 *
// 2 = 5, the last of six elements. The subtraction is done in 64 bits so that extreme indexes
// cannot wrap.
std::size_t VariantArray::offset(std::span<const int32_t> indexes) const {
  if (indexes.size() != bounds_.size()) throw AutomationError(codes::BadIndex);
  std::size_t offset = 0;
  std::size_t stride = 1;
  for (std::size_t d = 0; d < bounds_.size(); ++d) {
    const int64_t position = int64_t(indexes[d]) - bounds_[d].lowerBound;
    if (position < 0 || position >= bounds_[d].count) throw AutomationError(codes::BadIndex);
    offset += std::size_t(position) * stride;
    stride *= std::size_t(bounds_[d].count);
  }
  return offset;
}

const Variant& VariantArray::at(std::initializer_list<int32_t> indexes) const {
  return elements_[offset({indexes.begin(), indexes.size()})];
}

Variant& VariantArray::at(std::initializer_list<int32_t> indexes) {
  return elements_[offset({indexes.begin(), indexes.size()})];
}

}  // namespace vexa::automation
