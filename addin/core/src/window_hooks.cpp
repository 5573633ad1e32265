#include "window_hooks.h"

#include <cstdint>

#include <vexa/xll/xloper.h>

namespace kestra {
namespace {

uintptr_t callWindowHook = 0;
uintptr_t getMessageHook = 0;

// What the hooks watch for (workbook windows created, retitled, destroyed; clicks) is added with the
// broadcasts to the suite's programs; until then they let every message pass untouched.
intptr_t CallWndProc(int, uintptr_t, intptr_t) { return 0; }
intptr_t GetMsgProc(int, uintptr_t, intptr_t) { return 0; }

}  // namespace

void InstallHooks() {
  if (callWindowHook == 0) callWindowHook = VexaSetWindowsHook(WH_CALLWNDPROC, &CallWndProc);
  if (getMessageHook == 0) getMessageHook = VexaSetWindowsHook(WH_GETMESSAGE, &GetMsgProc);
}

void RemoveHooks() {
  if (callWindowHook != 0) VexaUnhookWindowsHook(callWindowHook);
  if (getMessageHook != 0) VexaUnhookWindowsHook(getMessageHook);
  callWindowHook = getMessageHook = 0;
}

bool HooksInstalled() { return callWindowHook != 0 || getMessageHook != 0; }

}  // namespace kestra
