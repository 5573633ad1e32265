// The user's guide: its pages are the programs' help files. The guide's folder is KESTRA.INI [DIRECTORIES]
// GUIDE (the build's KESTRA.INI names the source tree's docs/guide); a page opens in the desktop's browser.
#pragma once

#include <filesystem>
#include <string>

namespace vexa::ui {

// The guide's folder; empty when KESTRA.INI names none.
std::filesystem::path guideFolder();

// Opens `page` ("model.html") of the guide in the desktop's browser. When there is no guide folder, no such page
// or no browser that takes it, a message box captioned `caption` (the program's) says so and names where the
// page is; false then.
bool openGuidePage(const std::string& page, const std::string& caption);

}  // namespace vexa::ui
