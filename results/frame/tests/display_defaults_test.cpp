/*
 * Checks how display defaults become bytes, are read back and are kept on disk. Five tests work in
 * memory: they encode a DisplayDefaults, and where needed alter or cut the bytes before decoding
 * them. Fields of the receiving object are often set beforehand, which tells a value taken from
 * the bytes from one reset to a default or left alone. The byte offsets hold only while the three
 * scenario texts have four characters each, because the texts come first and their length moves
 * all that follows. The last two tests go through a real file in the test environment's windows
 * directory.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <vexa/win/testing.h>
#include <vexa/ui/probe_client.h>

#include "display_defaults.h"
#include "file_size_limit.h"

namespace vxkrslts {
namespace {

// Copies the bytes out because fields lie at odd offsets such as 15 and 25, where reading through
// a cast pointer would be misaligned. Nothing checks the range: offset plus the size of T must
// stay within the string.
template <typename T>
T At(const std::string& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Callers name T because it sets how many bytes are overwritten. A plain 3 put at kStepMode (89)
// would be deduced as a four-byte int and run into kValueStep2 at 91; as int16_t it ends at 90.
template <typename T>
void Put(std::string& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Offsets of the built-in file (scenario texts of four characters, empty titles).
constexpr std::size_t kBins = 15, kColour1 = 25, kXTicks = 45, kLeftPercent = 69, kRightPercent = 73, kShowMeans = 77,
                      kDelimiterDisplay = 79, kValueStep = 81, kPercentStep = 85, kStepMode = 89, kValueStep2 = 91,
                      kAutoBins = 95, kReserved45 = 119, kSize = 124;

TEST(DisplayDefaultsFile, BuiltInDefaultsLaidOutFieldByField) {
  const std::string bytes = EncodeDisplayDefaults(DisplayDefaults());
  // Asserted first, so that a shorter result stops the test before the reads at fixed offsets
  // leave the string.
  ASSERT_EQ(bytes.size(), kSize);
  // The explicit length keeps the embedded zero bytes: three texts of four characters, each with
  // its terminator, make 15.
  EXPECT_EQ(bytes.substr(0, 15), std::string(">75%\0<25%\0>90%\0", 15));
  EXPECT_EQ(At<int16_t>(bytes, kBins), 20);
  EXPECT_EQ(At<int32_t>(bytes, kColour1), 15);
  // The fourth of five four-byte colours: 25 + 3 * 4 = 37.
  EXPECT_EQ(At<int32_t>(bytes, kColour1 + 12), 4);
  EXPECT_EQ(At<int16_t>(bytes, kXTicks), 6);
  EXPECT_EQ(At<float>(bytes, kLeftPercent), 5.0F);
  EXPECT_EQ(At<float>(bytes, kRightPercent), 95.0F);
  EXPECT_EQ(At<int16_t>(bytes, kShowMeans), 1);
  EXPECT_EQ(At<int16_t>(bytes, kDelimiterDisplay), 1);
  EXPECT_EQ(At<int16_t>(bytes, kStepMode), 1);
  EXPECT_EQ(At<int16_t>(bytes, kAutoBins), -1);
  EXPECT_EQ(At<int16_t>(bytes, kReserved45), 1);
  // The three empty titles leave only their terminators, at 121 to 123.
  EXPECT_EQ(bytes.substr(121), std::string(3, '\0'));
}

TEST(DisplayDefaultsFile, RoundTripKeepsEveryStoredField) {
  DisplayDefaults saved;
  saved.ScenarioText1 = "> 1000";
  saved.ScenarioText2 = "<0";
  saved.ScenarioText3 = "=5 \u00e9";
  saved.DefaultBins = 35;
  saved.DefaultGraphType = 2;
  saved.DefaultCumulativeStyle = 4;
  saved.GraphColour = {1, 2, 3, 4, 5};
  saved.DefaultXTicks = 9;
  saved.SummaryOuterUpper = 90;
  saved.TornadoSetting2 = 2;
  saved.DelimiterLeftPercent = 10;
  saved.DelimiterRightPercent = 80;
  saved.ShowMeans = 0;
  saved.DelimiterDisplay = 0;
  saved.DelimiterValueStep = 2.5F;
  saved.DelimiterStepMode = 2;
  saved.GridLinesX = -1;
  saved.MainTitle = "Profit";
  saved.XAxisTitle = "Dollars";
  saved.YAxisTitle = "Probability";
  const std::string bytes = EncodeDisplayDefaults(saved);

  DisplayDefaults loaded;
  DecodeDisplayDefaults(bytes, loaded);
  // Encoding again compares all stored fields at once, but a field that the encoder left out would
  // go unnoticed, so some fields are also compared directly below.
  EXPECT_EQ(EncodeDisplayDefaults(loaded), bytes);
  EXPECT_EQ(loaded.ScenarioText3, saved.ScenarioText3);
  EXPECT_EQ(loaded.ShowMeans, 0);
  EXPECT_EQ(loaded.DelimiterDisplay, 0);
  EXPECT_EQ(loaded.GraphColour, saved.GraphColour);
  EXPECT_EQ(loaded.YAxisTitle, "Probability");
}

TEST(DisplayDefaultsFile, OutOfRangeValuesAreRepaired) {
  // Each case damages a valid built-in file in place and then tests the decoded result.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::function<bool(const DisplayDefaults&)> repaired;
  };
  // clang-format off
  const Case cases[] = {
      {"first colour 16", [](std::string& b) { Put<int32_t>(b, kColour1, 16); Put<int32_t>(b, kColour1 + 4, 9); },
       [](const DisplayDefaults& d) { return d.GraphColour == std::array<int32_t, 5>{15, 0, 15, 4, 15}; }},
      {"left delimiter 0", [](std::string& b) { Put<float>(b, kLeftPercent, 0); },
       [](const DisplayDefaults& d) { return d.DelimiterLeftPercent == 5; }},
      {"left delimiter 150", [](std::string& b) { Put<float>(b, kLeftPercent, 150); },
       [](const DisplayDefaults& d) { return d.DelimiterLeftPercent == 5; }},
      {"right delimiter -1", [](std::string& b) { Put<float>(b, kRightPercent, -1); },
       [](const DisplayDefaults& d) { return d.DelimiterRightPercent == 95; }},
      {"value step 1001", [](std::string& b) { Put<float>(b, kValueStep, 1001); },
       [](const DisplayDefaults& d) { return d.DelimiterValueStep == 10; }},
      {"percent step 0", [](std::string& b) { Put<float>(b, kPercentStep, 0); },
       [](const DisplayDefaults& d) { return d.DelimiterPercentStep == 1; }},
      {"step mode 3", [](std::string& b) { Put<int16_t>(b, kStepMode, 3); },
       [](const DisplayDefaults& d) { return d.DelimiterStepMode == 1; }},
      {"second value step -2", [](std::string& b) { Put<float>(b, kValueStep2, -2); },
       [](const DisplayDefaults& d) { return d.DelimiterValueStep2 == 10; }},
      {"show means coded 7", [](std::string& b) { Put<int16_t>(b, kShowMeans, 7); },
       [](const DisplayDefaults& d) { return d.ShowMeans == -1; }},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Fresh bytes for each case, so that no damage carries over to the next.
    std::string bytes = EncodeDisplayDefaults(DisplayDefaults());
    c.damage(bytes);
    DisplayDefaults loaded;
    // Starts at 0 so that the 3 expected below can only come from the decoding, whichever field
    // was damaged.
    loaded.SensitivityGraphType = 0;
    DecodeDisplayDefaults(bytes, loaded);
    EXPECT_TRUE(c.repaired(loaded)) << c.what;
    EXPECT_EQ(loaded.SensitivityGraphType, 3) << c.what;
  }
}

// An empty first text makes the decoder pass over the stored values: the bins end as 20, neither
// the file's 50 nor the earlier 7.
TEST(DisplayDefaultsFile, WithoutAFirstScenarioTextTheStoredDefaultsApply) {
  DisplayDefaults saved;
  saved.ScenarioText1 = "";
  saved.DefaultBins = 50;
  saved.ShowMeans = 0;
  DisplayDefaults loaded;
  loaded.DefaultXTicks = 9;  // fields 14 to 24 and the titles keep what they had
  loaded.MainTitle = "Kept";
  loaded.DefaultBins = 7;
  DecodeDisplayDefaults(EncodeDisplayDefaults(saved), loaded);
  EXPECT_EQ(loaded.ScenarioText1, ">75%");
  EXPECT_EQ(loaded.ScenarioText3, ">90%");
  EXPECT_EQ(loaded.DefaultBins, 20);
  EXPECT_EQ(loaded.ShowMeans, -1);
  EXPECT_EQ(loaded.DefaultXTicks, 9);
  EXPECT_EQ(loaded.MainTitle, "Kept");
}

TEST(DisplayDefaultsFile, AShortFileLeavesTheFieldsItLacks) {
  // Keeps 18 bytes: the texts, the two-byte bin count and a single byte of the next field, which
  // is too little to be read as a value.
  const std::string bytes = EncodeDisplayDefaults(DisplayDefaults()).substr(0, kBins + 2 + 1);
  DisplayDefaults loaded;
  loaded.DefaultGraphType = 2;
  loaded.GraphColour = {1, 2, 3, 4, 5};
  DecodeDisplayDefaults(bytes, loaded);
  EXPECT_EQ(loaded.DefaultBins, 20);
  EXPECT_EQ(loaded.DefaultGraphType, 2);
  EXPECT_EQ(loaded.GraphColour, (std::array<int32_t, 5>{1, 2, 3, 4, 5}));
}

TEST(DisplayDefaultsFile, FirstStartCreatesAnEmptyFileAndTakesTheDefaults) {
  vexa::win::testing::TestEnvironment environment;
  const auto file = environment.windowsDirectory() / kDisplayDefaultsFile;
  DisplayDefaults loaded;
  // Spoils two fields so that the defaults seen after loading must have been set by the load.
  loaded.ScenarioText1.clear();
  loaded.DelimiterRightPercent = 50;
  LoadDisplayDefaults(file, loaded);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  EXPECT_EQ(loaded.ScenarioText1, ">75%");
  EXPECT_EQ(loaded.DefaultBins, 20);
  EXPECT_EQ(loaded.DelimiterRightPercent, 95);

  DisplayDefaults changed;
  changed.DelimiterDisplay = 0;
  // Replaces the empty file; its first scenario text is not empty, so the next load takes the
  // stored 0.
  ASSERT_TRUE(WriteDisplayDefaults(file, changed));
  LoadDisplayDefaults(file, loaded);
  EXPECT_EQ(loaded.DelimiterDisplay, 0);
}

TEST(DisplayDefaultsFile, AFailedWriteLeavesTheOldFile) {
  vexa::win::testing::TestEnvironment environment;
  const auto file = environment.windowsDirectory() / kDisplayDefaultsFile;
  DisplayDefaults old;
  // Differs from the built-in text, so a replaced file would show in the final comparison.
  old.ScenarioText1 = "old";
  ASSERT_TRUE(WriteDisplayDefaults(file, old));
  const std::string before = vexa::ui::testing::readFile(file);
  {
    // The built-in defaults encode to 124 bytes. The limit object lives only for this block and is
    // gone before the file is read again.
    testing::FileSizeLimit limit(64);  // the new file does not fit
    EXPECT_FALSE(WriteDisplayDefaults(file, DisplayDefaults()));
  }
  EXPECT_EQ(vexa::ui::testing::readFile(file), before);
}

}  // namespace
}  // namespace vxkrslts
