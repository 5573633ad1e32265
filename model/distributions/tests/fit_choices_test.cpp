// What a fit tab fits and how it bins: the distributions to fit with their defaults, the families the
// library allows for the data, the predefined distributions and their limit, the chi-square binning entries
// and their checks, and both records read back (also cut short).
#include <gtest/gtest.h>

#include <vexa/automation/errors.h>

#include "bin_options.h"
#include "binary_record.h"
#include "error_codes.h"
#include "distributions_to_fit.h"
#include "fitting_fixture.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

// Checks the two records that hold a fit tab's choices, DistributionsToFit and BinOptions. The
// first test follows the count of distributions to fit as limits, mode and chosen predefined
// distributions change. The others write a record with RecordWriter, read it back into a fresh
// object, and then read every shorter cut of the same bytes, which must fail. Typed binning
// entries pass through ApplyBinOptionsEntry, which either fills a BinOptions or reports a message,
// for grid entries with the row and column at fault.
class FitChoicesTest : public testing::FittingTest {};

TEST_F(FitChoicesTest, DistributionsToFitDefaultsAndCounts) {
  DistributionsToFit dists;
  ASSERT_EQ(dists.InitFromDisk({}), 0);  // no defaults file: the built-in choice
  EXPECT_TRUE(dists.FindAptorixParameters);
  for (DistributionId id : {5, 9, 10, 17, 22, 27, 32, 33}) EXPECT_FALSE(dists.DistIDIsSelected(id)) << id;
  for (DistributionId id : {1, 25, 31, 37}) EXPECT_TRUE(dists.DistIDIsSelected(id)) << id;
  const int continuous = dists.NumDistributionsThatWillBeFit(false);
  const int discrete = dists.NumDistributionsThatWillBeFit(true);
  EXPECT_GT(continuous, 10);
  EXPECT_EQ(discrete, 5);  // Binomial, Geomet, IntUniform, NegBin, Poisson
  // An open lower bound leaves out the families that start at a bound.
  dists.LowerLimitType = kLimitOpen;
  EXPECT_LT(dists.NumDistributionsThatWillBeFit(false), continuous);
  // The same rule asked for one family at a time: with an open lower limit 13 is refused, while
  // 25, the normal, stays allowed.
  EXPECT_FALSE(IsFitAllowed(13, false, kLimitOpen, kLimitUnsure));
  EXPECT_TRUE(IsFitAllowed(25, false, kLimitOpen, kLimitUnsure));

  // Predefined mode counts the chosen distributions of the data's kind only; all are kept.
  dists.FindAptorixParameters = false;
  // One continuous and one discrete distribution, so each of the two counts below can reach 1 only
  // through its own kind.
  Distribution normal, poisson;
  normal.Default(25);
  normal.Name = "N";
  poisson.Default(31);
  poisson.Name = "P";
  dists.AddPredefinedDistribution(normal);
  dists.AddPredefinedDistribution(poisson);
  EXPECT_EQ(dists.NumDistributionsThatWillBeFit(false), 0);  // added unchosen
  // Positions count from 1, so with two distributions added, 3 is the first one out of range and
  // must throw.
  dists.SetPredefinedDistributionIsSelected(1, true);
  dists.SetPredefinedDistributionIsSelected(2, true);
  EXPECT_EQ(dists.NumDistributionsThatWillBeFit(false), 1);
  EXPECT_EQ(dists.NumDistributionsThatWillBeFit(true), 1);
  EXPECT_THROW(dists.PredefinedDistributions(3), vexa::automation::AutomationError);
  while (dists.NumPredefinedDistributions() < kMaxPredefinedDistributions) dists.AddPredefinedDistribution(normal);
  // Caught by hand because EXPECT_THROW checks only the type, and here the message must name the
  // limit too. ADD_FAILURE catches the case where nothing is thrown.
  try {
    dists.AddPredefinedDistribution(normal);
    ADD_FAILURE() << "a 26th distribution was taken";
  } catch (const vexa::automation::AutomationError& error) {
    EXPECT_NE(std::string(error.what()).find("The maximum number of predefined distributions is 25"), std::string::npos)
        << error.what();
  }
}

TEST_F(FitChoicesTest, DistributionsToFitRecord) {
  DistributionsToFit dists;
  dists.LowerLimitType = kLimitFixed;
  dists.LowerFixedLimit = -2;
  dists.UpperLimitType = kLimitBounded;
  dists.FindAptorixParameters = false;
  // Selects 3, 6, 9 and so on up to 36, a pattern unlike the built-in choice: 9 is off there and
  // on here, 1 the other way round. A Read that left the defaults in place would therefore show.
  for (DistributionId id = 1; id <= 37; ++id) dists.SetDistIDIsSelected(id, id % 3 == 0);
  Distribution discrete;
  discrete.Default(7);
  discrete.Name = "Table";
  ASSERT_EQ(discrete.SetTable(kXTable, {1, 2}), 0);
  ASSERT_EQ(discrete.SetTable(kPTable, {0.4, 0.6}), 0);
  dists.AddPredefinedDistribution(discrete);
  dists.SetPredefinedDistributionIsSelected(1, true);
  RecordWriter file;
  dists.Write(file);

  RecordReader reader(file.bytes());
  DistributionsToFit back;
  ASSERT_EQ(back.Read(reader), 0);
  // Read must use up exactly the bytes Write produced; a remainder would mean the two disagree on
  // the layout.
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(back.LowerLimitType, kLimitFixed);
  EXPECT_EQ(back.LowerFixedLimit, -2);
  EXPECT_EQ(back.UpperLimitType, kLimitBounded);
  EXPECT_FALSE(back.FindAptorixParameters);
  for (DistributionId id = 1; id <= 37; ++id) EXPECT_EQ(back.DistIDIsSelected(id), id % 3 == 0) << id;
  ASSERT_EQ(back.NumPredefinedDistributions(), 1);
  EXPECT_TRUE(back.PredefinedDistributionIsSelected(1));
  std::string text;
  back.PredefinedDistributions(1).GetAtVexaFunctionString(text, false);
  EXPECT_EQ(text, "VexaDiscrete({1,2}, {0.4,0.6})");
  EXPECT_TRUE(back.PredefinedDistributions(1).Valid());  // its tables apply as it is read

  // Saved as the default, a new tab takes it.
  ASSERT_EQ(back.SaveAsDefault(), 0);
  // A separate object, so the -2 can reach it only through what SaveAsDefault stored.
  DistributionsToFit fresh;
  ASSERT_EQ(fresh.InitFromDisk({}), 0);
  EXPECT_EQ(fresh.LowerFixedLimit, -2);

  // Tries each cut from 0 bytes to one byte short of the whole. Any nonzero code will do here,
  // whereas the binning record below must give ReadError.
  for (std::size_t length = 0; length < file.bytes().size(); ++length) {
    RecordReader cut(file.bytes().substr(0, length));
    DistributionsToFit partial;
    EXPECT_NE(partial.Read(cut), 0) << length;
  }
}

TEST_F(FitChoicesTest, BinningEntriesAreChecked) {
  struct Case {
    BinOptionsEntry entry;
    std::string message;
    // A row of 0 means the case expects no position, and the loop then leaves row and column
    // unchecked.
    int32_t row = 0, column = 0;
  };
  // Switching autoMinMax off brings the typed minimum and maximum into play; one flag opens or
  // closes both end bins.
  auto interval = [](std::string bins, std::string min, std::string max, bool open) {
    BinOptionsEntry e;
    e.style = kEqualIntervals;
    e.numBins = std::move(bins);
    e.autoMinMax = false;
    e.minimum = std::move(min);
    e.maximum = std::move(max);
    e.firstOpen = e.lastOpen = open;
    return e;
  };
  auto custom = [](std::vector<std::string> minima, std::vector<std::string> maxima) {
    BinOptionsEntry e;
    e.style = kCustomBins;
    e.numBins = "abc";  // not read for custom bins
    e.minima = std::move(minima);
    e.maxima = std::move(maxima);
    return e;
  };
  BinOptionsEntry autoCount;
  autoCount.numBins = "Auto";
  BinOptionsEntry fraction;
  fraction.numBins = "2.5";
  BinOptionsEntry many;
  many.numBins = "1001";
  // With both end bins open, 2 bins need a single edge, so 5 to 5 is accepted; 3 bins need two
  // different edges and the same range is refused. For custom bins the reported row counts from 1,
  // column 1 is the minimum and column 3 the maximum: "abc" as the second minimum gives 2, 1. A
  // blank maximum is accepted where another row follows, but in the last row it is missing, hence
  // 3, 3.
  const Case cases[] = {
      {autoCount, ""},
      {fraction, "Invalid number of bins."},
      {many, "The number of bins must be between 2 and 1000."},
      {interval("10", "x", "5", false), "Invalid minimum."},
      {interval("10", "1", "", false), "Invalid maximum."},
      {interval("10", "5", "5", false), "Invalid min-max range."},
      {interval("2", "5", "5", true), ""},
      {interval("3", "5", "5", true), "Invalid min-max range."},
      {custom({"0", "10"}, {"10", "10"}), "Value out of sequence.", 2, 3},
      {custom({"0"}, {"10"}), "Specify at least 2 bins."},
      {custom({"0", "abc", "20"}, {"", "", "30"}), "Invalid Value.", 2, 1},
      {custom({"0", "10", "20"}, {"", "", ""}), "Missing Value.", 3, 3},
      {custom({"0", "10", "20"}, {"", "", "30"}), ""},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so no entry can lean on values an earlier one left behind.
    BinOptions options;
    const BinOptionsCheck check = ApplyBinOptionsEntry(c.entry, options);
    EXPECT_EQ(check.ok, c.message.empty()) << c.message;
    EXPECT_EQ(check.message, c.message);
    if (c.row) {
      EXPECT_EQ(check.row, c.row) << c.message;
      EXPECT_EQ(check.column, c.column) << c.message;
    }
  }
  BinOptions options;
  ASSERT_TRUE(ApplyBinOptionsEntry(custom({"0", "10", "20"}, {"", "", "30"}), options).ok);
  // Three bins give four edges: the minima 0, 10 and 20, then the last maximum 30. The blank
  // maxima are filled by the next row's minimum.
  EXPECT_EQ(options.CustomBinEdges, (std::vector<double>{0, 10, 20, 30}));
  // The count stays automatic: neither the typed "abc" nor the number of custom bins is put there.
  EXPECT_EQ(options.NumBins, kAutomaticBins);
  ASSERT_TRUE(ApplyBinOptionsEntry(BinOptionsEntry{}, options).ok);
  EXPECT_EQ(options.BinMinimum, kNotAvailable);  // an empty box is no value

  // The style is now equal intervals while custom edges are also set: the record must carry the
  // edges even when the style does not use them.
  options.BinStyle = kEqualIntervals;
  options.NumBins = 12;
  options.FirstBinOpen = true;
  options.CustomBinEdges = {1, 2, 3};
  RecordWriter file;
  options.Write(file);
  BinOptions back;
  RecordReader reader(file.bytes());
  ASSERT_EQ(back.Read(reader), 0);
  EXPECT_EQ(back.NumBins, 12);
  EXPECT_TRUE(back.FirstBinOpen);
  EXPECT_EQ(back.CustomBinEdges, (std::vector<double>{1, 2, 3}));
  // Cuts may fall inside a number or inside the list of edges, and each must end in ReadError, not
  // in a partly filled record taken as good.
  for (std::size_t length = 0; length < file.bytes().size(); ++length) {
    RecordReader cut(file.bytes().substr(0, length));
    BinOptions partial;
    EXPECT_EQ(partial.Read(cut), errors::ReadError) << length;
  }
}

}  // namespace
}  // namespace vxkmodel
