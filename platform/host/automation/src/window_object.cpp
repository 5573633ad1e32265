/*
 * Answers a client's calls on a workbook's window by looking the member name up in a static table
 * of lambdas. WindowState is a value kept in the object and passed on to the host window, while
 * Caption and Activate go through the workbook pointer and so first ask the shared state whether
 * that workbook is still open.
 */
#include "window_object.h"

#include "application_object.h"
#include "value_conversion.h"
#include "vexa/automation/member_table.h"
#include "vexa/hostwindow/spreadsheet_window.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;

// Converts before comparing, so text or other types go through toInt32 first. A value such as 3
// matches none of the three states and raises the error.
int32_t checkedWindowState(const Variant& value) {
  const int32_t state = value.toInt32();
  if (state != xlMaximized && state != xlMinimized && state != xlNormal) {
    objectModelError("Unable to set the WindowState property: " + std::to_string(state) + " is no window state.");
  }
  return state;
}

Variant WindowObject::invoke(std::string_view member, automation::CallKind kind, std::span<automation::Argument> args) {
  using Self = WindowObject;
  static const auto table =
      automation::MemberTable<Self>()
          .property(
              "WindowState", [](Self& w, Arguments&) { return Variant(w.windowState_); },
              [](Self& w, Arguments&, const Variant& v) {
                // The check throws on a bad value before the assignment, so the earlier state
                // stays in place and the host window is not touched.
                w.windowState_ = checkedWindowState(v);
                hostwindow::setWindowState(w.windowState_);
              })
          .property("Caption",
                    [](Self& w, Arguments&) {
                      const auto state = w.state();
                      if (!state->isOpen(w.workbook_)) objectModelError("The workbook has been closed.");
                      return Variant(w.workbook_->name());
                    })
          // The host's window events follow (focus moves to this window from the one that had it).
          .method("Activate",
                  [](Self& w, Arguments&) {
                    const auto state = w.state();
                    if (!state->isOpen(w.workbook_)) objectModelError("The workbook has been closed.");
                    state->addins.activateWindow(*w.workbook_);
                    if (host::Sheet* sheet = state->activeSheet(*w.workbook_)) state->activate(*sheet);
                    return Variant();
                  })
          .property("Application", [](Self& w, Arguments&) { return Variant(w.state()->application.lock()); });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vexa::excelserver
