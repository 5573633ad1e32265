// vexa: the host program. `vexa COMMAND ARGS...`; `vexa --help` lists the commands.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "command.h"

namespace {

using vexa::cli::Command;

// Both the help text and the dispatch in main read this table: commands are listed in this order
// and found by their exact name. The usage text follows "vexa " when printed, so each one begins
// with the command's name.
constexpr Command kCommands[] = {
    {"calc", "calc [--addin FILE ...] BOOK [REF ...] [--no-addins]",
     "open the installed add-ins (none with --no-addins), each --addin FILE, and BOOK; recalculate it and print "
     "the cells named (Sheet!A1, Sheet!A1:C4, 'My Sheet'!B2), or every non-empty cell",
     vexa::cli::runCalc},
    {"simulate",
     "simulate BOOK [--iterations N] [--simulations M] [--sampling mc|lhs] [--seed S] [--format table|tsv] "
     "[--save FILE] [--workers N]",
     "run a Monte Carlo simulation of BOOK through the installed add-in (1000 iterations, Latin Hypercube "
     "sampling and a fresh seed unless given) and print each output's mean, standard deviation, minimum, maximum "
     "and 5%/95% percentiles per simulation; --format tsv prints tab-separated lines for scripts; --save FILE "
     "writes BOOK as the run left it (cell values and the hidden statistics sheet) to FILE (.xlsx); --workers N "
     "spreads the run over N worker hosts of this machine (0: none; by default the accelerator's settings decide)",
     vexa::cli::runSimulate},
    {"open", "open BOOK",
     "open BOOK in the host with the installed add-ins and show the results program's main window, from whose "
     "toolbar a simulation of BOOK runs; the host serves Excel.Application until Application.Quit",
     vexa::cli::runOpen},
    {"serve", "serve [--register]",
     "serve Excel.Application to automation clients of the session bus until Application.Quit; --register only "
     "registers this program as its server, so that CreateObject starts it on demand",
     vexa::cli::runServe},
};

// The caller picks the stream: standard output when help was asked for, standard error when no
// command was given.
void printHelp(std::ostream& out) {
  out << "Usage: vexa COMMAND [ARGS ...]\n\nCommands:\n";
  for (const Command& c : kCommands) out << "  " << c.usage << "\n      " << c.summary << "\n";
  out << "\nvexa COMMAND --help shows the usage of one command.\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out argv[0], so args[0] is the command's name: `vexa calc a.xlsx A1` gives calc,
  // a.xlsx, A1.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    printHelp(std::cerr);
    return 2;
  }
  // Tested before the table, so a command named "help" would not be reached.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printHelp(std::cout);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (args[0] != c.name) continue;
    std::span<const std::string> rest(args.data() + 1, args.size() - 1);
    // Only the first argument after the name asks for help here; a later --help is passed on to
    // the command. The empty check has to come before rest[0] is read.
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
  // Reached only when no name matched, since a match returns from inside the loop. Code 2 marks a
  // wrong command line, 1 a command that threw.
  std::cerr << "vexa: unknown command \"" << args[0] << "\" (vexa --help lists the commands)\n";
  return 2;
}
