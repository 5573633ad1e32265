// vexa: the host with the suite's commands. `vexa COMMAND ARGS...`; `vexa --help` lists the commands.
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "product_commands.h"
#include "vexa/cli/command.h"

namespace {

// Memory freed by a run is kept for the next allocations rather than given back to the system at once: a
// run allocates and frees blocks of its iterations' size over and over (each worker's pieces, each output's
// statistics), and on a virtual machine every page taken afresh from the system costs a fault.
constexpr int kKeptFreeBytes = 64 << 20;
constexpr int kLargestHeapBlock = 32 << 20;  // glibc's upper bound for blocks from the heap

// The programs this one starts, its worker hosts above all, take their heap in huge pages where the system
// gives them on request: a worker host's first piece touches about 3 MB of fresh heap (its chain packed and
// made machine code), about 780 page faults in small pages against about 240. glibc reads the setting when a
// process starts, so it is handed on through the environment, set before any thread runs; one already set
// is kept.
void HandOnHugePageHeaps() {
  constexpr std::string_view kSetting = "glibc.malloc.hugetlb";
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  const std::string_view given = tunables ? tunables : "";
  if (given.find(kSetting) != std::string_view::npos) return;
  std::string all(given);
  if (!all.empty()) all += ':';
  all.append(kSetting).append("=1");
  setenv("GLIBC_TUNABLES", all.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexa::cli;
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
  HandOnHugePageHeaps();
  static constexpr Command kCommands[] = {kCalcCommand, kSimulateCommand, kOpenCommand, kWorkerCommand, kServeCommand};
  return runCommandLine(kCommands, argc, argv);
}
