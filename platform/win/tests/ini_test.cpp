/*
 * Checks the reading, number parsing and writing of INI files against the rules of the Windows
 * profile functions. Each test makes a TestEnvironment, writes a file into its Windows folder and
 * names it either by bare file name, which is looked up in that folder, or by full path. Reads
 * compare single values, while write tests compare the file byte for byte, so that changes to
 * neighbouring lines, line ends or spelling show up.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "vexa/win/ini.h"
#include "vexa/win/testing.h"

namespace vexa::win {
namespace {

using testing::TestEnvironment;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the content is on file before the
// next read.
void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Mixes the cases that the tests need: CRLF line ends, blanks around names and values, whole and
// half quotes, an empty value, and a section name that occurs twice.
constexpr const char* Sample =
    "; settings\r\n"
    "[Directories]\r\n"
    "  System = /opt/vexa/bin  \r\n"
    "TEMP=\"/tmp/vexa dir\"\r\n"
    "[INTL]\r\n"
    "Language=french\r\n"
    "[ VEXA DEFAULTS ]\r\n"
    "MaxRegressionVars= 0x20\r\n"
    "Negative=-5\r\n"
    "Garbage=abc\r\n"
    "Leading=12abc\r\n"
    "Empty=\r\n"
    "Quoted='single'\r\n"
    "HalfQuoted=\"abc\r\n"
    "[Directories]\r\n"
    "Later=second section of the same name\r\n";

struct StringCase {
  const char* section;
  const char* key;
  const char* defaultValue;
  const char* expected;
};

TEST(ProfileStrings, FollowWindowsRules) {
  TestEnvironment environment;
  writeFile(environment.windowsDirectory() / "SAMPLE.INI", Sample);
  const StringCase cases[] = {
      {"Directories", "System", "", "/opt/vexa/bin"},  // blanks around key and value go
      {"DIRECTORIES", "system", "", "/opt/vexa/bin"},  // sections and keys ignore case
      {"directories", "Temp", "", "/tmp/vexa dir"},    // one pair of quotes goes
      {"INTL", "Language", "english", "french"},
      {"Intl", "Missing", "english", "english"},
      {"Missing", "Language", "NONE  ", "NONE"},  // the default loses trailing blanks
      {"VEXA DEFAULTS", "Empty", "x", ""},        // a present empty value is not the default
      {"vexa defaults", "Quoted", "", "single"},
      {"VEXA DEFAULTS", "HalfQuoted", "", "\"abc"},
      {"Directories", "Later", "none", "none"},  // the first section of a name counts
      {"settings", "x", "d", "d"},
  };
  // One loop over a table, so the message names the section and key of a failing row.
  for (const auto& c : cases) {
    EXPECT_EQ(getProfileString(c.section, c.key, c.defaultValue, "SAMPLE.INI"), c.expected)
        << "[" << c.section << "] " << c.key;
  }
  // A missing file acts like a missing key.
  EXPECT_EQ(getProfileString("INTL", "Language", "english", "NOSUCH.INI"), "english");
}

TEST(ProfileIntegers, AreParsedLikeWindows) {
  TestEnvironment environment;
  writeFile(environment.windowsDirectory() / "SAMPLE.INI", Sample);
  struct IntCase {
    const char* key;
    int32_t expected;
  };
  const IntCase cases[] = {
      {"MaxRegressionVars", 0x20},
      {"Negative", -5},
      {"Garbage", 0},
      {"Leading", 12},
      {"Empty", 200},  // empty: the default
      {"Missing", 200},
  };
  for (const auto& c : cases) {
    // The sample spells this section "[ VEXA DEFAULTS ]", so each row also relies on blanks inside
    // the brackets and case being ignored.
    EXPECT_EQ(getProfileInt("Vexa Defaults", c.key, 200, "SAMPLE.INI"), c.expected) << c.key;
  }
  struct ParseCase {
    const char* text;
    int32_t expected;
  };
  // Parsing stops at the first character that does not fit: "1 2" gives 1, and "--1" has no digit
  // after its sign and gives 0. Values keep their low 32 bits: 4294967295 is all ones and reads as
  // -1, while 4294967296 is one more and reads as 0.
  const ParseCase parses[] = {
      {"  42", 42},       {"+7", 7},         {"0b101", 5}, {"0o17", 15},   {"0XfF", 255},
      {"4294967295", -1}, {"4294967296", 0}, {"1 2", 1},   {"-0x10", -16}, {"--1", 0},
  };
  for (const auto& p : parses) EXPECT_EQ(parseWindowsInteger(p.text), p.expected) << p.text;
}

TEST(ProfileWrites, CreateTheFileAndTheWindowsDirectory) {
  TestEnvironment environment;
  const auto windir = environment.windowsDirectory() / "new" / "windir";
  // Points at a folder that does not exist yet, two levels deep. It lies inside the environment's
  // own folder, and the environment's destructor removes it and restores the variable.
  setenv("VEXA_WINDIR", windir.c_str(), 1);
  ASSERT_TRUE(writeProfileString("VEXA DEFAULTS", "VDK_In_Use", "0", "VEXA123.INI"));
  ASSERT_TRUE(writeProfileString("VEXA DEFAULTS", "VDK_RunProgramName", "run", "VEXA123.INI"));
  // A file made from nothing gets plain LF line ends; the next test shows that a CRLF file keeps
  // CRLF.
  EXPECT_EQ(readFile(windir / "VEXA123.INI"), "[VEXA DEFAULTS]\nVDK_In_Use=0\nVDK_RunProgramName=run\n");
}

TEST(ProfileWrites, ChangeOnlyTheirKeyAndKeepTheRest) {
  TestEnvironment environment;
  const auto file = environment.windowsDirectory() / "SAMPLE.INI";
  writeFile(file, Sample);
  ASSERT_TRUE(writeProfileString("directories", "temp", "/var/tmp", "sample.ini"));  // file name ignores case too
  ASSERT_TRUE(writeProfileString("INTL", "Decimal", ",", file));
  ASSERT_TRUE(writeProfileString("Accelerator", "SubmitTo", "LocalOnly", file));
  std::string expected = Sample;
  // Replaces the 20 characters of the old entry. The key keeps the file's spelling, TEMP, although
  // the call said temp, and the quotes go with the old value.
  expected.replace(expected.find("TEMP=\"/tmp/vexa dir\""), 20, "TEMP=/var/tmp");
  // A new key goes to the end of its section, here after the 17 characters of the Language line
  // with its CRLF.
  expected.replace(expected.find("Language=french\r\n"), 17, "Language=french\r\nDecimal=,\r\n");
  // A new section goes to the end of the file, set off by a blank line.
  expected += "\r\n[Accelerator]\r\nSubmitTo=LocalOnly\r\n";
  EXPECT_EQ(readFile(file), expected);
  EXPECT_EQ(getProfileString("Directories", "TEMP", "", file), "/var/tmp");
  // Nothing but the file itself is left in the folder.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(environment.windowsDirectory()))
    ++entries;
  EXPECT_EQ(entries, 2);  // SAMPLE.INI and KESTRA.INI
}

TEST(ProfileWrites, AddToALastSectionWithoutFinalLineEnd) {
  TestEnvironment environment;
  const auto file = environment.windowsDirectory() / "a.ini";
  writeFile(file, "[A]\nx=1");
  // The last line has no line end, so one must be added first, or the result would run together as
  // "x=1y=2".
  ASSERT_TRUE(writeProfileString("a", "y", "2", file));
  EXPECT_EQ(readFile(file), "[A]\nx=1\ny=2\n");
}

TEST(TestEnvironment, GivesAKestraIniNamingTheBinFolder) {
  TestEnvironment environment;
  EXPECT_EQ(getProfileString("Directories", "System", "", "KESTRA.INI"), environment.binDirectory().string());
  EXPECT_TRUE(std::filesystem::exists(environment.binDirectory()));
}

// Reads are served from the content last read only while the file is unchanged: each way of changing it
// is seen at the next read, also a change in place of the same length.
TEST(ProfileStrings, AReadSeesEveryChangeOfTheFile) {
  TestEnvironment environment;
  const std::filesystem::path file = environment.windowsDirectory() / "CHANGES.INI";
  writeFile(file, "[A]\nKey=one\n");
  EXPECT_EQ(getProfileString("A", "Key", "", "CHANGES.INI"), "one");
  // Offset 8 is where the value starts: 4 bytes of "[A]" with its line end, then 4 of "Key=". The
  // new value has 3 letters like the old, so the file size gives no hint of the change.
  std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).seekp(8) << "two";  // at once, in place
  EXPECT_EQ(getProfileString("A", "Key", "", "CHANGES.INI"), "two");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a file left alone for a while
  EXPECT_EQ(getProfileString("A", "Key", "", "CHANGES.INI"), "two");
  std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).seekp(8) << "six";
  EXPECT_EQ(getProfileString("A", "Key", "", "CHANGES.INI"), "six");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The key is there but its value has no digits, so the result is 0 and not the default 7.
  EXPECT_EQ(getProfileInt("A", "Key", 7, "CHANGES.INI"), 0);
  ASSERT_TRUE(writeProfileString("A", "Key", "ten", "CHANGES.INI"));  // a new file in its place
  EXPECT_EQ(getProfileString("A", "Key", "", "CHANGES.INI"), "ten");
  // With the file gone, the value read just before must not be served again.
  std::filesystem::remove(file);
  EXPECT_EQ(getProfileString("A", "Key", "gone", "CHANGES.INI"), "gone");
}

}  // namespace
}  // namespace vexa::win
