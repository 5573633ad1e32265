// The add-ins the host opens at start, as Excel opens its installed add-ins.
#pragma once

#include <filesystem>
#include <vector>

namespace vexa::cli {

// VEXA.INI (in the Windows directory) [Add-ins] Open, Open1, Open2 ... each the path of an add-in; without
// any, the suite's add-in KESTRA32.XLL in the folder that KESTRA.INI [Directories] System names.
std::vector<std::filesystem::path> installedAddins();

}  // namespace vexa::cli
