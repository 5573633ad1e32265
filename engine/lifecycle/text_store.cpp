// Texts that pass between the processes of an instance: the string store, the function value, the queue
// of cell contents, the fixed text fields, and a few per-process words.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "engine_strings.h"
#include "instance_table.h"
#include "shared_blocks.h"
#include "vxk/lifecycle.h"

namespace vxk {
namespace {

// Also the answer when the process has no attached instance or no shared section, in the calls
// that report errors this way.
constexpr int16_t kParameterError = 1;
constexpr int16_t kLockError = 3;
constexpr int16_t kOutOfMemory = 12;
// Both the size of a new queue block and the step by which it grows.
constexpr int32_t kQueueGrowth = 16384;

// The largest text a shared block holds with its terminating zero.
constexpr std::size_t kLargestText = std::numeric_limits<int32_t>::max() - 1;

// Kept in the process's own memory, not in the instance state, so other processes of the instance
// do not see these values.
struct ProcessWords {
  int16_t pendingPause = 0;
  int32_t savePoint[3] = {0, 0, 0};
};
ProcessWords words;

// Stores `text` (null: empty) with its zero in a new shared block that replaces `handle`'s; the length, or
// -1 when the text is too long or the block cannot be had (nothing is kept then).
int32_t StoreText(CorvMemHandle& handle, const char* text) {
  // The old block goes first, so after a failure the previous text is gone too. `text` must not
  // point into that block, since it is read after the block is freed.
  handle = FreeSharedBlock(handle);
  const std::size_t length = text ? std::strlen(text) : 0;
  if (length > kLargestText) return -1;
  handle = AllocateSharedBlock(static_cast<uint32_t>(length + 1));
  char* block = LockSharedBlock<char>(handle);
  if (!block) {
    handle = FreeSharedBlock(handle);
    return -1;
  }
  // Skipped for an empty text because `text` may be null here, and memcpy must not be given a null
  // pointer even for 0 bytes.
  if (length) std::memcpy(block, text, length);
  block[length] = '\0';
  return static_cast<int32_t>(length);
}

// A stored text's bytes and length (bounded by its block), or null.
const char* StoredText(CorvMemHandle handle, std::size_t& length) {
  const char* block = LockSharedBlock<const char>(handle);
  if (!block) return nullptr;
  // Stops at the end of the block if a zero is missing. When the block cannot be locked, `length`
  // is left as it was, so callers set it to 0 beforehand.
  length = strnlen(block, SharedBlockSize(handle));
  return block;
}

// Runs before a new queue is set up and again once the last text has been taken. With
// cellQueueStarted at 0, appending is refused and taking gives -3.
void ResetQueue(EngineInstanceState& s) {
  s.cellQueueBlock = FreeSharedBlock(s.cellQueueBlock);
  s.cellQueueCapacity = s.cellQueueWritePos = s.cellQueueReadPos = 0;
  s.cellQueueComplete = s.cellQueueStarted = 0;
}

int16_t AppendToQueue(EngineInstanceState& s, const char* text) {
  const int64_t length = text ? static_cast<int64_t>(std::strlen(text)) : 0;
  // Computed in 64 bits so that a long text cannot overflow the int32 positions before the limit
  // is checked.
  const int64_t needed = static_cast<int64_t>(s.cellQueueWritePos) + length + 1;
  // Leaves room for one growth step: the capacity found below is less than `needed` + 16,384 and
  // therefore still fits its int32 field.
  if (needed > std::numeric_limits<int32_t>::max() - kQueueGrowth) return kOutOfMemory;
  if (s.cellQueueCapacity < needed) {
    // Capacity grows in whole steps: with three texts of 5,000 characters queued the write
    // position is 15,003, a fourth needs 20,004, and 16,384 becomes 32,768.
    int64_t capacity = s.cellQueueCapacity;
    while (capacity < needed) capacity += kQueueGrowth;
    CorvMemHandle grown = ReAllocateSharedBlock(s.cellQueueBlock, static_cast<uint32_t>(capacity));
    // The result is held apart from cellQueueBlock until it is known to be good, so a failure does
    // not overwrite the handle of the texts already queued.
    if (!grown) return kOutOfMemory;
    s.cellQueueBlock = grown;
    s.cellQueueCapacity = static_cast<int32_t>(capacity);
  }
  char* block = LockSharedBlock<char>(s.cellQueueBlock);
  if (!block) return kLockError;
  if (length) std::memcpy(block + s.cellQueueWritePos, text, static_cast<std::size_t>(length));
  block[s.cellQueueWritePos + length] = '\0';
  // Moved after the bytes and their zero are in place, so an early return above leaves the queue's
  // contents unchanged.
  s.cellQueueWritePos = static_cast<int32_t>(needed);
  return 0;
}

// The order of the checks tells a polling reader what to do: -3 means no queue, -2 means the
// writer has not finished, and -1 means that all texts are taken. The -1 comes once, because it
// resets the queue.
int16_t TakeFromQueue(EngineInstanceState& s, char* text) {
  if (!s.cellQueueStarted) return -3;
  if (!s.cellQueueComplete) return -2;
  if (s.cellQueueReadPos >= s.cellQueueWritePos) {
    ResetQueue(s);
    return -1;
  }
  const char* block = LockSharedBlock<const char>(s.cellQueueBlock);
  if (!block) return kLockError;
  const char* next = block + s.cellQueueReadPos;
  const std::size_t length = strnlen(next, static_cast<std::size_t>(s.cellQueueWritePos - s.cellQueueReadPos));
  if (text) {
    // Writes length + 1 bytes and no terminating zero, so the caller needs that much room and has
    // to find the end by itself, for example in a cleared buffer. With a null `text` the entry is
    // skipped.
    std::memcpy(text, next, length);
    text[length] = ' ';  // the texts are handed out one after another with a space between them
  }
  // Steps over the stored zero as well: "=A1+1" has 5 characters, so the read position goes from 0
  // to 6.
  s.cellQueueReadPos += static_cast<int32_t>(length + 1);
  return 0;
}

// Runs `operation` on the attached instance's state, or returns `refused` when there is none. The
// type of `refused` sets the return type, hence the explicit int32_t{0} and int16_t{0} at the
// calls. The unnamed first argument of the exports plays no part in choosing the instance.
template <typename Result, typename Operation>
Result OnAttached(Result refused, Operation operation) {
  EngineInstanceState* state = AttachedInstance();
  return state ? operation(*state) : refused;
}

// Copies a zero-terminated text of at most `size` - 1 characters from a fixed field.
void CopyFieldText(const char* field, std::size_t size, char* text) {
  // Bounded by size - 1, so a field without a zero still gives an ended text. `text` needs room
  // for `size` bytes in the worst case.
  std::size_t length = strnlen(field, size - 1);
  std::memcpy(text, field, length);
  text[length] = '\0';
}

}  // namespace
}  // namespace vxk

using namespace vxk;

int32_t VXK4_SaveString(int32_t, int16_t mode, char* text) {
  return OnAttached(int32_t{0}, [&](EngineInstanceState& s) -> int32_t {
    // Must start at 0: with nothing stored, mode 0 uses it to write the zero at text[0].
    std::size_t length = 0;
    switch (mode) {
      // A store that fails gives 0, the same answer as storing an empty text.
      case 1: return std::max(StoreText(s.stringStore, text), 0);
      case 0: {
        const char* stored = StoredText(s.stringStore, length);
        // With a null buffer mode 0 just reports the length. Otherwise the caller must supply
        // length + 1 bytes, a size that mode 2 can tell in advance.
        if (!text) return static_cast<int32_t>(stored ? length : 0);
        if (stored) std::memcpy(text, stored, length);
        text[length] = '\0';
        return static_cast<int32_t>(length);
      }
      case 2: return StoredText(s.stringStore, length) ? static_cast<int32_t>(length) : 0;
      default: return 0;
    }
  });
}
int32_t VXK_SaveString(int16_t mode, char* text) { return VXK4_SaveString(0, mode, text); }

void VXK4_SetFunctionValue(int32_t, const char* text) {
  OnAttached(0, [&](EngineInstanceState& s) { return StoreText(s.functionValue, text), 0; });
}
void VXK_SetFunctionValue(const char* text) { VXK4_SetFunctionValue(0, text); }

int32_t VXK4_GetFunctionValue(int32_t, char* buffer, int32_t length) {
  return OnAttached(int32_t{0}, [&](EngineInstanceState& s) -> int32_t {
    std::size_t stored = 0;
    const char* text = StoredText(s.functionValue, stored);
    if (!text || !buffer) return 0;
    // A negative length is caught before the cast, which would turn it into a huge size.
    const std::size_t n = length <= 0 ? 0 : std::min(stored, static_cast<std::size_t>(length));
    std::memcpy(buffer, text, n);
    // The zero is added when there is room left: "abcd" read with length 3 gives "abc" without
    // one, and with length 10 it gets one at buffer[4].
    if (n < static_cast<std::size_t>(std::max(length, 0))) buffer[n] = '\0';
    return static_cast<int32_t>(n);
  });
}
int32_t VXK_GetFunctionValue(char* buffer, int32_t length) { return VXK4_GetFunctionValue(0, buffer, length); }

// The expected order is 1 to start, 0 for each text, -1 when the writer is done, then -2 until it
// returns -1. Starting again with 1 discards whatever was queued.
int16_t VXK4_GetCellContents(int32_t, int16_t mode, char* text) {
  return OnAttached(kParameterError, [&](EngineInstanceState& s) -> int16_t {
    switch (mode) {
      case 1:
        ResetQueue(s);
        // If this fails the queue stays unstarted after the reset, so later appends are refused.
        s.cellQueueBlock = AllocateSharedBlock(kQueueGrowth);
        if (!s.cellQueueBlock) return kOutOfMemory;
        s.cellQueueCapacity = kQueueGrowth;
        s.cellQueueStarted = 1;
        return 0;
      case 0: return s.cellQueueStarted ? AppendToQueue(s, text) : kParameterError;
      case -1: s.cellQueueComplete = 1; return 0;
      case -2: return TakeFromQueue(s, text);
      default: return kParameterError;
    }
  });
}
int16_t VXK_GetCellContents(int16_t mode, char* text) { return VXK4_GetCellContents(0, mode, text); }

int16_t VXK4_123OutCellErr(int32_t, uint16_t mode, char* text) {
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) -> int16_t {
    if (!text) return 0;
    // 65535 reads the field; other mode values store into it.
    if (mode == 65535) {
      CopyFieldText(s.outputCellError, sizeof s.outputCellError, text);
      return 0;
    }
    // CopyText takes source, destination, size, while CopyFieldText takes source, size,
    // destination.
    CopyText(text, s.outputCellError, sizeof s.outputCellError);
    return static_cast<int16_t>(std::strlen(s.outputCellError) + 1);
  });
}
int16_t VXK_123OutCellErr(uint16_t mode, char* text) { return VXK4_123OutCellErr(0, mode, text); }

int16_t VXK4_CorrmatMessage(int32_t, int16_t mode, char* text) {
  return OnAttached(int16_t{0}, [&](EngineInstanceState& s) -> int16_t {
    // Clearing comes without a null check since it does not use `text`. Storing or reading with a
    // null `text` does nothing and still returns 0.
    if (mode == 0) s.corrmatMessage[0] = '\0';
    if (mode == 1 && text) CopyText(text, s.corrmatMessage, sizeof s.corrmatMessage);
    if (mode == 2 && text) CopyFieldText(s.corrmatMessage, sizeof s.corrmatMessage, text);
    return 0;
  });
}
int16_t VXK_CorrmatMessage(int16_t mode, char* text) { return VXK4_CorrmatMessage(0, mode, text); }

int16_t VXK4_123FileName(int16_t mode, char* buffer) {
  // The name lives in the shared section and not in an instance's state, so this works without an
  // attached instance.
  EngineSharedSection* section = SharedSection();
  if (!section || !buffer) return kParameterError;
  if (mode == 0) CopyFieldText(section->hostFileName, sizeof section->hostFileName, buffer);
  if (mode == 1) CopyText(buffer, section->hostFileName, sizeof section->hostFileName);
  return 0;
}
int16_t VXK_123FileName(int16_t mode, char* buffer) { return VXK4_123FileName(mode, buffer); }

int16_t VXK4_SetGetVexaFitCellData(int16_t mode, char* text1, char* text2) {
  EngineSharedSection* section = SharedSection();
  if (!section) return kParameterError;
  char* texts[2] = {text1, text2};
  for (int i = 0; i < 2; ++i) {
    // Lets a caller store or read one of the two texts and leave the other untouched.
    if (!texts[i]) continue;
    if (mode == 0) CopyText(texts[i], section->fitCellData[i], sizeof section->fitCellData[i]);
    if (mode == 1) CopyFieldText(section->fitCellData[i], sizeof section->fitCellData[i], texts[i]);
  }
  return 0;
}

int16_t VXK4_GetTempFileName(int32_t, char* buffer) {
  return OnAttached(kParameterError, [&](EngineInstanceState& s) -> int16_t {
    if (buffer) CopyFieldText(s.tempFileName, sizeof s.tempFileName, buffer);
    return 0;
  });
}

int16_t VXK_GetTempFileNames(char* name, char* second) {
  // Emptied before the call, so `second` is a valid empty text even when the name cannot be had.
  if (second) second[0] = '\0';
  return VXK4_GetTempFileName(0, name);
}

void VXK4_Set123hWnd(int32_t hwnd) {
  OnAttached(0, [&](EngineInstanceState& s) { return s.hostWindow = hwnd, 0; });
}
void VXK_Set123hWnd(int32_t hwnd) { VXK4_Set123hWnd(hwnd); }

int16_t VXK4_GetMode() { return 1; }
int16_t VXK_GetMode() { return 1; }

// A positive value is remembered; zero or a negative value takes the remembered one and clears it.
// After a call with 3, a call with 0 returns 3 and the next returns 0.
int16_t VXK4_Check123Pause(int16_t value) {
  if (value > 0) {
    words.pendingPause = value;
    return 0;
  }
  return std::exchange(words.pendingPause, int16_t{0});
}
int16_t VXK_Check123Pause(int16_t value) { return VXK4_Check123Pause(value); }

void VXK4_SavePoint(int16_t mode, int32_t* a, int32_t* b, int32_t* c) {
  int32_t* values[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    // A null pointer leaves its slot alone, so one value can be saved or restored without the
    // others.
    if (!values[i]) continue;
    if (mode != 0)
      words.savePoint[i] = *values[i];
    else
      *values[i] = words.savePoint[i];
  }
}
void VXK_SavePoint(int16_t mode, int32_t* a, int32_t* b, int32_t* c) { VXK4_SavePoint(mode, a, b, c); }
