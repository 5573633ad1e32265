// Error texts, language, the current simulation and iteration, and the file, memory and key helpers.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <vexa/win/key_state.h>

#include "engine_strings.h"
#include "instance_table.h"
#include "vxk/vxklib.h"

using namespace vxk;

// Returns 1 only for a null buffer; an unknown code still returns 0, with the unknown-error text.
// The buffer must have room for kEngineStringBuffer characters.
int16_t VXK4_GetErrorMessage(int32_t code, char* buffer) {
  if (!buffer) return 1;
  // Code 0 lands on kStringFirstErrorCode itself. The sum is cut to 16 bits, so code 65536 gives
  // the same text as code 0.
  int id = static_cast<uint16_t>(code + kStringFirstErrorCode);
  // Code -1 falls just below the first id and so becomes the unknown-error id, as does whatever
  // lies beyond the last known one.
  if (id < kStringFirstErrorCode || id > kStringUnknownErrorCode - 1) id = kStringUnknownErrorCode;
  CopyText(LoadEngineString(id), buffer, kEngineStringBuffer);
  return 0;
}

int16_t VXK_GetErrorMessage(int32_t code, char* buffer) { return VXK4_GetErrorMessage(code, buffer); }

int16_t VXK4_GetLanguageId() { return LanguageIndex(); }
int16_t VXK_GetLanguageId() { return VXK4_GetLanguageId(); }

// Counts from 1, so 0 is left to mean that no simulation is running or no instance is attached.
int16_t CurrentSim() {
  const EngineInstanceState* state = AttachedInstance();
  if (!state || !state->simulationRunning) return 0;
  // The field counts from 0: a stored 0 is reported as 1. The clamp keeps the result within
  // int16_t, so a stored 40000 is reported as 32767 and not as a negative number.
  return static_cast<int16_t>(std::clamp(state->currentSimulation + 1, 0, 32767));
}

int32_t CurrentIter() {
  const EngineInstanceState* state = AttachedInstance();
  if (!state || !state->simulationRunning) return 0;
  // Also turned from a count from 0 into one from 1, but the 32-bit result needs no clamp to 16
  // bits.
  return state->currentIteration + 1;
}

// Whole seconds since the start of 1970, narrowed to 32 bits; -1 for a null path or a file that
// statx cannot query.
int32_t VXK4_FileTime(const char* path) {
  if (!path) return -1;
  // The creation (birth) time where the file system keeps one, else the last change of the contents.
  struct statx status;
  if (statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_MTIME, &status) != 0) return -1;
  // Asking statx for the birth time does not ensure an answer: the returned mask tells whether the
  // field was filled.
  if (status.stx_mask & STATX_BTIME) return static_cast<int32_t>(status.stx_btime.tv_sec);
  return static_cast<int32_t>(status.stx_mtime.tv_sec);
}

int32_t VXK_FileTime(const char* path) { return VXK4_FileTime(path); }

// The new path comes first, the reverse of std::rename. The results 10 and 33 stand as far above 0
// as the string table's entries 110 (deleting) and 133 (renaming) stand above its "OK" at 100.
int16_t VXK4_RenameFile(const char* newPath, const char* oldPath) {
  if (!newPath || !oldPath) return 33;
  std::error_code error;
  // With nothing to rename the call succeeds, and the target is left untouched.
  if (!std::filesystem::exists(oldPath, error)) return 0;
  // An existing target is removed first, and 10 reports that this step failed, before the source
  // has been touched.
  if (std::filesystem::exists(newPath, error) && !std::filesystem::remove(newPath, error)) return 10;
  std::filesystem::rename(oldPath, newPath, error);
  return error ? 33 : 0;
}

int16_t VXK_RenameFile(const char* newPath, const char* oldPath) { return VXK4_RenameFile(newPath, oldPath); }

// The offset counts bytes and applies to the source only. The result is the count, as passed in.
uint32_t VXK4_CopyMemory(void* destination, const void* source, int32_t offset, uint32_t count) {
  // memmove allows the two ranges to overlap. A zero count skips the pointer arithmetic too, so
  // null pointers are accepted then.
  if (count) std::memmove(destination, static_cast<const char*>(source) + offset, count);
  return count;
}

uint32_t VXK_CopyMemory(void* destination, const void* source, int32_t offset, uint32_t count) {
  return VXK4_CopyMemory(destination, source, offset, count);
}

int16_t VXK4_Key() { return vexa::win::keyPressedSinceLastAsked(vexa::win::Key::Delete) ? 1 : 0; }
int16_t VXK_Key() { return VXK4_Key(); }

int16_t VXK4_GetNumLockState() { return vexa::win::keyToggled(vexa::win::Key::NumLock) ? 1 : 0; }
int16_t VXK_GetNumLockState() { return VXK4_GetNumLockState(); }

// Any nonzero value switches the lock on. The result is 1 either way and does not tell whether the
// state changed.
int16_t VXK4_SetNumLockState(int32_t on) {
  vexa::win::setKeyToggled(vexa::win::Key::NumLock, on != 0);
  return 1;
}

int16_t VXK_SetNumLockState(int32_t on) { return VXK4_SetNumLockState(on); }
