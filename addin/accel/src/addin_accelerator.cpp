// The accelerator in the add-in: the decision to spread a whole run over worker spreadsheets, the master's
// job for such a run (its folder with the workbook copies, the job thread and this machine's workers), and
// a worker spreadsheet's side of its pieces. Registered with the run driver when the add-in loads.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>
#include <vexa/win/threads.h>

#include "accelerator_identity.h"
#include "accelerator_link.h"
#include "accelerator_settings.h"
#include "addin_state.h"
#include "communication_directory.h"
#include "engine_binding.h"
#include "engine_piece_store.h"
#include "exports.h"
#include "host_automation.h"
#include "local_worker_manager.h"
#include "master_job_manager.h"
#include "master_job_thread.h"
#include "run_state.h"
#include "vxk/lifecycle.h"
#include "vxk/model_info.h"
#include "vxk/vxklib.h"
#include "worker_excel_runner.h"
#include "worker_manager.h"
#include "worker_piece_blocks.h"

namespace kestra {
namespace {

constexpr int32_t kWorkersFromSettings = -1;
constexpr int32_t kDefaultWorkersUsed = 10;
constexpr auto kJobOpenLimit = std::chrono::seconds(10);
// How long the end of a run's job may wait for worker hosts whose shut-down is held: one stopped while it
// holds the lock of the namespace's objects keeps the job from closing until its bounded shut-down ends it.
constexpr auto kHeldJobEndLimit = std::chrono::seconds(1);

// One accelerated run seen from the master: its job and the workers of this machine.
struct MasterRun {
  int32_t jobId = 0;
  uint32_t localWorkers = 0;
  // The run's job in the communication directory, held while the run lasts (its Owner file locked: the job
  // is no killed master's leftover); ended and purged when the manager goes.
  std::unique_ptr<MasterJobManager> jobs;
  EnginePieceStore store;
  std::unique_ptr<MasterJobThread> thread;
  std::unique_ptr<LocalWorkerManager> workers;
  // The workers the run had once it ended (-1: it never opened), recorded when the run is retired.
  int32_t workersUsed = -1;
  // Started ahead by the program that runs it, which reads the results before the worker hosts shut down.
  bool startedAhead = false;
};

// A run being retired: its worker hosts shut down, then its job ends once its job thread has.
struct RetiringRun {
  std::unique_ptr<MasterRun> run;
  std::future<void> jobThreadEnded;
  void End();
};

class AddinAccelerator : public AcceleratorLink {
 public:
  AcceleratorDecision Decide() override;
  void StartMasterJob() override;
  void StopMasterJob() override;
  bool BeginOwnPiece(int32_t first, int32_t end) override;
  void EndOwnPiece() override;
  void CountOwnIterations(int32_t iterations) override {
    if (master_ && master_->thread) master_->thread->SetMasterIterations(iterations);
  }

  int16_t ReadWorkerSetup() override { return ReadWorkerSetupBlock(); }
  int16_t TakePieceInputs(int32_t first, int32_t end) override { return TakeWorkerPieceInputs(first, end); }
  bool StopRequested() override { return WorkerStopRequested(); }
  int16_t WritePieceResults(int32_t first, int32_t end, uint32_t longestRecalcMs) override {
    return WriteWorkerPieceResults(first, end, longestRecalcMs);
  }
  void CloseWorkerBlocks() override { CloseWorkerPieceBlocks(); }
  void WaitForWorkerHosts() override;

  ~AddinAccelerator() override { WaitForWorkerHosts(); }

  // Makes the next run's job and starts this machine's workers for it now, while the caller opens its
  // workbooks: a worker host takes a while to start. The run takes them if it has as many workers, else
  // they end.
  void StartWorkersAhead();

  // How many local workers the next runs take: kWorkersFromSettings, 0 (none), or that many.
  int32_t requestedWorkers = kWorkersFromSettings;

 private:
  // Makes the run's job and starts `localWorkers` workers of this machine for it, which join once it opens;
  // false with the reason in `error` (empty when a message was shown already, or `tellErrors` is false).
  bool BeginJob(MasterRun& master, uint32_t localWorkers, bool tellErrors, std::string& error);
  // Copies the workbooks to the job and opens it to workers; false with the reason in `error`.
  bool OpenJob(MasterRun& master, std::string& error);
  // Stops the run's workers and ends them and its job on a thread of their own; the run's job thread, if it
  // still has one ending elsewhere, is waited for before the job and the run's store go. Worker hosts held
  // since their start stay, with `holdShutDowns`, until the next retiring is waited for (WaitForWorkerHosts,
  // the next run); else they go now.
  void Retire(std::unique_ptr<MasterRun> run, std::future<void> jobThreadEnded = {}, bool holdShutDowns = false);
  // Lets the worker hosts of the retiring run shut down, if they were held.
  void ReleaseHeldShutDowns();
  // Lets the held worker hosts shut down and waits until the last run is retired.
  void JoinRetiring();
  uint32_t localWorkers_ = 0;
  std::unique_ptr<MasterRun> prepared_;  // started ahead of the next run
  std::unique_ptr<MasterRun> master_;
  std::thread retiring_;                       // shuts the last run's worker hosts down and removes its job
  std::shared_ptr<RetiringRun> unretired_;     // the last run, when no thread could be started to retire it
  LocalWorkerManager* heldWorkers_ = nullptr;  // the retiring run's, while their shut-down is held
};

AddinAccelerator accelerator;
[[maybe_unused]] const bool registered = (RegisterAccelerator(&accelerator), true);

void ShowJobError(int16_t status, const std::string& directory) {
  char format[1100] = "";
  ENGINE(VXK4_GetErrorMessage)(status, format);
  std::string text = format;
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, directory);
  vexa::win::messageBox(text, Addin().errorCaption,
                        vexa::win::MB_ICONERROR | vexa::win::MB_SYSTEMMODAL | vexa::win::MB_SETFOREGROUND);
}

// The engine's description of the run's model, for the workers to rebuild.
std::vector<uint8_t> ModelDescription() {
  const int32_t handle = Addin().engineHandle;
  int32_t size = 0;
  if (ENGINE(VXK4_SetGetStreamOrBlobInputOutputInfo)(handle, 1, 1, 1, nullptr, 0, &size) != 0 || size <= 0) return {};
  std::vector<uint8_t> model(static_cast<size_t>(size));
  int32_t written = 0;
  if (ENGINE(VXK4_SetGetStreamOrBlobInputOutputInfo)(handle, 1, 1, 1, model.data(), static_cast<uint32_t>(size),
                                                     &written) != 0)
    return {};
  model.resize(static_cast<size_t>(written));
  return model;
}

JobSetupRecord SetupRecord(const std::vector<std::string>& workbooks, const std::vector<std::string>& addins) {
  const RunState& run = Run();
  JobSetupRecord setup;
  setup.format = run.vexa4Running ? 4 : 3;
  setup.simulations = static_cast<uint32_t>(run.numSimulations);
  setup.iterations = static_cast<uint32_t>(run.numIterations);
  setup.options = static_cast<uint32_t>(static_cast<int32_t>(run.macroTiming));
  setup.outputCount = static_cast<uint32_t>(run.numOutputs);
  setup.argument8 = static_cast<uint32_t>(run.seed);
  setup.argument9 = run.runFixedSeed ? 1 : 0;
  setup.argument10 = static_cast<uint32_t>(static_cast<int32_t>(run.samplingType));
  setup.collectInputs = static_cast<uint32_t>(static_cast<int32_t>(run.collectMode));
  setup.workbooks = workbooks;
  setup.addins = addins;
  setup.textArgument = run.macroNames;
  setup.outputRanges = run.outputRangeNames;
  setup.model = ModelDescription();
  setup.extraText = run.counterCellRef;
  return setup;
}

// Whether a run with `requestedWorkers` is spread over workers, and how many of this machine it starts.
AcceleratorDecision DecideFor(int32_t requestedWorkers, uint32_t* localWorkers) {
  AcceleratorDecision decision;
  *localWorkers = 0;
  if (requestedWorkers == 0) return decision;
  if (requestedWorkers > 0) {
    *localWorkers = static_cast<uint32_t>(requestedWorkers);
    return {true, true, requestedWorkers + 1, true};
  }
  bool useLocalWorkers = false, useAccelerator = false;
  ShouldUseAccelerator(&useLocalWorkers, &useAccelerator);
  if (!useLocalWorkers && !useAccelerator) return decision;
  AcceleratorSettings settings;
  LoadAcceleratorSettings(settings);
  const int32_t submitTo = settings.Value(AcceleratorKey::SubmitTo);
  if (useLocalWorkers || submitTo != kSubmitRemoteOnly) *localWorkers = GetProcessorCount() - 1;
  decision.accelerated = true;
  // Workers run on this machine only: with none to run, this spreadsheet runs the pieces itself.
  decision.localWorkerToo = useLocalWorkers || submitTo != kSubmitRemoteOnly || *localWorkers == 0;
  decision.workerCount =
      vexa::win::getProfileInt(kAcceleratorSection, "PrevWorkersUsed", kDefaultWorkersUsed, "KESTRA.INI") +
      (decision.localWorkerToo ? 1 : 0);
  decision.relaysPieces = *localWorkers > 0;
  return decision;
}

AcceleratorDecision AddinAccelerator::Decide() {
  // The settings' choice sizes its pieces by the workers the last run had, which its retiring records.
  if (requestedWorkers == kWorkersFromSettings) JoinRetiring();
  return DecideFor(requestedWorkers, &localWorkers_);
}

bool AddinAccelerator::BeginJob(MasterRun& master, uint32_t localWorkers, bool tellErrors, std::string& error) {
  AcceleratorSettings settings;
  LoadAcceleratorSettings(settings);
  const bool localOnly = settings.Value(AcceleratorKey::SubmitTo) == kSubmitLocalOnly;
  const std::string communicationFolder = GetCommunicationDirectory();
  std::string warning;
  if (error = CommunicationFolderRefusal(communicationFolder, &warning); !error.empty()) return false;
  if (!warning.empty() && tellErrors) std::fprintf(stderr, "VEXAAccelerator: warning: %s.\n", warning.c_str());
  master.jobs =
      std::make_unique<MasterJobManager>(communicationFolder, localOnly, IsPrivateTempDirectory(communicationFolder));
  const std::string& directory = master.jobs->Directory();
  if (int16_t status = master.jobs->CreateJob(true, &master.jobId); status != 0) {
    if (tellErrors) ShowJobError(status, directory);
    return false;
  }
  if (master.jobId <= 0) {
    error = "no job can be made in " + directory + " (its JOB.ID cannot be used, or no job folder name is free)";
    return false;
  }
  const int32_t jobId = master.jobId;
  const std::string folder = JobDirectoryPath(directory, jobId, true);
  master.localWorkers = localWorkers;
  try {
    master.workers = std::make_unique<LocalWorkerManager>(
        jobId, localWorkers,
        [jobId, folder](uint32_t processor) { return std::make_unique<WorkerExcelRunner>(jobId, processor, folder); },
        std::chrono::milliseconds(10), LocalWorkerManager::kDefaultStopLimit, folder,
        std::chrono::milliseconds(settings.Value(AcceleratorKey::LocalMessageCheckTime)), false);
  } catch (const std::exception& failure) {
    // None of them is left: the job ends with the run, which goes on here alone.
    error = failure.what();
    return false;
  }
  return true;
}

bool AddinAccelerator::OpenJob(MasterRun& master, std::string& error) {
  AcceleratorSettings settings;
  LoadAcceleratorSettings(settings);
  const bool localOnly = settings.Value(AcceleratorKey::SubmitTo) == kSubmitLocalOnly;
  const std::string folder = JobDirectoryPath(master.jobs->Directory(), master.jobId, true);
  std::vector<std::string> copies, addins;
  if (!SaveWorkbookCopies(folder, copies)) {
    error = "the workbooks cannot be copied to " + folder;
    return false;
  }
  for (std::string& copy : copies) copy = std::filesystem::path(copy).filename().string();
  GetHostAddinList(addins);
  RunState& run = Run();
  // Workers of other machines sharing the directory register through the job's folder; how often the master
  // looks for them depends on whether it shares its jobs.
  const auto workerCheck = std::chrono::milliseconds(
      settings.Value(localOnly ? AcceleratorKey::LocalWorkerCheckTime : AcceleratorKey::SubmitNewWorkerCheckTime));
  try {
    master.thread = std::make_unique<MasterJobThread>(master.jobId, SetupRecord(copies, addins), *run.schedule,
                                                      master.store, folder, workerCheck);
  } catch (const std::system_error& failure) {
    error = failure.what();
    return false;
  }
  if (!master.thread->WaitUntilReady(kJobOpenLimit, error)) return false;
  master.workers->JobOpened();
  return true;
}

void AddinAccelerator::StartWorkersAhead() {
  Retire(std::move(prepared_));
  uint32_t localWorkers = 0;
  if (!DecideFor(requestedWorkers, &localWorkers).accelerated || localWorkers == 0) return;
  auto run = std::make_unique<MasterRun>();
  // A job that cannot be made now is tried again, and told, when the run starts.
  std::string ignored;
  if (!BeginJob(*run, localWorkers, false, ignored)) return;
  // Workers leave as soon as the job ends, before the run itself has ended: held from the start.
  run->workers->HoldShutDowns();
  run->startedAhead = true;
  prepared_ = std::move(run);
}

void AddinAccelerator::StartMasterJob() {
  std::unique_ptr<MasterRun> prepared = std::move(prepared_);
  WaitForWorkerHosts();
  RunState& run = Run();
  if (prepared && prepared->localWorkers == localWorkers_) {
    master_ = std::move(prepared);
  } else {
    Retire(std::move(prepared));
    master_ = std::make_unique<MasterRun>();
  }
  std::string error;
  if (run.schedule && (master_->workers || BeginJob(*master_, localWorkers_, true, error)) && OpenJob(*master_, error))
    return;
  // Without a job the run goes on here alone, and says so: workers were asked for.
  if (!error.empty())
    vexa::win::messageBox("VEXAAccelerator: no worker can join this run: " + error + ". It is simulated here alone.",
                          Addin().errorCaption,
                          vexa::win::MB_ICONINFORMATION | vexa::win::MB_TASKMODAL | vexa::win::MB_SETFOREGROUND);
  StopMasterJob();
  run.accelerated = false;
  run.localWorkerToo = false;
}

// The workers this run had, for sizing the pieces of the next runs.
void RecordWorkersUsed(int32_t used) {
  vexa::win::writeProfileString(kAcceleratorSection, "PrevWorkersUsed", std::to_string(used), "KESTRA.INI");
  if (used > vexa::win::getProfileInt(kAcceleratorSection, "MaxWorkersUsed", kDefaultWorkersUsed, "KESTRA.INI"))
    vexa::win::writeProfileString(kAcceleratorSection, "MaxWorkersUsed", std::to_string(used), "KESTRA.INI");
}

void AddinAccelerator::StopMasterJob() {
  if (!master_) return;
  std::unique_ptr<MasterJobThread> thread = std::move(master_->thread);
  if (thread) {
    master_->workersUsed = static_cast<int32_t>(thread->WorkerCount());
    thread->RequestStop();
  }
  // The worker hosts shut down from now on, while the job thread ends and the results are read; those started
  // ahead for the caller once it has read the results. A host stopped or stuck while it holds the lock of the
  // namespace's objects, which the job thread needs to end, is ended by that bounded shut-down; the run's
  // store stays until the job thread has ended.
  std::promise<void> jobThreadEnded;
  const bool startedAhead = master_->startedAhead;
  Retire(std::move(master_), jobThreadEnded.get_future(), startedAhead);
  if (startedAhead && thread && !thread->WaitUntilEnded(kHeldJobEndLimit)) ReleaseHeldShutDowns();
  thread.reset();
  jobThreadEnded.set_value();
  // No piece is handed out or stored any more: the results are complete.
}

void AddinAccelerator::Retire(std::unique_ptr<MasterRun> run, std::future<void> jobThreadEnded, bool holdShutDowns) {
  if (!run) return;
  if (run->workers) {
    if (!holdShutDowns) run->workers->ReleaseShutDowns();
    run->workers->RequestStop();
  }
  JoinRetiring();
  if (holdShutDowns) heldWorkers_ = run->workers.get();
  auto retiring = std::make_shared<RetiringRun>(std::move(run), std::move(jobThreadEnded));
  try {
    retiring_ = vexa::win::startThread("the thread that ends a run's worker hosts and job",
                                       [retiring] { retiring->End(); });
  } catch (const std::system_error&) {
    // No thread left: the run ends on the caller's thread when it is next waited for (its job thread may be
    // ending still, which the caller waits for first).
    unretired_ = std::move(retiring);
  }
}

void RetiringRun::End() {
  // Recorded here, not before the results: each write of the settings file waits for the disk.
  if (run->workersUsed >= 0) RecordWorkersUsed(run->workersUsed);
  if (run->workers) run->workers->WaitUntilShutDownsReleased();
  run->workers.reset();
  if (jobThreadEnded.valid()) jobThreadEnded.wait();
  run->jobs.reset();  // ends the job: marked DELETE and purged
}

void AddinAccelerator::ReleaseHeldShutDowns() {
  if (heldWorkers_) heldWorkers_->ReleaseShutDowns();
  heldWorkers_ = nullptr;
}

void AddinAccelerator::JoinRetiring() {
  ReleaseHeldShutDowns();
  if (retiring_.joinable()) retiring_.join();
  if (unretired_) std::exchange(unretired_, nullptr)->End();
}

void AddinAccelerator::WaitForWorkerHosts() {
  Retire(std::move(prepared_));
  JoinRetiring();
}

bool AddinAccelerator::BeginOwnPiece(int32_t first, int32_t) {
  if (!master_) return true;
  master_->store.SetOwnPiece(first);
  if (!Run().schedule->IsPieceDone(first)) return true;
  master_->store.SetOwnPiece(-1);
  return false;
}

void AddinAccelerator::EndOwnPiece() {
  if (master_) master_->store.SetOwnPiece(-1);
}

}  // namespace
}  // namespace kestra

int32_t SetAcceleratorWorkers(int32_t workers) {
  kestra::accelerator.requestedWorkers = workers < 0 ? kestra::kWorkersFromSettings : workers;
  return 0;
}

int32_t StartAcceleratorWorkers(int32_t workers) {
  SetAcceleratorWorkers(workers);
  kestra::accelerator.StartWorkersAhead();
  return 0;
}

int32_t WaitForAcceleratorWorkers() {
  kestra::accelerator.WaitForWorkerHosts();
  return 0;
}

int32_t ServeAcceleratorJobs(const char* directory, int32_t processors, const volatile int32_t* stop) {
  using namespace kestra;
  AcceleratorSettings settings;
  LoadAcceleratorSettings(settings);
  WorkerManagerSettings served;
  served.directory = directory && *directory ? directory : GetCommunicationDirectory();
  if (!served.directory.empty() && served.directory.back() != '/') served.directory += '/';
  std::error_code error;
  if (!std::filesystem::is_directory(served.directory, error)) return kStatusNoCommunicationDirectory;
  if (access(served.directory.c_str(), W_OK | X_OK) != 0) return kStatusCommunicationDirectoryReadOnly;
  served.maxJobs = static_cast<uint32_t>(settings.Value(AcceleratorKey::MaxNumRemoteJobs));
  served.processors = processors > 0 ? static_cast<uint32_t>(processors) : GetProcessorCount();
  // A worker of this machine's local jobs looks as often as the local workers do; one of shared jobs as the
  // settings for jobs taken from others say.
  const bool local = settings.Value(AcceleratorKey::SubmitTo) == kSubmitLocalOnly;
  served.jobCheck = std::chrono::milliseconds(
      settings.Value(local ? AcceleratorKey::LocalJobCheckTime : AcceleratorKey::RemoteJobCheckTime));
  served.messageCheck = std::chrono::milliseconds(
      settings.Value(local ? AcceleratorKey::LocalMessageCheckTime : AcceleratorKey::RemoteMessageCheckTime));
  WorkerManager manager(served, [](int32_t jobId, const std::string& folder, uint32_t processor) {
    return std::make_unique<WorkerExcelRunner>(jobId, processor, folder);
  });
  while (!*stop) {
    // The hours the machine takes jobs (KESTRA.INI Receive): outside them it finishes those it has.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    manager.Scan(ReceivesJobsAt(settings, local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

namespace {

kestra::AcceleratorRole CurrentRole() {
  const kestra::RunState& run = kestra::Run();
  return {run.runInProgress, run.accelerated && !kestra::Addin().workerMode, kestra::Addin().workerMode,
          kestra::Addin().slaveNumber};
}

}  // namespace

int32_t VexaAcceleratorGetMachineNameAndInstanceNumber(char* name, int32_t nameSize, int32_t* instance) {
  return kestra::MachineNameAndInstance(CurrentRole(), name, nameSize, instance);
}

int32_t VexaAcceleratorGetPieceOfSimParameters(int32_t* pieceStart, int32_t* pieceEnd, int32_t* iteration) {
  const kestra::RunState& run = kestra::Run();
  return kestra::PieceOfSimParameters(
      CurrentRole(), {run.pieceFirst, run.pieceEnd, run.numIterations, run.driverSimulation, run.driverIteration},
      pieceStart, pieceEnd, iteration);
}
