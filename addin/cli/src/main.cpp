// vexa: the host with the suite's commands. `vexa COMMAND ARGS...`; `vexa --help` lists the commands.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "product_commands.h"
#include "vexa/cli/command.h"
#include "vexa/win/temp_files.h"

namespace {

// Memory freed by a run is kept for the next allocations rather than given back to the system at once: a
// run allocates and frees blocks of its iterations' size over and over (each worker's pieces, each output's
// statistics), and on a virtual machine every page taken afresh from the system costs a fault.
constexpr int kKeptFreeBytes = 64 << 20;
constexpr int kLargestHeapBlock = 32 << 20;  // glibc's upper bound for blocks from the heap
constexpr int kFirstHeapBytes = 256 << 20;
constexpr std::uintptr_t kHugePage = 2 << 20;
void* volatile heapGap = nullptr;  // the block before the heap's first huge page

// The heap's first 256 MB on huge pages, where the system gives them (transparent huge pages asked for by
// madvise): a short run touches a few megabytes of heap and the load of a 100,000-cell book a hundred, and on a
// virtual machine the fault of each of their small pages cost more than the rest of the work in the kernel (the
// large book's load took 27,700 faults, 600 on huge pages, and a third less processor time). The heap grows by
// that much at once (space not touched is not taken), and its free space is made to start at a huge page's
// boundary by a block held to the process's end over the gap (untouched but for its header).
void firstHeapOnHugePages() {
  mallopt(M_TOP_PAD, kFirstHeapBytes);
  // A block larger than the heap's free top makes the heap grow now, by the pad; it starts where that top did.
  void* block = std::malloc(mallinfo2().keepcost + 64);
  if (!block) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  std::free(block);
  const std::uintptr_t boundary = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (boundary - start > 1024) heapGap = std::malloc(boundary - start - 64);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (end > boundary) madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexa::cli;
  // One heap for every thread: the threads that read the run's statistics take buffers of the run's size, which
  // in heaps of their own are fresh pages, a fault each (1,400 of a 100,000-iteration run's 1,800); in the
  // program's heap they reuse what the run freed, on huge pages. Small blocks stay in each thread's own cache,
  // so the threads seldom meet at the heap's lock.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
  firstHeapOnHugePages();
  static constexpr Command kCommands[] = {kCalcCommand, kSimulateCommand, kOpenCommand, kWorkerCommand, kServeCommand};
  const int status = runCommandLine(kCommands, argc, argv);
  // The namespace's private temporary folder, made by the command's run, goes with it when it holds nothing.
  vexa::win::removePrivateTempDirectoryIfEmpty();
  return status;
}
