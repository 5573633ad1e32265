// What the host's add-in layer offers the Excel object model: running macros as RUN does, loading and
// unloading add-ins, and the window events of its windows. The program `vexa` supplies it over its XLL
// interface; tests supply their own.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vexa/host/value.h"

namespace vexa::host {
class Workbook;
}

namespace vexa::excelserver {

class AddinServices {
 public:
  virtual ~AddinServices() = default;

  // Runs the macro named as RUN names it ("Book.xla!Macro", "[Book]Macro", "Macro") with its arguments;
  // what the macro leaves in an argument reaches a caller that passed it by reference. nullopt when no
  // macro of that name exists; a macro that fails throws (std::exception, what() says why).
  virtual std::optional<host::Value> runMacro(std::string_view name, std::span<host::Value> args) = 0;

  // Loads an add-in file (xlAutoOpen runs); throws std::exception when it cannot.
  virtual void loadAddin(const std::filesystem::path& file) = 0;
  // Unloads it (xlAutoClose runs); false when it was not loaded.
  virtual bool unloadAddin(const std::filesystem::path& file) = 0;
  virtual std::vector<std::filesystem::path> loadedAddins() const = 0;
  // Gives the keyboard focus to the workbook's first window, as a click on it would; false without windows.
  virtual bool activateWindow(const host::Workbook&) { return false; }
};

// No macros and no add-ins: every RUN names an unknown macro, loading fails.
class NoAddinServices : public AddinServices {
 public:
  std::optional<host::Value> runMacro(std::string_view, std::span<host::Value>) override { return std::nullopt; }
  void loadAddin(const std::filesystem::path& file) override;
  bool unloadAddin(const std::filesystem::path&) override { return false; }
  std::vector<std::filesystem::path> loadedAddins() const override { return {}; }
};

}  // namespace vexa::excelserver
