#include "vexa/cli/served_host.h"

#include <utility>

#include "vexa/addins/addin_workbooks.h"
#include "vexa/automation/server.h"
#include "vexa/cli/installed_addins.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/excelserver/xll_addin_services.h"
#include "vexa/win/library.h"

namespace vexa::cli {

ServedHost::ServedHost(std::string_view command, std::ostream& err) : xll(host), command_(command), err_(err) {
  addins::openAddinWorkbooks(xll);
  // A host started for one client (a worker's) opens them when the client first needs them: the client may
  // well remove them all first, to load its own.
  if (automation::servesOneClient()) {
    // Listed under the file the loader would open (KESTRA32.XLL is KESTRA32.xll).
    for (const auto& file : installedAddins()) {
      const auto found = win::Library::find(file.parent_path(), file.filename().string());
      pendingAddins_.push_back(found ? *found : file);
    }
  } else
    openInstalledAddins(xll, installedAddins(), command_, err_);
}

int ServedHost::serve(bool forAutomation) {
  excelserver::XllAddinServices addins(xll);
  excelserver::PendingAddins pending{std::exchange(pendingAddins_, {}), [this](const std::filesystem::path& file) {
                                       openInstalledAddins(xll, {file}, command_, err_);
                                     }};
  return excelserver::serveExcel(host, addins, forAutomation, std::move(pending));
}

}  // namespace vexa::cli
