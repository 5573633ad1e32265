// The accelerator as the run driver sees it: whether a whole run is spread over worker spreadsheets, the
// master's job for such a run, and a worker spreadsheet's exchange with its master. The accelerator registers
// itself when it is part of the add-in; without it every run is one piece on this spreadsheet.
#pragma once

#include <cstdint>

namespace kestra {

struct AcceleratorDecision {
  bool accelerated = false;
  bool localWorkerToo = false;  // this spreadsheet runs pieces as well
  int32_t workerCount = 1;      // the workers the pieces are sized for
  bool relaysPieces = false;    // workers of this machine take their pieces through this process
};

class AcceleratorLink {
 public:
  virtual ~AcceleratorLink() = default;

  // Master: the decision before a whole run.
  virtual AcceleratorDecision Decide() = 0;
  // Master: opens the job of the run just set up to workers. The run goes on here alone when it cannot.
  virtual void StartMasterJob() = 0;
  // Master: stops handing out pieces and starts ending the workers; before the engine's run ends. The
  // worker hosts go on shutting down after it returns.
  virtual void StopMasterJob() = 0;
  // Master: waits until the worker hosts of the last run have ended.
  virtual void WaitForWorkerHosts() = 0;
  // Master: the piece this spreadsheet is about to run itself, so that its input random numbers are kept
  // for it; false when another worker has finished it meanwhile (then it is not run).
  virtual bool BeginOwnPiece(int32_t first, int32_t end) = 0;
  virtual void EndOwnPiece() = 0;
  // Master: the iterations this spreadsheet has simulated itself so far, for the job's statistics.
  virtual void CountOwnIterations(int32_t iterations) = 0;

  // Worker: the output range names, model and counter cell the master left for set-up; 0 or a status.
  virtual int16_t ReadWorkerSetup() = 0;
  // Worker: hands the piece's input random numbers from the master to the engine; 0 or the engine's status.
  virtual int16_t TakePieceInputs(int32_t first, int32_t end) = 0;
  // Worker: the master asked this worker to stop.
  virtual bool StopRequested() = 0;
  // Worker: the piece's results for the master; 0 or a status.
  virtual int16_t WritePieceResults(int32_t first, int32_t end, uint32_t longestRecalcMs) = 0;
  virtual void CloseWorkerBlocks() = 0;
};

// The registered accelerator, or null.
AcceleratorLink* Accelerator();
void RegisterAccelerator(AcceleratorLink* link);

}  // namespace kestra
