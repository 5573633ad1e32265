#include "server_launch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include <vexa/win/process.h>

#include "vexa/automation/errors.h"
#include "vexa/automation/objects.h"

namespace vexa::automation {

pid_t launchServerProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::optional<std::string>& singleUseInstance) {
  const auto failed = [&](const std::string& why) {
    throw AutomationError(codes::ServerExecFailure, "Could not start " + program.string() + ": " + why);
  };
  if (!program.is_absolute()) failed("the registered program is not an absolute path");
  // A server started otherwise never inherits the client variable. A single-use server is its client's child;
  // another outlives its starter, as servers do.
  const vexa::win::EnvironmentEntry entry{SingleUseClientVariable, singleUseInstance};
  const uint32_t server = singleUseInstance ? vexa::win::startChildProgram(program, arguments, entry)
                                            : vexa::win::startProgram(program, arguments, entry);
  if (server == 0) failed(std::strerror(errno));
  return static_cast<pid_t>(server);
}

const std::optional<SingleUseInstance>& singleUseInstance() {
  static const std::optional<SingleUseInstance> instance = []() -> std::optional<SingleUseInstance> {
    const char* value = std::getenv(SingleUseClientVariable);
    if (value == nullptr) return std::nullopt;
    const std::string name = value;
    char* end = nullptr;
    const long client = std::strtol(name.c_str(), &end, 10);
    if (client <= 0 || end == name.c_str() || *end != '.') return std::nullopt;
    return SingleUseInstance{name, pid_t(client)};
  }();
  return instance;
}

bool processRuns(pid_t pid) {
  // Read from /proc: a server that is not our child is reaped by its new parent, a single-use one by this process.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  return std::getline(stat, line) && processRunsByStat(line);
}

bool processRunsByStat(std::string_view stat) {
  // "pid (name) state ppid pgrp session tty tpgid flags ...": the name may hold anything but its last ')'.
  const auto end = stat.rfind(')');
  if (end == std::string_view::npos) return false;
  std::istringstream fields{std::string(stat.substr(end + 1))};
  char state = 0;
  long skipped = 0;
  unsigned long flags = 0;
  if (!(fields >> state >> skipped >> skipped >> skipped >> skipped >> skipped >> flags)) return false;
  // A process killed leaves the bus as its files close, before it is a zombie: the kernel marks it exiting first.
  constexpr unsigned long kExiting = 0x4;
  return state != 'Z' && state != 'X' && (flags & kExiting) == 0;
}

}  // namespace vexa::automation
