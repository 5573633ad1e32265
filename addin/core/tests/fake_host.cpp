/*
 * Plays the spreadsheet for the add-in inside the test process. Excel4v and the hook functions are
 * plain C functions without an object, so they reach the living FakeHost through current, which
 * the constructor sets and the destructor clears; tests therefore keep one host at a time. Each
 * call that matters is turned into texts, recorded, given an error as its result and then passed
 * to the test's handler, which may replace that result. Values built for answers point into memory
 * the host owns.
 */
#include "fake_host.h"

#include <cstdint>
#include <cstring>

#include <vexa/win/window_registry.h>

namespace kestra::testing {
namespace {

FakeHost* current = nullptr;

std::string Describe(const XLOPER* v) {
  // The type can carry flag bits beside it, which the mask removes before the comparison.
  switch (v->xltype & xltypeMask) {
    case xltypeNum: return "num:" + std::to_string(v->val.num);
    // The first byte is the length. Read as a signed char, a length above 127 would turn negative.
    case xltypeStr: return "str:" + std::string(v->val.str + 1, static_cast<unsigned char>(v->val.str[0]));
    case xltypeBool: return v->val.xbool ? "bool:1" : "bool:0";
    case xltypeInt: return "int:" + std::to_string(v->val.w);
    case xltypeMissing: return "missing";
    case xltypeRef: {
      const XLREF& a = v->val.mref.lpmref->reftbl[0];
      return "ref:" + std::to_string(v->val.mref.idSheet) + "!" + std::to_string(a.rwFirst) + "," +
             std::to_string(a.colFirst) + ":" + std::to_string(a.rwLast) + "," + std::to_string(a.colLast);
    }
    case xltypeSRef: return "sref";
    default: return "type:" + std::to_string(v->xltype);
  }
}

}  // namespace

FakeHost::FakeHost() : mainWindow_(vexa::win::registerWindow("XLMAIN", "Vexa")) {
  current = this;
  // Registrations are answered with 1, 2, 3 and so on, so each has a number of its own to be
  // unregistered by.
  answer(xlfRegister, [this](const HostCall&, XLOPER* r) {
    r->xltype = xltypeNum;
    r->val.num = nextRegisterId_++;
  });
}

FakeHost::~FakeHost() {
  current = nullptr;
  vexa::win::unregisterWindow(mainWindow_);
}

std::vector<HostCall> FakeHost::calls(int function) const {
  std::vector<HostCall> found;
  for (const HostCall& c : calls_)
    if (c.function == function) found.push_back(c);
  return found;
}

XLOPER FakeHost::text(const std::string& s) {
  // Stored as a length byte and then the text, so "Yes" becomes 3, 'Y', 'e', 's'; one byte limits
  // it to 255 characters. Adding to the end of a deque does not move its elements, so pointers
  // given out earlier stay valid.
  std::string& bytes = texts_.emplace_back(1, static_cast<char>(s.size()));
  bytes += s;
  XLOPER v{};
  v.xltype = xltypeStr;
  v.val.str = bytes.data();
  return v;
}

XLOPER FakeHost::reference(uint32_t sheet, uint16_t row1, uint8_t column1, uint16_t row2, uint8_t column2) {
  XLMREF& area = areas_.emplace_back();
  area.count = 1;
  // XLREF takes both rows first and then both columns, unlike this method's parameters.
  area.reftbl[0] = XLREF{row1, row2, column1, column2};
  XLOPER v{};
  v.xltype = xltypeRef;
  v.val.mref.lpmref = &area;
  v.val.mref.idSheet = sheet;
  return v;
}

XLOPER FakeHost::array(const std::vector<XLOPER>& row) {
  auto& cells = arrays_.emplace_back(row);
  XLOPER v{};
  v.xltype = xltypeMulti;
  v.val.array.lparray = cells.data();
  v.val.array.rows = 1;
  v.val.array.columns = static_cast<uint16_t>(cells.size());
  return v;
}

int FakeHost::call(int function, XLOPER* result, int count, XLOPER** arguments) {
  // These calls are neither recorded nor given a result, so they don't clutter what a test
  // compares.
  if (function == xlEnableXLMsgs || function == xlDisableXLMsgs || function == xlFree) return xlretSuccess;
  HostCall call{function, {}};
  for (int i = 0; i < count; ++i) call.arguments.push_back(Describe(arguments[i]));
  calls_.push_back(call);
  if (result != nullptr) {
    std::memset(result, 0, sizeof *result);
    // A function without a handler thus yields #VALUE! instead of whatever the caller's variable
    // held before.
    result->xltype = xltypeErr;
    result->val.err = xlerrValue;
  }
  auto handler = handlers_.find(function);
  if (handler != handlers_.end() && result != nullptr) handler->second(call, result);
  return xlretSuccess;
}

XLOPER CellReference() {
  static XLMREF area{1, {{0, 0, 0, 0}}};
  XLOPER v{};
  v.xltype = xltypeRef;
  v.val.mref.lpmref = &area;
  v.val.mref.idSheet = 1;
  return v;
}

}  // namespace kestra::testing

extern "C" int Excel4v(int function, LPXLOPER result, int count, LPXLOPER arguments[]) {
  if (kestra::testing::current == nullptr) return xlretFailed;
  return kestra::testing::current->call(function, result, count, arguments);
}

extern "C" uintptr_t VexaSetWindowsHook(int, HOOKPROC) {
  // The count after adding the hook serves as its handle, so the first is 1; 0 means that no hook
  // was set.
  return kestra::testing::current != nullptr ? kestra::testing::current->hook() : 0;
}

extern "C" int VexaUnhookWindowsHook(uintptr_t) {
  if (kestra::testing::current != nullptr) kestra::testing::current->unhook();
  return 1;
}

// The fake spreadsheet has no message queue.
extern "C" int VexaPostMessage(uint32_t, uint32_t, uintptr_t, intptr_t) { return 0; }
