// A spreadsheet's Application object that lets other work in while the model program waits for one of its answers.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <vexa/automation/objects.h>

namespace vxkmodel::testing {

// Runs `during` once, when it is first asked for `member` (with a first argument that holds `trigger`, unless that
// is empty), as if it came in while the program waited for that answer.
class SpreadsheetAnsweringLater : public vexa::automation::Dispatch {
 public:
  SpreadsheetAnsweringLater(std::shared_ptr<vexa::automation::Dispatch> inner, std::string member,
                            std::string trigger = {})
      : inner_(std::move(inner)), member_(std::move(member)), trigger_(std::move(trigger)) {}
  vexa::automation::Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                                   std::span<vexa::automation::Argument> args) override {
    if (member == member_ && during &&
        (trigger_.empty() || (!args.empty() && args[0].value.toString().find(trigger_) != std::string::npos)))
      std::exchange(during, {})();
    return inner_->invoke(member, kind, args);
  }
  std::function<void()> during;

 private:
  std::shared_ptr<vexa::automation::Dispatch> inner_;
  std::string member_, trigger_;
};

}  // namespace vxkmodel::testing
