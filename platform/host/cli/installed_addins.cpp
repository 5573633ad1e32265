/*
 * Collects the paths of the add-ins from the profile files and opens them in that order. Paths are
 * not checked when collected, so a missing file shows up only at opening, where an exception costs
 * one line on err and the next add-in follows.
 */
#include "vexa/cli/installed_addins.h"

#include <string>

#include "vexa/win/ini.h"
#include "vexa/xll/application.h"

namespace vexa::cli {

std::vector<std::filesystem::path> installedAddins() {
  std::vector<std::filesystem::path> addins;
  for (int i = 0;; ++i) {
    const std::string key = i == 0 ? "Open" : "Open" + std::to_string(i);
    // The first empty key ends the list: with Open, Open1 and Open3 set, Open3 is not read.
    const std::string path = win::getProfileString("Add-ins", key, "", "VEXA.INI");
    if (path.empty()) break;
    addins.emplace_back(path);
  }
  if (addins.empty()) {
    const std::string system = win::getProfileString("Directories", "System", "", "KESTRA.INI");
    if (!system.empty()) addins.push_back(std::filesystem::path(system) / "KESTRA32.XLL");
  }
  return addins;
}

void openInstalledAddins(xll::Application& application, const std::vector<std::filesystem::path>& addins,
                         std::string_view command, std::ostream& err) {
  for (const auto& addin : addins) {
    try {
      application.openAddin(addin);
    } catch (const std::exception& e) {
      err << "vexa " << command << ": add-in " << addin.string() << ": " << e.what() << '\n';
    }
  }
}

}  // namespace vexa::cli
