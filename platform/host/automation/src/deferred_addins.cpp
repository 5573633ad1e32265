/*
 * Stands between the object model and the real add-in services, holding back installed add-ins
 * until they are needed. A waiting file counts as loaded in loadedAddins(), can be removed without
 * ever being opened, and is opened by openWaiting(), which runMacro() calls itself.
 * onlyListsAddins() tells whether a call can be answered while files still wait. Calls that don't
 * concern a waiting file go on to the wrapped services.
 */
#include "deferred_addins.h"

#include <algorithm>

#include "addin_object.h"
#include "addins_object.h"
#include "application_object.h"
#include "vexa/automation/member_table.h"
#include "workbook_object.h"
#include "workbooks_object.h"

namespace vexa::excelserver {
namespace {

bool oneOf(std::string_view member, std::initializer_list<std::string_view> names) {
  // Both sides are turned into the same key form, so the client's spelling "addins" matches
  // "AddIns".
  const std::string key = automation::detail::memberKey(member);
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return automation::detail::memberKey(name) == key; });
}

}  // namespace

DeferredAddins::DeferredAddins(AddinServices& services, PendingAddins pending)
    : services_(services), pending_(std::move(pending)) {}

void DeferredAddins::openWaiting() {
  // Taken off the list first: an add-in that opens others, or fails, is not opened twice.
  const std::vector<std::filesystem::path> files = std::exchange(pending_.files, {});
  for (const auto& file : files) pending_.open(file);
}

bool DeferredAddins::onlyListsAddins(automation::Dispatch& object, std::string_view member) {
  // Every member of these two classes passes; for the classes below the member's name decides, and
  // any other object counts as needing the add-ins.
  if (dynamic_cast<AddInsObject*>(&object) || dynamic_cast<AddInObject*>(&object)) return true;
  if (dynamic_cast<ApplicationObject*>(&object)) return oneOf(member, {"Visible", "DisplayAlerts", "AddIns", "Workbooks"});
  if (dynamic_cast<WorkbooksObject*>(&object)) return oneOf(member, {"Count", "Add", "Item"});
  if (dynamic_cast<WorkbookObject*>(&object)) return oneOf(member, {"Close"});
  return false;
}

bool DeferredAddins::takeWaiting(const std::filesystem::path& file) {
  // The loader finds a file without regard to the case of its name, as Windows does.
  const std::string name = automation::detail::memberKey(file.filename().string());
  // The directory plays no part: only the file name is compared.
  const auto found = std::find_if(pending_.files.begin(), pending_.files.end(), [&](const std::filesystem::path& f) {
    return automation::detail::memberKey(f.filename().string()) == name;
  });
  if (found == pending_.files.end()) return false;
  pending_.files.erase(found);
  return true;
}

std::optional<host::Value> DeferredAddins::runMacro(std::string_view name, std::span<host::Value> args) {
  // The macro may belong to an add-in that still waits, so all are opened before the name is
  // looked up.
  openWaiting();
  return services_.runMacro(name, args);
}

void DeferredAddins::loadAddin(const std::filesystem::path& file) {
  const std::string name = automation::detail::memberKey(file.filename().string());
  for (const auto& waiting : pending_.files)
    if (automation::detail::memberKey(waiting.filename().string()) == name) return;
  services_.loadAddin(file);
}

bool DeferredAddins::unloadAddin(const std::filesystem::path& file) {
  // The services are asked only when the file wasn't waiting, as they have never opened a waiting
  // one.
  return takeWaiting(file) || services_.unloadAddin(file);
}

std::vector<std::filesystem::path> DeferredAddins::loadedAddins() const {
  // Opened add-ins come first, then the waiting ones in the order in which they will be opened.
  std::vector<std::filesystem::path> all = services_.loadedAddins();
  all.insert(all.end(), pending_.files.begin(), pending_.files.end());
  return all;
}

bool DeferredAddins::activateWindow(const host::Workbook& workbook) { return services_.activateWindow(workbook); }

}  // namespace vexa::excelserver
