// The add-ins the host opens at start, as Excel opens its installed add-ins.
#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>
#include <vector>

namespace vexa::xll {
class Application;
}

namespace vexa::cli {

// VEXA.INI (in the Windows directory) [Add-ins] Open, Open1, Open2 ... each the path of an add-in; without
// any, the suite's add-in KESTRA32.XLL in the folder that KESTRA.INI [Directories] System names.
std::vector<std::filesystem::path> installedAddins();

// Opens each of them in the application. A broken one is reported ("vexa <command>: add-in ...") and
// skipped, as Excel does.
void openInstalledAddins(xll::Application& application, const std::vector<std::filesystem::path>& addins,
                         std::string_view command, std::ostream& err);

}  // namespace vexa::cli
