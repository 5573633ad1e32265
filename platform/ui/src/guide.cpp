/*
 * Opens a page of the user's guide from the folder that KESTRA.INI names, telling the user of each
 * failure in a message box before returning false.
 */
#include "vexa/ui/guide.h"

#include <QDesktopServices>
#include <QUrl>

#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>

namespace vexa::ui {

std::filesystem::path guideFolder() { return vexa::win::getProfileString("DIRECTORIES", "GUIDE", "", "KESTRA.INI"); }

bool openGuidePage(const std::string& page, const std::string& caption) {
  const std::filesystem::path folder = guideFolder();
  if (folder.empty()) {
    vexa::win::messageBox("The user's guide has no folder: KESTRA.INI names none under [DIRECTORIES] GUIDE.", caption,
                          vexa::win::MB_OK);
    return false;
  }
  const std::filesystem::path path = folder / page;
  std::error_code error;
  // With an error_code the check does not throw: a path that cannot be examined counts as not
  // found.
  if (!std::filesystem::is_regular_file(path, error)) {
    vexa::win::messageBox("The file " + path.string() + " could not be found.", caption, vexa::win::MB_OK);
    return false;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())))) {
    vexa::win::messageBox("No browser could open the page of the user's guide.  The page is " + path.string() + ".", caption,
                          vexa::win::MB_OK);
    return false;
  }
  // Says that the page was handed to the desktop, not that it was shown.
  return true;
}

}  // namespace vexa::ui
