/*
 * Serves the collection of open workbooks: counting, finding, opening, adding and closing them.
 * Each request works from a fresh list that members() builds from the host, so nothing is cached
 * here between calls. Open and Add make the resulting workbook active and return the object that
 * the shared state supplies for it.
 */
#include "workbooks_object.h"

#include "application_object.h"
#include "collection_item.h"
#include "value_conversion.h"
#include "workbook_object.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;

// The result is a separate vector, which lets Close walk it while the host's own list shrinks.
// Add-in workbooks are left out, so they are neither counted nor closed by it.
std::vector<host::Workbook*> WorkbooksObject::members(ExcelState& state) const {
  std::vector<host::Workbook*> books;
  for (host::Workbook* book : state.host.workbooks()) {
    if (!book->isAddIn()) books.push_back(book);
  }
  return books;
}

// Open(Filename, UpdateLinks, ReadOnly, Format, Password, WriteResPassword, IgnoreReadOnlyRecommended, Origin,
// Delimiter, Editable, Notify, Converter, AddToMru, Local, CorruptLoad): only the file name matters here.
// A workbook that is open already from the same file is returned as it is.
Variant WorkbooksObject::open(Arguments& args) const {
  const auto state = this->state();
  // Makes the path absolute and folds "." and "..", so "/data/x/../Model.xlsx" compares equal to
  // "/data/Model.xlsx". The folding is textual; symbolic links are not resolved.
  const std::filesystem::path path = std::filesystem::absolute(args.text(0)).lexically_normal();
  // The lookup is by file name alone, because two open books may not share a name. The full path
  // then decides between handing back the open book and refusing the request.
  if (host::Workbook* open = state->host.workbook(path.filename().string())) {
    if (open->path() != path) {
      objectModelError("A document with the name '" + open->name() +
                       "' is already open. You cannot open two documents with the same name, even if the documents "
                       "are in different folders.");
    }
    state->activate(*open);
    return Variant(state->workbookObject(*open));
  }
  host::Workbook* book = nullptr;
  try {
    book = &state->host.openWorkbook(path);
  } catch (const std::exception& error) {
    objectModelError(error.what());
  }
  state->activate(*book);
  return Variant(state->workbookObject(*book));
}

// Add(Template): a new workbook "BookN"; with xlWBATWorksheet it has one sheet.
Variant WorkbooksObject::add(Arguments& args) const {
  const auto state = this->state();
  int sheets = NewWorkbookSheets;
  if (args.has(0)) {
    // isNumeric is tested first so that a template given as text gets this message and is not
    // passed to the integer conversion.
    if (!args.required(0).isNumeric() || args.int32(0) != xlWBATWorksheet) {
      objectModelError("Method 'Add' of object 'Workbooks' failed: templates are not supported.");
    }
    sheets = 1;
  }
  std::string name;
  do {
    // The counter lives in the shared state and only goes up here, so a number is not reused after
    // its book closes: Book1 is followed by Book2. Names already taken, for instance by an opened
    // file, are skipped.
    name = "Book" + std::to_string(++state->newWorkbooks);
  } while (state->host.workbook(name));
  host::Workbook& book = state->host.addWorkbook(name);
  for (int i = 1; i <= sheets; ++i) book.addSheet("Sheet" + std::to_string(i));
  state->activate(book);
  return Variant(state->workbookObject(book));
}

Variant WorkbooksObject::invoke(std::string_view member, automation::CallKind kind,
                                std::span<automation::Argument> args) {
  using Self = WorkbooksObject;
  static const auto table =
      automation::MemberTable<Self>()
          .property("Count", [](Self& w, Arguments&) { return Variant(int32_t(w.members(*w.state()).size())); })
          .property("Item",
                    [](Self& w, Arguments& a) {
                      const auto state = w.state();
                      // Item takes a position or a name; a position counts within members(), hence
                      // without add-ins.
                      host::Workbook* book = collectionItem(w.members(*state), a.required(0),
                                                            [](const host::Workbook& b) { return b.name(); });
                      return Variant(state->workbookObject(*book));
                    })
          .method("Open", [](Self& w, Arguments& a) { return w.open(a); })
          .method("Add", [](Self& w, Arguments& a) { return w.add(a); })
          .method("Close",
                  [](Self& w, Arguments&) {
                    const auto state = w.state();
                    for (host::Workbook* book : w.members(*state)) state->closeWorkbook(*book);
                    return Variant();
                  })
          .property("Application", [](Self& w, Arguments&) { return Variant(w.state()->application.lock()); })
          .property("Parent", [](Self& w, Arguments&) { return Variant(w.state()->application.lock()); });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vexa::excelserver
