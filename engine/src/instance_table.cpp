// The instance table: attaching to and releasing engine instances.
#include "instance_table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <vexa/win/process.h>
#include <vexa/win/shared_memory.h>

#include "engine_library.h"
#include "engine_mutexes.h"
#include "engine_strings.h"
#include "instance_release.h"
#include "parser/formula_characters.h"
#include "random_seed.h"
#include "shared_blocks.h"
#include "temp_files.h"
#include "vxk/vxklib.h"

namespace vxk {
namespace {

#pragma pack(push, 1)
// Shared by the workers of one accelerator job on one machine: they use one results temp file.
struct SharedTempName {
  int32_t users;
  char fileName[kPathLength];
};
#pragma pack(pop)
static_assert(sizeof(SharedTempName) == 1029);

struct ProcessInstances {
  EngineInstanceState* attachedInstance = nullptr;
  int32_t processAttachCount = 0;
  std::optional<vexa::win::SharedMemory> tempNameMapping;  // accelerator workers only
  // Per instance slot: this process's attaches and its hold on the instance's results temp file.
  std::map<int, std::pair<int32_t, std::unique_ptr<TempFileHold>>> tempFileHolds;
};
ProcessInstances instances;

// Held while an instance slot is taken and its first attach made: the results temp file's name and hold among it.
constexpr char kSlotMutexName[] = "VXKLIB32.DLL Find Free instanceList Entry Mutex";

// Every export acts on the instance attached last, the formula parser's character sets included.
void SetAttachedInstance(EngineInstanceState* state) {
  instances.attachedInstance = state;
  if (state)
    parser::AttachFormulaCharacterSets(&state->englishFormulaChars, &state->localFormulaChars);
  else
    parser::AttachFormulaCharacterSets(nullptr, nullptr);
}

// Owned by the library's load and unload, never by static destruction.
vexa::win::SharedSection<EngineSharedSection>* section = nullptr;

// The spreadsheet host names its own process in this variable; children that inherit it carry another id.
bool IsSpreadsheetHostProcess(uint32_t self) {
  const char* value = std::getenv("VEXA_HOST_PROCESS");
  if (!value || !*value) return false;
  const char* end = value + std::strlen(value);
  uint32_t id = 0;
  auto [stop, error] = std::from_chars(value, end, id);
  return error == std::errc() && stop == end && id == self;
}

bool IsFirstSpreadsheetProcess(EngineSharedSection& shared) {
  uint32_t self = vexa::win::processId();
  if (IsSpreadsheetHostProcess(self) && shared.firstExcelProcessId == 0) shared.firstExcelProcessId = self;
  return shared.firstExcelProcessId == self;
}

// The first attach's non-zero defaults.
void SetAttachDefaults(EngineInstanceState& state) {
  CopyText(LoadEngineString(kStringError), state.errorCaption, kCaptionLength);
  CopyText(LoadEngineString(kStringWarning), state.warningCaption, kCaptionLength);
  CopyText(LoadEngineString(kStringCancel), state.cancelCaption, kCaptionLength);
  parser::WriteEnglishFormulaCharacters(state.englishFormulaChars);
  state.localFormulaChars.classesBuilt = 0;
  // The user locale's separators: numbers are written locale-independently, so the defaults of the
  // C locale stand for the user's.
  state.listSeparator = ',';
  state.decimalSeparator = '.';
  state.varyDefaultSteps = 3;
  state.varyDefaultOption = 3;
  CopyText("uniform", state.varyDefaultText, kVaryTextLength);
  state.varyMultiGroupSize = -1;  // none set: the what-if set-up groups every multi-way input
  state.randomState.initPending = 1;
  state.randomState.seed = RandomSeed();
  state.pendingIndepPair = -1;
  state.pendingDepPair = -1;
}

// The results temp file of a new instance; the workers of one job share one name.
void SetUpTempFileName(EngineInstanceState& state) {
  if (JobId() == 0) {
    CopyText(MakeTempFileName(state.tempDirectory), state.tempFileName, kTempFileNameLength);
    return;
  }
  NamedMutexLock lock("VexaMakeTempFilesMutex");
  if (!lock.held()) {  // the shared name cannot be had: a name of this process's own, as without a mapping
    CopyText(MakeTempFileName(state.tempDirectory), state.tempFileName, kTempFileNameLength);
    return;
  }
  char name[80];
  std::snprintf(name, sizeof name, "VexaAccelerator: Temp file name MMF for JobId %d", static_cast<int32_t>(JobId()));
  try {
    auto mapping = vexa::win::SharedMemory::create(name, sizeof(SharedTempName));
    if (mapping.size() < sizeof(SharedTempName)) return;  // no view: the name stays empty
    auto* shared = static_cast<SharedTempName*>(mapping.data());
    if (!mapping.created()) {
      shared->users += 1;
      shared->fileName[kPathLength - 1] = '\0';
      CopyText(shared->fileName, state.tempFileName, kTempFileNameLength);
    } else {
      std::string path = MakeTempFileName(state.tempDirectory);
      shared->users = 1;
      CopyText(path, shared->fileName, kPathLength);
      CopyText(path, state.tempFileName, kTempFileNameLength);
    }
    instances.tempNameMapping = std::move(mapping);
  } catch (const std::system_error&) {
    CopyText(MakeTempFileName(state.tempDirectory), state.tempFileName, kTempFileNameLength);
  }
}

// Deletes the results temp file when this process is the last of its job to use it.
void ReleaseTempFile(EngineInstanceState& state) {
  bool remove = true;
  if (JobId() != 0) {
    remove = false;
    if (instances.tempNameMapping) {
      auto* shared = static_cast<SharedTempName*>(instances.tempNameMapping->data());
      shared->users -= 1;
      remove = shared->users <= 0;
      instances.tempNameMapping.reset();
    }
  }
  if (remove && state.tempFileName[0]) std::remove(state.tempFileName);
  // A process ended by force keeps its share of a file for ever (an accelerator's worker host ended mid-run): the
  // files nobody holds any more go with the last user of any of them, under the slot mutex as a new one is taken.
  NamedMutexLock lock(kSlotMutexName);
  if (lock.held()) ReclaimTempFiles(state.tempDirectory);
}

// The first attach: defaults, the correlation tables, the temp directory and file. False (nothing
// allocated by it left behind) when the tables cannot be had.
bool InitialiseInstance(EngineInstanceState& state) {
  SetAttachDefaults(state);
  state.correlationPairTable = AllocateSharedBlock(1);
  if (state.correlationPairTable) state.correlationGroupTable = AllocateSharedBlock(1);
  if (!state.correlationPairTable || !state.correlationGroupTable) {
    state.correlationPairTable = FreeSharedBlock(state.correlationPairTable);
    return false;
  }
  CopyText(SetUpTempDirectory(), state.tempDirectory, kTempDirectoryLength);
  SetUpTempFileName(state);
  return true;
}

int SlotOf(uint32_t id) { return static_cast<int>(id & ~kHandleBit); }

}  // namespace

bool OpenSharedSection() {
  try {
    section = new vexa::win::SharedSection<EngineSharedSection>("VXKLIB32.VxkLibSh");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CloseSharedSection() {
  delete section;
  section = nullptr;
}

EngineSharedSection* SharedSection() { return section ? section->get() : nullptr; }
EngineInstanceState* AttachedInstance() { return instances.attachedInstance; }
EngineInstanceState* const* AttachedInstancePlace() { return &instances.attachedInstance; }

}  // namespace vxk

using namespace vxk;

int32_t VXK4_Init(int32_t id) {
  EngineSharedSection* shared = SharedSection();
  if (!EngineLoaded() || !shared) return 0;
  auto handle = static_cast<uint32_t>(id);
  if (handle == 0) handle = kHandleBit;

  // The slot mutex covers the first attach too, so no process attaches to a record that is not ready; and the
  // first spreadsheet process is found under it, or two hosts starting at once could each find none and both
  // take slot 0, sharing one run's state.
  NamedMutexLock lock(kSlotMutexName);
  if (!lock.held()) return 0;
  if (IsFirstSpreadsheetProcess(*shared)) handle = kHandleBit;
  int slot = SlotOf(handle);
  if (handle == 0xFFFFFFFFu) {
    slot = 1;
    while (slot < kInstanceSlots && shared->instanceTable[slot] != 0) ++slot;
    handle = kHandleBit | static_cast<uint32_t>(slot);
  }
  if (slot >= kInstanceSlots) return 0;
  CorvMemHandle& entry = shared->instanceTable[slot];
  bool created = entry == 0;
  if (created) entry = AllocateSharedBlock(kEngineInstanceStateSize);
  auto* state = LockSharedBlock<EngineInstanceState>(entry);
  if (!state || SharedBlockSize(entry) < kEngineInstanceStateSize) {
    if (created) entry = FreeSharedBlock(entry);
    return 0;
  }
  if (state->attachCount <= 0) {
    if (!InitialiseInstance(*state)) {
      if (created) entry = FreeSharedBlock(entry);
      return 0;
    }
  }
  SetAttachedInstance(state);
  state->instanceHandle = static_cast<int32_t>(handle);
  auto& [attaches, hold] = instances.tempFileHolds[slot];
  if (attaches++ == 0) hold = std::make_unique<TempFileHold>(state->tempFileName);
  instances.processAttachCount += 1;
  state->attachCount += 1;
  return static_cast<int32_t>(handle);
}

int32_t VXK_Init() { return VXK4_Init(0); }

int16_t VXK4_Free(int32_t handle) {
  EngineSharedSection* shared = SharedSection();
  if (!EngineLoaded() || !shared) return 1;
  int slot = SlotOf(static_cast<uint32_t>(handle));
  if (slot >= kInstanceSlots) return 1;
  CorvMemHandle& entry = shared->instanceTable[slot];
  auto* state = LockSharedBlock<EngineInstanceState>(entry);
  if (!state || state->attachCount <= 0) return 1;  // a free slot: nothing to detach from
  SetAttachedInstance(state);
  state->attachCount -= 1;
  if (auto held = instances.tempFileHolds.find(slot);
      held != instances.tempFileHolds.end() && --held->second.first <= 0)
    instances.tempFileHolds.erase(held);
  if (state->attachCount == 0) {
    ReleaseInstanceData(*state);
    ReleaseTempFile(*state);
    state->corrmatFileName[kPathLength - 1] = '\0';
    if (FileExists(state->corrmatFileName)) {
      std::error_code error;
      if (std::filesystem::file_size(state->corrmatFileName, error) < 1 && !error)
        std::filesystem::remove(state->corrmatFileName, error);
    }
    state->correlationPairTable = FreeSharedBlock(state->correlationPairTable);
    state->correlationGroupTable = FreeSharedBlock(state->correlationGroupTable);
    CorvMem().unlock(entry);
    entry = FreeSharedBlock(entry);
    SetAttachedInstance(nullptr);  // the record is gone: nothing may act on it
  }
  instances.processAttachCount = std::max(0, instances.processAttachCount - 1);
  if (instances.processAttachCount == 0) {
    SetAttachedInstance(nullptr);
    if (shared->firstExcelProcessId == vexa::win::processId()) shared->firstExcelProcessId = 0;
  }
  return 0;
}

int16_t VXK_Free(int32_t handle) { return VXK4_Free(handle); }

int32_t VXK4_GetHandle(int32_t* handle) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !handle || state->instanceHandle == 0) return 0;
  *handle = state->instanceHandle;
  return 1;
}

int32_t VXK_GetHandle(int32_t* handle) { return VXK4_GetHandle(handle); }
