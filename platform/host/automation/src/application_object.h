// Application: the root of the object model; it owns the state that the other objects share.
#pragma once

#include <memory>

#include "excel_state.h"
#include "vexa/automation/dispatch.h"
#include "vexa/automation/member_table.h"

namespace vexa::excelserver {

class ApplicationObject : public automation::Dispatch {
 public:
  explicit ApplicationObject(std::shared_ptr<ExcelState> state) : state_(std::move(state)) {}

  automation::Variant invoke(std::string_view member, automation::CallKind kind,
                             std::span<automation::Argument> args) override;

 private:
  automation::Variant run(automation::Arguments& args);
  void setVisible(bool visible);
  automation::Variant activeWorkbookSheets(const char* member, automation::Arguments& args);
  host::Sheet& activeSheet() { return state_->requireActiveSheet(); }

  std::shared_ptr<ExcelState> state_;
  // One of each collection, kept while the Application lives, so that a client that let go of it (a
  // script's single bus call) can still call it by its address.
  std::shared_ptr<automation::Dispatch> workbooks_;
  std::shared_ptr<automation::Dispatch> addins_;
};

}  // namespace vexa::excelserver
