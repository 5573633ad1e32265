/*
 * Builds argument values in a fixed pool and passes them to the spreadsheet through Excel4v. The
 * builders take pieces from the pool one after another, and CallExcelV empties it when the call
 * returns. There is one pool for the whole add-in, so the arguments of a call must be built
 * directly before it: another CallExcel in between, even the one inside FreeXloper, would make
 * them stale. A builder that finds no room gives null, which CallExcelV turns into a failed call.
 */
#include "call_excel.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include <vexa/win/message_box.h>

#include "exports.h"

namespace kestra {
namespace {

// Aligned for the strictest type, so that offsets rounded in AllocTempXlMemory give aligned
// addresses.
alignas(std::max_align_t) std::byte pool[kTempPoolSize];
std::size_t poolOffset = 0;
std::vector<std::unique_ptr<char[]>> longTexts;  // the bytes of the pool's long texts

XLOPER* NewTemp(uint16_t type) {
  auto* value = static_cast<XLOPER*>(AllocTempXlMemory(sizeof(XLOPER)));
  if (!value) return nullptr;
  std::memset(value, 0, sizeof *value);
  value->xltype = type;
  return value;
}

ConstantXlopers MakeConstants() {
  ConstantXlopers c{};
  auto error = [](XLOPER& v, uint16_t code) {
    v.xltype = xltypeErr;
    v.val.err = code;
  };
  error(c.notAvailable, xlerrNA);
  error(c.valueError, xlerrValue);
  error(c.nameError, xlerrName);
  error(c.referenceError, xlerrRef);
  c.missing.xltype = xltypeMissing;
  c.nil.xltype = xltypeNil;
  c.zero.xltype = xltypeNum;
  c.zero.val.num = 0;
  c.one.xltype = xltypeNum;
  c.one.val.num = 1;
  return c;
}

}  // namespace

void* AllocTempXlMemory(std::size_t n) {
  // XLOPERs hold pointers and doubles: keep every piece aligned for them (the pool's pieces start at even
  // offsets at least).
  constexpr std::size_t kAlign = alignof(XLOPER);
  // poolOffset never exceeds the pool size, so this subtraction cannot wrap, and a huge n is
  // refused as well.
  if (n > kTempPoolSize - poolOffset) {
    // The call being built fails; the host and the user's work go on.
    VexaParseCleanup();
    vexa::win::messageBox("Framework memory overflow", "KESTRA32.XLL", vexa::win::MB_OK);
    return nullptr;
  }
  void* piece = pool + poolOffset;
  poolOffset += n;
  // Rounds up to the next aligned offset: with an alignment of 8, a piece ending at 21 makes the
  // next one start at 24.
  poolOffset = (poolOffset + kAlign - 1) / kAlign * kAlign;
  if (poolOffset > kTempPoolSize) poolOffset = kTempPoolSize;
  return piece;
}

// Pointers handed out earlier must not be used after this: their bytes are given out again and the
// long texts are freed.
void ResetTempXlMemory() {
  poolOffset = 0;
  longTexts.clear();
}

std::size_t TempXlMemoryUsed() { return poolOffset; }

XLOPER* MakeTempNumber(double number) {
  XLOPER* v = NewTemp(xltypeNum);
  if (!v) return nullptr;
  v->val.num = number;
  return v;
}

XLOPER* MakeTempString(const char* text) {
  const std::size_t length = std::strlen(text);
  // A counted text keeps its length in one byte, so 255 is the most it can hold.
  if (length > 255) {
    XLOPER* v = NewTemp(xltypeLongStr);
    if (!v || length > UINT32_MAX) return nullptr;
    // The vector may move its pointers when it grows, but not the character arrays, so earlier
    // long texts stay where their values point.
    auto& bytes = longTexts.emplace_back(std::make_unique<char[]>(length + 4));
    // The length goes in front, low byte first: 300 becomes 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(length >> (8 * i) & 0xFF);
    std::memcpy(bytes.get() + 4, text, length);
    v->val.str = bytes.get();
    return v;
  }
  XLOPER* v = NewTemp(xltypeStr);
  auto* counted = v ? static_cast<char*>(AllocTempXlMemory(length + 1)) : nullptr;
  if (!counted) return nullptr;
  counted[0] = static_cast<char>(length);
  std::memcpy(counted + 1, text, length);
  v->val.str = counted;
  return v;
}

// A longer text is cut to 255 bytes. The value points into the object's own buffer, so the object
// must outlive each call that uses it.
LastingText::LastingText(const char* text) {
  const std::size_t length = std::min<std::size_t>(std::strlen(text), 255);
  bytes_[0] = static_cast<char>(length);
  std::memcpy(bytes_ + 1, text, length);
  value_.xltype = xltypeStr;
  value_.val.str = bytes_;
}

XLOPER* MakeTempBool(int32_t flag) {
  XLOPER* v = NewTemp(xltypeBool);
  if (!v) return nullptr;
  v->val.xbool = flag != 0 ? 1 : 0;
  return v;
}

XLOPER* MakeTempInt(int16_t number) {
  XLOPER* v = NewTemp(xltypeInt);
  if (!v) return nullptr;
  v->val.w = number;
  return v;
}

XLOPER* MakeTempMissing() { return NewTemp(xltypeMissing); }

// On failure before the call, result is left untouched; callers start it as XLOPER{} so that a
// type test on it then fails.
int CallExcelV(int function, XLOPER* result, int count, XLOPER** arguments) {
  // A temporary argument that did not fit into the pool is missing: the call fails as a whole.
  if (std::find(arguments, arguments + count, nullptr) != arguments + count) {
    ResetTempXlMemory();
    return xlretFailed;
  }
  Excel4v(xlEnableXLMsgs, nullptr, 0, nullptr);
  const int code = Excel4v(function, result, count, arguments);
  Excel4v(xlDisableXLMsgs, nullptr, 0, nullptr);
  ResetTempXlMemory();
  return code;
}

int CallExcel(int function, XLOPER* result, int count, ...) {
  XLOPER* arguments[32];
  // The bound is the size of the array above. The variable arguments must all be XLOPER pointers,
  // which the compiler cannot check.
  if (count < 0 || count > 32) return xlretInvCount;
  va_list list;
  va_start(list, count);
  for (int i = 0; i < count; ++i) arguments[i] = va_arg(list, XLOPER*);
  va_end(list);
  return CallExcelV(function, result, count, arguments);
}

void FreeXloper(XLOPER* value) {
  if (value == nullptr) return;
  // Only texts, references and arrays hold the spreadsheet's memory; the rest need no call.
  if (TypeOf(*value) & (xltypeStr | xltypeLongStr | xltypeRef | xltypeMulti))
    CallExcel(xlFree, nullptr, 1, value);
  else
    value->xltype = xltypeNil;
}

const ConstantXlopers& Constants() {
  static const ConstantXlopers constants = MakeConstants();
  return constants;
}

}  // namespace kestra
