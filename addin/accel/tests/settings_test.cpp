// The accelerator section of KESTRA.INI: each entry's rule, defaults, the temporary folder and the decision
// whether to accelerate.
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <vexa/win/ini.h>
#include <vexa/win/key_state.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>

#include "accelerator_settings.h"

namespace kestra {
namespace {

// `value` counts only where `valid` is true; the 0 of a refused entry is a filler.
struct EntryCase {
  AcceleratorKey key;
  const char* text;
  bool valid;
  int32_t value;
};

TEST(AcceleratorSettings, EachEntryIsParsedByTheRuleOfItsKey) {
  // Times become seconds since midnight: "7pm" is 19 * 3600 = 68400, and "7:5" is 7 * 3600 + 5 *
  // 60 = 25500, so a one-digit minute means minutes, not tens. A number may carry a zero fraction
  // ("250.0") but no other ("1.5").
  const EntryCase cases[] = {
      {AcceleratorKey::UseVexaAcc, "  true ", true, 1},
      {AcceleratorKey::UseVexaAcc, "yes", false, 0},
      {AcceleratorKey::SubmitTo, "localonly", true, 0},
      {AcceleratorKey::SubmitTo, "All", true, 2},
      {AcceleratorKey::SubmitMessageCheckTime, "250.0", true, 250},
      {AcceleratorKey::SubmitMessageCheckTime, "1.5", false, 0},
      {AcceleratorKey::SubmitMessageCheckTime, "0", false, 0},
      {AcceleratorKey::SubmitMessageCheckTime, "abc", false, 0},
      {AcceleratorKey::SubmitMessageCheckTime, "1000001", false, 0},
      {AcceleratorKey::SubmitMessageCheckTime, "", false, 0},
      {AcceleratorKey::ReceiveStart, "7pm", true, 68400},
      {AcceleratorKey::ReceiveStart, "7:5", true, 25500},
      {AcceleratorKey::ReceiveStart, "7:60", false, 0},
      {AcceleratorKey::ReceiveStart, "23:59:59", true, 86399},
      {AcceleratorKey::ReceiveStart, "24:00", false, 0},
      {AcceleratorKey::ReceiveStart, "am", false, 0},
      // Twelve on a 12-hour clock: midnight and noon.
      {AcceleratorKey::ReceiveStart, "12am", true, 0},
      {AcceleratorKey::ReceiveStart, "12pm", true, 43200},
      {AcceleratorKey::ReceiveStart, "12:30 AM", false, 0},
      {AcceleratorKey::ReceiveStop, "12:30am", true, 1800},
      {AcceleratorKey::ReceiveStop, "13pm", false, 0},
      {AcceleratorKey::ReceiveStop, "0am", false, 0},
  };
  for (const auto& c : cases) {
    const AcceleratorEntry entry = ParseAcceleratorEntry(c.key, c.text);
    EXPECT_EQ(entry.valid, c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(entry.value, c.value) << c.text;
    }
  }
}

TEST(AcceleratorSettings, MissingAndInvalidEntriesTakeTheirDefaults) {
  vexa::win::testing::TestEnvironment environment;
  // An entry that is present but does not parse must end up as the default, 100, just as a missing
  // one does.
  vexa::win::writeProfileString(kAcceleratorSection, "SubmitMessageCheckTime", "abc", environment.kestraIni());
  // The section name is in lower case here and the entry must still be found.
  vexa::win::writeProfileString("vexaaccelerator settings", "SubmitTo", "LocalOnly", environment.kestraIni());
  AcceleratorSettings settings;
  // An invalid entry does not make loading fail: the result is still true.
  EXPECT_TRUE(LoadAcceleratorSettings(settings));
  EXPECT_EQ(settings.Value(AcceleratorKey::SubmitMessageCheckTime), 100);
  EXPECT_EQ(settings.Value(AcceleratorKey::SubmitTo), kSubmitLocalOnly);
  EXPECT_EQ(settings.Value(AcceleratorKey::LocalWorkerCheckTime), 1000);
  EXPECT_EQ(settings.Value(AcceleratorKey::UseVexaAcc), 1);
  EXPECT_EQ(settings.Value(AcceleratorKey::ReceiveStart), 0);
}

// The hours a worker machine takes jobs, read from KESTRA.INI as `vexa worker` reads them.
TEST(AcceleratorSettings, ReceiveSaysWhenTheMachineTakesJobs) {
  vexa::win::testing::TestEnvironment environment;
  // The start belongs to the window and the stop does not: with 9:00 to 17:00, second 61199 takes
  // jobs and 61200 does not. A start later than the stop runs over midnight, so 22:00 to 6:00
  // covers 23:00 and 3:00 but not noon.
  const struct {
    const char* receive;
    const char* start;
    const char* stop;
    int32_t at;  // seconds since midnight
    bool takes;
  } cases[] = {
      {"Never", "", "", 43200, false},
      {"Always", "", "", 43200, true},
      {"ScreenSaver", "", "", 43200, true},
      {"", "", "", 3600, true},  // the default: always
      {"Time", "9:00", "17:00", 9 * 3600, true},
      {"Time", "9:00", "17:00", 17 * 3600 - 1, true},
      {"Time", "9:00", "17:00", 17 * 3600, false},
      {"Time", "9:00", "17:00", 8 * 3600, false},
      {"Time", "22:00", "6:00", 23 * 3600, true},
      {"Time", "22:00", "6:00", 3 * 3600, true},
      {"Time", "22:00", "6:00", 12 * 3600, false},
      {"Time", "", "", 12 * 3600, true},  // equal: all day
  };
  // All the cases share one KESTRA.INI, so each writes all three entries, empty ones included;
  // otherwise the hours of an earlier case would carry over into the next.
  for (const auto& c : cases) {
    vexa::win::writeProfileString(kAcceleratorSection, "Receive", c.receive, environment.kestraIni());
    vexa::win::writeProfileString(kAcceleratorSection, "ReceiveStart", c.start, environment.kestraIni());
    vexa::win::writeProfileString(kAcceleratorSection, "ReceiveStop", c.stop, environment.kestraIni());
    AcceleratorSettings settings;
    LoadAcceleratorSettings(settings);
    EXPECT_EQ(ReceivesJobsAt(settings, c.at), c.takes)
        << c.receive << " " << c.start << "-" << c.stop << " at " << c.at;
  }
}

TEST(AcceleratorSettings, TheTemporaryFolderIsTheSuitesElseTheUsersPrivateOne) {
  vexa::win::testing::TestEnvironment environment;
  // The text is copied before setenv runs, because the pointer getenv returns may no longer hold
  // the old value once the variable changes.
  const char* saved = std::getenv("TMPDIR");
  const std::string savedText = saved ? saved : "";
  setenv("TMPDIR", environment.windowsDirectory().c_str(), 1);
  // Never the shared folder itself: other users would meet the job counter and the workbook copies there.
  const std::string folder = AcceleratorTempDirectory();
  // The folder comes back with a closing slash, so a file name can be appended directly.
  EXPECT_EQ(folder, vexa::win::privateTempDirectory().string() + "/");
  EXPECT_EQ(GetCommunicationDirectory(), folder);
  struct stat status {};
  ASSERT_EQ(stat(folder.c_str(), &status), 0);
  // Only the owner may read, write or enter the folder; the mask drops the file type bits that
  // st_mode also holds.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // No private folder can be had: no directory, so no job is made anywhere else.
  setenv("TMPDIR", (environment.windowsDirectory() / "missing").c_str(), 1);
  // TMPDIR now names a directory that does not exist, and the answer has to be an empty string
  // instead of some other folder.
  EXPECT_EQ(AcceleratorTempDirectory(), "");
  // The suite's own TEMP entry comes before the user's folder: it is taken although TMPDIR is
  // still unusable, and gets its closing slash.
  vexa::win::writeProfileString("DIRECTORIES", "TEMP", "/var/tmp/suite", environment.kestraIni());
  EXPECT_EQ(AcceleratorTempDirectory(), "/var/tmp/suite/");
  // The environment belongs to the whole process, so later tests would see the change. A variable
  // that was not set before is removed, since an empty TMPDIR is not the same as none.
  saved ? setenv("TMPDIR", savedText.c_str(), 1) : unsetenv("TMPDIR");
}

TEST(AcceleratorSettings, TheRunIsAcceleratedOnlyWithTheDirectoryKeyAndUseVexaAcc) {
  vexa::win::testing::TestEnvironment environment;
  // Both start as true, so the two false results below prove that the call writes them.
  bool local = true, use = true;
  ShouldUseAccelerator(&local, &use);
  EXPECT_FALSE(use);
  EXPECT_FALSE(local);
  // Present though empty: the directory becomes the temporary folder.
  vexa::win::writeProfileString(kAcceleratorSection, "LocalCommunicationDir", "", environment.kestraIni());
  ShouldUseAccelerator(&local, &use);
  EXPECT_TRUE(use);
  // Local workers depend on the machine: with a single processor `local` is expected to be false
  // even though the accelerator is used.
  EXPECT_EQ(local, GetProcessorCount() > 1);
  // The directory entry from above is still there, so this shows that UseVexaAcc alone can switch
  // the accelerator off.
  vexa::win::writeProfileString(kAcceleratorSection, "UseVexaAcc", "False", environment.kestraIni());
  ShouldUseAccelerator(&local, &use);
  EXPECT_FALSE(use);
}

}  // namespace
}  // namespace kestra
