// Starting a server program: without a shell, detached from the caller (it outlives it, as servers do).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vexa::automation {

// The server's process id. AutomationError ServerExecFailure when the program cannot be started.
pid_t launchServerProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// False once the process has ended.
bool processRuns(pid_t pid);

}  // namespace vexa::automation
