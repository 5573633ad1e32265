// Developer's-kit mode: the results program shows the results of a program of its own that evaluates its model
// through the engine's developer's kit rather than in a spreadsheet. The kit program asks for each run through
// the kit's start word; the summary window's timer sees the request, the program reads the kit's outputs and
// labelled functions, lets the run start, follows it until it ends and then shows its results. Variables are
// known by their names: the cell columns and headings stay empty.
#pragma once

namespace vxkrslts {

struct ResultsProgram;

// Switches the program into developer's-kit mode: no spreadsheet is watched and the kit's start requests are
// answered from now on.
void EnterDeveloperKitMode(ResultsProgram& program);

// The kit poll of the summary window's timer: a start request of the kit program runs the simulation here.
// True in developer's-kit mode, where the tick then ends (no spreadsheet is watched).
bool DeveloperKitPoll(ResultsProgram& program);

// The output and input records rebuilt from the kit program's outputs (one record per output cell) and
// labelled functions.
void ReadDeveloperKitModel(ResultsProgram& program);

// Runs the simulation the kit program asked for: the records read, the kit told that the results program is
// ready, the run followed (the model read again when the kit defines more, the convergence tests answered)
// until it ends, and its results shown. Nothing when the kit program cancels its start.
void RunDeveloperKitSimulation(ResultsProgram& program);

}  // namespace vxkrslts
