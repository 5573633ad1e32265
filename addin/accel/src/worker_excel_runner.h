// A processor worker's worker spreadsheet: a host process of its own with the suite's add-in in worker mode,
// started when the worker is prepared (else at the first set-up), given the job's workbook copies and set up
// with "VexaSetupSim"; each piece goes to it through its inputs block and "VexaRunPieceOfSim", and comes back
// through its results block.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <vexa/win/shared_memory.h>

#include "excel_automation.h"
#include "piece_results_block.h"
#include "processor_worker.h"

namespace kestra {

class WorkerExcelRunner : public PieceRunner {
 public:
  // `jobFolder`: the job's folder with the workbook copies, with its trailing '/'.
  WorkerExcelRunner(int32_t jobId, uint32_t processorIndex, std::string jobFolder);
  // Cleans the worker spreadsheet up and shuts it down (ended by its process id when it will not quit).
  ~WorkerExcelRunner() override;

  // Starts the worker spreadsheet with the add-in in worker mode of the job, before the set-up opens its
  // workbooks.
  void Prepare() override;
  SetupAnswer SetUp(const JobSetupRecord& record) override;
  PieceResult RunPiece(PieceMessage& piece) override;
  // Asks the worker spreadsheet to halt its piece (the stop atom).
  void RequestStop() override;
  // Unmaps the piece blocks: their pages count in the memory of the master's process while they are mapped.
  void LetGoOfPieces() override;
  // Cleans the worker spreadsheet up and makes it quit; one that does not answer in time is ended.
  void ShutDown() override;
  void EndProcess() override;

 private:
  bool WorkerRuns() const;
  // Starts the worker spreadsheet with `addins`; false with the reason in `message` when it cannot.
  bool StartHost(const std::vector<std::string>& addins, std::string& message);
  SetupAnswer StartAndSetUp(const JobSetupRecord& record);
  int32_t RunSetupMacro(const JobSetupRecord& record, std::string& message);

  int32_t jobId_;
  uint32_t processorIndex_;
  std::string jobFolder_;
  std::optional<JobSetupRecord> setup_;
  std::optional<WorkerExcel> excel_;
  std::vector<std::string> installedAddins_;
  bool setupRan_ = false;  // "VexaSetupSim" ran: its clean-up is owed
  bool ready_ = false;     // and it succeeded
  std::atomic<bool> stopAtomAdded_{false};
  std::atomic<pid_t> processId_{0};  // of the worker spreadsheet while it runs, for EndProcess
  std::atomic<bool> ended_{false};   // EndProcess ended it
  std::optional<vexa::win::SharedMemory> inputsBlock_;
  PieceResultsReader results_;
};

}  // namespace kestra
