// Round trips of an empty call (Application.Visible) to the host's "Excel.Application" in another process
// over the session bus, against the same call to an Application of this process as the baseline. Run
// under dbus-run-session (or in a desktop session): build/bench/excel_server_bench. The program serves
// Excel.Application itself when started with the automation flag.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <memory>

#include "vexa/automation/dispatch.h"
#include "vexa/automation/errors.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/win/testing.h"

namespace {

using namespace vexa;

std::shared_ptr<automation::Dispatch> remoteExcel;

void BM_EmptyCallInProcess(benchmark::State& state) {
  host::Host host;
  excelserver::NoAddinServices addins;
  const auto excel = excelserver::makeApplication(host, addins, {});
  for (auto _ : state) benchmark::DoNotOptimize(automation::get(*excel, "Visible"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyCallInProcess);

void BM_EmptyCallAcrossProcesses(benchmark::State& state) {
  if (!remoteExcel) {
    state.SkipWithError("no session bus or the host did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(automation::get(*remoteExcel, "Visible"));
  state.SetItemsProcessed(state.iterations());  // items per second = round trips per second
}
BENCHMARK(BM_EmptyCallAcrossProcesses)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (automation::startedForAutomation(argc, argv)) {
    host::Host host;
    excelserver::NoAddinServices addins;
    return excelserver::serveExcel(host, addins, true);
  }
  win::testing::TestEnvironment environment;  // a namespace and Windows directory of the run's own
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0 &&
      automation::registerServerProgram(excelserver::ExcelProgId, std::string(self, std::size_t(length)))) {
    try {
      remoteExcel = automation::createObject(excelserver::ExcelProgId);
    } catch (const automation::AutomationError&) {
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (remoteExcel) {
    automation::call(*remoteExcel, "Quit");
    remoteExcel.reset();
  }
  return 0;
}
