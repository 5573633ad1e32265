// Reading the arguments of an Excel4 call.
#pragma once

#include <charconv>
#include <optional>
#include <span>
#include <string>

#include "application_state.h"
#include "text.h"
#include "xloper_values.h"

namespace vexa::xll {

// Gives the macro functions a typed view of one call's arguments. An index past the end and a
// missing argument both count as not given, and value() turns a given one into a host value, with
// the current sheet standing for single-sheet references. The number, boolean and text readers go
// through scalar(), so a reference is read down to one cell first, and unsuitable input yields a
// fallback or display text, not a failure. It keeps only a reference to the state and a span over
// the caller's pointers, so it must not outlive the call.
class CallArguments {
 public:
  CallArguments(ApplicationState& state, std::span<LPXLOPER> args) : state_(state), args_(args) {}

  size_t size() const { return args_.size(); }
  // Not bounds-checked, unlike the readers below: test size() or given() first.
  const XLOPER& operator[](size_t i) const { return *args_[i]; }
  // The argument is there and is not a missing argument.
  bool given(size_t i) const { return i < args_.size() && typeOf(*args_[i]) != xltypeMissing; }
  int type(size_t i) const { return given(i) ? typeOf(*args_[i]) : xltypeMissing; }

  host::Value value(size_t i) const {
    return given(i) ? fromXloper(*args_[i], state_.currentSheet()) : host::Value::missing();
  }
  // A reference's single value or a plain value.
  host::Value scalar(size_t i) const {
    host::Value v = value(i);
    if (!v.isReference()) return v;
    // Only the top-left cell of the first area counts: B2:C5 reads B2. A sheet id the host no
    // longer finds gives a reference error value.
    const host::RangeRef& a = v.areas().front();
    const host::Sheet* sheet = state_.host.sheetById(a.sheet);
    return sheet ? sheet->value(a.row1, uint16_t(a.column1)) : host::Value(host::ErrorCode::Ref);
  }
  double number(size_t i, double fallback) const {
    host::Value v = scalar(i);
    switch (v.type()) {
      case host::ValueType::Number: return v.number();
      case host::ValueType::Boolean: return v.boolean() ? 1 : 0;
      case host::ValueType::Text: {
        std::string_view t = trimBlanks(v.text());
        double d;
        auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), d);
        // The whole trimmed text must parse: "12" gives 12, while "12abc" gives the fallback.
        return error == std::errc() && end == t.data() + t.size() ? d : fallback;
      }
      default: return fallback;
    }
  }
  bool boolean(size_t i, bool fallback) const {
    host::Value v = scalar(i);
    switch (v.type()) {
      case host::ValueType::Boolean: return v.boolean();
      case host::ValueType::Number: return v.number() != 0;
      case host::ValueType::Text:
        if (equalsIgnoreCase(v.text(), "TRUE")) return true;
        if (equalsIgnoreCase(v.text(), "FALSE")) return false;
        // Digits in a text are not read as a truth value, so the text "1" gives the fallback
        // although the number 1 gives true.
        return fallback;
      default: return fallback;
    }
  }
  std::string text(size_t i) const {
    host::Value v = scalar(i);
    if (v.isText()) return std::string(v.text());
    // An argument not given and an empty cell both read as an empty string; a caller that must
    // tell them apart checks given().
    if (v.isMissing() || v.isEmpty()) return {};
    return host::displayText(v);
  }
  // The argument's first area when it is a reference.
  std::optional<host::RangeRef> reference(size_t i) const {
    int t = type(i);
    if (t != xltypeRef && t != xltypeSRef) return std::nullopt;
    host::Value v = value(i);
    if (!v.isReference()) return std::nullopt;
    return v.areas().front();
  }

 private:
  ApplicationState& state_;
  std::span<LPXLOPER> args_;
};

// "[Book]Sheet", as xlSheetNm and the macro functions name sheets.
inline std::string qualifiedSheetName(const host::Sheet& sheet) {
  return "[" + sheet.workbook().name() + "]" + sheet.name();
}

}  // namespace vexa::xll
