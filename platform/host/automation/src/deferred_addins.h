// The installed add-ins of a host that serves one client, opened only once the client needs more of the host
// than its list of add-ins: they count as installed meanwhile. A worker host's client removes every add-in
// before it loads its own, so that these are never opened and closed for nothing.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "vexa/automation/dispatch.h"
#include "vexa/excelserver/excel_server.h"

namespace vexa::excelserver {

class DeferredAddins : public AddinServices {
 public:
  DeferredAddins(AddinServices& services, PendingAddins pending);

  // Opens those still waiting, in their order.
  void openWaiting();
  bool waiting() const { return !pending_.files.empty(); }
  // Whether a call serves only to list or change the add-ins: the Application's visibility and alerts, its
  // AddIns, and a blank workbook to list them with (Workbooks Count, Add, Item, and a workbook's Close).
  static bool onlyListsAddins(automation::Dispatch& object, std::string_view member);

  std::optional<host::Value> runMacro(std::string_view name, std::span<host::Value> args) override;
  // Loading a waiting add-in leaves it waiting: it is installed already.
  void loadAddin(const std::filesystem::path& file) override;
  // Removing a waiting add-in takes it off the list without opening it.
  bool unloadAddin(const std::filesystem::path& file) override;
  std::vector<std::filesystem::path> loadedAddins() const override;
  bool activateWindow(const host::Workbook& workbook) override;

 private:
  bool takeWaiting(const std::filesystem::path& file);

  AddinServices& services_;
  PendingAddins pending_;
};

}  // namespace vexa::excelserver
