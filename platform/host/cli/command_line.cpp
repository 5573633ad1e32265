/*
 * Runs one command out of a table that the caller supplies, chosen by the first argument. Help
 * that was asked for goes to standard output with exit code 0; an empty command line or an unknown
 * name is answered on standard error with 2. An exception from the command becomes one line and
 * code 1.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "vexa/cli/command.h"

namespace vexa::cli {
namespace {

void printHelp(std::span<const Command> commands, std::ostream& out) {
  out << "Usage: vexa COMMAND [ARGS ...]\n\nCommands:\n";
  for (const Command& c : commands) out << "  " << c.usage << "\n      " << c.summary << "\n";
  out << "\nvexa COMMAND --help shows the usage of one command.\n";
}

}  // namespace

int runCommandLine(std::span<const Command> commands, int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    printHelp(commands, std::cerr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printHelp(commands, std::cout);
    return 0;
  }
  for (const Command& c : commands) {
    if (args[0] != c.name) continue;
    // Views args without copying, so args must outlive the call; it is empty when the name stands
    // alone.
    std::span<const std::string> rest(args.data() + 1, args.size() - 1);
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
      std::cout << "Usage: vexa " << c.usage << "\n" << c.summary << "\n";
      return 0;
    }
    try {
      return c.run(rest, std::cout, std::cerr);
    } catch (const std::exception& e) {
      // Named objects or folders that cannot be had (another user's, say) end the command, not the process.
      std::cerr << "vexa " << c.name << ": " << e.what() << '\n';
      return 1;
    }
  }
  std::cerr << "vexa: unknown command \"" << args[0] << "\" (vexa --help lists the commands)\n";
  return 2;
}

}  // namespace vexa::cli
