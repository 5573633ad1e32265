// Starting a server program: without a shell, detached from the caller (it outlives it, as servers do), or, for
// a single-use server, as the caller's child.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vexa/automation/export.h"

namespace vexa::automation {

// The environment variable that tells a server started for one client which instance it is:
// "<client process id>.<serial>".
inline constexpr char SingleUseClientVariable[] = "VEXA_AUTOMATION_CLIENT";

// Exported for the bus side (libvexa_automation_bus.so), which starts servers for CreateObject.
// The server's process id. AutomationError ServerExecFailure when the program cannot be started. With
// `singleUseInstance` the server serves that one client (SingleUseClientVariable); servers started otherwise
// never inherit the variable, and are detached from the caller; a single-use server is the caller's child, reaped the
// moment it ends (vexa::win::startChildProgram).
VEXA_AUTOMATION_API pid_t launchServerProgram(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments,
                                              const std::optional<std::string>& singleUseInstance = std::nullopt);

// The instance this process serves alone, when createSingleUseObject started it.
struct SingleUseInstance {
  std::string name;
  pid_t client = 0;
};
VEXA_AUTOMATION_API const std::optional<SingleUseInstance>& singleUseInstance();

}  // namespace vexa::automation
