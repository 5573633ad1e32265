/*
 * Checks the binary file form of input sets: its layout, round trips, the refusal of damaged or
 * rule-breaking content, and the handling of paths. Sets() builds one set of each shape, Written()
 * saves a set and returns the file's bytes, and ReadBack() feeds bytes, often altered at known
 * offsets, to the reader. Handles that come back are kept and freed by the destructor, which then
 * removes the private folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include <vexa/win/temp_files.h>

#include "fit_status.h"
#include "handles.h"
#include "input_data_set.h"
#include "input_file.h"
#include "tailrix.h"
#include "test_support.h"

namespace tailrix {
namespace {

namespace fs = std::filesystem;
using testing::BoundLibraries;

using Bytes = std::vector<unsigned char>;

class InputFileTest : public ::testing::Test {
 protected:
  InputFileTest() : folder_(vexa::win::createPrivateFolder(vexa::win::tempDirectory(), "fitting-file-")) {}
  ~InputFileTest() override {
    for (int32_t handle : handles_) InputFree(handle);
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder_, ignored);
  }
  int32_t Keep(int32_t handle) {
    handles_.push_back(handle);
    return handle;
  }
  // Unlike the data, the count is not worked out here: callers give the number of pairs for
  // discrete data and curves.
  int32_t Define(int16_t kind, int16_t discrete, int16_t normalize, std::vector<double> data, int32_t count) {
    int32_t handle = 0;
    EXPECT_EQ(InputDefine(kind, discrete, normalize, count, data.data(), &handle), 0);
    return Keep(handle);
  }
  Bytes Written(int32_t handle) {
    // The path is the same each time, so a call overwrites the previous file; the bytes returned
    // are an independent copy.
    std::string path = (folder_ / "written.flb").string();
    EXPECT_EQ(InputWriteToFile(path.c_str(), handle), 0);
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Reads the bytes as the file reader reads a file (from memory, so that thousands of cases stay fast).
  int16_t ReadBack(Bytes bytes, int32_t& handle) {
    handle = 0;
    bytes.push_back(0);  // a memory file cannot be empty; its size is given apart
    std::FILE* file = fmemopen(bytes.data(), bytes.size() - 1, "rb");
    // Where fmemopen refuses a size of 0, an empty file on disk takes its place, so the empty case
    // is still read.
    if (file == nullptr) {
      std::string path = (folder_ / "read.flb").string();
      std::ofstream(path, std::ios::binary);
      return InputReadFromFile(path.c_str(), &handle);
    }
    InputDataSet* set = nullptr;
    int16_t code = ReadInputData(file, set);
    // The stream reads straight from the buffer of bytes, so it is closed while that buffer still
    // exists.
    std::fclose(file);
    // Only a successful read gives a set to register; after a failure the handle keeps the 0 it
    // was given at the start.
    if (code == 0) handle = Keep(RegisterObject(ObjectKind::InputData, set, nullptr));
    return code;
  }
  // Every set the tests round-trip: a sample with bins, a discrete sample, both curves.
  std::vector<int32_t> Sets() {
    std::vector<double> values(100);
    // Since 101 is a prime, the remainders are 100 different numbers, so the sample has no ties
    // and arrives unsorted, between 0 and 100/7.
    for (int i = 0; i < 100; ++i) values[static_cast<std::size_t>(i)] = (i * 37) % 101 / 7.0;
    int32_t sample = Define(0, 0, 0, values, 100);
    EXPECT_EQ(InputDefineChiSqBins(sample, EqualIntervals, 10, 1, 0, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(InputSetBounds(sample, Fixed, -1, Open, 0), 0);
    // The limit 0.5 removes the four values 0, 1/7, 2/7 and 3/7 and 20 removes none, so 96 values
    // stay and the set has something filtered to save.
    EXPECT_EQ(InputFilterApply(sample, 0, 0.5, 20, 0), 0);
    // Tests pick sets by this order: 0 the sample, 1 the discrete one, 2 the density and 3 the
    // cumulative curve.
    return {sample, Define(0, 1, 0, {1, 3, 2, 4, 3, 1, 5, 2}, 4), Define(1, 0, 1, {0, 0, 2, 1, 4, 0, 5, 0.5}, 4),
            Define(2, 0, 0, {1, 0.2, 2, 0.6, 3, 0.9}, 3)};
  }

  BoundLibraries libraries_;
  fs::path folder_;
  std::vector<int32_t> handles_;
};

TEST_F(InputFileTest, ASampleOfAHundredValuesTakes892Bytes) {
  std::vector<double> values(100);
  std::iota(values.begin(), values.end(), 1);
  Bytes bytes = Written(Define(0, 0, 0, values, 100));
  // The header takes 44 bytes, the value count 4, the values 800 and the three counts of the empty
  // arrays 12, which leaves 32 for the fields at the end.
  ASSERT_EQ(bytes.size(), 892u);
  EXPECT_EQ(bytes[0], 1);     // version
  EXPECT_EQ(bytes[26], 100);  // numPoints at offset 26
  int32_t valueCount = 0;
  // Copying the bytes reads the number without any demand on the alignment of its place in the
  // buffer.
  std::memcpy(&valueCount, &bytes[44], 4);
  EXPECT_EQ(valueCount, 100);
}

// A file is held to the rules of the calls that make a set: a value that is no number or lies beyond the
// library's range is refused with the code those calls give.
TEST_F(InputFileTest, ValuesBeyondTheLibrarysRangeAreRefused) {
  std::vector<double> values(100);
  std::iota(values.begin(), values.end(), 1);
  const Bytes bytes = Written(Define(0, 0, 0, values, 100));
  const struct {
    double value;
    int16_t code;
  } cases[] = {
      {std::nan(""), TAILRIX_INVALID_VALUE}, {INFINITY, TAILRIX_VALUE_TOO_LARGE}, {1e38, TAILRIX_VALUE_TOO_LARGE},
      {-INFINITY, TAILRIX_VALUE_TOO_SMALL},  {-1e38, TAILRIX_VALUE_TOO_SMALL},
  };
  for (const auto& c : cases) {
    // The values start at 48, after the 44 bytes of header and the 4 of their count; the last of
    // the 100 is 99 * 8 bytes further on.
    for (std::size_t at : {std::size_t{48}, std::size_t{48 + 8 * 99}}) {  // the first and the last value
      Bytes bad = bytes;
      std::memcpy(&bad[at], &c.value, 8);
      int32_t handle = 0;
      EXPECT_EQ(ReadBack(bad, handle), c.code) << c.value << " at " << at;
      EXPECT_EQ(handle, 0);
    }
  }
}

TEST_F(InputFileTest, SetsRoundTripByteForByte) {
  for (int32_t set : Sets()) {
    SCOPED_TRACE(InputGetDataType(set));
    Bytes bytes = Written(set);
    int32_t back = 0;
    ASSERT_EQ(ReadBack(bytes, back), 0);
    // Writing the set again and comparing the bytes also catches a saved field that the list below
    // does not name; the single comparisons then tell which member differs.
    EXPECT_EQ(Written(back), bytes);
    const InputDataSet& a = *InputOfHandle(set);
    const InputDataSet& b = *InputOfHandle(back);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.cumulative, b.cumulative);
    EXPECT_EQ(a.binEdges, b.binEdges);
    EXPECT_EQ(a.numBinIntervals, b.numBinIntervals);
    EXPECT_EQ(a.numFiltered, b.numFiltered);
    EXPECT_EQ(a.densityScale, b.densityScale);
    EXPECT_EQ(a.dataMin, b.dataMin);
    EXPECT_EQ(a.dataMax, b.dataMax);
    EXPECT_EQ(a.mean, b.mean);
    EXPECT_EQ(a.kurtosis, b.kurtosis);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.minExtrapolated, b.minExtrapolated);
  }
  // The first handle kept is the sample made by Sets(); those read back are added behind the
  // originals.
  const InputDataSet& sample = *InputOfHandle(handles_[0]);
  EXPECT_EQ(sample.binEdges.size(), 11u);
  EXPECT_EQ(sample.numBinIntervals, 10);
}

TEST_F(InputFileTest, EveryCutFileIsAReadError) {
  for (int32_t set : Sets()) {
    Bytes bytes = Written(set);
    // Length 0 is included and the full length is not, so each strict beginning of the file must
    // be refused.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      int32_t back = 0;
      EXPECT_EQ(ReadBack(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)), back),
                TAILRIX_READ_ERROR)
          << length;
      EXPECT_EQ(back, 0);
    }
  }
}

TEST_F(InputFileTest, ImpossibleCountsAreReadErrors) {
  Bytes sample = Written(Sets()[0]);
  // The bytes are taken by value, so each case damages a copy of its own and the good file stays
  // intact for the next one.
  auto put32 = [](Bytes bytes, std::size_t at, int32_t value) {
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
  };
  auto put16 = [](Bytes bytes, std::size_t at, int16_t value) {
    std::memcpy(&bytes[at], &value, 2);
    return bytes;
  };
  int32_t points = 0;
  // The number of values is read from the file, since the filter in Sets() leaves fewer than the
  // 100 it started with.
  std::memcpy(&points, &sample[26], 4);
  const std::size_t valueCount = 44, countsCount = 44 + 4 + 8 * static_cast<std::size_t>(points);
  // The bin fields are counted back from the end: 11 edges of 8 bytes with 4 bytes on either side,
  // then the 2 bytes of the bin count itself.
  const std::size_t binCount = sample.size() - 4 - 8 * 11 - 4 - 2;
  // A shorter array than the set's count, with the file otherwise consistent.
  Bytes shorter = put32(sample, valueCount, points - 1);
  // Cutting 8 bytes at 48 removes the first value, so the array agrees with its own count and only
  // the set's count contradicts it.
  shorter.erase(shorter.begin() + 48, shorter.begin() + 56);
  // The counts of values are tried below zero, one above the limit and at 1 << 30, which would
  // mean 8 GiB of values; the later cases have counts that disagree with each other.
  const Bytes cases[] = {
      put32(sample, valueCount, -1),
      put32(sample, valueCount, kMaxSamplePoints + 1),
      put32(sample, valueCount, 1 << 30),
      shorter,
      put32(sample, 26, points + 1),
      put32(sample, 26, -5),
      put32(sample, 26, 0),
      put32(sample, 30, points + 3),  // numSamples
      put32(put32(sample, countsCount, 2), countsCount + 4, 0),
      put32(sample, sample.size() - 4 - 8 * 11 - 4 - 2 - 2 - 4, -1),  // numFiltered
      put16(sample, binCount, 9),                                     // edges for 10 bins, 9 said
      put16(sample, binCount, -1),
      put16(sample, binCount - 2, 7),  // bin style
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    int32_t back = 0;
    EXPECT_EQ(ReadBack(cases[i], back), TAILRIX_READ_ERROR) << i;
    EXPECT_EQ(back, 0);
  }
}

TEST_F(InputFileTest, DiscreteRunningTotalsMustAddUp) {
  Bytes discrete = Written(Sets()[1]);
  // Values 1, 2, 3, 5 with counts 3, 4, 1, 2: the counts follow the values, the running totals the empty
  // curve.
  const std::size_t counts = 44 + 4 + 4 * 8 + 4, cumulative = counts + 4 * 8 + 4 + 4;
  auto putDouble = [](Bytes bytes, std::size_t at, double value) {
    std::memcpy(&bytes[at], &value, 8);
    return bytes;
  };
  int32_t back = 0;
  // The undamaged bytes must read well first, or the refusals below would prove nothing about the
  // damage.
  ASSERT_EQ(ReadBack(discrete, back), 0);
  // The good running totals are 3, 7, 8 and 10. The third case sets the first count and the first
  // total both to -1, so that these two agree and the negative count has to be noticed.
  for (const Bytes& damaged : {putDouble(discrete, cumulative + 8, 1e300), putDouble(discrete, counts, 2.5),
                               putDouble(putDouble(discrete, counts, -1), cumulative, -1)}) {
    EXPECT_EQ(ReadBack(damaged, back), TAILRIX_READ_ERROR);
  }
}

TEST_F(InputFileTest, EveryDamagedByteGivesACodeOrAGoodSet) {
  for (int32_t set : Sets()) {
    Bytes bytes = Written(set);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      // These bytes clear or fill all bits, or set a number's top byte to the edge between
      // positive and negative, which turns counts into huge or negative ones.
      for (unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
        Bytes damaged = bytes;
        damaged[at] = value;
        int32_t back = 0;
        int16_t code = ReadBack(damaged, back);
        // Some damage gives another valid set, so no particular code is asked for, only that a
        // handle comes back exactly when the code is 0.
        EXPECT_EQ(code == 0, back != 0) << at;
        if (code == 0) {
          EXPECT_GT(InputGetNumDataPoints(back, 0), 0);
        }
      }
    }
  }
}

TEST_F(InputFileTest, VersionsPathsAndHandles) {
  Bytes bytes = Written(Sets()[0]);
  // The version's low byte comes first, so this changes version 1 into 2.
  bytes[0] = 2;
  int32_t back = 0;
  EXPECT_EQ(ReadBack(bytes, back), TAILRIX_UNSUPPORTED_FILE_FORMAT);
  EXPECT_EQ(ReadBack({}, back), TAILRIX_READ_ERROR);
  for (unsigned char version : {0x00, 0xFF}) {  // 0 and -1: no version at all
    bytes[0] = version;
    bytes[1] = version;
    EXPECT_EQ(ReadBack(bytes, back), TAILRIX_UNSUPPORTED_FILE_FORMAT) << int(version);
  }
  std::string missing = (folder_ / "no such folder" / "iInfo.flb").string();
  EXPECT_EQ(InputWriteToFile(missing.c_str(), handles_[0]), TAILRIX_COULD_NOT_OPEN_FILE);
  EXPECT_EQ(InputReadFromFile(missing.c_str(), &back), TAILRIX_COULD_NOT_OPEN_FILE);
  // The path cannot be opened either, so the code expected here shows that the handle is checked
  // before the file.
  EXPECT_EQ(InputWriteToFile(missing.c_str(), 0), TAILRIX_INVALID_POINTER);
  EXPECT_EQ(InputWriteToFile(nullptr, handles_[0]), TAILRIX_INVALID_POINTER);
  EXPECT_EQ(InputReadFromFile(missing.c_str(), nullptr), TAILRIX_INVALID_POINTER);
}

// A file holds what the calls that make a set would accept: one that breaks their rules is refused with
// the code the call gives, and a file with bytes after its set is damaged.
TEST_F(InputFileTest, FilesBreakingTheRulesOfTheCallsAreRefused) {
  const std::vector<int32_t> sets = Sets();
  const Bytes sample = Written(sets[0]), discrete = Written(sets[1]), density = Written(sets[2]),
              cumulative = Written(sets[3]);
  // The type of the value decides how many bytes are overwritten: int16_t{1} replaces 2 and 0.1
  // replaces 8, so a case must use the type of the field it damages.
  auto put = [](Bytes bytes, std::size_t at, auto value) {
    std::memcpy(&bytes[at], &value, sizeof value);
    return bytes;
  };
  // A curve's points start after the empty values and counts and the curve's count; x then y.
  auto x = [](std::size_t point) { return 44 + 4 + 4 + 4 + 16 * point; };
  // Point 1 of a curve has its x at 44 + 12 + 16 = 72 and its y at 80.
  auto y = [&](std::size_t point) { return x(point) + 8; };
  Bytes trailing = sample;
  trailing.push_back(0);
  // The cases build on what Sets() stored: the sample's lower bound is already fixed, so moving it
  // to 5 is enough, while its upper bound is open and needs both a new type and a new value.
  // Writing 1.0 over the second discrete value, a 2, repeats the first.
  const struct {
    const char* what;
    Bytes bytes;
    int16_t code;
  } cases[] = {
      {"curve marked discrete", put(density, 2, int16_t{1}), TAILRIX_CURVE_DISCRETE},
      {"cumulative curve marked discrete", put(cumulative, 2, int16_t{1}), TAILRIX_CURVE_DISCRETE},
      {"descending cumulative P", put(cumulative, y(1), 0.1), TAILRIX_DESCENDING_P_VALUE},
      {"cumulative P below 0", put(cumulative, y(0), -0.1), TAILRIX_CUMULATIVE_OUT_OF_RANGE},
      {"cumulative P above 1", put(cumulative, y(2), 1.5), TAILRIX_CUMULATIVE_OUT_OF_RANGE},
      {"repeated X", put(cumulative, x(1), 1.0), TAILRIX_SAME_X_VALUE},
      {"unsorted X", put(cumulative, x(1), 0.5), TAILRIX_READ_ERROR},
      {"negative density", put(density, y(1), -0.1), TAILRIX_NEGATIVE_Y_VALUE},
      {"non-integral discrete value", put(discrete, 48, 1.5), TAILRIX_NON_INTEGRAL_DISCRETE},
      {"repeated discrete value", put(discrete, 56, 1.0), TAILRIX_READ_ERROR},
      {"bounds of discrete data", put(discrete, 4, int16_t{Fixed}), TAILRIX_BOUNDS_FOR_DISCRETE},
      {"fixed lower bound above the data", put(sample, 6, 5.0), TAILRIX_MIN_BELOW_FIXED_BOUND},
      {"fixed upper bound below the data", put(put(sample, 14, int16_t{Fixed}), 16, 1.0),
       TAILRIX_MAX_ABOVE_FIXED_BOUND},
      {"bound type out of range", put(sample, 14, int16_t{4}), TAILRIX_READ_ERROR},
      {"a byte after the set", trailing, TAILRIX_READ_ERROR},
  };
  for (const auto& c : cases) {
    int32_t back = 0;
    EXPECT_EQ(ReadBack(c.bytes, back), c.code) << c.what;
    EXPECT_EQ(back, 0) << c.what;
  }
}

// Only a regular file is read: a FIFO without a writer or a device is refused at once.
TEST_F(InputFileTest, OnlyRegularFilesAreRead) {
  const fs::path fifo = folder_ / "iInfo.flb";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a reader
  // that did not refuse them could hang the test.
  for (const fs::path& path : {fifo, fs::path("/dev/zero"), folder_}) {
    int32_t back = 0;
    EXPECT_EQ(InputReadFromFile(path.c_str(), &back), TAILRIX_COULD_NOT_OPEN_FILE) << path;
    EXPECT_EQ(back, 0);
  }
}

TEST_F(InputFileTest, AWriteReplacesTheFileWhole) {
  std::string path = (folder_ / "iInfo.flb").string();
  std::vector<int32_t> sets = Sets();
  ASSERT_EQ(InputWriteToFile(path.c_str(), sets[0]), 0);
  ASSERT_EQ(InputWriteToFile(path.c_str(), sets[3]), 0);  // a shorter set: no tail of the old one stays
  // Written() saves to a different name, so it gives the expected size without touching the file
  // under test.
  EXPECT_EQ(fs::file_size(path), Written(sets[3]).size());
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) entries += entry.path().filename() == "iInfo.flb";
  EXPECT_EQ(entries, 1u);
}

// A symbolic or hard link at the path the user names stays a link, and the file it names gets the set.
TEST_F(InputFileTest, AWriteThroughALinkReachesItsFile) {
  const fs::path file = folder_ / "data.flb";
  const std::vector<int32_t> sets = Sets();
  const Bytes expected = Written(sets[1]);
  const struct {
    const char* name;
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    void (*make)(const fs::path& file, const fs::path& link);
  } links[] = {{"symbolic.flb", [](const fs::path& f, const fs::path& l) { fs::create_symlink(f.filename(), l); }},
               {"hard.flb", [](const fs::path& f, const fs::path& l) { fs::create_hard_link(f, l); }}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.name);
    // Each round starts from known old content, so the bytes found later must come from the write
    // through this link.
    std::ofstream(file, std::ios::trunc) << "old";
    const fs::path named = folder_ / link.name;
    link.make(file, named);
    ASSERT_EQ(InputWriteToFile(named.c_str(), sets[1]), 0);
    // Reading by the original name shows that the data went to the linked file and not to a new
    // one in the link's place.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), expected);
    // For the hard link this fails if the write put a new file under the link's name, because the
    // two names would then no longer share one file.
    EXPECT_TRUE(fs::equivalent(named, file));
    fs::remove(named);
  }
}

}  // namespace
}  // namespace tailrix
