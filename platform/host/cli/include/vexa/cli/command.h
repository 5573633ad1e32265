// The command line of the program vexa: `vexa COMMAND ARGS...`. Each command takes its own arguments (after
// the command's name) and returns the process exit code. The host's own commands (calc, serve) are declared
// here; the program joins them with the product's into one table.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace vexa::cli {

struct Command {
  std::string_view name;
  std::string_view usage;    // "calc BOOK [REF ...]"
  std::string_view summary;  // one line for --help
  int (*run)(std::span<const std::string> args, std::ostream& out, std::ostream& err);
};

// Runs the command that argv names: `vexa --help` lists the table's commands in its order, `vexa COMMAND
// --help` shows one; an exception that ends a command is reported as "vexa COMMAND: what" with exit code 1.
int runCommandLine(std::span<const Command> commands, int argc, char** argv);

int runCalc(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int runServe(std::span<const std::string> args, std::ostream& out, std::ostream& err);

inline constexpr Command kCalcCommand{
    "calc", "calc [--addin FILE ...] BOOK [REF ...] [--no-addins]",
    "open the installed add-ins (none with --no-addins), each --addin FILE, and BOOK; recalculate it and print "
    "the cells named (Sheet!A1, Sheet!A1:C4, 'My Sheet'!B2), or every non-empty cell",
    runCalc};

inline constexpr Command kServeCommand{
    "serve", "serve [--register]",
    "serve Excel.Application to automation clients of the session bus until Application.Quit; --register only "
    "registers this program as its server, so that CreateObject starts it on demand",
    runServe};

}  // namespace vexa::cli
