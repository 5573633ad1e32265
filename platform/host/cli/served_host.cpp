#include "vexa/cli/served_host.h"

#include "vexa/addins/addin_workbooks.h"
#include "vexa/cli/installed_addins.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/excelserver/xll_addin_services.h"

namespace vexa::cli {
namespace {

// QCoreApplication keeps references to its arguments for its lifetime.
int argumentCount = 1;
char programName[] = "vexa";
char* arguments[] = {programName, nullptr};

QCoreApplication& applicationOf(std::unique_ptr<QCoreApplication>& own) {
  if (QCoreApplication* made = QCoreApplication::instance()) return *made;
  own = std::make_unique<QCoreApplication>(argumentCount, arguments);
  return *own;
}

}  // namespace

ServedHost::ServedHost(std::string_view command, std::ostream& err)
    : application(applicationOf(ownApplication_)), xll(host) {
  addins::openAddinWorkbooks(xll);
  openInstalledAddins(xll, installedAddins(), command, err);
}

int ServedHost::serve(bool forAutomation) {
  excelserver::XllAddinServices addins(xll);
  return excelserver::serveExcel(host, addins, forAutomation);
}

}  // namespace vexa::cli
