// The link between libvexa_xll.so, which add-ins call, and the host that runs in the process. The host
// installs its link at start and removes it at its end; Excel4v and the hook calls forward to it.
#pragma once

#include "vexa/xll/xloper.h"

namespace vexa::xll {

class HostLink {
 public:
  virtual ~HostLink() = default;
  virtual int call(int function, LPXLOPER result, int count, LPXLOPER* args) = 0;
  virtual uintptr_t setWindowsHook(int kind, HOOKPROC procedure) = 0;
  virtual int unhookWindowsHook(uintptr_t hook) = 0;
  // A message posted to one of the host's windows; 0 when the host does not take it.
  virtual int postMessage(uint32_t, uint32_t, uintptr_t, intptr_t) { return 0; }
};

// Installs the process's host link; nullptr removes it. Returns the one it replaces.
VEXA_XLL_API HostLink* setHostLink(HostLink* link);
VEXA_XLL_API HostLink* hostLink();

}  // namespace vexa::xll
