// The model program's link with the results program, both ways: `resultsApp` holds the results program's
// "VexaResults.Server" (created here for a project that keeps simulation results, or announced by the results
// program itself) and stores, restores and clears results through it; the class "VEXAModel.ResultsServer"
// lets the results program have the simulated values of one input or output fitted in a new fit tab.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <vexa/automation/dispatch.h>

#include "error_codes.h"

namespace vxkmodel {

class ExcelApplication;
class InputData;
class VexaSettings;
struct ModelProgram;

inline constexpr char kResultsServerProgId[] = "VEXAModel.ResultsServer";
// How long a call to the results program may wait for its answer.
inline constexpr int kResultsCallTimeoutMs = 10000;

class ResultsApp {
 public:
  // Keeps the results program's server; 0.
  ErrorCode Attach(std::shared_ptr<vexa::automation::Dispatch> server);
  // Lets go of the server, asking it to shut down first when `callShutDown` (its failures ignored); 0.
  ErrorCode Detach(bool callShutDown);
  bool IsOpen() const { return server_ != nullptr; }
  // -4113 without a server; otherwise whether the results program holds unsaved results.
  ErrorCode CheckDirt(bool& isDirty);
  // Creates the results program's server and hands it the spreadsheet and this program's process id; 0 at once
  // when a server is held, -4114 when it cannot be created or refuses the spreadsheet.
  ErrorCode Boot(const ExcelApplication& excel);
  // -4113 without a server, -4115 when the results program could not clear its results.
  ErrorCode ClearResults();
  // -4113 without a server, else the results program's own code.
  ErrorCode SaveFile(const std::filesystem::path& fileName);
  ErrorCode LoadFile(const std::filesystem::path& fileName);
  // Imports a project of version 3.5: the results program reads the file, its settings become `settings`, and
  // its model is converted in the spreadsheet (version35_import.h). -4113 without a server, -4114 when the
  // results program could not read the file (nothing imported then), -4900 without a spreadsheet.
  ErrorCode LoadVexa35File(const std::filesystem::path& fileName, ExcelApplication* excel, VexaSettings& settings);

 private:
  std::shared_ptr<vexa::automation::Dispatch> server_;
};

// The program's one link.
ResultsApp& TheResultsApp();

// The simulated values of an output (1) or input (0) of the engine's results, iterations iFirstIter to
// iLastIter of simulation iSim, as the data set's samples; with filterValues the result filters apply and
// filtered values are left out. -4400 for no or more than 100,000 values, -4111 when the engine fails.
ErrorCode LoadSimulationResultData(InputData& data, int16_t InputOrOutput, int32_t iSim, int32_t iCell,
                                   int32_t iFirstIter, int32_t iLastIter, int16_t filterValues);

// The results program's fit request: a new fit tab named tabName, activated, with the simulated values, fitted.
// The code of the values' load (the fit reports its own failures), or of the tab's creation.
ErrorCode FitSimResult(ModelProgram& program, int16_t InputOrOutput, int32_t iSim, int32_t iCell,
                       int32_t iFirstIter, int32_t iLastIter, int16_t filterValues, const std::string& tabName);

class ResultsServer : public vexa::automation::Dispatch {
 public:
  explicit ResultsServer(ModelProgram& program) : program_(program) {}
  vexa::automation::Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                                   std::span<vexa::automation::Argument> args) override;

 private:
  ModelProgram& program_;
};

// The class is offered once the program is attached to the add-in's engine instance and the spreadsheet (the
// fit needs both); false when another process offers it already.
bool ServeResultsServer(ModelProgram& program);
void StopServingResultsServer();

}  // namespace vxkmodel
