// Files written here are read by another implementation: Debian's python3-olefile lists the same storages
// and streams with the same bytes.

#include <cstdio>
#include <map>
#include <sstream>

#include <vexa/win/testing.h>
#include "test_support.h"
#include "vexa/compound/compound_file.h"

namespace vexa::compound {
namespace {

using namespace testing;

// Checks the writer against an independent reader. The test builds a tree from a map of paths,
// commits it, and has a Python script list the file as tab-separated lines. Those lines are parsed
// back into a map and compared with the expected one, stream contents as hex text. The Python
// module has to be present: a machine without it fails the test and does not skip it.
constexpr const char* kPython = "/usr/bin/python3";

// Prints one line per entry: "S\t<path>" for a storage, "F\t<path>\t<hex bytes>" for a stream.
constexpr const char* kListing = R"(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
for entry in ole.listdir(streams=True, storages=True):
    path = "/".join(entry)
    if ole.get_type(entry) == olefile.STGTY_STORAGE:
        print("S", path, sep="\t")
    else:
        print("F", path, ole.openstream(entry).read().hex(), sep="\t")
)";

// Runs a program without a shell; its exit status and standard output.
std::pair<int, std::string> run(const std::vector<std::string>& arguments) {
  auto outcome = vexa::win::testing::runProgram(arguments);
  return {outcome.status, std::move(outcome.out)};
}

// Has to match Python's bytes.hex(): two lowercase digits a byte, so 10 becomes "0a". The unsigned
// loop variable keeps bytes above 127 from giving a negative index.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

void requireOlefile() {
  ASSERT_EQ(::access(kPython, X_OK), 0) << "no " << kPython;
  ASSERT_EQ(run({kPython, "-c", "import olefile"}).first, 0) << "python3-olefile is not installed (scripts/setup installs it)";
}

TEST(CompoundInterop, OlefileReadsWhatIsWrittenHere) {
  requireOlefile();
  // A failed ASSERT leaves only the function it stands in, so the test has to look for the failure
  // itself and stop.
  if (::testing::Test::HasFatalFailure()) return;
  TempFolder temp;
  auto path = temp / "written.cfb";
  std::map<std::string, std::string> streams = {
      {"version.bff", std::string("\x01\x00\x01\x00\x00\x00", 6)},
      {"empty", ""},
      {"Tabs/Tabs.bff", allByteValues()},
      {"Tabs/PTab1/Windows/Window1.art", testBytes(5000, 1)},
      {"VexaResults.dat", testBytes(1'200'000, 2)},
      {"\x05SummaryInformation", testBytes(100, 3)},
  };
  {
    auto file = CompoundFile::create(path);
    for (const auto& [name, bytes] : streams) {
      Storage storage = file.root();
      std::string rest = name;
      // Takes one folder off the front each time: "Tabs/Tabs.bff" enters Tabs and leaves
      // "Tabs.bff" as the stream's name.
      for (std::size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
        std::string part = rest.substr(0, slash);
        // Looking first lets streams share a folder that an earlier path has made.
        storage = storage.find(part) ? storage.openStorage(part) : storage.createStorage(part);
      }
      storage.createStream(rest).write(std::as_bytes(std::span(bytes.data(), bytes.size())));
    }
    file.root().createStorage("EmptyFolder");
    file.commit();
  }
  auto [status, output] = run({kPython, "-c", kListing, path.string()});
  ASSERT_EQ(status, 0) << output;
  std::map<std::string, std::string> seen;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // Starting at 2 skips the tab after the type letter, so this finds the one before the hex
    // text. An empty stream still has it, with nothing behind.
    std::size_t tab = line.find('\t', 2);
    if (line.starts_with("S\t"))
      seen[line.substr(2)] = "<storage>";
    else if (line.starts_with("F\t") && tab != std::string::npos)
      seen[line.substr(2, tab - 2)] = line.substr(tab + 1);
    else
      ADD_FAILURE() << line;
  }
  std::map<std::string, std::string> expected = {{"EmptyFolder", "<storage>"},
                                                 {"Tabs", "<storage>"},
                                                 {"Tabs/PTab1", "<storage>"},
                                                 {"Tabs/PTab1/Windows", "<storage>"}};
  for (const auto& [name, bytes] : streams) expected[name] = hex(bytes);
  // Equal counts, with each expected name found below, rule out extra entries.
  EXPECT_EQ(seen.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    ASSERT_TRUE(seen.count(name)) << name;
    // Comparing inside EXPECT_TRUE keeps megabytes of hex out of a failure message.
    EXPECT_TRUE(seen[name] == bytes) << name << ": " << seen[name].substr(0, 80);
  }
}

}  // namespace
}  // namespace vexa::compound
