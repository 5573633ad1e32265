// Process and thread helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vexa/win/export.h"

namespace vexa::win {

VEXA_WIN_API uint32_t processId();
VEXA_WIN_API uint32_t threadId();

// The command line of this process: its arguments joined by single spaces.
VEXA_WIN_API std::string commandLine();

// The folder of the library or program that holds `address` (pass the address of one of its functions).
VEXA_WIN_API std::filesystem::path moduleDirectory(const void* address);

// Starts a program, without a shell, with the arguments as given, detached from this process (it is nobody's
// child to wait for). The process id, or 0 with errno set when the program cannot be started.
VEXA_WIN_API uint32_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace vexa::win
