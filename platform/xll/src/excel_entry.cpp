// Excel4, Excel4v and the hook calls of libvexa_xll.so: forwarded to the host link of the process.
#include <cstdarg>

#include "vexa/xll/host_link.h"

namespace vexa::xll {
namespace {
HostLink* link = nullptr;
}  // namespace

HostLink* setHostLink(HostLink* next) {
  HostLink* previous = link;
  link = next;
  return previous;
}

HostLink* hostLink() { return link; }

}  // namespace vexa::xll

// The host takes at most this many arguments (REGISTER's 30 and a few more for RUN and xlUDF).
static constexpr int kMaxArguments = 64;

extern "C" int Excel4v(int xlfn, LPXLOPER result, int count, LPXLOPER args[]) {
  // The link read where it is kept: an add-in calls this several times an iteration, and the exported
  // accessor is called through the symbol table.
  vexa::xll::HostLink* link = vexa::xll::link;
  if (link == nullptr) return xlretFailed;
  if (count < 0 || count > kMaxArguments || (count > 0 && args == nullptr)) return xlretInvCount;
  return link->call(xlfn, result, count, args);
}

extern "C" int Excel4(int xlfn, LPXLOPER result, int count, ...) {
  if (count < 0 || count > kMaxArguments) return xlretInvCount;
  LPXLOPER args[kMaxArguments];
  va_list list;
  va_start(list, count);
  for (int i = 0; i < count; ++i) args[i] = va_arg(list, LPXLOPER);
  va_end(list);
  return Excel4v(xlfn, result, count, args);
}

extern "C" uintptr_t VexaSetWindowsHook(int kind, HOOKPROC procedure) {
  vexa::xll::HostLink* link = vexa::xll::hostLink();
  return link != nullptr && procedure != nullptr ? link->setWindowsHook(kind, procedure) : 0;
}

extern "C" int VexaPostMessage(uint32_t hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  vexa::xll::HostLink* link = vexa::xll::hostLink();
  return link != nullptr ? link->postMessage(hwnd, message, wParam, lParam) : 0;
}

extern "C" int VexaUnhookWindowsHook(uintptr_t hook) {
  vexa::xll::HostLink* link = vexa::xll::hostLink();
  return link != nullptr ? link->unhookWindowsHook(hook) : 0;
}
