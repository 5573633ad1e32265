// The add-in's side of vexa/addins/suite_programs.h: the programs it holds, by their process.
#pragma once

#include <functional>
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

// A suite program being started and set up for this host while it lives (its calls let the host's events run).
class ProgramStart {
 public:
  ProgramStart();
  ~ProgramStart();
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;
};

// Whether a suite program is being started and set up for this host.
bool programsStarting();
// Whether a command waits for those set-ups (whenProgramsStarted), or one is under way.
bool programCommandsPending();

// Runs `work` from the host's event loop once no suite program is being started and set up for this host: the
// suite's commands come after those set-ups, as they would after the add-in's start. A model program started
// during the results program's set-up could hand it a project's results before it is attached to the engine;
// a run started during the model program's set-up would not tell the model program of it.
void whenProgramsStarted(std::function<void()> work);

}  // namespace vexa::addins
