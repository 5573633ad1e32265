// The spreadsheet as Excel's start leaves it, for a command that serves it on the session bus.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/automation/event_loop.h"
#include "vexa/host/host.h"
#include "vexa/xll/application.h"

namespace vexa::cli {

// The event loop, the host, the XLL layer over it, the suite's add-in workbooks and the installed add-ins
// open (a broken add-in reported as "vexa <command>: ..." and skipped; a host started for one client opens them
// when that client first needs more than the list of add-ins). The event loop is the command's own
// application when it made one first (a command with windows makes it with them), else one made here.
class ServedHost {
 private:
  automation::EventLoop eventLoop_;

 public:
  ServedHost(std::string_view command, std::ostream& err);
  ServedHost(const ServedHost&) = delete;
  ServedHost& operator=(const ServedHost&) = delete;

  // Serves "Excel.Application" until Application.Quit; the exit status.
  int serve(bool forAutomation);

  host::Host host;
  xll::Application xll;

 private:
  std::string command_;
  std::ostream& err_;
  std::vector<std::filesystem::path> pendingAddins_;  // installed, opened when the client needs them
};

}  // namespace vexa::cli
