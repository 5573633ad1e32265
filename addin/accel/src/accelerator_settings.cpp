// Parsing and validation of the accelerator's settings.
#include "accelerator_settings.h"

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <vexa/win/ini.h>
#include <vexa/win/key_state.h>
#include <vexa/win/process.h>
#include <vexa/win/temp_files.h>

namespace kestra {
namespace {

constexpr const char* kIniFile = "KESTRA.INI";

enum class EntryKind { Choice, Integer, TimeOfDay };

// How one entry is read. A choice's value is the index of its word, and unused places in the word
// list are null, which ends the search.
struct EntryRule {
  const char* key;
  EntryKind kind;
  std::array<const char*, 4> words;  // choices, in value order
  const char* defaultText;
};

// Indexed by AcceleratorKey, so the rows must keep that enum's order. The word order matters as
// well: kSubmitLocalOnly and the values in ReceivesJobsAt are positions in these lists. Each
// default has to pass its own rule, or LoadAcceleratorSettings reports false whenever it falls
// back on it.
constexpr std::array<EntryRule, kAcceleratorKeyCount> kRules{{
    {"UseVexaAcc", EntryKind::Choice, {"False", "True"}, "True"},
    {"SubmitTo", EntryKind::Choice, {"LocalOnly", "RemoteOnly", "All"}, "All"},
    {"SubmitNewWorkerCheckTime", EntryKind::Integer, {}, "1000"},
    {"SubmitMessageCheckTime", EntryKind::Integer, {}, "100"},
    {"Receive", EntryKind::Choice, {"Never", "Always", "Time", "ScreenSaver"}, "Always"},
    {"ReceiveStart", EntryKind::TimeOfDay, {}, "00:00:00"},
    {"ReceiveStop", EntryKind::TimeOfDay, {}, "00:00:00"},
    {"RemoteJobPriority", EntryKind::Choice, {"Low", "Normal"}, "Low"},
    {"MaxNumRemoteJobs", EntryKind::Integer, {}, "1"},
    {"RemoteJobCheckTime", EntryKind::Integer, {}, "10000"},
    {"RemoteMessageCheckTime", EntryKind::Integer, {}, "250"},
    {"LocalJobCheckTime", EntryKind::Integer, {}, "1000"},
    {"LocalWorkerCheckTime", EntryKind::Integer, {}, "1000"},
    {"LocalMessageCheckTime", EntryKind::Integer, {}, "100"},
}};

// Gives a view into the caller's text, which must outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Read as a floating-point number and then required to be whole, so "250.0" and "1e3" pass as 250
// and 1000 while "2.5" and "10 ms" do not. The range check comes before the conversion, which
// would be undefined for a number too large for the integer.
std::optional<int32_t> ParseWholeNumber(std::string_view text) {
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (number != std::floor(number) || number < 1 || number > 1000000) return std::nullopt;
  return static_cast<int32_t>(number);
}

// Reads the leading digits of `text` into `value`; false when there are none.
bool TakeNumber(std::string_view& text, int32_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

// An empty path stays empty, so that a missing folder does not turn into the root folder.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

// Takes the numbers off the front one by one and then looks at what remains. "1:30PM" is lowered,
// leaves "pm" after 1 and 30, and gives 13 * 3600 + 30 * 60 = 48600. A space before the suffix, as
// in "1:30 pm", makes it malformed.
std::optional<int32_t> ParseTimeOfDay(std::string_view raw) {
  std::string lower(Trim(raw));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view text = lower;
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  int32_t hours = 0, minutes = 0, seconds = 0;
  if (!TakeNumber(text, hours)) return std::nullopt;
  if (!text.empty() && text.front() == ':') {
    text.remove_prefix(1);
    if (!TakeNumber(text, minutes)) return std::nullopt;
    if (!text.empty() && text.front() == ':') {
      text.remove_prefix(1);
      if (!TakeNumber(text, seconds)) return std::nullopt;
    }
  }
  if (text == "am" || text == "pm") {
    // A 12-hour clock: hours 1 to 12, 12 am being midnight and 12 pm noon.
    if (hours < 1 || hours > 12) return std::nullopt;
    // The remainder turns 12 into 0 before the afternoon's 12 is added: 12 am gives 0, 12 pm gives
    // 12 and 3 pm gives 15.
    hours = hours % 12 + (text == "pm" ? 12 : 0);
    text = {};
  }
  // A recognised suffix was cleared above, so whatever still stands here is unknown text.
  if (!text.empty() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  return hours * 3600 + minutes * 60 + seconds;
}

AcceleratorEntry ParseAcceleratorEntry(AcceleratorKey key, std::string_view raw) {
  const EntryRule& rule = kRules[static_cast<int>(key)];
  AcceleratorEntry entry;
  entry.text = std::string(Trim(raw));
  std::optional<int32_t> value;
  switch (rule.kind) {
    case EntryKind::Choice:
      // Ends at the first null word, or at the array's end for Receive, which fills all four
      // places.
      for (int32_t i = 0; i < static_cast<int32_t>(rule.words.size()) && rule.words[i]; ++i)
        if (strcasecmp(entry.text.c_str(), rule.words[i]) == 0) {
          value = i;
          break;
        }
      break;
    case EntryKind::Integer: value = ParseWholeNumber(entry.text); break;
    case EntryKind::TimeOfDay: value = ParseTimeOfDay(entry.text); break;
  }
  entry.valid = value.has_value();
  // An invalid entry also gets 0, which is the first word of a choice, so a caller must look at
  // valid before trusting the value.
  entry.value = value.value_or(0);
  return entry;
}

std::string AcceleratorTempDirectory() {
  std::string temp = vexa::win::getProfileString("DIRECTORIES", "TEMP", "", kIniFile);
  if (!temp.empty()) return WithSlash(temp);
  // The user's private folder, as for the engine's temporary files: in the shared one, other users would
  // meet the job counter and the job folders with their workbook copies.
  try {
    return WithSlash(vexa::win::privateTempDirectory().string());
  } catch (const std::system_error&) {
    // With no private folder to be had the answer is empty, and callers get an empty path instead
    // of an exception.
    return {};
  }
}

bool LoadAcceleratorSettings(AcceleratorSettings& out) {
  // Starts from fresh settings, so nothing of an earlier load survives in the caller's object.
  out = AcceleratorSettings{};
  out.localCommunicationDir = vexa::win::getProfileString(kAcceleratorSection, "LocalCommunicationDir", "", kIniFile);
  out.remoteCommunicationDir = vexa::win::getProfileString(kAcceleratorSection, "RemoteCommunicationDir", "", kIniFile);
  // Only an empty folder entry is replaced; one that is set is taken as it stands, without a look
  // at whether the folder exists.
  if (out.localCommunicationDir.empty()) out.localCommunicationDir = AcceleratorTempDirectory();
  if (out.remoteCommunicationDir.empty()) out.remoteCommunicationDir = AcceleratorTempDirectory();
  bool allValid = true;
  for (int i = 0; i < kAcceleratorKeyCount; ++i) {
    const auto key = static_cast<AcceleratorKey>(i);
    AcceleratorEntry entry =
        ParseAcceleratorEntry(key, vexa::win::getProfileString(kAcceleratorSection, kRules[i].key, "", kIniFile));
    // The default replaces the text as well as the value, so the two agree afterwards and a
    // mistyped entry is no longer visible to the caller.
    if (!entry.valid) entry = ParseAcceleratorEntry(key, kRules[i].defaultText);
    allValid = allValid && entry.valid;
    out.entries[i] = std::move(entry);
  }
  return allValid;
}

bool ReceivesJobsAt(const AcceleratorSettings& settings, int32_t secondsOfDay) {
  enum { Never = 0, Always = 1, Time = 2 };
  const int32_t receive = settings.Value(AcceleratorKey::Receive);
  if (receive == Never) return false;
  // Always and ScreenSaver both leave here.
  if (receive != Time) return true;
  const int32_t start = settings.Value(AcceleratorKey::ReceiveStart),
                stop = settings.Value(AcceleratorKey::ReceiveStop);
  if (start == stop) return true;
  // From 22:00 (79200) to 06:00 (21600) the stop is the smaller, so either condition is enough:
  // 23:00 (82800) is inside, 12:00 (43200) is not. The stop second itself is outside in both
  // cases.
  return start < stop ? secondsOfDay >= start && secondsOfDay < stop : secondsOfDay >= start || secondsOfDay < stop;
}

std::string GetCommunicationDirectory() {
  AcceleratorSettings settings;
  // The result can be passed over because an invalid SubmitTo has already been replaced by its
  // default.
  LoadAcceleratorSettings(settings);
  return WithSlash(settings.Value(AcceleratorKey::SubmitTo) == kSubmitLocalOnly ? settings.localCommunicationDir
                                                                                : settings.remoteCommunicationDir);
}

// Compares the paths as text apart from a trailing slash, so another spelling of the same folder,
// or a link to it, counts as different.
bool IsPrivateTempDirectory(const std::string& dir) {
  try {
    return WithSlash(dir) == WithSlash(vexa::win::privateTempDirectory().string());
  } catch (const std::system_error&) {
    return false;
  }
}

uint32_t GetProcessorCount() {
  // The processors this process may run on: a run confined to fewer (a container, taskset) gets no more
  // workers than they can serve.
  return vexa::win::usableProcessors();
}

// Both answers are set to false first, so each early return means no acceleration. On a single
// processor the run can still be accelerated, but without local workers.
void ShouldUseAccelerator(bool* useLocalWorkers, bool* useAccelerator) {
  *useLocalWorkers = false;
  *useAccelerator = false;
  if (vexa::win::keyDown(vexa::win::Key::Control)) return;
  // Passed as the default: getting it back means the entry is absent, which an empty default could
  // not tell from an entry left empty.
  constexpr const char* kAbsent = "**%*%&(";
  if (vexa::win::getProfileString(kAcceleratorSection, "LocalCommunicationDir", kAbsent, kIniFile) == kAbsent) return;
  AcceleratorSettings settings;
  LoadAcceleratorSettings(settings);
  // 1 is the place of "True" in the entry's word list.
  if (settings.Value(AcceleratorKey::UseVexaAcc) != 1) return;
  *useAccelerator = true;
  *useLocalWorkers = GetProcessorCount() > 1;
}

}  // namespace kestra
