// The fit command: each chosen output or input, for one simulation, goes to the model program, which opens a
// fit tab, reads the simulated values of that result from the shared engine instance and fits distributions
// to them. The hand-over is one automation call per result on the model program's class; the values do not
// travel with it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vxkrslts {

struct ResultsProgram;

inline constexpr char kModelResultsProgId[] = "VexaModel.ResultsServer";
// The model program fits at most this many iterations of a result; it answers a longer request with
// kFitTooManyIterations and opens no tab.
inline constexpr int32_t kFitIterationLimit = 100000;
inline constexpr int16_t kFitTooManyIterations = -4400;
// How long a request waits for a model program that the add-in workbook starts for it.
inline constexpr int kModelProgramStartMs = 30000;

// A result to fit: its variable (outputs 1 to N, inputs N + 1 onwards) and simulation (from 1).
struct FitChoice {
  int32_t variable = 0;
  int32_t simulation = 1;
};

// The selection dialog for several simulations, opened on the first selected variable: the chosen results in
// list order, or nothing when it was cancelled.
using FitSelectionDialog = std::function<std::optional<std::vector<FitChoice>>(int32_t firstVariable)>;

// The command. With one simulation each selected variable (in the tree's order) is fitted in simulation 1,
// numbers that stand for no single variable passed over; with several the dialog chooses.
void FitSelectedVariables(ResultsProgram& program, const std::vector<int32_t>& selectedVariables,
                          const FitSelectionDialog& chooseResults);

// One request: kind 1 output or 0 input, index from 0 within the outputs or inputs, simulation from 0, the
// filter flag (1 while result filters apply) and the result's cell address for the tab's name. A model
// program that does not run yet is started through the add-in workbook. Nothing is reported: a model program
// that cannot be started or a fit that fails leaves no trace.
void RequestFitInModel(const ResultsProgram& program, int16_t kind, int32_t index, int32_t simulation,
                       int16_t filterFlag, const std::string& name);

}  // namespace vxkrslts
