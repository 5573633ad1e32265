// Subcommands of the program vexa. Each takes its own arguments (after the subcommand's name) and returns
// the process exit code.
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

int runSimulate(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int runCalc(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int runOpen(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int runServe(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace vexa::cli
