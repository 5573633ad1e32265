// The review inside a compound file: the stream "VXKLIB Data" beside the file's other entries, loaded
// into a fresh instance, and listed by another implementation of the format (Debian's python3-olefile).

#include <cstring>

#include <vexa/compound/compound_file.h>

#include <vexa/win/testing.h>
#include "review_fixture.h"

namespace vxk::testing {
namespace {

namespace compound = vexa::compound;

constexpr const char* kPython = "/usr/bin/python3";

// Runs a program without a shell; its exit status and standard output.
std::pair<int, std::string> RunProgram(const std::vector<std::string>& arguments) {
  auto outcome = vexa::win::testing::runProgram(arguments);
  return {outcome.status, std::move(outcome.out)};
}

// Opens the file anew on each call, so a test sees what a save committed to disk and not the state
// of an object still open.
std::string StreamBytes(const std::filesystem::path& file, const char* name) {
  std::vector<std::byte> bytes = compound::CompoundFile::open(file).root().openStream(name).readAll();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class CompoundReviewTest : public ReviewTest {
 protected:
  // A project file holding one stream of its own.
  std::filesystem::path makeProjectFile() {
    const auto path = folder_ / "model.vxp";
    auto file = compound::CompoundFile::create(path);
    // The size less one leaves out the literal's terminator, so the stream reads back equal to
    // kProject as a string.
    file.root().createStream("Project").write(std::as_bytes(std::span(kProject, sizeof kProject - 1)));
    file.commit();
    return path;
  }
  static constexpr char kProject[] = "the project's own bytes";
};

// Stops a run partway through its second simulation, so that both a whole simulation and a partial
// one pass through the file. The store and the model information are compared as dumps, the run
// fields byte for byte.
TEST_F(CompoundReviewTest, ARunLoadsFromTheProjectFileIntoAFreshInstance) {
  run({.simulationCount = 2,
       .iterationCount = 30,
       .inputCount = 2,
       .outputCount = 3,
       .simulationsDone = 1,
       .iterationsDone = 12});
  const std::string before = dumpStore();
  const std::string model = dumpModelInfo();
  // A copy, not a reference: the fresh instance attached below must be compared with the run as it
  // was before the save.
  const EngineInstanceState saved = instance();
  const auto project = makeProjectFile();
  ASSERT_EQ(save(project), 0);
  // The values travel inside the stream, so this form writes no samples file next to the project.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "model.SMP"));
  EXPECT_EQ(StreamBytes(project, "Project"), kProject);

  // Version 400 and the sixteen run fields as the record holds them, then the values.
  const std::string stream = StreamBytes(project, "VXKLIB Data");
  int32_t version = 0;
  std::memcpy(&version, stream.data(), 4);
  EXPECT_EQ(version, 400);
  // Sixteen fields of 4 bytes starting at runStartTime, which puts the first value at byte 4 + 64
  // = 68.
  EXPECT_EQ(0, std::memcmp(stream.data() + 4, &saved.runStartTime, 64));
  // Two inputs, three outputs and no cell-reference targets make 5 series. Each keeps 30
  // iterations of the finished simulation and 12 of the next, so 5 * 42 = 210 floats.
  const std::size_t values = (2 + 3 + 0) * (30 + 12);
  float first = 0;
  std::memcpy(&first, stream.data() + 68, 4);
  EXPECT_EQ(first, series(0, 0, 0)[0]);
  EXPECT_GT(stream.size(), 68 + values * 4);  // the model information follows

  attachFreshInstance();
  ASSERT_EQ(load(project), 0);
  EXPECT_EQ(dumpStore(), before);
  EXPECT_EQ(dumpModelInfo(), model);
  const EngineInstanceState& loaded = instance();
  EXPECT_EQ(0, std::memcmp(&loaded.runStartTime, &saved.runStartTime, 64));
  // This seed does not fit in 16 bits, so a form that cut it as the plain header does would fail
  // here.
  EXPECT_EQ(ByValue(loaded.runSeed), 20240601);  // kept whole in this form
  EXPECT_EQ(ByValue(loaded.seedCopy), 20240601);
  EXPECT_EQ(ByValue(loaded.fixedSeed), 1);
  EXPECT_EQ(ByValue(loaded.functionListCollectCount), ByValue(saved.collectInputCount));
  int32_t targets = 0;
  ASSERT_EQ(modelInfo().setGetNumTargets(handle_, 1, 1, &targets), 0);
  EXPECT_EQ(targets, 2);
  TextBuffer text;
  ASSERT_EQ(modelInfo().setGetTarget(handle_, 1, 1, 1, text), 0);
  EXPECT_EQ(text.str(), "[Book1.xlsx]Sheet1!$C$9");
}

TEST_F(CompoundReviewTest, SavingAgainReplacesTheStream) {
  run({.simulationCount = 1, .iterationCount = 10, .inputCount = 0, .outputCount = 1, .simulationsDone = 1});
  const auto project = makeProjectFile();
  ASSERT_EQ(save(project), 0);
  const std::string first = StreamBytes(project, "VXKLIB Data");
  // The second save meets a stream that already exists. It must neither append to it nor fail, and
  // an unchanged run must give the same bytes.
  ASSERT_EQ(save(project), 0);
  EXPECT_EQ(StreamBytes(project, "VXKLIB Data"), first);
  std::vector<std::string> names;
  for (const auto& entry : compound::CompoundFile::open(project).root().children()) names.push_back(entry.name);
  // The exact list shows that the project's own entry survives and that no second or temporary
  // entry is left behind.
  EXPECT_EQ(names, (std::vector<std::string>{"Project", "VXKLIB Data"}));
}

TEST_F(CompoundReviewTest, AProjectFileWithoutTheStreamCannotBeLoaded) {
  run({.simulationCount = 1, .iterationCount = 10, .inputCount = 0, .outputCount = 1, .simulationsDone = 1});
  const std::string before = dumpStore();
  // 22 is the open error: the project file itself opens, but it holds no review stream. The store
  // must stay as the run left it.
  EXPECT_EQ(load(makeProjectFile()), 22);
  EXPECT_EQ(dumpStore(), before);
}

TEST_F(CompoundReviewTest, OlefileListsTheStream) {
  // A missing interpreter or module fails the test instead of skipping it, so the check by the
  // other implementation cannot silently drop out.
  ASSERT_EQ(::access(kPython, X_OK), 0) << "no " << kPython;
  ASSERT_EQ(RunProgram({kPython, "-c", "import olefile"}).first, 0) << "python3-olefile is not installed (scripts/setup installs it)";
  run({});
  const auto project = makeProjectFile();
  ASSERT_EQ(save(project), 0);
  constexpr const char* listing = R"(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
for entry in ole.listdir():
    print("/".join(entry), ole.get_size(entry), ole.openstream(entry).read()[:4].hex())
)";
  // With -c, the argument after the script text becomes sys.argv[1], the project path the listing
  // opens.
  const auto [status, output] = RunProgram({kPython, "-c", listing, project.string()});
  ASSERT_EQ(status, 0) << output;
  const std::string size = std::to_string(StreamBytes(project, "VXKLIB Data").size());
  // 400 is 0x190, so its four little-endian bytes print as 90010000. The size must match what our
  // own reader returns for the stream.
  EXPECT_NE(output.find("VXKLIB Data " + size + " 90010000\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Project "), std::string::npos) << output;
}

}  // namespace
}  // namespace vxk::testing
