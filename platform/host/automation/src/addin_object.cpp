/*
 * Presents one add-in file to automation clients, with its name, path and load state as
 * properties. No installed flag is kept here: reading Installed searches the add-in services'
 * current list, and writing it loads or unloads the file through them. Calls enter through invoke,
 * which hands them to a member table.
 */
#include "addin_object.h"

#include <algorithm>

#include "application_object.h"
#include "value_conversion.h"
#include "vexa/automation/member_table.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;

bool AddInObject::installed(ExcelState& state) const {
  // The loader finds a file without regard to the case of its name, as Windows does.
  const std::string name = automation::detail::memberKey(file_.filename().string());
  for (const auto& loaded : state.addins.loadedAddins()) {
    // The folder must match exactly; only the file name is folded, so Solver.xla matches
    // SOLVER.XLA in the same folder.
    if (loaded.parent_path() == file_.parent_path() &&
        automation::detail::memberKey(loaded.filename().string()) == name) {
      return true;
    }
  }
  return false;
}

void AddInObject::setInstalled(ExcelState& state, bool install) {
  // Setting the state it already has does nothing, so xlAutoOpen or xlAutoClose does not run
  // again.
  if (install == installed(state)) return;
  try {
    if (install)
      state.addins.loadAddin(file_);
    else
      state.addins.unloadAddin(file_);
  } catch (const std::exception& error) {
    objectModelError(error.what());
  }
}

Variant AddInObject::invoke(std::string_view member, automation::CallKind kind, std::span<automation::Argument> args) {
  using Self = AddInObject;
  // Built on the first call and shared by all add-in objects, so the handlers capture nothing and
  // take the object as an argument.
  static const auto table =
      automation::MemberTable<Self>()
          .property("Name", [](Self& a, Arguments&) { return Variant(a.file_.filename().string()); })
          .property("FullName", [](Self& a, Arguments&) { return Variant(a.file_.string()); })
          .property("Path", [](Self& a, Arguments&) { return Variant(a.file_.parent_path().string()); })
          .property(
              "Installed", [](Self& a, Arguments&) { return Variant(a.installed(*a.state())); },
              [](Self& a, Arguments&, const Variant& v) { a.setInstalled(*a.state(), v.toBool()); })
          .property("Application", [](Self& a, Arguments&) { return Variant(a.state()->application.lock()); });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vexa::excelserver
