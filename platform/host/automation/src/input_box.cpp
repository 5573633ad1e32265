#include "input_box.h"

#include <optional>
#include <string>

#include "range_object.h"
#include "value_conversion.h"
#include "vexa/win/message_box.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;

namespace {

constexpr int32_t kText = 2;
constexpr int32_t kReference = 8;

// A default given as a Range shows as its address: absolute, with its sheet when that is not the active one.
std::string defaultText(ExcelState& state, const Variant& value) {
  if (value.type() != automation::VariantType::Object) return value.toString();
  const auto* range = dynamic_cast<const RangeObject*>(value.toObject().get());
  if (!range) throw automation::AutomationError(automation::codes::TypeMismatch);
  const bool otherSheet = range->area().sheet != state.requireActiveSheet().id();
  return automation::call(*value.toObject(), "Address", {true, true, xlA1, otherSheet}).toString();
}

// The cells an answer names, read on the active sheet ("A1:A50", "=Data!$B$2:$B$9", "[Book1]Sheet1!C3").
std::optional<host::RangeRef> namedCells(ExcelState& state, std::string text) {
  if (text.starts_with('=')) text.erase(0, 1);
  const host::Value reference = state.host.parseReference(text, {state.requireActiveSheet().id(), 0, 0});
  if (!reference.isReference() || reference.areas().empty()) return std::nullopt;
  return reference.areas().front();
}

}  // namespace

Variant askWithInputBox(ExcelState& state, Arguments& args) {
  args.expectCount(1, 8);
  const std::string prompt = args.text(0);
  const std::string title = args.has(1) ? args.text(1) : "Input";
  const std::string offered = args.has(2) ? defaultText(state, args.required(2)) : std::string();
  const int32_t type = args.has(7) ? args.int32(7) : kText;
  if (type != kText && type != kReference)
    objectModelError("InputBox asks for text (Type 2) or a reference (Type 8) here, not Type " + std::to_string(type) +
                     ".");
  for (;;) {
    const std::string answer = win::inputBox(prompt, title, offered);
    if (answer.empty()) return Variant(false);
    if (type == kText) return Variant(answer);
    if (const auto cells = namedCells(state, answer))
      return Variant(std::make_shared<RangeObject>(state.weak_from_this(), *cells));
    win::messageBox("The reference is not valid.", title, win::MB_OK | win::MB_ICONEXCLAMATION);
    // A box nobody sees answers with its default: asking again would not end when that is the bad text.
    if (answer == offered) return Variant(false);
  }
}

}  // namespace vexa::excelserver
