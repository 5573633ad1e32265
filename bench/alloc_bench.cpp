// Shared guarded blocks against the process heap: allocation and free of small blocks, as the engine's
// instance data uses them. Compare CorvMemShared with Malloc in the same run.
#include <benchmark/benchmark.h>
#include <corvmem/corvmem.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <vexa/win/library.h>
#include <vexa/win/testing.h>

namespace {

// Times two ways of obtaining, filling and releasing 1000 small blocks: handles from CorvMem.DLL,
// and plain calloc and free. Each iteration allocates the whole set before it releases any, so
// 1000 blocks are alive at once. The library is loaded on first use, and its bound entry points
// then serve every CorvMem run.
constexpr int kBlocks = 1000;

struct CorvMem {
  CorvMem()
      : library(vexa::win::Library::load(environment.binDirectory(), "CorvMem.DLL")),
        alloc(library.bind<decltype(::CorvMemAlloc)>("CorvMemAlloc")),
        free(library.bind<decltype(::CorvMemFree)>("CorvMemFree")),
        lock(library.bind<decltype(::CorvMemLock)>("CorvMemLock")) {}
  // Must stay declared before library: members are built in declaration order, and the constructor
  // loads the DLL from environment.binDirectory().
  vexa::win::testing::TestEnvironment environment;
  vexa::win::Library library;
  decltype(::CorvMemAlloc)* alloc;
  decltype(::CorvMemFree)* free;
  decltype(::CorvMemLock)* lock;
};

CorvMem& Allocator() {
  static CorvMem allocator;
  return allocator;
}

void BM_CorvMem(benchmark::State& state, uint32_t flags) {
  CorvMem& allocator = Allocator();
  auto size = static_cast<uint32_t>(state.range(0));
  std::vector<CorvMemHandle> handles(kBlocks);
  for (auto _ : state) {
    for (CorvMemHandle& handle : handles) {
      handle = allocator.alloc(flags, size);
      std::memset(allocator.lock(handle), 1, size);
    }
    for (CorvMemHandle handle : handles) allocator.free(handle);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

void BM_Malloc(benchmark::State& state) {
  auto size = static_cast<std::size_t>(state.range(0));
  std::vector<void*> blocks(kBlocks);
  for (auto _ : state) {
    for (void*& block : blocks) {
      block = std::calloc(1, size);
      // Writing every byte makes touching the memory part of the measured time, as in BM_CorvMem.
      std::memset(block, 1, size);
      benchmark::DoNotOptimize(block);
    }
    for (void* block : blocks) std::free(block);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

BENCHMARK(BM_Malloc)->Arg(16)->Arg(256)->Arg(4096);
// The two captures differ only in bit 0x2000 of the flags.
BENCHMARK_CAPTURE(BM_CorvMem, Shared, 0x2042u)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK_CAPTURE(BM_CorvMem, Private, 0x42u)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
