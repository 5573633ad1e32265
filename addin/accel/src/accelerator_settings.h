// The accelerator's settings (KESTRA.INI [VEXAAccelerator Settings]) and the decision whether a whole run is
// spread over worker spreadsheets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestra {

inline constexpr const char* kAcceleratorSection = "VEXAAccelerator Settings";

// The keyed entries in the order of the section.
// clang-format off
enum class AcceleratorKey {
  UseVexaAcc, SubmitTo, SubmitNewWorkerCheckTime, SubmitMessageCheckTime, Receive, ReceiveStart, ReceiveStop,
  RemoteJobPriority, MaxNumRemoteJobs, RemoteJobCheckTime, RemoteMessageCheckTime, LocalJobCheckTime,
  LocalWorkerCheckTime, LocalMessageCheckTime
};
// clang-format on
inline constexpr int kAcceleratorKeyCount = 14;

inline constexpr int32_t kSubmitLocalOnly = 0;
inline constexpr int32_t kSubmitRemoteOnly = 1;
inline constexpr int32_t kSubmitAll = 2;

struct AcceleratorEntry {
  std::string text;
  int32_t value = 0;
  bool valid = false;
};

struct AcceleratorSettings {
  std::string localCommunicationDir;
  std::string remoteCommunicationDir;
  std::array<AcceleratorEntry, kAcceleratorKeyCount> entries;
  int32_t Value(AcceleratorKey key) const { return entries[static_cast<int>(key)].value; }
};

// Reads the section, applying each entry's default where its text is missing or invalid. True when every
// entry ends valid.
bool LoadAcceleratorSettings(AcceleratorSettings& out);

// Parses one entry's text by the rule of its key (choice, whole number 1 to 1000000, or time of day).
AcceleratorEntry ParseAcceleratorEntry(AcceleratorKey key, std::string_view text);

// Seconds since midnight of "h[:m[:s]][am|pm]"; none when malformed or out of range. 12 am is midnight and
// 12 pm noon.
std::optional<int32_t> ParseTimeOfDay(std::string_view text);

// Whether this machine takes new jobs at `secondsOfDay` (seconds since midnight, local time) by Receive:
// "Never", "Always", or "Time": from ReceiveStart up to ReceiveStop (across midnight when the stop comes
// first; all day when the two are equal). "ScreenSaver" takes them always: the system has no screen saver
// that would tell an idle machine.
bool ReceivesJobsAt(const AcceleratorSettings& settings, int32_t secondsOfDay);

// The suite's temporary folder with a trailing '/': KESTRA.INI [DIRECTORIES] TEMP, else the user's.
std::string AcceleratorTempDirectory();

// The folder jobs are made in: the remote one unless SubmitTo is LocalOnly, with a trailing '/'.
std::string GetCommunicationDirectory();

// Whether `dir` is the user's private temporary folder (no other folder was set), which holds nothing of a run
// once it has ended.
bool IsPrivateTempDirectory(const std::string& dir);

// Whether a whole run is accelerated: `useAccelerator` when the section has LocalCommunicationDir and
// UseVexaAcc is True (and Ctrl is not held); `useLocalWorkers` as well when this machine has spare processors.
void ShouldUseAccelerator(bool* useLocalWorkers, bool* useAccelerator);

// The processors this process may run on (its affinity), at least 1.
uint32_t GetProcessorCount();

}  // namespace kestra
