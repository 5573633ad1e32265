/*
 * Answers a client's calls on the root object by looking the member up in one table and running
 * its getter, setter or method against the shared state. Members that need a sheet go through
 * activeSheet(), which raises an error when there is none, while ActiveWorkbook, ActiveSheet and
 * ActiveWindow return an empty object instead. Settings are stored in the state or the host, and
 * some setters also pass the value on to the host window. The Application owns the state, and the
 * state refers back to it weakly, so the two don't keep each other alive.
 */
#include "application_object.h"

#include <vector>

#include "addins_object.h"
#include "evaluation.h"
#include "input_box.h"
#include "international.h"
#include "range_object.h"
#include "value_conversion.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/hostwindow/spreadsheet_window.h"
#include "vexa/xll/application.h"
#include "window_object.h"
#include "workbook_object.h"
#include "workbooks_object.h"
#include "worksheet_object.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Dispatch;
using automation::Variant;

namespace {

// Run takes the macro and up to 30 arguments.
constexpr std::size_t MaxRunArguments = 30;

// A collection, or its item when the caller gave an index (Workbooks("Book1"), AddIns(2)).
Variant collectionOrItem(std::shared_ptr<Dispatch> collection, Arguments& args) {
  // Without an index the collection itself is the answer. With one, the call is passed on as Item,
  // so AddIns(2) and AddIns.Item(2) take the same path and fail in the same way.
  if (args.count() == 0) return Variant(std::move(collection));
  return automation::get(*collection, "Item", {args.required(0)});
}

}  // namespace

// Run(Macro, Arg1 ... Arg30): the macro's result; what it leaves in its arguments reaches the caller's
// by-reference arguments.
Variant ApplicationObject::run(Arguments& args) {
  // The macro's name counts as an argument too, hence 1 to 31 in all.
  args.expectCount(1, MaxRunArguments + 1);
  const std::string macro = args.text(0);
  std::vector<host::Value> values;
  // Argument 0 is the macro, so argument i lands in values[i - 1]; the write-back below shifts by
  // one the other way.
  for (std::size_t i = 1; i < args.count(); ++i) values.push_back(toHostValue(args.out(i)));
  // A copy from before the call, since the macro may change the values in place and only a
  // comparison shows which ones it changed.
  const std::vector<host::Value> given = values;
  std::optional<host::Value> result;
  try {
    result = state_->addins.runMacro(macro, values);
  } catch (const std::exception& error) {
    // An exception from the macro becomes an object model error that names the macro, so the
    // client gets one kind of failure with the cause in its text.
    objectModelError("Error in the macro '" + macro + "': " + error.what());
  }
  // An empty result means that no macro was run under this name, which is reported differently
  // from a macro that ran and threw.
  if (!result) {
    objectModelError("Cannot run the macro '" + macro +
                     "'. The macro may not be available in this workbook or all macros may be disabled.");
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Untouched arguments are left alone, so their type on the caller's side isn't converted for
    // nothing. If Run("M", 1, 2) changes its second value to 5, then values[1] differs from
    // given[1] and argument 2 receives 5.
    if (!(values[i] == given[i])) args.out(i + 1) = resultVariant(*state_, values[i]);
  }
  return resultVariant(*state_, *result);
}

// Made visible, the host shows its window with the active sheet (where this process shows windows).
void ApplicationObject::setVisible(bool visible) {
  // Stored in either case, because the Visible property reads this flag where the process may not
  // show windows.
  state_->visible = visible;
  if (!visible) {
    hostwindow::hideWindow();
    return;
  }
  host::Workbook* book = state_->activeWorkbook();
  // With no workbook open the window is still shown, and gets a null sheet.
  hostwindow::showWindow(state_->host, book ? state_->activeSheet(*book) : nullptr);
}

// Worksheets or Sheets of the active workbook, or one of them.
Variant ApplicationObject::activeWorkbookSheets(const char* member, Arguments& args) {
  // Going through the active sheet makes the call fail with "No workbook is open." instead of
  // working on a null workbook.
  const auto book = state_->workbookObject(activeSheet().workbook());
  // The workbook's own member does the lookup, so an index means the same here as on the Workbook
  // object.
  if (args.count() == 0) return automation::get(*book, member);
  return automation::get(*book, member, {args.required(0)});
}

Variant ApplicationObject::invoke(std::string_view member, automation::CallKind kind,
                                  std::span<automation::Argument> args) {
  using Self = ApplicationObject;
  // Built once, on the first call, and shared by every Application. The handlers therefore capture
  // nothing and get the object they work on as their first parameter.
  static const auto table =
      automation::MemberTable<Self>()
          .property(
              "Visible",
              [](Self& a, Arguments&) {
                // Where the host shows its window, visible is whether it shows (the user may have closed it).
                return Variant(hostwindow::windowsAllowed() ? hostwindow::windowShown() : a.state_->visible);
              },
              [](Self& a, Arguments&, const Variant& v) { a.setVisible(v.toBool()); })
          .property("Workbooks",
                    [](Self& a, Arguments& args) {
                      // Created on first use and then kept, so repeated calls give the client the
                      // same collection object.
                      if (!a.workbooks_) a.workbooks_ = std::make_shared<WorkbooksObject>(a.state_);
                      return collectionOrItem(a.workbooks_, args);
                    })
          .property("AddIns",
                    [](Self& a, Arguments& args) {
                      if (!a.addins_) a.addins_ = std::make_shared<AddInsObject>(a.state_);
                      return collectionOrItem(a.addins_, args);
                    })
          .method("Run", [](Self& a, Arguments& args) { return a.run(args); })
          .property("Range",
                    [](Self& a, Arguments& args) { return Variant(rangeOf(*a.state_, args, a.activeSheet())); })
          // The cells selected on the active sheet.
          .property("Selection",
                    [](Self& a, Arguments&) {
                      // Raises an error when no workbook is open, unlike ActiveSheet, which
                      // returns an empty object.
                      host::Sheet& sheet = a.activeSheet();
                      return Variant(std::make_shared<RangeObject>(a.state_, a.state_->selection(sheet)));
                    })
          .method("InputBox", [](Self& a, Arguments& args) { return askWithInputBox(*a.state_, args); })
          .method("Evaluate",
                  [](Self& a, Arguments& args) {
                    const std::string text = args.text(0);
                    // The active sheet is the context of the formula, so a reference without a
                    // sheet name is resolved there.
                    return evaluateIn(*a.state_, text, a.activeSheet());
                  })
          .property("ActiveWorkbook",
                    [](Self& a, Arguments&) {
                      host::Workbook* book = a.state_->activeWorkbook();
                      // Having no active workbook is an ordinary answer here, not an error: the
                      // client receives an object variant that holds nothing.
                      return book ? Variant(a.state_->workbookObject(*book)) : Variant(std::shared_ptr<Dispatch>());
                    })
          .property("ActiveSheet",
                    [](Self& a, Arguments&) {
                      host::Workbook* book = a.state_->activeWorkbook();
                      // Two steps can come up empty, no active workbook or a workbook without
                      // sheets, and both lead to the empty object.
                      host::Sheet* sheet = book ? a.state_->activeSheet(*book) : nullptr;
                      return sheet ? Variant(a.state_->worksheetObject(*sheet)) : Variant(std::shared_ptr<Dispatch>());
                    })
          .property("ActiveWindow",
                    [](Self& a, Arguments&) {
                      host::Workbook* book = a.state_->activeWorkbook();
                      return book ? Variant(a.state_->windowObject(*book)) : Variant(std::shared_ptr<Dispatch>());
                    })
          .property("Worksheets", [](Self& a, Arguments& args) { return a.activeWorkbookSheets("Worksheets", args); })
          .property("Sheets", [](Self& a, Arguments& args) { return a.activeWorkbookSheets("Sheets", args); })
          .property(
              "WindowState", [](Self& a, Arguments&) { return Variant(a.state_->windowState); },
              [](Self& a, Arguments&, const Variant& v) {
                // The value passes the check before it is stored, and the window is then given the
                // stored number, so the property and the window are told the same.
                a.state_->windowState = checkedWindowState(v);
                hostwindow::setWindowState(a.state_->windowState);
              })
          .property(
              "Calculation",
              [](Self& a, Arguments&) {
                // The host's mode is read as one of two numbers: everything but manual is reported
                // as automatic.
                return Variant(a.state_->host.calculationMode() == host::CalculationMode::Manual
                                   ? xlCalculationManual
                                   : xlCalculationAutomatic);
              },
              [](Self& a, Arguments&, const Variant& v) {
                const int32_t mode = v.toInt32();
                if (mode == xlCalculationManual) {
                  a.state_->host.setCalculationMode(host::CalculationMode::Manual);
                } else if (mode == xlCalculationAutomatic || mode == xlCalculationSemiautomatic) {
                  a.state_->host.setCalculationMode(host::CalculationMode::Automatic);
                } else {
                  // Any other number, such as 0, is refused, and the host's mode stays as it was.
                  objectModelError("Unable to set the Calculation property: " + std::to_string(mode) +
                                   " is no calculation mode.");
                }
              })
          .method("Calculate",
                  [](Self& a, Arguments&) {
                    a.state_->host.calculate();
                    return Variant();
                  })
          .property(
              "DisplayAlerts", [](Self& a, Arguments&) { return Variant(a.state_->displayAlerts); },
              [](Self& a, Arguments&, const Variant& v) { a.state_->displayAlerts = v.toBool(); })
          .property(
              "ScreenUpdating", [](Self& a, Arguments&) { return Variant(a.state_->screenUpdating); },
              [](Self& a, Arguments&, const Variant& v) { a.state_->screenUpdating = v.toBool(); })
          .property(
              "Interactive", [](Self& a, Arguments&) { return Variant(a.state_->interactive); },
              [](Self& a, Arguments&, const Variant& v) {
                a.state_->interactive = v.toBool();
                // The state keeps the value for later reads; the window has to be told separately.
                hostwindow::setInteractive(a.state_->interactive);
              })
          .property(
              "CalculateBeforeSave", [](Self& a, Arguments&) { return Variant(a.state_->calculateBeforeSave); },
              [](Self& a, Arguments&, const Variant& v) { a.state_->calculateBeforeSave = v.toBool(); })
          .property(
              "StatusBar",
              [](Self& a, Arguments&) {
                // With no text set, the property reads False, the same value that a client writes
                // to hand the bar back. A client can therefore save the property and restore it
                // later.
                const auto& text = a.state_->host.statusBar();
                return text ? Variant(*text) : Variant(false);
              },
              [](Self& a, Arguments&, const Variant& v) {
                // False gives the status bar back to the host; any other value is shown as text.
                if (v.type() == automation::VariantType::Boolean && !v.toBool())
                  a.state_->host.setStatusBar(std::nullopt);
                else
                  a.state_->host.setStatusBar(v.toString());
              })
          .property(
              "International",
              [](Self& a, Arguments& args) { return internationalItem(a.state_->host.international(), args.int32(0)); })
          .property("Version",
                    [](Self&, Arguments&) { return Variant(std::to_string(xll::Application::kVersion) + ".0"); })
          .method("Quit",
                  [](Self& a, Arguments&) {
                    // The callback may be empty, and then Quit does nothing and still succeeds.
                    if (a.state_->quit) a.state_->quit();
                    return Variant();
                  })
          .property("Application", [](Self& a, Arguments&) { return Variant(a.shared_from_this()); })
          .property("Parent", [](Self& a, Arguments&) { return Variant(a.shared_from_this()); });
  return table.invoke(*this, member, kind, args);
}

// Builds the state first, since the Application takes shared ownership of it, and then links it
// back to the Application. Without that link the other objects' Application property would find
// nothing to return. The host and the add-in services are passed by reference.
std::shared_ptr<Dispatch> makeApplication(host::Host& host, AddinServices& addins, std::function<void()> quit) {
  auto state = std::make_shared<ExcelState>(host, addins, std::move(quit));
  auto application = std::make_shared<ApplicationObject>(state);
  state->application = application;
  return application;
}

}  // namespace vexa::excelserver
