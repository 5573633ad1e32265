/*
 * Serves a client's calls on the add-in list, looking each member up by name in one table. The
 * entries live in the shared state, not in this object. Count and Item first merge in the files
 * that the add-in services report as loaded, while Add puts its file on the list directly; both
 * ways lead through entry(), which keeps one entry per path.
 */
#include "addins_object.h"

#include "addin_object.h"
#include "application_object.h"
#include "collection_item.h"
#include "value_conversion.h"

namespace vexa::excelserver {

using automation::Arguments;
using automation::Variant;

std::shared_ptr<AddInObject> AddInsObject::entry(ExcelState& state, const std::filesystem::path& file) const {
  for (const auto& addin : state.addinList()) {
    // The whole path is compared, so callers must spell a file the same way each time to get the
    // same entry back.
    if (addin->file() == file) return addin;
  }
  state.addinList().push_back(std::make_shared<AddInObject>(weakState(), file));
  return state.addinList().back();
}

std::vector<AddInObject*> AddInsObject::members(ExcelState& state) const {
  // Called for its side effect: a loaded file not yet listed is appended, and entries already
  // there keep their positions.
  for (const auto& file : state.addins.loadedAddins()) entry(state, file);
  std::vector<AddInObject*> members;
  // The raw pointers stay valid because the list in the state goes on owning the entries.
  for (const auto& addin : state.addinList()) members.push_back(addin.get());
  return members;
}

Variant AddInsObject::invoke(std::string_view member, automation::CallKind kind, std::span<automation::Argument> args) {
  using Self = AddInsObject;
  static const auto table =
      automation::MemberTable<Self>()
          .property("Count", [](Self& a, Arguments&) { return Variant(int32_t(a.members(*a.state()).size())); })
          .property("Item",
                    [](Self& a, Arguments& args) {
                      const auto state = a.state();
                      AddInObject* addin =
                          collectionItem(a.members(*state), args.required(0),
                                         [](const AddInObject& x) { return x.file().filename().string(); });
                      return Variant(addin->shared_from_this());
                    })
          // Add(Filename, CopyFile): puts the file on the list (not yet installed) and returns its entry.
          .method("Add",
                  [](Self& a, Arguments& args) {
                    const auto state = a.state();
                    // Made absolute and normalized because entry() compares paths: "x/../a.xll"
                    // and "a.xll" must find one entry.
                    const std::filesystem::path file = std::filesystem::absolute(args.text(0)).lexically_normal();
                    if (!std::filesystem::is_regular_file(file)) {
                      objectModelError("Add method of AddIns class failed: " + file.string() + " was not found.");
                    }
                    return Variant(a.entry(*state, file));
                  })
          .property("Application", [](Self& a, Arguments&) { return Variant(a.state()->application.lock()); });
  return table.invoke(*this, member, kind, args);
}

}  // namespace vexa::excelserver
