// What the graphs need to know of the results beside the engine: per variable its name, cell and places and
// its per-simulation minimum, maximum and mean; the input functions; the run's counts and the frame's flags.
// The frame fills it from its result records (a few lines per field); the stored values themselves stay in
// the engine and are read through its exports (GraphEngine).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vxkrslts::graphs {

struct GraphVariable {
  std::string name;
  std::string cell;
  std::string sheet;
  std::string workbook;
  // By simulation (entry s - 1 for simulation s); all three 0 mean not computed yet.
  std::vector<float> simMin, simMax, simMean;
  // Outputs: the output range (from 1; 0 outside any range) and its name.
  int16_t rangeNumber = 0;
  std::string rangeName;
};

struct GraphInputFunction {
  std::string functionText;  // e.g. "Normal(10,2)"
  std::string inputName;
  std::string inputCell;
  std::string sheet{};  // "[Book]Sheet" of the input's cell
  float theoMin = 0, theoMean = 0, theoMax = 0;
};

// Recalculation modes of the run settings: 1 standard, 2 and 3 the others.
struct GraphData {
  int32_t simulations = 1;
  int32_t iterations = 0;              // of the run; not positive for a run that stops by itself
  std::vector<GraphVariable> outputs;  // output v at entry v - 1
  std::vector<GraphVariable> inputs;   // input v at entry v - 1
  std::vector<GraphInputFunction> inputFunctions;
  bool severalSheets = false;
  bool severalWorkbooks = false;
  bool developerKit = false;
  // Per output range (from 1; entry 0 unused) the indexes of its outputs, each followed by "#": "3#4#5#".
  std::vector<std::string> rangeMembers = std::vector<std::string>(1);
  bool listBySimulation = false;  // the summary list shows the simulations side by side
  char decimalSeparator = '.';
  char listSeparator = ',';
  // The number the spreadsheet gives for an argument of an input function in a sheet ("[Book]Sheet"): a cell
  // ("B3") or a formula ("B3*2"); nullopt when it gives none or no spreadsheet answers. Unset: arguments that
  // are no numbers are not read.
  std::function<std::optional<double>(const std::string& sheet, const std::string& argument)> cellValue;
  // The values of a cell range ("A1:A3") of a sheet in row order; nullopt when it holds no numbers.
  std::function<std::optional<std::vector<double>>(const std::string& sheet, const std::string& range)> rangeValues;

  const GraphVariable* output(int32_t v) const {
    return v >= 1 && v <= int32_t(outputs.size()) ? &outputs[v - 1] : nullptr;
  }
  const GraphVariable* input(int32_t v) const {
    return v >= 1 && v <= int32_t(inputs.size()) ? &inputs[v - 1] : nullptr;
  }
  GraphInputFunction* inputFunction(int32_t f) {
    return f >= 1 && f <= int32_t(inputFunctions.size()) ? &inputFunctions[f - 1] : nullptr;
  }
};

}  // namespace vxkrslts::graphs
