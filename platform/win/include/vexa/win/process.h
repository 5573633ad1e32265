// Process and thread helpers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vexa/win/export.h"

namespace vexa::win {

VEXA_WIN_API uint32_t processId();
VEXA_WIN_API uint32_t threadId();

// The command line of this process: its arguments joined by single spaces.
VEXA_WIN_API std::string commandLine();

// The processors this process may run on (a container or taskset may allow fewer than the machine has); at
// least 1.
VEXA_WIN_API uint32_t usableProcessors();

// The folder of the library or program that holds `address` (pass the address of one of its functions).
VEXA_WIN_API std::filesystem::path moduleDirectory(const void* address);

// For a process about to end: from now on a library let go of stays loaded (its finalisers run at the process's
// end) and shared memory let go of stays mapped (the object itself is released as ever). The end takes every
// mapping at once, where each unmapping alone costs a flush of the address caches.
VEXA_WIN_API void keepMappedToProcessEnd() noexcept;
VEXA_WIN_API bool mappedToProcessEnd() noexcept;

// One variable of a started program's environment: taken out of the inherited environment, and set to `value`
// when there is one.
struct EnvironmentEntry {
  std::string name;
  std::optional<std::string> value;
};

// Starts a program, without a shell, with the arguments as given, in a session of its own and detached from
// this process (it is nobody's child to wait for, and no terminal signal of the caller reaches it); it
// inherits this process's environment with `entry` applied, and default signal handling, but not its standard
// input, output and error (all three are /dev/null). The process id, or 0
// with errno set when the program cannot be started.
VEXA_WIN_API uint32_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                   const std::optional<EnvironmentEntry>& entry = std::nullopt);

// Starts a program as startProgram does, but as this process's child, whose id is known from its start (so that
// it can be ended at any moment): a thread of this process reaps it the moment it ends, so that an ended one
// stays in no process table, whoever reaps the orphans of the system. At this process's end, one started with
// `closeAtEnd` is sent a termination signal and waited for; the others are left to end of themselves.
VEXA_WIN_API uint32_t startChildProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                        const std::optional<EnvironmentEntry>& entry = std::nullopt,
                                        bool closeAtEnd = false);

// Sends `signal` to a program startChildProgram started, unless it has ended (its id may be another process's
// by then); true when it was sent.
VEXA_WIN_API bool signalChildProgram(uint32_t processId, int signal);

// Ends another process (one startProgram or startChildProgram started): asks it first with a termination
// signal, so that a program that takes it ends through its own end (what it made goes with it), and ends it by
// force when it has not ended within `grace` (a stuck or stopped one). Waits until it has ended (ended by force,
// within 30 s at most); true when it ended of itself within the grace or had ended already.
VEXA_WIN_API bool endProcess(uint32_t processId, std::chrono::milliseconds grace);

}  // namespace vexa::win
