// Cost of the cross-process locks against an in-process mutex (the baseline): an uncontended wait and
// release of a named mutex, as every guarded engine call pays it, and opening and closing one, as the
// mutexes made per call pay it.
#include <benchmark/benchmark.h>

#include <mutex>

#include "vexa/win/named_mutex.h"
#include "vexa/win/testing.h"

namespace {

void BaselineStdMutex(benchmark::State& state) {
  std::mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    mutex.unlock();
  }
}
BENCHMARK(BaselineStdMutex);

void NamedMutexWaitRelease(benchmark::State& state) {
  vexa::win::testing::TestEnvironment environment;
  vexa::win::NamedMutex mutex("Vexa Results MMF mutex");
  for (auto _ : state) {
    mutex.wait();
    mutex.release();
  }
}
BENCHMARK(NamedMutexWaitRelease);

void NamedMutexOpenClose(benchmark::State& state) {
  vexa::win::testing::TestEnvironment environment;
  vexa::win::NamedMutex held("VXK_RealTimeResultsState mutex");  // another holder, as during a run
  for (auto _ : state) {
    vexa::win::NamedMutex mutex("VXK_RealTimeResultsState mutex");
    mutex.wait();
    mutex.release();
  }
}
BENCHMARK(NamedMutexOpenClose);

}  // namespace

BENCHMARK_MAIN();
