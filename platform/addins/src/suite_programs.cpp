#include "suite_programs.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "vexa/automation/errors.h"
#include "vexa/automation/event_loop.h"
#include "vexa/automation/objects.h"

namespace vexa::addins {
namespace {

struct Programs {
  std::mutex mutex;
  std::map<std::string, int32_t> held;  // name, process id
  std::vector<std::string> ended;       // not told yet
  int32_t lastResults = 0;              // the results program started last, held or let go since
};

Programs& ThePrograms() {
  static Programs programs;
  return programs;
}

// Moves the held programs that no longer run to the ended ones; the lock is held.
void noteEnded(Programs& programs) {
  for (auto it = programs.held.begin(); it != programs.held.end();) {
    if (automation::processRuns(it->second)) {
      ++it;
      continue;
    }
    programs.ended.push_back(it->first);
    it = programs.held.erase(it);
  }
}

// The starts under way and the commands waiting for them; only the host's event loop thread uses them.
struct Starts {
  int underWay = 0;
  int posted = 0;  // commands posted to the event loop that have not yet run or joined the waiting ones
  std::vector<std::function<void()>> waiting;
};

Starts& TheStarts() {
  static Starts starts;
  return starts;
}

}  // namespace

ProgramStart::ProgramStart() { ++TheStarts().underWay; }

ProgramStart::~ProgramStart() {
  Starts& starts = TheStarts();
  // The commands that waited go on at once, from the event loop, in the order they came.
  if (--starts.underWay == 0)
    for (auto& work : std::exchange(starts.waiting, {})) automation::post(std::move(work));
}

bool programsStarting() { return TheStarts().underWay > 0; }

bool programCommandsPending() { return programsStarting() || TheStarts().posted > 0 || !TheStarts().waiting.empty(); }

void whenProgramsStarted(std::function<void()> work) {
  ++TheStarts().posted;
  automation::post([work = std::move(work)]() mutable {
    --TheStarts().posted;
    if (programsStarting())
      TheStarts().waiting.push_back(std::move(work));
    else
      work();
  });
}

void holdProgram(const std::string& name, automation::Dispatch& server) {
  int32_t pid = 0;
  try {
    pid = automation::call(server, "GetProcessID").toInt32();
  } catch (const automation::AutomationError&) {
    return;  // a program that cannot say which it is is not watched
  }
  Programs& programs = ThePrograms();
  std::lock_guard lock(programs.mutex);
  noteEnded(programs);
  if (pid <= 0) return;
  programs.held[name] = pid;
  if (name == kResultsProgram) programs.lastResults = pid;
}

void releaseProgram(const std::string& name) {
  Programs& programs = ThePrograms();
  std::lock_guard lock(programs.mutex);
  noteEnded(programs);
  programs.held.erase(name);
}

std::vector<std::string> programsEndedUnexpectedly() {
  Programs& programs = ThePrograms();
  std::lock_guard lock(programs.mutex);
  noteEnded(programs);
  return std::exchange(programs.ended, {});
}

int32_t resultsProgramProcess() {
  Programs& programs = ThePrograms();
  std::lock_guard lock(programs.mutex);
  return programs.lastResults;
}

}  // namespace vexa::addins
