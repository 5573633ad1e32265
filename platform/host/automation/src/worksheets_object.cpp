/*
 * Presents the sheets of one workbook as a collection, with or without macro sheets depending on a
 * flag fixed at construction. Item and Count share members(), which checks that the workbook is
 * open before listing, so positions and the count agree. Add works on the workbook directly and
 * then activates the new sheet.
 */
#include "worksheets_object.h"

#include "application_object.h"
#include "collection_item.h"
#include "value_conversion.h"
#include "workbook_object.h"
#include "worksheet_object.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;

host::Workbook& WorksheetsObject::workbook(ExcelState& state) const {
  if (!state.isOpen(workbook_)) objectModelError("The workbook has been closed.");
  return *workbook_;
}

// Keeps the workbook's order. With the flag off, a macro sheet is skipped and later sheets move
// up: for worksheet, macro sheet, worksheet, Item(2) is the third sheet.
std::vector<host::Sheet*> WorksheetsObject::members(ExcelState& state) const {
  std::vector<host::Sheet*> sheets;
  for (host::Sheet* sheet : workbook(state).sheets()) {
    if (withMacroSheets_ || sheet->kind() == host::SheetKind::Worksheet) sheets.push_back(sheet);
  }
  return sheets;
}

Variant WorksheetsObject::item(const Variant& index) const {
  const auto state = this->state();
  host::Sheet* sheet = collectionItem(members(*state), index, [](const host::Sheet& s) { return s.name(); });
  return Variant(state->worksheetObject(*sheet));
}

// Add(Before, After, Count, Type): new sheets "SheetN" after the last one; the last one added becomes
// active and is returned.
Variant WorksheetsObject::add(Arguments& args) const {
  const auto state = this->state();
  host::Workbook& book = workbook(*state);
  const int32_t count = args.has(2) ? args.int32(2) : 1;
  // The lower bound also guarantees that the loop runs at least once, so added is not null when it
  // is dereferenced below.
  if (count < 1 || count > 255) objectModelError("Method 'Add' of object 'Sheets' failed.");
  host::Sheet* added = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    // Starts at 1 for each new sheet, so gaps are filled: with Sheet1 and Sheet3 present, two
    // additions give Sheet2 and then Sheet4.
    int number = 1;
    while (book.sheet("Sheet" + std::to_string(number))) ++number;
    added = &book.addSheet("Sheet" + std::to_string(number));
  }
  state->activate(*added);
  return Variant(state->worksheetObject(*added));
}

Variant WorksheetsObject::invoke(std::string_view member, automation::CallKind kind,
                                 std::span<automation::Argument> args) {
  using Self = WorksheetsObject;
  static const auto table =
      automation::MemberTable<Self>()
          .property("Count", [](Self& w, Arguments&) { return Variant(int32_t(w.members(*w.state()).size())); })
          .property("Item", [](Self& w, Arguments& a) { return w.item(a.required(0)); })
          .method("Add", [](Self& w, Arguments& a) { return w.add(a); })
          .property("Parent",
                    [](Self& w, Arguments&) {
                      const auto state = w.state();
                      return Variant(state->workbookObject(w.workbook(*state)));
                    })
          .property("Application", [](Self& w, Arguments&) { return Variant(w.state()->application.lock()); });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vexa::excelserver
