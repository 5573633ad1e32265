// An automation object that passes every call on to the object it wraps and logs it, also the calls of the
// objects it hands out: "Member" for a get or a method, "Member=" for a put, with a first text argument in
// parentheses ("Range('[Book.xlsx]Sheet1'!B1)").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vexa/automation/dispatch.h>

namespace kestra::testing {

class RecordingDispatch : public vexa::automation::Dispatch {
 public:
  RecordingDispatch(std::shared_ptr<Dispatch> inner, std::vector<std::string>& log)
      : inner_(std::move(inner)), log_(log) {}

  vexa::automation::Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                                   std::span<vexa::automation::Argument> args) override {
    using vexa::automation::VariantType;
    std::string entry(member);
    const bool put = kind == vexa::automation::CallKind::PropertyPut;
    if (!put && !args.empty() && args[0].value.type() == VariantType::String)
      entry += "(" + args[0].value.toString() + ")";
    if (put) entry += "=";
    log_.push_back(entry);
    vexa::automation::Variant result = inner_->invoke(member, kind, args);
    if (result.type() == VariantType::Object && result.toObject())
      return vexa::automation::Variant(
          std::shared_ptr<Dispatch>(std::make_shared<RecordingDispatch>(result.toObject(), log_)));
    return result;
  }

 private:
  std::shared_ptr<Dispatch> inner_;
  std::vector<std::string>& log_;
};

}  // namespace kestra::testing
