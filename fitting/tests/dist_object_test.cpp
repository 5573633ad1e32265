/*
 * Drives the distribution functions of tailrix.h through integer handles: tests make objects with
 * New, change arguments, tables or shift, and compare evaluations, statistics and generated data
 * with exact or reference values. The floating-point test reaches the DistObject behind a handle,
 * and DistRecordTest writes and reads such objects directly as binary records. The fixture's
 * BoundLibraries member outlives the handles, which its destructor frees first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "binary_file.h"
#include "dist_object.h"
#include "handles.h"
#include "numerics.h"
#include "tailrix.h"
#include "test_support.h"

namespace tailrix {
namespace {

using testing::BoundLibraries;
using testing::ReadFixture;
using testing::RelativelyNear;
using testing::SplitNumbers;
using testing::StatFlag;
using testing::StatValue;

class DistributionTest : public ::testing::Test {
 protected:
  // Id 0 leaves the object as DistNew made it, without a distribution type. The handle is recorded
  // here, so a test that frees one itself must also take it out of handles_, or the destructor
  // frees it a second time.
  int32_t New(int32_t id = 0) {
    int32_t handle = 0;
    EXPECT_EQ(DistNew(&handle), 0);
    if (id != 0) {
      EXPECT_EQ(DistDefault(handle, id), 0);
    }
    handles_.push_back(handle);
    return handle;
  }
  ~DistributionTest() override {
    for (int32_t handle : handles_) DistFree(handle);
  }
  std::vector<double> Table(int32_t handle, int16_t which) {
    int16_t count = -1;
    EXPECT_EQ(DistGetTableSize(handle, which, &count), 0);
    std::vector<double> values(static_cast<std::size_t>(count));
    EXPECT_EQ(DistGetTable(handle, which, values.data()), 0);
    return values;
  }

  BoundLibraries libraries_;
  std::vector<int32_t> handles_;
};

TEST_F(DistributionTest, NewObjectsAndDefaults) {
  int32_t d = New();
  EXPECT_EQ(DistGetID(d), 0);
  double minimum = 0, maximum = 0;
  DistGetTruncationMin(d, &minimum);
  DistGetTruncationMax(d, &maximum);
  EXPECT_EQ(minimum, MinusInfinityValue);
  EXPECT_EQ(maximum, PlusInfinityValue);
  EXPECT_EQ(DistGetShiftFactor(d), 0);
  EXPECT_TRUE(Table(d, 0).empty());
  EXPECT_EQ(DistCheckArgs(d, NotAvailableValue), TAILRIX_INVALID_DISTRIBUTION_TYPE);

  // Going from 16 to 8 on one object moves the default values from table 1 to table 0, and the
  // table the new type doesn't use must come back empty.
  EXPECT_EQ(DistDefault(d, 16), 0);
  EXPECT_TRUE(Table(d, 0).empty());
  EXPECT_EQ(Table(d, 1), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(DistDefault(d, 8), 0);
  EXPECT_EQ(Table(d, 0), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_TRUE(Table(d, 1).empty());
  EXPECT_EQ(DistDefault(d, 35), 0);
  EXPECT_EQ(DistDefault(d, 1), 0);
  double arguments[5];
  DistGetArgs(d, arguments);
  EXPECT_EQ(std::vector<double>(arguments, arguments + 5), (std::vector<double>{2, 2, 4, 10, 90}));
  // Types run from 1 to 37. An unknown id is reported but still stored, so the object needs a
  // valid one before it is used again.
  EXPECT_EQ(DistDefault(d, 38), TAILRIX_INVALID_DISTRIBUTION_TYPE);
  EXPECT_EQ(DistGetID(d), 38);
  // Every id's defaults make a valid distribution.
  for (int32_t id = 1; id <= 37; ++id) {
    EXPECT_EQ(DistDefault(d, id), 0);
    EXPECT_EQ(DistCheckArgs(d, NotAvailableValue), 0) << id;
    EXPECT_EQ(DistIsDiscrete(d), PDFDistIsDiscrete(static_cast<int16_t>(id)));
  }
}

// The discrete families at the ends of their ranges, as a fit result file may hold them: the check (with its
// median and percentiles) answers at once, never steps through the whole numbers one at a time.
TEST_F(DistributionTest, ExtremeDiscreteArgumentsAreCheckedPromptly) {
  // Poisson means of 1e16 and 1e300, success chances of 1e-17 and a range of about 1.8e16 whole
  // numbers: one step per number would not finish in reasonable time. The range ends at 2^53 - 1
  // on both sides of 0, within which a double holds every whole number exactly.
  const struct {
    int32_t id;
    std::vector<double> arguments;
  } cases[] = {
      {31, {1e16}}, {31, {1e300}}, {15, {1e-17}}, {24, {1, 1e-17}}, {18, {-9007199254740991, 9007199254740991}},
  };
  for (const auto& c : cases) {
    int32_t d = New(c.id);
    for (std::size_t i = 0; i < c.arguments.size(); ++i)
      ASSERT_EQ(DistSetArg(d, static_cast<int16_t>(i), c.arguments[i]), 0);
    EXPECT_EQ(DistCheckArgs(d, NotAvailableValue), 0) << c.id << " " << c.arguments[0];
  }
}

TEST_F(DistributionTest, ArgumentsAndNullHandles) {
  int32_t d = New(25);
  EXPECT_EQ(DistGetArg(d, 5), NotAvailableValue);
  EXPECT_EQ(DistSetArg(d, -1, 3), TAILRIX_INVALID_ARGUMENT_INDEX);
  EXPECT_EQ(DistSetArg(d, 1, 3), 0);
  EXPECT_EQ(DistGetArg(d, 1), 3);
  // Functions that return a double have no separate status, so the invalid pointer code comes back
  // as the value -3042, while those returning a status give the code itself. DistGetID answers 0,
  // the same as for an object without a type.
  EXPECT_EQ(DistGetArg(0, 1), -3042.0);
  EXPECT_EQ(DistXToP(0, 1), -3042.0);
  EXPECT_EQ(DistGetShiftFactor(0), -3042.0);
  EXPECT_EQ(DistGetID(0), 0);
  EXPECT_EQ(DistIsDiscrete(0), TAILRIX_INVALID_POINTER);
  EXPECT_EQ(DistSetArg(0, 1, 3), TAILRIX_INVALID_POINTER);
  EXPECT_EQ(DistCopy(d, 0), TAILRIX_INVALID_POINTER);
  int32_t freed = New(25);
  DistFree(freed);
  handles_.pop_back();
  EXPECT_EQ(DistGetArg(freed, 0), -3042.0);  // a freed handle names nothing
}

TEST_F(DistributionTest, EvaluationRules) {
  int32_t normal = New(25);
  EXPECT_EQ(DistXToP(normal, PlusInfinityValue), 1.0);
  EXPECT_EQ(DistXToY(normal, MinusInfinityValue), 0.0);
  EXPECT_EQ(DistXToP(normal, NotAvailableValue), NotAvailableValue);
  EXPECT_EQ(DistXToY(normal, NotAvailableValue), NotAvailableValue);
  EXPECT_EQ(DistPToX(normal, 0), MinusInfinityValue);
  EXPECT_EQ(DistPToX(normal, 1), PlusInfinityValue);
  EXPECT_DOUBLE_EQ(DistXToP(normal, 0), 0.5);
  EXPECT_EQ(DistPToX(normal, 1.5), NotAvailableValue);

  int32_t binomial = New(4);
  // A fractional count is cut, not rounded: 5.9 works as 5, so the top value is 5 and its
  // probability with p = 0.5 is 0.5^5 = 1/32.
  DistSetArg(binomial, 0, 5.9);
  EXPECT_EQ(DistPToX(binomial, 1), 5);  // n = 5
  EXPECT_NEAR(DistXToY(binomial, 5), 1.0 / 32, 1e-15);

  int32_t cumul = New(6);
  const double three[] = {1, 2, 3};
  DistSetTable(cumul, 0, 3, three);
  EXPECT_EQ(DistCheckArgs(cumul, NotAvailableValue), TAILRIX_TABLE_SIZE_MISMATCH);
  EXPECT_NEAR(DistXToP(cumul, 3), 0.7, 1e-12);  // evaluated with the 3 points both tables have
  DistSetTable(cumul, 1, 0, nullptr);
  EXPECT_NE(DistCheckArgs(cumul, NotAvailableValue), TAILRIX_TABLE_SIZE_MISMATCH);

  int32_t shifted = New(36);
  DistSetShiftFactor(shifted, 10);
  EXPECT_DOUBLE_EQ(DistXToP(shifted, 10), 0.5);
}

TEST_F(DistributionTest, FloatingPointTroubleIsAMathError) {
  int32_t normal = New(25);
  const DistObject& d = *DistributionOfHandle(normal);
  double out = 0;
  FPReset();
  // 1e308 times 10 passes the largest double, about 1.8e308, and raises the overflow flag. The
  // volatile variables make the multiplication happen at run time; folded by the compiler, it
  // would leave no flag.
  volatile double big = 1e308;
  volatile double overflow = big * 10;  // left in the status by earlier work
  (void)overflow;
  // The first call fails because of the flag left behind, though its own calculation is fine, and
  // clears it; that is why the same call then succeeds.
  EXPECT_EQ(d.Evaluate(kModeCumulative, 0, out), TAILRIX_MATH_ERROR);
  EXPECT_EQ(d.Evaluate(kModeCumulative, 0, out), 0);  // the unit was reset
  EXPECT_DOUBLE_EQ(out, 0.5);
}

TEST_F(DistributionTest, StatisticsMatchTheReferenceValues) {
  std::map<std::string, std::map<std::string, double>> expected;
  for (const auto& row : ReadFixture("distribution_stats.tsv"))
    expected[row[0] + " " + row[1]][row[2]] = std::stod(row[3]);
  ASSERT_GE(expected.size(), 10u);
  for (const auto& [key, values] : expected) {
    SCOPED_TRACE(key);
    int32_t d = New(std::stoi(key));
    std::vector<double> arguments = SplitNumbers(key.substr(key.find(' ') + 1), ';');
    for (std::size_t i = 0; i < arguments.size(); ++i) DistSetArg(d, static_cast<int16_t>(i), arguments[i]);
    DistStatsRecord record;
    ASSERT_EQ(DistGetStats(d, &record), 0);
    const auto& e = record.entries;
    EXPECT_TRUE(RelativelyNear(e[kStatMean].value, values.at("mean"), 1e-9));
    EXPECT_TRUE(RelativelyNear(e[kStatVariance].value, values.at("variance"), 1e-9));
    EXPECT_TRUE(RelativelyNear(e[kStatSkewness].value, values.at("skewness"), 1e-9));
    EXPECT_TRUE(RelativelyNear(e[kStatKurtosis].value, values.at("kurtosis"), 1e-9));
    EXPECT_TRUE(RelativelyNear(e[kStatMedian].value, values.at("median"), 1e-9));
    EXPECT_TRUE(RelativelyNear(e[kStatStdDev].value, values.at("sd"), 1e-9));
    double minimum = e[kStatMinimum].value, maximum = e[kStatMaximum].value;
    double p01 = values.at("p01"), p99 = values.at("p99");
    // The display range ends at the 1st and 99th percentiles unless a finite limit lies within one
    // percentile span of them. With minimum 0, p01 = 1 and p99 = 5, the gap of 1 is not above the
    // span of 4, so the left end is 0; with p01 = 10 and p99 = 12 the gap of 10 exceeds 2 and the
    // left end is 10.
    double left = minimum == MinusInfinityValue || p99 - p01 < p01 - minimum ? p01 : minimum;
    double right = maximum == PlusInfinityValue || p99 - p01 < maximum - p99 ? p99 : maximum;
    EXPECT_TRUE(RelativelyNear(e[kStatDisplayLeft].value, left, 1e-9));
    EXPECT_TRUE(RelativelyNear(e[kStatDisplayRight].value, right, 1e-9));
    for (const DistStatsEntry& entry : e) EXPECT_EQ(entry.fill, 0);
  }
}

TEST_F(DistributionTest, AFailingStatisticsQueryMarksEveryEntry) {
  int32_t d = New(25);
  DistSetArg(d, 1, -1);  // no standard deviation below 0
  DistStatsRecord record;
  EXPECT_NE(DistGetStats(d, &record), 0);
  for (int entry = 0; entry < 12; ++entry) {
    EXPECT_EQ(StatValue(record, entry), NotAvailableValue);
    EXPECT_EQ(StatFlag(record, entry), kFlagNotAvailable);
  }
}

TEST_F(DistributionTest, CopiesOwnTheirTables) {
  int32_t source = New(7);
  int32_t copy = New();
  ASSERT_EQ(DistCopy(copy, source), 0);
  // Freeing the source before reading the copy shows that the tables are not shared. The source
  // was made first, so its handle is the first in the list.
  DistFree(source);
  handles_.erase(handles_.begin());
  EXPECT_EQ(DistGetID(copy), 7);
  EXPECT_EQ(Table(copy, 0), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(Table(copy, 1), (std::vector<double>{2, 1, 2, 1}));
}

TEST_F(DistributionTest, GenerationLimitsAndRepeatability) {
  int32_t d = New(25);
  // Room for 30001 pairs; the refused requests ask for up to 100001 points, so the limits must be
  // checked before anything is written.
  std::vector<double> out(2 * 30001);
  int32_t count = 0;
  EXPECT_EQ(DistGenerate(d, 0, 0, 2, 7, out.data(), &count), TAILRIX_INSUFFICIENT_DATA);
  EXPECT_EQ(DistGenerate(d, 0, 0, 100001, 7, out.data(), &count), TAILRIX_TOO_MANY_SAMPLE_POINTS);
  EXPECT_EQ(DistGenerate(d, 0, 0, 10, -1, out.data(), &count), TAILRIX_ILLEGAL_SEED);
  EXPECT_EQ(DistGenerate(d, 1, 0, 30001, 7, out.data(), &count), TAILRIX_TOO_MANY_CURVE_POINTS);
  EXPECT_EQ(DistGenerate(d, 3, 0, 10, 7, out.data(), &count), TAILRIX_INVALID_INPUT_DATA_TYPE);
  EXPECT_EQ(DistGenerate(d, 0, 0, 10, 7, nullptr, &count), TAILRIX_INVALID_POINTER);

  std::vector<double> first(50), second(50);
  ASSERT_EQ(DistGenerate(d, 0, 0, 50, 7, first.data(), &count), 0);
  EXPECT_EQ(count, 50);
  ASSERT_EQ(DistGenerate(d, 0, 0, 50, 7, second.data(), &count), 0);
  EXPECT_EQ(first, second);
  EXPECT_NE(first[0], first[1]);

  int32_t poisson = New(31);
  ASSERT_EQ(DistGenerate(poisson, 0, 1, 200, 3, out.data(), &count), 0);
  double total = 0;
  // Grouped output is pairs of a value and its count: the values rise strictly, so each appears
  // once, and the counts add up to the 200 draws requested. Here count is the number of pairs.
  for (int32_t i = 0; i < count; ++i) {
    total += out[2 * i + 1];
    if (i > 0) {
      EXPECT_LT(out[2 * (i - 1)], out[2 * i]);
    }
  }
  EXPECT_EQ(total, 200);

  // Point i of n gets probability (i + 1) / (n + 1), so 99 points run from 1/100 to 99/100 and
  // neither infinite end is reached.
  ASSERT_EQ(DistGenerate(d, 2, 0, 99, 0, out.data(), &count), 0);
  EXPECT_EQ(count, 99);
  EXPECT_DOUBLE_EQ(out[1], 1.0 / 100);
  EXPECT_DOUBLE_EQ(out[2 * 98 + 1], 99.0 / 100);
  EXPECT_NEAR(out[0], DistPToX(d, 0.01), 1e-12);
  ASSERT_EQ(DistGenerate(d, 1, 0, 3, 0, out.data(), &count), 0);
  EXPECT_NEAR(out[3], 1 / std::sqrt(2 * M_PI), 1e-12);  // the density at the middle point, 0
}

// The file record of a distribution, written and read on an open file.
class DistRecordTest : public ::testing::Test {
 protected:
  std::vector<unsigned char> Write(const DistObject& d) {
    std::FILE* file = std::tmpfile();
    BinaryWriter out(file);
    EXPECT_EQ(d.WriteRecord(out), 0);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
  }
  int16_t Read(const std::vector<unsigned char>& bytes, DistObject& d) {
    std::FILE* file = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    BinaryReader in(file);
    int16_t status = d.ReadRecord(in);
    std::fclose(file);
    return status;
  }
};

TEST_F(DistRecordTest, RoundTripsByteForByte) {
  DistObject d;
  d.SetDefaults(14);
  d.arguments[4] = -7.25;
  d.shift = 2.5;
  d.truncationMin = -3;
  std::vector<unsigned char> bytes = Write(d);
  // The id takes 2 bytes, the five arguments 40, the shift and the two truncation limits 24, and
  // each table a 4-byte count with four 8-byte values: 138 in all.
  ASSERT_EQ(bytes.size(), 2u + 40 + 24 + 4 + 32 + 4 + 32);
  EXPECT_EQ(bytes[0], 14);
  EXPECT_EQ(bytes[1], 0);
  DistObject back;
  ASSERT_EQ(Read(bytes, back), 0);
  EXPECT_EQ(back.id, 14);
  EXPECT_EQ(back.shift, 2.5);
  EXPECT_EQ(back.tables[1], d.tables[1]);
  EXPECT_EQ(Write(back), bytes);
  BinaryWriter noFile(nullptr);
  BinaryReader noInput(nullptr);
  EXPECT_EQ(d.WriteRecord(noFile), TAILRIX_INVALID_POINTER);
  EXPECT_EQ(back.ReadRecord(noInput), TAILRIX_INVALID_POINTER);
}

TEST_F(DistRecordTest, EveryCutAndEveryImpossibleCountIsAReadError) {
  DistObject d;
  d.SetDefaults(7);
  std::vector<unsigned char> bytes = Write(d);
  // Lengths stop one short of the full record, so each cut loses at least one byte, inside a field
  // or between two.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    DistObject back;
    EXPECT_EQ(Read(std::vector<unsigned char>(bytes.begin(), bytes.begin() + length), back), TAILRIX_READ_ERROR)
        << length;
  }
  const std::size_t table0Count = 2 + 40 + 24;
  // A count of 5 has enough bytes for its values but displaces what follows: the fifth value takes
  // table 1's count and the lower half of its first value, 2.0, whose upper half then reads as a
  // count of 1 << 30. The count 32768 is one above the largest int16_t, the type in which
  // DistGetTableSize reports sizes.
  for (int32_t count : {-1, -2147483647 - 1, 5, 32768, 1 << 30}) {
    std::vector<unsigned char> damaged = bytes;
    std::memcpy(&damaged[table0Count], &count, 4);
    if (count == 32768) damaged.resize(damaged.size() + 8 * 32768);  // enough bytes, still too many values
    DistObject back;
    EXPECT_EQ(Read(damaged, back), TAILRIX_READ_ERROR) << count;
  }
}

}  // namespace
}  // namespace tailrix
