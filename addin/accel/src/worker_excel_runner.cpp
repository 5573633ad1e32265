#include "worker_excel_runner.h"

#include <signal.h>
#include <sys/resource.h>
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/win/atoms.h>
#include <vexa/win/named_mutex.h>
#include <vexa/win/shared_memory.h>

#include "communication_directory.h"
#include "job_object_names.h"

namespace kestra {
namespace {

using vexa::automation::Variant;
using vexa::win::SharedMemory;

constexpr int32_t kStatusOutOfMemory = 12;
constexpr int32_t kStatusNoExcel = 65;
constexpr std::chrono::milliseconds kShutDownLimit{20000};
// The longest any automation call to a worker spreadsheet may take, but a piece's: opening its workbooks and
// its set-up included. A piece runs until it ends or the job's end stops it (then its process is ended).
constexpr std::chrono::milliseconds kWorkerCallLimit{60000};
// A worker spreadsheet that does not answer one shut-down call within this time is ended by its process id.
constexpr std::chrono::milliseconds kShutDownCallLimit{5000};

// The lowest priority: nothing waits for a worker spreadsheet that shuts down but the program's end.
constexpr int kShutDownNiceness = 19;

constexpr char kAddin[] = "KESTRA32.XLL";

// Only the suite's own add-ins are installed in a worker, whatever the set-up names; the add-in always.
std::vector<std::string> WorkerAddins(const std::vector<std::string>& named) {
  std::vector<std::string> addins{kAddin};
  for (const std::string& name : named)
    if (strcasecmp(name.c_str(), "KESTRA.XLA") == 0) addins.push_back(name);
  return addins;
}

// The block with the names and model for the worker's set-up; the first worker of the job fills it.
std::optional<SharedMemory> PublishRangeNames(int32_t jobId, const JobSetupRecord& record) {
  const std::vector<uint8_t> bytes = PackRangeNames(record);
  vexa::win::NamedMutex mutex(RangeNamesMutexName(jobId));
  while (mutex.wait(std::chrono::milliseconds(10)) == vexa::win::WaitResult::Timeout) {
  }
  std::optional<SharedMemory> block;
  try {
    block = SharedMemory::create(RangeNamesBlockName(jobId), bytes.size());
    if (block->created()) std::memcpy(block->data(), bytes.data(), bytes.size());
  } catch (const std::system_error&) {
    block.reset();
  }
  mutex.release();
  return block;
}

}  // namespace

WorkerExcelRunner::WorkerExcelRunner(int32_t jobId, uint32_t processorIndex, std::string jobFolder)
    : jobId_(jobId), processorIndex_(processorIndex), jobFolder_(std::move(jobFolder)), results_(jobId, processorIndex) {}

WorkerExcelRunner::~WorkerExcelRunner() {
  ShutDown();
  if (stopAtomAdded_) {
    const std::string name = StopAtomName(jobId_, processorIndex_);
    while (vexa::win::Atom atom = vexa::win::globalFindAtom(name)) {
      if (!vexa::win::globalDeleteAtom(atom)) break;
    }
  }
}

void WorkerExcelRunner::RequestStop() {
  if (vexa::win::globalAddAtom(StopAtomName(jobId_, processorIndex_)) != 0) stopAtomAdded_ = true;
}

void WorkerExcelRunner::LetGoOfPieces() {
  inputsBlock_.reset();
  results_.Close();
}

bool WorkerExcelRunner::WorkerRuns() const {
  return excel_ && excel_->application && excel_->processId > 0 && ::kill(excel_->processId, 0) == 0;
}

void WorkerExcelRunner::EndProcess() {
  if (const pid_t processId = processId_.load(); processId > 0) {
    ended_ = true;
    EndWorkerProcess(processId);
  }
}

void WorkerExcelRunner::ShutDown() {
  if (!excel_) return;
  const bool died = excel_->processId > 0 && !WorkerRuns();  // killed or crashed, not asked to end
  // A worker spreadsheet ended by its process id has nothing left to clean up or shut.
  if (WorkerRuns() && !ended_) {
    // Its clean-up and end yield to the master, which reads the run's results meanwhile.
    setpriority(PRIO_PROCESS, static_cast<id_t>(excel_->processId), kShutDownNiceness);
    vexa::automation::ScopedCallTimeout bound(kShutDownCallLimit);
    std::string message;
    // One that cannot even run its clean-up is stuck: nothing more is asked of it.
    if (setupRan_ && !RunExcelMacro(*excel_->application, "VexaCleanupSim", {}, message))
      EndProcess();
    else
      ShutDownWithin([&] { return ShutWorkerExcel(*excel_, installedAddins_, message); }, [&] { EndProcess(); }, 1,
                     kShutDownLimit);
  }
  results_.Close();
  // A host that died or was ended by force could not remove what it alone held for the job (its engine's locks
  // and handshake, its blocks): nothing holds them now that this runner has let go of its results block.
  if (died || ended_) vexa::win::reclaimObjectsOfEndedProcesses();
  processId_ = 0;
  ended_ = false;
  setupRan_ = ready_ = false;
  excel_.reset();
}

void WorkerExcelRunner::Prepare() {
  if (WorkerRuns()) return;
  vexa::automation::ScopedCallTimeout bound(kWorkerCallLimit);
  std::string ignored;  // a start that fails is tried again by the set-up, which tells why
  StartHost(WorkerAddins({}), ignored);
}

SetupAnswer WorkerExcelRunner::SetUp(const JobSetupRecord& record) {
  setup_ = record;
  // A worker spreadsheet that runs already is set up for the run.
  if (WorkerRuns() && ready_) return {};
  return StartAndSetUp(record);
}

bool WorkerExcelRunner::StartHost(const std::vector<std::string>& addins, std::string& message) {
  ShutDown();
  excel_ = StartWorkerExcel(addins, installedAddins_, static_cast<uint32_t>(jobId_), processorIndex_, message,
                            &processId_);
  if (!excel_) processId_ = 0;
  return excel_.has_value();
}

SetupAnswer WorkerExcelRunner::StartAndSetUp(const JobSetupRecord& record) {
  vexa::automation::ScopedCallTimeout bound(kWorkerCallLimit);
  std::string message;
  // A worker spreadsheet started ahead of the set-up has the add-in the set-up names (the add-in workbook
  // loads through the add-in itself) and is taken as it is; one that failed to start is tried again.
  const bool started = WorkerRuns() && !setupRan_;
  if (!started && !StartHost(WorkerAddins(record.addins), message))
    return {kStatusNoExcel, message};
  char text[1100];
  for (const std::string& name : record.workbooks) {
    if (!IsPlainFileName(name) || !OpenWorkbookByAutomation(*excel_->application, jobFolder_ + name)) {
      std::snprintf(text, sizeof text, "Failed to open %s on cpu %u.\n", name.c_str(), processorIndex_);
      return {kStatusBadSetup, text};
    }
  }
  std::optional<SharedMemory> rangeNames = PublishRangeNames(jobId_, record);
  if (!rangeNames) return {kStatusOutOfMemory, "Out of memory"};
  const int32_t code = RunSetupMacro(record, message);
  setupRan_ = true;
  ready_ = code == 0;
  return {code, code == 0 ? std::string() : message};
}

int32_t WorkerExcelRunner::RunSetupMacro(const JobSetupRecord& r, std::string& message) {
  const auto i32 = [](uint32_t value) { return Variant(static_cast<int32_t>(value)); };
  const auto i16 = [](uint32_t value) { return Variant(static_cast<int16_t>(value)); };
  // The worker's values travel back through its results block, for the master to store.
  // clang-format off
  const Variant arguments[] = {i32(r.simulations), i32(r.iterations), i16(r.options), Variant(r.textArgument),
                               i16(0), Variant(), i16(r.outputCount), i32(r.argument8),
                               i16(r.argument9), i16(r.argument10), i16(0), i16(r.collectInputs),
                               i16(0), i16(1)};
  // clang-format on
  int32_t code = 0;
  RunExcelMacro(*excel_->application, "VexaSetupSim", arguments, message, &code);
  return code;
}

PieceResult WorkerExcelRunner::RunPiece(PieceMessage& piece) {
  PieceResult result{kStatusNoExcel, piece.first, piece.end, 0, {}, {}};
  // A worker spreadsheet that went away is started again with the run's set-up.
  if (!WorkerRuns() || !ready_) {
    if (!setup_ || StartAndSetUp(*setup_).errorCode != 0) return result;
  }
  // The block of a run's first piece, its largest, serves the smaller ones after it.
  const size_t size = piece.inputs.size() + 1;
  if (inputsBlock_ && inputsBlock_->size() < size) inputsBlock_.reset();
  if (!inputsBlock_) {
    try {
      inputsBlock_ = SharedMemory::create(PieceInputsBlockName(jobId_, processorIndex_), size);
    } catch (const std::system_error&) {
    }
    if (!inputsBlock_ || inputsBlock_->size() < size) {
      inputsBlock_.reset();
      result.errorCode = kStatusOutOfMemory;
      return result;
    }
  }
  std::memcpy(inputsBlock_->data(), piece.inputs.data(), piece.inputs.size());
  // The block holds them now: the worker's process holds one copy less while the piece runs.
  piece.inputs = {};

  const uint64_t length = piece.end - piece.first;
  results_.MakeRoomFor(length);

  const auto start = std::chrono::steady_clock::now();
  const Variant range[] = {Variant(static_cast<int32_t>(piece.first)), Variant(static_cast<int32_t>(piece.end))};
  std::string message;
  int32_t code = 0;
  if (!RunExcelMacro(*excel_->application, "VexaRunPieceOfSim", range, message, &code) && code == 0) code = 59;
  result.errorCode = code;
  result.workerMilliseconds = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  if (code != 0) return result;

  PieceResultsHead head{};
  const uint8_t* values = nullptr;
  if (!results_.Read(length, head, values)) {
    result.errorCode = kStatusOutOfMemory;
    return result;
  }
  const uint64_t outputBytes = length * head.outputCount * 4;
  const uint64_t inputBytes = head.collectInputs != 0 ? length * head.inputCount * 4 : 0;
  result.outputs.assign(values, values + outputBytes);
  result.inputs.assign(values + outputBytes, values + outputBytes + inputBytes);
  return result;
}

}  // namespace kestra
