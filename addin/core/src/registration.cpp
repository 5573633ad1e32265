/*
 * Registers the worksheet functions through REGISTER and keeps the identifiers that undoing it
 * needs. RegisterAddinFunctions walks the add-in's table, then the engine's, then derives the
 * Multi twins from the engine's rows; each row goes through RegisterRow. The identifiers live in
 * two static arrays, which UnregisterAddinFunctions reads back, so it has to run after
 * registration and in the same process.
 */
#include "registration.h"

#include <strings.h>
#include <array>
#include <cstring>
#include <string>

#include "call_excel.h"
#include "local_strings.h"

namespace kestra {
namespace {

constexpr const char* kAddinModule = "KESTRA32.XLL";
constexpr const char* kEngineModule = "VXKLIB32.DLL";
constexpr std::size_t kMaxEngineIds = 58 + 41;

// Row i of the add-in's table keeps its identifier in slot i, so that table must not outgrow this
// array.
std::array<double, 92> addinIds{};
std::array<double, kMaxEngineIds> engineIds{};
uint16_t engineIdCount = 0;

// REGISTER with its 30 arguments; the register identifier, or 0 when the spreadsheet refused the row.
double RegisterRow(const char* module, const char* procedure, const char* functionText, const char* category,
                   const RegistrationRecord& row) {
  XLOPER* arguments[30];
  arguments[0] = MakeTempString(module);
  arguments[1] = MakeTempString(procedure);
  arguments[2] = MakeTempString(row.typeText);
  arguments[3] = MakeTempString(functionText);
  arguments[4] = MakeTempString(ResolveArgumentText(row));
  arguments[5] = MakeTempInt(static_cast<int16_t>(row.macroType));
  arguments[6] = MakeTempString(category);
  arguments[7] = MakeTempString("");
  arguments[8] = MakeTempMissing();
  arguments[9] = MakeTempString(row.functionHelp);
  for (int i = 0; i < 20; ++i)
    arguments[10 + i] = MakeTempString(row.argumentHelp[i] != nullptr ? row.argumentHelp[i] : "");
  XLOPER result{};
  CallExcelV(xlfRegister, &result, 30, arguments);
  const double id = TypeOf(result) == xltypeNum ? result.val.num : 0;
  FreeXloper(&result);
  return id;
}

void AppendEngineId(double id) {
  if (engineIdCount < kMaxEngineIds) engineIds[engineIdCount++] = id;
}

// The Multi twins: one per distribution row of table B, up to the row of Depc_3, without the correlation
// pair and the simulation table.
void RegisterMultiTwins() {
  // The row order of the table matters: Depc_3 and the rows after it get no twin.
  for (const RegistrationRecord& row : EngineRegistrationTable()) {
    if (strcasecmp(row.procedure, "Depc_3") == 0) break;
    if (strcasecmp(row.procedure, "Indep_3") == 0 || strcasecmp(row.procedure, "Dep_3") == 0 ||
        strcasecmp(row.procedure, "Simtable_3") == 0)
      continue;
    // Drops the two characters of "_3": a procedure Abc_3 gets the twin AbcMulti. The twin shares
    // the row's type text and help, but is looked up in the add-in's module.
    std::string procedure(row.procedure, std::strlen(row.procedure) - 2);
    procedure += "Multi";
    const std::string functionText = std::string(row.functionText) + "Multi";
    AppendEngineId(
        RegisterRow(kAddinModule, procedure.c_str(), functionText.c_str(), CategoryName(Category::Quillon), row));
  }
}

// SET.NAME without a second argument deletes the name.
void DeleteName(const char* functionText) {
  XLOPER result{};
  CallExcel(xlfSetName, &result, 1, MakeTempString(functionText));
  FreeXloper(&result);
}

void Unregister(double id) {
  XLOPER result{};
  CallExcel(xlfUnregister, &result, 1, MakeTempNumber(id));
  FreeXloper(&result);
}

}  // namespace

// A stringId of 0 means that the row carries its own text. Texts over 4097 characters are cut, and
// the last byte is set because strncpy does not end a cut text.
const char* ResolveArgumentText(const RegistrationRecord& row) {
  static char buffer[4098];
  const char* text = row.stringId != 0 ? LocalString(row.stringId) : row.argumentText;
  std::strncpy(buffer, text, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

void RegisterAddinFunctions() {
  const LanguageHeld language;
  const auto addin = AddinRegistrationTable();
  for (std::size_t i = 0; i < addin.size(); ++i)
    addinIds[i] =
        RegisterRow(kAddinModule, addin[i].procedure, addin[i].functionText, CategoryName(addin[i].category), addin[i]);
  // Starts the list again, so that registering twice does not append to the old identifiers.
  engineIdCount = 0;
  for (const RegistrationRecord& row : EngineRegistrationTable())
    AppendEngineId(RegisterRow(kEngineModule, row.procedure, row.functionText, CategoryName(row.category), row));
  RegisterMultiTwins();
}

void UnregisterAddinFunctions() {
  for (const RegistrationRecord& row : AddinRegistrationTable()) DeleteName(row.functionText);
  for (double id : addinIds) Unregister(id);
  for (uint16_t i = 0; i < engineIdCount; ++i) Unregister(engineIds[i]);
  for (const RegistrationRecord& row : EngineRegistrationTable()) DeleteName(row.functionText);
  engineIdCount = 0;
}

std::span<const double> AddinRegisterIds() { return addinIds; }
// A view of the live array: its length is that of the moment of the call, and a later registration
// overwrites what it shows.
std::span<const double> EngineRegisterIds() { return {engineIds.data(), engineIdCount}; }

}  // namespace kestra
