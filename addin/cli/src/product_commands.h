// The product's commands of the program vexa: a simulation of a workbook through the suite's add-in, and
// the host with a workbook and the suite's windows.
#pragma once

#include "vexa/cli/command.h"

namespace vexa::cli {

// `args` holds what follows the command's name. The result is the exit status: 2 for a command
// line it cannot use, 1 for a failure or an output that was an error in every iteration, and one
// made from the signal when the run was interrupted.
int runSimulate(std::span<const std::string> args, std::ostream& out, std::ostream& err);
// In the program this only loads vexa_open.so and passes the call on to its entry point; the
// status is 1 when the library cannot be loaded.
int runOpen(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// runSimulate prints the usage text in its error messages too. The defaults named in the help
// repeat those of SimulationSettings, so both must change together.
inline constexpr Command kSimulateCommand{
    "simulate",
    "simulate BOOK [--iterations N] [--simulations M] [--sampling mc|lhs|whatif] [--seed S] [--format table|tsv] "
    "[--save FILE] [--workers N]",
    "run a Monte Carlo simulation of BOOK through the installed add-in (1000 iterations, Latin Hypercube "
    "sampling and a fresh seed unless given, or unless BOOK carries the settings of the model program's "
    "Simulation Settings dialog as names) and print each output's mean, standard deviation, minimum, maximum "
    "and 5%/95% percentiles per simulation; --sampling whatif steps the book's vary functions one at a time, then "
    "the multi-way ones in combination, and prints one line per step with each output's value there; --format tsv prints tab-separated lines for scripts; --save FILE "
    "writes BOOK as the run left it (cell values and the hidden statistics sheet) to FILE (.xlsx); --workers N "
    "spreads the run over N worker hosts of this machine (0: none; by default the accelerator's settings decide)",
    runSimulate};

int runWorker(std::span<const std::string> args, std::ostream& out, std::ostream& err);

inline constexpr Command kWorkerCommand{
    "worker", "worker [--directory DIR] [--processors N]",
    "serve as a worker the runs spread over workers whose masters share the communication directory DIR (by "
    "default KESTRA.INI [VEXAAccelerator Settings] RemoteCommunicationDir, or LocalCommunicationDir when SubmitTo "
    "is LocalOnly), with N worker hosts per job (default: one per processor), until interrupted",
    runWorker};

// runOpen takes exactly one argument and writes a usage line of its own, so a new option needs a
// change there as well.
inline constexpr Command kOpenCommand{
    "open", "open BOOK",
    "open BOOK in the host with the installed add-ins and show the results program's main window, from whose "
    "toolbar a simulation of BOOK runs; the host serves Excel.Application until Application.Quit",
    runOpen};

}  // namespace vexa::cli
