// Registration of the add-in's worksheet functions and commands with the spreadsheet, and their removal.
#pragma once

#include <span>

#include "registration_tables.h"

namespace kestra {

// Registers table A against "KESTRA32.XLL", table B against "VXKLIB32.DLL", then the Multi twins of the
// distribution rows against "KESTRA32.XLL". A row the spreadsheet refuses is left unregistered.
void RegisterAddinFunctions();

// Deletes the names of tables A and B and unregisters every identifier that registration kept.
void UnregisterAddinFunctions();

// The argument text of a row, in the configured language where it comes from the string table; one
// static buffer that the next call overwrites.
const char* ResolveArgumentText(const RegistrationRecord& row);

// The register identifiers kept: one per row of table A; the engine list (table B, then the twins).
std::span<const double> AddinRegisterIds();
std::span<const double> EngineRegisterIds();

}  // namespace kestra
