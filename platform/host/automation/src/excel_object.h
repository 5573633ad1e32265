// The base of the object model's classes other than Application: they reach the shared state weakly, so
// an object a client still holds after the Application has gone answers with an error, never a crash.
#pragma once

#include <memory>

#include "excel_state.h"
#include "vexa/automation/dispatch.h"
#include "vexa/automation/errors.h"
#include "vexa/automation/member_table.h"

namespace vexa::excelserver {

class ExcelObject : public automation::Dispatch {
 protected:
  explicit ExcelObject(std::weak_ptr<ExcelState> state) : state_(std::move(state)) {}

  std::shared_ptr<ExcelState> state() const {
    auto state = state_.lock();
    if (!state) throw automation::AutomationError(automation::codes::Disconnected);
    return state;
  }
  const std::weak_ptr<ExcelState>& weakState() const { return state_; }

 private:
  std::weak_ptr<ExcelState> state_;
};

}  // namespace vexa::excelserver
