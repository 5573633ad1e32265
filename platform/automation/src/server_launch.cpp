#include "server_launch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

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
  // A server started otherwise never inherits the client variable.
  const uint32_t server = vexa::win::startProgram(
      program, arguments, vexa::win::EnvironmentEntry{SingleUseClientVariable, singleUseInstance});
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
  // The server is not our child: once it ends, its new parent reaps it; a zombie counts as ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

}  // namespace vexa::automation
