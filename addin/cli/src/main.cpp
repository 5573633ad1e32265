// vexa: the host with the suite's commands. `vexa COMMAND ARGS...`; `vexa --help` lists the commands.
#include "product_commands.h"
#include "vexa/cli/command.h"

int main(int argc, char** argv) {
  using namespace vexa::cli;
  static constexpr Command kCommands[] = {kCalcCommand, kSimulateCommand, kOpenCommand, kWorkerCommand, kServeCommand};
  return runCommandLine(kCommands, argc, argv);
}
