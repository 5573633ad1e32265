// The data options, generate and transform entries of a fit tab: the enabling rules, the checks and
// questions of OK in their order, and what applying them does to the data.
#include <gtest/gtest.h>

#include "error_codes.h"
#include "fake_workbook.h"
#include "fit_tab_fixture.h"
#include "input_dialogs.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

// Runs the dialogs' logic on entry structs that hold what the user typed or chose, mostly as text,
// with no window involved. Options and generate entries are read from the tab's input, edited by
// the test, passed to a check and then, if it passes, applied to the input and its grid. The
// options check may also put questions to the user through the host, whereas a transform asks from
// within the call that changes the data. The fixture's host records these questions and replies
// from the answers queued in it; once the queue is used up, the reply is Yes.
class InputDialogsTest : public testing::FitTabTest {};

TEST_F(InputDialogsTest, OptionsEnableAndCheck) {
  InputDataOptionsEntry entry = OptionsOf(input());
  EXPECT_EQ(entry.filterMin, "");  // not set: an empty box
  EXPECT_EQ(entry.filterStdDevs, "1");
  entry.discrete = true;
  entry.dataType = kSamples;
  // Enable works on the entry as well as returning the layout: it can clear a choice that the data
  // type rules out, so it has to run again after each change of type.
  auto layout = entry.Enable();
  EXPECT_TRUE(layout.countedVisible);
  entry.dataType = kDensityCurve;  // a curve cannot be discrete
  layout = entry.Enable();
  EXPECT_FALSE(entry.discrete);
  EXPECT_FALSE(layout.discreteEnabled);
  EXPECT_FALSE(layout.countedVisible);
  EXPECT_TRUE(layout.normalizeVisible);
  EXPECT_FALSE(layout.rangeEnabled);

  struct Case {
    int32_t mode;
    const char *min, *max, *k;
    const char* message;
  };
  // Equal bounds are refused, so a range needs a maximum strictly above its minimum, and an empty
  // maximum does not mean "no limit". The last row passes with both bounds empty, because only the
  // box of the chosen filter mode has to hold a number.
  const Case cases[] = {
      {kFilterRange, "5", "5", "", "Maximum must be greater than minimum."},
      {kFilterRange, "x", "5", "", "Invalid Filter Minimum."},
      {kFilterRange, "1", "", "", "Invalid Filter Maximum."},
      {kFilterStdDevs, "", "", "abc", "Invalid value"},
      {kFilterStdDevs, "", "", "0", "Number of standard deviations must be greater than zero."},
      {kFilterStdDevs, "", "", "2", ""},
  };
  for (const Case& c : cases) {
    // A fresh entry for each case keeps one case's texts out of the next.
    InputDataOptionsEntry e = OptionsOf(input());
    e.filterMode = c.mode;
    e.filterMin = c.min;
    e.filterMax = c.max;
    e.filterStdDevs = c.k;
    const EntryCheck check = CheckOptions(e, input());
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.ok, std::string(c.message).empty());
  }

  // Two columns of data going to one: asked first; No keeps the dialog open, Yes applies.
  input().setDataType(kDensityCurve);
  // The second column gets values so that going to one column has something to lose.
  for (int row = 1; row <= 5; ++row) {
    grid().setText(1, row, std::to_string(row));
    grid().setText(2, row, "1");
  }
  InputDataOptionsEntry curve = OptionsOf(input());
  EXPECT_TRUE(CheckOptions(curve, input()).ok) << "two columns stay: nothing asked";
  EXPECT_TRUE(host_.questions.empty());
  InputDataOptionsEntry samples = OptionsOf(input());
  samples.dataType = kSamples;
  // A single No is queued: the first check uses it up, and the same entry checked again meets the
  // host's default Yes.
  host_.answers = {false};
  EXPECT_FALSE(CheckOptions(samples, input()).ok);
  EXPECT_EQ(host_.questions.back(), "These changes will remove second column of data in the input grid.  Proceed?");
  ASSERT_TRUE(CheckOptions(samples, input()).ok);
  samples.autoRefit = true;
  ASSERT_EQ(ApplyOptions(samples, input()), 0);
  EXPECT_EQ(grid().maxCols(), 1);
  EXPECT_TRUE(input().settings.AutoRefit);
  EXPECT_TRUE(input().gridChanged());
}

TEST_F(InputDialogsTest, OptionsLinkARange) {
  testing::FakeWorkbook book;
  // Indexing is enough to create the book with one empty sheet, so Sheet1 can be found and Sheet9
  // cannot.
  book.books["Book1.xlsx"]["Sheet1"];
  host_.workbook = &book;
  InputDataOptionsEntry entry = OptionsOf(input());
  entry.linkToRange = true;
  entry.range = "Sheet9!A1:A5";
  EXPECT_EQ(CheckOptions(entry, input()).message, "Invalid Linked Range.");
  entry.range = "Sheet1!A1:A5";
  ASSERT_TRUE(CheckOptions(entry, input()).ok);
  EXPECT_EQ(host_.questions.back(), "Are you sure you want to change the Excel link?");
  ASSERT_EQ(ApplyOptions(entry, input()), 0);
  EXPECT_TRUE(input().Link.Active);
  // The link is read back in full form, with the book's name and absolute cells, although
  // "Sheet1!A1:A5" was typed.
  EXPECT_EQ(OptionsOf(input()).range, "[Book1.xlsx]Sheet1!$A$1:$A$5");

  InputDataOptionsEntry unlink = OptionsOf(input());
  unlink.linkToRange = false;
  host_.answers = {false};
  EXPECT_FALSE(CheckOptions(unlink, input()).ok);
  EXPECT_EQ(host_.questions.back(), "Are you sure you want to remove the link with Excel?");
  ASSERT_TRUE(CheckOptions(unlink, input()).ok);
  ASSERT_EQ(ApplyOptions(unlink, input()), 0);
  EXPECT_FALSE(input().Link.Active);
  // Removing the only link leaves no links sheet behind in the user's book.
  EXPECT_FALSE(book.HasSheet("Book1.xlsx", kLinksSheet));
}

TEST_F(InputDialogsTest, GenerateChecksAndGenerates) {
  GenerateEntry entry = GenerateEntryOf(input());
  EXPECT_EQ(entry.numPoints, "100");
  EXPECT_EQ(entry.distribution.family, "Normal");
  EXPECT_EQ(entry.distribution.parameters.size(), 2u);
  struct Case {
    const char* points;
    bool fixed;
    const char* seed;
    const char* message;
  };
  // Text that is no number and a number outside the rule get different messages. 2 and 100001 lie
  // just outside the accepted 3 to 100000, and 0 just below the lowest seed.
  const Case cases[] = {
      {"abc", true, "1", "Invalid Number of Points"},
      {"2.5", true, "1", "Number of Points must be an integer between 3 and 100000."},
      {"100001", true, "1", "Number of Points must be an integer between 3 and 100000."},
      {"2", true, "1", "Number of Points must be an integer between 3 and 100000."},
      {"50", true, "abc", "Invalid Seed."},
      {"50", true, "0", "Seed must be an integer between 1 and 2147483647."},
      {"50", false, "abc", ""},
      {"50", true, "99", ""},
  };
  for (const Case& c : cases) {
    // The check works on a copy because it may rewrite the entry: with a random seed, the
    // unreadable "abc" is replaced by "1" instead of being refused.
    GenerateEntry e = entry;
    e.numPoints = c.points;
    e.fixedSeed = c.fixed;
    e.seed = c.seed;
    const EntryCheck check = CheckGenerate(e);
    EXPECT_EQ(check.message, c.message) << c.points << " " << c.seed;
    if (!c.fixed) {
      EXPECT_EQ(e.seed, "1");  // a random seed leaves no message
    }
  }
  GenerateEntry bad = entry;
  // Both parameters are readable numbers here, so the refusal concerns the distribution they make
  // together; the next two fail on a single parameter.
  bad.distribution = {"Normal", {"10", "-1"}};
  EXPECT_EQ(CheckGenerate(bad).message, "Invalid distribution.");
  bad.distribution = {"Binomial", {"2.5", "0.5"}};
  EXPECT_EQ(CheckGenerate(bad).message, "This parameter must be an integer.");
  bad.distribution = {"Normal", {"10", ""}};
  EXPECT_EQ(CheckGenerate(bad).message, "Missing parameter.");

  GenerateEntry good = entry;
  good.numPoints = "40";
  good.seed = "5";
  good.distribution = {"Triang", {"1", "2", "5"}};
  ASSERT_TRUE(CheckGenerate(good).ok);
  ASSERT_EQ(ApplyGenerate(good, input()), 0);
  EXPECT_EQ(input().DataRowCount(), 40);
  EXPECT_EQ(input().GenerateDistribution->distID(), 34);
  EXPECT_EQ(input().GenerateFixedSeed, 5);
  // Discrete data: the generator's distribution becomes a discrete family, and the list offers those only.
  input().settings.discrete = true;
  // The Triang applied above is continuous, so reading the entry again falls back to the first
  // family of the discrete list.
  EXPECT_EQ(GenerateEntryOf(input()).distribution.family, "Binomial");
  EXPECT_EQ(GenerateFamilies(true), (std::vector<std::string>{"Binomial", "Geomet", "HyperGeo", "IntUniform", "NegBin", "Poisson"}));
}

TEST_F(InputDialogsTest, TransformAColumn) {
  EXPECT_EQ(TransformCaptions("P")[0], "Linear : P --> A * P + B");
  EXPECT_EQ(TransformCaptions("X")[4], "Round : X --> Nearest Integer To X");
  TransformEntry entry;
  entry.a = "x";
  EXPECT_EQ(CheckTransform(entry).message, "Invalid A Parameter.");
  entry.a = "2";
  entry.b = "";
  EXPECT_EQ(CheckTransform(entry).message, "Invalid B Parameter.");
  entry.operation = 3;  // A and B are not read for a logarithm
  // B is still empty from the step before, which would stop a linear transform.
  EXPECT_TRUE(CheckTransform(entry).ok);

  // The entry passes its check, yet the transform fails because the grid holds no data.
  EXPECT_EQ(TransformData(entry, input()), errors::InvalidNumberOfDataPoints);
  // The value with no logarithm sits between two good ones, so a transform written cell by cell
  // would show up as a partly changed column.
  grid().setText(1, 1, "1");
  grid().setText(1, 2, "0");
  grid().setText(1, 3, "2.718281828459045");
  // The library refuses the logarithm of 0: its code is the result (the command shows it), and the column is
  // left whole.
  EXPECT_EQ(TransformData(entry, input()), -3080);
  EXPECT_EQ(grid().text(1, 2), "0");
  EXPECT_EQ(grid().text(1, 3), "2.718281828459045");
  grid().setText(1, 2, "");  // an empty cell has no value to transform and stays empty
  ASSERT_EQ(TransformData(entry, input()), 0);
  EXPECT_EQ(host_.questions.back(), "Are you sure you want to transform the input data?");
  // ln 1 = 0 and ln e = 1; the result for row 3 stays in row 3, not moved up into the empty row.
  EXPECT_EQ(grid().text(1, 1), "0");
  EXPECT_EQ(grid().text(1, 2), "");
  EXPECT_EQ(grid().text(1, 3), "1");

  TransformEntry linear;
  linear.a = "2";
  linear.b = "1";
  ASSERT_EQ(TransformData(linear, input()), 0);
  // The column now holds the logarithms, so row 3 gives 2 * 1 + 1 = 3.
  EXPECT_EQ(grid().text(1, 3), "3");
  host_.answers = {false};
  EXPECT_EQ(TransformData(linear, input()), errors::Cancelled);
  // A second run would have given 2 * 3 + 1 = 7, so 3 shows that No left the data alone.
  EXPECT_EQ(grid().text(1, 3), "3");
}

}  // namespace
}  // namespace vxkmodel
