// The add-in's side of vexa/addins/suite_programs.h: the programs it holds, by their process.
#pragma once

#include <string>

#include "vexa/addins/suite_programs.h"
#include "vexa/automation/dispatch.h"

namespace vexa::addins {

inline constexpr char kResultsProgram[] = "results program";
inline constexpr char kModelProgram[] = "model program";

// The add-in now holds `server`, just created, of the program `name`: from now on its end is unexpected. The
// server answers "GetProcessID". A program of that name held before and ended is noted as ended unexpectedly.
void holdProgram(const std::string& name, automation::Dispatch& server);
// The add-in lets the program go (it asks it to end, its start failed, or the host ends): its end is expected
// from now on. A program that had ended before it was let go is noted as ended unexpectedly.
void releaseProgram(const std::string& name);

}  // namespace vexa::addins
