/*
 * Handles client calls on one sheet, which it remembers by id and not by pointer. Handlers that
 * need the sheet call sheet(), which asks the host for that id again and raises an error when it
 * is gone, so an object held by a client outlives its sheet without dangling. Cells, ranges and
 * names are returned as further objects built on the same shared state.
 */
#include "worksheet_object.h"

#include <algorithm>

#include "application_object.h"
#include "evaluation.h"
#include "names_object.h"
#include "range_object.h"
#include "value_conversion.h"
#include "workbook_object.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;

// The returned reference is good only until the sheet is removed, so fetch it anew in each call.
host::Sheet& WorksheetObject::sheet(ExcelState& state) const {
  host::Sheet* sheet = state.host.sheetById(sheetId_);
  if (!sheet) objectModelError("The sheet has been deleted or its workbook closed.");
  return *sheet;
}

Variant WorksheetObject::invoke(std::string_view member, automation::CallKind kind,
                                std::span<automation::Argument> args) {
  using Self = WorksheetObject;
  static const auto table =
      automation::MemberTable<Self>()
          .property(
              "Name", [](Self& w, Arguments&) { return Variant(w.sheet(*w.state()).name()); },
              [](Self& w, Arguments&, const Variant& v) {
                host::Sheet& sheet = w.sheet(*w.state());
                try {
                  // The host decides whether a name is acceptable and throws if not, for instance
                  // when another sheet already has it; the client then sees an object model error.
                  sheet.workbook().renameSheet(sheet, v.toString());
                } catch (const std::exception& error) {
                  objectModelError(error.what());
                }
              })
          .method("Delete",
                  [](Self& w, Arguments&) {
                    const auto state = w.state();
                    host::Sheet& sheet = w.sheet(*state);
                    // Checked before anything is changed, so a refused Delete leaves the sheet and
                    // its cached object alone.
                    if (sheet.workbook().sheets().size() == 1) {
                      objectModelError("A workbook must contain at least one visible worksheet.");
                    }
                    // Has to come before removeSheet: afterwards the sheet reference is no longer
                    // usable, not even for its id.
                    state->forgetSheet(sheet.id());
                    sheet.workbook().removeSheet(sheet);
                    return Variant(true);
                  })
          .property(
              "Visible",
              [](Self& w, Arguments&) {
                // Only two answers are possible, so a sheet set to xlSheetVeryHidden reads back as
                // xlSheetHidden.
                return Variant(w.sheet(*w.state()).hidden() ? xlSheetHidden : xlSheetVisible);
              },
              [](Self& w, Arguments&, const Variant& v) {
                // True (-1) or xlSheetVisible shows it; False, xlSheetHidden and xlSheetVeryHidden hide it.
                const int32_t visible = v.toInt32();
                w.sheet(*w.state()).setHidden(visible == xlSheetHidden || visible == xlSheetVeryHidden);
              })
          .method("Evaluate",
                  [](Self& w, Arguments& a) {
                    const auto state = w.state();
                    // References without a sheet name are resolved against this sheet, whichever
                    // one is active.
                    return evaluateIn(*state, a.text(0), w.sheet(*state));
                  })
          .property("Range",
                    [](Self& w, Arguments& a) {
                      const auto state = w.state();
                      return Variant(rangeOf(*state, a, w.sheet(*state)));
                    })
          .property(
              "Cells",
              [](Self& w, Arguments& a) {
                const auto state = w.state();
                // Rows and columns are zero-based with both ends included, hence the count minus
                // one. The cast is needed because braces do not allow a narrowing conversion.
                const host::RangeRef all{w.sheet(*state).id(), 0, host::kRowCount - 1, 0,
                                         uint16_t(host::kColumnCount - 1)};
                auto cells = std::make_shared<RangeObject>(w.weakState(), all);
                if (a.count() == 0) return Variant(cells);
                // A missing column is passed on as a missing argument, so the range's Item can
                // tell Cells(5) from Cells(2, 3).
                return automation::get(*cells, "Item", {a.required(0), a.has(1) ? a.required(1) : Variant::missing()});
              })
          // The cells from the first to the last one used; A1 alone on an empty sheet.
          .property("UsedRange",
                    [](Self& w, Arguments&) {
                      const auto state = w.state();
                      const host::Sheet& sheet = w.sheet(*state);
                      // An empty sheet has no used range; the four zeros then stand for row 0,
                      // column 0, which is A1.
                      const host::RangeRef used = sheet.usedRange().value_or(host::RangeRef{sheet.id(), 0, 0, 0, 0});
                      return Variant(std::make_shared<RangeObject>(w.weakState(), used));
                    })
          .method("Activate",
                  [](Self& w, Arguments&) {
                    const auto state = w.state();
                    state->activate(w.sheet(*state));
                    return Variant();
                  })
          .method("Calculate",
                  [](Self& w, Arguments&) {
                    // Recalculates through the host as a whole; the work is not limited to this
                    // sheet.
                    w.state()->host.calculate();
                    return Variant();
                  })
          .method("Protect",
                  [](Self& w, Arguments& a) {
                    const auto state = w.state();
                    // Protecting again keeps the first password.
                    w.sheet(*state).protect(a.has(0) ? a.text(0) : std::string());
                    return Variant();
                  })
          .method("Unprotect",
                  [](Self& w, Arguments& a) {
                    const auto state = w.state();
                    // With no password given, an empty one is tried, matching what Protect stores
                    // in that case. A false result means that the protection stays on.
                    if (!w.sheet(*state).unprotect(a.has(0) ? a.text(0) : std::string())) {
                      objectModelError("The password you supplied is not correct.");
                    }
                    return Variant();
                  })
          .property("ProtectContents",
                    [](Self& w, Arguments&) {
                      const auto state = w.state();
                      return Variant(w.sheet(*state).protectedContents());
                    })
          .property("Names",
                    [](Self& w, Arguments& a) {
                      const auto state = w.state();
                      host::Sheet& sheet = w.sheet(*state);
                      // The sheet's name is passed as the scope, where the workbook's own Names
                      // passes an empty string.
                      auto names = std::make_shared<NamesObject>(w.weakState(), sheet.workbook(), sheet.name());
                      if (a.count() == 0) return Variant(names);
                      return automation::get(*names, "Item", {a.required(0)});
                    })
          .property("Index",
                    [](Self& w, Arguments&) {
                      const auto state = w.state();
                      const host::Sheet& sheet = w.sheet(*state);
                      const auto sheets = sheet.workbook().sheets();
                      // One-based position among all sheets of the book, macro sheets included, so
                      // it can differ from the position within Worksheets.
                      return Variant(int32_t(std::find(sheets.begin(), sheets.end(), &sheet) - sheets.begin() + 1));
                    })
          .property("Parent",
                    [](Self& w, Arguments&) {
                      const auto state = w.state();
                      return Variant(state->workbookObject(w.sheet(*state).workbook()));
                    })
          .property("Application", [](Self& w, Arguments&) { return Variant(w.state()->application.lock()); });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vexa::excelserver
