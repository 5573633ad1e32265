// Process and thread helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "vexa/win/export.h"

namespace vexa::win {

VEXA_WIN_API uint32_t processId();
VEXA_WIN_API uint32_t threadId();

// The command line of this process: its arguments joined by single spaces.
VEXA_WIN_API std::string commandLine();

// The folder of the library or program that holds `address` (pass the address of one of its functions).
VEXA_WIN_API std::filesystem::path moduleDirectory(const void* address);

}  // namespace vexa::win
