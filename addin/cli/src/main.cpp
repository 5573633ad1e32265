// vexa: the host with the suite's commands. `vexa COMMAND ARGS...`; `vexa --help` lists the commands.
#include <malloc.h>

#include "product_commands.h"
#include "vexa/cli/command.h"

namespace {

// Memory freed by a run is kept for the next allocations rather than given back to the system at once: a
// run allocates and frees blocks of its iterations' size over and over (each worker's pieces, each output's
// statistics), and on a virtual machine every page taken afresh from the system costs a fault.
constexpr int kKeptFreeBytes = 64 << 20;
constexpr int kLargestHeapBlock = 32 << 20;  // glibc's upper bound for blocks from the heap

}  // namespace

int main(int argc, char** argv) {
  using namespace vexa::cli;
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
  static constexpr Command kCommands[] = {kCalcCommand, kSimulateCommand, kOpenCommand, kWorkerCommand, kServeCommand};
  return runCommandLine(kCommands, argc, argv);
}
