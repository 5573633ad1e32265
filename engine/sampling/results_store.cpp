// The results store's file, its per-process views and the moves of values in and out. Each process maps
// the instance's temp file by its path (owner-only permissions); the instance's view table records which
// processes hold a view, so that at most ten do at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <vexa/win/process.h>

#include "engine_mutexes.h"
#include "lifecycle/run_services.h"
#include "sampling/results_store_operations.h"
#include "sampling_status.h"
#include "vxk/value_markers.h"

namespace vxk {
namespace {

// This process's view of the store: the file and its mapping. Only this process's thread that runs the
// engine uses it, always under the results mutex.
struct ProcessView {
  const EngineInstanceState* owner = nullptr;  // the instance whose store is open
  int fd = -1;
  float* values = nullptr;
  std::size_t bytes = 0;  // mapped bytes
};
ProcessView processView;

bool ProcessAlive(uint32_t pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

ResultsViewEntry* OwnEntry(EngineInstanceState& state) {
  const uint32_t pid = vexa::win::processId();
  for (ResultsViewEntry& entry : state.resultsViews)
    if (entry.processId == pid) return &entry;
  return nullptr;
}

// Finds this process's entry, or takes a free one (one whose process has ended counts as free).
ResultsViewEntry* FindResultsView(EngineInstanceState& state) {
  if (ResultsViewEntry* own = OwnEntry(state)) return own;
  for (ResultsViewEntry& entry : state.resultsViews) {
    if (entry.processId == 0 || !ProcessAlive(entry.processId)) {
      entry = ResultsViewEntry{-1, 0, 0, vexa::win::processId()};
      return &entry;
    }
  }
  return nullptr;
}

void FreeEntry(ResultsViewEntry* entry) {
  if (entry) *entry = ResultsViewEntry{-1, 0, 0, 0};
}

void Unmap() {
  if (processView.values) munmap(processView.values, processView.bytes);
  processView.values = nullptr;
  processView.bytes = 0;
}

void CloseView(ResultsViewEntry* entry) {
  Unmap();
  if (processView.fd >= 0) close(processView.fd);
  processView = ProcessView{};
  FreeEntry(entry);
}

// Maps resultsTotalBytes of the open file; the file must hold them (a shorter one would fault on access).
int16_t MapView(const EngineInstanceState& state, ResultsViewEntry& entry) {
  Unmap();
  const auto total = static_cast<std::size_t>(std::max(int32_t{state.resultsTotalBytes}, 0));
  entry.mappingHandle = 0;
  entry.view = 0;
  if (total == 0) return kStatusOk;
  struct stat status {};
  if (fstat(processView.fd, &status) != 0 || static_cast<std::size_t>(status.st_size) < total)
    return kStatusOpenTempFile;
  void* data = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, processView.fd, 0);
  if (data == MAP_FAILED) return kStatusOpenTempFile;
  processView.values = static_cast<float*>(data);
  processView.bytes = total;
  entry.mappingHandle = 1;
  entry.view = 1;
  return kStatusOk;
}

// Gives the file its size with every byte of it reserved on the file system: a mapped page the file system could
// not back (a full folder) would fault on its first write and end the program.
int16_t SizeFile(int fd, off_t bytes) {
  if (ftruncate(fd, bytes) != 0) return errno == EFBIG ? kStatusOutOfDiskSpace : kStatusOpenTempFile;
  const int error = bytes == 0 ? 0 : posix_fallocate(fd, 0, bytes);
  if (error == 0) return kStatusOk;
  (void)!ftruncate(fd, 0);  // what was reserved goes back
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kStatusOutOfDiskSpace;
    case ENOMEM: return kStatusOutOfMemory;
    default: return kStatusOpenTempFile;
  }
}

int16_t OpenFile(const EngineInstanceState& state, ResultsViewEntry& entry) {
  const std::size_t length = strnlen(state.tempFileName, kTempFileNameLength);
  if (length == 0 || length == kTempFileNameLength) return kStatusOpenTempFile;
  processView.fd = open(state.tempFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (processView.fd < 0) return kStatusOpenTempFile;
  // Reopened by its name: only a regular file of this user.
  struct stat status {};
  if (fstat(processView.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
    close(processView.fd);
    processView.fd = -1;
    return kStatusOpenTempFile;
  }
  processView.owner = &state;
  entry.fileHandle = processView.fd;
  return kStatusOk;
}

bool HoldsView(const EngineInstanceState& state) { return processView.owner == &state && processView.fd >= 0; }

// A reader's file (this process holds no view and reads through the file), kept open from one read to the next
// while a run goes on in the store it opened: a live update reads every series again and again. It is no view
// and takes no entry of the view table; outside a run every read opens the file for itself, as a view would.
struct ReaderFile {
  const EngineInstanceState* owner = nullptr;
  uint64_t version = 0;
  int fd = -1;
};
ReaderFile readerFile;

void DropReaderFile() {
  if (readerFile.fd >= 0) close(readerFile.fd);
  readerFile = ReaderFile{};
}

bool KeptReaderFile(const EngineInstanceState& state) {
  if (readerFile.fd >= 0 && !state.simulationActive) DropReaderFile();
  return readerFile.fd >= 0 && readerFile.owner == &state && readerFile.version == state.resultsVersion;
}

// Whether an operation needs the values mapped, or can move them through the file when the view is made for
// it alone (reading and writing the file shows the same values as a mapping, without mapping and unmapping it).
enum class Access { Mapped, FileWhenTemporary };

// A view for the length of one operation: this process's own view when it holds one (mapped anew when the
// store's size changed), else one made for the operation and dropped at its end.
class ViewScope {
 public:
  explicit ViewScope(EngineInstanceState& state, Access access = Access::Mapped) : state_(state) {
    if (processView.owner && processView.owner != &state) CloseView(nullptr);  // a view of an instance left since
    const auto total = static_cast<std::size_t>(std::max(int32_t{state.resultsTotalBytes}, 0));
    // This process's own view as it stands (every iteration's case): its entry in the table is its own while
    // the process lives, so it is not looked for.
    if (HoldsView(state) && processView.bytes == total) {
      fd_ = processView.fd;
      return;
    }
    if (access == Access::FileWhenTemporary && !HoldsView(state) && KeptReaderFile(state)) {
      fd_ = readerFile.fd;
      unmappedFloats_ = total / sizeof(float);
      return;
    }
    entry_ = FindResultsView(state);
    if (!entry_) {
      status_ = kStatusNoResultsView;
      return;
    }
    temporary_ = !HoldsView(state);
    if (temporary_) status_ = OpenFile(state, *entry_);
    fd_ = processView.fd;
    if (status_ == kStatusOk && temporary_ && access == Access::FileWhenTemporary) {
      struct stat status {};
      if (fstat(processView.fd, &status) != 0 || static_cast<std::size_t>(status.st_size) < total)
        status_ = kStatusOpenTempFile;
      unmappedFloats_ = total / sizeof(float);
      keepFile_ = status_ == kStatusOk;
      return;
    }
    if (status_ == kStatusOk && processView.bytes != total) status_ = MapView(state, *entry_);
  }
  ~ViewScope() {
    if (!entry_ || !temporary_) return;
    // The file opened for this read stays open for the next (the store's version names what it holds).
    if (keepFile_ && state_.simulationActive && state_.resultsVersion != 0) {
      DropReaderFile();
      readerFile = ReaderFile{&state_, state_.resultsVersion, processView.fd};
      processView.fd = -1;
    }
    CloseView(entry_);
  }
  ViewScope(const ViewScope&) = delete;
  ViewScope& operator=(const ViewScope&) = delete;

  int16_t status() const { return status_; }
  bool mapped() const { return unmappedFloats_ == 0 && processView.values; }
  std::size_t floatCount() const { return mapped() ? processView.bytes / sizeof(float) : unmappedFloats_; }
  float* values() const { return processView.values; }

  // Moves count values at position between the store and buffer, through the mapping or the file.
  bool transfer(Transfer direction, int64_t position, int64_t count, float* buffer) const {
    if (count == 0) return true;
    if (mapped()) {
      if (direction == Transfer::Get)
        std::copy_n(values() + position, count, buffer);
      else
        std::copy_n(buffer, count, values() + position);
      return true;
    }
    const auto bytes = static_cast<std::size_t>(count) * sizeof(float);
    const auto offset = static_cast<off_t>(position) * static_cast<off_t>(sizeof(float));
    auto* data = reinterpret_cast<char*>(buffer);
    for (std::size_t done = 0; done < bytes;) {
      const ssize_t n = direction == Transfer::Get ? pread(fd_, data + done, bytes - done, offset + done)
                                                   : pwrite(fd_, data + done, bytes - done, offset + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  EngineInstanceState& state_;
  ResultsViewEntry* entry_ = nullptr;
  int fd_ = -1;
  bool temporary_ = false;
  bool keepFile_ = false;
  std::size_t unmappedFloats_ = 0;
  int16_t status_ = kStatusOk;
};

int32_t SeriesCount(const EngineInstanceState& state, int32_t kind) {
  switch (kind) {
    case kInputSeries: return state.savedInputCount;
    case kOutputSeries: return state.outputCount;
    case kCellRefTargetSeries: return state.cellRefTargetCount;
    default: return 0;
  }
}

void StoreFloat(float* values, int64_t position, double value) {
  values[position] = isStorableValue(value) ? static_cast<float>(value) : kErrorFloat;
}

// The input samples of the running iteration, by position, written in one go under the results mutex at
// the iteration's end (or before any other use of the store in this process): the mutex is then taken
// once per iteration instead of once per sample. Only the engine's thread adds and writes them.
struct PendingSamples {
  const EngineInstanceState* owner = nullptr;
  std::vector<std::pair<int64_t, double>> samples;
};
PendingSamples pending;

// Under the results mutex.
void WritePendingSamples() {
  if (pending.samples.empty()) return;
  EngineInstanceState* state = const_cast<EngineInstanceState*>(pending.owner);
  if (HoldsView(*state)) {
    ViewScope scope(*state);
    if (scope.status() == kStatusOk)
      for (const auto& [position, value] : pending.samples)
        if (static_cast<std::size_t>(position) < scope.floatCount()) StoreFloat(scope.values(), position, value);
  }
  pending.samples.clear();
}

// Put values change what a reader may have kept, unless they are the running simulation's last iteration (which
// a reader may have seen before its outputs were written, and reads again) or later ones, which no reader has seen.
void NoteValuesPut(EngineInstanceState& state, int32_t sim, int32_t from) {
  if (sim != state.currentSimulation || from < state.currentIteration - 1) ++state.resultsVersion;
}

// The results mutex, with this process's pending samples written first.
class ResultsLock {
 public:
  ResultsLock() { WritePendingSamples(); }

 private:
  EngineMutexLock lock_{EngineMutex::ResultsMmf};
};

}  // namespace

int64_t ValueIndex(const EngineInstanceState& state, int32_t kind, int32_t sim, int32_t iteration, int32_t index) {
  if (sim < 0 || sim >= state.simulationCount || iteration < 0 || iteration >= state.iterationCount || index < 0 ||
      index >= SeriesCount(state, kind))
    return -1;
  const int64_t iterations = state.iterationCount;
  int64_t position = static_cast<int64_t>(sim) * (state.resultsBytesPerSimulation / 4);
  if (kind >= kOutputSeries) position += static_cast<int64_t>(state.savedInputCount) * iterations;
  if (kind == kCellRefTargetSeries) position += static_cast<int64_t>(state.outputCount) * iterations;
  return position + index * iterations + iteration;
}

int16_t CreateResultsStore(EngineInstanceState& state) {
  ResultsLock lock;
  ResultsViewEntry* entry = FindResultsView(state);
  if (!entry) return kStatusNoResultsView;
  if (processView.fd >= 0) CloseView(nullptr);  // the entry stays ours
  DropReaderFile();

  const int32_t counts[] = {state.savedInputCount, state.outputCount, state.cellRefTargetCount, state.iterationCount,
                            state.simulationCount};
  if (std::any_of(std::begin(counts), std::end(counts), [](int32_t n) { return n < 0; })) {
    FreeEntry(entry);
    return kStatusParameterError;
  }
  const RunSize size = RunSizeOf(state);
  if (!size.fits()) {
    FreeEntry(entry);
    return kStatusOutOfMemory;  // its results would pass the store's size limit
  }
  int16_t status = OpenFile(state, *entry);
  if (status != kStatusOk) {
    CloseView(entry);
    return status;
  }
  state.resultsBytesPerSimulation = static_cast<int32_t>(size.bytesPerSimulation);
  state.resultsTotalBytes = static_cast<int32_t>(size.totalBytes);
  // A store made anew, whatever instance held the record before: later than any version seen of any store.
  state.resultsVersion = std::max<uint64_t>(
      state.resultsVersion + 1, static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  status = SizeFile(processView.fd, static_cast<off_t>(size.totalBytes));
  if (status == kStatusOk) status = MapView(state, *entry);
  if (status != kStatusOk) CloseView(entry);
  return status;
}

void CloseResultsStore(EngineInstanceState& state) {
  ResultsLock lock;
  if (HoldsView(state)) CloseView(OwnEntry(state));
}

namespace {

// The iterations whose pages of each series are asked for at once, ahead of the iterations that write them: a
// page fault for each page costs many times as much (about 12-16 us against 1.3 on a virtual machine).
constexpr int32_t kPopulatedIterations = 16384;

// The pages that the window of iterations from the current one on writes in the series from `first` on
// (`count` series, a simulation's iteration count apart), made ready for writing. Where the system cannot
// (a kernel before 5.14), the pages fault in as they are written.
void PopulateWindow(const EngineInstanceState& state, float* values, int64_t floats, int64_t first, int32_t count) {
  const int64_t window = std::min<int64_t>(kPopulatedIterations, state.iterationCount - state.currentIteration);
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (int64_t i = 0, position = first; i < count && position < floats; ++i, position += state.iterationCount) {
    const auto from = reinterpret_cast<uintptr_t>(values + position) & ~(page - 1);
    const auto to = reinterpret_cast<uintptr_t>(values + std::min(position + window, floats));
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  }
}

}  // namespace

void PresetIterationResults(EngineInstanceState& state) {
  ResultsLock lock;
  if (!HoldsView(state)) return;
  ViewScope scope(state);
  if (scope.status() != kStatusOk) return;
  const auto floats = static_cast<int64_t>(scope.floatCount());
  const bool windowStarts = state.currentIteration % kPopulatedIterations == 0;
  for (int32_t kind : {kInputSeries, kOutputSeries, kCellRefTargetSeries}) {
    // A series' values of one iteration lie a simulation's iteration count apart.
    const int64_t first = ValueIndex(state, kind, state.currentSimulation, state.currentIteration, 0);
    if (first < 0) continue;
    const int32_t count = SeriesCount(state, kind);
    if (windowStarts) PopulateWindow(state, scope.values(), floats, first, count);
    for (int64_t i = 0, position = first; i < count && position < floats; ++i, position += state.iterationCount)
      scope.values()[position] = kErrorFloat;
  }
}

// Nothing pending (a run that keeps no input samples): no other process can be shown anything, so the
// mutex is not taken.
void WriteInputSamples() {
  if (!pending.samples.empty()) {
    ResultsLock lock;
  }
}

void StoreInputSample(EngineInstanceState& state, int32_t inputNumber, double status, double value) {
  if (!HoldsView(state) || status != 0 || !isStorableValue(value)) return;
  if (state.saveInputSamplesMode == 0 || inputNumber < 0 || inputNumber >= state.savedInputCount ||
      state.skipInputSample || (state.modelInfoKept && !state.sampleDuringSimulationMode))
    return;  // with the model kept, samples come from the iterations' sampled calls only
  const int64_t position =
      ValueIndex(state, kInputSeries, state.currentSimulation, state.currentIteration, inputNumber);
  if (position < 0) return;
  if (pending.owner != &state) WriteInputSamples();  // another instance's samples go first
  pending.owner = &state;
  pending.samples.emplace_back(position, value);
}

int16_t StoreOutputRange(EngineInstanceState& state, const FloatingPointArray& values) {
  ResultsLock lock;
  ViewScope scope(state);
  if (scope.status() != kStatusOk) return scope.status();
  const int64_t n = int64_t{values.rows} * values.columns;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t position =
        ValueIndex(state, kOutputSeries, state.currentSimulation, state.currentIteration - 1, state.nextOutputIndex++);
    if (position >= 0 && static_cast<std::size_t>(position) < scope.floatCount())
      StoreFloat(scope.values(), position, values.values[i]);
  }
  return kStatusOk;
}

int16_t TransferValues(EngineInstanceState& state, Transfer direction, int32_t kind, int32_t sim, int32_t from,
                       int32_t end, int32_t index, float* buffer) {
  ResultsLock lock;
  ViewScope scope(state, Access::FileWhenTemporary);
  if (scope.status() != kStatusOk) return scope.status();
  const bool get = direction == Transfer::Get;
  const int16_t outside = get ? kStatusReadTempFile : kStatusWriteTempFile;
  int32_t limit = state.iterationCount;
  if (get && sim == state.currentSimulation) limit = std::min(limit, state.currentIteration + 1);
  const int64_t count = std::max<int64_t>(static_cast<int64_t>(std::min(end, limit)) - from, 0);
  const int64_t start = ValueIndex(state, kind, sim, from, index);
  if (start < 0 || static_cast<std::size_t>(start + count) > scope.floatCount() || (end > from && !buffer))
    return outside;
  if (!get && count > 0) NoteValuesPut(state, sim, from);
  if (!scope.transfer(direction, start, count, buffer)) return outside;
  if (get && end > limit) std::fill(buffer + (std::max(from, limit) - from), buffer + (end - from), kErrorFloat);
  return kStatusOk;
}

int16_t PutIterationValues(EngineInstanceState& state, int32_t kind, int32_t sim, int32_t iteration, int32_t index,
                           int32_t count, const float* values) {
  if (count < 0 || (count > 0 && !values)) return kStatusParameterError;
  ResultsLock lock;
  ViewScope scope(state, Access::FileWhenTemporary);
  if (scope.status() != kStatusOk) return scope.status();
  // One series' value of an iteration lies a simulation's iteration count after the previous series'.
  const int64_t first = ValueIndex(state, kind, sim, iteration, index);
  const int64_t series = SeriesCount(state, kind);
  if (count > 0) NoteValuesPut(state, sim, iteration);
  if (count == 0) return kStatusOk;
  if (first < 0) return kStatusWriteTempFile;
  // The values that have a series and a place in the store, the first ones: written, the rest refused.
  const int64_t step = state.iterationCount;
  const auto floats = static_cast<int64_t>(scope.floatCount());
  const int64_t placed = floats > first ? (floats - first + step - 1) / step : 0;
  const int64_t writable = std::min({int64_t{count}, std::max<int64_t>(series - index, 0), placed});
  if (scope.mapped()) {
    float* const store = scope.values();
    for (int64_t k = 0; k < writable; ++k) store[first + k * step] = values[k];
  } else {
    for (int64_t k = 0; k < writable; ++k)
      if (!scope.transfer(Transfer::Put, first + k * step, 1, const_cast<float*>(values + k)))
        return kStatusWriteTempFile;
  }
  return writable < count ? kStatusWriteTempFile : kStatusOk;
}

}  // namespace vxk
