#include "vexa/excelserver/xll_addin_services.h"

namespace vexa::excelserver {

std::optional<host::Value> XllAddinServices::runMacro(std::string_view name, std::span<host::Value> args) {
  try {
    return application_.runMacro(name, args);
  } catch (const xll::XllError& error) {
    // Only the macro itself missing is "no such macro"; a macro that fails inside is a failure.
    const std::string missing = "Cannot find the macro \"";
    const std::string_view what = error.what();
    if (what.starts_with(missing) &&
        what.substr(missing.size()).starts_with(name.substr(name.find_first_not_of(" =")))) {
      return std::nullopt;
    }
    throw;
  }
}

bool XllAddinServices::activateWindow(const host::Workbook& workbook) {
  const auto windows = application_.windows(workbook);
  return !windows.empty() && application_.focusWindow(windows.front());
}

bool XllAddinServices::unloadAddin(const std::filesystem::path& file) {
  return application_.closeAddin(file.filename().string());
}

}  // namespace vexa::excelserver
