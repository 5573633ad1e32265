/*
 * Carries out client calls on one open workbook. A call enters through invoke, which finds the
 * member in a static table; the handler locks the shared state, and workbook() turns the stored
 * pointer into a reference only after confirming that the book is still open. Sheets and names are
 * handed out as new collection objects, or as one item when the client passes an index. Failures
 * of the host or of a macro are turned into object model errors on the way out.
 */
#include "workbook_object.h"

#include <algorithm>

#include "application_object.h"
#include "names_object.h"
#include "value_conversion.h"
#include "window_object.h"
#include "worksheet_object.h"
#include "worksheets_object.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;

// Looks at the last extension only, in lower case: "Model.XLSM" is compared as ".xlsm". An empty
// path, as a workbook without a file has, and an extension not listed here both end at
// xlOpenXMLWorkbook.
int32_t fileFormat(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes of non-ASCII text can be where char is signed.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (extension == ".csv") return xlCSV;
  if (extension == ".ods") return xlOpenDocumentSpreadsheet;
  if (extension == ".xlsm") return xlOpenXMLWorkbookMacroEnabled;
  if (extension == ".xlam") return xlOpenXMLAddIn;
  if (extension == ".xla") return xlAddIn;
  if (extension == ".xls") return xlWorkbookNormal;
  return xlOpenXMLWorkbook;
}

// Must run before workbook_ is dereferenced: the pointer is not owned here and may dangle once the
// book is closed. isOpen receives the pointer itself.
host::Workbook& WorkbookObject::workbook(ExcelState& state) const {
  if (!state.isOpen(workbook_)) objectModelError("The workbook has been closed.");
  return *workbook_;
}

// Dereferences workbook_ without asking whether it is open, so callers go through workbook()
// first.
void WorkbookObject::save(ExcelState& state, const std::filesystem::path& path) const {
  // Only manual mode can leave stale results in the cells, so the extra calculation is limited to
  // it and to clients that kept calculateBeforeSave on.
  if (state.calculateBeforeSave && state.host.calculationMode() == host::CalculationMode::Manual) {
    state.host.calculate();
  }
  try {
    state.host.saveWorkbook(*workbook_, path);
  } catch (const std::exception& error) {
    objectModelError(error.what());
  }
}

// Close(SaveChanges, Filename, RouteWorkbook): saves only when SaveChanges is True, under Filename when
// given, else under the workbook's own file.
Variant WorkbookObject::close(Arguments& args) const {
  const auto state = this->state();
  host::Workbook& book = workbook(*state);
  if (args.has(0) && args.boolean(0)) {
    const std::filesystem::path path = args.has(1) ? std::filesystem::path(args.text(1)) : book.path();
    // A book that was never saved has an empty path, so without a Filename there is nowhere to
    // write; the error leaves it open.
    if (path.empty()) objectModelError("The workbook " + book.name() + " has no file yet: give Close a Filename.");
    // Saving comes before closing: if the save throws, closeWorkbook is not reached and the
    // changes remain in the open book.
    save(*state, path);
  }
  state->closeWorkbook(book);
  return Variant();
}

// RunAutoMacros(Which): runs the workbook's Auto_Open, Auto_Close, Auto_Activate or Auto_Deactivate macro
// when it has one.
Variant WorkbookObject::runAutoMacros(Arguments& args) const {
  static constexpr const char* macros[] = {"Auto_Open", "Auto_Close", "Auto_Activate", "Auto_Deactivate"};
  const auto state = this->state();
  host::Workbook& book = workbook(*state);
  const int32_t which = args.int32(0);
  // Guards the array access below, which maps 1 to 4 onto indexes 0 to 3.
  if (which < 1 || which > 4) objectModelError("Method 'RunAutoMacros' of object 'Workbook' failed.");
  try {
    // The bracketed book name picks this workbook's macro, as in "[Book1]Auto_Open". The result is
    // dropped, so an empty result for a macro that does not exist counts as success.
    state->addins.runMacro("[" + book.name() + "]" + macros[which - 1], {});
  } catch (const std::exception& error) {
    objectModelError(error.what());
  }
  return Variant();
}

Variant WorkbookObject::invoke(std::string_view member, automation::CallKind kind,
                               std::span<automation::Argument> args) {
  using Self = WorkbookObject;
  // Shared by Worksheets and Sheets. Without arguments the client gets the collection; with one,
  // the call is forwarded to the collection's Item, so Worksheets("Sheet2") and
  // Worksheets.Item("Sheet2") give the same sheet. Being static, it can be used in the table's
  // lambdas without a capture.
  static const auto sheets = [](Self& w, Arguments& a, bool withMacroSheets) {
    const auto state = w.state();
    auto collection = std::make_shared<WorksheetsObject>(w.weakState(), w.workbook(*state), withMacroSheets);
    if (a.count() == 0) return Variant(collection);
    return automation::get(*collection, "Item", {a.required(0)});
  };
  static const auto table =
      automation::MemberTable<Self>()
          .property("Name", [](Self& w, Arguments&) { return Variant(w.workbook(*w.state()).name()); })
          .property("FullName",
                    [](Self& w, Arguments&) {
                      const host::Workbook& book = w.workbook(*w.state());
                      return Variant(book.path().empty() ? book.name() : book.path().string());
                    })
          .property("Path",
                    [](Self& w, Arguments&) {
                      const host::Workbook& book = w.workbook(*w.state());
                      return Variant(book.path().empty() ? std::string() : book.path().parent_path().string());
                    })
          .property("FileFormat",
                    [](Self& w, Arguments&) { return Variant(fileFormat(w.workbook(*w.state()).path())); })
          .property("IsAddin", [](Self& w, Arguments&) { return Variant(w.workbook(*w.state()).isAddIn()); })
          .method("SaveCopyAs",
                  [](Self& w, Arguments& a) {
                    const auto state = w.state();
                    // Called for its check alone, since save() uses the pointer directly.
                    w.workbook(*state);
                    w.save(*state, a.text(0));
                    return Variant();
                  })
          .method("Close", [](Self& w, Arguments& a) { return w.close(a); })
          .method("RunAutoMacros", [](Self& w, Arguments& a) { return w.runAutoMacros(a); })
          .property("Worksheets", [](Self& w, Arguments& a) { return sheets(w, a, false); })
          .property("Sheets", [](Self& w, Arguments& a) { return sheets(w, a, true); })
          .property("Names",
                    [](Self& w, Arguments& a) {
                      const auto state = w.state();
                      auto names = std::make_shared<NamesObject>(w.weakState(), w.workbook(*state), std::string());
                      if (a.count() == 0) return Variant(names);
                      return automation::get(*names, "Item", {a.required(0)});
                    })
          .property("ActiveSheet",
                    [](Self& w, Arguments&) {
                      const auto state = w.state();
                      host::Sheet* sheet = state->activeSheet(w.workbook(*state));
                      // Without an active sheet the client receives an empty object reference, not
                      // an error.
                      return sheet ? Variant(state->worksheetObject(*sheet)) : Variant(std::shared_ptr<Dispatch>());
                    })
          .method("Activate",
                  [](Self& w, Arguments&) {
                    const auto state = w.state();
                    state->activate(w.workbook(*state));
                    return Variant();
                  })
          .property("Application", [](Self& w, Arguments&) { return Variant(w.state()->application.lock()); })
          .property("Parent", [](Self& w, Arguments&) { return Variant(w.state()->application.lock()); });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vexa::excelserver
