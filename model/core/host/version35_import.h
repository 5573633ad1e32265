// The import of a project of version 3.5 (a ".sim" file), read by the results program (ResultsApp::LoadVexa35File):
// what the old file holds, its settings made the project's, and its model converted in the open workbooks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vxkmodel {

class ExcelApplication;
class VexaSettings;

// One output cell of the old model: "[Book]Sheet!A1", its name, its range and place (-1: no range).
struct Version35Output {
  std::string address, name, rangeName;
  int32_t rangePosition = -1;
};

// One distribution function of the old model; the functions of one cell follow one another.
struct Version35Input {
  std::string address, name;
  std::string formula;  // the cell's formula when the old file was saved
  bool locked = false;
};

// What the results program hands back of an old file.
struct Version35Model {
  std::vector<std::string> workbooks;
  std::vector<Version35Output> outputs;
  std::vector<Version35Input> inputs;
  int16_t matrixSize = 0;
  std::vector<double> matrix;             // row by row, matrixSize squared
  std::vector<int32_t> correlatedInputs;  // per matrix row the input (from 1), 0 none
  bool hasSimulationResults = false;
  int32_t numIterations = 100;
  int16_t numSimulations = 1;
  bool pauseOnError = false, updateDisplay = false;
  int16_t samplingType = 3;
  int32_t randomNumberSeed = 0;  // -1 a different seed for each simulation, 0 a fresh one, else fixed
  int16_t standardRecalc = 1;
  bool collectDistribution = false;
  bool monitorConvergence = false;
  int32_t monitorCheckFreq = 100;
  bool autoStop = false;
  double autoStopConvergence = 1.5;
  bool executeMacro = false;
  std::string macroName;
  int16_t macroExecutionTime = 0;  // 1 before each simulation, 2 before each recalc, 3 after it, 4 after each simulation
};

// The project's settings from the old file's.
void ApplyVersion35Settings(const Version35Model& model, VexaSettings& settings);

// The old model in the spreadsheet: its workbooks opened from the folder of the old file (each one missing is
// told), each input cell whose formula is still the saved one rewritten with this version's functions, the
// correlation matrix written into the workbook of its first input, and each output cell wrapped in an output
// function. Cells that cannot be converted are passed over and counted in a log the user is told of.
void ConvertVersion35Model(ExcelApplication& excel, const Version35Model& model, const std::filesystem::path& simFile);

}  // namespace vxkmodel
