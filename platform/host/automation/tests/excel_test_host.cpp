// A host for the server tests: started with the automation flag it serves "Excel.Application" as
// `vexa serve` does, with the test macros of test_macros.h; `excel_test_host get` looks the running one
// up as another process of the namespace would and prints "ok VERSION" or "error CODE".
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "test_macros.h"
#include "vexa/automation/errors.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "vexa/excelserver/excel_server.h"

using namespace vexa;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (automation::startedForAutomation(argc, argv)) {
    host::Host host;
    excelserver::testing::TestMacros macros;
    return excelserver::serveExcel(host, macros, true);
  }
  if (argc == 2 && std::strcmp(argv[1], "get") == 0) {
    try {
      const auto excel = automation::getObject(excelserver::ExcelProgId);
      std::printf("ok %s\n", automation::get(*excel, "Version").toString().c_str());
    } catch (const automation::AutomationError& error) {
      std::printf("error %d\n", error.code());
    }
    return 0;
  }
  std::fprintf(stderr, "usage: %s --automation | get\n", argv[0]);
  return 2;
}
