// Error texts by language, the current simulation and iteration, and the file and key helpers.
#include <cstring>
#include <ctime>
#include <fstream>

#include <vexa/win/ini.h>

#include "engine_fixture.h"

namespace vxk::testing {
namespace {

// The buffer is filled with 'x' before the call, so the returned string ends where the engine
// wrote its terminator. A code with an empty text, such as 14, compares equal to "" only if the
// engine wrote that terminator at the first byte.
std::string ErrorMessage(EngineApi& engine, int32_t code) {
  char buffer[257];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(engine.getErrorMessage(code, buffer), 0);
  return buffer;
}

TEST_F(EngineTest, ErrorCodesGiveTheirTextsInTheConfiguredLanguage) {
  struct Case {
    const char* language;
    int16_t index;
    int32_t code;
    std::string text;
  };
  // Language names match whatever their case, and an empty or unknown name falls back to index 0,
  // the English texts. Code 14 has an empty text of its own, unlike 68, 70 and -1, which give the
  // unknown-code text. The %s of code 67 comes back as it stands, because this call fills nothing
  // in.
  const Case cases[] = {
      {"", 0, 0, "OK"},
      {"", 0, 12, "Out of memory"},
      {"", 0, 9, "Error reading from temproray file"},
      {"", 0, 14, ""},
      {"", 0, 15, "The samples file is not the one saved with the review file"},
      {"", 0, 67, "The VEXAAccelerator communications directory %s is not writable"},
      {"", 0, 68, "Unknown error code"},
      {"", 0, 70, "Unknown error code"},
      {"", 0, -1, "Unknown error code"},
      {"GERMAN", 2, 12, "Nicht genügend Speicher"},
      {"French", 1, 44, "Simulation annulée"},
      {"spanish", 3, 70, "Código de error desconocido"},
      {"klingon", 0, 12, "Out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.code));
    // The language is written before the two calls, which must both follow the new setting in each
    // round of the loop.
    vexa::win::writeProfileString("INTL", "Language", c.language, env_.kestraIni());
    EXPECT_EQ(engine().getLanguageId(), c.index);
    EXPECT_EQ(ErrorMessage(engine(), c.code), c.text);
  }
}

TEST_F(EngineTest, CaptionsOfANewInstanceFollowTheLanguage) {
  // The language has to be set before init, because the captions are read from the instance record
  // that init leaves behind.
  vexa::win::writeProfileString("INTL", "Language", "german", env_.kestraIni());
  engine().init(0);
  EXPECT_STREQ(record(0)->errorCaption, "Fehler");
  EXPECT_STREQ(record(0)->cancelCaption, "Abbrechen");
}

TEST_F(EngineTest, CurrentSimulationAndIterationCountFromOneDuringASimulation) {
  EXPECT_EQ(engine().currentSim(), 0);  // not attached
  engine().init(0);
  EngineInstanceState* state = record(0);
  // The record counts from zero and the exports from one, so 1 and 4 read as 2 and 5. While
  // simulationRunning is 0 both exports give 0, whatever the record holds.
  state->currentSimulation = 1;
  state->currentIteration = 4;
  EXPECT_EQ(engine().currentSim(), 0);
  EXPECT_EQ(engine().currentIter(), 0);
  state->simulationRunning = 1;
  EXPECT_EQ(engine().currentSim(), 2);
  EXPECT_EQ(engine().currentIter(), 5);
  // 40000 would read as 40001, which does not fit 16 signed bits, so the result stops at 32767
  // instead of wrapping to a negative number.
  state->currentSimulation = 40000;
  EXPECT_EQ(engine().currentSim(), 32767);
}

TEST_F(EngineTest, RenameReplacesTheTargetAndTakesLongPaths) {
  // The folder name alone has 120 characters, which puts both paths beyond the length asserted
  // below.
  std::filesystem::path deep = tempFolder_ / std::string(120, 'd');
  std::filesystem::create_directory(deep);
  std::filesystem::path from = deep / "a results file with a long name.TMP";
  std::filesystem::path to = deep / "a review file with a long name.QLD";
  ASSERT_GT(from.string().size(), 87u);
  std::ofstream(to) << "old";

  // A missing source is nothing to do and leaves the target alone.
  EXPECT_EQ(engine().renameFile(to.c_str(), from.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(to));

  // Now both files exist, so the rename has to replace the "old" contents and leave no source
  // behind.
  std::ofstream(from) << "new";
  EXPECT_EQ(engine().renameFile(to.c_str(), from.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(from));
  std::ifstream renamed(to);
  std::string text;
  renamed >> text;
  EXPECT_EQ(text, "new");

  // A target that cannot be removed (a folder with contents) gives 10.
  std::ofstream(from) << "again";
  std::filesystem::create_directory(deep / "busy");
  std::ofstream(deep / "busy" / "inside");
  std::string busy = (deep / "busy").string();
  EXPECT_EQ(engine().renameFile(busy.c_str(), from.c_str()), 10);
}

TEST_F(EngineTest, FileTimeIsInSecondsSince1970) {
  std::filesystem::path file = tempFolder_ / "timed";
  std::ofstream(file) << "x";
  auto now = static_cast<int32_t>(std::time(nullptr));
  // The clock is read after the file is written, so the two times may differ slightly; five
  // seconds are allowed. A missing file gives -1.
  EXPECT_NEAR(engine().fileTime(file.c_str()), now, 5);
  EXPECT_EQ(engine().fileTime((tempFolder_ / "missing").c_str()), -1);
}

TEST_F(EngineTest, KeyReportsAPendingDeletePressOnce) {
  vexa::win::testing::ScopedKeyState keys;
  EXPECT_EQ(engine().key(), 0);
  // One press is queued. The first key() call uses it up, so the second finds nothing pending.
  keys.keys().press(vexa::win::Key::Delete);
  EXPECT_EQ(engine().key(), 1);
  EXPECT_EQ(engine().key(), 0);
}

}  // namespace
}  // namespace vxk::testing
