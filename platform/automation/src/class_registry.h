// The registry of creatable classes: CLASSES.INI in the Windows directory, one section per ProgID (found
// without regard to case) naming the program that serves the class and its arguments:
//   [VEXAModel.Server]
//   Program="/opt/vexa/bin/VxkModel"
//   Arguments="1"
//   Argument1="--quiet"
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/automation/export.h"

namespace vexa::automation {

struct ServerProgram {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

// Exported for the bus side (libvexa_automation_bus.so).
VEXA_AUTOMATION_API std::optional<ServerProgram> registeredServerProgram(std::string_view progId);

}  // namespace vexa::automation
