// The add-in's one road into the spreadsheet: CallExcel, whose argument values are built in a fixed
// 8,192-byte pool that the call empties, and the builders of those temporary values.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vexa/xll/xloper.h>

namespace kestra {

inline constexpr std::size_t kTempPoolSize = 8192;

// n bytes of the pool, starting at an even offset. Overflowing the pool shows "Framework memory overflow"
// and gives null; the temporary values below are then null too, and a call given one fails with
// xlretFailed without reaching the spreadsheet.
void* AllocTempXlMemory(std::size_t n);
void ResetTempXlMemory();
// Bytes handed out since the last reset.
std::size_t TempXlMemoryUsed();

XLOPER* MakeTempNumber(double value);
// A text, whole: up to 255 bytes a counted text from the pool, longer ones a long text (xltypeLongStr) whose
// bytes live beside the pool until it is emptied (a formula runs to 8,192 characters, more than the pool).
XLOPER* MakeTempString(const char* text);
XLOPER* MakeTempBool(int32_t value);
XLOPER* MakeTempInt(int16_t value);
XLOPER* MakeTempMissing();

// A counted text (at most 255 bytes) kept outside the pool, for an argument passed again and again.
class LastingText {
 public:
  explicit LastingText(const char* text);
  LastingText(const LastingText&) = delete;
  LastingText& operator=(const LastingText&) = delete;
  XLOPER* value() { return &value_; }

 private:
  char bytes_[256];
  XLOPER value_{};
};

// Calls a spreadsheet function with `count` arguments and empties the pool; the spreadsheet's return
// code. A value that the spreadsheet allocated in `result` is given back with FreeXloper.
int CallExcel(int function, XLOPER* result, int count, ...);
int CallExcelV(int function, XLOPER* result, int count, XLOPER** arguments);
void FreeXloper(XLOPER* value);

// The constant values the add-in's worksheet functions answer with.
struct ConstantXlopers {
  XLOPER notAvailable;
  XLOPER valueError;
  XLOPER nameError;
  XLOPER referenceError;
  XLOPER missing;
  XLOPER nil;
  XLOPER zero;
  XLOPER one;
};
const ConstantXlopers& Constants();

// The type of a value without its ownership bits.
inline int TypeOf(const XLOPER& value) { return value.xltype & xltypeMask; }

}  // namespace kestra
