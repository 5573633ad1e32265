// Starting a server program: without a shell, detached from the caller (it outlives it, as servers do).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexa::automation {

// The environment variable that tells a server started for one client which instance it is:
// "<client process id>.<serial>".
inline constexpr char SingleUseClientVariable[] = "VEXA_AUTOMATION_CLIENT";

// The server's process id. AutomationError ServerExecFailure when the program cannot be started. With
// `singleUseInstance` the server serves that one client (SingleUseClientVariable); servers started otherwise
// never inherit the variable.
pid_t launchServerProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::optional<std::string>& singleUseInstance = std::nullopt);

// The instance this process serves alone, when createSingleUseObject started it.
struct SingleUseInstance {
  std::string name;
  pid_t client = 0;
};
const std::optional<SingleUseInstance>& singleUseInstance();

}  // namespace vexa::automation
