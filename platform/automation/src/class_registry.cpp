#include "class_registry.h"

#include <algorithm>

#include "vexa/automation/server.h"
#include "vexa/win/ini.h"

namespace vexa::automation {
namespace {

constexpr char RegistryFile[] = "CLASSES.INI";

bool validProgId(std::string_view progId) {
  return !progId.empty() && progId.size() <= 39 && std::all_of(progId.begin(), progId.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Values are written quoted: reading takes one pair of enclosing quotes away and keeps the blanks inside.
bool writeValue(std::string_view section, std::string_view key, std::string_view value) {
  return win::writeProfileString(section, key, "\"" + std::string(value) + "\"", RegistryFile);
}

}  // namespace

std::optional<ServerProgram> registeredServerProgram(std::string_view progId) {
  if (!validProgId(progId)) return std::nullopt;
  ServerProgram server;
  server.program = win::getProfileString(progId, "Program", "", RegistryFile);
  if (server.program.empty()) return std::nullopt;
  const int32_t count = win::getProfileInt(progId, "Arguments", 0, RegistryFile);
  for (int32_t i = 1; i <= count && i <= 1000; ++i) {
    server.arguments.push_back(win::getProfileString(progId, "Argument" + std::to_string(i), "", RegistryFile));
  }
  return server;
}

bool registerServerProgram(std::string_view progId, const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
  if (!validProgId(progId) || !program.is_absolute() || hasLineBreak(program.string()) ||
      std::any_of(arguments.begin(), arguments.end(), hasLineBreak)) {
    return false;
  }
  // Every run of a program that serves a class registers it: the file (written through to the disk) is only
  // rewritten when the registration changes.
  if (const auto registered = registeredServerProgram(progId);
      registered && registered->program == program && registered->arguments == arguments)
    return true;
  if (!writeValue(progId, "Program", program.string())) return false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!writeValue(progId, "Argument" + std::to_string(i + 1), arguments[i])) return false;
  }
  return writeValue(progId, "Arguments", std::to_string(arguments.size()));
}

bool unregisterServerProgram(std::string_view progId) {
  // An empty program leaves the class unregistered.
  return validProgId(progId) && win::writeProfileString(progId, "Program", "", RegistryFile);
}

}  // namespace vexa::automation
