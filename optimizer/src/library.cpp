// Process attach and detach, GxInit/GxFree with the defaults of KESTRA.INI, the library lock, the error
// texts and the small library-wide exports.
#include "library.h"

#include <gxlib/gxlib32.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include <vexa/win/ini.h>
#include <vexa/win/named_mutex.h>
#include <vexa/win/process.h>
#include <vexa/win/shared_memory.h>

#include "dispatch.h"
#include "heap.h"
#include "population.h"
#include "text.h"

namespace gx {
namespace {

// The mutex is made first and let go last, because it guards the making and release of the
// section. The flag turns true only once the heap is attached as well.
struct Attachment {
  std::unique_ptr<vexa::win::NamedMutex> mutex;
  std::unique_ptr<vexa::win::SharedSection<GxSharedSection>> section;
  bool attached = false;
};

// Made at load and let go at unload, never by static destruction, whose order is not ours.
Attachment& Attach() {
  static Attachment* attachment = new Attachment;
  return *attachment;
}

// Reports no failure: whatever goes wrong leaves attached false, which the exports that need the
// section test before using it.
void LibraryAttach() {
  Attachment& attachment = Attach();
  try {
    attachment.mutex = std::make_unique<vexa::win::NamedMutex>("GxLibMutex");
  } catch (const std::system_error&) {
    return;
  }
  // Held until the end, so that a second process cannot see the section before AttachHeap has
  // acted on firstAttach and cleared it.
  attachment.mutex->lock();
  try {
    attachment.section =
        std::make_unique<vexa::win::SharedSection<GxSharedSection>>("GXLIB32.SHAREDAT", [](GxSharedSection& image) {
          image.firstAttach = 1;
          image.traceFileFresh = 1;
        });
  } catch (const std::exception&) {
  }
  if (attachment.section && AttachHeap(**attachment.section)) {
    ProcessState& process = Process();
    process.programMode = 0;
    process.initialised = false;
    // The address of a function in this library selects the module whose directory is wanted.
    // ReadDefaults uses it as the last fallback for the directories.
    process.libraryDirectory = vexa::win::moduleDirectory(reinterpret_cast<const void*>(&LibraryAttach)).string();
    ++(*attachment.section)->attachedProcesses;
    attachment.attached = true;
  }
  attachment.mutex->unlock();
}

// Undoes LibraryAttach in reverse: populations, heap, section, mutex. The populations go first
// because their records are read through the heap, and the section outlives DetachHeap because the
// heap reads its tables there.
void LibraryDetach() {
  Attachment& attachment = Attach();
  if (!attachment.mutex) return;
  attachment.mutex->lock();
  if (attachment.attached) {
    GxSharedSection& shared = Shared();
    uint32_t self = vexa::win::processId();
    for (int entry = 0; entry < kPopulationLimit; ++entry) {
      if (shared.populations[entry].record == 0) continue;
      auto* record = Lock<PopulationRecord>(shared.populations[entry].record);
      // The table is shared by the attached processes, so only records owned by this one are
      // destroyed.
      if (!record || record->owner != self) continue;
      if (std::optional<Population> pop = Resolve(shared.populations[entry].handle)) DestroyPopulation(*pop);
    }
    --shared.attachedProcesses;
    DetachHeap();
    attachment.attached = false;
  }
  attachment.section.reset();
  // Unlocked before the reset, which destroys the mutex object.
  attachment.mutex->unlock();
  attachment.mutex.reset();
}

// The loader runs this pair when the library is loaded and unloaded. They reach their state
// through function-local statics, which are built on first use and so do not depend on
// initialisation order.
__attribute__((constructor)) void OnLoad() { LibraryAttach(); }
__attribute__((destructor)) void OnUnload() { LibraryDetach(); }

// Removes one separator of either kind: "/opt/gx/" becomes "/opt/gx".
std::string TrimTrailingSeparator(std::string directory) {
  if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) directory.pop_back();
  return directory;
}

// Unreadable text leaves the value at 0, and numbers outside the range are clamped: "1.5" gives
// 1.0 and "abc" gives 0.
double ReadRate(const char* section, const char* key, const char* fallback) {
  std::string text = vexa::win::getProfileString(section, key, fallback, "KESTRA.INI").substr(0, 2048);
  double value = 0;
  const char* begin = text.data();
  while (begin < text.data() + text.size() && (*begin == ' ' || *begin == '\t')) ++begin;
  // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand; "
  // +0.25" then reads as 0.25.
  if (*begin == '+') ++begin;
  std::from_chars(begin, text.data() + text.size(), value);
  return std::clamp(value, 0.0, 1.0);
}

// The program mode picks the key and section names, so GxSetProgramMode has to be called before
// the first GxInit to have an effect here.
void ReadDefaults() {
  ProcessState& process = Process();
  bool genivo = process.programMode == 0;
  const char* productKey = genivo ? "Genivo32" : "VexaOpt";
  const char* section = genivo ? "Genivo Defaults" : "VexaOptimizer Defaults";
  auto read = [](const char* s, const char* key, const std::string& fallback) {
    return vexa::win::getProfileString(s, key, fallback, "KESTRA.INI").substr(0, 256);
  };
  // The order matters: each directory falls back on one read before it, the product directory on
  // the library's and the later ones on the product's.
  process.libraryDirectory = TrimTrailingSeparator(read("Directories", "System", process.libraryDirectory));
  process.productDirectory = TrimTrailingSeparator(read("Directories", productKey, process.libraryDirectory));
  // Looks in the common Directories section first, then in the product's own section, and last
  // takes the product directory.
  auto pluginDirectory = [&](const char* key) {
    std::string directory = read("Directories", key, "");
    if (directory.empty()) directory = read(section, key, process.productDirectory);
    return TrimTrailingSeparator(directory);
  };
  process.solvingMethodDirectory = pluginDirectory("SolvingMethods32");
  process.operatorDirectory = pluginDirectory("Operators32");
  process.tempDirectory = read("Directories", "Temp", process.productDirectory);

  Defaults& defaults = process.defaults;
  defaults.mutationRate = ReadRate(section, "MutationRate", "0.10");
  defaults.mutationMode = 0;  // the MutationMode key is read by front ends; new chromosomes start in mode 0
  defaults.crossoverRate = ReadRate(section, "CrossoverRate", "0.5");
  defaults.backtrackRate = ReadRate(section, "BacktrackRate", "0.9");
  auto readInteger = [&](const char* key, const char* fallback) {
    return vexa::win::parseWindowsInteger(vexa::win::getProfileString(section, key, fallback, "KESTRA.INI"));
  };
  // A negative level becomes 0.
  defaults.maxBacktrackLevel = std::max(0, readInteger("MaxBacktrackLevel", "10000"));
  int32_t logSize = readInteger("MaxLogFileSize", "0");
  // A size of 0 in the file means no limit and is stored as the largest int32_t.
  defaults.maxLogFileSize = logSize == 0 ? INT32_MAX : logSize;
}

// Indexed by the negated error code, so the order is fixed: code -13 is "Not enough memory". The
// null entry at 38 has no text, and GxGetErrorText falls back on the number for it.
constexpr const char* kErrorTexts[] = {
    "",
    "Bad population HANDLE",
    "Bad variable number",
    "Bad operator number",
    "Operator and solving method not compatible",
    "Bad solving method name",
    "Bad operator name",
    "Bad solving method number",
    "Bad solving method or operator message",
    "Too many populations defined",
    "Base index must be 0 (C/C++) or 1 (VB)",
    "The range constraints for a Gene are invalid",
    "Bad progress step",
    "Not enough memory",
    "Bad constraints",
    "Invalid function for solving method",
    "Bad population number",
    "Constraints not met - possibly invalid or inconsistent.",
    "Bad Organism number",
    "Can't load GxLibxx.DLL",
    "Can't find Genivo function in GxLivxx.DLL",
    "Chromosome number is invalid",
    "None of minimize, maximize, or find closest value were specified",
    "Too few Chromosomes per Organism",
    "Bad number of Organisms",
    "Too many Organisms per Pop",
    "Too many Chromosomes per Organism",
    "Too many Genes per Chromosome",
    "Too many Genes per Organism",
    "Too few Genes in a Chromosome",
    "At least 1 Chromosomes has not been initialized",
    "Result flag value is invalid",
    "Schedule Gene has an invalid value",
    "A Chromosome has too few Genes.  There must be at least 1 Gene",
    "Invalid Gene number",
    "Invalid slot number",
    "The specified Organism does not yet exist",
    "The variable was never assigned a value",
    nullptr,
    "The constraint number is invalid",
    "The specified mutation rate is invalid fro the given mutation mode",
    "The crossover rate must be in the range 0 to 1",
    "The backtrack rate must be in the range 0 to 1",
    "The mutation mode must be 0 or 1",
    "An operator could not be found for a necessary operator type",
    "Not currently in a solving method",
    "Genivo was not installed properly",
    "Genivo log file could not be made",
    "Genivo log file could not be opened",
    "Genivo log file could not be read",
    "A nonexistant record was requested from the Genivo log file",
};

// The temp-data slot of a caller's number, or null outside the 16 slots.
uint8_t* TempSlot(int16_t slot) {
  // With base index 1 the caller's numbers 1 to 16 become 0 to 15, and number 0 becomes -1 and is
  // refused.
  int index = slot - Process().baseIndex;
  if (index < 0 || index >= kTempSlotCount) return nullptr;
  return Shared().tempSlots[index];
}

}  // namespace

// Allocated once and never destroyed, so that it can still be used while OnUnload runs.
ProcessState& Process() {
  static ProcessState* state = new ProcessState;
  return *state;
}

// Dereferences the section without a test; callers check Attached first, with the library lock
// held.
GxSharedSection& Shared() { return **Attach().section; }
bool Attached() { return Attach().attached; }
bool DebugFlag(int32_t flag) { return (Process().debugFlags & flag) != 0; }

// Without a mutex this locks nothing. That state goes with attached being false, so the shared
// section is not touched then.
LibraryLock::LibraryLock() {
  if (Attach().mutex) Attach().mutex->lock();
}
LibraryLock::~LibraryLock() {
  if (Attach().mutex) Attach().mutex->unlock();
}

// A count of 19999999 goes to 0, so 20000000 itself is not stored.
void RaiseChangeCount(double& count) {
  count += 1;
  if (count >= kChangeCountWrap) count = 0;
}

}  // namespace gx

using namespace gx;

// Calls are counted and must be matched by GxFree. Only the call that raises the count from 0
// applies its arguments; later ones must still pass a valid base index, but it is not stored.
GX_API int16_t GxInit(int16_t baseIndex, int16_t debugFlags) {
  if (baseIndex != 0 && baseIndex != 1) return GX_ERR_BAD_BASE_INDEX;
  LibraryLock lock;
  if (!Attached()) return GX_ERR_NOT_INITIALISED;
  ProcessState& process = Process();
  if (process.useCount++ == 0) {
    process.reportBadHandles = true;
    process.baseIndex = baseIndex;
    process.debugFlags = debugFlags;
    // Comes before the registration so that the plug-in directories are already set when that
    // runs.
    ReadDefaults();
    RegisterSolvingMethodsAndOperators();
    // Starts at one byte so that GrowScratchBlock has a valid handle to reallocate.
    process.scratchBlock = GxMemAlloc(kPlainBlock, 1);
    process.scratchSize = 1;
  }
  process.initialised = true;
  return 0;
}

// Surplus calls do nothing and return 0. The teardown happens when the count reaches 0, and a
// later GxInit then sets everything up anew.
GX_API int16_t GxFree(void) {
  LibraryLock lock;
  ProcessState& process = Process();
  if (process.useCount == 0) return 0;
  if (--process.useCount == 0) {
    UnloadSolvingMethodsAndOperators();
    GxMemFree(process.scratchBlock);
    process.scratchBlock = 0;
    // Cleared along with the handle, or GrowScratchBlock would take the freed block as large
    // enough.
    process.scratchSize = 0;
    process.initialised = false;
  }
  return 0;
}

GX_API int16_t GxSetProgramMode(int16_t mode) {
  Process().programMode = mode;
  return mode;
}

// Counts the processes attached to the section, not the GxInit calls of this one.
GX_API int32_t GxGetUsageCount(void) {
  LibraryLock lock;
  return Attached() ? Shared().attachedProcesses : 0;
}

// A negative value sticks: once the flags are below 0, further calls leave them alone and return
// them. With -1 all bits are set, so DebugFlag is true for any nonzero flag.
GX_API int32_t GxSetDebugMode(int32_t flags) {
  LibraryLock lock;
  int32_t previous = Process().debugFlags;
  if (previous >= 0) Process().debugFlags = flags;
  return previous;
}

GX_API int32_t GxGetDebugMode(void) {
  LibraryLock lock;
  return Process().debugFlags;
}

GX_API int16_t GxGetVersion(char* buffer, int16_t size) {
  LibraryLock lock;
  return CopyText(kVersionText, buffer, size);
}

// Counts table entries in use across processes, not just this process's own.
GX_API int16_t GxGetPopCount(void) {
  LibraryLock lock;
  if (!Attached()) return 0;
  return static_cast<int16_t>(std::count_if(std::begin(Shared().populations), std::end(Shared().populations),
                                            [](const PopulationTableEntry& entry) { return entry.record != 0; }));
}

// Numbers the entries in use in table order, skipping free ones, so a population's number can
// change when an earlier one is destroyed.
GX_API int16_t GxGetNthPopHandle(int32_t n, GxPopulationHandle* handle) {
  LibraryLock lock;
  // Widened to 64 bits because the lowest int32_t minus a base of 1 would overflow.
  int64_t wanted = int64_t{n} - Process().baseIndex;
  if (wanted < 0 || !Attached()) return GX_ERR_BAD_POPULATION_NUMBER;
  for (const PopulationTableEntry& entry : Shared().populations) {
    // A free entry ends the test before the countdown. With base 1 and n = 2, wanted is 1: the
    // first used entry lowers it to 0 and the second is returned.
    if (entry.record == 0 || wanted-- > 0) continue;
    if (handle) *handle = entry.handle;
    return 0;
  }
  return GX_ERR_BAD_POPULATION_NUMBER;
}

GX_API double GxGetGlobalChangeCount(void) {
  LibraryLock lock;
  return Attached() ? Shared().globalChangeCount : 0;
}

GX_API int16_t GxGetEdition(void) { return 0; }

GX_API int16_t GxGetDllPath(char* buffer, int16_t size) {
  LibraryLock lock;
  int16_t length = CopyText(Process().libraryDirectory, buffer, size);
  // The separator is added only if it fits along with the terminator: a length of 8 in a buffer of
  // 10 puts them at 8 and 9, while a length of 9 stays as it is.
  if (length < size - 1) {
    buffer[length++] = '/';
    buffer[length] = '\0';
  }
  return length;
}

GX_API int16_t GxGetDefaultMutationMode(int16_t* mode, double* rate) {
  if (mode) *mode = Process().defaults.mutationMode;
  if (rate) *rate = Process().defaults.mutationRate;
  return 0;
}

GX_API double GxGetDefaultCrossoverRate(void) { return Process().defaults.crossoverRate; }
GX_API double GxGetDefaultBacktrackRate(void) { return Process().defaults.backtrackRate; }

GX_API int16_t GxGetSizeLimits(int32_t* organismsPerPopulation, int32_t* chromosomesPerOrganism,
                               int32_t* genesPerChromosome, int32_t* genesPerOrganism) {
  if (organismsPerPopulation) *organismsPerPopulation = kMaxOrganisms;
  if (chromosomesPerOrganism) *chromosomesPerOrganism = kMaxChromosomes;
  if (genesPerChromosome) *genesPerChromosome = kMaxGenesPerChromosome;
  if (genesPerOrganism) *genesPerOrganism = kMaxGenesPerOrganism;
  return 0;
}

// The slots lie in the shared section, so a process can read what another has written. The size is
// cut to one slot, and the result is the count after the cut, even when the buffer is null.
GX_API int16_t GxReadTempData(int16_t slot, void* buffer, uint16_t size) {
  LibraryLock lock;
  uint8_t* data = Attached() ? TempSlot(slot) : nullptr;
  if (!data) return GX_ERR_BAD_SLOT_NUMBER;
  uint16_t count = std::min<uint16_t>(size, kTempSlotBytes);
  if (buffer) std::memcpy(buffer, data, count);
  return static_cast<int16_t>(count);
}

// Bytes of the slot beyond the count keep their earlier content, and the slot does not record how
// many were written.
GX_API int16_t GxWriteTempData(int16_t slot, const void* data, uint16_t size) {
  LibraryLock lock;
  uint8_t* target = Attached() ? TempSlot(slot) : nullptr;
  if (!target) return GX_ERR_BAD_SLOT_NUMBER;
  uint16_t count = std::min<uint16_t>(size, kTempSlotBytes);
  if (data) std::memcpy(target, data, count);
  return static_cast<int16_t>(count);
}

GX_API int16_t GxGetErrorText(int32_t code, char* buffer, int16_t size) {
  // Only the low 16 bits count, so a 16-bit code that was widened without its sign still works:
  // 65523 is read as -13 and gives index 13. Positive codes give a negative index and end up as
  // "Error number ...".
  auto index = -static_cast<int16_t>(code);
  if (index >= 0 && index < static_cast<int>(std::size(kErrorTexts)) && kErrorTexts[index])
    return CopyText(kErrorTexts[index], buffer, size);
  char text[32];
  std::snprintf(text, sizeof text, "Error number %d", static_cast<int16_t>(code));
  return CopyText(text, buffer, size);
}

// Lets a caller hold the library lock over several calls. The mutex is recursive, so the exports
// can still take it on the same thread; each call needs its own GxUnlockDll.
GX_API int16_t GxLockDll(void) {
  if (Attach().mutex) Attach().mutex->lock();
  return 0;
}

GX_API int16_t GxUnlockDll(void) {
  if (Attach().mutex) Attach().mutex->unlock();
  return 0;
}

