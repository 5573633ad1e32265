// Round trips of an empty automation call: to an object of another process over the session bus, against
// the same call to an object of this process as the baseline. Run under dbus-run-session (or in a desktop
// session): build/bench/automation_bench. The program serves its own class when started with the
// automation flag.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "vexa/automation/member_table.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "vexa/win/testing.h"

namespace {

using namespace vexa::automation;

constexpr char BenchClass[] = "Vexa.BenchServer";

class EmptyServer : public Dispatch {
 public:
  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override {
    static const auto table = MemberTable<EmptyServer>()
                                  .method("Nothing", [](EmptyServer&, Arguments&) { return Variant(); })
                                  .method("ShutDown", [](EmptyServer&, Arguments&) {
                                    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
                                    return Variant();
                                  });
    return table.invoke(*this, member, kind, args);
  }
};

std::shared_ptr<Dispatch> remoteServer;

void BM_CallInProcess(benchmark::State& state) {
  EmptyServer server;
  for (auto _ : state) benchmark::DoNotOptimize(call(server, "Nothing"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallInProcess);

void BM_CallAcrossProcesses(benchmark::State& state) {
  if (!remoteServer) {
    state.SkipWithError("no session bus or the server did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(call(*remoteServer, "Nothing"));
  state.SetItemsProcessed(state.iterations());  // items per second = round trips per second
}
BENCHMARK(BM_CallAcrossProcesses)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (startedForAutomation(argc, argv)) {
    if (!serveClass(BenchClass, [] { return std::make_shared<EmptyServer>(); })) return 3;
    const int result = QCoreApplication::exec();
    stopServingClass(BenchClass);
    return result;
  }
  vexa::win::testing::TestEnvironment environment;  // a namespace and Windows directory of the run's own
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0 && registerServerProgram(BenchClass, std::string(self, std::size_t(length)))) {
    try {
      remoteServer = createObject(BenchClass);
    } catch (const AutomationError&) {
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (remoteServer) {
    call(*remoteServer, "ShutDown");
    remoteServer.reset();
  }
  return 0;
}
