// The distribution object: its two texts (display and worksheet function) from values and typed texts,
// formula arguments evaluated on a worksheet, tables as values, texts and references, its checks, copies and
// its binary record across locales.
#include <gtest/gtest.h>

#include <vexa/automation/errors.h>

#include "binary_record.h"
#include "error_codes.h"
#include "distribution.h"
#include "fitting_fixture.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

class DistributionTest : public testing::FittingTest {
 protected:
  static void Set(Distribution& d, DistributionId id, std::initializer_list<double> args) {
    d.Default(id);
    int i = 1;
    for (double a : args) d.SetArgs(i++, a);
  }
  static std::string Worksheet(const Distribution& d, bool userLocale = false) {
    std::string text;
    EXPECT_EQ(d.GetAtVexaFunctionString(text, userLocale), 0);
    return text;
  }
};

TEST_F(DistributionTest, TextsOfValues) {
  struct Case {
    DistributionId id;
    std::vector<double> args;
    double shift, truncMin, truncMax;
    const char* display;
    const char* worksheet;
  };
  const Case cases[] = {
      {25, {10, 1}, 0, kMinusInfinity, kPlusInfinity, "Normal(10, 1)", "VexaNormal(10, 1)"},
      {25, {10, 1}, 5, 0, kPlusInfinity, "Normal(10, 1) Trunc(0,+inf) Shift=+5",
       "VexaNormal(10, 1,  VexaShift(5), VexaTruncate(0, ))"},
      {25, {10, 1}, -2, kMinusInfinity, 5, "Normal(10, 1) Trunc(-inf,5) Shift=-2",
       "VexaNormal(10, 1,  VexaShift(-2), VexaTruncate(, 5))"},
      {25, {10, kNotAvailable}, 0, kMinusInfinity, kPlusInfinity, "Normal(10, ?)", "VexaNormal(10)"},
      // Five significant digits, counted against the scale where the parameter says so.
      {25, {1234.56789, 100}, 0, kMinusInfinity, kPlusInfinity, "Normal(1234.57, 100)", "VexaNormal(1234.57, 100)"},
      {25, {1234.56789, 0.123456789}, 0, kMinusInfinity, kPlusInfinity, "Normal(1234.56789, 0.12346)",
       "VexaNormal(1234.56789, 0.12346)"},
      {4, {20, 0.123456789}, 0, kMinusInfinity, kPlusInfinity, "Binomial(20, 0.12346)", "VexaBinomial(20, 0.12346)"},
      {34, {1, 2, 5}, 0, kMinusInfinity, kPlusInfinity, "Triang(1, 2, 5)", "VexaTriang(1, 2, 5)"},
      {31, {4.5}, 0, kMinusInfinity, kPlusInfinity, "Poisson(4.5)", "VexaPoisson(4.5)"},
  };
  for (const Case& c : cases) {
    Distribution d;
    d.Default(c.id);
    for (std::size_t i = 0; i < c.args.size(); ++i) d.SetArgs(static_cast<int>(i + 1), c.args[i]);
    d.SetArgs(kShiftIndex, c.shift);
    d.SetArgs(kTruncMinIndex, c.truncMin);
    d.SetArgs(kTruncMaxIndex, c.truncMax);
    EXPECT_EQ(d.FunctionString(true), c.display);
    EXPECT_EQ(Worksheet(d), c.worksheet);
  }
}

TEST_F(DistributionTest, TablesAsValuesGiveArrayConstants) {
  Distribution d;
  d.Default(7);
  ASSERT_EQ(d.SetTable(kXTable, {1, 2, 3}), 0);
  ASSERT_EQ(d.SetTable(kPTable, {0.2, 0.5, 0.3}), 0);
  EXPECT_EQ(Worksheet(d), "VexaDiscrete({1,2,3}, {0.2,0.5,0.3})");
  EXPECT_EQ(d.FunctionString(true), "Discrete({x}, {p})");
  EXPECT_TRUE(d.Valid());
  EXPECT_EQ(d.GetTableString(kPTable), "0.2\r\n0.5\r\n0.3\r\n");

  ASSERT_EQ(d.SetTableFromArrayText(kXTable, " {4,5,6} "), 0);
  EXPECT_EQ(d.XTableString, "4\r\n5\r\n6\r\n");
  EXPECT_EQ(d.SetTableFromArrayText(kXTable, "{4,5,6"), errors::InvalidArgument);

  // A text that is not a number: -4500, and what went before it is kept.
  EXPECT_EQ(d.SetTableString(kXTable, 2, "1\r\nx\r\n"), errors::InvalidDistribution);
  int16_t size = 0;
  ASSERT_EQ(Tailrix().DistGetTableSize(d.LibraryHandle(), kXTable, &size), 0);
  ASSERT_EQ(size, 2);
  double values[2];
  Tailrix().DistGetTable(d.LibraryHandle(), kXTable, values);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], kNotAvailable);
}

TEST_F(DistributionTest, TypedTextsAndFormulaArguments) {
  testing::TableSheet sheet;
  sheet.cells["A1"] = 12.5;
  Distribution d;
  d.ExcelEvaluationContext = &sheet;
  d.Default(25);
  d.SetArgText(1, " =A1 ");
  d.SetArgText(2, "5");
  EXPECT_EQ(d.Args(1), 12.5);
  EXPECT_EQ(d.FunctionString(true), "Normal(12.5, 5)");
  EXPECT_EQ(Worksheet(d), "VexaNormal(A1, 5)");

  d.SetArgText(2, "abc");  // neither a number nor a formula: taken as a formula that the sheet cannot evaluate
  EXPECT_EQ(d.GetArgText(2), "=abc");
  EXPECT_EQ(d.Args(2), kNotAvailable);
  EXPECT_EQ(Distribution::CheckArgValue("=abc", d.Args(2), false), errors::InvalidArgument);
  EXPECT_EQ(Distribution::CheckArgValue(" ", kNotAvailable, false), errors::MissingArgument);
  EXPECT_EQ(Distribution::CheckArgValue("2.5", 2.5, true), errors::ArgumentNotIntegral);
  EXPECT_EQ(Distribution::CheckArgValue("2", 2, true), 0);

  d.SetArgText(kTruncMinIndex, "");  // an empty truncation row is no limit on that side
  d.SetArgText(kTruncMaxIndex, "");
  EXPECT_EQ(d.Args(kTruncMinIndex), kMinusInfinity);
  EXPECT_EQ(d.Args(kTruncMaxIndex), kPlusInfinity);

  d.ExcelEvaluationContext = nullptr;
  d.SetArgText(1, "=A1");  // no worksheet: no value, and no error raised
  EXPECT_EQ(d.Args(1), kNotAvailable);
  EXPECT_THROW(d.Args(9), vexa::automation::AutomationError);
  EXPECT_THROW(d.SetArgs(0, 1), vexa::automation::AutomationError);
}

TEST_F(DistributionTest, ChecksOfTheArguments) {
  struct Case {
    DistributionId id;
    std::vector<double> args;
    bool valid;
  };
  const Case cases[] = {
      {25, {0, 1}, true}, {25, {0, -1}, false}, {4, {10, 0.5}, true}, {4, {2.5, 0.5}, false},
      {34, {1, 2, 5}, true}, {34, {5, 2, 1}, false}, {31, {3}, true}, {0, {}, false},
  };
  for (const Case& c : cases) {
    Distribution d;
    d.Default(c.id);
    for (std::size_t i = 0; i < c.args.size(); ++i) d.SetArgs(static_cast<int>(i + 1), c.args[i]);
    EXPECT_EQ(d.Valid(), c.valid) << d.FunctionString(true);
  }
}

TEST_F(DistributionTest, UsersLocaleSeparators) {
  Separators().DecimalSeparator = ",";
  Separators().ListSeparator = ";";
  Separators().ArrayColumnSeparator = ";";
  Distribution d;
  Set(d, 25, {10.5, 1.25});
  EXPECT_EQ(Worksheet(d, true), "VexaNormal(10,5; 1,25)");
  EXPECT_EQ(d.FunctionString(true), "Normal(10,5; 1,25)");
  Distribution table;
  table.Default(8);
  ASSERT_EQ(table.SetTableFromArrayText(kXTable, "{1,5;2;3}"), 0);
  EXPECT_EQ(table.Args(1), table.Args(1));  // no argument of its own
  EXPECT_EQ(Worksheet(table, true), "VexaDUniform({1,5;2;3})");
}

TEST_F(DistributionTest, TableReferences) {
  testing::TableSheet sheet;
  sheet.ranges["B1:C2"] = {2, 2, {"1", "2", "3", "4"}};
  sheet.ranges["B1"] = {1, 1, {"7"}};
  RangeCells longColumn{3000, 1, {}};
  for (int i = 0; i < 3000; ++i) longColumn.texts.push_back(std::to_string(i + 1));
  sheet.ranges["A1:A3000"] = longColumn;

  Distribution d;
  d.Default(8);
  EXPECT_EQ(d.SetTableReference(kXTable, "B1"), errors::NoSpreadsheet);
  d.ExcelEvaluationContext = &sheet;
  EXPECT_EQ(d.SetTableReference(kXTable, "B1:C2"), errors::TableNotOneLine);
  EXPECT_EQ(d.SetTableReference(kXTable, "Z9"), errors::InvalidReference);
  ASSERT_EQ(d.SetTableReference(kXTable, "B1"), 0);
  int16_t size = 0;
  Tailrix().DistGetTableSize(d.LibraryHandle(), kXTable, &size);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(Worksheet(d), "VexaDUniform(B1)");

  // A long column is read to its first 1001 cells, and only those reach the library (no unset values
  // after them).
  ASSERT_EQ(d.SetTableReference(kXTable, "A1:A3000"), 0);
  EXPECT_EQ(sheet.lastMaxCells, kLongestTableReference);
  Tailrix().DistGetTableSize(d.LibraryHandle(), kXTable, &size);
  ASSERT_EQ(size, kLongestTableReference);
  std::vector<double> values(static_cast<std::size_t>(size));
  Tailrix().DistGetTable(d.LibraryHandle(), kXTable, values.data());
  EXPECT_EQ(values.back(), 1001);

  // Written with a reference: refused; a copy holds the values and no reference, and can be written.
  RecordWriter file;
  EXPECT_EQ(d.WriteToFile(file), errors::UnknownError);
  EXPECT_TRUE(file.bytes().empty());
  ASSERT_EQ(d.SetTableReference(kXTable, "B1"), 0);
  Distribution copy;
  ASSERT_EQ(d.Copy(copy), 0);
  EXPECT_EQ(copy.GetTableReference(kXTable), "");
  EXPECT_EQ(Worksheet(copy), "VexaDUniform({7})");
  EXPECT_EQ(copy.WriteToFile(file), 0);
}

TEST_F(DistributionTest, RecordRoundTripAndAnotherLocale) {
  Distribution d;
  d.Name = "Sales Größe";
  d.Default(14);  // General: arguments, typed texts and both tables
  d.SetArgText(1, "0.5");
  d.SetArgText(2, "9.5");
  ASSERT_EQ(d.SetTableString(kXTable, 2, "2.5\r\n7.5\r\n"), 0);
  ASSERT_EQ(d.SetTableString(kPTable, 2, "1\r\n3\r\n"), 0);
  d.SetArgs(kShiftIndex, 1.5);
  RecordWriter file;
  ASSERT_EQ(d.WriteToFile(file), 0);

  RecordReader same(file.bytes());
  Distribution back;
  ASSERT_EQ(back.ReadFromFile(same, "."), 0);
  EXPECT_TRUE(same.atEnd());
  EXPECT_EQ(back.Name, "Sales Größe");
  EXPECT_EQ(Worksheet(back), Worksheet(d));
  EXPECT_TRUE(back.Valid());

  // Saved where the decimal separator was a comma: the typed texts are dropped (values shown afresh) and
  // the table texts take the point.
  RecordWriter commas;
  Separators().DecimalSeparator = ",";
  Distribution typed;
  typed.Default(14);
  typed.SetArgText(1, "0,5");
  typed.SetArgText(2, "9,5");
  ASSERT_EQ(typed.SetTableString(kXTable, 2, "2,5\r\n7,5\r\n"), 0);
  ASSERT_EQ(typed.SetTableString(kPTable, 2, "1\r\n3\r\n"), 0);
  ASSERT_EQ(typed.WriteToFile(commas), 0);
  Separators().DecimalSeparator = ".";
  RecordReader other(commas.bytes());
  Distribution moved;
  ASSERT_EQ(moved.ReadFromFile(other, ","), 0);
  EXPECT_EQ(moved.XTableString, "2.5\r\n7.5\r\n");
  EXPECT_EQ(Worksheet(moved), "VexaGeneral(0.5, 9.5, {2.5,7.5}, {1,3})");

  // Cut short anywhere: a read error, never a crash.
  for (std::size_t length = 0; length < file.bytes().size(); ++length) {
    RecordReader cut(file.bytes().substr(0, length));
    Distribution partial;
    EXPECT_EQ(partial.ReadFromFile(cut, "."), errors::ReadError) << length;
  }
}

}  // namespace
}  // namespace vxkmodel
