// The fit driver's checks and codes, the result's accessors and its file, and fits to curve data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <vexa/win/temp_files.h>

#include "fit_test_support.h"
#include "gof_tests.h"

namespace tailrix {
namespace {

using testing::FitTest;

// Checks which fits the driver accepts, what its results answer when queried, how a result is
// stored on disk and read back, and whether curve points lead back to their distribution. Data
// sets and fits come from the base fixture, which keeps each handle it makes and frees it when the
// test ends; a handle got in another way has to be added to its list by hand. This class adds a
// private temporary folder, created with the fixture object and removed with it, so tests share no
// files.
class FitResultTest : public FitTest {
 protected:
  // Sixteen values with a mean of about 10.04. LogLikelihoods repeats them in an array of its own,
  // so a change here must be made there too.
  int32_t NormalSample() {
    return Sample({9.1, 10.4, 8.7, 11.9, 10.2, 9.8, 10.6, 12.3, 7.9, 10.1, 9.4, 10.8, 11.1, 8.8, 10.0, 9.6});
  }
  FitResultTest() : folder_(vexa::win::createPrivateFolder(vexa::win::tempDirectory(), "fitting-result-")) {}
  ~FitResultTest() override {
    // The overload with an error code does not throw when the removal fails; an exception leaving
    // a destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Path(const char* name) { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(FitResultTest, DomainClassesDecideWhatMayBeFitted) {
  // Filled by position: Case{25, 0, Fixed, Unsure, ...} is id 25 on continuous data with a fixed
  // lower and an unsure upper bound. FitDistAllowed sees no data, only these four settings, so
  // rules that depend on the values need a real Fit, as further down.
  struct Case {
    int32_t id;
    int16_t discrete, lower, upper, code;
  };
  for (const Case& c : {Case{36, 0, Open, Unsure, TAILRIX_INCOMPATIBLE_BOUND_TYPE},
                        Case{25, 0, Fixed, Unsure, TAILRIX_INCOMPATIBLE_BOUND_TYPE}, Case{25, 0, Unsure, Open, 0},
                        Case{11, 0, BoundedUnknown, Open, 0}, Case{4, 1, Fixed, Open, 0},
                        Case{1, 0, Unsure, Unsure, TAILRIX_INVALID_DISTRIBUTION_TYPE},
                        Case{25, 1, Unsure, Unsure, TAILRIX_DATA_DOMAIN_INCONSISTENT},
                        Case{31, 0, Unsure, Unsure, TAILRIX_DATA_DOMAIN_INCONSISTENT},
                        Case{15, 0, Unsure, Unsure, TAILRIX_DATA_DOMAIN_INCONSISTENT},
                        Case{26, 1, Unsure, Unsure, TAILRIX_DATA_DOMAIN_INCONSISTENT}, Case{26, 0, Fixed, Unsure, 0},
                        Case{40, 0, Unsure, Unsure, TAILRIX_INVALID_DISTRIBUTION_TYPE}}) {
    EXPECT_EQ(FitDistAllowed(c.id, c.discrete, c.lower, c.upper), c.code) << c.id;
  }
  // Pareto's data tests: a minimum not above 0, a fixed bound not above 0.
  int16_t code = 0;
  Fit(Sample({0, 1, 2, 3, 4}), 26, &code);
  EXPECT_EQ(code, TAILRIX_DATA_RANGE_INCONSISTENT);
  int32_t positive = Sample({1, 2, 3, 4, 5});
  // The smallest value is 1, so these data pass the test on the minimum, and the refusal that
  // follows can only come from the bound of -1.
  ASSERT_EQ(InputSetBounds(positive, Fixed, -1, Unsure, 0), 0);
  Fit(positive, 26, &code);
  EXPECT_EQ(code, TAILRIX_FIXED_LOWER_BOUND_INCONSISTENT);
}

TEST_F(FitResultTest, GivenParametersAndRefusedIds) {
  int32_t input = NormalSample();
  int16_t code = -1;
  // With given parameters nothing is estimated, so the arguments must come back exactly, without a
  // tolerance.
  int32_t result = Fit(input, 25, &code, GivenParameters, {10, 1.5});
  ASSERT_EQ(code, 0);
  EXPECT_EQ(Record(result).estimationKind, ParametersGiven);
  EXPECT_EQ(Record(result).givenParameters, 1);
  EXPECT_EQ(Arguments(result)[0], 10);
  EXPECT_EQ(Arguments(result)[1], 1.5);
  int32_t distribution = 0;
  ASSERT_EQ(ResultGetDistPtr(result, &distribution), 0);
  // The result's handle serves as its distribution's handle too, which is why the fixture can call
  // DistGetArgs on a result. It is already in results_, so it must not also go into
  // distributions_, or it would be freed twice.
  EXPECT_EQ(distribution, result);
  EXPECT_EQ(DistGetID(distribution), 25);

  result = Fit(input, 1, &code, GivenParameters);
  EXPECT_EQ(code, TAILRIX_INVALID_DISTRIBUTION_TYPE);
  // A refused fit still hands out a result. It is marked as not valid, but it has a handle that
  // must be freed like any other.
  ASSERT_NE(result, 0);
  EXPECT_EQ(ResultIsValid(result), 0);
  EXPECT_EQ(ResultIsValid(0), 0);

  // A normal with a negative sigma cannot be evaluated at the data mean.
  Fit(input, 25, &code, GivenParameters, {10, -1});
  EXPECT_EQ(code, TAILRIX_PDF_ERROR);
}

TEST_F(FitResultTest, LogLikelihoods) {
  int32_t input = NormalSample();
  double sumOfSquares = 0;
  const double values[] = {9.1, 10.4, 8.7, 11.9, 10.2, 9.8, 10.6, 12.3, 7.9, 10.1, 9.4, 10.8, 11.1, 8.8, 10.0, 9.6};
  for (double x : values) sumOfSquares += (x - 10) * (x - 10);
  // The normal log-likelihood, -(n/2) ln(2 pi sigma^2) - sum/(2 sigma^2), with n = 16, mean 10 and
  // sigma 2: both 16/2 and 2 * 4 make 8. The squares add up to 20.23, so the value is about
  // -28.322.
  const double expected = -8 * std::log(2 * M_PI * 4) - sumOfSquares / 8;
  EXPECT_NEAR(FitCalcLogL(input, Distribution(25, {10, 2})), expected, 1e-6);
  // FitCalcLogL returns only a number and no code, so NotAvailableValue is how it reports that
  // there is no likelihood, here for id 6 and for a standard deviation of 0.
  EXPECT_EQ(FitCalcLogL(input, Distribution(6)), NotAvailableValue);
  EXPECT_EQ(FitCalcLogL(input, Distribution(25, {10, 0})), NotAvailableValue);
  // Weibull with shape 1 is the exponential; a Student with a fractional nu has none.
  EXPECT_EQ(FitCalcLogL(input, Distribution(37, {1, 3}, 2)), FitCalcLogL(input, Distribution(11, {3}, 2)));
  EXPECT_EQ(FitCalcLogL(input, Distribution(33, {2.5})), NotAvailableValue);
}

TEST_F(FitResultTest, AccessorsAndTheirCodes) {
  int32_t result = Fit(NormalSample(), 25);
  ASSERT_EQ(ResultIsValid(result), 1);
  EXPECT_EQ(Record(result).estimationKind, 5);
  double value = 0;
  // The index is a known one, so the call succeeds although a fit to a sample has no curve error;
  // the value itself says so. An index that names no statistic gives a code instead.
  EXPECT_EQ(ResultGetTestValue(result, CurveErrorIndex, &value), 0);
  EXPECT_EQ(value, NotAvailableValue);
  EXPECT_EQ(ResultGetTestValue(result, 4, &value), TAILRIX_INVALID_STATISTIC);
  int16_t degrees = 0;
  ResultGetChiSqDegreesOfFreedom(result, &degrees);
  // The last number before the output tells how to read the one before it: with 0 it is an alpha,
  // with 1 an index into the stored critical values. The chi-square value is worked out for alpha
  // 0.2 from the degrees of freedom, while K-S refuses that request and answers from its table by
  // index.
  EXPECT_EQ(ResultGetCriticalValue(result, ChiSquareTestIndex, 0.2, 0, &value), 0);
  EXPECT_NEAR(value, ChiSqCriticalValue(degrees, 0.2), 1e-12);
  EXPECT_EQ(ResultGetCriticalValue(result, KSTestIndex, 0.2, 0, &value), TAILRIX_INVALID_CRITICAL_VALUE_INDEX);
  // A refused call still writes its output, so no earlier number stays behind in value.
  EXPECT_EQ(value, NotAvailableValue);
  EXPECT_EQ(ResultGetCriticalValue(result, KSTestIndex, 5, 1, &value), 0);
  EXPECT_EQ(value, Record(result).tests[KSTestIndex].criticalValues[5]);
  EXPECT_EQ(ResultGetCriticalValue(result, 3, 5, 1, &value), TAILRIX_INVALID_STATISTIC);
  DistStatsRecord stats;
  ASSERT_EQ(ResultGetStatistics(result, &stats), 0);
  EXPECT_NEAR(stats.entries[0].value, Arguments(result)[0], 1e-9);
  EXPECT_EQ(ResultGetStatistics(result, nullptr), TAILRIX_INVALID_POINTER);
  EXPECT_EQ(ResultGetTestValue(0, 0, &value), TAILRIX_INVALID_POINTER);
}

// A link at the path the user names stays, and the file it names gets the result.
TEST_F(FitResultTest, AResultFileIsWrittenThroughALink) {
  const int32_t result = Fit(NormalSample(), 25);
  const std::string file = Path("fit.flb"), link = Path("link.flb"), hard = Path("hard.flb"), plain = Path("plain.flb");
  // Written to a path without a link, this file gives the bytes that both linked writes must
  // produce.
  ASSERT_EQ(ResultWriteToFile(plain.c_str(), result), 0);
  std::ifstream plainIn(plain, std::ios::binary);
  const std::string expected(std::istreambuf_iterator<char>(plainIn), {});
  for (const std::string& named : {link, hard}) {
    SCOPED_TRACE(named);
    // The temporary stream closes at the end of this statement, so the file exists with its old
    // content before it is linked; a hard link needs an existing file. Starting from "old" in each
    // round also keeps the first round's result from passing for the second's.
    std::ofstream(file, std::ios::trunc) << "old";
    if (named == link)
      std::filesystem::create_symlink("fit.flb", link);
    else
      std::filesystem::create_hard_link(file, hard);
    ASSERT_EQ(ResultWriteToFile(named.c_str(), result), 0);
    // Read under the file's own name, not the link's: had the write put a new file in the link's
    // place, this one would still hold "old".
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
    EXPECT_TRUE(std::filesystem::equivalent(named, file));
    std::filesystem::remove(named);
  }
}

TEST_F(FitResultTest, ResultFileRoundTripsAndRefusesDamage) {
  int32_t result = Fit(NormalSample(), 25);
  const std::string path = Path("ResultInfo.flb");
  ASSERT_EQ(ResultWriteToFile(path.c_str(), result), 0);
  int32_t read = 0;
  ASSERT_EQ(ResultReadFromFile(path.c_str(), &read), 0);
  // This handle was not made by the fixture's Fit, so it is added here to be freed with the
  // others.
  results_.push_back(read);
  const FitResultRecord& a = Record(result);
  const FitResultRecord& b = Record(read);
  // Numbers are compared exactly, since the binary file must lose no bit. This also works for
  // entries without a value, because NotAvailableValue compares equal to itself, unlike a NaN.
  EXPECT_EQ(b.distribution.id, a.distribution.id);
  EXPECT_EQ(Arguments(read), Arguments(result));
  EXPECT_EQ(b.valid, a.valid);
  EXPECT_EQ(b.estimationKind, a.estimationKind);
  EXPECT_EQ(b.rmsError, a.rmsError);
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(b.tests[t].statistic, a.tests[t].statistic);
    EXPECT_EQ(b.tests[t].count, a.tests[t].count);
    EXPECT_EQ(b.tests[t].PValueFlag, a.tests[t].PValueFlag);
    EXPECT_EQ(b.tests[t].pLow, a.tests[t].pLow);
    // Stops the test on a difference, as the loop below uses a's size to index b's bins.
    ASSERT_EQ(b.tests[t].bins.size(), a.tests[t].bins.size());
    for (std::size_t i = 0; i < a.tests[t].bins.size(); ++i) {
      EXPECT_EQ(b.tests[t].bins[i].actualOccupation, a.tests[t].bins[i].actualOccupation);
      EXPECT_EQ(b.tests[t].bins[i].binMax, a.tests[t].bins[i].binMax);
    }
    for (int i = 0; i < kCriticalLevels; ++i) EXPECT_EQ(b.tests[t].criticalValues[i], a.tests[t].criticalValues[i]);
  }
  // Without any bins the loop above would compare nothing and still pass.
  EXPECT_GT(a.tests[ChiSquareTestIndex].bins.size(), 0u);

  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto writeBytes = [&](const std::string& name, const std::string& content) {
    std::ofstream out(Path(name.c_str()), std::ios::binary);
    out << content;
    return Path(name.c_str());
  };
  // Version 1 is the only one written: a newer one, 0 and a negative one are no file of this library.
  for (int16_t version : {2, 0, -1}) {
    std::string other = bytes;
    // The version is the first two bytes of the file. The rest stays as written, so the refusal
    // can only be due to the version.
    std::memcpy(other.data(), &version, 2);
    // A handle value other than 0, so that finding 0 afterwards shows that the failed read cleared
    // it.
    read = 7;
    EXPECT_EQ(ResultReadFromFile(writeBytes("version.flb", other).c_str(), &read), TAILRIX_UNSUPPORTED_FILE_FORMAT)
        << version;
    EXPECT_EQ(read, 0);
  }
  // A byte after the result: the counts read were not the ones written.
  read = 7;
  EXPECT_EQ(ResultReadFromFile(writeBytes("trailing.flb", bytes + '\0').c_str(), &read), TAILRIX_READ_ERROR);
  EXPECT_EQ(read, 0);
  // Cut inside the A-D record (the last 8 bytes are the curve error, the 8 before the A-D bin count's tail).
  EXPECT_EQ(ResultReadFromFile(writeBytes("short.flb", bytes.substr(0, bytes.size() - 20)).c_str(), &read),
            TAILRIX_READ_ERROR);
  EXPECT_EQ(read, 0);
  // A bin count far beyond what the file holds.
  std::string huge = bytes;
  const std::size_t distribution = 2 + 5 * 8 + 3 * 8 + 4 + 4;  // a normal has no tables
  // Adds up the fields written before the chi-square bin count: the distribution takes 74 bytes,
  // which puts the count at byte 200. A change to the order or size of the fields in the file must
  // be carried over here and to the offsets below.
  const std::size_t chiSquareBins = 2 + distribution + 2 + 2 + 8 + 2 + 8 + 4 + 80 + 2 + 8 + 8;
  // Sets the highest byte of the four-byte count, stored lowest byte first, which raises it above
  // 2.1 billion bins.
  huge[chiSquareBins + 3] = 0x7f;
  EXPECT_EQ(ResultReadFromFile(writeBytes("huge.flb", huge).c_str(), &read), TAILRIX_READ_ERROR);
  EXPECT_EQ(ResultReadFromFile(Path("missing.flb").c_str(), &read), TAILRIX_COULD_NOT_OPEN_FILE);

  // What a fit would never make: p-values that are no probabilities, a valid fit whose distribution the
  // library refuses (a standard deviation below 0 or not a number).
  auto patched = [&](std::size_t at, double value) {
    std::string changed = bytes;
    std::memcpy(changed.data() + at, &value, 8);
    return changed;
  };
  // Counted back from the bins, the two p-value bounds lie at bytes 184 and 192. The standard
  // deviation lies at 12, after the version, the id and the first argument.
  const std::size_t pLow = chiSquareBins - 16, pHigh = chiSquareBins - 8, sd = 2 + 2 + 8;
  for (const auto& [at, value] : {std::pair{pLow, -0.5}, std::pair{pLow, 1.5}, std::pair{pLow, std::nan("")},
                                  std::pair{pHigh, 2.0}, std::pair{sd, -1.0}, std::pair{sd, std::nan("")}}) {
    read = 7;
    EXPECT_NE(ResultReadFromFile(writeBytes("refused.flb", patched(at, value)).c_str(), &read), 0) << at << " " << value;
    EXPECT_EQ(read, 0) << at << " " << value;
  }
}

TEST_F(FitResultTest, CurveFitsRecoverTheirDistribution) {
  struct Case {
    int32_t id;
    std::vector<double> arguments;
    double shift;
    int16_t kind;
    double tolerance;
  };
  for (const Case& c : {Case{25, {5, 2}, 0, DensityCurve, 1e-2}, Case{25, {5, 2}, 0, CumulativeCurve, 1e-2},
                        Case{13, {3, 2}, 1, DensityCurve, 5e-2}, Case{10, {4, 1.5}, 0, CumulativeCurve, 5e-2},
                        Case{33, {6}, 0, DensityCurve, 0}}) {
    SCOPED_TRACE(c.id);
    int32_t truth = Distribution(c.id, c.arguments, c.shift);
    // Each curve point is an x and a y, so 200 points need 400 numbers; Curve halves the size
    // again to get the count.
    std::vector<double> points(2 * 200);
    int32_t count = 0;
    ASSERT_EQ(DistGenerate(truth, c.kind, 0, 200, 1, points.data(), &count), 0);
    int32_t input = Curve(c.kind, points);
    int16_t code = -1;
    // Only the id is passed on: the fit's own distribution has default arguments and no shift, so
    // the true values can reach it through the points alone.
    int32_t result = Fit(input, c.id, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Record(result).estimationKind, CurveFitted);
    double error = 0;
    ASSERT_EQ(ResultGetTestValue(result, CurveErrorIndex, &error), 0);
    EXPECT_LT(error, 1e-4);
    // The tolerance is relative: 1e-2 allows the normal's mean of 5 to be off by 0.05. For id 33
    // it is 0, so the 6 must come back exactly.
    for (std::size_t i = 0; i < c.arguments.size(); ++i)
      EXPECT_NEAR(Arguments(result)[i], c.arguments[i], c.tolerance * std::fabs(c.arguments[i])) << i;
  }
}

}  // namespace
}  // namespace tailrix
