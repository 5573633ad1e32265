// The rows of worksheet functions and commands that the add-in registers with the spreadsheet.
#pragma once

#include <cstdint>
#include <span>

namespace kestra {

enum class MacroType : uint16_t { Hidden = 0, Function = 1, Command = 2 };

enum class Category : uint8_t { Distribution = 0, Input = 1, Statistics = 2, Quillon = 3, Dendara = 4 };
const char* CategoryName(Category category);

struct RegistrationRecord {
  const char* procedure;
  const char* typeText;
  const char* functionText;
  // The argument text: a text of the add-in's string table (stringId, in the configured language), or
  // the literal text when stringId is 0.
  uint16_t stringId;
  const char* argumentText;
  MacroType macroType;
  Category category;
  const char* functionHelp;
  const char* argumentHelp[20];
};

// Table A: procedures of this add-in (module "KESTRA32.XLL").
std::span<const RegistrationRecord> AddinRegistrationTable();
// Table B: procedures of the engine (module "VXKLIB32.DLL"), which the spreadsheet calls directly.
std::span<const RegistrationRecord> EngineRegistrationTable();

}  // namespace kestra
